/*
 * Uploads local files over one SFTP session and turns the component's answers into status lines,
 * progress and Erro signals. Ligacao_Abrir has to succeed first, because EnviarFicheiro sends over
 * whatever session is open; EnviarVariosFicheiros does both for a list. A component call that does
 * not answer 1 ends in report, which raises the signal and answers False. Events run during a
 * transfer and the window may be deleted meanwhile, so m_progress is a QPointer that is tested
 * again before it is used.
 */
#include "cl_SFtp.h"
#include "ParametrosComunic.h"
#include "SftpClient.h"
#include "Twips.h"
#include "Variant.h"
#include "frmConfigSFTP.h"
#include "frmProgresso.h"
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScopeGuard>

namespace vexCom {

namespace {

int32_t sftpWholeNumber(const QString& text) { return VBA::CLng(VBA::Variant(text)); }

} // namespace

cl_SFtp::cl_SFtp(QObject* parent) : QObject(parent), mysFtp(std::make_unique<Net::SftpClient>()) {
    // The percentage is held to 0 to 100 for the bar. Events run even when there is no window, so
    // a single upload outside a list leaves the interface responsive too.
    connect(mysFtp.get(), &Net::SftpClient::PercentDone, this, [this](int percent, bool&) {
        if (m_progress) {
            m_progress->pb->setRange(0, 100);
            m_progress->pb->setValue(qBound(0, percent, 100));
            m_progress->Refresh();
        }
        letInterfaceRun();
    });
    connect(mysFtp.get(), &Net::SftpClient::ProgressInfo, this,
            [this](const QString& name, const QString& value) { MostraEstado(name + QStringLiteral(" = ") + value); });
}

frmProgresso* cl_SFtp::progressWindow() const { return m_progress; }

cl_SFtp::~cl_SFtp() {
    // Deletion is left to the event loop, so a window that is still handling one of its own events
    // stays valid until it has finished.
    if (m_progress) m_progress->deleteLater();
}

void cl_SFtp::MostraEstado(const QString& text) {
    if (!m_progress) return;
    m_progress->Lista->addItem(text);
    m_progress->Lista->setCurrentRow(m_progress->Lista->count() - 1);
    m_progress->Lista->scrollToItem(m_progress->Lista->currentItem());
    m_progress->Refresh();
    letInterfaceRun();
}

// Once per event, after the window has painted what changed: Refresh paints at once, so one pass
// is what lets the user move, resize or close the window during a transfer; a second pass before
// the change found nothing new to do and doubled the cost of every event.
void cl_SFtp::letInterfaceRun() { QCoreApplication::processEvents(); }

bool cl_SFtp::report(const QString& number) {
    // Erro takes changeable references, which bind neither to a const text nor to a temporary,
    // hence the named copies. The fixed False lets a caller write "return report(...)".
    QString erro = number;
    QString text = mysFtp->LastErrorText();
    QString html = mysFtp->LastErrorHtml();
    QString xml = mysFtp->LastErrorXml();
    emit Erro(erro, text, html, xml);
    return false;
}

bool cl_SFtp::Ligacao_Abrir() {
    MostraEstado(QStringLiteral("Abrir ligação ao servidor...."));
    // Both time-outs are set before Connect, so that the connection attempt already runs under
    // them.
    mysFtp->setConnectTimeoutMs(sftpWholeNumber(Parametros::LerConnectTimeOutSFTP(m_fileini)));
    mysFtp->setIdleTimeoutMs(sftpWholeNumber(Parametros::LerIdleTimeOutSFTP(m_fileini)));
    const QString server = Parametros::LerServidorSFTP(m_fileini);
    const int32_t port = sftpWholeNumber(Parametros::LerPortaSFTP(m_fileini));
    int rc = mysFtp->Connect(server, port);
    if (rc != 1) return report(QString::number(rc));
    MostraEstado(QStringLiteral("autenticar o utilizador no servidor SSH...."));
    rc = mysFtp->AuthenticatePw(Parametros::LerUserNameSFTP(m_fileini), Parametros::LerPasswordSFTP(m_fileini));
    if (rc != 1) return report(QString::number(rc));
    MostraEstado(QStringLiteral("Inicializar o subsistema SFTP...."));
    rc = mysFtp->InitializeSftp();
    if (rc != 1) return report(QString::number(rc));
    MostraEstado(QStringLiteral("Ligação completa...."));
    return true;
}

bool cl_SFtp::EnviarFicheiro(QString& NomeFicheiro) {
    MostraEstado(QStringLiteral("enviar ficheiro "));
    // Either separator counts. "C:\dados\a.txt" has its last one at 8, so the name starts at 9 and
    // is "a.txt"; without a separator cut is -1 and the whole text is the name.
    const qsizetype cut = qMax(NomeFicheiro.lastIndexOf(QLatin1Char('\\')), NomeFicheiro.lastIndexOf(QLatin1Char('/')));
    const QString name = NomeFicheiro.mid(cut + 1);
    MostraEstado(QStringLiteral("preparar o envio do ficheiro ") + name);
    const QString folder = Parametros::LerDirectoriaSFTP(m_fileini);
    // The folder is joined as it stands, so the setting has to end with its separator: "in/" and
    // "a.txt" give "in/a.txt".
    const QString remote = folder.isEmpty() ? name : folder + name;
    MostraEstado(QStringLiteral("enviar ficheiro ") + name);
    // Whole or not at all: the server keeps its old file unless every byte of the new one arrived.
    const int rc = mysFtp->UploadFileByName(remote, NomeFicheiro);
    if (rc != 1) return report(QString::number(rc));
    MostraEstado(QStringLiteral("envio do ficheiro ") + name + QStringLiteral(" com sucesso"));
    return true;
}

bool cl_SFtp::EnviarVariosFicheiros(QStringList& ListaFic) {
    if (m_progress) m_progress->deleteLater();
    m_progress = new frmProgresso;
    m_progress->setWindowTitle(QStringLiteral("Transferência de ficheiros por SFTP"));
    m_progress->Label1->setText(QStringLiteral("Transferência de ficheiros via SFTP"));
    m_progress->setFixedHeight(Ui::twipsToPx(5280));
    m_progress->show();
    // Set before the connection is tried, so a refused connection or an error thrown by the
    // settings also closes the window.
    const auto unload = qScopeGuard([this] {
        if (!m_progress) return;
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    });
    if (!Ligacao_Abrir()) return false;
    // Three files give upper 2 and bar values 0, 1 and 2. An empty list gives -1, which the range
    // turns into 0; the session is still opened and the answer is True.
    const int upper = int(ListaFic.size()) - 1;
    if (m_progress) m_progress->PbNf->setRange(0, qMax(0, upper));
    bool all = true;
    for (int i = 0; i <= upper; ++i) {
        if (m_progress) {
            m_progress->descricao->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_progress->PbNf->setValue(i);
            m_progress->descricao->setText(ListaFic[i]);
            m_progress->Refresh();
        }
        QCoreApplication::processEvents();
        if (!EnviarFicheiro(ListaFic[i])) all = false;
    }
    return all;
}

void cl_SFtp::ShowConfig() {
    auto* w = new frmConfigSFTP;
    w->percurso = m_fileini;
    w->show();
}

} // namespace vexCom
