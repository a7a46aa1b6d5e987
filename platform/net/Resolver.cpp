/*
 * Turns host names into addresses and back, from tables and settings kept in one process-wide
 * State, with the system's resolver as the last resort. Forward look-ups end in one place that
 * drops the addresses the loopback policy refuses, orders the rest and chooses the error text;
 * reverse look-ups test the address against the policy before anything else. An injected DNS
 * server is final: when it has no answer, the system is not asked. State has no lock, so calls
 * must not overlap across threads.
 */
#include "Resolver.h"
#include "Dns.h"
#include "LoopbackPolicy.h"
#include "AtomicFile.h"
#include <QFile>
#include <QHash>
#include <QHostInfo>

namespace Net {

namespace {

struct State {
    QHash<QString, QList<QHostAddress>> hosts;   // lower-case name
    QHostAddress dnsServer;
    quint16 dnsPort = 53;
    std::optional<ResolverConfig> config;
    QString resolvConf;
};

State& state() {
    static State s;
    return s;
}

// The stable sort moves IPv4 addresses to the front and otherwise keeps the given order: v6a, v4a,
// v6b, v4b becomes v4a, v4b, v6a, v6b.
QList<QHostAddress> ipv4First(QList<QHostAddress> list) {
    std::stable_sort(list.begin(), list.end(), [](const QHostAddress& a, const QHostAddress& b) {
        return a.protocol() == QAbstractSocket::IPv4Protocol && b.protocol() != QAbstractSocket::IPv4Protocol;
    });
    return list;
}

QList<QHostAddress> askServer(const QString& name, QString* error, int timeoutMs) {
    const quint16 id = Dns::randomId();
    const auto query = Dns::buildQuery(id, name, Dns::A);
    if (!query) {
        if (error) *error = QStringLiteral("\"%1\" is not a valid host name").arg(name);
        return {};
    }
    QString why;
    const QByteArray reply = Dns::exchange(state().dnsServer, state().dnsPort, *query, timeoutMs, &why);
    QList<QHostAddress> out;
    if (const auto msg = Dns::parse(reply, &why)) {
        for (const Dns::Record& r : msg->answers)
            if (r.type == Dns::A && !r.address.isNull()) out << r.address;
    }
    // A reply without usable A records counts as a failure too; a reason left by the exchange or
    // the parser goes before the plain "not found".
    if (out.isEmpty() && error) *error = why.isEmpty() ? QStringLiteral("host \"%1\" not found").arg(name) : why;
    return out;
}

} // namespace

void Resolver::setHost(const QString& name, const QList<QHostAddress>& addresses) {
    if (addresses.isEmpty()) state().hosts.remove(name.toLower());
    else state().hosts.insert(name.toLower(), addresses);
}

void Resolver::setDnsServer(const QHostAddress& address, quint16 port) {
    state().dnsServer = address;
    state().dnsPort = port;
}
QHostAddress Resolver::dnsServer() { return state().dnsServer; }
quint16 Resolver::dnsPort() { return state().dnsPort; }

void Resolver::setConfiguration(const ResolverConfig& config) { state().config = config; }
void Resolver::setResolvConfFile(const QString& path) { state().resolvConf = path; }
void Resolver::reset() { state() = State(); }

// A later "domain" line replaces an earlier one, while the first "search" line wins and counts
// only without a domain. "search a.example b.example" alone gives the domain a.example.
ResolverConfig Resolver::parseResolvConf(const QByteArray& input) {
    ResolverConfig c;
    QString search;
    const QByteArray text = input.left(64 * 1024);
    for (const QByteArray& raw : text.split('\n')) {
        // simplified() turns tabs and runs of blanks into single spaces and drops a trailing CR,
        // so splitting at a space gives whole words.
        const QList<QByteArray> words = raw.simplified().split(' ');
        if (words.size() < 2 || words[0].startsWith('#') || words[0].startsWith(';')) continue;
        if (words[0] == "nameserver" && c.servers.size() < 16) c.servers << QString::fromLatin1(words[1]);
        else if (words[0] == "domain") c.domain = QString::fromLatin1(words[1]);
        else if (words[0] == "search" && search.isEmpty()) search = QString::fromLatin1(words[1]);
    }
    if (c.domain.isEmpty()) c.domain = search;
    return c;
}

// An injected configuration wins over an injected DNS server, which wins over the file; a missing
// or unreadable file gives an empty configuration.
ResolverConfig Resolver::configuration() {
    if (state().config) return *state().config;
    if (!state().dnsServer.isNull()) return {{state().dnsServer.toString()}, {}};
    const QString path = state().resolvConf.isEmpty() ? QStringLiteral("/etc/resolv.conf") : state().resolvConf;
    if (!VBA::isRegularFile(path)) return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return parseResolvConf(f.read(64 * 1024));
}

QList<QHostAddress> Resolver::lookUp(const QString& rawName, QString* error, int timeoutMs) {
    const QString name = rawName.trimmed();
    QList<QHostAddress> out;
    // Filters what a source found. The error is written only when nothing is left, and a policy
    // refusal then goes before the source's own reason.
    auto finish = [&](QList<QHostAddress> found, const QString& why) {
        QList<QHostAddress> allowed;
        QString refused;
        for (const QHostAddress& a : found) {
            const QString r = refusalFor(a);
            if (r.isEmpty()) allowed << a;
            else refused = r;
        }
        if (allowed.isEmpty() && error) *error = !refused.isEmpty() ? refused : why;
        return ipv4First(allowed);
    };
    if (name.isEmpty()) return finish({}, QStringLiteral("no host name"));
    QHostAddress dotted;
    if (dotted.setAddress(name)) return finish({dotted}, {});
    const auto it = state().hosts.constFind(name.toLower());
    if (it != state().hosts.constEnd()) return finish(*it, {});
    QString why;
    // finish takes the reason by reference, so it sees the text askServer writes, whichever
    // argument is evaluated first.
    if (!state().dnsServer.isNull()) return finish(askServer(name, &why, timeoutMs), why);
    if (loopbackOnly()) {
        if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return finish({QHostAddress(QHostAddress::LocalHost)}, {});
        return finish({}, QStringLiteral("look-up of \"%1\" refused: only loopback names resolve (VELTRIX_LOOPBACK_ONLY is set)").arg(name));
    }
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError) why = info.errorString();
    return finish(info.addresses(), why.isEmpty() ? QStringLiteral("host \"%1\" not found").arg(name) : why);
}

