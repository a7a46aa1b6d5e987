#pragma once
// The mail exchanger of a domain: one DNS MX query over UDP to the machine's first name server,
// the answer with the lowest preference (the first one read on a tie).
//
// The name servers and the machine's DNS domain are found once per process (Net::Resolver's
// configuration: /etc/resolv.conf, or what tests inject); ResetDnsServers forgets them. The query
// carries a random ID and waits at most 5 seconds for a reply from the asked server and port.
// A reply without answers retries the parent domain while it stays below the base domain (the
// last two labels of the local domain).
//
// Errors: 20000, source "MXQuery": "No DNS entries found, MX Query cannot contine." (no server),
// "No Valid Domain Specified" (4 characters or fewer), "Problem sending MX query",
// "Problem receiving MX query"; 5 for a label of more than 255 characters; 9 for a name whose label
// form passes 3984 bytes. A server without an address gives "".
#include <QString>
#include <QStringList>

namespace vexCom::modMXQuery {

QString ResolveMX(const QString& domain);
// The host name a reverse look-up gives for a dotted IPv4 address; "" otherwise.
QString HostNameOfAddress(const QString& address);

// Forgets the servers and domains found (tests).
void ResetDnsServers();
// What the discovery found (tests).
QStringList DnsServers();
QString LocalDomain();
QString BaseDomain();

namespace detail {
// The label form of a domain as the query writes it (pieces of up to 255 characters).
QByteArray EncodeDnsName(const QString& domain);
// The best exchanger of a reply, reading ANCOUNT records from after the question.
QString ParseMXAnswers(const QByteArray& reply);
} // namespace detail

} // namespace vexCom::modMXQuery
