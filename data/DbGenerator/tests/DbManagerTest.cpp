// The company-database manager and its SQL generator against the TDS test server (skipped without
// VELTRIX_TDS_PORT): create of each kind, exists without regard to case, the structure step on a
// fresh database and again on one with rows, remove, and the numbers, sources and texts of the
// failures.
#include "ADODB.h"
#include "DbManager.h"
#include "SqlGenerator.h"
#include "TableDefinition.h"
#include "VbError.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "TestSupport.h"

using namespace vex_DBGenerator;

namespace {

using TestSupport::Raised;
using TestSupport::raised;

// The part after the comma is the port, the form SQL Server uses in a data source. With the
// variable unset the text ends at the comma, so code that calls this must sit behind the skip in
// SetUp.
QString address() { return QStringLiteral("127.0.0.1,") + qEnvironmentVariable("VELTRIX_TDS_PORT"); }
QString user() { return qEnvironmentVariable("VELTRIX_TDS_USER"); }
QString password() { return qEnvironmentVariable("VELTRIX_TDS_PASSWORD"); }
// A name of this process and this run.
QString unique(const char* stem)
{
    // The counter is shared by all stems, so two names from one process differ even when the stem
    // is the same, and the process id keeps parallel runs on one server apart. In process 4120 the
    // first call with "vxEmp" gives vxEmp4120x1 and a second with "vxEst" gives vxEst4120x2.
    static int next = 0;
    return QString::fromLatin1(stem) + QString::number(QCoreApplication::applicationPid()) + u'x' + QString::number(++next);
}
QString managerFixture(const char* name) { return qEnvironmentVariable("VELTRIX_TEST_DATA") + u'/' + QString::fromLatin1(name); }

// googletest builds a new fixture object for each test, so the manager, the script folder and the
// list of names are not shared between tests. A test's own local connections close when its body
// returns, before TearDown drops the databases; SQL Server refuses to drop one that is in use.
class DbManagerServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but googletest still calls TearDown, which
        // has to cope with there being no server.
        if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_PORT")) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
    }
    void TearDown() override
    {
        // Without a name there is nothing to drop, and no connection is tried. This is the way out
        // after a skip, when opening master would fail.
        if (made.isEmpty()) return;
        auto c = open(QStringLiteral("master"));
        // Names are listed before their databases exist, and some tests remove theirs themselves,
        // so each name is looked up first: DROP DATABASE on a missing one would raise. The const
        // view keeps the loop from detaching the list.
        for (const QString& name : std::as_const(made))
            if (!rows(c, QStringLiteral("SELECT name FROM sys.databases WHERE name = N'%1'").arg(name)).isEmpty())
                c->Execute(QStringLiteral("DROP DATABASE [%1]").arg(name));
    }
    // A copy of a fixture script with some texts replaced, in `dir`.
    QString edited(const char* fixture, std::initializer_list<std::pair<const char*, const char*>> edits, const QTemporaryDir& dir)
    {
        // The fixture is read as raw bytes without text translation, so its CRLF line ends survive
        // and the "\r\n" in the edits can match.
        QFile in(managerFixture(fixture));
        // An ASSERT needs a function that returns void, so this one can only record the failure
        // and go on. The text is then empty, and the checks on the edits fail as well.
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        // Edits run in the order given, each on the result of the one before, and replace every
        // occurrence. An empty list gives a plain copy of the fixture.
        for (const auto& [from, to] : edits) {
            // An edit that matches nothing would leave the script as it was and let the test pass
            // for the wrong reason, so a missing text is a failure that prints what was looked
            // for.
            EXPECT_TRUE(text.contains(from)) << from;
            text.replace(from, to);
        }
        return written(text, dir);
    }
    // Counts the scripts written by this fixture object, whichever folder they go to, so a later
    // script never overwrites an earlier one: w1.sql, then w2.sql.
    int edits_ = 0;
    // A script of these bytes in `dir`.
    QString written(const QByteArray& text, const QTemporaryDir& dir)
    {
        const QString path = dir.filePath(QStringLiteral("w%1.sql").arg(++edits_));
        // The destructor closes the file on return, so the bytes are flushed before the caller
        // hands the path to a manager.
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return path;
    }
    // A company database of this test, dropped at its end.
    QString database(const char* stem)
    {
        // The name is recorded before anything is created, so a test that stops halfway still has
        // its database dropped.
        made << unique(stem);
        return made.last();
    }
    // `mgr` connected to the server, and a company database of this test.
    QString connected(const char* stem)
    {
        // Uses the fixture's own manager, which stays connected until the fixture is destroyed.
        // The tests that start this way do not remove their database and leave that to TearDown.
        EXPECT_TRUE(mgr.ServidorLigar(address(), user(), password()));
        return database(stem);
    }
    DbManager mgr;
    QTemporaryDir scripts;   // the scripts a test writes
    // Names given out by database(), whether or not a database was ever made under them; TearDown
    // works through this list.
    QStringList made;
    // Opens a new connection at each call, independent of any manager, so that results are read
    // from the server and not from the manager's own state. The string comes from the same
    // function the last test checks.
    ADODB::ConnectionPtr open(const QString& db)
    {
        auto c = ADODB::Connection::create();
        c->Open(DbManager::connectionString(QStringLiteral("SQLOLEDB"), address(), db, user(), password()));
        return c;
    }
    // Gives one string for each row, its cells joined by "|", so that a whole result compares with
    // a list of literals. NULL becomes an empty cell and cannot be told from an empty text: A1,
    // Tinta, NULL reads "A1|Tinta|".
    QStringList rows(const ADODB::ConnectionPtr& c, const QString& sql)
    {
        auto rs = c->Execute(sql);
        QStringList out;
        while (!rs->EOF_()) {
            QStringList cells;
            for (long i = 0; i < rs->Fields()->Count(); ++i) {
                const VBA::Variant v = rs->Fields(i)->Value();
                // CStr fails on Null, as in Visual Basic, so Null is handled first. Numbers come
                // out in CStr's regional form, which is why a later test expects "12,5" for 12.5.
                cells << (VBA::IsNull(v) ? QString() : VBA::CStr(v));
            }
            out << cells.join(u'|');
            rs->MoveNext();
        }
        return out;
    }
    QStringList files(const QString& db)
    {
        // Asks master, so it works without a connection to the database itself. Ordering by
        // file_id puts the primary data file first and the log after it, which the callers rely on
        // when they take element 0.
        return rows(open(QStringLiteral("master")),
                    QStringLiteral("SELECT f.name, f.physical_name FROM sys.master_files f JOIN sys.databases d ON d.database_id = f.database_id "
                                   "WHERE d.name = N'%1' ORDER BY f.file_id").arg(db));
    }
};

