#pragma once
// The outside mail component the mail senders drive: an e-mail object (subject, plain or HTML
// body, sender, To/Cc/Bcc with names, file attachments, header fields, return receipt) and a
// mail manager that sends it over SMTP, reports PercentDone and keeps the last error's text.
// Built on the shared pieces of this folder: MessagePieces, MailText, PartWriter, SmtpConnection.
//
// The dialogue: greeting, EHLO (HELO when EHLO is refused); STARTTLS when StartTLS is set, or
// when the server offers it and a login follows (certificate chain and host name are checked,
// and a failed check fails the send); EHLO again; AUTH (PLAIN when offered, else LOGIN) only when
// a login name is set, and over a connection that is not encrypted only when the per-user
// setting allows it (MailSettings.h); MAIL FROM, one RCPT TO per address, DATA. The connection
// stays open for the next send until CloseSmtpConnection (QUIT); a failure closes it.
//
// Addresses are trimmed; empty ones are skipped. An address holding a control character, a blank,
// "<" or ">", or without a name and a domain around one "@", refuses the send before anything is
// sent, and so does a subject, name or header field value holding CR, LF or NUL. A header field
// "Disposition-Notification-To" takes the place of the one ReturnReceipt adds. LastErrorText
// carries our reason and the server's reply, never the login exchange.
// Text parts are UTF-8 in Base64; header texts are encoded words where they need them.
// Each reply is waited for at most ReadTimeout seconds, and the whole opening exchange (connect,
// greeting, EHLO, STARTTLS, login) at most ConnectTimeout + ReadTimeout seconds, however slowly a
// server trickles its replies. A step whose reply code is 250 takes no other 2xx (RCPT also 251).
#include "ReplyReader.h"
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace Mail {

class SmtpConnection;

struct NamedAddress {
    QString name, address;
};

class EmailMessage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Subject MEMBER m_subject)
    Q_PROPERTY(QString Body READ Body WRITE setBody)
    Q_PROPERTY(QString From MEMBER m_from)
    Q_PROPERTY(QString FromName MEMBER m_fromName)
    Q_PROPERTY(QString ReplyTo MEMBER m_replyTo)
    Q_PROPERTY(int ReturnReceipt MEMBER m_returnReceipt)
public:
    Q_INVOKABLE explicit EmailMessage(QObject* parent = nullptr) : QObject(parent) {}

    QString Subject() const { return m_subject; }
    void setSubject(const QString& v) { m_subject = v; }
    // The plain-text body (the HTML body is set by SetHtmlBody; the last one set is sent).
    QString Body() const { return m_body; }
    void setBody(const QString& v) { m_body = v; m_html = false; }
    Q_INVOKABLE void SetHtmlBody(const QString& html) { m_body = html; m_html = true; }
    bool isHtml() const { return m_html; }
    QString From() const { return m_from; }
    void setFrom(const QString& v) { m_from = v; }
    QString FromName() const { return m_fromName; }
    void setFromName(const QString& v) { m_fromName = v; }
    QString ReplyTo() const { return m_replyTo; }
    void setReplyTo(const QString& v) { m_replyTo = v; }
    // 1 asks for a read receipt (Disposition-Notification-To the sender).
    int ReturnReceipt() const { return m_returnReceipt; }
    void setReturnReceipt(int v) { m_returnReceipt = v; }

    // Each gives 1; the address is checked when the message is sent.
    Q_INVOKABLE int AddTo(const QString& name, const QString& address);
    Q_INVOKABLE int AddCC(const QString& name, const QString& address);
    Q_INVOKABLE int AddBcc(const QString& name, const QString& address);
    // The file's content type, or "" (nothing added) when it is no readable regular file.
    Q_INVOKABLE QString AddFileAttachment(const QString& path);
    // A header field of the message; a field of the same name (any case) is replaced. A name
    // that is not a header name (blanks, ":", control characters) adds nothing.
    Q_INVOKABLE void AddHeaderField(const QString& name, const QString& value);

    const QList<NamedAddress>& to() const { return m_to; }
    const QList<NamedAddress>& cc() const { return m_cc; }
    const QList<NamedAddress>& bcc() const { return m_bcc; }
    const QStringList& attachments() const { return m_attachments; }
    const QList<QPair<QString, QString>>& headerFields() const { return m_headers; }

