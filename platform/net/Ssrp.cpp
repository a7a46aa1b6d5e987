/*
 * Looks up the TCP port of a named SQL Server instance by asking the SQL Server Browser over UDP.
 * ssrpInstancePort sends the question and reads answers until the deadline; each datagram must
 * pass SsrpReplyAccepted, which judges the sender, before ParseSsrpReply turns its bytes into a
 * list of instances. No state is kept between calls, and the port from ssrpPort serves both for
 * sending and for checking the sender.
 */
#include "Ssrp.h"
#include "LoopbackPolicy.h"
#include "Text1252.h"
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace Net {

namespace {
constexpr char kSvrResp = 0x05;
constexpr char kClntUcastInst = 0x04;
} // namespace

QString SsrpInstance::name() const {
    // The default instance is reached by the server name alone, so "HOST" with "MSSQLSERVER" gives
    // "HOST", while "HOST" with "DEV" gives "HOST\DEV".
    if (instance.isEmpty() || instance.compare(QStringLiteral("MSSQLSERVER"), Qt::CaseInsensitive) == 0) return server;
    return server + u'\\' + instance;
}

quint16 ssrpPort() {
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VELTRIX_SSRP_PORT", &ok);
    // An unset, non-numeric or out-of-range value, such as 70000, falls back to 1434.
    return ok && port > 0 && port <= 65535 ? quint16(port) : quint16(1434);
}

bool SsrpReplyAccepted(const QHostAddress& asked, bool broadcast, quint16 port, const QHostAddress& from, quint16 fromPort) {
    if (fromPort != port || from.isNull()) return false;
    // An IPv4 sender may be reported in its IPv6-mapped form, which a plain comparison would take
    // for another host.
    if (!asked.isNull() && from.isEqual(asked, QHostAddress::ConvertV4MappedToIPv4)) return true;
    if (!broadcast) return false;
    // After a broadcast, any one server may answer from its own address.
    bool v4 = false;
    const quint32 ip4 = from.toIPv4Address(&v4);
    // A mapped IPv4 address is reduced to plain IPv4 first, so the tests below and the policy see
    // one form.
    const QHostAddress sender = v4 ? QHostAddress(ip4) : from;
    if (sender.isBroadcast() || sender.isMulticast() || (v4 && ip4 == 0) || sender == QHostAddress(QHostAddress::AnyIPv6)) return false;
    return refusalFor(sender).isEmpty();
}

std::optional<QList<SsrpInstance>> ParseSsrpReply(const QByteArray& datagram) {
    if (datagram.size() < 3 || datagram[0] != kSvrResp) return std::nullopt;
    // Little-endian length: bytes 2C 01 give 44 + 256 = 300. Without the uchar casts a byte above
    // 7F would count as negative.
    const int size = uchar(datagram[1]) | (uchar(datagram[2]) << 8);
    if (size == 0 || datagram.size() - 3 != size) return std::nullopt;
    const QString text = VBA::Cp1252::decode(datagram.mid(3));
    // Each instance is "key;value;" pairs closed by one more ";".
    if (!text.endsWith(QStringLiteral(";;"))) return std::nullopt;
    QList<SsrpInstance> out;
    // The closing ";;" is cut off first, otherwise the split would end in an empty chunk and the
    // whole reply would be rejected.
    for (const QString& chunk : text.left(text.size() - 2).split(QStringLiteral(";;"))) {
        const QStringList parts = chunk.split(u';');
        // One malformed or surplus instance discards the whole reply, never just that entry.
        if (parts.size() % 2 != 0 || out.size() >= kSsrpMaxInstances) return std::nullopt;
        SsrpInstance cur;
        for (int i = 0; i < parts.size(); i += 2) {
            const QString& key = parts[i];
            const QString& value = parts[i + 1];
            if (key.isEmpty() || key.size() > kSsrpMaxField || value.size() > kSsrpMaxField) return std::nullopt;
            const QString k = key.toLower();
            if (k == u"servername") cur.server = value;
            else if (k == u"instancename") cur.instance = value;
            else if (k == u"version") cur.version = value;
            else if (k == u"tcp") cur.tcpPort = value;
        }
        if (cur.server.isEmpty() || cur.instance.isEmpty()) return std::nullopt;
        out.append(cur);
    }
    return out;
}

// Blocks for up to timeoutMs, at least 1 ms. Returns 0 on failure, and only then writes `error`,
// which may be null.
quint16 ssrpInstancePort(const QHostAddress& address, const QString& instance, int timeoutMs, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return quint16(0);
    };
    if (const QString refused = refusalFor(address); !refused.isEmpty()) return fail(refused);
    if (instance.isEmpty() || instance.size() > kSsrpMaxField) return fail(QStringLiteral("no valid instance name"));
    const quint16 port = ssrpPort();
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4), 0))
        return fail(socket.errorString());
    const QByteArray question = kClntUcastInst + VBA::Cp1252::encode(instance) + '\0';
    if (socket.writeDatagram(question, address, port) != question.size()) return fail(socket.errorString());
    const QDeadlineTimer deadline(std::max(timeoutMs, 1));
    // Each pass waits only for what is left of the one deadline, so stray datagrams can't prolong
    // the call.
    while (socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram(65535 + 3);
            if (!SsrpReplyAccepted(address, false, port, d.senderAddress(), quint16(d.senderPort()))) continue;
            const auto list = ParseSsrpReply(d.data());
            // An unreadable reply is skipped like one from a wrong sender, leaving time for a
            // proper answer.
            if (!list) continue;
            for (const SsrpInstance& i : *list) {
                if (i.instance.compare(instance, Qt::CaseInsensitive) != 0) continue;
                bool ok = false;
                const uint tcp = i.tcpPort.toUInt(&ok);
                // A reply without a "tcp" pair leaves the text empty, so the conversion fails and
                // the lookup ends here without waiting further.
                if (!ok || tcp == 0 || tcp > 65535)
                    return fail(QStringLiteral("instance \"%1\" at %2 takes no TCP connections").arg(instance, address.toString()));
                return quint16(tcp);
            }
            return fail(QStringLiteral("the SQL Server Browser at %1 knows no instance \"%2\"").arg(address.toString(), instance));
        }
        if (deadline.hasExpired()) break;
    }
    return fail(QStringLiteral("no answer from the SQL Server Browser at %1 (UDP %2) for instance \"%3\" within %4 ms")
                    .arg(address.toString(), QString::number(port), instance, QString::number(timeoutMs)));
}

} // namespace Net
