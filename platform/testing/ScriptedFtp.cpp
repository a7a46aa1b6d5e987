/*
 * Plays an FTP server for one client on loopback, with fixed replies and with data supplied by the
 * test. The constructor opens a control and a data listener and starts a thread, which reads
 * commands line by line, records them and answers. Transfers take a connection from the data
 * listener between their first and last reply. The thread ends on QUIT, on a closed control
 * connection or when an expected connection does not come, and the destructor waits for that.
 */
#include "ScriptedFtp.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

ScriptedFtp::ScriptedFtp(std::function<void(int dataFd)> retr, QByteArray finalReply, QByteArray listing)
    : m_retr(std::move(retr)), m_final(std::move(finalReply)), m_listing(std::move(listing)) {
    // Both sockets listen before the thread starts, so a client can connect as soon as the
    // constructor returns.
    m_listen = listenOn(m_port);
    m_dataListen = listenOn(m_dataPort);
    m_thread = std::thread([this] { run(); });
}

ScriptedFtp::~ScriptedFtp() {
    // The thread uses both listeners, so they are closed only after it has ended.
    m_thread.join();
    ::close(m_listen);
    ::close(m_dataListen);
}

int ScriptedFtp::listenOn(quint16& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    // The port was left at 0, so the system picked a free one, which is read back here.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

void ScriptedFtp::send(int fd, const QByteArray& b) { (void)!::write(fd, b.constData(), size_t(b.size())); }

namespace {
// A connection within 10 s, else -1 (so that the thread always ends).
int acceptWithin(int listenFd) {
    pollfd p{listenFd, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return -1;
    return ::accept(listenFd, nullptr, nullptr);
}
} // namespace

void ScriptedFtp::run() {
    const int c = acceptWithin(m_listen);
    if (c < 0) return;
    send(c, "220 scripted\r\n");
    QByteArray buf;
    char tmp[512];
    for (;;) {
        // A read may bring half a command or several at once, so bytes gather in buf until a whole
        // line is there.
        const qsizetype lf = buf.indexOf('\n');
        if (lf < 0) {
            const ssize_t n = ::read(c, tmp, sizeof tmp);
            if (n <= 0) break;
            buf.append(tmp, n);
            continue;
        }
        const QByteArray line = buf.left(lf).trimmed();
        buf.remove(0, lf + 1);
        commands.append(line);
        const QByteArray verb = line.split(' ').first().toUpper();
        if (verb == "USER") send(c, "331 pass\r\n");
        else if (verb == "PASS") send(c, "230 in\r\n");
        else if (verb == "FEAT") send(c, "500 no\r\n");
        else if (verb == "TYPE") send(c, "200 ok\r\n");
        else if (verb == "PASV")
            send(c, "227 Entering Passive Mode (10,9,8,7," + QByteArray::number(m_dataPort >> 8) + "," +
                        QByteArray::number(m_dataPort & 255) + ")\r\n");
        else if (verb == "STOR") {
            send(c, "150 go\r\n");
            const int d = acceptWithin(m_dataListen);
            if (d < 0) break;
            ssize_t n;
            while ((n = ::read(d, tmp, sizeof tmp)) > 0) stored.append(tmp, n);
            ::close(d);
            send(c, "226 stored\r\n");
        } else if (verb == "RETR" || verb == "LIST") {
            send(c, "150 here\r\n");
            const int d = acceptWithin(m_dataListen);
            if (d < 0) break;
            // The callback decides what is sent and how much; the data connection is closed here
            // after it returns.
            if (verb == "RETR") m_retr(d);
            else send(d, m_listing);
            ::close(d);
            send(c, verb == "RETR" ? m_final : QByteArray("226 done\r\n"));
        } else if (verb == "QUIT") {
            send(c, "221 bye\r\n");
            break;
        } else send(c, "502 no\r\n");
    }
    ::close(c);
}

} // namespace TestSupport