private:
    QString m_subject, m_body, m_from, m_fromName, m_replyTo;
    bool m_html = false;
    int m_returnReceipt = 0;
    QList<NamedAddress> m_to, m_cc, m_bcc;
    QStringList m_attachments;
    QList<QPair<QString, QString>> m_headers;
};

class MailManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString SmtpHost MEMBER m_host)
    Q_PROPERTY(int SmtpPort MEMBER m_port)
    Q_PROPERTY(int StartTLS MEMBER m_startTls)
    Q_PROPERTY(QString SmtpUsername MEMBER m_username)
    Q_PROPERTY(QString SmtpPassword MEMBER m_password)
    Q_PROPERTY(int ConnectTimeout MEMBER m_connectTimeout)
    Q_PROPERTY(int ReadTimeout MEMBER m_readTimeout)
    Q_PROPERTY(QString LastErrorText READ LastErrorText)
public:
    Q_INVOKABLE explicit MailManager(QObject* parent = nullptr);
    ~MailManager() override;

    QString SmtpHost() const { return m_host; }
    void setSmtpHost(const QString& v) { m_host = v; }
    // DefaultPort() until set.
    int SmtpPort() const { return m_port; }
    void setSmtpPort(int v) { m_port = v; }
    int StartTLS() const { return m_startTls; }
    void setStartTLS(int v) { m_startTls = v; }
    QString SmtpUsername() const { return m_username; }
    void setSmtpUsername(const QString& v) { m_username = v; }
    void setSmtpPassword(const QString& v) { m_password = v; }
    int ConnectTimeout() const { return m_connectTimeout; }      // seconds
    void setConnectTimeout(int v) { m_connectTimeout = v; }
    int ReadTimeout() const { return m_readTimeout; }            // seconds, for each reply
    void setReadTimeout(int v) { m_readTimeout = v; }
    QString LastErrorText() const { return m_lastError; }

    // 1 when the server took the message, 0 when not (LastErrorText says why).
    Q_INVOKABLE int SendEmail(QObject* email);
    // Connects, greets and logs in as a send would, then closes: 1 when all went well.
    Q_INVOKABLE int VerifySmtpConnection();
    // QUIT and close; 1 (also when nothing was open).
    Q_INVOKABLE int CloseSmtpConnection();

    // The port of a new manager: the per-user setting "SmtpPort" of the mail settings when it
    // holds a number from 1 to 65535, else 25.
    static int DefaultPort();

signals:
    // During DATA, 0 to 100; setting `abort` stops the send (not sent).
    void PercentDone(int percent, bool& abort);

private:
    bool open();
    bool hello();
    bool login();
    bool command(const QByteArray& line, int expected, const QString& what, int alsoGood = 0);
    std::optional<Reply> waitForReply();
    QString noReply(const QString& what) const;
    bool fail(const QString& why);
    bool transmit(const QByteArray& message);
    QByteArray compose(const EmailMessage& m, QString* why) const;

    QString m_host;
    int m_port;
    int m_startTls = 0;
    QString m_username, m_password;
    int m_connectTimeout = 30, m_readTimeout = 60;
    QString m_lastError;
    std::unique_ptr<SmtpConnection> m_conn;
    QString m_openKey;             // host, port and login of the open connection
    QStringList m_extensions;      // EHLO keywords of the open connection
    bool m_inData = false;         // between DATA and the closing "."
    QDeadlineTimer m_openDeadline{QDeadlineTimer::Forever};   // the whole opening exchange
    bool m_waitCut = false;        // the last reply's wait was cut to what the exchange had left
};

} // namespace Mail
