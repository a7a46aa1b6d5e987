/*
 * Offers the WinINet FTP calls on top of Qt sockets, speaking FTP over one control connection per
 * InternetConnectA. Handles form a tree: a session holds connections, and a connection holds at
 * most one open file and a list of finds; closing a parent closes its children first. A call
 * checks its handle, sends a command and reads the reply, and a transfer opens a separate data
 * socket between the server's first and final replies. Failures return false or null and leave a
 * code and the last server text per thread, while the live handle set, the time-out and the
 * default port are shared by the whole process.
 */
#include "WinInet.h"
#include "AtomicFile.h"
#include "FtpWire.h"
#include "LoopbackPolicy.h"
#include "Resolver.h"
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <cstring>
#include <memory>

namespace WinInet {

namespace {

// Set on failure and not cleared on success, so it means something only right after a call that
// failed. Cleanup can overwrite it too, which is why some callers save it first.
thread_local uint32_t t_lastError = 0;
// Replaced by every server reply that is read, including those of commands sent internally;
// InternetConnectA puts the login text back for this reason.
thread_local QString t_lastResponse;
// Each wait builds its own deadline from this value, so it limits one reply or one block of data,
// not a whole transfer.
int g_timeoutMs = 30000;
uint16_t g_defaultFtpPort = 21;

// Returns false so that a bool function can fail in one statement; functions returning a pointer
// write "return inetFail(x), nullptr".
bool inetFail(uint32_t error) {
    t_lastError = error;
    return false;
}

// A refusal of ours, told through the extended error and its response text.
bool inetRefuse(const QString& why) {
    t_lastResponse = why;
    return inetFail(ERROR_INTERNET_EXTENDED_ERROR);
}

// A name, login or path that could end a command line early never reaches the wire.
bool inetSafeText(const QString& s) {
    // Commands are lines ended by CR LF, so a name such as "a\r\nDELE b" put after "RNFR " would
    // be read by the server as two commands.
    for (QChar c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) return false;
    return true;
}

// FILETIME counts 100 ns ticks from 1601, so the Unix milliseconds are moved by the distance
// between the epochs and multiplied by 10000. 1970-01-01 00:00 UTC gives 116444736000000000 ticks:
// high 0x019DB1DE, low 0xD53E8000. An invalid date, or one before 1601, gives the default
// FILETIME.
FILETIME inetFileTime(const QDateTime& utc) {
    FILETIME ft;
    if (!utc.isValid()) return ft;
    const qint64 ms = utc.toMSecsSinceEpoch() + 11644473600000LL;
    if (ms < 0) return ft;
    const quint64 ticks = quint64(ms) * 10000ULL;
    ft.dwLowDateTime = uint32_t(ticks & 0xffffffffULL);
    ft.dwHighDateTime = uint32_t(ticks >> 32);
    return ft;
}

} // namespace

struct InternetObject {
    enum class Kind { Session, Connection, File, Find };
    explicit InternetObject(Kind k) : kind(k) {}
    virtual ~InternetObject() = default;
    // Fixed at construction and tied to the derived type by its constructor; inetHandle and
    // InternetCloseHandle rely on it for their static_casts.
    const Kind kind;
};

namespace {

// Every live handle; a handle not in here is refused (used from one thread).
QSet<InternetObject*>& inetLive() {
    // Functions that create an object insert it here once it is complete, and the close functions
    // remove it just before the delete, so membership can be tested without touching the object's
    // memory.
    static QSet<InternetObject*> live;
    return live;
}

struct FtpFile;
struct FtpFind;

struct FtpSession : InternetObject {
    FtpSession() : InternetObject(Kind::Session) {}
    // Filled by InternetConnectA with FtpConnection objects only, which is what lets
    // InternetCloseHandle cast them back. The session ends their life; inetCloseConnection takes
    // each one out of the list.
    QList<InternetObject*> connections;
};

struct FtpConnection : InternetObject {
    FtpConnection() : InternetObject(Kind::Connection) {}
    FtpSession* session = nullptr;
    std::unique_ptr<QTcpSocket> control;
    Net::Ftp::ReplyReader reader;
    // The address that passed the network policy. Data connections go to it, or are accepted from
    // it, whatever address the server may name in a reply.
    QHostAddress peer;
    bool passive = false;
    // Set when the FEAT reply lists MLST; chooses MLSD over LIST for listings and tells the parser
    // which format to expect.
    bool mlst = false;
    char type = 0;           // the TYPE last sent
    // While set, the server still owes the final reply of the transfer, so inetReadyConnection
    // refuses other commands.
    FtpFile* file = nullptr; // the open remote file, if any
    QList<FtpFind*> finds;

