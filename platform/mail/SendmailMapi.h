#pragma once
// The default Simple MAPI service of the suite (Ui::SimpleMapi): a message is written with the
// part writer (To, Cc and Bcc headers, subject, a UTF-8 text part and the attached files) and
// handed to a sendmail-compatible program, run as an argument list "-t -oi" with the message on
// its standard input; the program takes the recipients from the headers and the sender from
// its own account. The program is the per-user mail setting "SendmailPath" (MailSettings.h).
//
// Logon answers MAPI_E_FAILURE when the program is not there; SendMail answers
// MAPI_E_INVALID_SESSION for a session it did not open, MAPI_E_INVALID_RECIPS for no recipient
// or an address holding a control character, a blank, "<", ">", ",", ";" or a leading "-",
// MAPI_E_FAILURE for a subject holding CR, LF or NUL or a program that fails, and
// MAPI_E_ATTACHMENT_NOT_FOUND for a file that is no readable regular file. Nothing is run then.
// Recipient addresses are the Address fields less their "SMTP:" (the Name when there is none);
// empty ones are skipped.
#include "SimpleMapi.h"
#include <QByteArray>
#include <QSet>

namespace Mail {

class SendmailMapi : public Ui::SimpleMapiService {
public:
    long Logon(long uiParam, const QString& profile, const QString& password, long flags, long reserved,
               long& session) override;
    long Logoff(long session, long uiParam, long flags, long reserved) override;
    long SendMail(long session, long uiParam, const Ui::MapiMessage& message, const QList<Ui::MapiRecip>& recips,
                  const QList<Ui::MapiFile>& files, long flags, long reserved) override;

    // The message SendMail would hand over, or a code; for tests and the fuzz target.
    static long compose(const Ui::MapiMessage& message, const QList<Ui::MapiRecip>& recips,
                        const QList<Ui::MapiFile>& files, QByteArray& out);

    static constexpr int RunTimeoutMs = 120000;

private:
    QSet<long> m_sessions;
    long m_next = 0;
};

// Makes SendmailMapi the default Simple MAPI service (once; later calls do nothing).
void useSendmailMapi();

} // namespace Mail
