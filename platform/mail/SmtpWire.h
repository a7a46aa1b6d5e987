#pragma once
// The SMTP (and POP3) wire: one socket per connection, over QSslSocket.
//
// connectToHost resolves the name through Net::Resolver and connects to the address (refused,
// with a clear error, when the loopback-only policy forbids it). Received bytes go through a
// ReplyReader, so a reply is judged only when complete; each reply is queued and taken once.
// startTls upgrades the connection, checking the certificate chain (the system's authorities plus
// the CAFile setting) and the host name. sendProgress reports the bytes handed to the system and
// those still waiting, as the socket writes them.
//
// The DATA writer turns LF-only and lone-CR line ends into CR LF and doubles a "." that begins a
// line, across writes, exactly once; endData closes the content with "." on a line of its own.
//
// The waiting helpers run a local event loop that wakes on socket events (no busy polling).
#include "ReplyReader.h"
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <optional>

namespace Mail {

class SmtpConnection : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Connecting, Connected, Error };

    explicit SmtpConnection(QObject* parent = nullptr);
    ~SmtpConnection() override;

    void setReplyMode(ReplyReader::Mode mode) { m_reader.setMode(mode); }

    // Starts connecting; false (errorString) when the name has no allowed address.
    bool connectToHost(const QString& host, quint16 port, int lookUpTimeoutMs = 5000);
    State state() const;
    bool isConnected() const { return state() == State::Connected; }
    bool isEncrypted() const { return m_socket->isEncrypted(); }
    QString host() const { return m_host; }
    QHostAddress localAddress() const { return m_socket->localAddress(); }
    QString errorString() const { return m_error; }

    void send(const QByteArray& bytes);
    void sendLine(const QByteArray& line);   // adds CR LF

    void beginData();
    void writeData(const QByteArray& bytes);
    void endData();

    // Begins the TLS handshake after a positive STARTTLS/STLS reply.
    void startTls(const QString& peerName);
    // Closes after writing what waits; abort() drops it at once.
    void close();
    void abort();

    qint64 bytesToWrite() const { return m_socket->bytesToWrite(); }
    qint64 bytesSent() const { return m_sent; }
    void resetBytesSent() { m_sent = 0; }

    bool hasReply() const { return m_reader.hasReply(); }
    Reply takeReply() { return m_reader.take(); }

    // Waits up to `ms` for a complete reply; nothing on time-out, error or close.
    std::optional<Reply> waitForReply(int ms);
    bool waitForConnected(int ms);
    bool waitForEncrypted(int ms);
    // Waits until fewer than `bytes` wait in the socket; false on time-out or close.
    bool waitForBytesBelow(qint64 bytes, int ms);

    static QSslConfiguration tlsConfiguration();

signals:
    void connected();
    void disconnected();
    void replyArrived();
    void errorOccurred(const QString& description);
    void sendProgress(qint64 justSent, qint64 waiting);
    void encrypted();

private:
    void onReadyRead();
    void fail(const QString& description);
    template <class Pred> bool waitUntil(Pred done, int ms);

    QSslSocket* m_socket;
    ReplyReader m_reader;
    QString m_host;
    QString m_error;
    qint64 m_sent = 0;
    bool m_failed = false;
    bool m_dataLineStart = true;
    bool m_dataPendingCr = false;
};

} // namespace Mail
