// The "Access" provider: Access SQL on SQLite files, Access column types, file and password checks.
#include "AdoTestSupport.h"

using namespace ADODB;
using namespace AdoTest;

namespace {

class Access : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        conn = SqliteBackend::open(dir.path());
    }
    VBA::Variant eval(const QString& expr) { return scalar(conn, QStringLiteral("SELECT ") + expr + QStringLiteral(" AS v")); }
    QString path() const { return dir.filePath(QStringLiteral("test.mdb")); }

    QTemporaryDir dir;
    ConnectionPtr conn;
};

TEST_F(Access, ExpressionsFollowAccessSql)
{
    const VBA::Variant null = VBA::Variant::Null();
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
    EXPECT_LT(std::fabs(VBA::CDate(now).serial - VBA::Now().serial), 10.0 / 86400);
}

TEST_F(Access, DivisionByZeroIsAnError)
{
    QString text;
    EXPECT_EQ(errorOf([&] { eval(QStringLiteral("1 / 0")); }, &text), Provider::Syntax);
    EXPECT_TRUE(text.contains(QStringLiteral("Division by zero")));
    exec(conn, QStringLiteral("CREATE TABLE n (a LONG, b LONG)"));
    exec(conn, QStringLiteral("INSERT INTO n VALUES (1, 0)"));
    EXPECT_EQ(errorOf([&] { scalar(conn, QStringLiteral("SELECT a / b FROM n")); }), Provider::Syntax);
}

TEST_F(Access, TextComparesAndSortsWithoutRegardToCase)
{
    exec(conn, QStringLiteral("CREATE TABLE t (name TEXT(10))"));
    for (const char* n : {"b", "Á", "C", "a"}) exec(conn, QStringLiteral("INSERT INTO t VALUES ('%1')").arg(QString::fromUtf8(n)));
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM t WHERE name = 'B'"))), 1);
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM t WHERE name = 'á'"))), 1);
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM t WHERE name LIKE 'c%'"))), 1);
    auto rs = conn->Execute(QStringLiteral("SELECT TOP 3 name FROM t ORDER BY name"));
    QStringList order;
    for (; !rs->EOF_(); rs->MoveNext()) order << VBA::CStr(rs->value(QStringLiteral("name")));
    EXPECT_EQ(order, (QStringList{"a", "b", "C"}));
}

TEST_F(Access, ColumnTypesReportAdoTypesAndSizes)
{
    exec(conn, QStringLiteral("CREATE TABLE [all types] (id COUNTER PRIMARY KEY, t30 TEXT(30), t TEXT, m MEMO, l LONG, "
                              "s SHORT, b BYTE, f SINGLE, d DOUBLE, c CURRENCY, dt DATETIME, yn YESNO, bin LONGBINARY, "
                              "n DECIMAL(10, 2), v VARCHAR(12), i INTEGER)"));
    auto rs = conn->Execute(QStringLiteral("SELECT * FROM [all types]"));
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
    EXPECT_FALSE(rs->Fields(QStringLiteral("id"))->Attributes() & adFldUpdatable);
    EXPECT_TRUE(rs->Fields(QStringLiteral("m"))->Attributes() & adFldLong);
    EXPECT_EQ(rs->Fields(QStringLiteral("n"))->NumericScale(), 2);
}

TEST_F(Access, BooleansAreMinusOneAndDatesStayDates)
{
    exec(conn, QStringLiteral("CREATE TABLE f (id COUNTER PRIMARY KEY, yn YESNO, dt DATETIME, k COUNTER)"));
    exec(conn, QStringLiteral("INSERT INTO f (yn, dt) VALUES (True, #2/29/2024 23:59:59#)"));
    exec(conn, QStringLiteral("INSERT INTO f (dt) VALUES (Null)"));
    auto rs = conn->Execute(QStringLiteral("SELECT yn, CLng(yn) AS raw, dt, k, id FROM f ORDER BY id"));
    EXPECT_EQ(rs->value(QStringLiteral("yn")), VBA::Variant(true));
    EXPECT_EQ(rs->value(QStringLiteral("raw")), VBA::Variant(-1));
    EXPECT_EQ(rs->value(QStringLiteral("dt")), VBA::Variant(VBA::Date{VBA::DateSerial(2024, 2, 29).serial + 86399.0 / 86400}));
    EXPECT_EQ(rs->value(QStringLiteral("k")), VBA::Variant(1));   // a counter that is not the key
    rs->MoveNext();
    EXPECT_EQ(rs->value(QStringLiteral("yn")), VBA::Variant(false));   // Yes/No defaults to No
    EXPECT_EQ(rs->value(QStringLiteral("k")), VBA::Variant(2));
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT @@IDENTITY"))), 2);
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM f WHERE dt > #1/1/2024#"))), 1);
}

