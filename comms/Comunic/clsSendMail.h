#pragma once
// The library's own SMTP client: a message with its recipients, attachments and pictures, sent
// over its own socket to the configured server (or the domain's mail exchanger), with optional
// login and POP3 before SMTP.
//
// Nothing is raised to the caller: property checks leave texts pending, and every Send ends in
// exactly one SendSuccesful or one SendFailed (the pending texts, each followed by CR LF, else
// the last status text). Waits poll at most every 10 ms and wake on socket events, letting the
// caller's events run meanwhile.
//
// Logins go over an encrypted connection: STARTTLS (STLS for POP3) when the server offers it,
// with the certificate and host name checked; over a plain connection only when the per-user
// AllowPlainLogin mail setting is on. Credentials never appear in texts.
//
// Server settings persist per user under "Estafeta", section "Settings" when PersistentSettings
// is on (the password never).
#include "PartWriter.h"
#include "SmtpWire.h"
#include <QElapsedTimer>
#include <QObject>
#include <exception>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace vexCom {

class clsSendMail : public QObject {
    Q_OBJECT
public:
    explicit clsSendMail(QObject* parent = nullptr);
    ~clsSendMail() override;

    void Send();
    bool Connect();
    void Disconnect();
    void Shutdown() {}

    // Message.
    QString from() const { return m_from; }
    void setFrom(const QString& NewValue);
    QString FromDisplayName() const { return m_fromDisplayName; }
    void setFromDisplayName(const QString& NewValue);
    QString Recipient() const { return m_recipient.join(m_delimiter); }
    void setRecipient(const QString& NewValue);
    QString RecipientDisplayName() const { return m_recipientName.join(m_delimiter); }
    void setRecipientDisplayName(const QString& NewValue);
    QString CcRecipient() const { return m_cc.join(m_delimiter); }
    void setCcRecipient(const QString& NewValue);
    QString CcDisplayName() const { return m_ccName.join(m_delimiter); }
    void setCcDisplayName(const QString& NewValue);
    QString BccRecipient() const { return m_bcc.join(m_delimiter); }
    void setBccRecipient(const QString& NewValue);
    QString ReplyToAddress() const { return m_replyTo; }
    void setReplyToAddress(const QString& NewValue) { m_replyTo = NewValue.trimmed(); }
    QString Subject() const { return m_subject; }
    void setSubject(const QString& NewValue) { m_subject = NewValue; }
    QString Message() const { return m_message; }     // the prepared text
    void setMessage(const QString& NewValue);
    bool AsHTML() const { return m_asHtml; }
    void setAsHTML(bool NewValue) { m_asHtml = NewValue; }
    QString Attachment() const;
    void setAttachment(const QString& NewValue);
    QString ContentBase() const { return m_contentBase; }
    void setContentBase(const QString& NewValue);
    QString Delimiter() const { return m_delimiter; }
    void setDelimiter(const QString& NewValue) { m_delimiter = NewValue.left(1); }
    int Priority() const { return m_priority; }
    void setPriority(int NewValue);
    bool Receipt() const { return m_receipt; }
    void setReceipt(bool NewValue) { m_receipt = NewValue; }
    int EncodeType() const { return m_encodeType; }
    void setEncodeType(int NewValue);

    // Server.
    QString SMTPHost() const { return m_smtpHost; }
    void setSMTPHost(const QString& NewValue);
    int SMTPPort() const { return m_smtpPort; }
    void setSMTPPort(int NewValue);
    QString POP3Host() const { return m_pop3Host; }
    void setPOP3Host(const QString& NewValue);
    bool UseAuthentication() const { return m_useAuth; }
    void setUseAuthentication(bool NewValue);
    bool UsePopAuthentication() const { return m_usePop; }
    void setUsePopAuthentication(bool NewValue);
    QString Username() const { return m_username; }
    void setUsername(const QString& NewValue);
    QString Password() const { return m_password; }
    void setPassword(const QString& NewValue) { m_password = NewValue; }
    int ConnectTimeout() const { return m_connectTimeout; }
    void setConnectTimeout(int NewValue);
    int ConnectRetry() const { return m_connectRetry; }
    void setConnectRetry(int NewValue);
    int MessageTimeout() const { return m_messageTimeout; }
    void setMessageTimeout(int NewValue);
    int MaxRecipients() const { return m_maxRecipients; }
    void setMaxRecipients(int NewValue);
    int SMTPHostValidation() const { return m_hostValidation; }
    void setSMTPHostValidation(int NewValue);
    int EmailAddressValidation() const { return m_addressValidation; }
    void setEmailAddressValidation(int NewValue);
    bool PersistentSettings() const { return m_persistent != 0; }
    void setPersistentSettings(bool NewValue);