    std::optional<Net::Ftp::Reply> readReply();
    std::optional<Net::Ftp::Reply> command(const QByteArray& line);
    // Sends and wants a 2xx reply (or `expect` as the first digit); 12003 otherwise.
    bool expect(const QByteArray& line, int first = 2);
    bool setType(bool ascii);
    // Sets up the data connection, sends `line` and waits for its 1xx; the socket of the data.
    std::unique_ptr<QTcpSocket> openData(const QByteArray& line);
    void quit();
};

struct FtpFile : InternetObject {
    FtpFile() : InternetObject(Kind::File) {}
    FtpConnection* conn = nullptr;
    std::unique_ptr<QTcpSocket> data;
    bool writing = false;
    bool ascii = false;
    // Carries over from one InternetWriteFile call to the next, so that a CR LF pair split between
    // two buffers is not given a second CR.
    bool lastWasCr = false;
    // Set when a read meets the end of the data. At the close it separates a complete download,
    // whose final reply must be positive, from one the caller cut short.
    bool atEnd = false;
    // Once set, reads and writes are refused, and closing an upload aborts its data connection
    // instead of ending it in order.
    bool failed = false;
    QByteArray pending;   // written bytes not yet handed to the socket
};

struct FtpFind : InternetObject {
    FtpFind() : InternetObject(Kind::Find) {}
    FtpConnection* conn = nullptr;
    QList<Net::Ftp::Entry> entries;
    // Index of the entry the next InternetFindNextFileA hands out; it starts at 1 after
    // FtpFindFirstFileA, which has given out entry 0 itself.
    qsizetype next = 0;
};

template <class T> T* inetHandle(HINTERNET h, InternetObject::Kind kind) {
    // The look-up comes before any use of h, because a handle that was closed points to freed
    // memory. The caller must pass the kind that belongs to T, since the cast below rests on it.
    if (!h || !inetLive().contains(h)) {
        t_lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (h->kind != kind) {
        t_lastError = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
        return nullptr;
    }
    return static_cast<T*>(h);
}

// A connection that can take a command now.
FtpConnection* inetReadyConnection(HINTERNET h) {
    FtpConnection* c = inetHandle<FtpConnection>(h, InternetObject::Kind::Connection);
    if (!c) return nullptr;
    // Replies carry no mark of the command they answer, so a command sent now could take the
    // pending transfer's final reply for its own. Open finds do not matter here: their listing was
    // read completely when they were opened.
    if (c->file) {
        t_lastError = ERROR_FTP_TRANSFER_IN_PROGRESS;
        return nullptr;
    }
    return c;
}

// Qt's waitFor functions take -1 as "no limit" and 0 as a mere poll, so at least 1 ms is given.
// After expiry one more short wait can happen; the callers then see hasExpired and stop.
int inetRemaining(const QDeadlineTimer& d) { return int(qMax<qint64>(1, d.remainingTime())); }

// Reads up to `size` bytes of a data socket: >0 bytes, 0 at its end, -1 on a time-out.
qint64 inetReadData(QTcpSocket* s, char* buffer, qint64 size) {
    const QDeadlineTimer deadline(g_timeoutMs);
    for (;;) {
        // Buffered bytes come before the state check, because a socket the server has closed may
        // still hold the last part of the data. Checking the state first would cut the end off a
        // file.
        if (s->bytesAvailable() > 0) return s->read(buffer, size);
        if (s->state() != QAbstractSocket::ConnectedState) return 0;
        if (!s->waitForReadyRead(inetRemaining(deadline))) {
            // A failed wait is not yet a time-out: bytes may have arrived, or the server may have
            // closed, which is the normal end of FTP data. Only an expired deadline on a live
            // connection gives -1.
            if (s->bytesAvailable() > 0) continue;
            if (s->state() != QAbstractSocket::ConnectedState) return 0;
            if (deadline.hasExpired()) return -1;
        }
    }
}

bool inetWriteData(QTcpSocket* s, const QByteArray& bytes) {
    if (s->state() != QAbstractSocket::ConnectedState) return inetFail(ERROR_INTERNET_CONNECTION_ABORTED);
    if (s->write(bytes) != bytes.size()) return inetFail(ERROR_INTERNET_CONNECTION_ABORTED);
    const QDeadlineTimer deadline(g_timeoutMs);
    // QTcpSocket::write just queues the bytes in memory. Waiting until at most 256 KB are queued
    // keeps a fast caller from filling memory on a slow line; so true means the bytes were taken,
    // not that the server has them.
    while (s->bytesToWrite() > 256 * 1024) {
        if (!s->waitForBytesWritten(inetRemaining(deadline))) {
            if (s->state() != QAbstractSocket::ConnectedState) return inetFail(ERROR_INTERNET_CONNECTION_ABORTED);
            if (deadline.hasExpired()) return inetFail(ERROR_INTERNET_TIMEOUT);
        }
    }
    return true;
}

// Small writes are gathered and reach the socket in pieces of this size (and at the close), so
// that a caller writing a few hundred bytes at a time costs no system call per write.
constexpr qsizetype kInetGather = 64 * 1024;

bool inetFlushPending(FtpFile* f) {
    if (f->pending.isEmpty()) return true;
    const bool ok = inetWriteData(f->data.get(), f->pending);
    // Emptied after a failure as well: the failed flag set below stops the upload, so these bytes
    // are not sent again.
    f->pending.resize(0);
    if (!ok) f->failed = true;
    return ok;
}

// Ends the data of an upload: everything written, then the close.
bool inetFinishData(QTcpSocket* s) {
    const QDeadlineTimer deadline(g_timeoutMs);
    while (s->bytesToWrite() > 0 && s->state() == QAbstractSocket::ConnectedState) {
        if (!s->waitForBytesWritten(inetRemaining(deadline)) && deadline.hasExpired())
            return inetFail(ERROR_INTERNET_TIMEOUT);
    }
    // Bytes still queued here mean that the connection ended before everything was written, so the
    // remote file cannot be complete.
    if (s->bytesToWrite() > 0) return inetFail(ERROR_INTERNET_CONNECTION_ABORTED);
    // In FTP's stream mode the close of the data connection is the end-of-file mark; the server
    // sends its final reply to the upload only after it.
    s->disconnectFromHost();
    if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(inetRemaining(deadline));
    return true;
}

bool inetSameHost(const QHostAddress& a, const QHostAddress& b) {
    bool ok4a = false, ok4b = false;
    const quint32 a4 = a.toIPv4Address(&ok4a), b4 = b.toIPv4Address(&ok4b);
    if (ok4a && ok4b) return a4 == b4;
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

void inetCloseFile(FtpFile* f, bool* ok);
void inetCloseFind(FtpFind* f);
void inetCloseConnection(FtpConnection* c);

} // namespace

// Feeds the control socket into the reader until one whole reply is there, with a single deadline
// for all of it. A reply already held by the reader is returned without waiting, so two replies
// that arrive together are handed out by two calls.
std::optional<Net::Ftp::Reply> FtpConnection::readReply() {
    const QDeadlineTimer deadline(g_timeoutMs);
    while (!reader.hasReply()) {
        if (!control || control->state() != QAbstractSocket::ConnectedState) {
            // The server may send a last reply and close at once; what is still buffered is parsed
            // before the connection counts as lost.
            if (control && control->bytesAvailable() > 0) {
                if (!reader.feed(control->readAll())) break;
                continue;
            }
            t_lastError = ERROR_INTERNET_CONNECTION_ABORTED;
            return std::nullopt;
        }
        if (control->bytesAvailable() == 0 && !control->waitForReadyRead(inetRemaining(deadline))) {
            if (control->bytesAvailable() > 0) continue;
            if (control->state() == QAbstractSocket::ConnectedState && deadline.hasExpired()) {
                t_lastError = ERROR_INTERNET_TIMEOUT;
                return std::nullopt;
            }
            // The wait failed because the connection ended or gave up early; the next round sorts
            // this out through the state check at the top.
            continue;
        }
        if (!reader.feed(control->readAll())) break;
    }
    if (!reader.error().isEmpty()) {
        t_lastResponse = reader.error() + QStringLiteral("\r\n");
        // After a reply that cannot be parsed, nobody knows where the next one starts, so the
        // control connection is given up and later commands fail as aborted.
        control->abort();
        t_lastError = ERROR_INTERNET_CONNECTION_ABORTED;
        return std::nullopt;
    }
    Net::Ftp::Reply r = reader.take();
    // Kept for positive replies as well as refusals, so that a caller of
    // InternetGetLastResponseInfoA finds the server's own words after
    // ERROR_INTERNET_EXTENDED_ERROR.
    t_lastResponse = QString::fromUtf8(r.text);
    return r;
}

// Sends one line and reads one reply, which keeps the two in step. For a transfer that reply is
// the 1xx, and whoever ends the transfer must call readReply once more for the final one. The line
// must hold no line breaks; the callers check text from outside with inetSafeText.
std::optional<Net::Ftp::Reply> FtpConnection::command(const QByteArray& line) {
    if (!control || control->state() != QAbstractSocket::ConnectedState) {
        t_lastError = ERROR_INTERNET_CONNECTION_ABORTED;
        return std::nullopt;
    }
    control->write(line + "\r\n");
    return readReply();
}

bool FtpConnection::expect(const QByteArray& line, int first) {
    const std::optional<Net::Ftp::Reply> r = command(line);
    if (!r) return false;
    // Compares the first digit only: 350 / 100 is 3, which is what RNFR wants, and 250 or 257 both
    // pass for the default 2.
    if (r->code / 100 != first) return inetFail(ERROR_INTERNET_EXTENDED_ERROR);
    return true;
}

bool FtpConnection::setType(bool ascii) {
    const char want = ascii ? 'A' : 'I';
    // The server keeps the type until it is changed, so a repeat is skipped. The field starts at
    // 0, which matches neither letter, so the first transfer does send TYPE. It is updated only
    // after the server has agreed.
    if (type == want) return true;
    if (!expect(ascii ? "TYPE A" : "TYPE I")) return false;
    type = want;
    return true;
}

// The order differs by mode. Passive: ask for a port, connect to it, then send the command.
// Active: listen, announce the port, send the command, then accept the server's connection. Null
// means failure with the error set; on success the final reply is still to be read.
std::unique_ptr<QTcpSocket> FtpConnection::openData(const QByteArray& line) {
    auto data = std::make_unique<QTcpSocket>();
    std::unique_ptr<QTcpServer> listener;
    const bool v4 = peer.protocol() == QAbstractSocket::IPv4Protocol;
    if (passive) {
        std::optional<quint16> port;
        if (v4) {
            const std::optional<Net::Ftp::Reply> r = command("PASV");
            if (!r) return nullptr;
            // Only the port is taken from the reply; the connection goes to peer. When no port can
            // be read, or the server answers 500 or 502 because it lacks PASV, EPSV is tried next.
            // Any other reply ends the attempt.
            if (r->code == 227) port = Net::Ftp::parsePasv(r->text);
            else if (r->code != 500 && r->code != 502) return inetFail(ERROR_INTERNET_EXTENDED_ERROR), nullptr;
        }
        if (!port) {
            const std::optional<Net::Ftp::Reply> r = command("EPSV");
            if (!r) return nullptr;
            if (r->code == 229) port = Net::Ftp::parseEpsv(r->text);
            if (!port) return inetFail(ERROR_INTERNET_EXTENDED_ERROR), nullptr;
        }
        data->connectToHost(peer, *port);
        if (!data->waitForConnected(g_timeoutMs)) {
            inetFail(data->error() == QAbstractSocket::SocketTimeoutError ? ERROR_INTERNET_TIMEOUT
                                                                            : ERROR_INTERNET_CANNOT_CONNECT);
            return nullptr;
        }
    } else {
        listener = std::make_unique<QTcpServer>();
        // Listening on the control connection's local address picks an interface the server is
        // known to reach; port 0 lets the system choose a free one, which must be known before
        // PORT can be sent.
        if (!listener->listen(control->localAddress(), 0)) return inetFail(ERROR_INTERNET_CANNOT_CONNECT), nullptr;
        const quint16 port = listener->serverPort();
        QByteArray cmd;
        bool ok4 = false;
        const quint32 a = control->localAddress().toIPv4Address(&ok4);
        if (ok4)
            cmd = QByteArray("PORT ") + QByteArray::number(a >> 24) + ',' + QByteArray::number((a >> 16) & 255) +
                  ',' + QByteArray::number((a >> 8) & 255) + ',' + QByteArray::number(a & 255) + ',' +
                  QByteArray::number(port >> 8) + ',' + QByteArray::number(port & 255);
        else
            cmd = "EPRT |2|" + control->localAddress().toString().toLatin1() + '|' + QByteArray::number(port) + '|';
        if (!expect(cmd)) return nullptr;
    }
    const std::optional<Net::Ftp::Reply> r = command(line);
    if (!r) return nullptr;
    // Anything but a 1xx means that no transfer starts, for example 550 for a missing file. No
    // final reply follows then, so none is read.
    if (!r->positivePreliminary()) return inetFail(ERROR_INTERNET_EXTENDED_ERROR), nullptr;
    if (listener) {
        const QDeadlineTimer deadline(g_timeoutMs);
        for (;;) {
            // The deadline covers all rounds, so connections from other hosts that are dropped
            // below do not extend the wait.
            if (!listener->hasPendingConnections() && !listener->waitForNewConnection(inetRemaining(deadline))) {
                if (deadline.hasExpired()) return inetFail(ERROR_INTERNET_TIMEOUT), nullptr;
                continue;
            }
            QTcpSocket* s = listener->nextPendingConnection();
            if (!s) continue;
            // Only the server itself may bring the data.
            if (!inetSameHost(s->peerAddress(), peer)) {
                s->abort();
                delete s;
                continue;
            }
            // The server object is the parent of its pending sockets and would delete this one
            // when listener goes out of scope; without a parent, the unique_ptr is the sole owner.
            s->setParent(nullptr);
            data.reset(s);
            break;
        }
    }
    return data;
}

void FtpConnection::quit() {
    if (!control) return;
    if (control->state() == QAbstractSocket::ConnectedState) {
        const int before = g_timeoutMs;
        // The common time-out is lowered for this one exchange, so a silent server delays the
        // close by about 2 seconds at most, and put back right after.
        g_timeoutMs = qMin(before, 2000);
        command("QUIT");
        g_timeoutMs = before;
    }
    control->abort();
}

namespace {

// Ends the data connection, then collects the final reply that openData left pending, and frees
// the file. The result is good only if no step failed and the server confirmed a completed upload
// or download.
void inetCloseFile(FtpFile* f, bool* ok) {
    bool good = !f->failed;
    FtpConnection* c = f->conn;
    if (f->writing) {
        // After an earlier failure the data is aborted rather than closed in order, since an
        // orderly close would present the partial upload as a whole file.
        if (good) good = inetFlushPending(f) && inetFinishData(f->data.get());
        else f->data->abort();
    } else if (!f->atEnd) {
        // Closed before its end: the server reports the cut transfer, which is not our failure.
        f->data->abort();
        f->atEnd = false;
    }
    // The data socket goes before the reply is read: a server may hold back its final reply until
    // the data connection is closed.
    f->data.reset();
    if (c && c->file == f) c->file = nullptr;
    if (c) {
        // Read even when the transfer has already failed, or the reply would be taken as the
        // answer to the next command. A missing reply counts as a failure, also for a download
        // closed early.
        const std::optional<Net::Ftp::Reply> r = c->readReply();
        if (!r) good = false;
        else if (!r->positive() && (f->writing || f->atEnd) && good) good = inetFail(ERROR_INTERNET_EXTENDED_ERROR);
    }
    if (ok) *ok = good;
    inetLive().remove(f);
    delete f;
}

void inetCloseFind(FtpFind* f) {
    if (f->conn) f->conn->finds.removeAll(f);
    inetLive().remove(f);
    delete f;
}

void inetCloseConnection(FtpConnection* c) {
    // The file goes first because its final reply must be read before QUIT is sent. Handles of the
    // file and the finds are invalid afterwards, and inetHandle refuses them.
    if (c->file) inetCloseFile(c->file, nullptr);
    while (!c->finds.isEmpty()) inetCloseFind(c->finds.first());
    c->quit();
    if (c->session) c->session->connections.removeAll(c);
    inetLive().remove(c);
    delete c;
}

QByteArray inetName(const QString& s) { return s.toUtf8(); }

} // namespace

uint32_t GetLastError() { return t_lastError; }
void SetLastError(uint32_t error) { t_lastError = error; }

// Gives an empty string for a code without a text here, which callers can test for.
QString ErrorText(uint32_t error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return QStringLiteral("The file was not found.");
    case ERROR_ACCESS_DENIED: return QStringLiteral("Access to the file was refused.");
    case ERROR_INVALID_HANDLE: return QStringLiteral("The handle is not valid.");
    case ERROR_NO_MORE_FILES: return QStringLiteral("There are no more files.");
    case ERROR_WRITE_FAULT: return QStringLiteral("The file could not be written.");
    case ERROR_READ_FAULT: return QStringLiteral("The file could not be read.");
    case ERROR_FILE_EXISTS: return QStringLiteral("The file exists.");
    case ERROR_INVALID_PARAMETER: return QStringLiteral("A parameter is not valid.");
    case ERROR_DISK_FULL: return QStringLiteral("There is not enough space on the disk.");
    case ERROR_INTERNET_TIMEOUT: return QStringLiteral("The operation timed out.");
    case ERROR_INTERNET_EXTENDED_ERROR: return QStringLiteral("The server returned extended information.");
    case ERROR_INTERNET_INTERNAL_ERROR: return QStringLiteral("An internal error occurred.");
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return QStringLiteral("The server name could not be resolved.");
    case ERROR_INTERNET_INCORRECT_PASSWORD: return QStringLiteral("The server refused the user name or password.");
    case ERROR_INTERNET_INCORRECT_HANDLE_TYPE:
        return QStringLiteral("The type of handle supplied is incorrect for this operation.");
    case ERROR_INTERNET_CANNOT_CONNECT: return QStringLiteral("A connection with the server could not be established.");
    case ERROR_INTERNET_CONNECTION_ABORTED: return QStringLiteral("The connection with the server was terminated.");
    case ERROR_FTP_TRANSFER_IN_PROGRESS: return QStringLiteral("A transfer is already in progress on this connection.");
    default: return {};
    }
}

// Used when InternetConnectA gets port 0; passing 0 here restores 21.
void testing::setDefaultFtpPort(uint16_t port) { g_defaultFtpPort = port ? port : 21; }

// At least 1 ms, so that a zero or negative value cannot turn into an endless wait.
void setTimeoutMs(int ms) { g_timeoutMs = qMax(1, ms); }
int timeoutMs() { return g_timeoutMs; }

bool InternetAutodial(uint32_t, void*) { return true; }

// Contacts nothing and ignores its arguments; the session exists to group connections so that one
// close ends them all.
HINTERNET InternetOpenA(const QString&, uint32_t, const QString&, const QString&, uint32_t) {
    auto* s = new FtpSession;
    inetLive().insert(s);
    return s;
}

// Resolves and checks the address, connects, logs in and asks for the server's features. Until the
// end the connection belongs to a local unique_ptr and is in no list, so each early return simply
// drops it.
HINTERNET InternetConnectA(HINTERNET session, const QString& server, uint16_t port, const QString& user,
                           const QString& password, uint32_t service, uint32_t flags, uintptr_t) {
    auto* s = inetHandle<FtpSession>(session, InternetObject::Kind::Session);
    if (!s) return nullptr;
    if (service != INTERNET_SERVICE_FTP || !inetSafeText(server) || !inetSafeText(user) || !inetSafeText(password))
        return inetFail(ERROR_INVALID_PARAMETER), nullptr;
    t_lastResponse.clear();
    QString why;
    const QHostAddress address = Net::Resolver::firstAddress(server.trimmed(), &why, g_timeoutMs);
    QHostAddress literal;
    // An address typed as a number is tested separately, so that a policy refusal is reported with
    // its reason even if the resolver returned nothing for it, rather than as a name that was not
    // resolved.
    if (literal.setAddress(server.trimmed())) {
        if (const QString refused = Net::refusalFor(literal); !refused.isEmpty())
            return inetRefuse(QStringLiteral("The connection to ") + server.trimmed() + QStringLiteral(" was refused: ") + refused), nullptr;
    }
    if (address.isNull()) return inetFail(ERROR_INTERNET_NAME_NOT_RESOLVED), nullptr;
    // A name is judged by the address it resolved to, and the socket then connects to that same
    // address instead of looking the name up again.
    if (const QString refused = Net::refusalFor(address); !refused.isEmpty())
        return inetRefuse(QStringLiteral("The connection to ") + server.trimmed() + QStringLiteral(" was refused: ") + refused), nullptr;

    auto c = std::make_unique<FtpConnection>();
    c->passive = flags & INTERNET_FLAG_PASSIVE;
    c->peer = address;
    c->control = std::make_unique<QTcpSocket>();
    c->control->connectToHost(address, port ? port : g_defaultFtpPort);
    if (!c->control->waitForConnected(g_timeoutMs))
        return inetFail(c->control->error() == QAbstractSocket::SocketTimeoutError ? ERROR_INTERNET_TIMEOUT
                                                                                  : ERROR_INTERNET_CANNOT_CONNECT),
               nullptr;
    std::optional<Net::Ftp::Reply> r = c->readReply();
    while (r && r->code == 120) r = c->readReply();
    if (!r) return nullptr;
    if (r->code != 220) return inetFail(ERROR_INTERNET_EXTENDED_ERROR), nullptr;

    const QString name = user.isEmpty() ? QStringLiteral("anonymous") : user;
    const QString secret = user.isEmpty() && password.isEmpty() ? QStringLiteral("anonymous@") : password;
    r = c->command("USER " + inetName(name));
    if (!r) return nullptr;
    // Some servers accept the user name alone with 230, and then no PASS is sent. After this step
    // 331 or 332 still asks for something more, which is reported as a refused login, like 530.
    if (r->code == 331) {
        r = c->command("PASS " + inetName(secret));
        if (!r) return nullptr;
    }
    if (r->code == 530 || r->code == 332 || r->code == 331) return inetFail(ERROR_INTERNET_INCORRECT_PASSWORD), nullptr;
    if (!r->positive()) return inetFail(ERROR_INTERNET_EXTENDED_ERROR), nullptr;
    const QString loginReply = t_lastResponse;

    r = c->command("FEAT");
    if (!r) return nullptr;
    QByteArray facts;
    if (r->code == 211) {
        for (const QByteArray& l : r->text.split('\n')) {
            const QByteArray t = l.trimmed();
            // A feature line such as " MLST type*;size*;UNIX.mode*;" is trimmed, and the 5
            // characters of "MLST " are cut off, leaving "type*;size*;unix.mode*;". A bare "MLST"
            // leaves no facts but still turns MLSD on.
            if (t.toUpper() == "MLST" || t.toUpper().startsWith("MLST ")) {
                c->mlst = true;
                facts = t.mid(5).toLower();
            }
        }
    }
    // The mode bits tell read-only files; ask for them where the server has them.
    if (c->mlst && facts.contains("unix.mode") && !c->command("OPTS MLST type;size;modify;create;perm;unix.mode;"))
        return nullptr;
    // FEAT and OPTS have replaced the text, so the login message is put back for callers that show
    // it after connecting.
    t_lastResponse = loginReply;
    c->session = s;
    s->connections.append(c.get());
    inetLive().insert(c.get());
    return c.release();
}

bool InternetCloseHandle(HINTERNET handle) {
    if (!handle || !inetLive().contains(handle)) return inetFail(ERROR_INVALID_HANDLE);
    switch (handle->kind) {
    case InternetObject::Kind::Session: {
        auto* s = static_cast<FtpSession*>(handle);
        while (!s->connections.isEmpty()) inetCloseConnection(static_cast<FtpConnection*>(s->connections.first()));
        inetLive().remove(s);
        delete s;
        return true;
    }
    case InternetObject::Kind::Connection:
        inetCloseConnection(static_cast<FtpConnection*>(handle));
        return true;
    case InternetObject::Kind::File: {
        bool ok = false;
        // The one close that can fail: an upload's last bytes and the server's verdict arrive
        // here, so callers that write must check the result. The handle is gone either way.
        inetCloseFile(static_cast<FtpFile*>(handle), &ok);
        return ok;
    }
    case InternetObject::Kind::Find:
        inetCloseFind(static_cast<FtpFind*>(handle));
        return true;
    }
    return inetFail(ERROR_INVALID_HANDLE);
}

HINTERNET FtpOpenFileA(HINTERNET connection, const QString& file, uint32_t access, uint32_t flags, uintptr_t) {
    FtpConnection* c = inetReadyConnection(connection);
    if (!c) return nullptr;
    const bool writing = access & GENERIC_WRITE;
    // Exactly one direction is allowed. With both GENERIC_READ and GENERIC_WRITE, or with neither,
    // the two sides are equal and the call is refused.
    if (file.isEmpty() || !inetSafeText(file) || (writing == bool(access & GENERIC_READ)))
        return inetFail(ERROR_INVALID_PARAMETER), nullptr;
    // Everything except the binary type counts as text, including 0 when the caller names no type.
    const bool ascii = (flags & 3) != FTP_TRANSFER_TYPE_BINARY;
    if (!c->setType(ascii)) return nullptr;
    std::unique_ptr<QTcpSocket> data = c->openData((writing ? "STOR " : "RETR ") + inetName(file));
    if (!data) return nullptr;
    auto* f = new FtpFile;
    f->conn = c;
    f->data = std::move(data);
    f->writing = writing;
    f->ascii = ascii;
    // From here the connection refuses other commands until this file is closed.
    c->file = f;
    inetLive().insert(f);
    return f;
}

bool InternetReadFile(HINTERNET file, void* buffer, uint32_t size, uint32_t* read) {
    auto* f = inetHandle<FtpFile>(file, InternetObject::Kind::File);
    // Cleared before any check, so a caller that ignores the result does not work with an old
    // count.
    if (read) *read = 0;
    if (!f) return false;
    if (f->writing) return inetFail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (f->failed) return inetFail(ERROR_INTERNET_CONNECTION_ABORTED);
    // As much as asked for, fewer only at the end of the file.
    uint32_t total = 0;
    // A socket delivers data in pieces, so reads repeat until the buffer is full or the data ends.
    // Once the end is reached, calls succeed with 0 bytes, which is the caller's sign to stop.
    // Bytes are passed on as received, in text mode too.
    while (!f->atEnd && total < size) {
        const qint64 n = inetReadData(f->data.get(), static_cast<char*>(buffer) + total, size - total);
        if (n < 0) {
            f->failed = true;
            return inetFail(ERROR_INTERNET_TIMEOUT);
        }
        if (n == 0) f->atEnd = true;
        total += uint32_t(n);
    }
    if (read) *read = total;
    return true;
}

bool InternetWriteFile(HINTERNET file, const void* buffer, uint32_t size, uint32_t* written) {
    auto* f = inetHandle<FtpFile>(file, InternetObject::Kind::File);
    if (written) *written = 0;
    if (!f) return false;
    if (!f->writing) return inetFail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (f->failed) return inetFail(ERROR_INTERNET_CONNECTION_ABORTED);
    const char* p = static_cast<const char*>(buffer);
    QByteArray& out = f->pending;
    if (out.capacity() < kInetGather) out.reserve(kInetGather + 1024);
    if (f->ascii) {
        for (uint32_t i = 0; i < size; ++i) {
            // Text goes out with CR LF line ends, adding a CR only where it is lacking: "a\nb\r\n"
            // becomes "a\r\nb\r\n".
            if (p[i] == '\n' && !f->lastWasCr) out.append('\r');
            out.append(p[i]);
            f->lastWasCr = p[i] == '\r';
        }
    } else {
        out.append(p, qsizetype(size));
    }
    if (out.size() >= kInetGather && !inetFlushPending(f)) return false;
    // Counts the caller's bytes, not the added CRs. They may still be waiting in pending, so a
    // network failure can show up at a later write or at the close.
    if (written) *written = size;
    return true;
}

bool FtpPutFileA(HINTERNET connection, const QString& localFile, const QString& remoteFile, uint32_t flags,
                 uintptr_t context) {
    if (!inetReadyConnection(connection)) return false;
    // The local file is checked and opened before STOR is sent, so that a missing or unreadable
    // one does not leave an empty file on the server.
    if (!VBA::isRegularFile(localFile)) return inetFail(ERROR_FILE_NOT_FOUND);
    QFile in(localFile);
    if (!in.open(QIODevice::ReadOnly)) return inetFail(ERROR_ACCESS_DENIED);
    HINTERNET f = FtpOpenFileA(connection, remoteFile, GENERIC_WRITE, flags, context);
    if (!f) return false;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            // Makes the close abort the data connection, so the part read so far is not ended as a
            // finished upload. The read error is set after the close, which may have set an error
            // of its own.
            static_cast<FtpFile*>(f)->failed = true;
            InternetCloseHandle(f);
            return inetFail(ERROR_READ_FAULT);
        }
        if (n == 0) break;
        if (!InternetWriteFile(f, buffer.constData(), uint32_t(n), nullptr)) {
            // Saved because the close reads one more reply and can change the error; the caller
            // should get the first cause.
            const uint32_t e = t_lastError;
            InternetCloseHandle(f);
            return inetFail(e);
        }
    }
    // The last gathered bytes and the server's final reply are dealt with here, so this result
    // decides whether the upload worked.
    return InternetCloseHandle(f);
}