// The steps build on each other: the database made by the first creation is the one that the
// second finds in its way and the third replaces.
TEST_F(DbManagerServer, CreatesEachKindFindsAndRemoves)
{
    DbManager m;
    ASSERT_TRUE(m.ServidorLigar(address(), user(), password()));
    const QString name = database("vxEmp");
    EXPECT_FALSE(m.EmpresaExiste(name));
    // This kind makes the database alone, so the script path may be empty. The empty folder leads
    // to the default one checked below.
    EXPECT_TRUE(m.EmpresaCriar({}, name, {}, tcSoBaseDados, false));
    // The stems contain lower-case letters, so the upper-case name differs from the stored one and
    // is found only if case is ignored.
    EXPECT_TRUE(m.EmpresaExiste(name.toUpper()));
    // For a name X the logical files are X and X_Log, while the physical ones are X_Data.mdf and
    // X_Log.ldf: the data file has the suffix on disk but not in its logical name.
    EXPECT_EQ(files(name), QStringList({name + QStringLiteral("|C:\\Program Files\\Microsoft SQL Server\\MSSQL\\DATA\\") + name + QStringLiteral("_Data.mdf"),
                                        name + QStringLiteral("_Log|C:\\Program Files\\Microsoft SQL Server\\MSSQL\\DATA\\") + name + QStringLiteral("_Log.ldf")}));

    // a name that exists: creation fails and the structure step does not run
    const Raised again = raised([&] { m.EmpresaCriar({}, name, managerFixture("company.sql"), tcAmbas, false); });
    EXPECT_EQ(again.source, QStringLiteral("Gestor Base Dados: Criar Empresa"));
    // Only the beginning is fixed: after the line break comes the text of the underlying failure,
    // which belongs to the server.
    EXPECT_TRUE(again.description.startsWith(QStringLiteral("Não foi possivel Criar Base de Dados ") + name + QStringLiteral(".\r\n")))
        << again.description.toStdString();
    // The call was given a script and the kind that does both steps, so a table here would mean
    // that the structure step went on after the failed creation.
    EXPECT_TRUE(rows(open(name), QStringLiteral("SELECT name FROM sys.tables")).isEmpty());

    // destroy-if-exists, with a folder given with and without its final "\"
    EXPECT_TRUE(m.EmpresaCriar(QStringLiteral("C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Backup\\"), name, managerFixture("company.sql"), tcAmbas, true));
    // The data file now lies in the folder that was passed, which shows that the old database was
    // dropped and made anew rather than reused.
    EXPECT_EQ(files(name).value(0), name + QStringLiteral("|C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Backup\\") + name + QStringLiteral("_Data.mdf"));
    // Compares the two spellings with each other, so the final "\" is neither doubled nor lost
    // whichever way the caller writes the folder.
    EXPECT_EQ(SqlGenerator::fileFolder(QStringLiteral("D:\\x"), {}), SqlGenerator::fileFolder(QStringLiteral("D:\\x\\"), {}));
    EXPECT_EQ(rows(open(name), QStringLiteral("SELECT name FROM sys.tables ORDER BY name")), QStringList({"Artigos", "Cores"}));

    // This kind is answered with false and not with an error; an exception here would end the test
    // before the removal below.
    EXPECT_FALSE(m.EmpresaCriar({}, name, {}, 3, false));
    EXPECT_TRUE(m.EmpresaRemover(name));
    EXPECT_FALSE(m.EmpresaExiste(name));
    EXPECT_TRUE(m.ServidorDesligar());
}

