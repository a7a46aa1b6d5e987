// The ODBC route's host check: a server's address is pinned against the network policy before
// any driver sees the connection string.
#include "ConnectionString.h"
#include "LoopbackPolicy.h"
#include "ProviderDriver.h"
#include "Resolver.h"
#include "Ssrp.h"
#include <odbcinst.h>
#include <sql.h>

namespace ADODB::detail {

namespace {

// A connection refused before the driver is asked: the provider's unspecified failure with the
// state of a connection that could not be made.
[[noreturn]] void refuseServer(const QString& host, const QString& why)
{
    throw ProviderError(Provider::Unspecified, QStringLiteral("Connection to \"%1\" refused: %2").arg(host, why), QStringLiteral("08001"));
}

// The SERVER a data source of odbc.ini names (for a DSN=... string that names none itself).
QString dsnServer(const QString& dsn)
{
    for (const char* key : {"SERVER", "Servername", "HOST", "Address"}) {
        char out[1024] = {};
        const QByteArray name = dsn.toUtf8();
        if (SQLGetPrivateProfileString(name.constData(), key, "", out, int(sizeof out), "odbc.ini") > 0 && out[0])
            return QString::fromUtf8(out);
    }
    return {};
}

} // namespace

QString pinnedOdbcString(const QString& odbcString, bool sqlServer, int timeoutSeconds)
{
    ConnectionStringParts p = ConnectionStringParts::parse(odbcString);
    const bool policy = Net::loopbackOnly();
    QString key;
    for (const char* k : {"SERVER", "HOST", "Servername", "Address", "Addr"})
        if (p.contains(QString::fromLatin1(k))) key = QString::fromLatin1(k);
    QString server = key.isEmpty() ? QString() : p.value(key).trimmed();
    if (server.isEmpty() && p.contains(QStringLiteral("DSN"))) server = dsnServer(p.value(QStringLiteral("DSN"))).trimmed();
    if (key.isEmpty()) key = QStringLiteral("SERVER");
    QString host = server, instance;
    if (sqlServer) {
        const qsizetype slash = server.indexOf(u'\\');
        if (slash >= 0) {
            host = server.left(slash);
            instance = server.mid(slash + 1);
        }
    }
    // A socket file, or no host at all (the driver's own local default), never leaves the machine.
    if (host.isEmpty() || host.startsWith(u'/')) {
        if (!sqlServer) return odbcString;
        host = QStringLiteral("localhost");
    }
    const bool needInstancePort = !instance.isEmpty() && p.value(QStringLiteral("PORT")).trimmed().isEmpty();
    if (!policy && !needInstancePort) return odbcString;
    const int timeoutMs = (timeoutSeconds > 0 ? timeoutSeconds : 15) * 1000;
    QString why;
    const QHostAddress address = Net::Resolver::firstAddress(host, &why, timeoutMs);
    if (address.isNull()) refuseServer(server, why);
    if (const QString refused = Net::refusalFor(address); !refused.isEmpty()) refuseServer(server, refused);
    QString target = host;
    QHostAddress literal;
    if (policy && !literal.setAddress(host) && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
        target = address.toString();   // the driver makes no look-up of its own
    if (needInstancePort) {
        const quint16 port = Net::ssrpInstancePort(address, instance, timeoutMs, &why);
        if (port == 0) refuseServer(server, why);
        p.set(QStringLiteral("PORT"), QString::number(port));
        target = address.toString();
    }
    // With a port given the instance name is not needed (and the driver asks no browser for it).
    if (target == server && p.contains(key)) return odbcString;
    p.set(key, target);
    return p.toString(true);
}

} // namespace ADODB::detail

extern "C" __attribute__((visibility("default"))) void veltrix_ado_open_odbc_route(
    const QString& odbcString, bool sqlServer, int loginTimeout, const QString& source,
    std::unique_ptr<ADODB::detail::Driver>& out)
{
    using namespace ADODB::detail;
    static_assert(std::is_same_v<decltype(&veltrix_ado_open_odbc_route), OdbcRouteEntry>);
    out = openOdbc(pinnedOdbcString(odbcString, sqlServer, loginTimeout), loginTimeout, source);
}
