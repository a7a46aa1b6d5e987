/*
 * Drives one mail connection over a QSslSocket, whose signals move everything else. connectToHost
 * clears what the last connection left, picks an address and starts the socket; arriving bytes go
 * to m_reader, where complete replies wait until taken. Socket and reader errors meet in fail,
 * which sets m_error and m_failed, and the waiting helpers watch for them through waitUntil.
 * Message content goes out as beginData, any number of writeData calls, then endData, because the
 * line state is kept in members between calls.
 */
#include "SmtpWire.h"
#include "LoopbackPolicy.h"
#include "MailSettings.h"
#include "Resolver.h"
#include <QEventLoop>
#include <QSslCertificate>
#include <QTimer>

namespace Mail {

SmtpConnection::SmtpConnection(QObject* parent) : QObject(parent), m_socket(new QSslSocket(this)) {
    connect(m_socket, &QAbstractSocket::connected, this, &SmtpConnection::connected);
    connect(m_socket, &QAbstractSocket::disconnected, this, &SmtpConnection::disconnected);
    connect(m_socket, &QIODevice::readyRead, this, &SmtpConnection::onReadyRead);
    connect(m_socket, &QSslSocket::encrypted, this, &SmtpConnection::encrypted);
    connect(m_socket, &QIODevice::bytesWritten, this, [this](qint64 n) {
        m_sent += n;
        emit sendProgress(n, m_socket->bytesToWrite());
    });
    connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList texts;
        for (const QSslError& e : errors) texts << e.errorString();
        // Kept for the errorOccurred handler below, which would otherwise have only the socket's
        // general text for the failed handshake.
        m_error = QStringLiteral("certificate refused: ") + texts.join(QStringLiteral("; "));
    });
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) return;   // a close, not a failure
        if (e == QAbstractSocket::SslHandshakeFailedError && m_error.startsWith(QLatin1String("certificate refused")))
            fail(m_error);
        else
            fail(m_socket->errorString());
    });
}

SmtpConnection::~SmtpConnection() { m_socket->abort(); }

void SmtpConnection::fail(const QString& description) {
    m_error = description;
    m_failed = true;
    emit errorOccurred(description);
}

bool SmtpConnection::connectToHost(const QString& host, quint16 port, int lookUpTimeoutMs) {
    m_host = host;
    m_failed = false;
    m_error.clear();
    m_reader.clear();
    m_sent = 0;
    m_socket->abort();
    QString why;
    const QHostAddress address = Net::Resolver::firstAddress(host, &why, lookUpTimeoutMs);
    // The two refusals here set the error without emitting errorOccurred; the caller learns of
    // them from the false result.
    if (address.isNull()) {
        m_error = why;
        m_failed = true;
        return false;
    }
    const QString refused = Net::refusalFor(address);
    if (!refused.isEmpty()) {
        m_error = refused;
        m_failed = true;
        return false;
    }
    m_socket->setSslConfiguration(tlsConfiguration());
    // The socket is given a numeric address, so the name the certificate must match has to be set
    // separately.
    m_socket->setPeerVerifyName(host);
    m_socket->connectToHost(address, port);
    return true;
}

SmtpConnection::State SmtpConnection::state() const {
    // A failure on a socket that is still connected reads as Connected; Error shows once the
    // socket has left that state.
    if (m_failed && m_socket->state() != QAbstractSocket::ConnectedState) return State::Error;
    switch (m_socket->state()) {
    case QAbstractSocket::ConnectedState: return State::Connected;
    case QAbstractSocket::UnconnectedState: return State::Closed;
    default: return State::Connecting;
    }
}

void SmtpConnection::send(const QByteArray& bytes) {
    // Bytes given while there is no connection are dropped without an error, so callers wait for
    // the connection first.
    if (m_socket->state() == QAbstractSocket::ConnectedState) m_socket->write(bytes);
}

void SmtpConnection::sendLine(const QByteArray& line) { send(line + "\r\n"); }

void SmtpConnection::beginData() {
    m_dataLineStart = true;
    m_dataPendingCr = false;
}