TEST_F(DbManagerServer, StructureStepRunsAgainKeepingRows)
{
    DbManager m;
    ASSERT_TRUE(m.ServidorLigar(address(), user(), password()));
    const QString name = database("vxEst");
    ASSERT_TRUE(m.EmpresaCriar({}, name, managerFixture("company.sql"), tcAmbas, true));
    auto c = open(name);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.objects WHERE type = 'P' ORDER BY name")), QStringList({"sp_Conta", "sp_Limpa"}));
    c->Execute(QStringLiteral("INSERT INTO Artigos (Codigo, Nome, Preco) VALUES (N'A1', N'Tinta', 12.5)"));

    // newer scripts: one more column and a wider one; then one too narrow for the rows
    QTemporaryDir dir;
    // The first parameter is unnamed and ignored: the names passed at the calls only label them
    // for the reader, and the real file name comes from the counter in written().
    const auto variant = [&](const char*, std::initializer_list<std::pair<const char*, const char*>> edits) {
        return edited("company.sql", edits, dir);
    };
    // Preco is the last column of the table, so the edit has to add the comma after it as well as
    // the new line for Stock.
    const QString newer = variant("newer.sql", {{"[Preco] [money] NULL \r\n", "[Preco] [money] NULL ,\r\n\t[Stock] [int] NULL \r\n"},
                                                {"[Nome] [nvarchar] (60) NULL", "[Nome] [nvarchar] (80) NULL"},
                                                {"N'Artigos da loja'", "N'Artigos e tintas'"}});
    // Three characters cannot hold the stored name "Tinta", which has five, so this script must be
    // refused once that row is there.
    const QString narrow = variant("narrow.sql", {{"[Nome] [nvarchar] (60) NULL", "[Nome] [nvarchar] (3) NULL"}});

    EXPECT_TRUE(m.EmpresaCriar({}, name, managerFixture("company.sql"), tcSoEstrutura, false));
    EXPECT_TRUE(m.EmpresaCriar({}, name, newer, tcSoEstrutura, false));
    c = open(name);
    // The row was inserted before Stock existed, so the new nullable column is NULL in it, seen
    // here as the empty last cell.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT Codigo, Nome, Stock FROM Artigos")), QStringList({"A1|Tinta|"}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = N'Artigos' AND COLUMN_NAME = N'Nome'")),
              QStringList({"80"}));
    // Seventy characters fit the widened column of 80 but not the original 60, so the insert
    // itself proves the new width.
    c->Execute(QStringLiteral("INSERT INTO Artigos (Codigo, Nome) VALUES (N'A2', N'%1')").arg(QString(70, u'x')));
    const Raised refused = raised([&] { m.EmpresaCriar({}, name, narrow, tcSoEstrutura, false); });
    EXPECT_NE(refused.number, 0);
    EXPECT_TRUE(refused.description.contains(QStringLiteral("truncated"))) << refused.description.toStdString();
    c = open(name);
    // Both names are whole, the one of 70 characters too: the refused narrowing cut nothing.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT Codigo, Nome FROM Artigos ORDER BY Codigo")), QStringList({"A1|Tinta", "A2|" + QString(70, u'x')}));
    // the newer generator's script, twice, in the same database
    EXPECT_TRUE(m.EmpresaCriar({}, name, managerFixture("company2016.sql"), tcSoEstrutura, false));
    EXPECT_TRUE(m.EmpresaCriar({}, name, managerFixture("company2016.sql"), tcSoEstrutura, false));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.objects WHERE type = 'P' ORDER BY name")), QStringList({"sp_Conta", "sp_Limpa"}));
    // SQL Server does not drop a database that another session is using, so the test's own
    // connection is released before the removal.
    c.reset();
    EXPECT_TRUE(m.EmpresaRemover(name));
}

TEST_F(DbManagerServer, OlderGeneratorScriptBuildsAFreshDatabaseAndRunsAgain)
{
    DbManager m;
    ASSERT_TRUE(m.ServidorLigar(address(), user(), password()));
    const QString name = database("vxOld");
    const QString script = managerFixture("company2000.sql");
    // The kind for both steps, with replacement allowed, gives the script an empty database, where
    // its guarded drops find nothing to drop.
    ASSERT_TRUE(m.EmpresaCriar({}, name, script, tcAmbas, true));
    auto c = open(name);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.tables ORDER BY name")), QStringList({"Armazens", "Cores"}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.objects WHERE type = 'P'")), QStringList({"sp_Conta"}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = N'Armazens' "
                                     "AND COLUMN_NAME IN (N'Nome', N'Preco') ORDER BY COLUMN_NAME")),
              QStringList({"Nome|nvarchar|NO", "Preco|money|YES"}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.foreign_keys")), QStringList({"FK_Cores_Armazens"}));
    // The warehouse row goes in first because the foreign key of Cores refers to it.
    c->Execute(QStringLiteral("INSERT INTO Armazens (Codigo, Nome, Activo) VALUES (1, N'Central', 1)"));
    c->Execute(QStringLiteral("INSERT INTO Cores (Armazem, [Descrição]) VALUES (1, 'Azul')"));

    // the same script again on the database with rows: the guarded drop now finds the key
    EXPECT_TRUE(m.EmpresaCriar({}, name, script, tcSoEstrutura, false));
    // The join needs the row in each table and the value that links them, so one query shows that
    // the second run lost none of these.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT a.Nome, c.[Descrição] FROM Cores c JOIN Armazens a ON a.Codigo = c.Armazem")),
              QStringList({"Central|Azul"}));
    // One key, neither missing nor doubled, means that the drop was followed by the script's own
    // ADD.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.foreign_keys")), QStringList({"FK_Cores_Armazens"}));
    c.reset();
    EXPECT_TRUE(m.EmpresaRemover(name));
}

