/*
 * ResolveMX drives the look-up: it builds a query packet by hand, sends it through
 * Net::Dns::exchange and hands the reply to ParseMXAnswers. Servers and domains sit in one static
 * State that has no lock. Discovery fills it on the first query and may call HostNameOfAddress
 * when the configuration names no domain. While no server is found, count stays 0 and the next
 * query tries discovery again.
 */
#include "modMXQuery.h"
#include "Dns.h"
#include "Resolver.h"
#include "VbError.h"
#include <QHostAddress>

namespace vexCom::modMXQuery {

namespace {

const QString kSource = QStringLiteral("MXQuery");
constexpr long kErr = 20000;
constexpr int kWaitMs = 5000;

struct State {
    QStringList servers;
    int count = 0;
    QString localDomain;
    QString baseDomain;
};
State& state() {
    static State s;
    return s;
}

// Reads two bytes, high byte first: 0x01 0x2C gives 300. The quint8 casts stop bytes above 0x7F
// from being sign-extended. pos + 1 must lie inside m.
quint16 u16(const QByteArray& m, int pos) { return quint16((quint8(m[pos]) << 8) | quint8(m[pos + 1])); }

void discoverDnsServers() {
    State& s = state();
    const Net::ResolverConfig config = Net::Resolver::configuration();
    QString list;
    for (const QString& server : config.servers) list += server.trimmed() + QLatin1Char(',');
    QString domain = config.domain.trimmed();
    // An entry that holds several servers separated by spaces becomes several entries.
    list.replace(QLatin1Char(' '), QLatin1Char(','));
    if (list.endsWith(QLatin1Char(','))) list.chop(1);
    // Splitting an empty string would give one empty entry, so count would be 1 and the "No DNS
    // entries" error would not be raised.
    s.servers = list.isEmpty() ? QStringList() : list.split(QLatin1Char(','));
    s.count = int(s.servers.size());
    s.localDomain = domain;
    QString named = domain;
    // With no configured domain, the first server's own name supplies both: "ns.rede.exemplo.pt"
    // gives localDomain "rede.exemplo.pt" and baseDomain "exemplo.pt".
    if (domain.isEmpty() && s.count > 0) {
        const QString host = HostNameOfAddress(s.servers.first());
        const qsizetype dot = host.indexOf(QLatin1Char('.'));
        if (dot >= 0) s.localDomain = host.mid(dot + 1);
        named = host;
    }
    const QStringList pieces = named.split(QLatin1Char('.'));
    s.baseDomain = pieces.size() >= 2 ? pieces.mid(pieces.size() - 2).join(QLatin1Char('.')) : named;
}

QHostAddress serverAddress(const QString& server) {
    QHostAddress a;
    if (a.setAddress(server.trimmed()) && a.protocol() == QAbstractSocket::IPv4Protocol) return a;
    return Net::Resolver::firstAddress(server.trimmed(), nullptr, kWaitMs);
}

} // namespace

namespace detail {

// Writes a length byte before each label: "exemplo.pt" becomes 7, "exemplo", 2, "pt". The closing
// zero byte is left to ResolveMX.
QByteArray EncodeDnsName(const QString& domain) {
    QByteArray out;
    for (const QString& piece : domain.split(QLatin1Char('.'))) {
        if (piece.size() > 255) VBA::Raise(VBA::errInvalidProcedureCall, kSource);
        out.append(char(piece.size()));
        for (QChar c : piece) out.append(char(c.unicode() <= 0xFF ? c.unicode() : '?'));
    }
    return out;
}

QString ParseMXAnswers(const QByteArray& m) {
    if (m.size() < 12) return {};
    const int answers = u16(m, 6);
    int pos = 12;
    QString ignored;
    if (!Net::Dns::readName(m, pos, ignored) || pos + 4 > m.size()) return {};
    // Steps over the question's type and class; only one question is expected, as in the query
    // sent.
    pos += 4;
    QString best;
    int bestPreference = -1;
    for (int i = 0; i < answers; ++i) {
        QString owner;
        if (!Net::Dns::readName(m, pos, owner) || pos + 10 > m.size()) break;
        if (u16(m, pos) != Net::Dns::MX) break;
        pos += 10;   // TYPE, CLASS, TTL, RDLENGTH
        if (pos + 2 > m.size()) break;
        const int preference = u16(m, pos);
        pos += 2;
        QString exchange;
        if (!Net::Dns::readName(m, pos, exchange)) break;
        if (exchange.trimmed().isEmpty()) continue;
        // The strict comparison keeps the earlier record: preferences 20, 10, 10 leave the second
        // one.
        if (best.isEmpty() || preference < bestPreference) {
            best = exchange;
            bestPreference = preference;
        }
    }
    return best;
}

} // namespace detail

QString ResolveMX(const QString& domain) {
    State& s = state();
    if (s.count == 0) discoverDnsServers();
    if (s.count == 0) VBA::Raise(kErr, kSource, QStringLiteral("No DNS entries found, MX Query cannot contine."));
    const QString queryDomain = domain.isEmpty() ? s.localDomain : domain;
    if (queryDomain.size() <= 4) VBA::Raise(kErr, kSource, QStringLiteral("No Valid Domain Specified"));
    const QHostAddress server = serverAddress(s.servers.first());
    if (server.isNull()) return {};
    // The resolver's own port counts only when its server is the one asked.
    const quint16 port = (!Net::Resolver::dnsServer().isNull() && Net::Resolver::dnsServer().isEqual(server)) ? Net::Resolver::dnsPort() : 53;

    const QByteArray name = detail::EncodeDnsName(queryDomain);
    if (name.size() > 3984) VBA::Raise(VBA::errSubscriptOutOfRange, kSource);
    const quint16 id = Net::Dns::randomId();
    QByteArray query;
    query.append(char(id >> 8)).append(char(id & 0xFF)).append(char(0x01)).append(char(0x00));
    // One question and no other records. The explicit length is needed because the zero bytes
    // would end a C string.
    query.append("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
    query.append(name).append(char(0)).append("\x00\x0f\x00\x01", 4);

    bool sent = false;
    const QByteArray reply = Net::Dns::exchange(server, port, query, kWaitMs, nullptr, &sent);
    if (!sent) VBA::Raise(kErr, kSource, QStringLiteral("Problem sending MX query"));
    if (reply.isEmpty()) VBA::Raise(kErr, kSource, QStringLiteral("Problem receiving MX query"));
    if (u16(reply, 6) != 0) return detail::ParseMXAnswers(reply);
    // The base must start after position 0: "a.exemplo.pt" is retried as "exemplo.pt", where the
    // index is 0 and the recursion stops.
    if (queryDomain.indexOf(s.baseDomain) > 0) {
        const qsizetype dot = queryDomain.indexOf(QLatin1Char('.'));
        return ResolveMX(queryDomain.mid(dot + 1));
    }
    return {};
}

QString HostNameOfAddress(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    QHostAddress a;
    if (parts.size() != 4 || !a.setAddress(address) || a.protocol() != QAbstractSocket::IPv4Protocol) return {};
    QString name = Net::Resolver::nameOf(a, kWaitMs);
    const qsizetype nul = name.indexOf(QChar(0));
    if (nul >= 0) name.truncate(nul);
    return name.left(256).trimmed();
}

void ResetDnsServers() { state() = State(); }
QStringList DnsServers() { return state().servers; }
QString LocalDomain() { return state().localDomain; }
QString BaseDomain() { return state().baseDomain; }

} // namespace vexCom::modMXQuery
