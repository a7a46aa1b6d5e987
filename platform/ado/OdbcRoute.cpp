// The ODBC and "Access" routes, loaded on first use.
#include "LibraryOnUse.h"
#include "ProviderDriver.h"

namespace ADODB::detail {

namespace {

// The entry point `entry` of the route library `file`, loaded once; `provider` names it in the
// errors.
void* routeEntry(const char* file, const char* entry, const char* provider)
{
    QString why;
    void* f = VBA::libraryEntry(file, entry, &why);
    if (!f)
        throw ProviderError(Provider::Unspecified,
                            QStringLiteral("The %1 provider could not be loaded: %2").arg(QLatin1String(provider), why));
    return f;
}

OdbcRouteEntry odbcRoute()
{
    // A function-local static is initialised once, even with threads racing to the first call. If
    // routeEntry throws, it stays uninitialised, so the next call tries the load again.
    static const OdbcRouteEntry entry =
        reinterpret_cast<OdbcRouteEntry>(routeEntry("libveltrix_platform_ado_odbc.so", kOdbcRouteEntry, "ODBC"));
    return entry;
}

const AccessRoute& accessRoute()
{
    // The trailing () runs the entry point during initialisation; what is kept is the pointer to
    // the route table it returns, so later calls skip both the lookup and that call.
    static const AccessRoute* const route =
        reinterpret_cast<AccessRouteEntry>(routeEntry("libveltrix_platform_ado_access.so", kAccessRouteEntry, "Access"))();
    return *route;
}

} // namespace

// Whichever of these forwarders runs first loads the Access library, so each of them can throw the
// ProviderError of routeEntry before its own work starts.
std::unique_ptr<Driver> openAccess(const AccessOpenOptions& o) { return accessRoute().openAccess(o); }
void createAccessFile(const QString& path, const QString& password) { accessRoute().createAccessFile(path, password); }
bool executeNativeAccess(Driver& d, const QString& sql, const QList<BoundParam>& params, ResultSet* rows)
{
    return accessRoute().executeNativeAccess(d, sql, params, rows);
}
void compactAccessFile(const QString& sourcePath, const QString& sourcePassword, const QString& destPath,
                       const QString& destPassword)
{
    accessRoute().compactAccessFile(sourcePath, sourcePassword, destPath, destPassword);
}

std::unique_ptr<Driver> openOdbcRoute(const QString& odbcString, bool sqlServer, int loginTimeout, const QString& source)
{
    std::unique_ptr<Driver> driver;
    // The entry point returns nothing and hands the new driver back through its last argument. It
    // pins the server address before opening, so a refused host arrives here as an exception and
    // `driver` is never returned.
    odbcRoute()(odbcString, sqlServer, loginTimeout, source, driver);
    return driver;
}

} // namespace ADODB::detail