// A column whose size changes keeps the collation the script gives it (without COLLATE, ALTER
// COLUMN gives it the database's, which ignores case).
TEST_F(DbManagerServer, AnAlteredColumnKeepsTheScriptsCollation)
{
    const QString name = connected("vxColl");
    // Has to match the fixture's line to the letter, since edited() fails the test when the text
    // is not found. It is used for both scripts, so they differ only in the size.
    const char* morada = "[Morada] [varchar] (120) COLLATE Latin1_General_CI_AS NULL";
    ASSERT_TRUE(mgr.EmpresaCriar({}, name, edited("company2000.sql", {{morada, "[Morada] [varchar] (120) COLLATE Latin1_General_CS_AS NULL"}}, scripts),
                               tcAmbas, true));
    auto c = open(name);
    c->Execute(QStringLiteral("INSERT INTO Armazens (Codigo, Nome, Morada, Activo) VALUES (1, N'Central', 'Rua Alta', 1)"));
    // The stored text is 'Rua Alta'. Under the case-sensitive collation the comparison finds no
    // row and gives 0; if the collation fell back to one that ignores case, the count would be 1.
    const auto sameIgnoringCase = [&] { return rows(c, QStringLiteral("SELECT COUNT(*) FROM Armazens WHERE Morada = 'rua alta'")); };
    // Confirms the case-sensitive start before the change; without it the same check after the
    // change would prove nothing.
    ASSERT_EQ(sameIgnoringCase(), QStringList({"0"}));
    // Only the size differs from the first script, 200 for 120, which forces an ALTER COLUMN on a
    // column whose collation is not the fixture's.
    EXPECT_TRUE(mgr.EmpresaCriar({}, name, edited("company2000.sql", {{morada, "[Morada] [varchar] (200) COLLATE Latin1_General_CS_AS NULL"}}, scripts),
                               tcSoEstrutura, false));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = N'Armazens' "
                                     "AND COLUMN_NAME = N'Morada'")),
              QStringList({"200"}));
    EXPECT_EQ(sameIgnoringCase(), QStringList({"0"}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT Morada FROM Armazens")), QStringList({"Rua Alta"}));
}

// Types that the server reports under another name (sysname as nvarchar(128), rowversion as
// timestamp, and the long forms of the standard names) are the script's: a re-run alters none (a
// timestamp column cannot be altered at all).
TEST_F(DbManagerServer, TypeSynonymsAreNotTakenForChanges)
{
    const QString name = connected("vxSyn");
    const QString path =
        written("CREATE TABLE [dbo].[Registos] (\r\n\t[Codigo] [int] NOT NULL ,\r\n\t[Quem] [sysname] ,\r\n\t[Versao] rowversion ,\r\n"
                "\t[Peso] double precision NULL ,\r\n\t[Taxa] float(24) NULL ,\r\n\t[Idade] integer NULL ,\r\n"
                "\t[Nota] national character varying (40) NULL ,\r\n\t[Valor] dec(9, 2) NULL \r\n) ON [PRIMARY]\r\nGO\r\n",
                scripts);
    ASSERT_TRUE(mgr.EmpresaCriar({}, name, path, tcAmbas, true));
    auto c = open(name);
    const auto columns = [&] {
        return rows(c, QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS "
                                      "WHERE TABLE_NAME = N'Registos' ORDER BY ORDINAL_POSITION"));
    };
    // What the server reports for the types written above: float(24) is real, double precision is
    // float, and sysname and rowversion without NULL are not nullable. This local hides the
    // fixture's list of database names, which keeps its entry for TearDown.
    const QStringList made = {"Codigo|int||NO",   "Quem|nvarchar|128|NO", "Versao|timestamp||NO", "Peso|float||YES",
                              "Taxa|real||YES",   "Idade|int||YES",       "Nota|nvarchar|40|YES", "Valor|decimal||YES"};
    ASSERT_EQ(columns(), made);
    // Quem has to be given because it is NOT NULL. Versao is left out because the server fills a
    // rowversion column itself and refuses an explicit value.
    c->Execute(QStringLiteral("INSERT INTO Registos (Codigo, Quem, Peso) VALUES (1, N'gestor', 2.5)"));
    EXPECT_TRUE(mgr.EmpresaCriar({}, name, path, tcSoEstrutura, false));
    EXPECT_EQ(columns(), made);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT Codigo, Quem FROM Registos")), QStringList({"1|gestor"}));
}

