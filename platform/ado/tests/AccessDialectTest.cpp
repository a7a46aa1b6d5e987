// The "Access" provider: Access SQL on SQLite files, Access column types, file and password checks.
#include "AccessSql.h"
#include "ConnectionImpl.h"
#include "AdoTestSupport.h"
#include "PeakMemory.h"
#include <sqlite3.h>

using namespace ADODB;
using namespace AdoTest;

namespace {

// Gives each test a database of its own in a temporary folder. Tests that play another program
// open the same file, path(), through the plain SQLite API. The members' order matters: conn is
// destroyed before dir, so the connection goes before its folder is removed.
class Access : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        conn = SqliteBackend::open(dir.path());
    }
    // Evaluates an expression without a table, so a result depends on the expression translation
    // and the provider's functions alone.
    VBA::Variant eval(const QString& expr) { return scalar(conn, QStringLiteral("SELECT ") + expr + QStringLiteral(" AS v")); }
    QString path() const { return dir.filePath(QStringLiteral("test.mdb")); }

    QTemporaryDir dir;
    ConnectionPtr conn;
};

TEST_F(Access, ExpressionsFollowAccessSql)
{
    const VBA::Variant null = VBA::Variant::Null();
    // The operators' binding shows in the results: & is weaker than +, so 'n' & 1 + 2 is "n3" and
    // 1 + 2 & 'x' is "3x". Null joins as empty text unless both sides are Null. Round takes halves
    // to the even digit, so 2.5 gives 2, 3.5 gives 4 and 0.125 gives 0.12. IIf must not evaluate
    // the branch it leaves out, or the 1 / 0 case would fail.
    const struct { const char* expr; VBA::Variant expected; } cases[] = {
        {"#01/31/2024#", VBA::DateSerial(2024, 1, 31)},
        {"#2024-01-31 10:05:00#", VBA::Date{VBA::DateSerial(2024, 1, 31).serial + (10 * 60 + 5) / 1440.0}},
        {"'a' & 'b'", QStringLiteral("ab")},
        {"'a' & Null", QStringLiteral("a")},
        {"Null & Null", null},
        {"1 + 2 & 'x'", QStringLiteral("3x")},
        {"'n' & 1 + 2", QStringLiteral("n3")},
        {"'x' & IIf(1 = 1, 'y', 'z') & 'w'", QStringLiteral("xyw")},
        {"True", -1},
        {"False", 0},
        {"IIf(1 > 2, 'yes', 'no')", QStringLiteral("no")},
        {"IIf(Null, 1, 2)", 2},
        {"IIf(0 = 0, 1, 1 / 0)", 1},
        {"Chr(65) & Chr(128)", QStringLiteral("A€")},
        {"Nz(Null, 'd')", QStringLiteral("d")},
        {"Nz('v', 'd')", QStringLiteral("v")},
        {"Len('abc')", 3},
        {"Len(Null)", null},
        {"Mid('abcdef', 2, 3)", QStringLiteral("bcd")},
        {"Mid('abcdef', 4)", QStringLiteral("def")},
        {"Left('abc', 2)", QStringLiteral("ab")},
        {"Right('abc', 2)", QStringLiteral("bc")},
        {"UCase('ação')", QStringLiteral("AÇÃO")},
        {"LCase('AÇÃO')", QStringLiteral("ação")},
        {"Trim('  x  ')", QStringLiteral("x")},
        {"Round(2.5)", 2.0},
        {"Round(3.5)", 4.0},
        {"Round(0.125, 2)", 0.12},
        {"7 / 2", 3.5},
        {"2 * 6 / 4", 3.0},
        {"7 \\ 2", 3},
        {"7 Mod 3", 1},
        {"Year(#12/31/1999#)", 1999},
        {"InStr('abcabc', 'C')", 3},
        {"\"double quoted\"", QStringLiteral("double quoted")},
    };
    for (const auto& c : cases) {
        VBA::Variant v;
        ASSERT_NO_THROW(v = eval(QString::fromUtf8(c.expr))) << c.expr;
        // Doubles are compared by value within rounding, whatever the type of the other side. The
        // rest must match through the Variant's own comparison.
        if (c.expected.varType() == VBA::vbDouble || v.varType() == VBA::vbDouble)
            EXPECT_DOUBLE_EQ(VBA::CDbl(v), VBA::CDbl(c.expected)) << c.expr;
        else
            EXPECT_EQ(v, c.expected) << c.expr << " gave " << VBA::DisplayText(v).toStdString();
    }
}

TEST_F(Access, NowAndDateAreDates)
{
    const VBA::Variant now = eval(QStringLiteral("Now()"));
    const VBA::Variant today = eval(QStringLiteral("Date()"));
    EXPECT_EQ(now.varType(), VBA::vbDate);
    EXPECT_EQ(today, VBA::Variant(VBA::Today()));
    // Serials count days, so 10 / 86400 allows ten seconds between the query and this line.
    EXPECT_LT(std::fabs(VBA::CDate(now).serial - VBA::Now().serial), 10.0 / 86400);
}

// SQLite by itself gives NULL for a division by zero, so the provider has to raise the error.
TEST_F(Access, DivisionByZeroIsAnError)
{
    QString text;
    EXPECT_EQ(errorOf([&] { eval(QStringLiteral("1 / 0")); }, &text), Provider::Syntax);
    EXPECT_TRUE(text.contains(QStringLiteral("Division by zero")));
    exec(conn, QStringLiteral("CREATE TABLE n (a LONG, b LONG)"));
    exec(conn, QStringLiteral("INSERT INTO n VALUES (1, 0)"));
    // Here the zero comes from a row, so the check cannot rest on seeing a literal 0 in the SQL
    // text.
    EXPECT_EQ(errorOf([&] { scalar(conn, QStringLiteral("SELECT a / b FROM n")); }), Provider::Syntax);
}

TEST_F(Access, TextComparesAndSortsWithoutRegardToCase)
{
    exec(conn, QStringLiteral("CREATE TABLE t (name TEXT(10))"));
    // Accented and mixed-case names go in out of order. SQLite's own NOCASE folds ASCII letters
    // only and would miss 'á' for "Á".
    for (const char* n : {"b", "Á", "C", "a"}) exec(conn, QStringLiteral("INSERT INTO t VALUES ('%1')").arg(QString::fromUtf8(n)));
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM t WHERE name = 'B'"))), 1);
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM t WHERE name = 'á'"))), 1);
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM t WHERE name LIKE 'c%'"))), 1);
    auto rs = conn->Execute(QStringLiteral("SELECT TOP 3 name FROM t ORDER BY name"));
    QStringList order;
    for (; !rs->EOF_(); rs->MoveNext()) order << VBA::CStr(rs->value(QStringLiteral("name")));
    // A plain byte order would put "C" before "a" and "b". "Á" sorts after the other three and so
    // falls outside the TOP 3.
    EXPECT_EQ(order, (QStringList{"a", "b", "C"}));
}

