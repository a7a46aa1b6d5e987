/*
 * Sends plain or HTML mail, or only tests the connection, through one mail manager that lives as
 * long as the object. Each public call first loads the settings file into that manager. The two
 * sending calls then build a message with subject, body and sender and pass it to the shared send,
 * which adds recipients, files and headers, delivers it and reports a failure. Since the manager
 * is kept between calls, a setting that is not written again keeps its earlier value.
 */
#include "SMTP.h"
#include "AtomicFile.h"
#include "CL_Windows.h"
#include "Cl_Seg.h"
#include "Cl_ini.h"
#include "MailManager.h"
#include "Services.h"
#include "Text1252.h"
#include "Variant.h"
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace vex_SMTP {

namespace {

const QString kSection = QStringLiteral("SMTP");

// The text without its leading and trailing blanks (spaces only).
QString withoutBlanks(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a) == QLatin1Char(' ')) ++a;
    while (b > a && s.at(b - 1) == QLatin1Char(' ')) --b;
    return s.mid(a, b - a);
}

// The items of a ";" list as they stand; an empty text has none.
QStringList listItems(const QString& list) {
    // Splitting an empty text would give one empty item, so that case is answered apart; "a;;b"
    // still gives three items.
    return list.isEmpty() ? QStringList() : list.split(QLatin1Char(';'));
}

// An ordinary file: regular, not hidden.
bool isOrdinaryFile(const QString& path) {
    if (path.isEmpty() || !VBA::isRegularFile(path)) return false;
    return !QFileInfo(path).isHidden();
}

} // namespace

SMTP::SMTP(QObject* parent) : QObject(parent), m_mailman(std::make_unique<Mail::MailManager>()) {}

// Defined here because the header only declares MailManager, and unique_ptr needs the complete
// type to delete it.
SMTP::~SMTP() = default;

QString SMTP::ErrorFilePath() {
    return QDir::cleanPath(vex_geral::CL_Windows().GetPastaPublica() + QStringLiteral("/Erro_email.txt"));
}

bool SMTP::AplicaConfiguracao() {
    vex_geral::Cl_ini ini;
    ini.setPercurso(m_percursoIni);
    vex_geral::Cl_Seg seg;
    m_mailman->setSmtpHost(ini.Ler(kSection, QStringLiteral("Servidor")));
    const QString porta = ini.Ler(kSection, QStringLiteral("Porta"));
    // A port that is not numeric leaves the manager with the one it had, perhaps from an earlier
    // call.
    if (VBA::IsNumeric(VBA::Variant(porta))) m_mailman->setSmtpPort(VBA::CLng(VBA::Variant(porta)));
    if (ini.Ler(kSection, QStringLiteral("TLS")) == QLatin1String("1")) m_mailman->setStartTLS(1);
    m_mailman->setSmtpUsername(ini.Ler(kSection, QStringLiteral("Username")));
    m_mailman->setSmtpPassword(seg.Desencripta(ini.Ler(kSection, QStringLiteral("Password"))));
    return true;
}

bool SMTP::send(Mail::EmailMessage& email, const QString& De, const QString& Para, const QString& CC,
                const QString& Bcc, const QString& Anexo, int Prioridade, bool receipt, bool html) {
    for (const QString& a : listItems(Para)) email.AddTo(QString(), a);
    if (!withoutBlanks(CC).isEmpty())
        for (const QString& a : listItems(CC)) email.AddCC(QString(), a);
    if (!withoutBlanks(Bcc).isEmpty())
        for (const QString& a : listItems(Bcc)) email.AddBcc(QString(), a);
    if (!withoutBlanks(Anexo).isEmpty())
        for (const QString& path : listItems(Anexo))
            if (isOrdinaryFile(path)) email.AddFileAttachment(path);
    email.AddHeaderField(QStringLiteral("X-Priority"), QString::number(Prioridade));
    // Both kinds of message set the component's own receipt flag; an HTML one also names De in two
    // receipt headers.
    if (receipt) {
        if (html) {
            email.AddHeaderField(QStringLiteral("Return-Receipt-To"), De);
            email.AddHeaderField(QStringLiteral("Disposition-Notification-To"), De);
        }
        email.setReturnReceipt(1);
    }

    // Cleared before the attempt, so after a successful send no older reason is left.
    m_ultimoErro.clear();
    // Closes on every way out, and only after the failure branch has read the reason and its box
    // has been answered.
    const auto closing = qScopeGuard([this] { m_mailman->CloseSmtpConnection(); });
    if (m_mailman->SendEmail(&email) == 1) return true;

    const QString why = m_mailman->LastErrorText();
    // Plain sends keep the reason with a line break at its end, HTML sends without; the file gets
    // the break in both cases.
    m_ultimoErro = html ? why : why + QStringLiteral("\r\n");
    const QString file = ErrorFilePath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    VBA::Cp1252::writeText(file, why + QStringLiteral("\r\n"));
    Ui::MsgBox(QStringLiteral("Verifique o erro no ficheiro ") + file, Ui::vbOKOnly | Ui::vbCritical,
               QStringLiteral("Não foi possivel enviar e-mail"));
    return false;
}

bool SMTP::EnviarEmail(const QString& De, const QString& Para, const QString& CC, const QString& Bcc,
                       const QString& Assunto, const QString& Mensagem, const QString& Anexo, int Prioridade,
                       bool PedeReciboLeitura) {
    AplicaConfiguracao();
    Mail::EmailMessage email;
    email.setSubject(Assunto);
    email.setBody(Mensagem);
    email.setFrom(De);
    return send(email, De, Para, CC, Bcc, Anexo, Prioridade, PedeReciboLeitura, false);
}

// Anexo comes last here but before Prioridade in EnviarEmail, so a call cannot be switched from
// one to the other by position.
bool SMTP::EnviarEmailHtml(const QString& De, const QString& Para, const QString& CC, const QString& Bcc,
                           const QString& Assunto, const QString& HtmlBody, int Prioridade, bool PedeReciboLeitura,
                           const QString& Anexo) {
    AplicaConfiguracao();
    Mail::EmailMessage email;
    email.setSubject(Assunto);
    email.SetHtmlBody(HtmlBody);
    email.setFrom(De);
    return send(email, De, Para, CC, Bcc, Anexo, Prioridade, PedeReciboLeitura, true);
}

// A failed check shows up only in the return value: UltimoErro and the error file stay as they
// were, and no box is shown from here.
bool SMTP::VerificaConfiguracao() {
    AplicaConfiguracao();
    const bool good = m_mailman->VerifySmtpConnection() != 0;
    m_mailman->CloseSmtpConnection();
    return good;
}

} // namespace vex_SMTP