// A key is known by its columns: one that the database has under another name (here the name the
// server gave a key written in the table) is there already and is not added again.
TEST_F(DbManagerServer, AKeyUnderAnotherNameIsNotAddedAgain)
{
    const QString name = connected("vxKey");
    // The first edit writes the key into the column, where it has no name and the server invents
    // one; the second takes out the statement that would add the named key PK_Armazens.
    const QString inTable = edited("company2000.sql",
                                   {{"CREATE TABLE Armazens ([Codigo] [int] NOT NULL ,", "CREATE TABLE Armazens ([Codigo] [int] NOT NULL PRIMARY KEY,"},
                                    {"ALTER TABLE [dbo].[Armazens] WITH NOCHECK ADD \r\n\tCONSTRAINT [PK_Armazens] PRIMARY KEY  CLUSTERED \r\n"
                                     "\t(\r\n\t\t[Codigo]\r\n\t)  ON [PRIMARY] \r\nGO\r\n",
                                     ""}},
                                   scripts);
    ASSERT_TRUE(mgr.EmpresaCriar({}, name, inTable, tcAmbas, true));
    auto c = open(name);
    c->Execute(QStringLiteral("INSERT INTO Armazens (Codigo, Nome, Activo) VALUES (1, N'Central', 1)"));
    // Leaves out the constraint's name, which the server made up and a test cannot predict:
    // section from field 1 turns "name|PK|Codigo" into "PK|Codigo".
    const auto keys = [&] {
        QStringList out;
        for (const QString& k : rows(c, QStringLiteral("SELECT k.name, k.type, c.name FROM sys.key_constraints k JOIN sys.index_columns i ON "
                                                       "i.object_id = k.parent_object_id AND i.index_id = k.unique_index_id JOIN sys.columns c "
                                                       "ON c.object_id = i.object_id AND c.column_id = i.column_id "
                                                       "WHERE k.parent_object_id = OBJECT_ID(N'Armazens')")))
            out << k.section(u'|', 1);
        return out;
    };
    const QStringList one = {"PK|Codigo"};
    ASSERT_EQ(keys(), one);
    // the script that names the key, twice
    EXPECT_TRUE(mgr.EmpresaCriar({}, name, managerFixture("company2000.sql"), tcSoEstrutura, false));
    EXPECT_TRUE(mgr.EmpresaCriar({}, name, managerFixture("company2000.sql"), tcSoEstrutura, false));
    EXPECT_EQ(keys(), one);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT Codigo, Nome FROM Armazens")), QStringList({"1|Central"}));
}

// A guard line before a procedure: the server takes a procedure only as the first statement of
// its batch, and the step drops and makes it whatever the guard says.
TEST_F(DbManagerServer, AGuardedProcedureIsMadeEachRun)
{
    const QString name = connected("vxGuard");
    // The guard is put directly before CREATE PROCEDURE with no GO between them, so the two lines
    // arrive as one statement of the script.
    const QString script = edited("company2000.sql",
                                  {{"CREATE PROCEDURE sp_Conta", "if not exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[sp_Conta]') "
                                                                 "and OBJECTPROPERTY(id, N'IsProcedure') = 1)\r\nCREATE PROCEDURE sp_Conta"}},
                                  scripts);
    ASSERT_TRUE(mgr.EmpresaCriar({}, name, script, tcAmbas, true));
    auto c = open(name);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.objects WHERE type = 'P'")), QStringList({"sp_Conta"}));
    c->Execute(QStringLiteral("INSERT INTO Armazens (Codigo, Nome, Activo) VALUES (1, N'Central', 1)"));
    // This time the procedure exists and the guard's condition is false. The run must neither fail
    // on the existing procedure nor leave the database without it.
    EXPECT_TRUE(mgr.EmpresaCriar({}, name, script, tcSoEstrutura, false));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.objects WHERE type = 'P'")), QStringList({"sp_Conta"}));
}

// An extended property or index whose first line is itself "GO" is kept by the reader with its
// keywords alone: the step runs nothing for it.
TEST_F(DbManagerServer, StatementsEndedOnTheirFirstLineRunNothing)
{
    DbManager m;
    ASSERT_TRUE(m.ServidorLigar(address(), user(), password()));
    const QString name = database("vxGo");
    QTemporaryDir dir;
    // Two statements stop at a GO on their first line, between a normal table and a complete
    // extended property. Sent as bare keywords, CREATE INDEX would be a syntax error and the
    // creation below would raise.
    const QString path = written("CREATE TABLE [dbo].[T] (\r\n\t[a] [int] NULL \r\n) ON [PRIMARY]\r\nGO\r\n\r\n"
                                 "exec sp_addextendedproperty GO\r\n"
                                 "CREATE INDEX GO\r\n"
                                 "exec sp_addextendedproperty N'MS_Description', N'T', N'user', N'dbo', N'table', N'T'\r\nGO\r\n",
                                 dir);
    ASSERT_TRUE(m.EmpresaCriar({}, name, path, tcAmbas, true));
    auto c = open(name);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.tables")), QStringList({"T"}));
    c.reset();
    EXPECT_TRUE(m.EmpresaRemover(name));
}

