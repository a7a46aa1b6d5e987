/*
 * Collects e-mail data and sends it over SMTP. An EmailMessage only stores what it is given;
 * SendEmail checks it, compose turns it into one byte array in memory, open connects or reuses the
 * connection of an earlier send, and transmit streams the bytes after MAIL FROM, RCPT TO and DATA.
 * A failed step goes through fail, which stores the reason and destroys m_conn, so a caller that
 * gets false must return without touching the connection. m_openKey, m_extensions, m_openDeadline
 * and m_inData carry the connection's state from one step to the next.
 */
#include "MailManager.h"
#include "AtomicFile.h"
#include "MailSettings.h"
#include "MailText.h"
#include "MessagePieces.h"
#include "PartWriter.h"
#include "SmtpWire.h"
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>

namespace Mail {

namespace {

// Also the step at which transmit reports progress and can notice an abort.
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kMostWaiting = 256 * 1024;   // bytes left in the socket before the next chunk

// A header field name: printable ASCII but ":" (no blanks).
bool isHeaderName(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar c : name)
        if (c.unicode() <= 32 || c.unicode() >= 127 || c == QLatin1Char(':')) return false;
    return true;
}

// An address the wire may carry: local part "@" domain, no blanks, controls or angle brackets.
bool isSendableAddress(const QString& a) {
    const qsizetype at = a.lastIndexOf(QLatin1Char('@'));
    // The test for at <= 0 covers both a missing "@" (-1) and an empty local part ("@x.org" gives
    // 0); the second test catches an empty domain ("ann@").
    if (at <= 0 || at == a.size() - 1) return false;
    for (QChar c : a) {
        const char16_t u = c.unicode();
        // A CR or LF would end the SMTP command early, and an angle bracket would end the address
        // inside "<...>".
        if (u <= 32 || u == 127 || c == QLatin1Char('<') || c == QLatin1Char('>')) return false;
    }
    return true;
}

// The address as a reason may show it: control characters as "?".
QString shown(const QString& a) {
    QString s = a;
    for (QChar& c : s)
        if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char('?');
    return s;
}

// A header text that would break out of its line: CR, LF or NUL.
bool breaksLine(const QString& text) {
    for (QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) return true;
    return false;
}

// The first header text of the message that holds a line break or NUL, by what it is.
QString brokenHeaderText(const EmailMessage& m) {
    // Addresses are not looked at here because isSendableAddress already bars control characters,
    // and field names were checked by AddHeaderField. An empty result means that nothing is
    // broken.
    if (breaksLine(m.Subject())) return QStringLiteral("subject");
    if (breaksLine(m.FromName())) return QStringLiteral("sender's name");
    for (const auto* list : {&m.to(), &m.cc(), &m.bcc()})
        for (const NamedAddress& a : *list)
            if (breaksLine(a.name)) return QStringLiteral("recipient's name");
    for (const auto& field : m.headerFields())
        if (breaksLine(field.second)) return QStringLiteral("header field ") + field.first;
    return QString();
}

QString addressList(const QList<NamedAddress>& list) {
    QStringList parts;
    for (const NamedAddress& a : list) {
        const QString address = a.address.trimmed();
        // SendEmail skips blank addresses by the same test, so the headers and the RCPT TO
        // commands agree.
        if (address.isEmpty()) continue;
        const QString name = a.name.trimmed();
        parts << (name.isEmpty() ? address : encodeHeaderText(name, true) + QStringLiteral(" <") + address + QLatin1Char('>'));
    }
    return parts.join(QStringLiteral(", "));
}

// Latin-1 maps each byte to a character, so a reply in any encoding can be put into an error text.
QString replyText(const Reply& r) { return QString::fromLatin1(r.text).trimmed(); }

} // namespace

int EmailMessage::AddTo(const QString& name, const QString& address) {
    // Duplicates are kept, and each entry later gets its own RCPT TO.
    m_to.append({name, address});
    return 1;
}
int EmailMessage::AddCC(const QString& name, const QString& address) {
    m_cc.append({name, address});
    return 1;
}
int EmailMessage::AddBcc(const QString& name, const QString& address) {
    m_bcc.append({name, address});
    return 1;
}

