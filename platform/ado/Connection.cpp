/*
 * Opens a database session from a connection string and runs statements and transactions on it.
 * Open parses the string, resolves the provider to one of three routes, translates the keys for
 * that route and creates a driver. The presence of that driver is the open state: Open and the
 * setters for string, provider and mode refuse to run while it exists, and statements and
 * transactions require it. After a successful Open, callers see a rewritten connection string
 * instead of the one they supplied.
 */
#include "Connection.h"
#include "ConnectionImpl.h"
#include "ConnectionString.h"
#include "Recordset.h"
#include <QFileInfo>
#include <QRegularExpression>

namespace ADODB {

using namespace detail;

namespace {

const QString kSource = QStringLiteral("ADODB.Connection");

// Access has its own opener; the other two share the ODBC opener but differ in how the string is
// built and which error source is named.
enum class Route { Access, SqlServer, Odbc };

QString providerBase(const QString& provider)
{
    // "SQLOLEDB.1" -> "sqloledb", "Microsoft.Jet.OLEDB.4.0" -> "microsoft.jet.oledb"
    QString p = provider.trimmed().toLower();
    // Removes all trailing numeric groups at once, so ".4.0" goes as a whole. "SQLNCLI11" has no
    // dot and keeps its digits, which is why resolve() matches that name by prefix.
    static const QRegularExpression version(QStringLiteral(R"((\.\d+)+$)"));
    p.remove(version);
    return p;
}

bool isSqlServerDriver(const QString& driver)
{
    const QString d = driver.trimmed().toLower();
    // The prefix tests let version numbers vary: "ODBC Driver 17 for SQL Server" passes because it
    // starts with "odbc driver" and contains "sql server".
    return d == u"sql server" || d.startsWith(u"sql native client") || d.startsWith(u"sql server native client") ||
           (d.startsWith(u"odbc driver") && d.contains(u"sql server"));
}

struct Resolved {
    Route route;
    QString providerName;   // as reported
    ConnectionStringParts parts;
};

Resolved resolve(const ConnectionStringParts& given, const QString& propertyProvider)
{
    Resolved r{Route::Odbc, QStringLiteral("MSDASQL.1"), given};
    // A Provider key in the string beats the property, even if its value is empty.
    QString provider = given.contains(QStringLiteral("Provider")) ? given.value(QStringLiteral("Provider")) : propertyProvider;
    QString base = providerBase(provider);
    if (base == u"msdatashape") {
        // The shape provider hands plain commands to its data provider.
        const QString data = given.value(QStringLiteral("Data Provider"));
        base = data.isEmpty() ? QStringLiteral("msdasql") : providerBase(data);
        // Dropped so that it appears neither in the reported string nor in the one sent to ODBC.
        r.parts.remove(QStringLiteral("Data Provider"));
        provider = data;
    }
    if (base == u"microsoft.jet.oledb" || base == u"microsoft.ace.oledb") {
        r.route = Route::Access;
        // ACE names are reported as Jet too, so "Microsoft.ACE.OLEDB.12.0" reads back as
        // "Microsoft.Jet.OLEDB.4.0".
        r.providerName = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    } else if (base == u"sqloledb" || base.startsWith(u"sqlncli") || base == u"msoledbsql") {
        r.route = Route::SqlServer;
        r.providerName = QStringLiteral("SQLOLEDB.1");
    } else if (base == u"msdasql" || base.isEmpty()) {
        // With MSDASQL or no provider, the DRIVER key decides. A string with only a DSN stays on
        // the generic ODBC route, even if the DSN leads to a SQL Server.
        r.route = isSqlServerDriver(given.value(QStringLiteral("DRIVER"))) ? Route::SqlServer : Route::Odbc;
        r.providerName = r.route == Route::SqlServer ? QStringLiteral("SQLOLEDB.1") : QStringLiteral("MSDASQL.1");
    } else {
        raiseAdo(adErrProviderNotFound, kSource);
    }
    return r;
}

bool persistSecurity(const ConnectionStringParts& p)
{
    // Anything else, including a missing key, counts as no, so password keys are dropped by
    // default.
    const QString v = p.value(QStringLiteral("Persist Security Info")).trimmed().toLower();
    return v == u"true" || v == u"yes" || v == u"1";
}

// The provider's own spelling of a key, synonyms folded as an OLE DB provider reports them.
QString reportedKey(const QString& key, bool oleDb)
{
    const QString k = ConnectionStringParts::canonicalKey(key);
    if (!oleDb) return k;
    const QString low = k.toLower();
    if (low == u"server" || low == u"address" || low == u"addr" || low == u"network address") return QStringLiteral("Data Source");
    if (low == u"database") return QStringLiteral("Initial Catalog");
    if (low == u"uid" || low == u"user") return QStringLiteral("User ID");
    if (low == u"pwd") return QStringLiteral("Password");
    return k;
}

bool isSecret(const QString& canonical)
{
    // Both spellings are needed: OLE DB routes have already folded "pwd" into "Password", but the
    // ODBC route keeps it.
    const QString k = canonical.toLower();
    return k == u"password" || k == u"pwd" || k == u"jet oledb:database password";
}

// For the SQL Server route, "Server=db1;UID=sa;PWD=x" is reported with Provider SQLOLEDB.1, Data
// Source db1 and User ID sa; the password appears only if Persist Security Info is on.
QString reportedString(const Resolved& r)
{
    const bool oleDb = r.route != Route::Odbc;
    const bool keep = persistSecurity(r.parts);
    ConnectionStringParts out;
    out.set(QStringLiteral("Provider"), r.providerName);
    if (r.route == Route::Access && !r.parts.contains(QStringLiteral("User ID")))
        out.set(QStringLiteral("User ID"), QStringLiteral("Admin"));
    for (const auto& it : r.parts.items()) {
        const QString k = reportedKey(it.key, oleDb);
        // The resolved provider name was set above; copying the caller's key would bring back the
        // original spelling.
        if (k.compare(QStringLiteral("Provider"), Qt::CaseInsensitive) == 0) continue;
        if (isSecret(k) && !keep) continue;
        out.set(k, it.value);
    }
    return out.toString(!oleDb);
}

// An ODBC string from what the caller wrote: OLE DB keys translated, the rest as given.
QString odbcString(const ConnectionStringParts& given)
{
    ConnectionStringParts p;
    const QString ext = given.value(QStringLiteral("Extended Properties"));
    // Extended Properties are the starting point, and the outer keys are applied after them.
    if (!ext.isEmpty()) p = ConnectionStringParts::parse(ext);
    for (const auto& it : given.items()) {
        const QString k = ConnectionStringParts::canonicalKey(it.key).toLower();
        // These keys are for OLE DB and not for the ODBC driver; the connect timeout reaches the
        // opener as a separate argument.
        if (k == u"provider" || k == u"persist security info" || k == u"extended properties" || k == u"connect timeout" ||
            k == u"mode")
            continue;
        if (k == u"data source") {
            // "Data Source=Sales;User ID=u" becomes DSN=Sales and UID=u. When a DSN or DRIVER is
            // already named, the data source is left out.
            if (!given.contains(QStringLiteral("DSN")) && !given.contains(QStringLiteral("DRIVER"))) p.set(QStringLiteral("DSN"), it.value);
            continue;
        }
        if (k == u"user id") { p.set(QStringLiteral("UID"), it.value); continue; }
        if (k == u"password") { p.set(QStringLiteral("PWD"), it.value); continue; }
        if (k == u"initial catalog") { p.set(QStringLiteral("DATABASE"), it.value); continue; }
        // Keeps the caller's spelling, not the lowercased copy used for comparing.
        p.set(it.key, it.value);
    }
    return p.toString(true);
}

// Prefers the path of an installed library, which needs no driver registration; the bare name
// works only if unixODBC has a driver registered under it.
QString freeTdsDriver()
{
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc", "/usr/lib64/odbc"}) {
        const QString path = QString::fromLatin1(dir) + QStringLiteral("/libtdsodbc.so");
        if (QFileInfo::exists(path)) return path;
    }
    return QStringLiteral("FreeTDS");
}

int loginTimeoutOf(const ConnectionStringParts& p, int fallback)
{
    bool ok = false;
    const int t = p.value(QStringLiteral("Connect Timeout")).toInt(&ok);
    // An explicit 0 is kept; only a missing or non-numeric value gives the fallback.
    return ok ? t : fallback;
}

} // namespace

