// The ODBC and "Access" routes, loaded on first use.
#include "ProviderDriver.h"
#include <dlfcn.h>

namespace ADODB::detail {

namespace {

OdbcRouteEntry odbcRoute()
{
    // Found through this library's run path (its own folder first).
    static const OdbcRouteEntry entry = [] {
        void* library = dlopen("libveltrix_platform_ado_odbc.so", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw ProviderError(Provider::Unspecified,
                                QStringLiteral("The ODBC provider could not be loaded: %1").arg(QString::fromLocal8Bit(dlerror())));
        auto* f = reinterpret_cast<OdbcRouteEntry>(dlsym(library, kOdbcRouteEntry));
        if (!f) throw ProviderError(Provider::Unspecified, QStringLiteral("The ODBC provider has no entry point."));
        return f;
    }();
    return entry;
}

const AccessRoute& accessRoute()
{
    static const AccessRoute* const route = [] {
        void* library = dlopen("libveltrix_platform_ado_access.so", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw ProviderError(Provider::Unspecified,
                                QStringLiteral("The Access provider could not be loaded: %1").arg(QString::fromLocal8Bit(dlerror())));
        auto* f = reinterpret_cast<AccessRouteEntry>(dlsym(library, kAccessRouteEntry));
        if (!f) throw ProviderError(Provider::Unspecified, QStringLiteral("The Access provider has no entry point."));
        return f();
    }();
    return *route;
}

} // namespace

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
    odbcRoute()(odbcString, sqlServer, loginTimeout, source, driver);
    return driver;
}

} // namespace ADODB::detail