bool FtpGetFileA(HINTERNET connection, const QString& remoteFile, const QString& localFile, bool failIfExists,
                 uint32_t, uint32_t flags, uintptr_t context) {
    if (!inetReadyConnection(connection)) return false;
    // Checked before RETR, so that no transfer is started for a file that may not be written.
    if (failIfExists && QFileInfo::exists(localFile)) return inetFail(ERROR_FILE_EXISTS);
    VBA::AtomicFile out(localFile);
    if (!out.open()) return inetFail(ERROR_ACCESS_DENIED);
    HINTERNET f = FtpOpenFileA(connection, remoteFile, GENERIC_READ, flags, context);
    if (!f) return false;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        uint32_t n = 0;
        if (!InternetReadFile(f, buffer.data(), uint32_t(buffer.size()), &n)) {
            const uint32_t e = t_lastError;
            InternetCloseHandle(f);
            return inetFail(e);
        }
        if (n == 0) break;
        if (out.device()->write(buffer.constData(), n) != qint64(n)) {
            // A short last block may already have set atEnd. Clearing it makes the close treat the
            // download as cut short and not weigh the server's final reply.
            static_cast<FtpFile*>(f)->atEnd = false;
            InternetCloseHandle(f);
            return inetFail(ERROR_WRITE_FAULT);
        }
    }
    // The local file is committed only after the server has confirmed the transfer; a connection
    // that broke midway can look like a normal end of data until this reply.
    if (!InternetCloseHandle(f)) return false;
    if (!out.commit()) return inetFail(out.errorNumber() == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    return true;
}

