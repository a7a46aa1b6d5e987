/*
 * Uploads files over SFTP on one SSH connection held in a Session, whose open remote files are
 * known to callers by string handles. The order is Connect, which also checks the host key, then
 * AuthenticatePw, InitializeSftp and the file calls. Uploading goes around libssh's own write
 * call: packets are written straight to its SFTP channel with many requests open at once, so
 * outstanding replies have to be read before libssh uses the channel again. Connect and the later
 * steps record their method and outcome for the LastError texts. A slot called on upload progress
 * may close the session, which the upload loop tests for.
 */
#include "SftpClient.h"
#include "AtomicFile.h"
#include "LoopbackPolicy.h"
#include "Resolver.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace Net {

namespace {

QString g_knownHostsFile;

constexpr int kSftpChunk = 32 * 1024;
constexpr int kSftpInFlight = 64;   // 2 MB on the way, the window OpenSSH's server gives a channel

// A TCP connection to `address` within `timeoutMs`; -1 with `why` set otherwise.
int sftpTcpConnect(const QHostAddress& address, int port, int timeoutMs, QString& why) {
    sockaddr_storage sa{};
    socklen_t len = 0;
    bool ok4 = false;
    const quint32 v4 = address.toIPv4Address(&ok4);
    if (ok4) {
        auto* a = reinterpret_cast<sockaddr_in*>(&sa);
        a->sin_family = AF_INET;
        a->sin_port = htons(quint16(port));
        a->sin_addr.s_addr = htonl(v4);
        len = sizeof(sockaddr_in);
    } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(quint16(port));
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &v6, 16);
        len = sizeof(sockaddr_in6);
    }
    // Non-blocking so that connect returns at once and poll bounds the wait; the flag is cleared
    // before the socket is handed out.
    const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), len);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, qMax(1, timeoutMs));
        if (rc == 0) {
            ::close(fd);
            why = QStringLiteral("the connection timed out");
            return -1;
        }
        // A writable socket means only that the attempt has ended; SO_ERROR tells how, with 0 for
        // success. It is put into errno so that both failure paths share the message below.
        int err = 0;
        socklen_t el = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el);
        rc = err ? -1 : 0;
        errno = err;
    }
    if (rc != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // SSH sends many small packets that wait on each other (key exchange, SFTP requests and
    // their status replies): without this each one can wait for the peer's delayed ACK.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

} // namespace

// Owns everything that belongs to one connection. Dropping it, at any point of the set-up,
// releases just what exists by then.
struct SftpClient::Session {
    ssh_session ssh = nullptr;
    sftp_session sftp = nullptr;
    QHash<QString, sftp_file> files;
    QString host;
    int port = 22;
    int fd = -1;   // ours: libssh does not close a socket it was given

    ~Session() {
        // From the inside out: files need the SFTP session to close, that session needs its SSH
        // channel, and the descriptor has to outlive them all. Each close sends a request, so it
        // must come before the disconnect.
        for (sftp_file f : std::as_const(files)) sftp_close(f);
        files.clear();
        if (sftp) sftp_free(sftp);
        if (ssh) {
            if (ssh_is_connected(ssh)) ssh_disconnect(ssh);
            ssh_free(ssh);
        }
        if (fd >= 0) ::close(fd);
    }
};

SftpClient::SftpClient(QObject* parent) : QObject(parent) {}

SftpClient::~SftpClient() = default;

void SftpClient::setKnownHostsFile(const QString& path) { g_knownHostsFile = path; }

// The first that is not empty wins: the path set by setKnownHostsFile, the VELTRIX_KNOWN_HOSTS
// variable, then a file in the user's configuration folder.
QString SftpClient::knownHostsFile() {
    if (!g_knownHostsFile.isEmpty()) return g_knownHostsFile;
    const QString env = qEnvironmentVariable("VELTRIX_KNOWN_HOSTS");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/veltrix/known_hosts");
}

// Returns 0 so that a caller can record the failure and return it in one statement. m_failed, not
// the text in m_error, marks the failure.
int SftpClient::fail(const QString& method, const QString& description) {
    m_method = method;
    m_error = description;
    m_failed = true;
    return 0;
}

