// The administration objects: the T-SQL that names with "]" and "'" produce (table), the file-list
// reader, and, on the TDS test server (skipped without VELTRIX_TDS_PORT), progress from a backup and
// the server's errors with their numbers.
#include "SqlDmo.h"
#include <QCoreApplication>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace SQLDMO;

namespace {

TEST(SqlDmoText, NamesAndPathsAreQuoted)
{
    const struct { const char* name; const char* quoted; const char* literal; } cases[] = {
        {"Loja", "[Loja]", "N'Loja'"},
        {"a]b", "[a]]b]", "N'a]b'"},
        {"O'Brien", "[O'Brien]", "N'O''Brien'"},
        {"x]; DROP DATABASE master; --", "[x]]; DROP DATABASE master; --]", "N'x]; DROP DATABASE master; --'"},
        {"", "[]", "N''"},
    };
    // The two quotings double different characters: the bracketed name only "]", the literal only
    // "'". So "a]b" becomes [a]]b] but stays N'a]b', and "O'Brien" is the other way round. The
    // "DROP DATABASE" row stays one name, because its "]" is doubled and no longer ends the
    // bracket.
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteName(QString::fromUtf8(c.name)), QString::fromUtf8(c.quoted)) << c.name;
        EXPECT_EQ(QuoteString(QString::fromUtf8(c.name)), QString::fromUtf8(c.literal)) << c.name;
    }
}

TEST(SqlDmoText, CreateDatabaseStatement)
{
    Database db;
    // Holds both special characters, so each place in the statement shows which quoting it went
    // through.
    db.setName(QStringLiteral("Lo]j'a"));
    auto f = std::make_shared<DBFile>();
    f->setName(QStringLiteral("Lo]j'a"));
    f->setPhysicalName(QStringLiteral("D:\\SQL\\data\\Lo]j'a.mdf"));
    f->setPrimaryFile(true);
    f->setFileGrowthType(SQLDMOGrowth_MB);
    f->setFileGrowth(1);
    // The group is there without being added, and "Primary" comes out as ON PRIMARY.
    db.FileGroups(QStringLiteral("Primary")).addFile(f);
    auto l = std::make_shared<LogFile>();
    l->setName(QStringLiteral("Lo]j'a.log"));
    l->setPhysicalName(QStringLiteral("D:\\SQL\\data\\Lo]j'a.ldf"));
    db.addLogFile(l);
    // CREATE DATABASE takes the bracketed form, NAME and FILENAME the literal form. The log file
    // has no growth set, so it gets no FILEGROWTH clause.
    EXPECT_EQ(CreateDatabaseSql(db),
              QStringLiteral("CREATE DATABASE [Lo]]j'a] ON PRIMARY (NAME = N'Lo]j''a', FILENAME = N'D:\\SQL\\data\\Lo]j''a.mdf', "
                             "FILEGROWTH = 1MB) LOG ON (NAME = N'Lo]j''a.log', FILENAME = N'D:\\SQL\\data\\Lo]j''a.ldf')"));
    db.setCreateForAttach(true);
    EXPECT_TRUE(CreateDatabaseSql(db).endsWith(QStringLiteral(" FOR ATTACH")));
    // Asking for an unknown group throws instead of creating one.
    EXPECT_THROW(db.FileGroups(QStringLiteral("Other")), VBA::Error);
}

TEST(SqlDmoText, FileLists)
{
    const struct { const char* list; QStringList files; } cases[] = {
        {"[C:\\a.mdf];[C:\\a.ldf]", {"C:\\a.mdf", "C:\\a.ldf"}},
        {"[C:\\x]]y.mdf]", {"C:\\x]y.mdf"}},
        {"C:\\plain.mdf", {"C:\\plain.mdf"}},
        {"", {}},
    };
    // Inside brackets "]]" stands for one "]", so "[C:\\x]]y.mdf]" is a single file. A path
    // without brackets is taken whole, and an empty list gives no entries rather than one empty
    // name.
    for (const auto& c : cases) EXPECT_EQ(SplitFileList(QString::fromUtf8(c.list)), c.files) << c.list;
}

class SqlDmoServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before Connect and keeps the test body from running, so no
        // test here meets an unconnected server.
        if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_PORT")) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
        server.Connect(address(), qEnvironmentVariable("VELTRIX_TDS_USER"), qEnvironmentVariable("VELTRIX_TDS_PASSWORD"));
    }
    static QString address() { return QStringLiteral("127.0.0.1,") + qEnvironmentVariable("VELTRIX_TDS_PORT"); }
    SQLServer server;
};