QHostAddress Resolver::firstAddress(const QString& name, QString* error, int timeoutMs) {
    const QList<QHostAddress> all = lookUp(name, error, timeoutMs);
    return all.isEmpty() ? QHostAddress() : all.first();
}

QString Resolver::nameOf(const QHostAddress& address, int timeoutMs) {
    if (address.isNull() || !refusalFor(address).isEmpty()) return {};
    // The table holds lower-case names, so that is how they come back; of several names for one
    // address, whichever the hash yields first is returned. TolerantConversion also matches an
    // IPv4 address with its IPv4-mapped IPv6 form.
    for (auto it = state().hosts.constBegin(); it != state().hosts.constEnd(); ++it)
        for (const QHostAddress& a : it.value())
            if (a.isEqual(address, QHostAddress::TolerantConversion)) return it.key();
    if (!state().dnsServer.isNull()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol) return {};
        const auto query = Dns::buildQuery(Dns::randomId(), Dns::reverseName(address), Dns::PTR);
        if (!query) return {};
        const auto msg = Dns::parse(Dns::exchange(state().dnsServer, state().dnsPort, *query, timeoutMs));
        if (msg)
            for (const Dns::Record& r : msg->answers)
                if (r.type == Dns::PTR && !r.target.isEmpty()) return r.target;
        return {};
    }
    if (loopbackOnly()) return address.isLoopback() ? QStringLiteral("localhost") : QString();
    const QHostInfo info = QHostInfo::fromName(address.toString());
    // QHostInfo gives the address text back as the name when it knows none, so that counts as
    // nothing found.
    if (info.error() != QHostInfo::NoError || info.hostName() == address.toString()) return {};
    return info.hostName();
}

} // namespace Net