bool FtpRenameFileA(HINTERNET connection, const QString& existing, const QString& newName) {
    FtpConnection* c = inetReadyConnection(connection);
    if (!c) return false;
    if (existing.isEmpty() || newName.isEmpty() || !inetSafeText(existing) || !inetSafeText(newName))
        return inetFail(ERROR_INVALID_PARAMETER);
    // RNTO must directly follow an accepted RNFR, which is answered with 350; when RNFR fails, the
    // second command is not sent.
    return c->expect("RNFR " + inetName(existing), 3) && c->expect("RNTO " + inetName(newName));
}

bool FtpCreateDirectoryA(HINTERNET connection, const QString& directory) {
    FtpConnection* c = inetReadyConnection(connection);
    if (!c) return false;
    if (directory.isEmpty() || !inetSafeText(directory)) return inetFail(ERROR_INVALID_PARAMETER);
    return c->expect("MKD " + inetName(directory));
}

bool FtpRemoveDirectoryA(HINTERNET connection, const QString& directory) {
    FtpConnection* c = inetReadyConnection(connection);
    if (!c) return false;
    if (directory.isEmpty() || !inetSafeText(directory)) return inetFail(ERROR_INVALID_PARAMETER);
    return c->expect("RMD " + inetName(directory));
}

bool FtpDeleteFileA(HINTERNET connection, const QString& file) {
    FtpConnection* c = inetReadyConnection(connection);
    if (!c) return false;
    if (file.isEmpty() || !inetSafeText(file)) return inetFail(ERROR_INVALID_PARAMETER);
    return c->expect("DELE " + inetName(file));
}

