#pragma once
// ICMP echo: one request to an IPv4 address, one reply awaited.
//
// Sent through an unprivileged ping socket (SOCK_DGRAM, IPPROTO_ICMP) when the system allows it,
// else a raw ICMP socket, else nothing (ok false, `error` says why). Tests install a scripted
// double (setEchoDouble) that answers instead of the network. The loopback-only policy applies.
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <functional>

namespace Net {

struct EchoReply {
    bool ok = false;              // a matching echo reply came in time
    QHostAddress from;            // who answered
    int roundTripMs = 0;
    QByteArray data;              // the reply's payload
    QString error;
};

using EchoFunction = std::function<EchoReply(const QHostAddress& to, const QByteArray& payload, int timeoutMs)>;

EchoReply icmpEcho(const QHostAddress& to, const QByteArray& payload, int timeoutMs);
// Whether an ICMP socket of either kind opens here.
bool icmpAvailable();
void setEchoDouble(EchoFunction echo);   // empty: the network

} // namespace Net
