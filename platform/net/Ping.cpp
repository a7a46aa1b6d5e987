/*
 * Sends one ICMP echo request and waits for its answer until a deadline. A target passes the
 * loopback policy first, then goes to the installed double if there is one, and only then to a
 * real socket. Both socket kinds share one path: the request is built by hand, and the receive
 * loop drops packets that are not the answer, stripping the IP header where the socket delivers
 * it. The double is process-wide state without a lock.
 */
#include "Ping.h"
#include "LoopbackPolicy.h"
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Net {

namespace {

EchoFunction& echoDouble() {
    static EchoFunction f;
    return f;
}

// Internet checksum: 16-bit big-endian words are added, an odd last byte counts as the high half
// of a word, carries are folded back in, and the result is inverted. The words 0800 0000 1234 0001
// add up to 1A35, which gives E5CA.
quint16 checksum(const unsigned char* p, size_t n) {
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2) sum += (p[i] << 8) | p[i + 1];
    if (n & 1) sum += p[n - 1] << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// A socket of the first kind that opens: ping socket, then raw. -1 when none.
int openIcmp(bool& raw) {
    raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) return fd;
    raw = true;
    return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

} // namespace

void setEchoDouble(EchoFunction echo) { echoDouble() = std::move(echo); }

bool icmpAvailable() {
    bool raw = false;
    const int fd = openIcmp(raw);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

EchoReply icmpEcho(const QHostAddress& to, const QByteArray& payload, int timeoutMs) {
    EchoReply r;
    const QString refused = refusalFor(to);
    if (!refused.isEmpty()) {
        r.error = refused;
        return r;
    }
    // Stands after the policy check, so a refused address is refused with a double as well.
    if (echoDouble()) return echoDouble()(to, payload, timeoutMs);
    if (to.protocol() != QAbstractSocket::IPv4Protocol) {
        r.error = QStringLiteral("only IPv4 addresses are pinged");
        return r;
    }
    bool raw = false;
    const int fd = openIcmp(raw);
    if (fd < 0) {
        r.error = QStringLiteral("no ICMP socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return r;
    }
    const quint16 id = quint16(QRandomGenerator::global()->bounded(0x10000));
    const quint16 seq = 1;
    QByteArray packet(8, '\0');
    packet[0] = char(ICMP_ECHO);
    packet[4] = char(id >> 8);
    packet[5] = char(id & 0xFF);
    packet[6] = char(seq >> 8);
    packet[7] = char(seq & 0xFF);
    packet += payload;
    // The checksum covers the whole packet with its own field, bytes 2 and 3, still zero; it is
    // filled in afterwards.
    const quint16 sum = checksum(reinterpret_cast<const unsigned char*>(packet.constData()), size_t(packet.size()));
    packet[2] = char(sum >> 8);
    packet[3] = char(sum & 0xFF);
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_addr.s_addr = htonl(to.toIPv4Address());
    QElapsedTimer clock;
    clock.start();
    if (::sendto(fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest) < 0) {
        r.error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return r;
    }
    QDeadlineTimer deadline(timeoutMs);
    char buffer[1500];
    while (!deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        // Each wait is only for the time left, so unrelated packets do not prolong the total; the
        // minimum of 1 ms keeps poll from returning at once near the end.
        if (::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n <= 0) continue;
        const unsigned char* icmp = reinterpret_cast<unsigned char*>(buffer);
        ssize_t len = n;
        if (raw) {   // a raw socket hands over the IP header too
            // The low four bits count 32-bit words: a first byte of 0x45 means 5 * 4 = 20 header
            // bytes.
            const int ihl = (icmp[0] & 0x0F) * 4;
            if (len < ihl + 8) continue;
            icmp += ihl;
            len -= ihl;
        }
        if (len < 8 || icmp[0] != ICMP_ECHOREPLY) continue;
        // A ping socket rewrites the identifier to its own; a raw one keeps ours.
        if (raw && ((icmp[4] << 8) | icmp[5]) != id) continue;
        if (((icmp[6] << 8) | icmp[7]) != seq) continue;
        r.ok = true;
        r.from = QHostAddress(ntohl(from.sin_addr.s_addr));
        r.roundTripMs = int(clock.elapsed());
        r.data = QByteArray(reinterpret_cast<const char*>(icmp + 8), int(len - 8));
        break;
    }
    ::close(fd);
    if (!r.ok && r.error.isEmpty()) r.error = QStringLiteral("no echo reply from %1").arg(to.toString());
    return r;
}

} // namespace Net