bool FtpGetCurrentDirectoryA(HINTERNET connection, QString& directory) {
    FtpConnection* c = inetReadyConnection(connection);
    if (!c) return false;
    const std::optional<Net::Ftp::Reply> r = c->command("PWD");
    if (!r) return false;
    if (r->code != 257) return inetFail(ERROR_INTERNET_EXTENDED_ERROR);
    // 257 "name" with "" for a quote inside the name.
    const QByteArray t = r->text;
    const qsizetype open = t.indexOf('"');
    if (open < 0) return inetFail(ERROR_INTERNET_EXTENDED_ERROR);
    QByteArray name;
    // Copies up to the closing quote, turning a doubled quote into one: 257 "/a ""b""" gives /a
    // "b". A line end before the closing quote means a malformed reply, and directory is left
    // unchanged.
    for (qsizetype i = open + 1; i < t.size(); ++i) {
        if (t[i] == '"') {
            if (i + 1 < t.size() && t[i + 1] == '"') {
                name.append('"');
                ++i;
                continue;
            }
            directory = QString::fromUtf8(name);
            return true;
        }
        if (t[i] == '\r' || t[i] == '\n') break;
        name.append(t[i]);
    }
    return inetFail(ERROR_INTERNET_EXTENDED_ERROR);
}

