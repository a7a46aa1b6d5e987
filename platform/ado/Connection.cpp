#include "Connection.h"
#include "Recordset.h"
#include "VbError.h"
// Interim: the providers land next.
namespace ADODB {
namespace detail { struct ConnectionImpl {}; }
[[noreturn]] static void pending() { VBA::Raise(adErrFeatureNotAvailable, QStringLiteral("ADODB"), QStringLiteral("Not available yet.")); }
Connection::Connection() : d(std::make_unique<detail::ConnectionImpl>()) {}
Connection::~Connection() = default;
ConnectionPtr Connection::create() { return ConnectionPtr(new Connection()); }
void Connection::Open(const QString&, const QString&, const QString&, long) { pending(); }
void Connection::Close() { pending(); }
RecordsetPtr Connection::Execute(const QString&, long*, long) { pending(); }
long Connection::BeginTrans() { pending(); }
void Connection::CommitTrans() { pending(); }
void Connection::RollbackTrans() { pending(); }
QString Connection::ConnectionString() const { return {}; }
void Connection::setConnectionString(const QString&) {}
QString Connection::Provider() const { return {}; }
void Connection::setProvider(const QString&) {}
int Connection::State() const { return adStateClosed; }
void Connection::setMode(ConnectModeEnum m) { m_mode = m; }
QString Connection::DefaultDatabase() const { return {}; }
detail::ConnectionImpl& Connection::impl() const { return *d; }
bool Connection::inTransaction() const { return false; }
}
