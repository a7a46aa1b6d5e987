// The state behind a Connection: its driver and its errors.
// Error texts, type helpers and value conversions shared by the ADODB objects.
#include "ConnectionImpl.h"
#include "Connection.h"
#include <QDate>
#include <cmath>

namespace ADODB::detail {

Driver& ConnectionImpl::requireOpen() const
{
    if (!driver) raiseAdo(adErrInvalidConnection, QStringLiteral("ADODB.Connection"));
    return *driver;
}

void ConnectionImpl::raise(const ProviderError& e)
{
    const QString source = driver ? driver->errorSource() : QStringLiteral("Microsoft OLE DB Provider for ODBC Drivers");
    raiseWithSource(e, source);
}

void ConnectionImpl::raiseWithSource(const ProviderError& e, const QString& source)
{
    errors->Clear();
    for (const auto& r : e.records)
        errors->add(std::make_shared<ADODB::Error>(r.number, source, r.description, r.sqlState, r.nativeError));
    const DiagRecord first = e.records.isEmpty() ? DiagRecord{Provider::Unspecified, QStringLiteral("Unspecified error"), {}, 0}
                                                 : e.records.first();
    VBA::Raise(first.number, source, first.description);
}

void ConnectionImpl::publishInfo()
{
    if (!driver || driver->info.isEmpty()) return;
    const auto info = std::exchange(driver->info, {});
    // Warnings and the server's messages stay in the error list until the next call, as well.
    for (const auto& r : info) {
        auto e = std::make_shared<ADODB::Error>(r.number, driver->errorSource(), r.description, r.sqlState, r.nativeError);
        errors->add(e);
        emit owner->InfoMessage(e);
    }
}

} // namespace ADODB::detail