    // Checks, look-ups and helpers.
    // One "@" between a name and a valid host name (IsValidHostName).
    QVariant IsValidEmailAddress(const QString& AddressString);
    QString GetIPHost();
    QString GetIPAddress(QString& sHostName);
    bool Ping(QString& Address, QString& RoundTripTime, QString& DataSize, bool& DataMatch);
    QString MXQuery(const QString& IPDomain);
    QString GetContentType(const QString& strFile, const QString& strDefault);
    QString DecodeBase64String(const QString& str2Decode);

    // The size estimate of the last Send (bytes of the whole dialogue).
    qint64 SizeEstimate() const { return m_sizeEstimate; }
    // The POP3 port (110; tests point it at a scripted server).
    static void setPop3PortForTests(quint16 port);

signals:
    void SendSuccesful();
    void SendFailed(const QString& Explanation);
    void Status(const QString& Status);
    void Progress(int PercentComplete);

private:
    struct AttachmentRec {
        QString path;
        QString name;
        bool picture = false;
    };

    // Pending errors and outcomes.
    void AddError(const QString& text);
    void ClearError(const QString& text);
    void ReportFailure();
    void ReportTimeout();
    void handlerThrew(std::exception_ptr e);
    void status(const QString& text);
    bool WaitForFlag(const bool& flag, int seconds, bool reportOnTimeout);
    void letEventsRun();

    // Socket.
    void onReply(const Mail::Reply& reply);
    void onSendProgress(qint64 justSent, qint64 waiting);
    bool OpenConnection();
    void CloseConnection();
    bool socketClosed() const;
    void sendLine(const QByteArray& line);
    bool runSend();

    // Properties.
    QString ReadSetting(const QString& key, const QString& dflt) const;
    void WriteSetting(const QString& key, const QString& text);
    void loadSettings();
    void ValidateAddressList(const QString& value, const QString& message);
    bool hostRule(QString value, const QString& message, const QString& key, QString& stored);
    static QStringList CleanList(const QStringList& list);

    // Composition.
    QString PrepareMessageText(const QString& text, bool stuff) const;
    bool EmbedPictureReferences();
    qint64 EstimateMessageSize() const;
    bool writeContent();
    Mail::PartWriter::Sink socketSink(QString& error);
    bool SendFileContents(const AttachmentRec& a, int mode);
    QString addressValue(const QString& address, const QString& name) const;

    // Checks.
    bool IsValidHostName(const QString& text) const;
    static bool IsDottedIP(const QString& text);

    std::unique_ptr<Mail::SmtpConnection> m_conn;
    QStringList m_pending;

    bool m_failed = false;
    bool m_handlerThrew = false;   // a socket signal's handler threw during this Send
    bool m_connected = false;
    bool m_keepOpen = false;
    bool m_reply = false;
    bool m_data = false;
    bool m_loginOffered = false;
    bool m_loginAccepted = false;
    bool m_tlsOffered = false;
    bool m_tlsDone = false;
    int m_pop3Step = 0;
    bool m_pop3Done = false;
    qint64 m_bytesSent = 0;
    qint64 m_bytesWaiting = 0;
    bool m_chunkSent = false;
    qint64 m_sizeEstimate = 0;
    int m_lastPercent = 0;
    // one outcome per Send
    bool m_inSend = false;
    bool m_sendReported = false;
    QString m_lastStatus;

    QString m_from, m_fromDisplayName, m_replyTo, m_subject, m_message, m_wireMessage, m_contentBase;
    QStringList m_recipient, m_recipientName, m_cc, m_ccName, m_bcc;
    QList<AttachmentRec> m_attachments;
    qint64 m_attachmentBytes = 0;
    qint64 m_attachmentNameChars = 0;
    QString m_delimiter = QStringLiteral(";");
    int m_priority = 3;
    QString m_priorityText;
    bool m_receipt = false;
    bool m_asHtml = false;
    bool m_eightBit = false;
    int m_encodeType = 0;
    bool m_multipart = false;
    bool m_related = false;
    QString m_boundary;
    QString m_toValue, m_ccValue, m_fromValue;

    QString m_smtpHost, m_pop3Host, m_username, m_password;
    int m_smtpPort = 25;
    bool m_useAuth = false, m_usePop = false;
    int m_connectTimeout = 60, m_connectRetry = 6, m_messageTimeout = 120, m_maxRecipients = 100;
    int m_hostValidation = 3, m_addressValidation = 1;
    int m_persistent = 0;
};

} // namespace vexCom