QString EmailMessage::AddFileAttachment(const QString& path) {
    if (!VBA::isRegularFile(path) || !QFileInfo(path).isReadable()) return QString();
    // Only the path is kept. The content is read when compose runs, so a file that has gone by
    // then fails the send.
    m_attachments << path;
    return contentTypeOf(path, QStringLiteral("application/octet-stream"));
}

void EmailMessage::AddHeaderField(const QString& name, const QString& value) {
    if (!isHeaderName(name)) return;
    // A replaced field keeps its place in the list but takes the new spelling of the name. The
    // value is not checked until SendEmail calls brokenHeaderText.
    for (auto& field : m_headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            field = {name, value};
            return;
        }
    }
    m_headers.append({name, value});
}

// The port setting is read once, here; a later change to it does not reach a manager that already
// exists.
MailManager::MailManager(QObject* parent) : QObject(parent), m_port(DefaultPort()) {}

// Defined here because the header only forward-declares SmtpConnection, and unique_ptr needs the
// complete type to delete it.
MailManager::~MailManager() = default;

int MailManager::DefaultPort() {
    const int set = defaultSmtpPort();
    return set >= 1 && set <= 65535 ? set : 25;
}

// Returns false so that callers can write "return fail(...)". Texts that use m_conn->errorString()
// are built as the argument, before the connection is destroyed here.
bool MailManager::fail(const QString& why) {
    m_lastError = why;
    if (m_conn) {
        // In the middle of a message the connection is dropped: a QUIT would be message text.
        if (m_conn->isConnected() && !m_inData) {
            m_conn->sendLine("QUIT");
            m_conn->waitForReply(1000);
        }
        m_conn->abort();
        m_conn.reset();
    }
    // Without a key, the next open has to go through the whole exchange again.
    m_openKey.clear();
    return false;
}

// Waits for the next reply: ReadTimeout, and no longer than the opening exchange has left.
std::optional<Reply> MailManager::waitForReply() {
    // A deadline of Forever gives -1, so outside open only ReadTimeout counts. Inside it, with the
    // defaults of 30 and 60 s, the exchange has 90 s: after 50 s are used, 40 s are left, less
    // than 60, so the wait is 40000 ms and m_waitCut is set.
    const qint64 left = m_openDeadline.remainingTime();
    const qint64 each = qint64(m_readTimeout) * 1000;
    m_waitCut = left >= 0 && left < each;   // the whole exchange's time, not the reply's, bounds this wait
    return m_conn->waitForReply(int(m_waitCut ? left : each));
}

QString MailManager::noReply(const QString& what) const {
    // A socket error takes precedence: the time limit is named only when the wait was cut and the
    // connection reports no error of its own.
    if (m_waitCut && m_conn->errorString().isEmpty())
        return what + QStringLiteral(": the server did not complete the opening exchange within ") +
               QString::number(m_connectTimeout + m_readTimeout) + QStringLiteral(" s");
    const QString why = m_conn->errorString();
    return what + QStringLiteral(": no reply from the server") + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')'));
}

// Sends a command and waits for its reply; true when the reply's code is `expected` (or
// `alsoGood`). A failure's text is `what` and the server's reply, never the command sent (it may
// carry a login).
bool MailManager::command(const QByteArray& line, int expected, const QString& what, int alsoGood) {
    m_conn->sendLine(line);
    const auto r = waitForReply();
    if (!r) return fail(noReply(what));
    // An alsoGood of 0 means that there is no second code.
    const bool good = r->number() == expected || (alsoGood != 0 && r->number() == alsoGood);
    return good || fail(what + QStringLiteral(" refused: ") + replyText(*r));
}

bool MailManager::hello() {
    QString domain = QSysInfo::machineHostName();
    // A blank would split the argument of EHLO, so such a name is replaced too.
    if (domain.isEmpty() || domain.contains(QLatin1Char(' '))) domain = QStringLiteral("localhost");
    m_conn->sendLine("EHLO " + domain.toLatin1());
    const auto r = waitForReply();
    if (!r) return fail(noReply(QStringLiteral("EHLO")));
    // Cleared before the reply is judged, so nothing from an earlier EHLO survives, even when HELO
    // takes over. After HELO the list stays empty, and login then finds no AUTH.
    m_extensions.clear();
    if (r->number() == 250) {
        for (qsizetype i = 1; i < r->lines.size(); ++i) m_extensions << QString::fromLatin1(r->lines[i].mid(4)).trimmed().toUpper();
        return true;
    }
    return command("HELO " + domain.toLatin1(), 250, QStringLiteral("HELO"));
}

