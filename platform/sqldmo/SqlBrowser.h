#pragma once
// The list of SQL Servers available on the network (SQL-DMO's ListAvailableSQLServers): the SQL
// Server Browser protocol (UDP 1434) asked at the address its settings name, and at the broadcast
// address only when they allow it (either only where the network policy allows), plus the servers
// configured for FreeTDS and the ODBC data sources of a TDS driver.
//
// Settings (environment):
//   VELTRIX_SSRP_ADDRESS    an IP address to ask (no name look-up); unset: none
//   VELTRIX_SSRP_PORT       the browser's UDP port, 1434 by default
//   VELTRIX_SSRP_BROADCAST  "1": also ask 255.255.255.255 (the local network)
//   VELTRIX_SSRP_WAIT_MS    how long replies are collected, 1000 ms by default (at most 10000)
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace SQLDMO {

struct SsrpInstance {
    QString server, instance, version, tcpPort;
    // "SERVER" for the default instance, else "SERVER\INSTANCE".
    QString name() const;
};

// Limits of a reply: the protocol's 16-bit size, at most this many instances, fields this long.
constexpr int kSsrpMaxInstances = 256;
constexpr int kSsrpMaxField = 255;

// The instances of one browser reply (SVR_RESP: 0x05, 16-bit size, then "key;value;...;;" per
// instance in the system's code page). Nothing for a malformed reply: a wrong header or size, an
// instance without ServerName and InstanceName, a field or a count past the limits.
std::optional<QList<SsrpInstance>> ParseSsrpReply(const QByteArray& datagram);

// Whether a reply from `from`:`fromPort` answers the question sent to `port`: it comes from that
// port of the address asked (`asked`, null when none) or, after a broadcast, from one server's own
// address that the network policy lets us reach.
bool SsrpReplyAccepted(const QHostAddress& asked, bool broadcast, quint16 port, const QHostAddress& from, quint16 fromPort);

class Application {
public:
    // The names found, each once (case ignored), in the order found: browser replies first, then
    // FreeTDS servers, then ODBC data sources.
    QStringList ListAvailableSQLServers();
};

// The server sections of a freetds.conf text ([global] excluded).
QStringList FreeTdsServers(const QString& confText);
// The data sources of an odbc.ini text whose driver is a TDS (or SQL Server) driver.
QStringList OdbcTdsSources(const QString& iniText);

} // namespace SQLDMO
