/*
 * Sends mail in two ways behind one progress window. EnviarEmail builds a message and gives it to
 * the mail component in one call. The group methods keep a clsSendMail object between calls, so
 * that many messages share a connection: its existence is what marks a group as open, and its
 * SendFailed signal sets m_failed, from which the answers of EnviarGrupoEmail_Enviar come. Scope
 * guards close the window on errors as well as on normal returns.
 */
#include "cl_SMTP.h"
#include "MailManager.h"
#include "ParametrosComunic.h"
#include "Registry.h"
#include "clsSendMail.h"
#include "frmProgresso.h"
#include "frmSmtp_config.h"
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>

namespace vexCom {

namespace {

// The constructor of this static object enters the factory while the program or library loads, so
// the class can be made by its name without other code calling it.
const Registry::Registration kSmtpRegistration(QStringLiteral("vexCom.cl_SMTP"), [] { return new cl_SMTP; });

// Adds each address of a ";" list with the name at the same place of its own list (empty when
// the name list is shorter); an empty address list adds nobody.
template <class Add> void addEach(const QString& addresses, const QString& names, Add add) {
    if (addresses.isEmpty()) return;
    const QStringList a = addresses.split(QLatin1Char(';'));
    const QStringList n = names.split(QLatin1Char(';'));
    // Empty pieces between two ";" are passed on too, which keeps places aligned: with two
    // addresses and one name, the second address gets an empty name.
    for (qsizetype i = 0; i < a.size(); ++i) add(i < n.size() ? n[i] : QString(), a[i]);
}

} // namespace

cl_SMTP::cl_SMTP(QObject* parent) : QObject(parent), mailman(std::make_unique<Mail::MailManager>()) {
    connect(mailman.get(), &Mail::MailManager::PercentDone, this, [this](int percent, bool&) {
        if (!m_progress) return;
        m_progress->pb->setValue(percent);
        m_progress->Refresh();
    });
}

cl_SMTP::~cl_SMTP() {
    closeProgress();
}

void cl_SMTP::openProgress(int maximum) {
    // Only one window is kept, so a window left from an earlier send is closed before m_progress
    // is overwritten.
    closeProgress();
    m_progress = new frmProgresso;
    m_progress->setAttribute(Qt::WA_DeleteOnClose);
    m_progress->pb->setMinimum(0);
    m_progress->pb->setValue(0);
    m_progress->pb->setMaximum(maximum);
    m_progress->descricao->setText(QStringLiteral("Enviar email"));
    m_progress->show();
    m_progress->Refresh();
}

void cl_SMTP::closeProgress() {
    if (!m_progress) return;
    m_progress->hide();
    // WA_DeleteOnClose makes close delete the window, but only later in the event loop. The
    // pointer is therefore cleared at once, so that nobody draws on a window that is on its way
    // out.
    m_progress->close();
    m_progress = nullptr;
}

bool cl_SMTP::Configurar() {
    frmSmtp_config dialog;
    dialog.percurso = m_fileini;
    dialog.exec();
    return false;
}

bool cl_SMTP::EnviarEmail(const QString& de_email, const QString& de_Nome, const QString& para_email,
                          const QString& para_Nome, const QString& cc_email, const QString& cc_Nome,
                          const QString& bcc_email, const QString& bcc_nome, const QString& email_Retorno,
                          const QString& Assunto, const QString& Mensagem, const QString& attach, int prioridade) {
    openProgress(100);
    // Placed before the settings are read, because those reads can throw and the window is already
    // on screen.
    const auto closeWindow = qScopeGuard([this] { closeProgress(); });

    mailman->setSmtpHost(Parametros::LerServidorSMTP(m_fileini));
    mailman->setSmtpUsername(Parametros::LerUserNameSMTP(m_fileini));
    mailman->setSmtpPassword(Parametros::LerPasswordSMTP(m_fileini));

    Mail::EmailMessage email;
    email.setSubject(Assunto);
    email.setBody(Mensagem);
    email.setFrom(de_email);
    email.setFromName(de_Nome);
    addEach(para_email, para_Nome, [&](const QString& n, const QString& a) { email.AddTo(n, a); });
    addEach(cc_email, cc_Nome, [&](const QString& n, const QString& a) { email.AddCC(n, a); });
    addEach(bcc_email, bcc_nome, [&](const QString& n, const QString& a) { email.AddBcc(n, a); });
    if (!attach.isEmpty() && QFileInfo(attach).isFile()) email.AddFileAttachment(attach);
    if (prioridade == Prioridade_Alta || prioridade == Prioridade_Normal || prioridade == Prioridade_Baixa)
        email.AddHeaderField(QStringLiteral("X-Priority"), QString::number(prioridade));
    email.AddHeaderField(QStringLiteral("X-Priority"), QString::number(prioridade));
    email.setReplyTo(email_Retorno);

    const bool sent = mailman->SendEmail(&email) == 1;
    // The connection is closed whether or not the message went, so the next call starts with the
    // settings read then.
    mailman->CloseSmtpConnection();
    return sent;
}

bool cl_SMTP::EnviarGrupoEmail_Abrir(int QuantosEmails, const QString& Servidor_eMail, bool ServidorComAutenticacao,
                                     const QString& Username, const QString& Password, const QString& emailResposta,
                                     const QString& NomeResposta, int pORTA) {
    // A group still open is ended first, which says goodbye to its server before its client is
    // replaced.
    if (oEmailLista) EnviarGrupoEmail_Fechar();
    openProgress(QuantosEmails);
    oEmailLista = std::make_unique<clsSendMail>();
    // Send has no return value; this signal is the only way a failure reaches the group.
    connect(oEmailLista.get(), &clsSendMail::SendFailed, this, [this](const QString&) { m_failed = true; });
    clsSendMail& c = *oEmailLista;
    // The checks run inside the setters, so their modes and the delimiter come before the host and
    // the addresses. Mode 0 stores the host without a check; mode 1 checks the form of the
    // addresses.
    c.setSMTPHostValidation(0);
    c.setEmailAddressValidation(1);
    c.setDelimiter(QStringLiteral(";"));
    c.setSMTPHost(Servidor_eMail);
    c.setFrom(emailResposta);
    c.setFromDisplayName(NomeResposta);
    c.setContentBase(QString());
    c.setUseAuthentication(ServidorComAutenticacao);
    c.setSMTPPort(pORTA);
    c.setUsername(Username);
    c.setPassword(Password);
    // Room for every recipient of a message, however few messages the group has.
    c.setMaxRecipients(std::max(QuantosEmails, 100));
    // When this fails the client object stays, so the group counts as open and
    // EnviarGrupoEmail_Fechar is still needed to close the window and release it.
    return c.Connect();
}

bool cl_SMTP::EnviarGrupoEmail_Enviar(const QString& para_email, const QString& para_Nome, const QString& cc_email,
                                      const QString& cc_Nome, const QString& bcc_email, const QString&,
                                      const QString& email_Retorno, const QString& Assunto, const QString& Mensagem,
                                      const QString& attach, int prioridade, bool bHtml) {
    if (!oEmailLista) return false;
    // The bar moves before the send and stops at its maximum, so more messages than were announced
    // do no harm to it.
    if (m_progress && m_progress->pb->maximum() > m_progress->pb->value()) {
        m_progress->pb->setValue(m_progress->pb->value() + 1);
        m_progress->Refresh();
    }
    clsSendMail& c = *oEmailLista;
    c.setDelimiter(QStringLiteral(";"));
    c.setRecipient(para_email);
    c.setRecipientDisplayName(para_Nome);
    c.setCcRecipient(cc_email);
    c.setCcDisplayName(cc_Nome);
    c.setBccRecipient(bcc_email);
    c.setReplyToAddress(email_Retorno);
    c.setSubject(Assunto);
    c.setMessage(Mensagem);
    c.setAttachment(attach);
    c.setPriority(prioridade);
    c.setAsHTML(bHtml);
    // Send returns only when the outcome is known, and SendFailed is raised inside it, so m_failed
    // is up to date on the next line.
    c.Send();
    return !m_failed;
}

bool cl_SMTP::EnviarGrupoEmail_Fechar(const QString&) {
    if (!oEmailLista) return false;
    // The client is released after Disconnect has returned, since Disconnect waits on that object
    // for the server's answer.
    const auto release = qScopeGuard([this] {
        closeProgress();
        oEmailLista.reset();
    });
    oEmailLista->Disconnect();
    return false;
}

} // namespace vexCom
