/*
 * Runs SQL through ADO connections and gives three database backends the same set of operations,
 * so that one typed test suite can run on each. The fixture asks whether a backend is available,
 * opens a connection, which creates the database if it is missing, and then executes the schema
 * statements in list order. Server addresses and logins come from environment variables, while the
 * file backend needs only a folder. The small query helpers work on connections from any backend.
 */
#include "AdoTestSupport.h"
#include <QCoreApplication>

namespace AdoTest {

using namespace ADODB;

void exec(const ConnectionPtr& c, const QString& sql) { c->Execute(sql, nullptr, adExecuteNoRecords); }

// A result without rows gives Empty, so callers can tell it from a row whose first column holds
// SQL NULL.
VBA::Variant scalar(const ConnectionPtr& c, const QString& sql)
{
    auto rs = c->Execute(sql);
    if (rs->EOF_()) return VBA::Variant::Empty();
    return rs->Fields(0)->Value();
}

RecordsetPtr disconnected(const ConnectionPtr& c, const QString& sql)
{
    auto rs = Recordset::create();
    rs->setActiveConnection(c);
    // The client cursor keeps the rows in the recordset itself, which lets them outlive the
    // connection; it has to be chosen before Open.
    rs->setCursorLocation(adUseClient);
    rs->setCursorType(adOpenStatic);
    rs->setLockType(adLockBatchOptimistic);
    // The two unspecified arguments leave the static cursor and batch lock set above in force.
    rs->Open(VBA::Variant(sql), nullptr, adOpenUnspecified, adLockUnspecified, adCmdText);
    rs->setActiveConnection(nullptr);
    return rs;
}

// --- SQLite ("Access")

QString SqliteBackend::connectionString(const QString& folder)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1/test.mdb;Jet OLEDB:Engine Type=5;").arg(folder);
}

ConnectionPtr SqliteBackend::open(const QString& folder)
{
    const QString cs = connectionString(folder);
    // Only a missing file is created, so opening the same folder again reaches the existing data.
    // The path tested here must match the Data Source in the connection string.
    if (!QFile::exists(folder + QStringLiteral("/test.mdb"))) ADOX::Catalog::create()->Create(cs);
    auto c = Connection::create();
    c->Open(cs);
    return c;
}

// Has no DROP statements, so it needs a new file: a second run on the same folder fails at the
// first CREATE TABLE. Unlike the server schemas, it makes no items_from procedure.
QStringList SqliteBackend::schema()
{
    return {
        QStringLiteral("CREATE TABLE items (id COUNTER PRIMARY KEY, name TEXT(20) NOT NULL, qty LONG, price CURRENCY, "
                       "made DATETIME, active YESNO, note MEMO, pic LONGBINARY)"),
        QStringLiteral("CREATE TABLE nokey (k TEXT(10), v LONG)"),
        QStringLiteral("CREATE UNIQUE INDEX items_name ON items (name)"),
    };
}

// The count needs every generated row before it can return its single result, so the time goes
// into the engine's own work rather than a sleep.
QString SqliteBackend::slowQuery()
{
    return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
                          "SELECT count(*) FROM c");
}

// --- MariaDB

bool MariaBackend::available(QString* why)
{
    // Only the variable is checked, and an empty value counts as unset; a server that is down
    // shows up later, when open fails.
    if (qEnvironmentVariableIsEmpty("VELTRIX_MARIADB_PORT")) {
        if (why) *why = QStringLiteral("VELTRIX_MARIADB_PORT is not set: start the server with scripts/peers/mariadb.sh "
                                       "(scripts/test.sh does) to run the MariaDB tests");
        return false;
    }
    return true;
}

namespace {
QString mariaString(const QString& database)
{
    return QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;PWD=%5;OPTION=3")
        .arg(qEnvironmentVariable("VELTRIX_MARIADB_HOST", QStringLiteral("127.0.0.1")),
             qEnvironmentVariable("VELTRIX_MARIADB_PORT"), database,
             qEnvironmentVariable("VELTRIX_MARIADB_USER"), qEnvironmentVariable("VELTRIX_MARIADB_PASSWORD"));
}
}

