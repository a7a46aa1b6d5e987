/*
 * Drives the set-up as a chain of steps that pass their results on through the settings file
 * m_ini: Criar_Conf_Automatica writes what the two windows return, CriaBaseDadosEmpresa reads the
 * connection back from there, and ExecutaValoresPorDefeito reads it once more through cl_SQLLig.
 * The windows are shown without exec, and waitFor holds the method until they have an answer.
 * m_ini and m_catalogo must be set before the start; an empty m_valores leaves out the last step.
 */
#include "cl_LigacaoAuto.h"
#include "AtomicFile.h"
#include "CDataAccess.h"
#include "ConnectionString.h"
#include "Cl_Seg.h"
#include "Cl_ini.h"
#include "DbManager.h"
#include "DialogSupport.h"
#include "FormataLigacao.h"
#include "Parametros.h"
#include "Services.h"
#include "Text1252.h"
#include "VbError.h"
#include "cl_SQLLig.h"
#include "frmProc.h"
#include "frmServidor.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <functional>
#include <memory>

namespace vex_geral {

namespace {

const QString kEmpresa = QStringLiteral("KELVAR");

// Runs a nested event loop until `done` is true or `signal` of `sender` is raised.
template <class T, class Signal>
void waitFor(T* sender, Signal signal, const std::function<bool()>& done) {
    // The answer may already be there, as it can be after Pesquisa, and then no further signal may
    // come to end the loop.
    if (done()) return;
    QEventLoop loop;
    // Queued, so that a signal raised before exec starts still ends it; a direct quit on a loop
    // that is not running is lost. The signal only wakes the loop, and done decides whether to go
    // on waiting.
    QObject::connect(sender, signal, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    while (!done()) loop.exec();
}

// A value as a connection string carries it: unchanged unless it holds what would end or
// change the value.
QString asValue(const QString& v) { return ADODB::ConnectionStringParts::quoteValue(v, false); }

} // namespace

QString cl_LigacaoAuto::FicheiroDaBiblioteca() {
    const QString fromSetting = qEnvironmentVariable("VELTRIX_GERAL_SETTINGS");
    if (!fromSetting.isEmpty()) return fromSetting;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vex_geral.ini");
}

QString cl_LigacaoAuto::AcessoPorDefeito() {
    const QString file = FicheiroDaBiblioteca();
    // A missing file and an empty key both give an empty text, which Criar_Conf_Automatica takes
    // as no access and answers with the manual message.
    if (!VBA::isRegularFile(file)) return QString();
    Cl_ini ini;
    ini.setPercurso(file);
    const QString stored = ini.Ler(QStringLiteral("Api Next"), QStringLiteral("AcessoPorDefeito"));
    return stored.isEmpty() ? QString() : Cl_Seg().Desencripta(stored);
}

void cl_LigacaoAuto::manual() {
    Ui::MsgBox(QStringLiteral("Não foi possivel localizar o ERP SAGE Next!\r\nUtilize a configuração Manual"), Ui::vbCritical,
               QStringLiteral("Configuração Automática"));
}

bool cl_LigacaoAuto::Criar_Conf_Automatica() {
    m_terminou = false;

    QString localizacao;
    {
        auto proc = std::make_unique<frmProc>();
        DialogSupport::centre(proc.get());
        proc->show();
        proc->Pesquisa();
        waitFor(proc.get(), &frmProc::Respondeu, [&] { return !proc->LocalizacaoNext.isEmpty(); });
        localizacao = proc->LocalizacaoNext;
    }
    // On a cancel the library's file is not read at all, so errors in it cannot surface then.
    const QString acesso = localizacao == u"CANCELAR" ? QString() : AcessoPorDefeito();
    if (localizacao == u"CANCELAR" || acesso.isEmpty()) {
        manual();
        m_terminou = true;
        return false;
    }

    // Found in the text itself: an upper-cased copy may be longer ("ß" gives "SS").
    const QString pasta = localizacao.left(localizacao.indexOf(DialogSupport::MarcaErp, 0, Qt::CaseInsensitive));
    // These keys are stored before the server is asked for, so a cancel in the next window leaves
    // the ERP settings written. Both paths get the folder in front of the marker.
    Parametros::GravarNext_PercWindows(m_ini, pasta);
    Parametros::GravarNext_PercLog(m_ini, pasta);
    Parametros::GravarNext_Empresa(m_ini, kEmpresa);
    Parametros::GravarNext_Login(m_ini, acesso);
    Parametros::GravarNext_Password(m_ini, acesso);

    QString servidor, password;
    bool cancelado = false;
    {
        auto srv = std::make_unique<frmServidor>();
        DialogSupport::centre(srv.get());
        srv->show();
        waitFor(srv.get(), &frmServidor::Respondeu, [&] { return srv->respondido(); });
        servidor = srv->Servidor;
        password = srv->password;
        cancelado = srv->cancelado();
    }
    // Cancelled, closed or left without a server: nothing is written for the connection, and the
    // box says which (the ERP was found).
    if (cancelado || DialogSupport::blank(servidor)) {
        Ui::MsgBox((cancelado ? QStringLiteral("A configuração automática foi cancelada!")
                              : QStringLiteral("Não foi indicado o Servidor SQL!")) +
                       QStringLiteral("\r\nUtilize a configuração Manual"),
                   cancelado ? Ui::vbInformation : Ui::vbCritical, QStringLiteral("Configuração Automática"));
        m_terminou = true;
        return false;
    }

    const QString ligacao = Parametros::GrupoLigacao;
    Parametros::GravarLigacao_Servidor(m_ini, servidor, ligacao);
    Parametros::GravarLigacao_Username(m_ini, QStringLiteral("sa"), ligacao);
    Parametros::GravarLigacao_Password(m_ini, password, ligacao);
    Parametros::GravarLigacao_Empresa(m_ini, kEmpresa, ligacao);
    Parametros::GravarLigacao_Autenticacao(m_ini, QStringLiteral("0"));

    // A database failure has already been shown by CriaBaseDadosEmpresa, so the run still counts
    // as ended.
    if (CriaBaseDadosEmpresa() && !m_valores.isEmpty()) ExecutaValoresPorDefeito();
    m_terminou = true;
    return false;
}

bool cl_LigacaoAuto::CriaBaseDadosEmpresa() {
    const QString ligacao = Parametros::GrupoLigacao;
    vex_DBGenerator::DbManager manager;
    const QString servidor = Parametros::LerLigacao_Servidor(m_ini, ligacao);
    const QString empresa = Parametros::LerLigacao_Empresa(m_ini, ligacao);
    const QString user = Parametros::LerLigacao_Username(m_ini, ligacao);
    const QString password = Parametros::LerLigacao_Password(m_ini, ligacao);
    try {
        manager.ServidorLigar(servidor, user, password);
        const bool existe = manager.EmpresaExiste(empresa);
        // An existing company database gets mode tcSoEstrutura, and only a new one tcAmbas.
        manager.EmpresaCriar({}, empresa, m_catalogo, existe ? vex_DBGenerator::tcSoEstrutura : vex_DBGenerator::tcAmbas, false);
        return true;
    } catch (const VBA::Error& e) {
        Ui::MsgBox(QString::number(e.Number()) + QStringLiteral(" - ") + e.Description(), Ui::vbOKOnly);
        // Disconnecting may fail too, for example when the connection was never made; that second
        // error is dropped so the caller still gets False after the first message.
        try {
            manager.ServidorDesligar();
        } catch (const VBA::Error&) {
        }
        return false;
    }
}

void cl_LigacaoAuto::ExecutaValoresPorDefeito() {
    if (!QFileInfo(m_valores).isFile()) return;
    // GrupoINI stays empty, so the readers fall back to Parametros::GrupoLigacao, the group
    // Criar_Conf_Automatica wrote.
    cl_SQLLig lig;
    lig.File_ini = m_ini;
    FormataLigacao formato;
    formato.setTipoLigacao(FormataLigacao::sql);
    formato.setDataShape(QStringLiteral("MSDataShape"));
    formato.setServidor(asValue(lig.Servidor()));
    formato.setNomeBasedados(asValue(lig.BaseDados()));
    formato.setUserName(asValue(lig.User()));
    formato.setPassword(asValue(lig.password()));
    // Read before the connection is opened, so a script that cannot be read leaves no connection
    // behind.
    const QStringList linhas = VBA::Cp1252::readLines(m_valores);
    VeltrixDataAccess::CDataAccess da;
    da.OpenConnection(formato.ConstroiLigacao());
    // Each line is sent as one command, so a statement must not run over several lines; blank
    // lines are skipped.
    for (const QString& linha : linhas)
        if (!DialogSupport::blank(linha)) da.ExecQuery({}, linha);
    da.CloseConnection();
}

} // namespace vex_geral
