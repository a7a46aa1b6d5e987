/*
 * Turns a Simple MAPI send into one run of a sendmail program. Logon gives out session numbers
 * kept in m_sessions, and SendMail accepts only those. SendMail has compose check the recipients,
 * subject and files and build the whole message in memory, and starts the program only once that
 * has succeeded. The helpers at the top judge single values: header text, addresses and the
 * program's path.
 */
#include "SendmailMapi.h"
#include "AtomicFile.h"
#include "MailSettings.h"
#include "MailText.h"
#include "MessagePieces.h"
#include "PartWriter.h"
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace Mail {



namespace {

// Header text holding one of these could end its line early and begin a field of its own; NUL is
// refused with them.
bool holdsLineBreak(const QString& text) {
    for (QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) return true;
    return false;
}

// An address a sendmail program may read from a header: no controls, blanks, separators or
// angle brackets, and no leading "-" (an option to some programs).
bool isHandableAddress(const QString& a) {
    if (a.startsWith(QLatin1Char('-'))) return false;
    for (QChar c : a) {
        const char16_t u = c.unicode();
        if (u <= 32 || u == 127 || (u >= 0x80 && u < 0xA0) || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('"'))
            return false;
    }
    return true;
}

QString recipientAddress(const Ui::MapiRecip& r) {
    QString a = r.Address.trimmed();
    if (a.startsWith(QLatin1String("SMTP:"), Qt::CaseInsensitive)) a = a.mid(5).trimmed();
    if (a.isEmpty()) a = r.Name.trimmed();
    return a;
}

// A relative name fails even when the file exists, so the search path never decides which program
// runs.
bool isRunnable(const QString& program) {
    const QFileInfo f(program);
    return f.isAbsolute() && f.isFile() && f.isExecutable();
}

} // namespace

long SendmailMapi::Logon(long, const QString&, const QString&, long, long, long& session) {
    session = 0;
    if (!isRunnable(sendmailProgram())) return Ui::Mapi::MAPI_E_FAILURE;
    // Counting before use makes the first session 1, which leaves 0 as the value after a failed
    // logon.
    session = ++m_next;
    m_sessions.insert(session);
    return Ui::Mapi::SUCCESS_SUCCESS;
}

long SendmailMapi::Logoff(long session, long, long, long) {
    // remove tells whether the number was there, so a second Logoff of the same session answers
    // MAPI_E_INVALID_SESSION.
    return m_sessions.remove(session) ? Ui::Mapi::SUCCESS_SUCCESS : Ui::Mapi::MAPI_E_INVALID_SESSION;
}

// out is cleared first and filled only as the last step, so it is empty after every failure.
long SendmailMapi::compose(const Ui::MapiMessage& message, const QList<Ui::MapiRecip>& recips,
                           const QList<Ui::MapiFile>& files, QByteArray& out) {
    out.clear();
    if (holdsLineBreak(message.Subject)) return Ui::Mapi::MAPI_E_FAILURE;
    QStringList to, cc, bcc;
    // The stated count is held between 0 and the list's size: RecipCount 5 with two entries reads
    // two, and -1 reads none.
    const qsizetype recipCount = std::min<qsizetype>(std::max<long>(message.RecipCount, 0), recips.size());
    for (qsizetype i = 0; i < recipCount; ++i) {
        const QString a = recipientAddress(recips[i]);
        if (a.isEmpty()) continue;
        if (!isHandableAddress(a)) return Ui::Mapi::MAPI_E_INVALID_RECIPS;
        switch (recips[i].RecipClass) {
        case Ui::Mapi::MAPI_TO: to << a; break;
        case Ui::Mapi::MAPI_CC: cc << a; break;
        case Ui::Mapi::MAPI_BCC: bcc << a; break;
        default: return Ui::Mapi::MAPI_E_INVALID_RECIPS;
        }
    }
    if (to.isEmpty() && cc.isEmpty() && bcc.isEmpty()) return Ui::Mapi::MAPI_E_INVALID_RECIPS;
    QList<QPair<QString, QString>> attached;   // path, name
    const qsizetype fileCount = std::min<qsizetype>(std::max<long>(message.FileCount, 0), files.size());
    for (qsizetype i = 0; i < fileCount; ++i) {
        const QString path = files[i].PathName;
        if (!VBA::isRegularFile(path) || !QFileInfo(path).isReadable()) return Ui::Mapi::MAPI_E_ATTACHMENT_NOT_FOUND;
        QString name = files[i].FileName.trimmed();
        // A display name that cannot stand in a header does not stop the send; the file's own name
        // takes its place.
        if (name.isEmpty() || holdsLineBreak(name)) name = QFileInfo(path).fileName();
        attached.append({path, name});
    }

    QByteArray bytes;
    PartWriter w([&bytes](const QByteArray& b) {
        bytes += b;
        return true;
    });
    const QDateTime when = now();
    w.header(QStringLiteral("Date"), formatMessageDate(when));
    if (!to.isEmpty()) w.header(QStringLiteral("To"), to.join(QStringLiteral(", ")));
    if (!cc.isEmpty()) w.header(QStringLiteral("Cc"), cc.join(QStringLiteral(", ")));
    if (!bcc.isEmpty()) w.header(QStringLiteral("Bcc"), bcc.join(QStringLiteral(", ")));
    w.header(QStringLiteral("Subject"), encodeHeaderText(message.Subject, false));
    w.header(QStringLiteral("MIME-Version"), QStringLiteral("1.0"));
    if (!w.mimeContent(QStringLiteral("plain"), message.NoteText, attached, when, nullptr))
        return Ui::Mapi::MAPI_E_ATTACHMENT_NOT_FOUND;
    if (!w.ok()) return Ui::Mapi::MAPI_E_FAILURE;
    out = bytes;
    return Ui::Mapi::SUCCESS_SUCCESS;
}

long SendmailMapi::SendMail(long session, long, const Ui::MapiMessage& message, const QList<Ui::MapiRecip>& recips,
                            const QList<Ui::MapiFile>& files, long, long) {
    if (!m_sessions.contains(session)) return Ui::Mapi::MAPI_E_INVALID_SESSION;
    QByteArray bytes;
    if (const long code = compose(message, recips, files, bytes); code != Ui::Mapi::SUCCESS_SUCCESS) return code;
    const QString program = sendmailProgram();
    // The setting is read again here because it may have changed since Logon.
    if (!isRunnable(program)) return Ui::Mapi::MAPI_E_FAILURE;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // With "-oi" a line holding only "." is content and does not end the message.
    p.start(program, {QStringLiteral("-t"), QStringLiteral("-oi")});
    if (!p.waitForStarted(10000)) return Ui::Mapi::MAPI_E_FAILURE;
    p.write(bytes);
    // The program reads up to the end of its input; without this it would wait for more until the
    // time-out.
    p.closeWriteChannel();
    if (!p.waitForFinished(RunTimeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return Ui::Mapi::MAPI_E_FAILURE;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? Ui::Mapi::SUCCESS_SUCCESS : Ui::Mapi::MAPI_E_FAILURE;
}

void useSendmailMapi() {
    static const bool done = [] {
        Ui::SimpleMapi::setDefault(std::make_shared<SendmailMapi>());
        return true;
    }();
    (void)done;
}

} // namespace Mail
