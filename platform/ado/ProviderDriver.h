#pragma once
// What a provider's driver is (SQLite for "Access" files, unixODBC for the rest): its results,
// parameters, errors and statements, and how each one is opened. Internal to platform/ado.
#include "ConnectionString.h"
#include "Errors.h"
#include "ParamArray.h"

namespace ADODB::detail {

// Rows read from a statement, row-major.
struct ResultSet {
    QList<ColumnInfo> columns;
    CellVector cells;
    long long rows = 0;
};

struct BoundParam {
    QString name;
    DataTypeEnum type = adEmpty;
    ParameterDirectionEnum direction = adParamInput;
    long size = 0;
    int precision = 0;
    int scale = 0;
    VBA::Variant value;
};

// One failing call's diagnostic records. The first one gives the raised error.
struct DiagRecord {
    long number = 0;
    QString description;
    QString sqlState;
    long nativeError = 0;
};

class ProviderError : public std::exception {
public:
    explicit ProviderError(QList<DiagRecord> r) : records(std::move(r)) {}
    ProviderError(long number, const QString& description, const QString& sqlState = {}, long native = 0)
        : records{DiagRecord{number, description, sqlState, native}} {}
    const char* what() const noexcept override { return "provider error"; }
    QList<DiagRecord> records;
};


// A provider session. Every method throws ProviderError on failure.
class Driver {
public:
    virtual ~Driver() = default;
    virtual QString errorSource() const = 0;        // "Microsoft JET Database Engine", ...
    virtual QString defaultDatabase() const = 0;
    virtual bool isAccess() const { return false; }
    // The server's product name as its driver reports it (empty for the Access files).
    virtual QString dbmsName() const { return {}; }
    virtual bool connectionAlive() { return true; }

    // Runs a statement. When it gives rows, they are read to the end into `rows` (if not null,
    // at most maxRows when maxRows > 0) and true is returned; `affected` gets the row count of
    // action statements (-1 when unknown).
    virtual bool execute(const QString& sql, const QList<BoundParam>& params, int timeoutSeconds,
                         ResultSet* rows, long long* affected, int maxRows = 0) = 0;
    // Runs a stored procedure.
    virtual bool callProcedure(const QString& name, const QList<BoundParam>& params, int timeoutSeconds,
                               ResultSet* rows, long long* affected) = 0;
    // Writes of a batch. A statement is prepared once per text and kept (until
    // clearStatementCache) under the number prepareCached gives; executeCached runs it and gives
    // the number of rows affected. Between beginWrites and endWrites each run has
    // `timeoutSeconds` (0: no limit).
    virtual int prepareCached(const QString& sql) = 0;
    virtual long long executeCached(int statement, const std::vector<VBA::Variant>& params) = 0;
    virtual void beginWrites(int timeoutSeconds) = 0;
    virtual void endWrites() = 0;
    virtual void clearStatementCache() = 0;
    // Whether executeCachedArray sends many rows at once; when not, rows go one by one.
    virtual bool sendsArrays() const { return false; }
    // Runs a cached statement once for each row of `values`, in as few round trips as the
    // driver can, and gives the number of rows all the runs affected together.
    virtual long long executeCachedArray(int statement, const ParamArray& values);
    virtual long long lastInsertId() = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual int transactionDepth() const = 0;

    virtual QStringList primaryKey(const QString& table) = 0;
    virtual QString quoteIdentifier(const QString& name) const = 0;

    // Informational messages of the last call (ODBC SQL_SUCCESS_WITH_INFO).
    QList<DiagRecord> info;
};


// The connection string FreeTDS gets for a SQL Server connection string (OLE DB or DRIVER={SQL Server}).
QString sqlServerOdbcString(const class ADODB::ConnectionStringParts& parts);
// The ODBC string with its database host checked against the network policy before any driver
// sees it: under VELTRIX_LOOPBACK_ONLY=1 a host that is not loopback is refused (ProviderError,
// 08001) and a name is replaced by its address; a SQL Server "host\instance" without a port
// gets its port from our own browser look-up, within the time-out. Throws ProviderError.
QString pinnedOdbcString(const QString& odbcString, bool sqlServer, int timeoutSeconds);


// A recordset over rows a statement gave (closed when it gave none), as Execute returns it.
RecordsetPtr makeRecordset(ResultSet&& rows, bool gaveRows, const ConnectionPtr& connection, const QString& source);

// Providers.
extern const QString kJetSource;       // "Microsoft JET Database Engine"
extern const QString kOdbcSource;      // "Microsoft OLE DB Provider for ODBC Drivers"
extern const QString kSqlServerSource; // "Microsoft OLE DB Provider for SQL Server"
struct AccessOpenOptions {
    QString path;
    QString password;       // "Jet OLEDB:Database Password"
    bool exclusive = false;
    bool readOnly = false;
};
std::unique_ptr<Driver> openAccess(const AccessOpenOptions& o);
// Creates an empty "Access" file (fails when it exists) with an optional database password.
void createAccessFile(const QString& path, const QString& password);
// Runs SQLite SQL as it is (no Access dialect) on an "Access" session: the catalog's own tables.
bool executeNativeAccess(Driver& d, const QString& sql, const QList<BoundParam>& params, ResultSet* rows);
// Writes a compacted copy of an "Access" file at `destPath` (VACUUM INTO a temporary file beside
// it, synced, then linked in under its name): the source is opened for sole use and checked
// against its password; the destination must not exist and gets `destPassword`.
void compactAccessFile(const QString& sourcePath, const QString& sourcePassword, const QString& destPath,
                       const QString& destPassword);
// The four above are those of the "Access" route, in libveltrix_platform_ado_access.so with
// SQLite, which is loaded here on their first use; its entry point gives them.
struct AccessRoute {
    std::unique_ptr<Driver> (*openAccess)(const AccessOpenOptions& o);
    void (*createAccessFile)(const QString& path, const QString& password);
    bool (*executeNativeAccess)(Driver& d, const QString& sql, const QList<BoundParam>& params, ResultSet* rows);
    void (*compactAccessFile)(const QString& sourcePath, const QString& sourcePassword, const QString& destPath,
                              const QString& destPassword);
};
inline constexpr char kAccessRouteEntry[] = "veltrix_ado_access_route";
using AccessRouteEntry = const AccessRoute* (*)();
std::unique_ptr<Driver> openOdbc(const QString& odbcString, int loginTimeout, const QString& source);
// The ODBC route: the host pinned (pinnedOdbcString), then the driver opened (openOdbc). Both live
// in libveltrix_platform_ado_odbc.so, with unixODBC and the network look-ups, which is loaded
// here on the first ODBC connection; a program that opens only "Access" files never loads it.
std::unique_ptr<Driver> openOdbcRoute(const QString& odbcString, bool sqlServer, int loginTimeout, const QString& source);
// The name of that library's entry point, and its type.
inline constexpr char kOdbcRouteEntry[] = "veltrix_ado_open_odbc_route";
using OdbcRouteEntry = void (*)(const QString& odbcString, bool sqlServer, int loginTimeout, const QString& source,
                                std::unique_ptr<Driver>& out);
QString normalizePath(const QString& path);

} // namespace ADODB::detail