// A CR is held back until the next byte shows whether it belongs to a CR LF, even when that byte
// comes in a later call. Writing "a" CR sends only "a"; a following LF ".b" then sends one CR LF,
// skips the LF and doubles the dot, giving "a" CR LF "..b".
void SmtpConnection::writeData(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 64 + 4);
    for (char c : bytes) {
        if (m_dataPendingCr) {
            m_dataPendingCr = false;
            out.append("\r\n", 2);
            m_dataLineStart = true;
            if (c == '\n') continue;
        }
        if (c == '\r') {
            m_dataPendingCr = true;
            continue;
        }
        if (c == '\n') {
            out.append("\r\n", 2);
            m_dataLineStart = true;
            continue;
        }
        if (m_dataLineStart && c == '.') out.append('.');
        m_dataLineStart = false;
        out.append(c);
    }
    send(out);
}

// An open line is ended first: after "abc" this sends CR LF "." CR LF. After content ending in a
// line feed, or no content at all, it sends just "." CR LF.
void SmtpConnection::endData() {
    QByteArray out;
    if (m_dataPendingCr || !m_dataLineStart) out = "\r\n";
    m_dataPendingCr = false;
    m_dataLineStart = true;
    send(out + ".\r\n");
}

void SmtpConnection::startTls(const QString& peerName) {
    m_socket->setPeerVerifyName(peerName);
    m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->startClientEncryption();
}

void SmtpConnection::close() {
    if (m_socket->state() != QAbstractSocket::UnconnectedState) m_socket->disconnectFromHost();
}

void SmtpConnection::abort() { m_socket->abort(); }

void SmtpConnection::onReadyRead() {
    const QByteArray bytes = m_socket->readAll();
    if (!m_reader.feed(bytes)) {
        // The reason is recorded before the abort, so a waiter woken by either finds it in
        // errorString.
        fail(m_reader.error());
        m_socket->abort();
        return;
    }
    if (m_reader.hasReply()) emit replyArrived();
}

// Runs a local event loop until done() holds, the time is up, or the connection fails or closes.
// Other slots of the program run meanwhile. The result is done() asked once more at the end, so a
// reply that came just before a close still counts.
template <class Pred> bool SmtpConnection::waitUntil(Pred done, int ms) {
    if (done()) return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    auto check = [&] {
        if (done() || m_failed || m_socket->state() == QAbstractSocket::UnconnectedState) loop.quit();
    };
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto c1 = connect(this, &SmtpConnection::replyArrived, &loop, check);
    const auto c2 = connect(m_socket, &QAbstractSocket::stateChanged, &loop, check);
    const auto c3 = connect(m_socket, &QSslSocket::encrypted, &loop, check);
    const auto c4 = connect(m_socket, &QIODevice::bytesWritten, &loop, check);
    const auto c5 = connect(this, &SmtpConnection::errorOccurred, &loop, check);
    timer.start(ms);
    // A socket that has already failed or closed may send no further signal, and the loop would
    // then sit out the whole time-out.
    if (!(m_failed || m_socket->state() == QAbstractSocket::UnconnectedState)) loop.exec();
    disconnect(c1);
    disconnect(c2);
    disconnect(c3);
    disconnect(c4);
    disconnect(c5);
    return done();
}

std::optional<Reply> SmtpConnection::waitForReply(int ms) {
    if (!waitUntil([this] { return m_reader.hasReply(); }, ms)) return std::nullopt;
    return m_reader.take();
}

bool SmtpConnection::waitForConnected(int ms) {
    return waitUntil([this] { return m_socket->state() == QAbstractSocket::ConnectedState; }, ms);
}

bool SmtpConnection::waitForEncrypted(int ms) {
    return waitUntil([this] { return m_socket->isEncrypted(); }, ms);
}

bool SmtpConnection::waitForBytesBelow(qint64 bytes, int ms) {
    return waitUntil([this, bytes] { return m_socket->bytesToWrite() < bytes; }, ms);
}

QSslConfiguration SmtpConnection::tlsConfiguration() {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString file = caFile();
    if (!file.isEmpty()) {
        QList<QSslCertificate> cas = c.caCertificates();
        // The file's certificates are added to the default ones, not put in their place.
        cas += QSslCertificate::fromPath(file, QSsl::Pem);
        c.setCaCertificates(cas);
    }
    return c;
}

} // namespace Mail
