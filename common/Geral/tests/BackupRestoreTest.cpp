// Backup and restore against the TDS test server (skipped without VELTRIX_TDS_PORT): a database
// whose name holds "]" and "'" goes to a file whose name holds "'" and comes back, which only
// works when both reach the server as parameter values; a second backup replaces the first; the
// connection is left in master; a restore while another connection uses the database shows the
// box and gives False (server error 3101).
#include "ADODB.h"
#include "CDataAccess.h"
#include "CL_Backup_and_Restores.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "Variant.h"
#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace vex_geral;

namespace {

// The path as the server knows it. The tests reach the same file through hostFile.
const QString kBackupFolder = QStringLiteral("C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Backup\\");

// The multi-argument arg fills the four places in one pass, so a "%2" inside a value is not taken
// for a place. The values go in unquoted: one holding ";" would end its key early.
QString connect(const QString& db) {
    return QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=%2;User Id=%3;Password=%4; ")
        .arg(qEnvironmentVariable("VELTRIX_TDS_PORT"), db, qEnvironmentVariable("VELTRIX_TDS_USER"),
             qEnvironmentVariable("VELTRIX_TDS_PASSWORD"));
}

// Bracket quoting for statements that take no parameter for a name: only "]" needs doubling, so
// vx]Bk'7 becomes [vx]]Bk'7] and the apostrophe stays as it is.
QString quoted(QString name) { return u'[' + name.replace(u']', QStringLiteral("]]")) + u']'; }

// Maps a server path to the file the test server keeps for it: lower case, "/" for "\", and the
// colon dropped by joining left(1) and mid(2). "C:\Dir\X.bak" gives "<state>/fs/c/dir/x.bak".
QString hostFile(const QString& winPath) {
    QString p = winPath.toLower();
    p.replace(u'\\', u'/');
    return qEnvironmentVariable("VELTRIX_TDS_STATE") + QStringLiteral("/fs/") + p.left(1) + p.mid(2);
}

// Counts the marker of a backup set in the raw file, so an appended backup would give 2. -1 means
// the file could not be opened, which keeps it apart from a file with no set.
int backupSets(const QString& winPath) {
    QFile f(hostFile(winPath));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return int(f.readAll().count("VXTDSBAK"));
}

class BackupRestore : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before da is made. TearDown still runs and relies on da being null
        // then.
        if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_PORT")) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
        // The process id keeps two test programs running at once on the same server from sharing a
        // database or a file.
        name = QStringLiteral("vx]Bk'%1").arg(QCoreApplication::applicationPid());
        file = kBackupFolder + QStringLiteral("vx'bk%1.bak").arg(QCoreApplication::applicationPid());
        da = std::make_shared<VeltrixDataAccess::CDataAccess>();
        ASSERT_TRUE(da->OpenConnection(connect(QStringLiteral("master"))));
        try {
            // Clears what a broken run with the same process id may have left. When the drop
            // fails, as for a database that is not there, the error is swallowed.
            da->ExecQuery({}, QStringLiteral("DROP DATABASE ") + quoted(name));
        } catch (const VBA::Error&) {
        }
        da->ExecQuery({}, QStringLiteral("CREATE DATABASE ") + quoted(name));
        // Table t has to be created inside the new database, so the connection moves there and
        // goes back to master afterwards. Staying would keep the database in use.
        da->ExecQuery({}, QStringLiteral("USE ") + quoted(name));
        da->ExecQuery({}, QStringLiteral("CREATE TABLE t (n INT)"));
        da->ExecQuery({}, QStringLiteral("INSERT INTO t (n) VALUES (1)"));
        da->ExecQuery({}, QStringLiteral("USE master"));
    }
    void TearDown() override {
        if (!da) return;
        try {
            // A test may stop while the connection is still in the database, and a database in use
            // cannot be dropped.
            da->ExecQuery({}, QStringLiteral("USE master"));
            da->ExecQuery({}, QStringLiteral("DROP DATABASE ") + quoted(name));
        } catch (const VBA::Error&) {
        }
        QFile::remove(hostFile(file));
    }
    // Rows of the table, through a connection of its own that is closed again.
    long rows() {
        auto c = ADODB::Connection::create();
        c->Open(connect(name));
        auto rs = c->Execute(QStringLiteral("SELECT COUNT(*) FROM t"));
        const long n = VBA::CLng(rs->Fields(0)->Value());
        rs->Close();
        // Left open, this connection would count as another user of the database and make the next
        // Restore fail.
        c->Close();
        return n;
    }
    // Runs on the connection of da itself, unlike rows(), so DB_NAME() tells where Backups left
    // it.
    QString scalar(const QString& sql) {
        ADODB::RecordsetPtr rs;
        da->GetRecordset({}, sql, rs);
        return VBA::CStr(rs->Fields(0)->Value());
    }

    QString name, file;
    std::shared_ptr<VeltrixDataAccess::CDataAccess> da;
};