TEST_F(Access, OneStatementAtATime)
{
    exec(conn, QStringLiteral("CREATE TABLE keep (a LONG);"));
    EXPECT_EQ(errorOf([&] { conn->Execute(QStringLiteral("SELECT 1; DROP TABLE keep")); }), Provider::Syntax);
    EXPECT_NO_THROW(conn->Execute(QStringLiteral("SELECT COUNT(*) FROM keep")));
}

TEST_F(Access, FileAndPasswordFailuresAreProviderFailures)
{
    const struct { QString file; const char* expect; } cases[] = {
        {dir.filePath(QStringLiteral("missing.mdb")), "Could not find file"},
        {dir.filePath(QStringLiteral("text.mdb")), "Unrecognized database format"},
        {dir.path(), "Could not find file"},
    };
    QFile t(dir.filePath(QStringLiteral("text.mdb")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(QByteArray(4096, 'x'));
    t.close();
    for (const auto& c : cases) {
        auto other = Connection::create();
        QString text;
        EXPECT_EQ(errorOf([&] { other->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + c.file); }, &text),
                  Provider::Unspecified) << c.expect;
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.expect))) << text.toStdString();
        EXPECT_EQ(other->State(), adStateClosed);
        EXPECT_EQ(other->Errors()->Count(), 1);
    }
}

TEST_F(Access, DatabasePasswordIsCheckedAgainstAHash)
{
    const QString file = dir.filePath(QStringLiteral("secret.mdb"));
    const QString base = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=").arg(file);
    ADOX::Catalog::create()->Create(base + QStringLiteral("\"S3cr\"\"et;x\""))->Close();
    // Backslashes in the path are read as folder separators.
    QString windowsStyle = base;
    windowsStyle.replace(u'/', u'\\');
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
        if (c.number) EXPECT_EQ(text, QStringLiteral("Not a valid password."));
        else EXPECT_FALSE(other->ConnectionString().contains(QStringLiteral("S3cr")));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("S3cr"));
    // The password can be changed, given the old one.
    auto c = Connection::create();
    c->Open(base + QStringLiteral("\"S3cr\"\"et;x\""));
    EXPECT_EQ(errorOf([&] { c->Execute(QStringLiteral("ALTER DATABASE PASSWORD [new] [bad]")); }), Provider::Unspecified);
    c->Execute(QStringLiteral("ALTER DATABASE PASSWORD [new] [S3cr\"et;x]"));
    c->Close();
    EXPECT_EQ(errorOf([&] { c->Open(base + QStringLiteral("new")); }), 0);
}

TEST_F(Access, ExclusiveUseLocksOthersOut)
{
    const QString cs = SqliteBackend::connectionString(dir.path());
    auto exclusive = Connection::create();
    exclusive->setMode(adModeShareExclusive);
    EXPECT_EQ(errorOf([&] { exclusive->Open(cs); }), Provider::Unspecified);   // `conn` has it open
    conn->Close();
    exclusive->Open(cs);
    auto other = Connection::create();
    QString text;
    EXPECT_EQ(errorOf([&] { other->Open(cs); }, &text), Provider::Unspecified);
    EXPECT_TRUE(text.contains(QStringLiteral("already in use")));
    exclusive->Close();
    EXPECT_EQ(errorOf([&] { other->Open(cs + QStringLiteral("Mode=Share Exclusive")); }), 0);
}

TEST_F(Access, CreatingAnExistingFileFails)
{
    EXPECT_EQ(errorOf([&] { ADOX::Catalog::create()->Create(SqliteBackend::connectionString(dir.path())); }),
              hresultNumber(0x80040E17u));
}

TEST_F(Access, TableNameAsSourceOpensTheTable)
{
    exec(conn, QStringLiteral("CREATE TABLE [my table] (a LONG)"));
    exec(conn, QStringLiteral("INSERT INTO [my table] VALUES (5)"));
    for (long options : {long(adCmdTable), long(adCmdUnknown)}) {
        auto rs = Recordset::create();
        rs->Open(VBA::Variant(QStringLiteral("[my table]")), conn, adOpenStatic, adLockReadOnly, options);
        EXPECT_EQ(rs->value(QStringLiteral("a")), VBA::Variant(5));
    }
}

} // namespace