namespace detail {

const QString kJetSource = QStringLiteral("Microsoft JET Database Engine");
const QString kOdbcSource = QStringLiteral("Microsoft OLE DB Provider for ODBC Drivers");
const QString kSqlServerSource = QStringLiteral("Microsoft OLE DB Provider for SQL Server");

QString sqlServerOdbcString(const ConnectionStringParts& given)
{
    // Takes the first key that is present, not the first with a value: an empty "Data Source"
    // hides a filled "Server".
    auto first = [&](std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            if (given.contains(QString::fromLatin1(k))) return given.value(QString::fromLatin1(k));
        return QString();
    };
    QString server = first({"Data Source", "Server", "Address", "Addr", "Network Address"}).trimmed();
    if (server.startsWith(QStringLiteral("tcp:"), Qt::CaseInsensitive)) server = server.mid(4);
    QString port;
    // The port is cut off before the instance is looked for, or it would end up in the instance
    // name. "tcp:db1,1433" gives server db1 and port 1433.
    const qsizetype comma = server.indexOf(u',');
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    QString host = server, instance;
    const qsizetype slash = server.indexOf(u'\\');
    if (slash >= 0) {
        host = server.left(slash);
        instance = server.mid(slash + 1);
    }
    // Applies to the host part alone, so ".\INST" becomes "localhost\INST". An empty server also
    // means the local machine.
    if (host.isEmpty() || host == u"." || host.compare(QStringLiteral("(local)"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("localhost");
    ConnectionStringParts out;
    out.set(QStringLiteral("DRIVER"), freeTdsDriver());
    out.set(QStringLiteral("SERVER"), instance.isEmpty() ? host : host + u'\\' + instance);
    if (!port.isEmpty()) out.set(QStringLiteral("PORT"), port);
    const QString database = first({"Initial Catalog", "Database"});
    if (!database.isEmpty()) out.set(QStringLiteral("DATABASE"), database);
    const QString integrated = first({"Integrated Security", "Trusted_Connection"}).trimmed().toLower();
    // With integrated security no user or password is passed on, even if the caller gave them.
    if (integrated == u"sspi" || integrated == u"true" || integrated == u"yes") {
        out.set(QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
    } else {
        out.set(QStringLiteral("UID"), first({"User ID", "UID", "User"}));
        out.set(QStringLiteral("PWD"), first({"Password", "PWD"}));
    }
    // Makes FreeTDS exchange narrow text with the client as UTF-8, whatever the server's code
    // page.
    out.set(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
    return out.toString(true);
}

} // namespace detail

// The constructor is private, which rules out make_shared. Shared ownership is required because
// Execute calls shared_from_this().
ConnectionPtr Connection::create() { return ConnectionPtr(new Connection()); }

Connection::Connection() : d(std::make_unique<ConnectionImpl>())
{
    // A plain back pointer is enough, since this object owns the implementation; it is used to
    // emit InfoMessage.
    d->owner = this;
    // The same list that Errors() returns, so errors recorded by the implementation are visible to
    // callers.
    d->errors = m_errors;
}

Connection::~Connection()
{
    d->driver.reset();   // rolls back an open transaction and closes
}

void Connection::Open(const QString& connectionString, const QString& userId, const QString& password, long)
{
    if (d->driver) raiseAdo(adErrObjectOpen, kSource);
    // A string passed here is remembered for later calls without one. The user and password
    // arguments go only into the local parts and must be passed again.
    if (!connectionString.isEmpty()) d->connectionString = connectionString;
    m_errors->Clear();
    ConnectionStringParts given = ConnectionStringParts::parse(d->connectionString);
    if (!userId.isEmpty()) given.set(QStringLiteral("User ID"), userId);
    if (!password.isEmpty()) given.set(QStringLiteral("Password"), password);
    // Runs outside the try block: an unknown provider raises directly, before any driver is tried.
    const Resolved r = resolve(given, d->provider);
    // "Connect Timeout" in the string takes precedence over the ConnectionTimeout property.
    const int loginTimeout = loginTimeoutOf(given, m_connectionTimeout);
    QString source;
    try {
        switch (r.route) {
        case Route::Access: {
            source = kJetSource;
            AccessOpenOptions o;
            o.path = r.parts.value(QStringLiteral("Data Source"));
            o.password = r.parts.value(QStringLiteral("Jet OLEDB:Database Password"));
            const QString mode = r.parts.value(QStringLiteral("Mode")).toLower();
            o.exclusive = m_mode == adModeShareExclusive || mode.contains(u"exclusive") || mode.trimmed() == u"12";
            // "read" must match exactly, because a substring test would also accept a read-write
            // mode.
            o.readOnly = m_mode == adModeRead || mode == u"read" || mode.trimmed() == u"1";
            d->driver = openAccess(o);
            break;
        }
        case Route::SqlServer: {
            source = kSqlServerSource;
            try {
                d->driver = openOdbcRoute(sqlServerOdbcString(r.parts), true, loginTimeout, source);
            } catch (ProviderError& e) {
                const QString integrated = r.parts.value(QStringLiteral("Integrated Security")).toLower() +
                                           r.parts.value(QStringLiteral("Trusted_Connection")).toLower();
                if (integrated.contains(u"sspi") || integrated.contains(u"yes") || integrated.contains(u"true"))
                    for (auto& rec : e.records)
                        rec.description += QStringLiteral(" (Integrated Security needs a Kerberos ticket for this server; "
                                                          "run kinit or use a SQL login.)");
                throw;
            }
            break;
        }
        case Route::Odbc:
            source = kOdbcSource;
            d->driver = openOdbcRoute(odbcString(r.parts), false, loginTimeout, source);
            break;
        }
    } catch (const ProviderError& e) {
        // The source is passed explicitly because after the reset there is no driver to ask for
        // it.
        d->driver.reset();
        d->raiseWithSource(e, source);
    }
    d->reportedString = reportedString(r);
    // Replaces what the caller set, and is the fallback for a later Open whose string names no
    // provider.
    d->provider = r.providerName;
    d->publishInfo();
}

void Connection::Close()
{
    if (!d->driver) raiseAdo(adErrObjectClosed, kSource);
    // Raises and leaves the connection open; the caller must commit or roll back first. Destroying
    // the object rolls back instead.
    if (d->driver->transactionDepth() > 0)
        raiseAdo(adErrInTransaction, kSource, QStringLiteral("Connection object cannot be explicitly closed while in a transaction."));
    d->driver.reset();
}

// Works like Command::Execute but without parameters, and takes the command type from the options.
RecordsetPtr Connection::Execute(const QString& commandText, long* recordsAffected, long options)
{
    Driver& drv = d->requireOpen();
    const long type = commandTypeOf(options);
    const bool noRecords = options != adOptionUnspecified && (options & adExecuteNoRecords);
    ResultSet rows;
    long long affected = -1;
    const bool gaveRows = d->call([&] {
        if (type == adCmdStoredProc) return drv.callProcedure(commandText, {}, m_commandTimeout, &rows, &affected);
        QString sql = commandText;
        if (type == adCmdTable || type == adCmdTableDirect) sql = QStringLiteral("SELECT * FROM ") + drv.quoteIdentifier(commandText);
        return drv.execute(sql, {}, m_commandTimeout, &rows, &affected, 0);
    });
    // Comes before the early return, so messages are delivered even when no recordset is wanted.
    d->publishInfo();
    if (recordsAffected) *recordsAffected = long(affected);
    if (noRecords) return nullptr;
    return makeRecordset(std::move(rows), gaveRows, shared_from_this(), commandText);
}

long Connection::BeginTrans()
{
    Driver& drv = d->requireOpen();
    d->call([&] { drv.begin(); });
    // Read after begin, so the level just started is included.
    return drv.transactionDepth();
}

void Connection::CommitTrans()
{
    Driver& drv = d->requireOpen();
    d->call([&] { drv.commit(); });
}

void Connection::RollbackTrans()
{
    Driver& drv = d->requireOpen();
    d->call([&] { drv.rollback(); });
}

QString Connection::ConnectionString() const
{
    // While closed this is the caller's own string, passwords included; the filtered form is used
    // only while open.
    return d->driver ? d->reportedString : d->connectionString;
}

void Connection::setConnectionString(const QString& s)
{
    if (d->driver) raiseAdo(adErrObjectOpen, kSource);
    d->connectionString = s;
}

QString Connection::Provider() const { return d->provider; }

void Connection::setProvider(const QString& p)
{
    if (d->driver) raiseAdo(adErrObjectOpen, kSource);
    d->provider = p;
}

int Connection::State() const { return d->driver ? adStateOpen : adStateClosed; }

void Connection::setMode(ConnectModeEnum m)
{
    // Open is the only place that applies the mode, so a change on an open connection would have
    // no effect.
    if (d->driver) raiseAdo(adErrObjectOpen, kSource);
    m_mode = m;
}

QString Connection::DefaultDatabase() const { return d->driver ? d->driver->defaultDatabase() : QString(); }

// The reference is valid only as long as this connection lives, so callers need to hold the
// connection while using it.
detail::ConnectionImpl& Connection::impl() const { return *d; }

bool Connection::inTransaction() const { return d->driver && d->driver->transactionDepth() > 0; }

} // namespace ADODB
