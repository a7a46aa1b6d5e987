/*
 * Builds one mail message in memory and hands it whole to the Simple MAPI service. The state is a
 * session handle, where 0 means none, and a message with its recipient and file lists. The steps
 * need an order: Logon, Compose, which empties the message, then the filling calls, then Send.
 * EnviarMail runs that order itself and turns the result into a box and a bool. The counts inside
 * the message, not the list sizes, tell how many entries are real.
 */
#include "cl_enviarMail.h"
#include "SendmailMapi.h"
#include "Services.h"

namespace vex_MapiMail {

namespace {

const QString kMapiBoxTitle = QStringLiteral("Envio de e-mail");

// A list whose first element, without its surrounding blanks, is not empty.
bool hasFirstItem(const QStringList& list) {
    if (list.isEmpty()) return false;
    const QString& first = list.first();
    // Narrows the range from both ends, spaces only: "  " ends with a and b both at 2 and counts
    // as empty, while a tab counts as content.
    qsizetype a = 0, b = first.size();
    while (a < b && first.at(a) == QLatin1Char(' ')) ++a;
    while (b > a && first.at(b - 1) == QLatin1Char(' ')) --b;
    return b > a;
}

} // namespace

cl_enviarMail::cl_enviarMail(QObject* parent) : QObject(parent) { Mail::useSendmailMapi(); }

cl_enviarMail::~cl_enviarMail() {
    if (m_session != 0) Logoff(0);
    clearMessage();
}

QString cl_enviarMail::FileTitle(const QString& path) {
    // A missing separator gives -1, so a bare name is kept from index 0. In "C:\dados\nota.txt"
    // the later cut is 8 and the title starts at 9.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString title = path.mid(cut + 1);
    if (const qsizetype nul = title.indexOf(QChar(0)); nul >= 0) title.truncate(nul);
    return title.left(254);
}

void cl_enviarMail::clearMessage() {
    m_message = Ui::MapiMessage();
    m_recips.clear();
    m_files.clear();
}

int cl_enviarMail::Logon(int hWndOwner) {
    // A second logon would overwrite the only copy of the open handle, which could then no longer
    // be logged off.
    if (m_session != 0) return Ui::Mapi::MAPI_E_TOO_MANY_SESSIONS;
    long session = 0;
    const long code = Ui::SimpleMapi::service().Logon(hWndOwner, QString(), QString(), Ui::Mapi::MAPI_LOGON_UI, 0, session);
    m_session = code == Ui::Mapi::SUCCESS_SUCCESS ? session : 0;
    return int(code);
}

int cl_enviarMail::Logoff(int hWndOwner) {
    if (m_session == 0) return 0;
    const long code = Ui::SimpleMapi::service().Logoff(m_session, hWndOwner, 0, 0);
    // Forgotten whatever the service answered, so a new Logon is possible even after a failed
    // logoff.
    m_session = 0;
    return int(code);
}

int cl_enviarMail::Compose() {
    if (m_session == 0) return Ui::Mapi::MAPI_E_INVALID_SESSION;
    clearMessage();
    // One blank entry in each list while both counts stay 0, so the first entry added takes over
    // that slot.
    m_recips.resize(1);
    m_files.resize(1);
    return 0;
}

void cl_enviarMail::AddRecipients(int rtRecipientType, QStringList& saRecipients) {
    const qsizetype count = m_message.RecipCount;
    m_recips.resize(count + saRecipients.size());
    for (qsizetype k = 0; k < saRecipients.size(); ++k) {
        Ui::MapiRecip& r = m_recips[count + k];
        r = Ui::MapiRecip();
        r.Name = saRecipients[k];
        r.Address = QStringLiteral("SMTP:") + saRecipients[k];
        r.RecipClass = rtRecipientType;
    }
    m_message.RecipCount = long(count + saRecipients.size());
}

void cl_enviarMail::InsertAttachments(QStringList& saFilepaths) {
    const qsizetype count = m_message.FileCount;
    m_files.resize(count + saFilepaths.size());
    for (qsizetype k = 0; k < saFilepaths.size(); ++k) {
        // The blank goes in before the position is read: after "Olá!" it sits at index 4, which is
        // size 5 minus 1.
        m_message.NoteText += QLatin1Char(' ');
        Ui::MapiFile& f = m_files[count + k];
        f = Ui::MapiFile();
        f.PathName = saFilepaths[k];
        f.FileName = FileTitle(saFilepaths[k]);
        f.Position = long(m_message.NoteText.size() - 1);
    }
    m_message.FileCount = long(count + saFilepaths.size());
}

int cl_enviarMail::Send(int hWndOwner) {
    if (m_session == 0) return Ui::Mapi::MAPI_E_INVALID_SESSION;
    return int(Ui::SimpleMapi::service().SendMail(m_session, hWndOwner, m_message, m_recips, m_files, 0, 0));
}

void cl_enviarMail::AppendToMessageText(const QString& sText) { m_message.NoteText += sText; }

bool cl_enviarMail::EnviarMail(QStringList& Para, QStringList& CC, QStringList& bcc, const QString& Assunto,
                               const QString& Mensagem, QStringList& ficheiros, int HandelJanela) {
    if (m_session == 0 && Logon(HandelJanela) != 0) {
        Ui::MsgBox(QStringLiteral("Problemas na ligação ao programa de e_mail.\r\nNão foi possivel enviar o e-mail !"),
                   Ui::vbCritical, kMapiBoxTitle);
        return false;
    }
    Compose();
    if (hasFirstItem(Para)) AddRecipients(rtTo, Para);
    if (hasFirstItem(CC)) AddRecipients(rtcc, CC);
    if (hasFirstItem(bcc)) AddRecipients(rtbcc, bcc);
    setSubject(Assunto);
    setMessageText(Mensagem);
    // Must follow setMessageText, which replaces the whole body and would wipe out the blanks that
    // the file positions point at.
    if (hasFirstItem(ficheiros)) InsertAttachments(ficheiros);
    const int code = Send(HandelJanela);
    if (code == 0) {
        Ui::MsgBox(QStringLiteral("Mensagem enviada com sucesso !"), Ui::vbInformation, kMapiBoxTitle);
        return true;
    }
    Ui::MsgBox(QStringLiteral("Mensagem não foi enviada !\r\n Erro ") + QString::number(code), Ui::vbCritical,
               kMapiBoxTitle);
    return false;
}

} // namespace vex_MapiMail