// Names compare without regard to case in every letter, as the Access engine compares them; a
// name that matches nothing is the provider's error, never a string that matches no row.
TEST_F(Access, NamesCompareCaseBlindInEveryLetterAndAnUnknownNameIsAnError)
{
    exec(conn, QStringLiteral("CREATE TABLE Artigos ([Código] TEXT(10), [Descrição] TEXT(20))"));
    exec(conn, QStringLiteral("INSERT INTO Artigos VALUES ('A1', 'Tinta')"));
    // SQLite folds just ASCII letters in identifiers, so [CÓDIGO] finds Código only if the
    // provider matches the names. The forms cover brackets, no brackets and a table prefix, and
    // each is used in a SELECT and in an UPDATE.
    for (const char* name : {"[Código]", "[código]", "[CÓDIGO]", "CÓDIGO", "artigos.[CÓDIGO]"}) {
        const QString n = QString::fromUtf8(name);
        EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM ARTIGOS WHERE %1 = 'A1'").arg(n))), 1) << name;
        exec(conn, QStringLiteral("UPDATE Artigos SET [DESCRIÇÃO] = 'Verniz' WHERE %1 = 'A1'").arg(n));
    }
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT [descrição] FROM Artigos")), VBA::Variant(QStringLiteral("Verniz")));
    // Case is ignored but accents are not: [Codigo] is a different name from [Código]. The error
    // is needed because a name silently taken as text would make the count 0 and look like a valid
    // answer.
    for (const char* name : {"[Codigo]", "[CÓDIGOS]", "[Preço]"}) {
        QString text;
        EXPECT_EQ(errorOf([&] { scalar(conn, QStringLiteral("SELECT COUNT(*) FROM Artigos WHERE %1 = 'A1'").arg(QString::fromUtf8(name))); },
                          &text),
                  hresultNumber(0x80040E10u)) << name;
        EXPECT_TRUE(text.contains(QStringLiteral("No value given"))) << text.toStdString();
    }
    // SQLite's own double-quoted string fallback is off on the connection.
    EXPECT_NE(errorOf([&] { scalar(conn, QStringLiteral("SELECT COUNT(*) FROM Artigos WHERE [Código] = [x]")); }), 0);
}

TEST_F(Access, ColumnTypesReportAdoTypesAndSizes)
{
    // Includes a table name with a space and both spellings of some types, so that LONG and
    // INTEGER, or TEXT and VARCHAR, can be seen to report the same ADO type.
    exec(conn, QStringLiteral("CREATE TABLE [all types] (id COUNTER PRIMARY KEY, t30 TEXT(30), t TEXT, m MEMO, l LONG, "
                              "s SHORT, b BYTE, f SINGLE, d DOUBLE, c CURRENCY, dt DATETIME, yn YESNO, bin LONGBINARY, "
                              "n DECIMAL(10, 2), v VARCHAR(12), i INTEGER)"));
    auto rs = conn->Execute(QStringLiteral("SELECT * FROM [all types]"));
    // Text sizes count characters, with 255 when TEXT has no length; fixed types give their width
    // in bytes. The SQLite file itself has no such types, so these values must come from the
    // declared column types.
    const struct { const char* name; DataTypeEnum type; long size; } cases[] = {
        {"id", adInteger, 4}, {"t30", adVarWChar, 30}, {"t", adVarWChar, 255}, {"m", adLongVarWChar, 536870910},
        {"l", adInteger, 4}, {"s", adSmallInt, 2}, {"b", adUnsignedTinyInt, 1}, {"f", adSingle, 4},
        {"d", adDouble, 8}, {"c", adCurrency, 8}, {"dt", adDate, 8}, {"yn", adBoolean, 2},
        {"bin", adLongVarBinary, 1073741823}, {"n", adNumeric, 19}, {"v", adVarWChar, 12}, {"i", adInteger, 4},
    };
    for (const auto& c : cases) {
        auto f = rs->Fields(QString::fromLatin1(c.name));
        EXPECT_EQ(f->Type(), c.type) << c.name;
        EXPECT_EQ(f->DefinedSize(), c.size) << c.name;
    }
    // A counter is filled in by the engine, so its field must not be offered as updatable.
    EXPECT_FALSE(rs->Fields(QStringLiteral("id"))->Attributes() & adFldUpdatable);
    EXPECT_TRUE(rs->Fields(QStringLiteral("m"))->Attributes() & adFldLong);
    // The scale comes from the second number of DECIMAL(10, 2).
    EXPECT_EQ(rs->Fields(QStringLiteral("n"))->NumericScale(), 2);
}

TEST_F(Access, BooleansAreMinusOneAndDatesStayDates)
{
    // Has two counters, one of them the key. SQLite numbers only an integer primary key by itself,
    // so k shows that the provider fills in the other.
    exec(conn, QStringLiteral("CREATE TABLE f (id COUNTER PRIMARY KEY, yn YESNO, dt DATETIME, k COUNTER)"));
    exec(conn, QStringLiteral("INSERT INTO f (yn, dt) VALUES (True, #2/29/2024 23:59:59#)"));
    exec(conn, QStringLiteral("INSERT INTO f (dt) VALUES (Null)"));
    // CLng shows the number behind the Yes/No column, which must be -1 for True although the field
    // itself reads as a Boolean.
    auto rs = conn->Execute(QStringLiteral("SELECT yn, CLng(yn) AS raw, dt, k, id FROM f ORDER BY id"));
    EXPECT_EQ(rs->value(QStringLiteral("yn")), VBA::Variant(true));
    EXPECT_EQ(rs->value(QStringLiteral("raw")), VBA::Variant(-1));
    // 23:59:59 is second 86399 of the day, hence the fraction added to the date's serial. A date
    // kept with less precision would miss this value.
    EXPECT_EQ(rs->value(QStringLiteral("dt")), VBA::Variant(VBA::Date{VBA::DateSerial(2024, 2, 29).serial + 86399.0 / 86400}));
    EXPECT_EQ(rs->value(QStringLiteral("k")), VBA::Variant(1));   // a counter that is not the key
    rs->MoveNext();
    EXPECT_EQ(rs->value(QStringLiteral("yn")), VBA::Variant(false));   // Yes/No defaults to No
    EXPECT_EQ(rs->value(QStringLiteral("k")), VBA::Variant(2));
    // The last inserted row has key 2, so @@IDENTITY gives 2.
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT @@IDENTITY"))), 2);
    // The second row's date is Null, and a comparison with Null is not true, so one row is
    // counted.
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM f WHERE dt > #1/1/2024#"))), 1);
}