// Newer scripts run on a database with rows: each reaches the script's definition and keeps the rows.
TEST_F(DbManagerServer, ReRunsReachTheScriptKeepingRows)
{
    DbManager m;
    ASSERT_TRUE(m.ServidorLigar(address(), user(), password()));
    const QString name = database("vxRerun");
    QTemporaryDir dir;
    // Every script starts from the unchanged fixture, so edits do not add up from one step to the
    // next: the later scripts know nothing of Stock and Zona, although the database already has
    // them.
    const auto script = [&](std::initializer_list<std::pair<const char*, const char*>> edits) { return edited("company2000.sql", edits, dir); };
    ASSERT_TRUE(m.EmpresaCriar({}, name, script({}), tcAmbas, true));
    auto c = open(name);
    c->Execute(QStringLiteral("INSERT INTO Armazens (Codigo, Nome, Activo, Desconto, Chave) VALUES (1, N'Central', 1, 12.5, 0x0102)"));
    // 999.99 is the largest value that decimal(5, 2) holds, so this row is the one that no smaller
    // precision can take.
    c->Execute(QStringLiteral("INSERT INTO Armazens (Codigo, Nome, Activo, Desconto) VALUES (2, N'Norte', 0, 999.99)"));
    c->Execute(QStringLiteral("INSERT INTO Cores (Armazem, [Descrição]) VALUES (2, 'Azul')"));
    // and ten times a usual table's rows besides, in one batch
    QStringList many;
    for (int i = 0; i < 500; ++i) many << QStringLiteral("INSERT INTO Cores (Armazem, [Descrição]) VALUES (1, 'c%1')").arg(i);
    c->Execute(many.join(QStringLiteral(";\r\n")));
    const auto cores = [&] { return rows(c, QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT [Descrição]) FROM Cores")); };
    // The 500 rows of the batch and 'Azul' make 501, and all texts differ, so the distinct count
    // also shows a row that was lost and another that was doubled.
    const QStringList allCores = {"501|501"};
    ASSERT_EQ(cores(), allCores);
    // Gives the one row that describes a column, or an empty string when there is no such column,
    // so a missing column fails the comparison instead of reading past the list.
    const auto column = [&](const char* col) {
        return rows(c, QStringLiteral("SELECT DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, IS_NULLABLE FROM "
                                      "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = N'Armazens' AND COLUMN_NAME = N'%1'").arg(QLatin1StringView(col)))
            .value(0);
    };
    const auto defaults = [&] {
        return rows(c, QStringLiteral("SELECT d.name, c.name, d.definition FROM sys.default_constraints d JOIN sys.columns c ON "
                                      "c.object_id = d.parent_object_id AND c.column_id = d.parent_column_id ORDER BY c.name"));
    };
    const QStringList kept = {"1|Central|12,5", "2|Norte|999,99"};
    const auto armazens = [&] { return rows(c, QStringLiteral("SELECT Codigo, Nome, Desconto FROM Armazens ORDER BY Codigo")); };

    // the same script again: the unbracketed table and procedure names are found
    EXPECT_TRUE(m.EmpresaCriar({}, name, script({}), tcSoEstrutura, false));
    EXPECT_EQ(armazens(), kept);

    // a NOT NULL column whose default comes later, named and unnamed
    const QString notNull = script({{"[Activo] [bit] NOT NULL \r\n", "[Activo] [bit] NOT NULL ,\r\n\t[Stock] [int] NOT NULL ,\r\n"
                                                                      "\t[Zona] [nvarchar] (10) NOT NULL \r\n"},
                                     {"CONSTRAINT [DF_Armazens_Activo] DEFAULT (1) FOR [Activo],",
                                      "CONSTRAINT [DF_Armazens_Activo] DEFAULT (1) FOR [Activo],\r\n\tCONSTRAINT [DF_Armazens_Stock] DEFAULT (5) FOR [Stock],"},
                                     {"\r\n CREATE  INDEX", "\r\nALTER TABLE [dbo].[Armazens] ADD DEFAULT (N'Sul') FOR [Zona]\r\nGO\r\n\r\n CREATE  INDEX"}});
    EXPECT_TRUE(m.EmpresaCriar({}, name, notNull, tcSoEstrutura, false));
    // Both rows were there before the columns, so the values can only come from the defaults.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT Codigo, Stock, Zona FROM Armazens ORDER BY Codigo")), QStringList({"1|5|Sul", "2|5|Sul"}));
    EXPECT_EQ(column("Stock"), QStringLiteral("int||||NO"));
    // again: the unnamed default is there already
    EXPECT_TRUE(m.EmpresaCriar({}, name, notNull, tcSoEstrutura, false));
    // The server names an unnamed default itself, so it has to be recognised by its column. The
    // filter matches the middle field of "name|column|definition", and a column can carry just one
    // default.
    EXPECT_EQ(defaults().filter(QStringLiteral("|Zona|")).size(), 1);

    // wider precision and binary length; changed default, check and foreign key
    const QString changed = script({{"[decimal](5, 2)", "[decimal](9, 3)"},
                                    {"[Preco] [money] NULL", "[Preco] [decimal](12, 4) NULL"},
                                    {"[binary] (8)", "[binary] (16)"},
                                    {"DEFAULT (0) FOR [Preco]", "DEFAULT (1.5) FOR [Preco]"},
                                    {"CHECK ([Desconto] >= 0)", "CHECK ([Desconto] >= -1)"},
                                    {"\t)\r\nGO\r\n\r\nSET QUOTED", "\t) ON DELETE CASCADE\r\nGO\r\n\r\nSET QUOTED"}});
    EXPECT_TRUE(m.EmpresaCriar({}, name, changed, tcSoEstrutura, false));
    EXPECT_EQ(armazens(), kept);
    EXPECT_EQ(column("Desconto"), QStringLiteral("decimal||9|3|YES"));
    EXPECT_EQ(column("Chave"), QStringLiteral("binary|16|||YES"));
    EXPECT_EQ(column("Preco"), QStringLiteral("decimal||12|4|YES"));
    EXPECT_TRUE(defaults().contains(QStringLiteral("DF_Armazens_Preco|Preco|(1.5)"))) << defaults().join(u' ').toStdString();
    const QStringList checks = rows(c, QStringLiteral("SELECT name, definition FROM sys.check_constraints"));
    ASSERT_EQ(checks.size(), 1);
    // The server stores a check in its own spelling of brackets and parentheses, so both sides are
    // compared in normalised form. The constraint's name goes through the same function, hence its
    // lower case.
    EXPECT_EQ(normalisedExpression(checks[0]), QStringLiteral("ck_armazens_desconto|desconto>=-1")) << checks[0].toStdString();
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name, delete_referential_action_desc FROM sys.foreign_keys")),
              QStringList({"FK_Cores_Armazens|CASCADE"}));

    // a precision the rows do not fit: the server's error, every row kept
    const Raised narrow = raised([&] { m.EmpresaCriar({}, name, script({{"[decimal](5, 2)", "[decimal](4, 2)"}}), tcSoEstrutura, false); });
    EXPECT_TRUE(narrow.description.contains(QStringLiteral("Arithmetic overflow"))) << narrow.description.toStdString();
    EXPECT_EQ(armazens(), kept);
    // The column keeps what the preceding successful run gave it, not the (5, 2) of the fixture.
    EXPECT_EQ(column("Desconto"), QStringLiteral("decimal||9|3|YES"));
    EXPECT_EQ(cores(), allCores);
    // the check dropped to alter the column is back
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.check_constraints")), QStringList({"CK_Armazens_Desconto"}));
}

