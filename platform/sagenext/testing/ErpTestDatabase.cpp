// An ERP database per test program on the MariaDB peer.
#include "ErpTestDatabase.h"
#include "BaseNext.h"
#include "ErpDatabase.h"
#include "ErpSession.h"
#include "ConnectionString.h"
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace SageApiNextPlus::testing {

namespace {
// Builds one MariaDB database per test program and keeps its object in a function-local static
// until the process ends. instance checks the environment, writes the settings file and calls
// reset, which drops, recreates and fills the database. startSession then logs in through that
// settings folder, and endSession ends the login again.
QString env(const char* name) { return qEnvironmentVariable(name); }

ErpSettings serverSettings(const QString& database)
{
    ErpSettings s;
    s.server = env("VELTRIX_MARIADB_HOST").isEmpty() ? QStringLiteral("127.0.0.1") : env("VELTRIX_MARIADB_HOST");
    s.port = env("VELTRIX_MARIADB_PORT");
    s.user = env("VELTRIX_MARIADB_USER");
    s.password = env("VELTRIX_MARIADB_PASSWORD");
    s.database = database;
    return s;
}

QString programName()
{
    QString name = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    name = QFileInfo(name).completeBaseName().toLower();
    name.remove(QStringLiteral("veltrix_"));
    name.remove(QStringLiteral("_tests"));
    QString safe;
    // The name ends up between backticks in SQL, so whatever is not an ASCII letter or digit
    // becomes an underscore: veltrix_erp-docs_tests is cut to erp-docs and gives erp_docs.
    for (QChar c : name) safe += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QChar(u'_');
    return safe.left(40);
}
} // namespace

ErpTestDatabase* ErpTestDatabase::instance(QString* why)
{
    static std::unique_ptr<ErpTestDatabase> db;
    if (db) return db.get();
    if (env("VELTRIX_MARIADB_PORT").isEmpty()) {
        if (why) *why = QStringLiteral("no MariaDB server: VELTRIX_MARIADB_PORT is not set");
        return nullptr;
    }
    const QString prefix = env("VELTRIX_MARIADB_ERP_PREFIX");
    if (prefix.isEmpty()) {
        if (why) *why = QStringLiteral("the MariaDB peer grants no ERP databases: VELTRIX_MARIADB_ERP_PREFIX is not set");
        return nullptr;
    }
    db.reset(new ErpTestDatabase());
    db->m_database = prefix + programName();
    QString pw;
    for (int i = 0; i < 20; ++i) pw += QChar(u'a' + int(QRandomGenerator::system()->bounded(26)));
    db->m_password = pw + QStringLiteral("#9Ç");
    QDir().mkpath(db->iniFolder());
    QDir().mkpath(db->logFolder());
    serverSettings(db->m_database).write(db->iniFolder());
    db->reset();
    return db.get();
}

void ErpTestDatabase::reset()
{
    // The session and the test's own connection go first, because an open transaction on the
    // database would make the DROP below wait for its locks.
    Session::end();
    if (m_connection) {
        try { m_connection->Close(); } catch (...) {}   // the database is dropped anyway
        m_connection.reset();
    }
    auto admin = ADODB::Connection::create();
    // The administrative connection opens another database, since m_database may not exist yet and
    // is about to be dropped.
    ErpSettings s = serverSettings(env("VELTRIX_MARIADB_DATABASE"));
    admin->Open(s.connectionString());
    admin->Execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_database), nullptr, ADODB::adExecuteNoRecords);
    admin->Execute(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(m_database), nullptr, ADODB::adExecuteNoRecords);
    admin->Close();
    // m_connection is empty at this point, so this opens a new connection, which can only succeed
    // after CREATE DATABASE.
    auto c = connection();
    ErpDatabase::install(c);
    ErpDatabase::setLogin(c, login(), m_password, QStringLiteral("Técnico de cor"));
}

QString ErpTestDatabase::connectionString() const { return serverSettings(m_database).connectionString(); }

ADODB::ConnectionPtr ErpTestDatabase::connection()
{
    if (!m_connection) {
        m_connection = ADODB::Connection::create();
        m_connection->Open(connectionString());
    }
    return m_connection;
}

ErpTestDatabase::ErpTestDatabase() = default;
// Defined here because the header only declares BaseNext, and unique_ptr needs the complete type
// to destroy it.
ErpTestDatabase::~ErpTestDatabase() = default;

long ErpTestDatabase::startSession()
{
    m_base = std::make_unique<BaseNext>();
    // The fields must be set before Iniciar, which takes no arguments and has only them to work
    // from.
    BaseNext& b = *m_base;
    b.setField(QStringLiteral("PercIni"), iniFolder());
    b.setField(QStringLiteral("PercLOG"), logFolder());
    b.setField(QStringLiteral("Empresa"), company());
    b.setField(QStringLiteral("Login"), login());
    b.setField(QStringLiteral("PassWord"), m_password);
    return b.Iniciar();
}

void ErpTestDatabase::endSession()
{
    m_base.reset();
    Session::end();
}

} // namespace SageApiNextPlus::testing