TEST_F(SqlDmoServer, BackupReportsProgressAndErrorsKeepTheirNumbers)
{
    EXPECT_TRUE(server.VerifyConnection());
    EXPECT_EQ(server.Name(), address());
    // The process id keeps parallel runs apart on one server. The "'" and "]" send both quotings
    // through real statements.
    const QString name = QStringLiteral("dmo_t'%1]").arg(QCoreApplication::applicationPid());
    Database db;
    db.setName(name);
    server.addDatabase(db);
    EXPECT_TRUE(server.databaseNames().contains(name));
    const QString root = server.SQLDataRoot();
    // Without a closing backslash, the backup path below can add "\\Backup\\" itself.
    EXPECT_FALSE(root.endsWith(u'\\'));
    Backup b;
    QList<long> seen;
    QString done;
    // With no receiver object the lambda is called directly by the signal, so both locals are
    // filled in when SQLBackup returns.
    QObject::connect(&b, &Backup::PercentComplete, [&](const QString&, long p) { seen << p; });
    QObject::connect(&b, &Backup::Complete, [&](const QString& m) { done = m; });
    b.setDatabase(name);
    b.setFiles(root + QStringLiteral("\\Backup\\") + name + QStringLiteral(".bak"));
    b.setPercentCompleteNotification(5);
    b.setInitialize(true);
    b.SQLBackup(server);
    // One notice for every 5 percent up to 100 makes 100 / 5 = 20. This has to be an ASSERT, since
    // last() on an empty list is not allowed.
    ASSERT_EQ(seen.size(), 20);
    EXPECT_EQ(seen.last(), 100);
    EXPECT_TRUE(done.startsWith(QStringLiteral("BACKUP DATABASE successfully processed"))) << done.toStdString();
    // A second database of the same name: the server's 1801.
    try {
        server.addDatabase(db);
        ADD_FAILURE() << "created twice";
    } catch (const VBA::Error& e) {
        // Server errors arrive as vbObjectError plus the server's own number.
        EXPECT_EQ(e.Number(), vbObjectError + 1801);
        EXPECT_TRUE(e.Description().contains(QStringLiteral("already exists"))) << e.Description().toStdString();
    }
    // Backup into a folder that does not exist: 3201 then 3013, both texts.
    b.setFiles(QStringLiteral("C:\\no\\such\\folder\\x.bak"));
    try {
        b.SQLBackup(server);
        ADD_FAILURE() << "backed up into nowhere";
    } catch (const VBA::Error& e) {
        // The first error gives the number, while the description also carries the text of the
        // later 3013.
        EXPECT_EQ(e.Number(), vbObjectError + 3201);
        EXPECT_TRUE(e.Description().contains(QStringLiteral("terminating abnormally"))) << e.Description().toStdString();
    }
    server.removeDatabase(name);
    EXPECT_FALSE(server.databaseNames().contains(name));
    server.DisConnect();
    EXPECT_FALSE(server.connected());
}

TEST_F(SqlDmoServer, WrongPasswordIsRefused)
{
    // A second object, because the fixture's own is already connected.
    SQLServer other;
    try {
        // Address and user are the ones SetUp connects with, so only the password can be the cause
        // of the refusal.
        other.Connect(address(), qEnvironmentVariable("VELTRIX_TDS_USER"), QStringLiteral("not-the-password"));
        ADD_FAILURE() << "connected with a wrong password";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), vbObjectError + 18456);
        // The message may be shown or logged, so the password tried must not be in it.
        EXPECT_FALSE(e.Description().contains(QStringLiteral("not-the-password")));
    }
    EXPECT_FALSE(other.connected());
}

TEST_F(SqlDmoServer, DatabaseInUseIsNeitherRestoredNorDropped)
{
    const QString name = QStringLiteral("dmo_use%1").arg(QCoreApplication::applicationPid());
    Database db;
    db.setName(name);
    server.addDatabase(db);
    const QString file = server.SQLDataRoot() + QStringLiteral("\\Backup\\") + name + QStringLiteral(".bak");
    Backup b;
    b.setDatabase(name);
    b.setFiles(file);
    b.setInitialize(true);
    // The backup is taken before the second connection opens, so the restores below have a file to
    // read.
    b.SQLBackup(server);
    auto user = ADODB::Connection::create();
    // Opening with the database as Initial Catalog makes it this session's current database, which
    // is what counts as in use.
    user->Open(QStringLiteral("Provider=SQLOLEDB;Data Source=%1;Initial Catalog=%2;User ID=%3;Password=%4")
                   .arg(address(), name, qEnvironmentVariable("VELTRIX_TDS_USER"), qEnvironmentVariable("VELTRIX_TDS_PASSWORD")));
    Restore r;
    r.setDatabase(name);
    r.setFiles(file);
    r.setReplaceDatabase(true);
    // The closures hold references to the locals and run in the loop below, while the second
    // connection is still open. Each operation is refused with a number of its own.
    const struct { const char* what; std::function<void()> run; long number; } cases[] = {
        {"restore", [&] { r.SQLRestore(server); }, 3101},
        {"drop", [&] { server.removeDatabase(name); }, 3702},
        {"detach", [&] { server.DetachDB(name); }, 3703},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.what << " of a database in use";
        } catch (const VBA::Error& e) {
            EXPECT_EQ(e.Number(), vbObjectError + c.number) << c.what << ": " << e.Description().toStdString();
        }
    }
    user->Close();
    // Once nobody uses it, all three work (the server notices the closed connection at once or soon).
    for (int i = 0; i < 50; ++i) {
        try {
            r.SQLRestore(server);
            break;
        } catch (const VBA::Error& e) {
            // Only "still in use" is worth another try; a different error ends the test at once.
            // Fifty tries with 20 ms between them give the server about a second to let go.
            ASSERT_EQ(e.Number(), vbObjectError + 3101);
            QThread::msleep(20);
        }
    }
    server.removeDatabase(name);
    EXPECT_FALSE(server.databaseNames().contains(name));
}

} // namespace