bool MailManager::login() {
    // Checked before any credential is encoded or sent.
    if (!m_conn->isEncrypted() && !allowPlainLogin())
        return fail(QStringLiteral("The login was not sent: the connection to ") + m_host +
                    QStringLiteral(" is not encrypted (STARTTLS) and logins over plain connections are not allowed"));
    QStringList mechanisms;
    for (const QString& e : m_extensions)
        if (e.startsWith(QLatin1String("AUTH ")) || e.startsWith(QLatin1String("AUTH=")))
            mechanisms << e.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (mechanisms.isEmpty()) return fail(QStringLiteral("The server ") + m_host + QStringLiteral(" offers no login (AUTH)"));
    const QByteArray user = m_username.toUtf8(), password = m_password.toUtf8();
    if (mechanisms.contains(QLatin1String("PLAIN"))) {
        // PLAIN takes three fields parted by NUL: an empty authorization identity, the user and
        // the password. User "ann" with password "pw" makes 7 bytes before Base64.
        const QByteArray token = encodeBase64Line(QByteArray(1, '\0') + user + QByteArray(1, '\0') + password);
        return command("AUTH PLAIN " + token, 235, QStringLiteral("Login"));
    }
    if (!mechanisms.contains(QLatin1String("LOGIN")))
        return fail(QStringLiteral("The server ") + m_host + QStringLiteral(" offers no login method of ours (PLAIN, LOGIN)"));
    // The chain must stop at the first failure, because fail has already destroyed m_conn. The
    // server asks for the user and then the password with 334, and 235 accepts the login.
    return command("AUTH LOGIN", 334, QStringLiteral("Login")) &&
           command(encodeBase64Line(user), 334, QStringLiteral("Login")) &&
           command(encodeBase64Line(password), 235, QStringLiteral("Login"));
}

// Leaves a connection that is ready for MAIL FROM, or gives false with m_conn empty.
bool MailManager::open() {
    const QString key = m_host + QLatin1Char('\n') + QString::number(m_port) + QLatin1Char('\n') + m_username +
                        QLatin1Char('\n') + QString::number(m_startTls);
    if (m_conn && m_conn->isConnected() && key == m_openKey) return true;
    // The old connection is dead or was opened with other settings. The empty reason keeps
    // m_lastError blank.
    if (m_conn) fail(QString());
    if (m_host.trimmed().isEmpty()) return fail(QStringLiteral("No SMTP server is set"));
    if (m_port < 1 || m_port > 65535) return fail(QStringLiteral("The SMTP port ") + QString::number(m_port) + QStringLiteral(" is not valid"));

    m_conn = std::make_unique<SmtpConnection>();
    // Started before connecting, so that all the steps below share one time budget. The guard
    // lifts the limit on every way out; otherwise replies during a later send would be cut by it.
    m_openDeadline.setRemainingTime(qint64(m_connectTimeout + m_readTimeout) * 1000);
    const auto opened = qScopeGuard([this] { m_openDeadline = QDeadlineTimer(QDeadlineTimer::Forever); });
    const QString host = m_host.trimmed();
    if (!m_conn->connectToHost(host, quint16(m_port), m_connectTimeout * 1000) ||
        !m_conn->waitForConnected(m_connectTimeout * 1000))
        return fail(QStringLiteral("Could not connect to ") + host + QLatin1Char(':') + QString::number(m_port) +
                    QStringLiteral(": ") + m_conn->errorString());
    const auto greeting = waitForReply();
    if (!greeting) return fail(noReply(QStringLiteral("No greeting from ") + host));
    if (greeting->number() != 220) return fail(QStringLiteral("The server refused the connection: ") + replyText(*greeting));
    if (!hello()) return false;

    const bool loginFollows = !m_username.isEmpty();
    // With StartTLS set, the command is sent even if the server did not list it, so a server
    // without it fails the send instead of going on in plain text.
    if (m_startTls != 0 || (loginFollows && m_extensions.contains(QLatin1String("STARTTLS")))) {
        if (!command("STARTTLS", 220, QStringLiteral("STARTTLS"))) return false;
        m_conn->startTls(host);
        // The handshake gets ConnectTimeout or what is left of the exchange, whichever is shorter:
        // with 20 s left and a timeout of 30 s, it waits 20000 ms. An expired deadline gives 0.
        if (!m_conn->waitForEncrypted(int(std::clamp<qint64>(m_openDeadline.remainingTime(), 0, qint64(m_connectTimeout) * 1000))))
            return fail(QStringLiteral("STARTTLS with ") + host + QStringLiteral(" failed: ") + m_conn->errorString());
        // What the server listed before encryption no longer counts, and it may offer other login
        // methods now.
        if (!hello()) return false;
    }
    if (loginFollows && !login()) return false;
    // Set only after every step has passed, so a half-finished exchange never looks reusable.
    m_openKey = key;
    return true;
}