void SftpClient::succeed(const QString& method) {
    m_method = method;
    m_error.clear();
    m_failed = false;
}

bool SftpClient::isConnected() const { return m_s && m_s->ssh && ssh_is_connected(m_s->ssh); }

void SftpClient::Disconnect() { m_s.reset(); }

// Ends any earlier connection first, even when the new attempt then fails. Until the SSH handshake
// is through, the new session stays in a local pointer, so each early return frees it with its
// socket and leaves the client unconnected.
int SftpClient::Connect(const QString& host, int port) {
    const QString method = QStringLiteral("Connect");
    m_s.reset();
    if (port < 1 || port > 65535) return fail(method, QStringLiteral("The port %1 is not valid.").arg(port));
    QString why;
    const QHostAddress address = Resolver::firstAddress(host.trimmed(), &why, m_connectTimeoutMs);
    if (address.isNull()) return fail(method, QStringLiteral("The host %1 could not be found: %2").arg(host, why));
    if (const QString refused = refusalFor(address); !refused.isEmpty()) return fail(method, refused);
    const int fd = sftpTcpConnect(address, port, m_connectTimeoutMs, why);
    if (fd < 0)
        return fail(method, QStringLiteral("No connection to %1 port %2: %3").arg(address.toString(), QString::number(port), why));

    auto s = std::make_unique<Session>();
    s->fd = fd;
    s->host = host.trimmed();
    s->port = port;
    s->ssh = ssh_new();
    if (!s->ssh) {
        return fail(method, QStringLiteral("The SSH session could not be made."));
    }
    const bool no = false;
    int verbosity = SSH_LOG_NOLOG;
    long usec = long(qMax(1, m_connectTimeoutMs)) * 1000L;
    const QByteArray hostName = s->host.toUtf8();
    const QByteArray known = QFile::encodeName(knownHostsFile());
    unsigned int portNumber = unsigned(port);
    ssh_options_set(s->ssh, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(s->ssh, SSH_OPTIONS_PROCESS_CONFIG, &no);
    socket_t sock = fd;
    // With a connected socket given, libssh does not connect on its own; the host and port below
    // still matter, since known-hosts entries are looked up by them.
    ssh_options_set(s->ssh, SSH_OPTIONS_FD, &sock);
    ssh_options_set(s->ssh, SSH_OPTIONS_HOST, hostName.constData());
    ssh_options_set(s->ssh, SSH_OPTIONS_PORT, &portNumber);
    ssh_options_set(s->ssh, SSH_OPTIONS_KNOWNHOSTS, known.constData());
    // With an empty global file, only the file from knownHostsFile() decides whether a host key is
    // known.
    ssh_options_set(s->ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    ssh_options_set(s->ssh, SSH_OPTIONS_TIMEOUT_USEC, &usec);
    if (ssh_connect(s->ssh) != SSH_OK)
        return fail(method, QStringLiteral("The SSH connection failed: ") + QString::fromUtf8(ssh_get_error(s->ssh)));
    // checkHostKey works on m_s, so the session moves there first; a refused key drops it again,
    // with the reason already recorded by fail().
    m_s = std::move(s);
    if (!checkHostKey()) {
        m_s.reset();
        return 0;
    }
    usec = long(qMax(1, m_idleTimeoutMs)) * 1000L;
    ssh_options_set(m_s->ssh, SSH_OPTIONS_TIMEOUT_USEC, &usec);
    succeed(method);
    return 1;
}

// Compares the server's key with the known-hosts file. True only when the key is recorded or has
// just been added; otherwise fail() has been called and Connect drops the session before a
// password can be sent.
bool SftpClient::checkHostKey() {
    const QString method = QStringLiteral("Connect");
    const QString where = QStringLiteral("%1 port %2").arg(m_s->host, QString::number(m_s->port));
    switch (ssh_session_is_known_server(m_s->ssh)) {
    case SSH_KNOWN_HOSTS_OK:
        return true;
    case SSH_KNOWN_HOSTS_CHANGED:
        fail(method, QStringLiteral("The host key of %1 differs from the one recorded in %2: the connection was "
                                    "refused and no credentials were sent.")
                         .arg(where, knownHostsFile()));
        return false;
    case SSH_KNOWN_HOSTS_OTHER:
        fail(method, QStringLiteral("The host key of %1 is of another type than the one recorded in %2: the "
                                    "connection was refused and no credentials were sent.")
                         .arg(where, knownHostsFile()));
        return false;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND: {
        // The first connection to this server and port: its key is recorded.
        char* entry = nullptr;
        if (ssh_session_export_known_hosts_entry(m_s->ssh, &entry) != SSH_OK || !entry) {
            fail(method, QStringLiteral("The host key of %1 could not be read: %2")
                             .arg(where, QString::fromUtf8(ssh_get_error(m_s->ssh))));
            return false;
        }
        QByteArray line(entry);
        ssh_string_free_char(entry);
        // The line feed makes the comparison below match whole lines and keeps the next entry from
        // running on.
        if (!line.endsWith('\n')) line.append('\n');
        const QString path = knownHostsFile();
        const QFileInfo info(path);
        // Only a folder made here becomes the user's own; an existing one may be shared.
        if (!info.dir().exists()) {
            QDir().mkpath(info.absolutePath());
            QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
        }
        // Read, add and replace under the file's lock (the settings file's): first connections
        // in several processes at once keep every entry.
        const VBA::FileLock lock(path);
        // The lock is held until this function returns, so it spans both the read and the write.
        if (!lock.locked()) {
            fail(method, QStringLiteral("The host key of %1 could not be recorded in %2: %3").arg(where, path, lock.errorString()));
            return false;
        }
        QByteArray old;
        if (QFileInfo::exists(path)) {
            if (!VBA::isRegularFile(path)) {
                fail(method, QStringLiteral("The known-hosts file %1 is not a regular file.").arg(path));
                return false;
            }
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                fail(method, QStringLiteral("The known-hosts file %1 could not be read.").arg(path));
                return false;
            }
            old = f.readAll();
            if (!old.isEmpty() && !old.endsWith('\n')) old.append('\n');
            // An entry counts only at the start of a line, that is at the start of the file or
            // after a line feed.
            if (old.startsWith(line) || old.contains('\n' + line)) return true;   // recorded meanwhile
        }
        QString why;
        if (!VBA::writeFileAtomically(path, old + line, &why, 0600)) {
            fail(method, QStringLiteral("The host key of %1 could not be recorded in %2: %3").arg(where, path, why));
            return false;
        }
        return true;
    }
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        fail(method, QStringLiteral("The host key of %1 could not be checked: %2")
                         .arg(where, QString::fromUtf8(ssh_get_error(m_s->ssh))));
        return false;
    }
}

// Needs a connection, but not the SFTP channel. Any result but full success is a failure,
// including a partial one that asks for a further method; libssh's own text is added only for
// SSH_AUTH_ERROR, where more than the password went wrong.
int SftpClient::AuthenticatePw(const QString& user, const QString& password) {
    const QString method = QStringLiteral("AuthenticatePw");
    if (!isConnected()) return fail(method, QStringLiteral("Not connected."));
    const QByteArray name = user.toUtf8();
    ssh_options_set(m_s->ssh, SSH_OPTIONS_USER, name.constData());
    const int rc = ssh_userauth_password(m_s->ssh, nullptr, password.toUtf8().constData());
    if (rc != SSH_AUTH_SUCCESS)
        return fail(method, QStringLiteral("The server refused the password of user %1.").arg(user) +
                                (rc == SSH_AUTH_ERROR ? QStringLiteral(" ") + QString::fromUtf8(ssh_get_error(m_s->ssh))
                                                      : QString()));
    succeed(method);
    return 1;
}

int SftpClient::InitializeSftp() {
    const QString method = QStringLiteral("InitializeSftp");
    if (!isConnected()) return fail(method, QStringLiteral("Not connected."));
    // A repeated call keeps the open channel and succeeds.
    if (m_s->sftp) {
        succeed(method);
        return 1;
    }
    m_s->sftp = sftp_new(m_s->ssh);
    if (!m_s->sftp) return fail(method, QStringLiteral("The SFTP channel failed: ") + QString::fromUtf8(ssh_get_error(m_s->ssh)));
    if (sftp_init(m_s->sftp) != SSH_OK) {
        // The text is taken before sftp_free, and the pointer is cleared so that a later call
        // starts afresh and the destructor does not free it twice.
        const QString text = QString::fromUtf8(ssh_get_error(m_s->ssh));
        sftp_free(m_s->sftp);
        m_s->sftp = nullptr;
        return fail(method, QStringLiteral("The SFTP subsystem did not start: ") + text);
    }
    succeed(method);
    return 1;
}

namespace {

QString sftpStatusText(int code) {
    switch (code) {
    case SSH_FX_NO_SUCH_FILE: return QStringLiteral("no such file");
    case SSH_FX_PERMISSION_DENIED: return QStringLiteral("permission denied");
    case SSH_FX_FAILURE: return QStringLiteral("failure");
    case SSH_FX_NO_SUCH_PATH: return QStringLiteral("no such path");
    case SSH_FX_FILE_ALREADY_EXISTS: return QStringLiteral("the file exists");
    case SSH_FX_WRITE_PROTECT: return QStringLiteral("write protected");
    case SSH_FX_CONNECTION_LOST: return QStringLiteral("connection lost");
    default: return QStringLiteral("status %1").arg(code);
    }
}

} // namespace

// Opens a remote file and gives back a text handle, or an empty string with the reason recorded.
// Both words are compared exactly, case included, and are checked before anything is sent.
QString SftpClient::OpenFile(const QString& remotePath, const QString& access, const QString& disposition) {
    const QString method = QStringLiteral("OpenFile");
    if (!m_s || !m_s->sftp) {
        fail(method, QStringLiteral("The SFTP subsystem is not started."));
        return {};
    }
    int flags = 0;
    if (access == QLatin1String("writeOnly")) flags = O_WRONLY;
    else if (access == QLatin1String("readOnly")) flags = O_RDONLY;
    else if (access == QLatin1String("readWrite")) flags = O_RDWR;
    else {
        fail(method, QStringLiteral("Unknown access \"%1\".").arg(access));
        return {};
    }
    // createTruncate empties an existing file, openOrCreate keeps its content, and createNew fails
    // when the name is taken; openExisting adds no flag, so a missing file is an error.
    if (disposition == QLatin1String("createTruncate")) flags |= O_CREAT | O_TRUNC;
    else if (disposition == QLatin1String("openOrCreate")) flags |= O_CREAT;
    else if (disposition == QLatin1String("createNew")) flags |= O_CREAT | O_EXCL;
    else if (disposition == QLatin1String("appendOrCreate")) flags |= O_CREAT | O_APPEND;
    else if (disposition != QLatin1String("openExisting")) {
        fail(method, QStringLiteral("Unknown disposition \"%1\".").arg(disposition));
        return {};
    }
    sftp_file f = sftp_open(m_s->sftp, remotePath.toUtf8().constData(), flags, 0644);
    if (!f) {
        fail(method, QStringLiteral("The remote file %1 could not be opened: %2")
                         .arg(remotePath, sftpStatusText(sftp_get_error(m_s->sftp))));
        return {};
    }
    // Eight upper-case hexadecimal digits from a counter: 10 becomes 0000000A. Closing a handle
    // does not give its number back.
    const QString handle = QStringLiteral("%1").arg(m_nextHandle++, 8, 16, QLatin1Char('0')).toUpper();
    m_s->files.insert(handle, f);
    succeed(method);
    return handle;
}

namespace {

constexpr quint8 kFxpWrite = 6;
constexpr quint8 kFxpStatus = 101;

void putBe32(char* p, quint32 v) {
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

quint32 be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// Reads exactly `n` bytes of the channel within `timeoutMs` for each wait.
bool channelReadFully(ssh_channel channel, char* p, int n, int timeoutMs) {
    while (n > 0) {
        // A result of 0 is a time-out or the end of the channel, and a negative one an error.
        // Since each wait starts anew, a slow sender can take longer than timeoutMs in all.
        const int got = ssh_channel_read_timeout(channel, p, uint32_t(n), 0, timeoutMs);
        if (got <= 0) return false;
        p += got;
        n -= got;
    }
    return true;
}

// Writes of one file kept in flight on the session's SFTP channel, as OpenSSH's sftp does:
// sftp_write of this libssh waits for each request's status before it sends the next one, which
// leaves the link idle for a round trip per piece. Request ids come from the session's own
// counter, and every status is read back before libssh is used again, so its own requests and
// replies stay as it expects them.
class PipelinedWriter {
public:
    PipelinedWriter(sftp_file f, int timeoutMs) : m_file(f), m_timeoutMs(timeoutMs) {
        m_handle = QByteArray(static_cast<const char*>(ssh_string_data(f->handle)), qsizetype(ssh_string_len(f->handle)));
    }

    // The packet for the next piece, with room for `capacity` bytes of data after its header.
    char* prepare(int capacity) {
        // Length, type, request id, handle length, handle, offset and data length. With a 4-byte
        // handle that is 4+1+4+4+4+8+4 = 29, so the data starts at byte 29.
        m_headerSize = 4 + 1 + 4 + 4 + int(m_handle.size()) + 8 + 4;
        m_packet.resize(m_headerSize + capacity);
        return m_packet.data() + m_headerSize;
    }

    // Sends the prepared packet carrying `n` bytes of data; false when the channel failed.
    bool send(int n) {
        char* p = m_packet.data();
        const quint32 id = ++m_file->sftp->id_counter;
        // The length field does not count its own four bytes: 29 header bytes and 32768 of data
        // give 32793. A short last piece just sends less of the buffer.
        putBe32(p, quint32(m_headerSize - 4 + n));
        p[4] = char(kFxpWrite);
        putBe32(p + 5, id);
        putBe32(p + 9, quint32(m_handle.size()));
        std::memcpy(p + 13, m_handle.constData(), size_t(m_handle.size()));
        char* q = p + 13 + m_handle.size();
        putBe32(q, quint32(m_offset >> 32));
        putBe32(q + 4, quint32(m_offset));
        putBe32(q + 8, quint32(n));
        const int total = m_headerSize + n;
        // The request is entered as in flight only once it is written whole, so a failed send
        // leaves no status to wait for.
        if (ssh_channel_write(m_file->sftp->channel, p, uint32_t(total)) != total) return false;
        m_inFlight.insert(id, n);
        m_offset += quint64(n);
        return true;
    }

    int inFlight() const { return int(m_inFlight.size()); }

    // Waits for one status; the bytes it acknowledges, or -1 with `status` (0 when the session
    // itself failed) and `message` set.
    qint64 acknowledge(quint32& status, QString& message) {
        char head[4];
        // SSH_FX_OK is 0 and returns a byte count, so -1 with a status of 0 can only mean a broken
        // session or reply; the callers rely on that.
        status = 0;
        if (!readFully(head, 4)) return -1;
        const quint32 length = be32(head);
        // A status has at least 9 bytes: type 1, id 4, code 4. The upper limit bounds what a wrong
        // length can make us allocate.
        if (length < 9 || length > 256 * 1024) return protocolError(message);
        QByteArray body(qsizetype(length), Qt::Uninitialized);
        if (!readFully(body.data(), int(length))) return -1;
        const quint32 id = be32(body.constData() + 1);
        if (quint8(body[0]) != kFxpStatus || !m_inFlight.contains(id)) return protocolError(message);
        // Statuses may come in any order, so the id tells which piece this one is for. It is taken
        // out before the code is looked at, because a refused piece has been answered too.
        const qint64 bytes = m_inFlight.take(id);
        status = be32(body.constData() + 5);
        if (status == SSH_FX_OK) return bytes;
        if (length >= 13) {
            const quint32 textLength = be32(body.constData() + 9);
            if (textLength <= length - 13) message = QString::fromUtf8(body.constData() + 13, qsizetype(textLength));
        }
        return -1;
    }

    // Reads the statuses still due, so that the channel is left as libssh expects it.
    bool drain() {
        // A status refusing a piece is passed over here, since only its arrival matters; a broken
        // channel or reply ends the loop with false.
        while (!m_inFlight.isEmpty()) {
            quint32 status = 0;
            QString message;
            if (acknowledge(status, message) < 0 && status == 0) return false;
        }
        return true;
    }

    void finish() { m_file->offset = m_offset; }

private:
    bool readFully(char* p, int n) { return channelReadFully(m_file->sftp->channel, p, n, m_timeoutMs); }
    qint64 protocolError(QString& message) {
        message = QStringLiteral("the server sent an unexpected reply");
        // Forgets all open requests: the stream can no longer be followed, so drain() must not
        // wait for them.
        m_inFlight.clear();
        return -1;
    }

    sftp_file m_file;
    int m_timeoutMs;
    QByteArray m_handle, m_packet;
    int m_headerSize = 0;
    quint64 m_offset = 0;
    // Request id to number of data bytes, for each write not yet answered.
    QHash<quint32, qint64> m_inFlight;
};

constexpr quint8 kFxpExtended = 200;

// Renames `from` over `to` with OpenSSH's posix-rename extension (rename(2) on the server: an
// existing target is replaced in one step). Sent and answered on its own, as libssh would.
bool posixRename(sftp_session sftp, const QByteArray& from, const QByteArray& to, int timeoutMs, QString& why) {
    static const QByteArray name = "posix-rename@openssh.com";
    // The length field comes first but is known only at the end, so its place is kept and filled
    // in later. For paths of 10 and 8 bytes the packet has 9 + (4+24) + (4+10) + (4+8) = 63 bytes
    // and the length field says 59.
    QByteArray packet(4 + 1 + 4, Qt::Uninitialized);
    const quint32 id = ++sftp->id_counter;
    packet[4] = char(kFxpExtended);
    putBe32(packet.data() + 5, id);
    for (const QByteArray* text : {&name, &from, &to}) {
        char length[4];
        putBe32(length, quint32(text->size()));
        packet.append(length, 4).append(*text);
    }
    putBe32(packet.data(), quint32(packet.size() - 4));
    if (ssh_channel_write(sftp->channel, packet.constData(), uint32_t(packet.size())) != packet.size()) return false;
    char head[4];
    if (!channelReadFully(sftp->channel, head, 4, timeoutMs)) return false;
    const quint32 length = be32(head);
    if (length < 9 || length > 256 * 1024) {
        why = QStringLiteral("the server sent an unexpected reply");
        return false;
    }
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (!channelReadFully(sftp->channel, body.data(), int(length), timeoutMs)) return false;
    // Nothing else is in flight at this point, so the reply has to carry this very id.
    if (quint8(body[0]) != kFxpStatus || be32(body.constData() + 1) != id) {
        why = QStringLiteral("the server sent an unexpected reply");
        return false;
    }
    const quint32 status = be32(body.constData() + 5);
    if (status == SSH_FX_OK) return true;
    why = sftpStatusText(int(status));
    if (length >= 13) {
        const quint32 textLength = be32(body.constData() + 9);
        if (textLength > 0 && textLength <= length - 13)
            why += QStringLiteral(" (") + QString::fromUtf8(body.constData() + 13, qsizetype(textLength)) + QLatin1Char(')');
    }
    return false;
}

} // namespace

// Sends a local file through a handle from OpenFile; the handle stays open afterwards, whether or
// not this worked, until CloseHandle or the end of the session.
int SftpClient::UploadFile(const QString& handle, const QString& localPath) {
    const QString method = QStringLiteral("UploadFile");
    if (!m_s || !m_s->files.contains(handle)) return fail(method, QStringLiteral("Unknown handle \"%1\".").arg(handle));
    if (!VBA::isRegularFile(localPath)) return fail(method, QStringLiteral("The local file %1 was not found.").arg(localPath));
    QFile in(localPath);
    if (!in.open(QIODevice::ReadOnly)) return fail(method, QStringLiteral("The local file %1 could not be read.").arg(localPath));
    return send(method, m_s->files.value(handle), in, localPath);
}

// Uploads under a temporary name beside the target and renames it at the end, so a reader of the
// target name does not see a half-written file. Failures after the temporary file is made try to
// delete it while the session lives.
int SftpClient::UploadFileByName(const QString& remotePath, const QString& localPath) {
    const QString method = QStringLiteral("UploadFileByName");
    if (!m_s || !m_s->sftp) return fail(method, QStringLiteral("The SFTP subsystem is not started."));
    // The local file first: nothing on the server changes for a file that cannot be read.
    if (!VBA::isRegularFile(localPath)) return fail(method, QStringLiteral("The local file %1 was not found.").arg(localPath));
    QFile in(localPath);
    if (!in.open(QIODevice::ReadOnly)) return fail(method, QStringLiteral("The local file %1 could not be read.").arg(localPath));
    // For /in/a.txt the cut is at 3 and the name becomes like /in/.a.txt.5f3a.part; without a
    // slash it is -1, which leaves the folder part empty. Staying in the same folder lets a plain
    // rename do the rest.
    const qsizetype cut = remotePath.lastIndexOf(QLatin1Char('/'));
    const QString temp = remotePath.left(cut + 1) + QLatin1Char('.') + remotePath.mid(cut + 1) + QLatin1Char('.') +
                         QString::number(QRandomGenerator::global()->generate64(), 16) + QStringLiteral(".part");
    const QByteArray tempName = temp.toUtf8();
    sftp_file f = sftp_open(m_s->sftp, tempName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!f)
        return fail(method, QStringLiteral("The remote file %1 could not be opened: %2")
                                .arg(temp, sftpStatusText(sftp_get_error(m_s->sftp))));
    // Held by the session meanwhile, which closes it if the connection is dropped on the way.
    const QString handle = QStringLiteral("upload %1").arg(m_nextHandle++);
    m_s->files.insert(handle, f);
    const auto dropTemporary = [&] {
        if (!m_s || !m_s->sftp) return;   // gone with the session; the server may keep the part file
        // Already taken out when the failure came at or after the close; then only the deletion is
        // left.
        if (m_s->files.contains(handle)) sftp_close(m_s->files.take(handle));
        sftp_unlink(m_s->sftp, tempName.constData());
    };
    // send() has recorded the failure, and dropTemporary leaves that record alone, so 0 is enough
    // here.
    if (send(method, f, in, localPath) != 1) {
        dropTemporary();
        return 0;
    }
    // Out of the table before the close, since libssh frees the file whatever the result and the
    // destructor must not close it again. A server may report a late write error only here, so the
    // rename waits for it.
    if (sftp_close(m_s->files.take(handle)) != SSH_NO_ERROR) {
        const QString text = sessionError();
        dropTemporary();
        return fail(method, QStringLiteral("The remote file %1 could not be closed: %2").arg(temp, text));
    }
    QString why;
    const QByteArray target = remotePath.toUtf8();
    // The extension is used only when the server announced it in version 1; otherwise the plain
    // rename is sent, and whether that replaces an existing target is up to the server.
    const bool posix = sftp_extension_supported(m_s->sftp, "posix-rename@openssh.com", "1");
    const bool renamed = posix ? posixRename(m_s->sftp, tempName, target, qMax(1, m_idleTimeoutMs), why)
                               : sftp_rename(m_s->sftp, tempName.constData(), target.constData()) == SSH_OK;
    if (!renamed) {
        // posixRename leaves why empty only when the channel failed; a refusal carries the
        // server's status.
        if (why.isEmpty()) why = posix ? sessionError() : sftpStatusText(sftp_get_error(m_s->sftp));
        dropTemporary();
        return fail(method, QStringLiteral("The uploaded file could not replace %1: %2").arg(remotePath, why));
    }
    succeed(method);
    return 1;
}

// Keeps up to 64 write requests open: fills the window, waits for one status, then fills it again.
// Progress counts acknowledged bytes, not sent ones. A 100000-byte file goes out as three pieces
// of 32768 and one of 1696, and reports 32, 65, 98 and 100 percent when answered in order.
int SftpClient::send(const QString& method, sftp_file f, QIODevice& in, const QString& localPath) {
    const qint64 total = in.size();
    emit ProgressInfo(QStringLiteral("FileSize"), QString::number(total));
    PipelinedWriter writer(f, qMax(1, m_idleTimeoutMs));
    qint64 sent = 0;
    int lastPercent = -1;
    bool atEnd = false;
    const auto failed = [&](const QString& text) {
        // Reading the open statuses first leaves the channel fit for the close and delete requests
        // that may follow a failure.
        if (m_s) writer.drain();
        return fail(method, QStringLiteral("Writing to the server failed after %1 bytes: %2").arg(sent).arg(text));
    };
    while (!atEnd || writer.inFlight() > 0) {
        while (!atEnd && writer.inFlight() < kSftpInFlight) {
            char* data = writer.prepare(kSftpChunk);
            const qint64 n = in.read(data, kSftpChunk);
            if (n < 0) {
                writer.drain();
                return fail(method, QStringLiteral("The local file %1 could not be read.").arg(localPath));
            }
            // The end of the file stops only the reading; the outer loop goes on until the open
            // requests are answered.
            if (n == 0) {
                atEnd = true;
                break;
            }
            if (!writer.send(int(n))) return failed(sessionError());
        }
        if (writer.inFlight() == 0) break;
        quint32 status = 0;
        QString message;
        const qint64 acknowledged = writer.acknowledge(status, message);
        if (acknowledged < 0) {
            // Status 0 without a message is a failed channel, status 0 with one a malformed reply,
            // and any other status the server's refusal.
            if (status == 0 && message.isEmpty()) return failed(sessionError());
            return failed(status ? sftpStatusText(int(status)) + (message.isEmpty() ? QString() : QStringLiteral(" (") + message + QLatin1Char(')'))
                                 : message);
        }
        sent += acknowledged;
        // qMin holds the figure at 100 when the local file has grown since its size was taken.
        const int percent = total > 0 ? int(qMin<qint64>(sent, total) * 100 / total) : 100;
        if (percent != lastPercent) {
            lastPercent = percent;
            bool abort = false;
            emit PercentDone(percent, abort);
            // A slot may have called Disconnect, which frees the session and the remote file; the
            // writer must not be used after that, not even to drain it.
            if (!m_s) return fail(method, QStringLiteral("The connection was closed during the upload."));
            if (abort) {
                writer.drain();
                return fail(method, QStringLiteral("The upload was cancelled after %1 bytes.").arg(sent));
            }
        }
    }
    writer.finish();
    // An empty file never enters the progress branch, and one that has shrunk stops short; both
    // still end with 100 here. abort is not looked at, as everything sent is already acknowledged.
    if (lastPercent != 100) {
        bool abort = false;
        emit PercentDone(100, abort);
    }
    emit ProgressInfo(QStringLiteral("BytesSent"), QString::number(sent));
    succeed(method);
    return 1;
}

// Gives a text in every case, even with the session gone or libssh's error empty, so a message
// built from it names some reason.
QString SftpClient::sessionError() const {
    if (!m_s || !m_s->ssh) return QStringLiteral("the session is closed");
    const QString text = QString::fromUtf8(ssh_get_error(m_s->ssh));
    return text.isEmpty() ? QStringLiteral("the session was closed by the server") : text;
}

int SftpClient::CloseHandle(const QString& handle) {
    const QString method = QStringLiteral("CloseHandle");
    if (!m_s || !m_s->files.contains(handle)) return fail(method, QStringLiteral("Unknown handle \"%1\".").arg(handle));
    // Removed before the close, so the handle is used up even when the close reports an error.
    sftp_file f = m_s->files.take(handle);
    if (sftp_close(f) != SSH_NO_ERROR)
        return fail(method, QStringLiteral("The remote file could not be closed: ") +
                                QString::fromUtf8(ssh_get_error(m_s->ssh)));
    succeed(method);
    return 1;
}

QString SftpClient::LastErrorText() const {
    return m_method + QStringLiteral(": ") + (m_failed ? m_error : QStringLiteral("Success."));
}

QString SftpClient::LastErrorHtml() const {
    return QStringLiteral("<html><body><h3>") + m_method.toHtmlEscaped() + QStringLiteral("</h3><p>") +
           (m_failed ? m_error : QStringLiteral("Success.")).toHtmlEscaped() + QStringLiteral("</p></body></html>");
}

// HTML escaping serves here as well: the entities it makes for angle brackets, ampersand and
// double quote are predefined in XML too.
QString SftpClient::LastErrorXml() const {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><lastError><method>") + m_method.toHtmlEscaped() +
           QStringLiteral("</method><success>") + (m_failed ? QStringLiteral("0") : QStringLiteral("1")) +
           QStringLiteral("</success><description>") + (m_failed ? m_error : QStringLiteral("Success.")).toHtmlEscaped() +
           QStringLiteral("</description></lastError>");
}

} // namespace Net