bool FtpSetCurrentDirectoryA(HINTERNET connection, const QString& directory) {
    FtpConnection* c = inetReadyConnection(connection);
    if (!c) return false;
    if (directory.isEmpty() || !inetSafeText(directory)) return inetFail(ERROR_INVALID_PARAMETER);
    return c->expect("CWD " + inetName(directory));
}

namespace {

void inetFill(const Net::Ftp::Entry& e, WIN32_FIND_DATAA* data) {
    if (!data) return;
    *data = WIN32_FIND_DATAA{};
    data->dwFileAttributes = e.directory ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (e.readOnly) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is set when neither of the others
    // applies.
    if (!data->dwFileAttributes) data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    data->ftLastWriteTime = inetFileTime(e.modified);
    // No access time is read from the entry, so the modification time stands in for it, and for
    // the creation time when the server gave none.
    data->ftLastAccessTime = data->ftLastWriteTime;
    data->ftCreationTime = e.created.isValid() ? inetFileTime(e.created) : data->ftLastWriteTime;
    // The 64-bit size is split into two halves: 5 GiB (5368709120 bytes) gives high 1 and low
    // 1073741824.
    data->nFileSizeHigh = uint32_t(quint64(e.size) >> 32);
    data->nFileSizeLow = uint32_t(quint64(e.size) & 0xffffffffULL);
    data->cFileName = e.name;
}

// Bounds the memory a server can make one listing use.
constexpr qint64 kInetMaxListing = 32 * 1024 * 1024;

} // namespace