// Builds the whole message in memory and touches no connection. An empty result means failure,
// with the reason in *why.
QByteArray MailManager::compose(const EmailMessage& m, QString* why) const {
    QByteArray out;
    PartWriter w([&out](const QByteArray& bytes) {
        out += bytes;
        return true;
    });
    const QDateTime when = now();
    const QString from = m.From().trimmed();
    w.header(QStringLiteral("Date"), formatMessageDate(when));
    const QString fromName = m.FromName().trimmed();
    w.header(QStringLiteral("From"), fromName.isEmpty() ? from : encodeHeaderText(fromName, true) + QStringLiteral(" <") + from + QLatin1Char('>'));
    if (const QString to = addressList(m.to()); !to.isEmpty()) w.header(QStringLiteral("To"), to);
    // Bcc recipients get no header, which keeps them hidden from the others; they appear only in
    // RCPT TO.
    if (const QString cc = addressList(m.cc()); !cc.isEmpty()) w.header(QStringLiteral("Cc"), cc);
    if (const QString replyTo = m.ReplyTo().trimmed(); !replyTo.isEmpty()) w.header(QStringLiteral("Reply-To"), replyTo);
    w.header(QStringLiteral("Subject"), encodeHeaderText(m.Subject(), false));
    w.header(QStringLiteral("Message-ID"), QLatin1Char('<') + makeMessageId(from.mid(from.lastIndexOf(QLatin1Char('@')) + 1)) + QLatin1Char('>'));
    w.header(QStringLiteral("MIME-Version"), QStringLiteral("1.0"));
    bool receiptField = false;
    for (const auto& field : m.headerFields())
        receiptField = receiptField || field.first.compare(QLatin1String("Disposition-Notification-To"), Qt::CaseInsensitive) == 0;
    if (m.ReturnReceipt() == 1 && !receiptField) w.header(QStringLiteral("Disposition-Notification-To"), from);
    for (const auto& field : m.headerFields()) w.header(field.first, encodeHeaderText(field.second, false));

    QList<QPair<QString, QString>> files;
    for (const QString& path : m.attachments()) files.append({path, QFileInfo(path).fileName()});
    QString unreadable;
    if (!w.mimeContent(m.isHtml() ? QStringLiteral("html") : QStringLiteral("plain"), m.Body(), files, when, &unreadable)) {
        if (why) *why = QStringLiteral("The attachment cannot be read: ") + unreadable;
        return {};
    }
    return out;
}

