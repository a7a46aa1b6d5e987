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
#include "Ssrp.h"
#include <QStringList>

namespace SQLDMO {

// The browser protocol itself lives with the network layer.
using Net::kSsrpMaxField;
using Net::kSsrpMaxInstances;
using Net::ParseSsrpReply;
using Net::SsrpInstance;
using Net::SsrpReplyAccepted;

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