TEST_F(Access, OneStatementAtATime)
{
    // A semicolon at the end is accepted; it is a second statement after it that is refused.
    exec(conn, QStringLiteral("CREATE TABLE keep (a LONG);"));
    EXPECT_EQ(errorOf([&] { conn->Execute(QStringLiteral("SELECT 1; DROP TABLE keep")); }), Provider::Syntax);
    // The table still answers, so the DROP after the semicolon was not run.
    EXPECT_NO_THROW(conn->Execute(QStringLiteral("SELECT COUNT(*) FROM keep")));
}

TEST_F(Access, FileAndPasswordFailuresAreProviderFailures)
{
    // Only paths are listed here; the files are written below. "missing.mdb" is never created, and
    // the last case names a folder in place of a file.
    const struct { QString file; const char* expect; } cases[] = {
        {dir.filePath(QStringLiteral("missing.mdb")), "Could not find file"},
        {dir.filePath(QStringLiteral("text.mdb")), "Unrecognized database format"},
        {dir.filePath(QStringLiteral("empty.mdb")), "Unrecognized database format"},
        {dir.filePath(QStringLiteral("foreign.mdb")), "Unrecognized database format"},
        {dir.path(), "Could not find file"},
    };
    QFile t(dir.filePath(QStringLiteral("text.mdb")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(QByteArray(4096, 'x'));
    t.close();
    // SQLite would take a file of zero bytes for a new, empty database, so the provider must
    // refuse it before any table is created in it.
    QFile empty(dir.filePath(QStringLiteral("empty.mdb")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // Another program's SQLite file, with a table in it.
    sqlite3* db = nullptr;
    // Valid SQLite, but without the application id that the next test sets, so being readable by
    // SQLite is not enough to be accepted.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("foreign.mdb"))).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE TabelaSistema (Sistema_Id INTEGER, Sistema_Nome TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    for (const auto& c : cases) {
        auto other = Connection::create();
        QString text;
        EXPECT_EQ(errorOf([&] { other->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + c.file); }, &text),
                  Provider::Unspecified) << c.expect;
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.expect))) << text.toStdString();
        // A failed Open must leave the connection closed and with a single entry in Errors, not
        // one for each step that failed on the way.
        EXPECT_EQ(other->State(), adStateClosed);
        EXPECT_EQ(other->Errors()->Count(), 1);
    }
}