bool MailManager::transmit(const QByteArray& message) {
    // While this is set, fail drops the connection without QUIT. On an early return the guard
    // clears it only after fail has run.
    m_inData = true;
    const auto done = qScopeGuard([this] { m_inData = false; });
    m_conn->beginData();
    const qint64 total = std::max<qint64>(message.size(), 1);
    const qint64 start = m_conn->bytesSent();
    int shown = -1;
    for (qint64 at = 0; at < message.size(); at += kChunk) {
        m_conn->writeData(message.mid(at, kChunk));
        // Holding back until the socket drains keeps the queue small and lets the percentage
        // follow what has really left.
        if (!m_conn->waitForBytesBelow(kMostWaiting, m_readTimeout * 1000))
            return fail(QStringLiteral("The connection to ") + m_host + QStringLiteral(" broke while sending: ") + m_conn->errorString());
        // For 1000000 bytes, a count of 65536 gives 6. The cap holds if the connection counts more
        // bytes than the message has.
        const int percent = int(std::min<qint64>(100, (m_conn->bytesSent() - start) * 100 / total));
        if (percent != shown) {
            shown = percent;
            bool abort = false;
            emit PercentDone(percent, abort);
            // The closing "." has not been sent, so the server never gets a complete message.
            if (abort) return fail(QStringLiteral("The send was stopped"));
        }
    }
    m_conn->endData();
    // The message text is over, so a failure from here on may say QUIT again.
    m_inData = false;
    const auto r = waitForReply();
    if (!r) return fail(QStringLiteral("The server did not confirm the message"));
    if (r->number() != 250) return fail(QStringLiteral("The message was refused: ") + replyText(*r));
    // The last percentage may have stayed below 100. The abort flag is ignored here because the
    // server has already accepted the message.
    if (shown != 100) {
        bool abort = false;
        emit PercentDone(100, abort);
    }
    return true;
}

int MailManager::SendEmail(QObject* object) {
    m_lastError.clear();
    auto* m = qobject_cast<EmailMessage*>(object);
    // The comma drops fail's false and returns the int 0. The cast gives null for a null pointer
    // as well as for an object of another class.
    if (!m) return fail(QStringLiteral("No e-mail to send")), 0;

    // Every address is checked before anything goes out.
    const QString from = m->From().trimmed();
    if (!isSendableAddress(from)) return fail(QStringLiteral("Invalid sender address: ") + shown(from)), 0;
    QStringList recipients;
    for (const auto* list : {&m->to(), &m->cc(), &m->bcc()}) {
        for (const NamedAddress& a : *list) {
            const QString address = a.address.trimmed();
            if (address.isEmpty()) continue;
            if (!isSendableAddress(address)) return fail(QStringLiteral("Invalid recipient address: ") + shown(address)), 0;
            recipients << address;
        }
    }
    const QString replyTo = m->ReplyTo().trimmed();
    if (!replyTo.isEmpty() && !isSendableAddress(replyTo)) return fail(QStringLiteral("Invalid reply-to address: ") + shown(replyTo)), 0;
    if (recipients.isEmpty()) return fail(QStringLiteral("The message has no recipient")), 0;
    if (const QString where = brokenHeaderText(*m); !where.isEmpty())
        return fail(QStringLiteral("The ") + where + QStringLiteral(" holds a line break or NUL")), 0;

    QString why;
    // Composed before open, so an unreadable attachment is found before the server is contacted.
    const QByteArray message = compose(*m, &why);
    if (message.isEmpty()) return fail(why), 0;
    if (!open()) return 0;
    if (!command("MAIL FROM:<" + from.toUtf8() + '>', 250, QStringLiteral("MAIL FROM"))) return 0;
    // One refused recipient fails the whole send. No message text has gone out by then, so nobody
    // receives a part of it.
    for (const QString& r : recipients)
        if (!command("RCPT TO:<" + r.toUtf8() + '>', 250, QStringLiteral("RCPT TO <") + r + QLatin1Char('>'), 251)) return 0;
    if (!command("DATA", 354, QStringLiteral("DATA"))) return 0;
    return transmit(message) ? 1 : 0;
}

int MailManager::VerifySmtpConnection() {
    m_lastError.clear();
    const bool good = open();
    // Closes on success too. It leaves m_lastError alone, so the reason for a failed open
    // survives.
    CloseSmtpConnection();
    return good ? 1 : 0;
}

int MailManager::CloseSmtpConnection() {
    if (m_conn) {
        if (m_conn->isConnected()) {
            m_conn->sendLine("QUIT");
            // Waits 5 s at most, or ReadTimeout if that is shorter. The reply is not looked at,
            // since the connection closes either way.
            m_conn->waitForReply(std::min(m_readTimeout, 5) * 1000);
            m_conn->close();
        }
        m_conn.reset();
    }
    m_openKey.clear();
    return 1;
}

} // namespace Mail
