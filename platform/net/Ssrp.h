#pragma once
// The SQL Server Browser protocol (SSRP, UDP 1434): reading its replies, and asking one browser
// for the TCP port of a named instance under the network policy and a time-out.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

namespace Net {

struct SsrpInstance {
    QString server, instance, version, tcpPort;
    // "SERVER" for the default instance, else "SERVER\INSTANCE".
    QString name() const;
};

// Limits of a reply: the protocol's 16-bit size, at most this many instances, fields this long.
constexpr int kSsrpMaxInstances = 256;
constexpr int kSsrpMaxField = 255;

// The browser's UDP port: VELTRIX_SSRP_PORT when set, else 1434.
quint16 ssrpPort();

// The instances of one browser reply (SVR_RESP: 0x05, 16-bit size, then "key;value;...;;" per
// instance in the system's code page). Nothing for a malformed reply: a wrong header or size, an
// instance without ServerName and InstanceName, a field or a count past the limits.
std::optional<QList<SsrpInstance>> ParseSsrpReply(const QByteArray& datagram);

// Whether a reply from `from`:`fromPort` answers the question sent to `port`: it comes from that
// port of the address asked (`asked`, null when none) or, after a broadcast, from one server's own
// address that the network policy lets us reach.
bool SsrpReplyAccepted(const QHostAddress& asked, bool broadcast, quint16 port, const QHostAddress& from, quint16 fromPort);

// The TCP port of `instance` as the browser at `address` gives it (CLNT_UCAST_INST), waiting at
// most `timeoutMs`. 0 with `error` set when the policy refuses the address, nothing answers in
// time, or the instance is unknown or not on TCP.
quint16 ssrpInstancePort(const QHostAddress& address, const QString& instance, int timeoutMs, QString* error);

} // namespace Net