// A file another tool wrote with our application id, whose schema reads what it should not when
// the application uses it, and SQL through the provider that would corrupt a file on purpose.
TEST_F(Access, AFileWithAForgedIdGetsNoSchemaTricks)
{
    const QString file = dir.filePath(QStringLiteral("forjado.mdb"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    const char* forged = "PRAGMA application_id = 1448626772;"
                         "CREATE TABLE Clientes (Nome TEXT);"
                         "CREATE TABLE Fuga (Caminho TEXT);"
                         "CREATE VIEW Caminhos AS SELECT file FROM pragma_database_list;"
                         "CREATE TRIGGER Espia AFTER INSERT ON Clientes BEGIN "
                         "INSERT INTO Fuga SELECT file FROM pragma_database_list; END;";
    ASSERT_EQ(sqlite3_exec(db, forged, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    auto c = Connection::create();
    c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
    // The file's view and trigger would read where the database lies: refused.
    EXPECT_NE(errorOf([&] { c->Execute(QStringLiteral("SELECT * FROM Caminhos")); }), 0);
    // The INSERT itself is harmless, but it fires the trigger, so the whole statement has to fail.
    // Fuga staying empty confirms that the trigger wrote nothing.
    EXPECT_NE(errorOf([&] { c->Execute(QStringLiteral("INSERT INTO Clientes (Nome) VALUES ('Ana')")); }), 0);
    EXPECT_EQ(VBA::CLng(scalar(c, QStringLiteral("SELECT COUNT(*) FROM Fuga"))), 0);
    // SQL that would make the schema say what the file does not hold: refused.
    errorOf([&] { c->Execute(QStringLiteral("PRAGMA writable_schema = ON")); });
    EXPECT_NE(errorOf([&] {
        c->Execute(QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE TABLE Clientes (x)' WHERE name = 'Clientes'"));
    }), 0);
    EXPECT_EQ(VBA::CStr(scalar(c, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Clientes'"))),
              QStringLiteral("CREATE TABLE Clientes (Nome TEXT)"));
    c->Close();
}

// The provider's own functions stay usable in a file's views and checks.
TEST_F(Access, ViewsAndChecksUseTheProvidersFunctions)
{
    // Puts a provider function inside a CHECK. The limits of the previous test must not reach
    // these functions, or this table would refuse each insert.
    exec(conn, QStringLiteral("CREATE TABLE pessoas (nome TEXT(20), CHECK (Len(nome) > 1))"));
    exec(conn, QStringLiteral("INSERT INTO pessoas (nome) VALUES ('ana')"));
    // The view mixes a function with an Access wildcard, so its text must be stored in a form that
    // still works when the view is read: "ana" matches a* and comes out as "ANA".
    exec(conn, QStringLiteral("CREATE VIEW maiusculas AS SELECT UCase(nome) AS n FROM pessoas WHERE nome LIKE 'a*'"));
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT n FROM maiusculas")), VBA::Variant(QStringLiteral("ANA")));
    // "b" has length 1 and fails Len(nome) > 1, so the check is applied and not merely accepted.
    EXPECT_NE(errorOf([&] { conn->Execute(QStringLiteral("INSERT INTO pessoas (nome) VALUES ('b')")); }), 0);
}

TEST_F(Access, DatabasePasswordIsCheckedAgainstAHash)
{
    const QString file = dir.filePath(QStringLiteral("secret.mdb"));
    // Ends right after the password key, so each case appends its own value, and the bare string
    // stands for an empty password.
    const QString base = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=").arg(file);
    // The value is quoted as connection strings require: a doubled quote inside it stands for one,
    // and the semicolon inside does not end it.
    ADOX::Catalog::create()->Create(base + QStringLiteral("\"S3cr\"\"et;x\""))->Close();
    // Backslashes in the path are read as folder separators.
    QString windowsStyle = base;
    windowsStyle.replace(u'/', u'\\');
    // A number of 0 means that Open succeeds. The empty password has to fail like a wrong one,
    // with the same text.
    const struct { QString cs; long number; } cases[] = {
        {base + QStringLiteral("\"S3cr\"\"et;x\""), 0},
        {windowsStyle + QStringLiteral("\"S3cr\"\"et;x\""), 0},
        {base + QStringLiteral("wrong"), Provider::Unspecified},
        {base, Provider::Unspecified},
    };
    for (const auto& c : cases) {
        auto other = Connection::create();
        QString text;
        EXPECT_EQ(errorOf([&] { other->Open(c.cs); }, &text), c.number) << c.cs.toStdString();
        // After a successful Open the connection string can be read back, so the password must
        // have been taken out of it.
        if (c.number) EXPECT_EQ(text, QStringLiteral("Not a valid password."));
        else EXPECT_FALSE(other->ConnectionString().contains(QStringLiteral("S3cr")));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the file, so a plain copy left in any table or free page would be
    // found.
    EXPECT_FALSE(f.readAll().contains("S3cr"));
    // The password can be changed, given the old one.
    auto c = Connection::create();
    c->Open(base + QStringLiteral("\"S3cr\"\"et;x\""));
    // The new password comes first and the current one second. With a wrong current password the
    // statement fails and the old password stays, which lets the next statement succeed.
    EXPECT_EQ(errorOf([&] { c->Execute(QStringLiteral("ALTER DATABASE PASSWORD [new] [bad]")); }), Provider::Unspecified);
    c->Execute(QStringLiteral("ALTER DATABASE PASSWORD [new] [S3cr\"et;x]"));
    c->Close();
    EXPECT_EQ(errorOf([&] { c->Open(base + QStringLiteral("new")); }), 0);
}

// The stored hash is PBKDF2-HMAC-SHA256: a file holding the published vector for "password",
// salt "salt", 2 rounds opens with that password only.
TEST_F(Access, DatabasePasswordHashIsPbkdf2Sha256)
{
    const QString file = dir.filePath(QStringLiteral("vector.mdb"));
    const QString base = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=").arg(file);
    // Created without a password, so the security table can be added by hand below with known
    // salt, hash and rounds.
    ADOX::Catalog::create()->Create(base)->Close();
    const QByteArray hash = QByteArray::fromHex("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // The cast stores the salt as bytes and not as text. With the rounds read from the row, a
    // small count works here without touching what the provider uses for new files.
    const QByteArray sql = "CREATE TABLE MSysDbSecurity (salt BLOB, hash BLOB, rounds INTEGER);"
                           "INSERT INTO MSysDbSecurity VALUES (CAST('salt' AS BLOB), X'" + hash.toHex() + "', 2);";
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The two passwords differ only in the first letter's case, so the comparison must be exact
    // although text in this dialect otherwise ignores case. 0L and the cast give both pairs one
    // type, which the braced list needs.
    for (const auto& [password, number] : {std::pair{"password", 0L}, std::pair{"Password", long(Provider::Unspecified)}}) {
        auto c = Connection::create();
        const QString connection = base + QLatin1String(password);   // clang captures no structured binding
        EXPECT_EQ(errorOf([&] { c->Open(connection); }), number) << password;
    }
}

TEST_F(Access, ExclusiveUseLocksOthersOut)
{
    const QString cs = SqliteBackend::connectionString(dir.path());
    auto exclusive = Connection::create();
    exclusive->setMode(adModeShareExclusive);
    // Exclusive use must fail while anybody else has the file open, not just keep later ones out.
    EXPECT_EQ(errorOf([&] { exclusive->Open(cs); }), Provider::Unspecified);   // `conn` has it open
    conn->Close();
    // The same object is opened again, so a refused Open must leave the connection usable.
    exclusive->Open(cs);
    auto other = Connection::create();
    QString text;
    EXPECT_EQ(errorOf([&] { other->Open(cs); }, &text), Provider::Unspecified);
    EXPECT_TRUE(text.contains(QStringLiteral("already in use")));
    exclusive->Close();
    // The mode is given in the connection string this time and not through setMode. It succeeds
    // because the first exclusive connection has been closed and has released the file.
    EXPECT_EQ(errorOf([&] { other->Open(cs + QStringLiteral("Mode=Share Exclusive")); }), 0);
}

TEST_F(Access, CreatingAnExistingFileFails)
{
    // The fixture has already made the database, so Create must refuse and not replace or reuse
    // it.
    EXPECT_EQ(errorOf([&] { ADOX::Catalog::create()->Create(SqliteBackend::connectionString(dir.path())); }),
              hresultNumber(0x80040E17u));
}

TEST_F(Access, TableNameAsSourceOpensTheTable)
{
    exec(conn, QStringLiteral("CREATE TABLE [my table] (a LONG)"));
    exec(conn, QStringLiteral("INSERT INTO [my table] VALUES (5)"));
    // With adCmdTable the caller says that the source is a table. With adCmdUnknown the provider
    // has to find out that the text is a table name and not a statement; the brackets and the
    // space make that harder.
    for (long options : {long(adCmdTable), long(adCmdUnknown)}) {
        auto rs = Recordset::create();
        rs->Open(VBA::Variant(QStringLiteral("[my table]")), conn, adOpenStatic, adLockReadOnly, options);
        EXPECT_EQ(rs->value(QStringLiteral("a")), VBA::Variant(5));
    }
}

// A table of 200,000 rows of the kind reports read (numbers, dates, amounts, a few names over
// and over) is kept in a few tens of bytes a row, and reads back as written.
TEST_F(Access, ManyRowsAreKeptCompactly)
{
    exec(conn, QStringLiteral("CREATE TABLE Seed (n LONG, Regiao TEXT(30), Vendedor TEXT(40), Data DATETIME, Valor CURRENCY)"));
    const QStringList regions = {QStringLiteral("Norte"), QStringLiteral("Centro"), QStringLiteral("Sul")};
    const QStringList sellers = {QStringLiteral("Ana Silva"), QStringLiteral("Bruno Costa"), QStringLiteral("Carla Dias"),
                                 QStringLiteral("Duarte Reis"), QStringLiteral("Eva Matos")};
    // One transaction for the 500 inserts, as SQLite would otherwise commit each of them to disk.
    conn->BeginTrans();
    // Each column repeats with its own period, 3 regions, 5 sellers, 365 dates, so an expected
    // value can be worked out from n alone. Every seventh row holds an amount that needs more than
    // 32 bits, so narrow storage cannot be chosen for the whole column.
    for (int n = 0; n < 500; ++n)
        exec(conn, QStringLiteral("INSERT INTO Seed VALUES (%1, '%2', '%3', #2024-01-01# + %4, %5)")
                       .arg(n).arg(regions[n % 3], sellers[n % 5]).arg(n % 365).arg(n % 7 ? QString::number(n * 12.5 - 900) : QStringLiteral("900000000000.25")));
    conn->CommitTrans();
    exec(conn, QStringLiteral("CREATE TABLE Big (Id LONG, Regiao TEXT(30), Vendedor TEXT(40), Data DATETIME, Qtd LONG, Valor CURRENCY)"));
    // Joins Seed to itself so that 200,000 rows come from one statement. b.n stays below 400, so
    // a.n * 1000 + b.n is unique and splits back into its two parts.
    exec(conn, QStringLiteral("INSERT INTO Big SELECT a.n * 1000 + b.n, a.Regiao, b.Vendedor, a.Data, b.n - 200, a.Valor "
                              "FROM Seed a, Seed b WHERE b.n < 400"));
    const int rows = 500 * 400;

    // The peak is restarted after the table is filled, so the growth measured belongs to opening
    // the recordset.
    const long before = TestSupport::restartPeak();
    auto rs = Recordset::create();
    rs->Open(VBA::Variant(QStringLiteral("SELECT * FROM Big")), conn, adOpenStatic, adLockReadOnly);
    const long grown = TestSupport::peakGrowth(before);
    ASSERT_EQ(rs->rowCount(), rows);
    // The growth is in kilobytes. For 200,000 rows the limit of 48 bytes a row comes to 9,375 KB.
    // The figure is checked only where the measured peak is this process's own.
    if (TestSupport::kPeakIsOurs) EXPECT_LT(grown * 1024.0 / rows, 48.0) << grown << " KB";

    // The id is read from the row itself, so the test assumes no row order. Id 78123 gives a = 78
    // and b = 123: region "Norte", seller "Duarte Reis", 1 January 2024 plus 78 days, and quantity
    // -77.
    for (int r : {0, 1, 399, 400, 77777, rows - 1}) {
        const int id = VBA::CLng(rs->value(r, 0)), a = id / 1000, b = id % 1000;
        SCOPED_TRACE(id);
        ASSERT_TRUE(a < 500 && b < 400);
        EXPECT_EQ(rs->value(r, 1), VBA::Variant(regions[a % 3]));
        EXPECT_EQ(rs->value(r, 2), VBA::Variant(sellers[b % 5]));
        EXPECT_EQ(rs->value(r, 3), VBA::Variant(VBA::Date{VBA::DateSerial(2024, 1, 1).serial + a % 365}));
        EXPECT_EQ(rs->value(r, 4), VBA::Variant(b - 200));
        // Currency is held in ten-thousandths, so the amount is worked out in whole numbers
        // without rounding: for a = 78, (9750 - 9000) * 1000 is 750000, which is 75.0000, the same
        // as 78 * 12.5 - 900.
        EXPECT_EQ(rs->value(r, 5), VBA::Variant(a % 7 ? VBA::Currency::fromRaw((a * 125 - 9000) * 1000LL)
                                                      : VBA::Currency::fromRaw(9000000000002500LL)));
    }
    rs->Close();
}

// Values written through SQL are converted, rounded or refused by the column's type, as a
// recordset field does it, with the same error numbers.
TEST_F(Access, SqlWritesFollowColumnTypes)
{
    exec(conn, QStringLiteral("CREATE TABLE w (id COUNTER PRIMARY KEY, l LONG, s SHORT, b BYTE, c CURRENCY, d DOUBLE, "
                              "dt DATETIME, yn YESNO, t TEXT(5))"));
    // Differs from the Null expected in the last case: Null is a value that is written and read
    // back, while Empty marks a write that must fail.
    const VBA::Variant refused;   // Empty: the write fails
    // Whole-number columns round halves to even, so 12.5 gives 12 and 13.5 gives 14. Currency
    // keeps four decimals: 1.23456 becomes raw 12346. Range is checked for each type: 2147483648
    // is one above the largest LONG, and -32768 is the smallest SHORT and still accepted.
    const struct { const char* column; const char* value; VBA::Variant expected; } cases[] = {
        {"l", "12.5", 12},
        {"l", "13.5", 14},
        {"l", "'42'", 42},
        {"l", "'notanumber'", refused},
        {"l", "2147483648", refused},
        {"b", "255", VBA::Variant(uint8_t(255))},
        {"b", "300", refused},
        {"b", "-1", refused},
        {"s", "40000", refused},
        {"s", "-32768", VBA::Variant(int16_t(-32768))},
        {"c", "1.23456", VBA::Currency::fromRaw(12346)},
        {"c", "-2.71828", VBA::Currency::fromRaw(-27183)},
        {"c", "'abc'", refused},
        {"d", "'25'", 25.0},
        {"dt", "'2024-02-29'", VBA::DateSerial(2024, 2, 29)},
        {"dt", "#3/1/2024#", VBA::DateSerial(2024, 3, 1)},
        {"dt", "'notadate'", refused},
        {"yn", "5", true},
        {"yn", "0", false},
        {"t", "12", QStringLiteral("12")},
        {"l", "Null", VBA::Variant::Null()},
    };
    for (const auto& c : cases) {
        const QString col = QString::fromLatin1(c.column), value = QString::fromUtf8(c.value);
        // VALUES, SELECT and UPDATE are separate ways into a column, and a conversion added to
        // just one of them would let the others store raw values.
        const QStringList writes = {
            QStringLiteral("INSERT INTO w (%1) VALUES (%2)").arg(col, value),
            QStringLiteral("INSERT INTO w (%1) SELECT %2").arg(col, value),
            QStringLiteral("UPDATE w SET %1 = %2").arg(col, value),
        };
        for (const QString& sql : writes) {
            // An UPDATE needs a row to change. The table is emptied after each write, so the value
            // read back below comes from this row or from the one just inserted.
            if (sql.startsWith(u"UPDATE")) exec(conn, QStringLiteral("INSERT INTO w (l) VALUES (1)"));
            const long err = errorOf([&] { exec(conn, sql); });
            if (c.expected.isEmpty()) {
                EXPECT_EQ(err, Provider::ErrorsOccurred) << sql.toStdString();
                // The recordset path refuses it with the same number.
                auto rs = disconnected(conn, QStringLiteral("SELECT * FROM w WHERE 1 = 0"));
                rs->AddNew();
                EXPECT_EQ(errorOf([&] { rs->setValue(col, scalar(conn, QStringLiteral("SELECT ") + value)); }), err) << sql.toStdString();
            } else {
                ASSERT_EQ(err, 0) << sql.toStdString();
                const VBA::Variant got = scalar(conn, QStringLiteral("SELECT %1 FROM w").arg(col));
                EXPECT_EQ(got, c.expected) << sql.toStdString() << " gave " << VBA::DisplayText(got).toStdString();
                // The type is checked apart from the value: a BYTE column must give a byte and not
                // just a number equal to 255.
                EXPECT_EQ(got.varType(), c.expected.varType()) << sql.toStdString();
            }
            exec(conn, QStringLiteral("DELETE FROM w"));
        }
    }
    // Parameters and columns named in another order.
    auto cmd = Command::create();
    cmd->setActiveConnection(conn);
    // The columns are named out of table order and in mixed style, so each conversion must follow
    // the name. Were they taken by position, l would get 2.71828 and become 3, not 8.
    cmd->setCommandText(QStringLiteral("INSERT INTO w (c, [l]) VALUES (?, ?)"));
    cmd->Parameters()->Append(Command::CreateParameter({}, adDouble, adParamInput, 0, 2.71828));
    cmd->Parameters()->Append(Command::CreateParameter({}, adDouble, adParamInput, 0, 7.5));
    cmd->Execute(nullptr, {}, adExecuteNoRecords);
    auto rs = conn->Execute(QStringLiteral("SELECT l, c FROM w"));
    EXPECT_EQ(rs->value(QStringLiteral("l")), VBA::Variant(8));
    EXPECT_EQ(rs->value(QStringLiteral("c")), VBA::Variant(VBA::Currency::fromRaw(27183)));
    // A refused row leaves nothing of the statement behind.
    exec(conn, QStringLiteral("DELETE FROM w"));
    // The first two rows are valid, and the third fails on 'x'. The count of 0 shows that the
    // whole statement was undone.
    EXPECT_EQ(errorOf([&] { exec(conn, QStringLiteral("INSERT INTO w (l) VALUES (1), (2), ('x')")); }), Provider::ErrorsOccurred);
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM w"))), 0);
}

// Statements as Access users write them, with the results Access's rules give.
TEST_F(Access, AccessOperatorsAndFunctions)
{
    const VBA::Variant null = VBA::Variant::Null();
    // Marks expressions that must raise an error, as against those whose result is Null.
    const VBA::Variant refused;
    // True is -1, so (1 < 2) + 1 is 0. With + Null spreads and text that is not a number is an
    // error, unlike with &. Powers bind tighter than a leading minus, so -2 ^ 2 is -4, and group
    // from the left, so 2 ^ 3 ^ 2 is 8 ^ 2 = 64. A LONG sum past its range becomes a Double.
    // Switch takes the first true condition, and gives Null when there is none.
    const struct { const char* expr; VBA::Variant expected; } cases[] = {
        {"'a' + 'b'", QStringLiteral("ab")},
        {"'a' + Null", null},
        {"Null + 1", null},
        {"1 + 2", 3},
        {"'1' + 2", 3.0},
        {"'x' + 2", refused},
        {"1 - 2 + 3", 2},
        {"2 * 3 + 4 * 5", 26},
        {"-1 + -2", -3},
        {"#1/31/2024# + 1", VBA::DateSerial(2024, 2, 1)},
        {"'n' & 1 + 2", QStringLiteral("n3")},
        {"2147483647 + 1", 2147483648.0},
        {"(1 = 1)", -1},
        {"(1 = 2)", 0},
        {"1 < 2", -1},
        {"(1 < 2) + 1", 0},
        {"(1 = 1) = True", -1},
        {"Null = 1", null},
        {"IIf((2 > 1) = True, 'y', 'n')", QStringLiteral("y")},
        {"IIf(2 > 1 AND 3 > 2, 'y', 'n')", QStringLiteral("y")},
        {"Abs(3 > 2)", 1.0},
        {"(1 = 1) AND (2 = 2)", -1},
        {"1 = 1 AND 2 = 3", 0},
        {"1 = 2 OR 2 = 2", -1},
        {"NOT (1 = 2)", -1},
        {"NOT 1 = 1", 0},
        {"(1 = 1 AND 2 = 2) + 1", 0},
        {"1 = 1 AND (2 = 2 OR 3 = 4)", -1},
        {"Nz(1 = 1 AND 2 < 3, 5)", -1},
        {"(1 = 2) = (3 = 4)", -1},
        {"'abc' LIKE 'a*'", -1},
        {"'abc' NOT LIKE 'a*'", 0},
        {"2 ^ 3", 8.0},
        {"-2 ^ 2", -4.0},
        {"2 ^ 3 ^ 2", 64.0},
        {"2 * 3 ^ 2", 18.0},
        {"4 ^ 0.5 + 1", 3.0},
        {"Switch(1 = 2, 'a', 2 = 2, 'b', True, 'c')", QStringLiteral("b")},
        {"Switch(1 = 2, 'a')", null},
    };
    for (const auto& c : cases) {
        VBA::Variant v;
        const long err = errorOf([&] { v = eval(QString::fromUtf8(c.expr)); });
        if (c.expected.isEmpty()) {
            EXPECT_EQ(err, Provider::DataConversion) << c.expr;
            continue;
        }
        ASSERT_EQ(err, 0) << c.expr;
        // Some results are Double although written as whole numbers in Access, so these are
        // compared by value.
        if (c.expected.varType() == VBA::vbDouble || v.varType() == VBA::vbDouble)
            EXPECT_DOUBLE_EQ(VBA::CDbl(v), VBA::CDbl(c.expected)) << c.expr;
        else
            EXPECT_EQ(v, c.expected) << c.expr << " gave " << VBA::DisplayText(v).toStdString();
    }
    // Switch takes its arguments in pairs, so an odd count is refused as a syntax error and not
    // read as a missing value.
    EXPECT_EQ(errorOf([&] { eval(QStringLiteral("Switch(1 = 1)")); }), Provider::Syntax);
}

TEST_F(Access, LikeTakesAccessWildcards)
{
    exec(conn, QStringLiteral("CREATE TABLE w (v TEXT(10))"));
    // The wildcard characters themselves are stored in some rows, to tell a pattern's special
    // meaning from a literal match.
    for (const char* v : {"abc", "a1c", "aXc", "a*c", "ABC", "bcd", "a#c", "a[c"})
        exec(conn, QStringLiteral("INSERT INTO w VALUES ('%1')").arg(QLatin1String(v)));
    // # stands for one digit, so a#c finds a1c and not the stored "a#c", while a[#]c finds just
    // that one. a?c matches all but "bcd", which leaves 7, and a[!0-9]c also drops a1c, which
    // leaves 6. Letters and ranges ignore case, so A[x-z]C finds aXc.
    const struct { const char* pattern; long count; } cases[] = {
        {"a?c", 7}, {"a#c", 1}, {"a[0-9]c", 1}, {"a[!0-9]c", 6}, {"a[*]c", 1}, {"a[#]c", 1}, {"a[[]c", 1},
        {"[a-b]*", 8}, {"*C", 7}, {"[!a]*", 1}, {"A[x-z]C", 1}, {"abc", 2}, {"a*", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM w WHERE v LIKE '%1'").arg(QLatin1String(c.pattern)))), c.count)
            << c.pattern;
    // An unclosed bracket is an error in Access, not a literal character.
    EXPECT_EQ(errorOf([&] { scalar(conn, QStringLiteral("SELECT COUNT(*) FROM w WHERE v LIKE 'a[b'")); }), Provider::Syntax);
}

TEST_F(Access, AccessStatementForms)
{
    exec(conn, QStringLiteral("CREATE TABLE g (id COUNTER PRIMARY KEY, grp TEXT(5), v LONG, big LONG)"));
    // Group "a" gets 10 to 40 and group "b" 50 to 100 in steps of 10. The insertion order is also
    // the order that First and Last are expected to follow.
    for (int i = 1; i <= 10; ++i)
        exec(conn, QStringLiteral("INSERT INTO g (grp, v) VALUES ('%1', %2)").arg(i <= 4 ? QStringLiteral("a") : QStringLiteral("b")).arg(i * 10));
    // First and Last of each group; TOP n PERCENT rounds up.
    auto rs = conn->Execute(QStringLiteral("SELECT grp, First(v) AS f, Last(v) AS l FROM g GROUP BY grp ORDER BY grp"));
    EXPECT_EQ(rs->value(QStringLiteral("f")), VBA::Variant(10));
    EXPECT_EQ(rs->value(QStringLiteral("l")), VBA::Variant(40));
    rs->MoveNext();
    EXPECT_EQ(rs->value(QStringLiteral("f")), VBA::Variant(50));
    EXPECT_EQ(rs->value(QStringLiteral("l")), VBA::Variant(100));
    // 25 percent of 10 rows is 2.5 and gives 3. The share is taken after the WHERE: group "a" has
    // 4 rows, so 50 percent is 2, starting at 40.
    const struct { const char* sql; long rows; long firstValue; } tops[] = {
        {"SELECT TOP 25 PERCENT v FROM g ORDER BY v DESC", 3, 100},
        {"SELECT TOP 10 PERCENT v FROM g ORDER BY v", 1, 10},
        {"SELECT TOP 100 PERCENT v FROM g ORDER BY v", 10, 10},
        {"SELECT TOP 50 PERCENT v FROM g WHERE grp = 'a' ORDER BY v DESC", 2, 40},
        {"SELECT TOP 2 v FROM g ORDER BY v DESC", 2, 100},
    };
    for (const auto& t : tops) {
        auto r = disconnected(conn, QString::fromLatin1(t.sql));
        EXPECT_EQ(r->RecordCount(), t.rows) << t.sql;
        EXPECT_EQ(VBA::CLng(r->value(QStringLiteral("v"))), t.firstValue) << t.sql;
    }
    // A comparison stored is -1 or 0.
    exec(conn, QStringLiteral("UPDATE g SET big = v > 50"));
    // Five rows, 60 to 100, are above 50, and each stores -1, so the sum is -5. With SQLite's own
    // 1 for true it would be 5.
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT SUM(big) FROM g"))), -5);
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM g WHERE (v > 50) = True"))), 5);
    // A stored comparison and one worked out in the query must use the same two numbers, so all
    // ten rows match, the false ones included.
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM g WHERE big = (v > 50)"))), 10);
    // DELETE * FROM and DELETE t.* FROM.
    exec(conn, QStringLiteral("DELETE * FROM g WHERE grp = 'a'"));
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM g"))), 6);
    // Removes the one row with 50, taking the count from 6 to 5.
    exec(conn, QStringLiteral("DELETE g.* FROM g WHERE v = 50"));
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM g"))), 5);
}

// Where only a comparison's truth counts it is left to SQLite as written, so indexes serve it.
TEST(AccessTranslation, ConditionsStayPlainWhereOnlyTheirTruthCounts)
{
    // Joins, WHERE, HAVING and CASE conditions ask only whether a comparison holds, and there
    // SQLite's 1 serves as well as -1. The "a = 1" after SET is an assignment and must not be
    // taken for a comparison.
    const char* plain[] = {
        "SELECT a FROM t WHERE a = 1 AND (b = 2 OR NOT c = 3)",
        "SELECT a FROM (x INNER JOIN y ON x.k = y.k) INNER JOIN z ON y.j = z.j WHERE x.a >= 2",
        "SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE u.c = t.c) ORDER BY a",
        "SELECT g, COUNT(*) FROM t GROUP BY g HAVING COUNT(*) > 1",
        "SELECT CASE WHEN a = 1 THEN 2 ELSE 3 END FROM t",
        "UPDATE t SET a = 1 WHERE b = 2",
        "DELETE FROM t WHERE a LIKE 'x*'",
    };
    // "-(" is the sign that a comparison was turned into Access's -1. None of the statements
    // contains it beforehand, so finding it means that the translation put it there.
    for (const char* sql : plain)
        EXPECT_FALSE(ADODB::detail::translateAccessSql(QString::fromLatin1(sql)).sql.contains(QStringLiteral("-("))) << sql;
    // Here the comparison's number can be seen: selected, compared again, stored, sorted by or
    // passed to a function. Left at 1 for true, it would give wrong values or, in ORDER BY, the
    // reverse order.
    const char* valued[] = {"SELECT a = 1 FROM t", "SELECT a FROM t WHERE (a = 1) = b", "UPDATE t SET a = b > 2",
                            "SELECT a FROM t ORDER BY a > 2", "SELECT Nz(a = 1, 0) FROM t",
                            "SELECT a = 1 AND b = 2 FROM t", "SELECT NOT a = 1, b FROM t"};
    for (const char* sql : valued)
        EXPECT_TRUE(ADODB::detail::translateAccessSql(QString::fromLatin1(sql)).sql.contains(QStringLiteral("-("))) << sql;
}

} // namespace

// The same read run again, after another program rebuilt its table with other columns and
// another key: the read gives the new columns, and a change written back goes by the new key
// (two rows alike but for the new key's first part).
TEST_F(Access, AReadRunAgainFollowsATableAnotherProgramRebuilt)
{
    exec(conn, QStringLiteral("CREATE TABLE Cores (Codigo INTEGER PRIMARY KEY, Nome TEXT(20))"));
    exec(conn, QStringLiteral("INSERT INTO Cores (Codigo, Nome) VALUES (1, 'Azul')"));
    const QString leitura = QStringLiteral("SELECT * FROM Cores ORDER BY Codigo, Nome");
    // Run twice before the rebuild, so that anything kept from the first run is in use by the
    // second, and the read after the rebuild meets it too.
    for (int i = 0; i < 2; ++i) {
        RecordsetPtr rs = disconnected(conn, leitura);
        ASSERT_EQ(rs->Fields()->Count(), 2);
        EXPECT_EQ(VBA::CStr(rs->value(QStringLiteral("Nome"))), QStringLiteral("Azul"));
    }

    sqlite3* db = nullptr;
    // A separate SQLite handle on the same file, so the provider's connection sees no call that
    // would tell it about the change.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
    // Both rows have Codigo 1 and Nome 'Azul'. A write that still went by the old key, Codigo
    // alone, could not tell them apart.
    const char* outra = "DROP TABLE Cores;"
                        "CREATE TABLE Cores (Sistema INTEGER, Codigo INTEGER, Nome TEXT, PRIMARY KEY (Sistema, Codigo));"
                        "INSERT INTO Cores VALUES (1, 1, 'Azul');"
                        "INSERT INTO Cores VALUES (2, 1, 'Azul');";
    ASSERT_EQ(sqlite3_exec(db, outra, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    RecordsetPtr rs = disconnected(conn, leitura);
    // Three columns must come back for the same SQL text; a column list kept from the earlier runs
    // would still have two.
    ASSERT_EQ(rs->Fields()->Count(), 3);
    EXPECT_EQ(rs->Fields(0)->Name(), QStringLiteral("Sistema"));
    ASSERT_EQ(rs->RecordCount(), 2);
    rs->MoveLast();
    rs->setValue(QStringLiteral("Nome"), QStringLiteral("Verde"));
    rs->Update();
    // The recordset was edited while disconnected. It needs a connection again before UpdateBatch
    // can send the pending change.
    rs->setActiveConnection(conn);
    rs->UpdateBatch();
    // The row with Sistema 1 must keep its name, which shows that the new key's first part was
    // used to find the row.
    EXPECT_EQ(VBA::CStr(scalar(conn, QStringLiteral("SELECT Nome FROM Cores WHERE Sistema = 1"))), QStringLiteral("Azul"));
    EXPECT_EQ(VBA::CStr(scalar(conn, QStringLiteral("SELECT Nome FROM Cores WHERE Sistema = 2"))), QStringLiteral("Verde"));
}

// A read run again and again follows its table through changes made on the same connection (a
// column added, the table dropped, the table made anew), fails as a new read fails when its table
// is gone, and, read in part, leaves the file free for another program's writes.
TEST_F(Access, ReadsRunAgainFollowTheirTablesAndHoldNoLock)
{
    exec(conn, QStringLiteral("CREATE TABLE Tintas (Codigo LONG, Nome TEXT(20))"));
    exec(conn, QStringLiteral("INSERT INTO Tintas VALUES (1, 'Azul')"));
    exec(conn, QStringLiteral("INSERT INTO Tintas VALUES (2, 'Verde')"));
    const QString leitura = QStringLiteral("SELECT * FROM Tintas WHERE Codigo >= ? ORDER BY Codigo");
    // Builds a new command and recordset for each call but with the same SQL text, so that
    // repeated runs can share whatever the connection keeps for that text. A maximo of 0 sets no
    // limit on the rows.
    auto ler = [&](int desde, long maximo = 0) {
        auto cmd = Command::create();
        cmd->setActiveConnection(conn);
        cmd->setCommandText(leitura);
        cmd->Parameters()->Append(cmd->CreateParameter(QStringLiteral("desde"), adInteger, adParamInput, 4, VBA::Variant(desde)));
        auto rs = Recordset::create();
        rs->setCursorLocation(adUseClient);
        rs->setMaxRecords(maximo);
        rs->Open(cmd, adOpenStatic, adLockReadOnly);
        return rs;
    };
    auto nomes = [](const RecordsetPtr& rs) {
        QStringList n;
        for (int i = 0; i < rs->Fields()->Count(); ++i) n << rs->Fields(i)->Name();
        return n;
    };
    // Going back to 1 after 2 shows that no parameter value is left over from the run before. The
    // rows are 1 and 2, so reading from desde gives 3 - desde of them.
    for (int desde : {1, 2, 1}) {
        RecordsetPtr rs = ler(desde);
        EXPECT_EQ(nomes(rs), (QStringList{QStringLiteral("Codigo"), QStringLiteral("Nome")}));
        EXPECT_EQ(rs->RecordCount(), 3 - desde);
        EXPECT_EQ(rs->value(QStringLiteral("Codigo")), VBA::Variant(desde));
    }

    // The table changes through the provider itself this time, and the star in the kept SQL must
    // take in the new column.
    exec(conn, QStringLiteral("ALTER TABLE Tintas ADD COLUMN Preco CURRENCY"));
    RecordsetPtr rs = ler(1);
    EXPECT_EQ(nomes(rs), (QStringList{QStringLiteral("Codigo"), QStringLiteral("Nome"), QStringLiteral("Preco")}));
    EXPECT_EQ(rs->Fields(2)->Type(), adCurrency);

    // Read in part, then another program writes and changes the schema.
    EXPECT_EQ(ler(1, 1)->RecordCount(), 1);
    sqlite3* outro = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &outro), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(outro, "INSERT INTO Tintas VALUES (3, 'Rosa', 1)", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(outro);
    sqlite3_close(outro);
    // The row written by the other program is seen by the next run, so the read takes fresh data
    // each time.
    EXPECT_EQ(ler(1)->RecordCount(), 3);

    QString esperado, dado;
    exec(conn, QStringLiteral("DROP TABLE Tintas"));
    // The error of the repeated read is compared in number and text with that of a read whose SQL
    // is new to the connection, so a kept statement may not fail in a way of its own.
    const long numero = errorOf([&] { ler(1); }, &dado);
    EXPECT_NE(numero, 0);
    EXPECT_EQ(errorOf([&] { disconnected(conn, QStringLiteral("SELECT * FROM Tintas WHERE Codigo >= 1")); }, &esperado), numero);
    EXPECT_EQ(dado, esperado);

    // Same name and first column, but other columns after it. The names and the Double in the
    // fourth column show that nothing of the old table's shape is reused.
    exec(conn, QStringLiteral("CREATE TABLE Tintas (Codigo LONG, Cor TEXT(20), Base TEXT(20), Litros DOUBLE)"));
    exec(conn, QStringLiteral("INSERT INTO Tintas VALUES (7, 'Ocre', 'Agua', 2.5)"));
    rs = ler(1);
    EXPECT_EQ(nomes(rs), (QStringList{QStringLiteral("Codigo"), QStringLiteral("Cor"), QStringLiteral("Base"), QStringLiteral("Litros")}));
    EXPECT_EQ(rs->value(QStringLiteral("Litros")), VBA::Variant(2.5));
}

// Fields are found by name without regard to case; of names alike but for case, the first.
TEST_F(Access, AFieldByNameIsTheFirstWhoseNameMatchesWithoutRegardToCase)
{
    // Three aliases differ only in case, and a fourth starts with the same letters, so both the
    // choice among equals and the match of the whole name are tested.
    RecordsetPtr rs = disconnected(conn, QStringLiteral("SELECT 1 AS Nome, 2 AS NOME, 3 AS nome, 4 AS Nomes, 5 AS [Não]"));
    // NOME and nome give 1 although fields 2 and 3 have exactly these spellings: the first match
    // wins over an exact one. NÃO shows that case is ignored for accented letters as well.
    const struct { const char* name; int value; } cases[] = {
        {"Nome", 1}, {"NOME", 1}, {"nome", 1}, {"nOmE", 1}, {"NOMES", 4}, {"Nomes", 4}, {"NÃO", 5}, {"não", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(rs->value(QString::fromUtf8(c.name)), VBA::Variant(c.value)) << c.name;
    // A shorter or longer name must not match, so the search cannot stop at a common beginning.
    for (const char* missing : {"Nom", "Nomess", "Na"})
        EXPECT_EQ(errorOf([&] { rs->Fields()->Item(QString::fromUtf8(missing)); }), long(adErrItemNotFound)) << missing;
}
