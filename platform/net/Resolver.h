#pragma once
// Host-name look-ups of the suite, injectable for tests.
//
// A name resolves through, in order: a dotted address (itself); the hosts table (names compare
// without regard to case); the injected DNS server (one address and port, A records); else the
// system's resolver. Reverse look-ups take the hosts table, then the injected server (PTR), then
// the system's. Under VELTRIX_LOOPBACK_ONLY=1 the system's resolver is never asked (only
// "localhost" resolves without an injected server) and non-loopback results are refused.
//
// The resolver configuration (name servers in order, the machine's DNS domain) comes from
// /etc/resolv.conf ("nameserver", "domain", else the first "search" name) unless injected.
// State is process-wide and used from the interface thread.
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace Net {

struct ResolverConfig {
    QStringList servers;   // addresses (or names) in the order found
    QString domain;
};

class Resolver {
public:
    // Injection, for tests. An empty address restores the system's resolver.
    static void setHost(const QString& name, const QList<QHostAddress>& addresses);
    static void setDnsServer(const QHostAddress& address, quint16 port = 53);
    static QHostAddress dnsServer();
    static quint16 dnsPort();
    static void setConfiguration(const ResolverConfig& config);
    static void setResolvConfFile(const QString& path);   // "" = /etc/resolv.conf
    // Drops every injection.
    static void reset();

    static ResolverConfig configuration();

    // Addresses of `name` (IPv4 first); empty with `error` set when none.
    static QList<QHostAddress> lookUp(const QString& name, QString* error = nullptr, int timeoutMs = 5000);
    // The first address (IPv4 when there is one), or a null address.
    static QHostAddress firstAddress(const QString& name, QString* error = nullptr, int timeoutMs = 5000);
    // The host name of an address; "" when nothing is found.
    static QString nameOf(const QHostAddress& address, int timeoutMs = 5000);

    // Reads a resolv.conf text (limits: 64 KB, 16 servers).
    static ResolverConfig parseResolvConf(const QByteArray& text);
};

} // namespace Net