TEST_F(BackupRestore, BackupAndRestoreBindTheirNamesAndLeaveTheConnectionInMaster) {
    Ui::ScriptedServices ui;
    // Starting outside master makes the DB_NAME() check below mean something: Backups has to do
    // the switch itself.
    da->ExecQuery({}, QStringLiteral("USE ") + quoted(name));
    CL_Backup_and_Restores b;
    b.LigacaoDados = da;
    // The blanks around both values must be dropped on the way to the server: backupSets looks for
    // the file under the unpadded path.
    b.BaseDados = QStringLiteral("  ") + name + QStringLiteral(" ");
    b.FichBak = QStringLiteral(" ") + file + QStringLiteral("  ");
    EXPECT_TRUE(b.Backups());
    EXPECT_EQ(scalar(QStringLiteral("SELECT DB_NAME()")), QStringLiteral("master"));
    EXPECT_EQ(backupSets(file), 1);
    EXPECT_TRUE(b.Backups());
    EXPECT_EQ(backupSets(file), 1) << "a second backup replaces the first";

    // Restore also starts from inside the database, so it has to leave it first or its own
    // connection would be in the way.
    da->ExecQuery({}, QStringLiteral("USE ") + quoted(name));
    da->ExecQuery({}, QStringLiteral("DELETE FROM t"));
    // Proves the table is empty, so the 1 after Restore can only come from the backup.
    ASSERT_EQ(rows(), 0);
    EXPECT_TRUE(b.Restore());
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(ui.msg->asked.isEmpty());
}

TEST_F(BackupRestore, RestoreOfADatabaseInUseShowsTheBoxAndGivesFalse) {
    Ui::ScriptedServices ui;
    CL_Backup_and_Restores b;
    b.LigacaoDados = da;
    b.BaseDados = name;
    b.FichBak = file;
    ASSERT_TRUE(b.Backups());

    // An open second connection is enough to block the restore; it needs to run no statement.
    VeltrixDataAccess::CDataAccess other;
    ASSERT_TRUE(other.OpenConnection(connect(name)));
    EXPECT_FALSE(b.Restore());
    ASSERT_EQ(ui.msg->asked.size(), 1);
    EXPECT_EQ(ui.msg->asked[0].prompt, QStringLiteral("Não foi possivel repor a cópia de segurança !\r\n"
                                                      "Verifique se existe mais alguem a utilizar a base de dados"));
    EXPECT_EQ(ui.msg->asked[0].title, QStringLiteral("Reposição de base de dados"));
    EXPECT_EQ(ui.msg->asked[0].style, Ui::vbCritical);
    other.CloseConnection();
}

TEST_F(BackupRestore, FailuresOfBackupReachTheCallerAndAMissingConnectionFailsBoth) {
    Ui::ScriptedServices ui;
    CL_Backup_and_Restores b;
    b.BaseDados = name;
    b.FichBak = file;
    // 91 is VB's "Object variable or With block variable not set". Backups lets it out, while
    // Restore turns the missing connection into its box and False, hence exactly one box here.
    EXPECT_VB_ERROR(b.Backups(), 91);
    EXPECT_FALSE(b.Restore());
    EXPECT_EQ(ui.msg->asked.size(), 1);

    b.LigacaoDados = da;
    // This error comes from the server, not from the class. The box count stays at the 1 left by
    // Restore above.
    b.FichBak = QStringLiteral("C:\\no such folder\\x.bak");
    const TestSupport::Raised r = TestSupport::raised([&] { b.Backups(); });
    EXPECT_NE(r.number, 0);
    EXPECT_TRUE(r.description.contains(QStringLiteral("Cannot open backup device"))) << r.description.toStdString();
    EXPECT_EQ(ui.msg->asked.size(), 1) << "a backup shows no box of its own";
}

} // namespace
