/*
 * Opens a report file, connects its tables to a database or a recordset, gives it its parameter
 * values and sends it to the screen, a printer or a file. ExecutaMapa and AbrirMapa first copy the
 * public variables into the working state, which the later steps read, then open the report and
 * log it on. ExecutaMapa_Recordset refreshes only the path and destination and skips the logon.
 * The steps share m_mapaAberto, so abreMapa has to come before anything that connects, prints,
 * exports or previews.
 */
#include "modCrystal.h"
#include "Caixas.h"
#include "ConnectionString.h"
#include "CrystalActiveXReportViewer.h"
#include "DefinicoesAcesso.h"
#include "FormataLigacao.h"
#include "Impressoras.h"
#include "JanelaMdi.h"
#include "Mapas.h"
#include "SaidasMotor.h"
#include "Services.h"
#include "Valores.h"
#include "fPedidos.h"
#include "fPreview.h"
#include "Win32.h"
#include "vexBotao.h"
#include "frmBase.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

namespace vex_cristal {

namespace {
const QString kFonte = QStringLiteral("vex_cristal");
const QString kTituloEmissao = QStringLiteral("Emissão de Mapas");

QString ole(const QString& v) { return ADODB::ConnectionStringParts::quoteValue(v, false); }
QString odbc(const QString& v) { return ADODB::ConnectionStringParts::quoteValue(v, true); }
} // namespace

modCrystal::modCrystal() : m_crystal(std::make_unique<CRAXDRT::Application>()) {}

// The report is let go before the engine application that opened it, whatever the order in which
// the members are declared.
modCrystal::~modCrystal() {
    m_mapaAberto.reset();
    m_crystal.reset();
}

// ---- working state ----------------------------------------------------------------------------

void modCrystal::TraduzInputs() {
    // From here on a run reads these copies, so a public variable changed later counts only from
    // the next call.
    m_mapa = in_mapa;
    m_bd = in_bd;
    m_password = in_Password;
    m_servidor = in_Servidor;
    m_user = in_UserId;
    m_destino = in_Destino;
    // For Ta_AccessVur and ta_AccessSage the password comes from DefinicoesAcesso and replaces the
    // one just copied from in_Password; the other kinds keep the caller's.
    switch (in_TipoAcesso) {
    case Ta_AccessVur:
        m_tipoBd = TipoBd::Access;
        m_password = DefinicoesAcesso::PasswordAccessVur();
        break;
    case ta_AccessSage:
        m_tipoBd = TipoBd::Access;
        m_password = DefinicoesAcesso::PasswordAccessSage();
        break;
    case Ta_SQL:
        m_tipoBd = TipoBd::Sql;
        break;
    case ta_odbc:
        m_tipoBd = TipoBd::Odbc;
        break;
    case ta_Access:
        m_tipoBd = TipoBd::Access;
        break;
    default:
        Ui::MsgBox(QStringLiteral("Não foi definido o tipo de acesso a dados !!"), Ui::vbCritical);
        break;
    }
}

// Builds the string that AbrirMapa hands to the request window. It reads the working state, so
// TraduzInputs must have run; with no kind of database set, the Access form is returned.
QString modCrystal::ConstroiStringLigacao() const {
    switch (m_tipoBd) {
    case TipoBd::Odbc:
        return QStringLiteral("DSN=") + odbc(m_bd) + QStringLiteral(";UID=") + odbc(m_user) + QStringLiteral(";PWD=") +
               odbc(m_password) + QStringLiteral(";");
    case TipoBd::Sql:
        return QStringLiteral("DRIVER={SQL SERVER};Provider=SQLOLEDB;") + QStringLiteral("server=") + odbc(m_servidor) +
               QStringLiteral(";Database=") + odbc(m_bd) + QStringLiteral(";") + QStringLiteral("UID=") + odbc(m_user) +
               QStringLiteral(";pwd=") + odbc(m_password);
    case TipoBd::Access:
    case TipoBd::Nenhum:
        break;
    }
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;") + QStringLiteral("Data Source=") + ole(m_bd) +
           QStringLiteral(";") + QStringLiteral("Jet OLEDB:Engine Type=5;") +
           QStringLiteral(";Jet OLEDB:Database Password=") + ole(m_password) + QStringLiteral(";");
}

// ---- opening and logon ------------------------------------------------------------------------

void modCrystal::abreMapa(const QString& caminho) {
    // The previous report is released first, so when OpenReport throws, Mapa() is null and does
    // not return the old report.
    m_mapaAberto.reset();
    m_mapaAberto = m_crystal->OpenReport(caminho);
}

// Subreports have database objects of their own, so the same logon is repeated for each of them
// after the main report's.
void modCrystal::ligaMapa() {
    ligaTabelas(*m_mapaAberto->Database());
    ReportRunner::paraCadaSubrelatorio(*m_mapaAberto, [this](CRAXDRT::Database& bd) { ligaTabelas(bd); });
}

void modCrystal::ligaTabelas(CRAXDRT::Database& bd) {
    CRAXDRT::DatabaseTables* tabelas = bd.Tables();
    switch (m_tipoBd) {
    case TipoBd::Access:
        // The engine's collections count from 1, so the loops here run from 1 up to and including
        // Count().
        for (int i = 1; i <= tabelas->Count(); ++i) {
            CRAXDRT::DatabaseTable* t = tabelas->Item(i);
            t->setLocation(m_bd);
            t->ConnectionProperties()->Item(QStringLiteral("Database Password"))->setValue(m_password);
        }
        break;
    case TipoBd::Odbc:
        for (int i = 1; i <= tabelas->Count(); ++i) {
            QString texto = QStringLiteral("DSN=") + odbc(m_bd);
            // A blank user adds no UID part, which leaves a string with the data source name
            // alone.
            if (!m_user.trimmed().isEmpty()) texto += QStringLiteral(";UID=") + odbc(m_user);
            tabelas->Item(i)->setConnectBufferString(texto);
        }
        break;
    case TipoBd::Sql:
        for (int i = 1; i <= tabelas->Count(); ++i) {
            CRAXDRT::ConnectionProperties* p = tabelas->Item(i)->ConnectionProperties();
            p->Item(QStringLiteral("Provider"))->setValue(QStringLiteral("SQLOLEDB"));
            p->Item(QStringLiteral("Data Source"))->setValue(m_servidor);
            p->Item(QStringLiteral("User ID"))->setValue(m_user);
            p->Item(QStringLiteral("Password"))->setValue(m_password);
            p->Item(QStringLiteral("Initial Catalog"))->setValue(m_bd);
        }
        // A wrong credential shows when the report reads its data.
        for (int i = 1; i <= tabelas->Count(); ++i) tabelas->Item(i)->TestConnectivity();
        break;
    case TipoBd::Nenhum:
        break;
    }
}

// ---- destinations -----------------------------------------------------------------------------

void modCrystal::preparaImpressora(bool repor) {
    CRAXDRT::Report& m = *m_mapaAberto;
    // The requested paper comes first, so the values read below already include it. Choosing a
    // printer or using its set-up can change them, and with `repor` they are put back: with a
    // requested format of 9 (fp_A4), a set-up that switches to 8 (fp_A3) ends at 9 again. Zero in
    // either option leaves the report's own setting.
    if (m_formatoPapel > 0) m.setPaperSize(m_formatoPapel);
    if (m_orientacao > 0) m.setPaperOrientation(m_orientacao);
    const int orientacao = m.PaperOrientation();
    const int papel = m.PaperSize();
    const int cima = m.TopMargin(), baixo = m.BottomMargin(), esquerda = m.LeftMargin(), direita = m.RightMargin();
    impressoraPredefinidaSeNaoHa();
    impressoraPedida();
    if (m_podeMudarImpressora) ReportRunner::SaidasMotor::atual().PrinterSetup(m, ReportRunner::janelaDoHandle(Form_Pai));
    // Without `repor` the paper and margins stay as the printer selection and set-up left them.
    if (!repor) return;
    m.setPaperOrientation(orientacao);
    // An error from setting the paper size is dropped, so the margins below are still restored and
    // the run goes on.
    try {
        m.setPaperSize(papel);
    } catch (const VBA::Error&) {
    }
    m.setTopMargin(cima);
    m.setBottomMargin(baixo);
    m.setLeftMargin(esquerda);
    m.setRightMargin(direita);
}

void modCrystal::impressoraPredefinidaSeNaoHa() {
    // A printer name already held by the report wins over the default printer.
    if (!m_mapaAberto->PrinterName().isEmpty()) return;
    if (const auto predefinida = ReportRunner::impressoraPredefinida()) ReportRunner::selecciona(*m_mapaAberto, *predefinida);
}

void modCrystal::impressoraPedida() {
    // No name means no request. A name that finds no printer leaves the current selection as it
    // is.
    if (m_nomeImpressora.isEmpty()) return;
    if (const auto escolhida = ReportRunner::procuraImpressora(m_nomeImpressora))
        ReportRunner::selecciona(*m_mapaAberto, *escolhida);
}

void modCrystal::imprimeMapa(bool mostraMenu) {
    // Left empty, the engine call gets no number of copies. NumeroVias of 3 passes 3, but 0 or 1
    // passes nothing, and so does 3 when the user may change the printer in the set-up.
    std::optional<int> copias;
    if (NumeroVias >= 2 && !m_podeMudarImpressora) copias = NumeroVias;
    ReportRunner::SaidasMotor::atual().PrintOut(*m_mapaAberto, mostraMenu, copias, false);
}

void modCrystal::exportaFicheiro(int32_t destino) {
    switch (destino) {
    case tv_PDF:
        // The chosen name stays in FicheiroPDF, so the next PDF run on this runner writes there
        // without asking. After a cancel it is still empty: nothing is written and the next run
        // asks again.
        if (FicheiroPDF.isEmpty()) FicheiroPDF = frmBase::getNomePDF();
        if (!FicheiroPDF.isEmpty()) ReportRunner::exportaPdf(*m_mapaAberto, FicheiroPDF);
        break;
    case tv_porMail:
        ReportRunner::exportaPorMail(*m_mapaAberto, FicheiroPDF, emailTo, emailSubject, emailMessage);
        break;
    case tv_Excel:
        // The Excel name is not kept, so each run asks for it.
        if (const QString nome = frmBase::getNomeExcel(); !nome.isEmpty()) ReportRunner::exportaExcel(*m_mapaAberto, nome);
        break;
    default:
        break;
    }
}

// shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the runner. It is turned into
// a VBA::Error so that the handlers of the runs can show it in their box.
std::shared_ptr<modCrystal> modCrystal::partilhado() {
    try {
        return shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        VBA::Raise(VBA::errObjectVariableNotSet, kFonte,
                   QStringLiteral("O executor de mapas tem de ser criado partilhado (std::make_shared) para mostrar "
                                  "o mapa no ecrã."));
    }
}

void modCrystal::mostraPreview(bool modal) {
    // The window gets a shared reference to this runner, so a preview that is not modal can
    // outlive the caller's own reference. The QPointer turns null once the window is deleted.
    QPointer<fPreview> preview = fPreview::abre(partilhado(), NumeroVias, Form_Pai, m_naoPermiteImprimir);
    if (!modal) {
        preview->show();
        return;
    }
    // Modality applies only to top-level windows; a preview placed inside an MDI area is a child
    // and is left alone.
    if (preview->isWindow()) preview->setWindowModality(Qt::ApplicationModal);
    QEventLoop espera;
    // Connected before show(), so the end of the window is noticed from the start. If it is
    // already gone after show(), exec() must not start, because the quit would have come too early
    // and the loop would wait forever.
    connect(preview, &QObject::destroyed, &espera, &QEventLoop::quit);
    preview->show();
    if (preview) espera.exec();
}

// ---- runs -------------------------------------------------------------------------------------

QString modCrystal::semSegredos(const QString& texto) const {
    // Both are masked because they can differ: TraduzInputs may have replaced the working password
    // while in_Password still holds the caller's.
    return ReportRunner::semPassword(texto, {m_password, in_Password});
}

void modCrystal::caixaDeFalha(const VBA::Error& e) const {
    Ui::MsgBox(ReportRunner::caixaDeErro(QStringLiteral("Erro ao extrair o mapa ") + m_mapa + QStringLiteral("."), e.Number(),
                                         semSegredos(e.Description())) +
                   ReportRunner::CrLf,
               Ui::vbExclamation, kTituloEmissao);
}

bool modCrystal::existeMapa() const {
    if (ReportRunner::existeMapa(m_mapa)) return true;
    Ui::MsgBox(QStringLiteral("O mapa indicado não existe !") + ReportRunner::CrLf + m_mapa, Ui::vbOKOnly);
    return false;
}

int16_t modCrystal::ExecutaMapa(QStringList& Parametro, bool MostraMenuImpressora) {
    try {
        TraduzInputs();
        if (!existeMapa()) return 1;
        abreMapa(m_mapa);
        ligaMapa();
        ReportRunner::atribuiValores(*m_mapaAberto, Parametro);
        // When printing is forbidden every destination turns into the preview: tv_PDF (3) runs as
        // Tv_Ecra (1), and abre then disables the preview's print and export buttons.
        const int32_t destino = m_naoPermiteImprimir ? int32_t(Tv_Ecra) : m_destino;
        switch (destino) {
        case Tv_Ecra:
            // Nothing is put back here, so what the user chose in the printer set-up stays in the
            // report that the preview shows.
            preparaImpressora(false);
            mostraPreview(m_janelaModal);
            break;
        case Tv_Impressora:
            preparaImpressora(true);
            imprimeMapa(MostraMenuImpressora);
            break;
        default:
            // Tv_Perguntar (0) also ends here; it sends nothing and the run still returns 0.
            exportaFicheiro(destino);
            break;
        }
        return 0;
    } catch (const VBA::Error& e) {
        caixaDeFalha(e);
        return 1;
    }
}

bool modCrystal::Add_ParametrosRecordset(const QString& Valor) {
    // The list starts with one empty element, so the first value added lands at position 1, the
    // first one read.
    m_valoresRecordset.append(Valor);
    return false;
}

bool modCrystal::ExecutaMapa_Recordset(ADODB::RecordsetPtr& rs, bool MostraMenuImpressora) {
    m_mapa = in_mapa;
    m_destino = in_Destino;
    if (!existeMapa()) return false;
    abreMapa(m_mapa);
    // The recordset has to be attached before the report is shown, printed or exported, since it
    // takes the place of the logon for the first table.
    m_mapaAberto->Database()->Tables()->Item(1)->SetDataSource(rs, CRAXDRT::DataTagAdoRecordset);
    QCoreApplication::processEvents();
    ReportRunner::atribuiValores(*m_mapaAberto, m_valoresRecordset);
    CRAXDRT::Report& m = *m_mapaAberto;
    switch (m_destino) {
    case Tv_Ecra:
        try {
            mostraPreview(false);
        } catch (const VBA::Error& e) {
            caixaDeFalha(e);
        }
        break;
    case Tv_Impressora:
        // The order differs from preparaImpressora: the printer asked for by name is selected
        // after the set-up, and the requested paper is set last, so both prevail over what the
        // set-up changed. Margins are not saved or restored.
        impressoraPredefinidaSeNaoHa();
        if (m_podeMudarImpressora) ReportRunner::SaidasMotor::atual().PrinterSetup(m, nullptr);
        impressoraPedida();
        if (m_formatoPapel > 0) m.setPaperSize(m_formatoPapel);
        if (m_orientacao > 0) m.setPaperOrientation(m_orientacao);
        imprimeMapa(MostraMenuImpressora);
        break;
    default:
        exportaFicheiro(m_destino);
        break;
    }
    return false;
}

int32_t modCrystal::AbrirMapa() {
    try {
        TraduzInputs();
        if (!ReportRunner::existeMapa(m_mapa)) {
            Ui::MsgBox(QStringLiteral("O mapa inidicado não existe !") + ReportRunner::CrLf + m_mapa, Ui::vbOKOnly);
            return VBA::errFileNotFound;
        }
        abreMapa(m_mapa);
        ligaMapa();
        // The window can be deleted while its own methods run, so it is held by a QPointer and
        // tested again after them.
        QPointer<fPedidos> janela = new fPedidos;
        janela->Eu = partilhado();
        janela->nVias = NumeroVias;
        janela->FicheiroParametros = m_mapa;
        janela->PedidosInternos = In_Pedidos;
        janela->Onde = int16_t(m_destino);
        janela->StringLigacao = ConstroiStringLigacao();
        janela->NomedaImpressora = m_nomeImpressora;
        janela->Orientacao = int16_t(m_orientacao);
        janela->TamanhoPapel = int16_t(m_formatoPapel);
        janela->NaoPodeImprimir = m_naoPermiteImprimir;
        janela->HandelPai = Form_Pai;
        janela->Form_Load();
        // The window may have gone during Form_Load; that is not an error, and nothing below may
        // touch it.
        if (!janela) return 0;
        for (vexBotoes::vexBotao* b : {janela->botao_excel, janela->Botao_Impressora, janela->Botao_pdf, janela->botao_conf})
            b->setEnabled(!m_naoPermiteImprimir);
        m_handleJanelaPedidos = Win32::HandleOf(janela);
        ReportRunner::colocaNaJanelaMdi(janela, Form_Pai);
        janela->show();
        janela->repaint();
        // The fields are filled once the window is visible and painted. The window may close
        // meanwhile, hence the two tests that follow.
        janela->PreencheCamposEcran();
        if (janela) janela->activateWindow();
        if (janela) janela->setFocus(Qt::OtherFocusReason);
        return 0;
    } catch (const VBA::Error& e) {
        Ui::MsgBox(ReportRunner::caixaDeErro(QStringLiteral("Erro ao extrair o mapa '") + m_mapa + QStringLiteral("'."), e.Number(),
                                             semSegredos(e.Description())),
                   Ui::vbExclamation, kTituloEmissao);
        return e.Number();
    }
}

} // namespace vex_cristal