// Reads the complete listing, closes the data connection and keeps the matching entries in memory,
// so the connection is free for other commands when the handle is returned. No match gives null
// with ERROR_NO_MORE_FILES.
HINTERNET FtpFindFirstFileA(HINTERNET connection, const QString& pattern, WIN32_FIND_DATAA* data, uint32_t,
                            uintptr_t) {
    FtpConnection* c = inetReadyConnection(connection);
    if (!c) return nullptr;
    if (!inetSafeText(pattern)) return inetFail(ERROR_INVALID_PARAMETER), nullptr;
    QString folder, names = pattern;
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        folder = pattern.left(slash);
        if (folder.isEmpty()) folder = QStringLiteral("/");
        names = pattern.mid(slash + 1);
    }
    // On Windows "*.*" also matches names without a dot, so it is treated as "*" and not taken
    // literally.
    if (names.isEmpty() || names == QLatin1String("*.*")) names = QStringLiteral("*");
    if (!c->setType(true)) return nullptr;
    QByteArray cmd = c->mlst ? "MLSD" : "LIST";
    if (!folder.isEmpty()) cmd += ' ' + inetName(folder);
    std::unique_ptr<QTcpSocket> sock = c->openData(cmd);
    if (!sock) return nullptr;
    QByteArray listing;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    bool tooLong = false;
    for (;;) {
        const qint64 n = inetReadData(sock.get(), buffer.data(), buffer.size());
        if (n < 0) {
            sock->abort();
            // The outcome does not matter, but the reply must be taken off the control connection
            // before the next command. The time-out is set afterwards because this read may set
            // another error.
            c->readReply();
            return inetFail(ERROR_INTERNET_TIMEOUT), nullptr;
        }
        if (n == 0) break;
        listing.append(buffer.constData(), n);
        if (listing.size() > kInetMaxListing) {
            tooLong = true;
            sock->abort();
            break;
        }
    }
    sock.reset();
    // Read before the length check, so that a listing cut off for its size also leaves no reply
    // behind.
    const std::optional<Net::Ftp::Reply> r = c->readReply();
    if (!r) return nullptr;
    if (tooLong)
        return inetRefuse(QStringLiteral("The listing of the server was refused: it is longer than %1 bytes").arg(kInetMaxListing)), nullptr;
    if (!r->positive()) return inetFail(ERROR_INTERNET_EXTENDED_ERROR), nullptr;
    auto find = std::make_unique<FtpFind>();
    find->conn = c;
    for (const Net::Ftp::Entry& e :
         Net::Ftp::parseListing(listing, c->mlst, QDateTime::currentDateTimeUtc())) {
        if (e.name == QLatin1String(".") || e.name == QLatin1String("..")) continue;
        if (Net::Ftp::wildcardMatch(names, e.name)) find->entries.append(e);
    }
    if (find->entries.isEmpty()) return inetFail(ERROR_NO_MORE_FILES), nullptr;
    inetFill(find->entries.first(), data);
    find->next = 1;
    c->finds.append(find.get());
    // The connection and the live set learn of the find only now that it has at least one entry;
    // release then passes the object to the handle.
    inetLive().insert(find.get());
    return find.release();
}

bool InternetFindNextFileA(HINTERNET find, WIN32_FIND_DATAA* data) {
    auto* f = inetHandle<FtpFind>(find, InternetObject::Kind::Find);
    if (!f) return false;
    // Works from memory without contacting the server, so it also works while a file is open on
    // the same connection.
    if (f->next >= f->entries.size()) return inetFail(ERROR_NO_MORE_FILES);
    inetFill(f->entries[f->next++], data);
    return true;
}

bool InternetGetLastResponseInfoA(uint32_t* error, QString& text) {
    if (error) *error = 0;
    // Reading does not clear the text; it stays until the next reply or refusal on this thread.
    text = t_lastResponse;
    return true;
}

} // namespace WinInet