// A column under an index or a key: the server refuses to alter it (5074, then 4922), so the
// step drops the index, the key and the foreign keys that reference the key, alters the column
// and makes them all again; the rows stay.
TEST_F(DbManagerServer, AColumnUnderAnIndexOrAKeyIsAlteredWithThemMadeAgain)
{
    const QString name = connected("vxIdx");
    ASSERT_TRUE(mgr.EmpresaCriar({}, name, edited("company2000.sql", {}, scripts), tcAmbas, true));
    auto c = open(name);
    // The value 7 links the two rows, so that the join at the end can show both the key and the
    // reference carried over to the new type.
    c->Execute(QStringLiteral("INSERT INTO Armazens (Codigo, Nome, Activo) VALUES (7, N'Central', 1)"));
    c->Execute(QStringLiteral("INSERT INTO Cores (Armazem, [Descrição]) VALUES (7, 'Azul')"));
    // What the server does with a bare ALTER COLUMN there.
    ADODB::ConnectionPtr direct = open(name);
    bool refused = false;
    try {
        direct->Execute(QStringLiteral("ALTER TABLE Armazens ALTER COLUMN Nome nvarchar(80) NOT NULL"));
    } catch (const VBA::Error&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    // One refused statement leaves two errors: the first names the object that depends on the
    // column, here the index, and the second says that the ALTER failed. Code that looks for the
    // cause must therefore read the first.
    QList<long> natives;
    for (long i = 0; i < direct->Errors()->Count(); ++i) natives << direct->Errors()->Item(i)->NativeError();
    EXPECT_EQ(natives, (QList<long>{5074, 4922}));
    EXPECT_TRUE(direct->Errors()->Item(0)->Description().contains(QStringLiteral("IX_Armazens_Nome")));

    // Nome lies under the index, Codigo under the primary key, and Armazem refers to Codigo. The
    // last two change together because a foreign key needs the same type on both sides.
    ASSERT_TRUE(mgr.EmpresaCriar({}, name, edited("company2000.sql", {{"[Nome] [nvarchar] (60)", "[Nome] [nvarchar] (80)"},
                                                                     {"[Codigo] [int] NOT NULL", "[Codigo] [bigint] NOT NULL"},
                                                                     {"[Armazem] [int] NOT NULL", "[Armazem] [bigint] NOT NULL"}}, scripts),
                                 tcSoEstrutura, false));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                                     "COLUMN_NAME IN (N'Nome', N'Codigo', N'Armazem') ORDER BY COLUMN_NAME")),
              QStringList({"Armazem|bigint|", "Codigo|bigint|", "Nome|nvarchar|80"}));
    // Lists the index behind the primary key as well as the plain one, each with its column, so an
    // index made again on the wrong column would show.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT i.name, c.name FROM sys.indexes i JOIN sys.index_columns ic ON ic.object_id = i.object_id "
                                     "AND ic.index_id = i.index_id JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
                                     "WHERE i.object_id = OBJECT_ID(N'Armazens') ORDER BY i.name")),
              QStringList({"IX_Armazens_Nome|Nome", "PK_Armazens|Codigo"}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT name FROM sys.foreign_keys")), QStringList({"FK_Cores_Armazens"}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT a.Codigo, a.Nome, k.Armazem FROM Armazens a JOIN Cores k ON k.Armazem = a.Codigo")),
              QStringList({"7|Central|7"}));
}