QString MariaBackend::database()
{
    // Runs once per process; if it throws, the next call tries again. With a base name of test and
    // process id 4321 the result is test_p4321.
    static const QString name = [] {
        const QString db = qEnvironmentVariable("VELTRIX_MARIADB_DATABASE") + QStringLiteral("_p")
                           + QString::number(QCoreApplication::applicationPid());
        auto c = Connection::create();
        // Connects to the base database because the new one may not exist yet. Using
        // connectionString() here would call database() again while its static is still being
        // initialised.
        c->Open(mariaString(qEnvironmentVariable("VELTRIX_MARIADB_DATABASE")));
        exec(c, QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1` CHARACTER SET utf8mb4").arg(db));
        c->Close();
        return db;
    }();
    return name;
}

// The folder is ignored, so all tests in one process share a database.
QString MariaBackend::connectionString(const QString&) { return mariaString(database()); }

ConnectionPtr MariaBackend::open(const QString&)
{
    auto c = Connection::create();
    c->Open(connectionString());
    return c;
}

// The drops come first because an earlier test in the same process may have left its tables and
// procedure behind.
QStringList MariaBackend::schema()
{
    return {
        QStringLiteral("DROP PROCEDURE IF EXISTS items_from"),
        QStringLiteral("DROP TABLE IF EXISTS items"),
        QStringLiteral("DROP TABLE IF EXISTS nokey"),
        QStringLiteral("CREATE TABLE items (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) NOT NULL, qty INT, "
                       "price DECIMAL(19,4), made DATETIME, active BIT(1), note TEXT, pic LONGBLOB, UNIQUE KEY items_name (name)) "
                       "ENGINE=InnoDB"),
        QStringLiteral("CREATE TABLE nokey (k VARCHAR(10), v INT) ENGINE=InnoDB"),
        QStringLiteral("CREATE PROCEDURE items_from(IN minqty INT) SELECT id, name, qty FROM items WHERE qty >= minqty ORDER BY id"),
    };
}

QString MariaBackend::slowQuery() { return QStringLiteral("SELECT SLEEP(20)"); }

// --- SQL Server (the TDS test server)

bool TdsBackend::available(QString* why)
{
    if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_PORT")) {
        if (why) *why = QStringLiteral("VELTRIX_TDS_PORT is not set: start the test server with scripts/peers/tds.sh "
                                       "(scripts/test.sh does) to run the SQL Server tests");
        return false;
    }
    return true;
}

QString TdsBackend::serverString(const QString& database)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1,%2;Initial Catalog=%3;User ID=%4;Password=%5")
        .arg(qEnvironmentVariable("VELTRIX_TDS_HOST", QStringLiteral("127.0.0.1")), qEnvironmentVariable("VELTRIX_TDS_PORT"),
             database, qEnvironmentVariable("VELTRIX_TDS_USER"), qEnvironmentVariable("VELTRIX_TDS_PASSWORD"));
}

// The same folder gives the same name, so open and connectionString agree. The hash is written in
// hex, 255 becoming vxt_ff, which needs no escaping in the SQL that open builds.
QString TdsBackend::database(const QString& folder) { return QStringLiteral("vxt_") + QString::number(qHash(folder), 16); }

QString TdsBackend::connectionString(const QString& folder) { return serverString(database(folder)); }

ConnectionPtr TdsBackend::open(const QString& folder)
{
    // Goes through master because the folder's database cannot be named in a login before it
    // exists.
    auto master = Connection::create();
    master->Open(serverString(QStringLiteral("master")));
    const QString db = database(folder);
    // A later open for the same folder counts 1 here and keeps the database with its contents.
    if (scalar(master, QStringLiteral("SELECT COUNT(*) FROM sys.databases WHERE name = '%1'").arg(db)) == VBA::Variant(0))
        exec(master, QStringLiteral("CREATE DATABASE [%1]").arg(db));
    master->Close();
    auto c = Connection::create();
    c->Open(connectionString(folder));
    return c;
}

QStringList TdsBackend::schema()
{
    // The procedure has its own string because SQL Server requires CREATE PROCEDURE to be the
    // first statement in its batch.
    return {
        QStringLiteral("DROP TABLE IF EXISTS items"),
        QStringLiteral("DROP TABLE IF EXISTS nokey"),
        QStringLiteral("CREATE TABLE items (id INT IDENTITY(1,1) PRIMARY KEY, name NVARCHAR(20) NOT NULL, qty INT, "
                       "price MONEY, made DATETIME, active BIT, note NTEXT, pic IMAGE, CONSTRAINT items_name UNIQUE (name))"),
        QStringLiteral("CREATE TABLE nokey (k NVARCHAR(10), v INT)"),
        QStringLiteral("DROP PROCEDURE IF EXISTS items_from"),
        QStringLiteral("CREATE PROCEDURE items_from @minqty INT AS SELECT id, name, qty FROM items WHERE qty >= @minqty ORDER BY id"),
    };
}

// Waits on the server and returns no rows, whereas the other backends' slow queries yield one.
QString TdsBackend::slowQuery() { return QStringLiteral("WAITFOR DELAY '00:00:20'"); }

} // namespace AdoTest
