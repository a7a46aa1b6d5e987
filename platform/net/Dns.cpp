/*
 * Encodes DNS questions, sends one over UDP and decodes what comes back. buildQuery() lays out the
 * header and takes the name from encodeName(); exchange() sends those bytes and returns the first
 * datagram that passes its checks, still raw, for parse() to decode with the help of readName().
 * Nothing is kept between calls: the query bytes themselves supply the ID and question a reply is
 * held against. The integer readers do not check bounds, so their callers test the size first.
 */
#include "Dns.h"
#include "LoopbackPolicy.h"
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QSet>
#include <QUdpSocket>

namespace Net::Dns {

namespace {

// Network byte order: bytes 01 2C give 300. The quint8 casts matter where char is signed, since a
// byte of 0x80 or more would otherwise spread its sign over the high byte.
quint16 u16(const QByteArray& m, int pos) {
    return quint16((quint8(m[pos]) << 8) | quint8(m[pos + 1]));
}
quint32 u32(const QByteArray& m, int pos) { return (quint32(u16(m, pos)) << 16) | u16(m, pos + 2); }
void put16(QByteArray& m, quint16 v) {
    m.append(char(v >> 8));
    m.append(char(v & 0xFF));
}

// Compares everything after the 12-byte header, ignoring ASCII case because a server may change
// the case of the name. Label lengths stop at 63, below 'A' (65), so folding leaves them alone.
// The query must have at least 12 bytes, which exchange() checks.
bool sameQuestion(const QByteArray& query, const QByteArray& reply) {
    const int n = query.size() - 12;
    if (reply.size() < 12 + n || u16(reply, 4) != 1) return false;
    for (int i = 0; i < n; ++i) {
        char a = query[12 + i], b = reply[12 + i];
        if (a >= 'A' && a <= 'Z') a = char(a + 32);
        if (b >= 'A' && b <= 'Z') b = char(b + 32);
        if (a != b) return false;
    }
    return true;
}

} // namespace

// The upper bound is exclusive, so the result covers 0 to 65535.
quint16 randomId() { return quint16(QRandomGenerator::system()->bounded(0x10000)); }

std::optional<QByteArray> encodeName(const QString& name) {
    QString n = name;
    if (n.endsWith(QLatin1Char('.'))) n.chop(1);
    QByteArray out;
    if (n.isEmpty()) return out;
    for (const QString& label : n.split(QLatin1Char('.'))) {
        const QByteArray bytes = label.toLatin1();
        // An empty label would be written as a zero byte and end the name early; a length above 63
        // would run into the top two bits, which mark a pointer.
        if (bytes.isEmpty() || bytes.size() > 63) return std::nullopt;
        out.append(char(bytes.size()));
        out.append(bytes);
    }
    // The extra 1 counts the closing zero byte that buildQuery() appends.
    if (out.size() + 1 > 255) return std::nullopt;
    return out;
}

std::optional<QByteArray> buildQuery(quint16 id, const QString& name, quint16 type) {
    const auto qname = encodeName(name);
    if (!qname) return std::nullopt;
    QByteArray q;
    put16(q, id);
    // High flag byte with just RD set; the low flag byte stays 0.
    q.append(char(0x01));
    q.append(char(0x00));
    // Section counts: one question, then no answer, authority or additional records.
    put16(q, 1);
    put16(q, 0);
    put16(q, 0);
    put16(q, 0);
    q.append(*qname);
    q.append(char(0));
    put16(q, type);
    put16(q, 1);
    return q;
}

// Both pos and name are written on success alone, so a failed read leaves the caller's values as
// they were.
bool readName(const QByteArray& m, int& pos, QString& name) {
    QStringList labels;
    int p = pos;
    int after = -1;        // where reading goes on once the name is read
    int length = 0;
    QSet<int> followed;
    while (true) {
        if (p < 0 || p >= m.size()) return false;
        const quint8 len = quint8(m[p]);
        if (len == 0) {
            if (after < 0) after = p + 1;
            break;
        }
        // Both top bits set mean a pointer whose other 14 bits are an offset from the start of the
        // message: C0 0C leads to 12, right after the header.
        if ((len & 0xC0) == 0xC0) {
            if (p + 1 >= m.size()) return false;
            const int target = ((len & 0x3F) << 8) | quint8(m[p + 1]);
            // The first pointer alone fixes where reading resumes, two bytes on; later jumps
            // happen elsewhere in the message and must not move that place.
            if (after < 0) after = p + 2;
            if (followed.contains(target)) return false;
            followed.insert(target);
            p = target;
            continue;
        }
        // Lengths 64 to 191 are neither a plain label nor a pointer and are refused here.
        if (len > 63 || p + 1 + len > m.size()) return false;
        length += len + 1;
        if (length > 255) return false;
        labels << QString::fromLatin1(m.mid(p + 1, len));
        p += 1 + len;
    }
    name = labels.join(QLatin1Char('.'));
    pos = after;
    return true;
}

std::optional<Message> parse(const QByteArray& input, QString* error) {
    auto fail = [&](const char* why) -> std::optional<Message> {
        if (error) *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    const QByteArray m = input.left(MaxMessageBytes);
    if (m.size() < 12) return fail("DNS reply shorter than its header");
    Message msg;
    msg.id = u16(m, 0);
    msg.response = (quint8(m[2]) & 0x80) != 0;
    msg.truncated = (quint8(m[2]) & 0x02) != 0;
    msg.rcode = quint8(m[3]) & 0x0F;
    const int qd = u16(m, 4), an = u16(m, 6);
    int pos = 12;
    for (int i = 0; i < qd; ++i) {
        QString q;
        // An unreadable question fails the whole message, since the start of the answers is then
        // unknown. The 4 bytes are its type and class.
        if (!readName(m, pos, q) || pos + 4 > m.size()) return fail("DNS reply with an unreadable question");
        if (i == 0) {
            msg.question = q;
            msg.qtype = u16(m, pos);
        }
        pos += 4;
    }
    for (int i = 0; i < an; ++i) {
        Record r;
        // The fixed part after the owner is 10 bytes: type 2, class 2, TTL 4 and data length 2.
        if (!readName(m, pos, r.owner) || pos + 10 > m.size()) break;
        r.type = u16(m, pos);
        r.klass = u16(m, pos + 2);
        r.ttl = u32(m, pos + 4);
        const int len = u16(m, pos + 8);
        pos += 10;
        if (pos + len > m.size()) break;
        r.data = m.mid(pos, len);
        if (r.type == A && len == 4) {
            r.address = QHostAddress(u32(m, pos));
        } else if (r.type == MX && len >= 3) {
            r.preference = u16(m, pos);
            // The name is read from the whole message, not from r.data, because its pointers count
            // from the message start. A separate cursor leaves pos to move on by the stated
            // length.
            int p = pos + 2;
            if (!readName(m, p, r.target)) break;
        } else if (r.type == PTR) {
            int p = pos;
            if (!readName(m, p, r.target)) break;
        }
        pos += len;
        msg.answers << r;
    }
    return msg;
}

QByteArray exchange(const QHostAddress& server, quint16 port, const QByteArray& query, int timeoutMs, QString* error, bool* sent) {
    if (sent) *sent = false;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QByteArray();
    };
    // The policy is asked before a socket exists, so nothing leaves for a refused address.
    const QString refused = refusalFor(server);
    if (!refused.isEmpty()) return fail(refused);
    if (query.size() < 12) return fail(QStringLiteral("DNS query too short"));
    QUdpSocket socket;
    // The socket must be bound in the server's address family to be able to send to it.
    const QHostAddress local = server.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                                 : QHostAddress(QHostAddress::AnyIPv4);
    if (!socket.bind(local, 0)) return fail(socket.errorString());
    if (socket.writeDatagram(query, server, port) != query.size()) return fail(QStringLiteral("DNS query not sent: %1").arg(socket.errorString()));
    if (sent) *sent = true;
    const quint16 id = u16(query, 0);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The floor of 1 ms keeps a negative value, which means no limit, away from
        // waitForReadyRead(). A wait that brings nothing goes back to the deadline test.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) continue;
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram(MaxMessageBytes);
            const QByteArray r = d.data();
            if (!d.isValid() || r.size() < 12) continue;
            // The tolerant comparison treats an IPv4 address and its IPv6-mapped form as the same
            // sender.
            if (!d.senderAddress().isEqual(server, QHostAddress::TolerantConversion) || d.senderPort() != port) continue;
            if (u16(r, 0) != id || !(quint8(r[2]) & 0x80)) continue;
            const int rcode = quint8(r[3]) & 0x0F;
            // Other codes, such as 2 for a server failure, are passed over, so that server ends in
            // the time-out error unless a usable reply follows.
            if (rcode != NoError && rcode != NameError) continue;
            if (!sameQuestion(query, r)) continue;
            return r;
        }
    }
    return fail(QStringLiteral("no DNS reply from %1 port %2").arg(server.toString()).arg(port));
}

QString reverseName(const QHostAddress& address) {
    // The lowest byte is the last octet, so the octets come out in reverse order. An IPv6 address
    // without an IPv4 form yields 0 here.
    const quint32 v = address.toIPv4Address();
    return QStringLiteral("%1.%2.%3.%4.in-addr.arpa").arg(v & 0xFF).arg((v >> 8) & 0xFF).arg((v >> 16) & 0xFF).arg(v >> 24);
}

} // namespace Net::Dns