// The first blocks need no database; the later ones share one name and depend on order: at first
// it does not exist, then the failing script leaves it created, and the last script runs on it.
TEST_F(DbManagerServer, FailuresCarryNumbersSourcesAndTexts)
{
    const QString name = database("vxErr");
    {
        DbManager m;   // not connected
        const Raised r = raised([&] { m.EmpresaCriar({}, name, {}, tcSoBaseDados, false); });
        EXPECT_EQ(r.number, 55000);
        EXPECT_EQ(r.source, QStringLiteral("Gestor Base Dados: Criar Empresa"));
        // The manager puts its own sentence before the inner text, separated by ".\r\n".
        // EmpresaExiste below passes on the same inner text without such a prefix.
        EXPECT_EQ(r.description, QStringLiteral("Não foi possivel Criar Base de Dados ") + name + QStringLiteral(".\r\nNão foi feita ligação ao servidor."));
        const Raised e = raised([&] { m.EmpresaExiste(name); });
        EXPECT_EQ(e.number, 55000);
        EXPECT_EQ(e.source, QStringLiteral("Gestor Base Dados: Verificar existência de Empresa"));
        EXPECT_EQ(e.description, QStringLiteral("Não foi feita ligação ao servidor."));
    }
    {
        // Calls the generator directly, so the source is its own and not the one that the manager
        // sets on its errors.
        SqlGenerator g;
        const Raised r = raised([&] { g.DbRemover(name); });
        EXPECT_EQ(r.number, 55000);
        EXPECT_EQ(r.source, QStringLiteral("SQL Generator: DbRemover"));
    }
    {
        DbManager m;   // wrong password: the stored values stay empty
        const Raised r = raised([&] { m.ServidorLigar(address(), user(), password() + QStringLiteral("x")); });
        EXPECT_NE(r.number, 0);
        EXPECT_EQ(r.source, QStringLiteral("Gestor Base Dados: Ligar ao Servidor"));
        EXPECT_TRUE(r.description.startsWith(QStringLiteral("Não foi possivel ligar ao Servidor ") + address() + QStringLiteral(".\r\n")));
        EXPECT_TRUE(r.description.contains(QStringLiteral("Login failed"))) << r.description.toStdString();
    }
    {
        DbManager m;   // no server on that port
        const Raised r = raised([&] { m.ServidorLigar(QStringLiteral("127.0.0.1,1"), user(), password()); });
        EXPECT_NE(r.number, 0);
        EXPECT_EQ(r.source, QStringLiteral("Gestor Base Dados: Ligar ao Servidor"));
    }
    // Held by pointer so that the manager can be destroyed before the test ends; `m` refers to the
    // same object and must not be used after the reset below.
    auto held = std::make_unique<DbManager>();
    DbManager& m = *held;
    ASSERT_TRUE(m.ServidorLigar(address(), user(), password()));
    // structure only on a database that does not exist: the statement connection fails
    const Raised open = raised([&] { m.EmpresaCriar({}, name, managerFixture("company.sql"), tcSoEstrutura, false); });
    EXPECT_NE(open.number, 0);
    EXPECT_EQ(open.source, QStringLiteral("Gestor Base Dados: Criar Empresa"));
    // a failing statement: the provider's text, a blank and its name
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.sql"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first statement is valid and the second is malformed, so the failure comes in the middle
    // of the structure step, with the database already made.
    f.write("CREATE TABLE [T] (a int)\r\nGO\r\nCREATE TABLE [U] (a nosuchtype(\r\nGO\r\n");
    // Closed by hand because `f` lives to the end of the test, and the bytes must be on disk
    // before the manager reads the script.
    f.close();
    const Raised stmt = raised([&] { m.EmpresaCriar({}, name, bad, tcAmbas, true); });
    EXPECT_NE(stmt.number, 0);
    EXPECT_EQ(stmt.source, QStringLiteral("Gestor Base Dados: Criar Empresa"));
    EXPECT_TRUE(stmt.description.endsWith(QStringLiteral(" Microsoft OLE DB Provider for SQL Server"))) << stmt.description.toStdString();
    // a script from which nothing is taken is no built database
    const QString empty = dir.filePath(QStringLiteral("empty.sql"));
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    // The statement is valid SQL, but in lower case, and the reader takes nothing from it. The
    // step must then raise instead of reporting success for an empty result.
    e.write("create table t (a int)\nGO\n");
    e.close();
    EXPECT_NE(raised([&] { m.EmpresaCriar({}, name, empty, tcSoEstrutura, false); }).number, 0);
    // the failed step left its connection open until the manager goes
    held.reset();
    DbManager other;
    ASSERT_TRUE(other.ServidorLigar(address(), user(), password()));
    EXPECT_TRUE(other.EmpresaRemover(name));
}

// A plain TEST without the fixture: it builds and parses text alone, so it also runs where there
// is no server.
TEST(DbManager, ConnectionStringOfTheStructureStep)
{
    // The comparison is exact, down to the blank after the last semicolon, which the form without
    // a user does not have.
    EXPECT_EQ(DbManager::connectionString(QStringLiteral("SQLOLEDB"), QStringLiteral("srv"), QStringLiteral("Emp"), QStringLiteral("sa"), QStringLiteral("pw")),
              QStringLiteral("Provider=SQLOLEDB;Data Source=srv;Initial Catalog=Emp;User Id=sa;Password=pw; "));
    // With user and password both empty the string asks for Windows authentication instead of
    // carrying empty credentials.
    EXPECT_EQ(DbManager::connectionString(QStringLiteral("SQLOLEDB"), QStringLiteral("srv"), QStringLiteral("Emp"), {}, {}),
              QStringLiteral("Provider=SQLOLEDB;Data Source=srv;Initial Catalog=Emp;Integrated Security=SSPI;"));
    // a password with a semicolon stays one value
    const auto parts = ADODB::ConnectionStringParts::parse(DbManager::connectionString(
        QStringLiteral("SQLOLEDB"), QStringLiteral("srv"), QStringLiteral("Emp"), QStringLiteral("sa"), QStringLiteral("a;Initial Catalog=x")));
    EXPECT_EQ(parts.value(QStringLiteral("Password")), QStringLiteral("a;Initial Catalog=x"));
    EXPECT_EQ(parts.value(QStringLiteral("Initial Catalog")), QStringLiteral("Emp"));
}

} // namespace
