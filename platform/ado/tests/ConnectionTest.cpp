// Connection strings, provider routing and the ODBC failures that need a real peer.
#include "ConnectionImpl.h"
#include "AdoTestSupport.h"
#include "ScopedEnv.h"
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

using namespace ADODB;
using namespace AdoTest;

namespace {

// The lookup key is often spelled differently from the key in the string, so these rows also check
// that lookup ignores case and extra spaces.
TEST(ConnectionString, ParsesBothSyntaxes)
{
    // Inside double or single quotes a doubled quote stands for one, and inside braces }} stands
    // for }, so {a;b}}c} reads as a;b}c. A doubled = belongs to the key: Key==Eq=v is key Key=Eq
    // with value v. A repeated key keeps its last value, and a stray ; between pairs is passed
    // over.
    const struct { const char* text; const char* key; const char* value; } cases[] = {
        {"Provider=X;Data Source=c:\\a b\\x.mdb;", "data source", "c:\\a b\\x.mdb"},
        {"Password=\"a;b\"\"c\";User ID=u", "Password", "a;b\"c"},
        {"Password='it''s';", "password", "it's"},
        {"PWD={a;b}}c};UID=u", "pwd", "a;b}c"},
        {"Key==Eq=v", "Key=Eq", "v"},
        {"  Initial   Catalog  =  db  ;;", "Initial Catalog", "db"},
        {"DSN=one;DSN=two", "DSN", "two"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;Jet OLEDB:Engine Type=5;;Jet OLEDB:Database Password=;", "Jet OLEDB:Engine Type", "5"},
    };
    for (const auto& c : cases) {
        const auto p = ConnectionStringParts::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(p.value(QString::fromLatin1(c.key)), QString::fromLatin1(c.value)) << c.text;
    }
    // In order: a quote never closed, a brace never closed, a part without =, an empty key, and
    // text after the closing quote. Each must raise an error instead of giving a partly read
    // result.
    for (const char* bad : {"Password=\"abc", "PWD={abc", "novalue", "=v", "Key=\"a\"b"})
        EXPECT_EQ(errorOf([&] { ConnectionStringParts::parse(QString::fromLatin1(bad)); }), adErrInvalidArgument) << bad;
}

TEST(ConnectionString, QuotesWhatNeedsItAndReadsItBack)
{
    // The values are picked to break naive quoting: the first holds the separator and both quote
    // characters, the second the closing brace of the ODBC form, and the third a leading space
    // that would be trimmed if left bare. Password and PWD hold different values, so the round
    // trip also fails if the two keys are merged.
    ConnectionStringParts p;
    p.set(QStringLiteral("Password"), QStringLiteral("a;b\"c'"));
    p.set(QStringLiteral("PWD"), QStringLiteral("x}y;"));
    p.set(QStringLiteral("Data Source"), QStringLiteral(" lead"));
    // The flag selects the quoting style of the output, and the same parser has to read back
    // either one.
    for (bool odbc : {false, true}) {
        const auto back = ConnectionStringParts::parse(p.toString(odbc));
        EXPECT_EQ(back.value(QStringLiteral("Password")), QStringLiteral("a;b\"c'"));
        EXPECT_EQ(back.value(QStringLiteral("PWD")), QStringLiteral("x}y;"));
        EXPECT_EQ(back.value(QStringLiteral("Data Source")), QStringLiteral(" lead"));
    }
    EXPECT_EQ(ConnectionStringParts::canonicalKey(QStringLiteral("data  SOURCE")), QStringLiteral("Data Source"));
    EXPECT_EQ(ConnectionStringParts::canonicalKey(QStringLiteral("uid")), QStringLiteral("UID"));
}

TEST(ConnectionString, SqlServerStringsBecomeFreeTdsStrings)
{
    // The has entries must appear in the result and the hasNot entries must not, both as
    // case-sensitive substrings. A port after a comma moves to its own key, so tcp:host,1444
    // becomes SERVER=host and PORT=1444. A named instance gets no PORT, and integrated security
    // becomes Trusted_Connection with no UID.
    const struct { const char* given; QStringList has; QStringList hasNot; } cases[] = {
        {"Provider=SQLOLEDB;Data Source=srv\\inst;Initial Catalog=db;User ID=sa;Password=\"p;w\"",
         {"SERVER=srv\\inst", "DATABASE=db", "UID=sa", "PWD={p;w}"}, {"PORT"}},
        {"Provider=SQLOLEDB.1;Data Source=tcp:host,1444;Database=db", {"SERVER=host", "PORT=1444"}, {}},
        {"Provider=SQLOLEDB;Data Source=(local);Integrated Security=SSPI", {"SERVER=localhost", "Trusted_Connection=Yes"}, {"UID"}},
        {"DRIVER={SQL Server};SERVER=h;DATABASE=d;UID=u;PWD=x", {"SERVER=h", "DATABASE=d", "UID=u", "PWD=x"}, {}},
    };
    for (const auto& c : cases) {
        const QString out = detail::sqlServerOdbcString(ConnectionStringParts::parse(QString::fromLatin1(c.given)));
        // The driver may be given as a library file or by its registered name, so either spelling
        // passes.
        EXPECT_TRUE(out.contains(QStringLiteral("libtdsodbc")) || out.contains(QStringLiteral("FreeTDS"))) << out.toStdString();
        for (const QString& h : c.has) EXPECT_TRUE(out.contains(h)) << out.toStdString() << " lacks " << h.toStdString();
        for (const QString& h : c.hasNot) EXPECT_FALSE(out.contains(h)) << out.toStdString();
    }
}

TEST(ConnectionString, ReportedStringDropsThePasswordUnlessPersisted)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.mdb"));
    // The database file has to exist before the Open calls below. What Create returns is closed at
    // once, so that connection does not stay open on the file.
    ADOX::Catalog::create()->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file)->Close();
    const QString base = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;data source=%1;Jet OLEDB:Database Password=;").arg(file);
    auto c = Connection::create();
    c->Open(base);
    // While open, the connection reports a normalized string: the password pair is gone, User
    // ID=Admin has been added, and the key data source is written as Data Source.
    EXPECT_EQ(c->ConnectionString(), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=") + file);
    EXPECT_EQ(c->Provider(), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    c->Close();
    // Once closed, it reports the string exactly as it was given, with the password pair and the
    // original key spelling back.
    EXPECT_EQ(c->ConnectionString(), base);
    // The base string already ends in a semicolon, so the added text forms a pair of its own.
    c->Open(base + QStringLiteral("Persist Security Info=True"));
    EXPECT_TRUE(c->ConnectionString().contains(QStringLiteral("Jet OLEDB:Database Password=;")));
}

TEST(Routing, UnknownProviderIsRefused)
{
    // The unknown name is refused when the connection opens. Setting MSDataShape as the provider
    // raises nothing, which errorOf reports as 0.
    auto c = Connection::create();
    EXPECT_EQ(errorOf([&] { c->Open(QStringLiteral("Provider=Nope.1;Data Source=x")); }), adErrProviderNotFound);
    EXPECT_EQ(errorOf([&] { c->setProvider(QStringLiteral("MSDataShape")); }), 0);
}

TEST(Routing, SqlServerOnAClosedPortFailsClearlyAndFast)
{
    // A port that nobody listens on: taken, then freed.
    QTcpServer probe;
    // With no port given, the system picks a free one. It has to be read before the close, because
    // serverPort gives 0 once the server no longer listens.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    // Three routes to the same server: the provider directly, the shape provider with SQLOLEDB as
    // its data provider, and a plain ODBC driver string. The checks below expect the same error
    // source and state from each.
    const QString strings[] = {
        QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=x;User ID=sa;Password=p").arg(port),
        QStringLiteral("Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=127.0.0.1,%1;User ID=sa;Password=p").arg(port),
        QStringLiteral("DRIVER={SQL Server};SERVER=127.0.0.1,%1;UID=sa;PWD=p").arg(port),
    };
    for (const QString& cs : strings) {
        auto c = Connection::create();
        c->setConnectionTimeout(3);
        const auto t0 = std::chrono::steady_clock::now();
        QString text;
        EXPECT_EQ(errorOf([&] { c->Open(cs); }, &text), Provider::Unspecified) << cs.toStdString();
        // The bound is far above the 3 second time-out, so a slow machine passes while a connect
        // that ignores the time-out is likely to be caught.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
        EXPECT_FALSE(text.isEmpty());
        // This is an ASSERT because the lines after it read Item(0), which needs at least one
        // error in the collection.
        ASSERT_GE(c->Errors()->Count(), 1);
        EXPECT_EQ(c->Errors()->Item(0)->Source(), QStringLiteral("Microsoft OLE DB Provider for SQL Server"));
        // SQLSTATE class 08 is the standard class for connection failures, so a login or syntax
        // error would not pass here.
        EXPECT_TRUE(c->Errors()->Item(0)->SQLState().startsWith(QStringLiteral("08"))) << c->Errors()->Item(0)->SQLState().toStdString();
        EXPECT_EQ(c->State(), adStateClosed);
    }
}

// Under the loopback policy no database driver is handed a host that is not a loopback one: a
// listener and a browser on another address of this machine (or a documentation address) see
// nothing, and the refusal names the host and the reason.
TEST(Routing, TheLoopbackPolicyHoldsForEveryDatabaseHost)
{
    // The documentation address doubles as the mark for "no other address found". The loop
    // replaces it with a non-loopback IPv4 address of this machine, the last one if there are
    // several.
    QHostAddress own(QStringLiteral("192.0.2.1"));
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) own = a;
    QTcpServer listener;
    QUdpSocket browser;
    // These ports are used only when there is no local address to bind. Otherwise the ports the
    // system assigned replace them, so that a connection or look-up that got out would land on the
    // sockets above.
    quint16 tcp = 1433, udp = 1434;
    const bool local = own != QHostAddress(QStringLiteral("192.0.2.1"));
    if (local) {
        ASSERT_TRUE(listener.listen(own, 0));
        ASSERT_TRUE(browser.bind(own, 0));
        tcp = listener.serverPort();
        udp = browser.localPort();
    }
    TestSupport::ScopedEnv env;
    env.set("VELTRIX_LOOPBACK_ONLY", "1");
    // Browser look-ups go to this port, so one sent in spite of the policy would arrive at the UDP
    // socket opened above.
    env.set("VELTRIX_SSRP_PORT", QString::number(udp));
    const QString host = own.toString();
    // The second field is the name the refusal must show in quotes. A port is left out of it, but
    // an instance stays: for SEGUNDA the text holds the host, a backslash and SEGUNDA.
    const struct { QString string; QString refused; } cases[] = {
        {QStringLiteral("Provider=SQLOLEDB;Data Source=%1,%2;User ID=sa;Password=p").arg(host).arg(tcp), host},
        {QStringLiteral("Provider=SQLOLEDB;Data Source=%1\\SEGUNDA;User ID=sa;Password=p").arg(host), host + QStringLiteral("\\SEGUNDA")},
        {QStringLiteral("DRIVER={SQL Server};SERVER=%1;PORT=%2;UID=sa;PWD=p").arg(host).arg(tcp), host},
        {QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};SERVER=%1;PORT=%2;UID=u;PWD=p").arg(host).arg(tcp), host},
        {QStringLiteral("DRIVER={MariaDB};HOST=%1;PORT=%2;UID=u;PWD=p").arg(host).arg(tcp), host},
        {QStringLiteral("DRIVER={MariaDB};SERVER=db.example.com;PORT=%1;UID=u;PWD=p").arg(tcp), QStringLiteral("db.example.com")},
    };
    for (const auto& c : cases) {
        auto conn = Connection::create();
        conn->setConnectionTimeout(2);
        QString text;
        EXPECT_EQ(errorOf([&] { conn->Open(c.string); }, &text), Provider::Unspecified) << c.string.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\"%1\" refused").arg(c.refused))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("VELTRIX_LOOPBACK_ONLY"))) << text.toStdString();
        EXPECT_EQ(conn->State(), adStateClosed);
        if (local) {
            // The system completes a TCP handshake into the listen queue by itself, so an attempt
            // made during Open would still show up here after Open has returned. The 50 ms leave
            // room for a late one.
            EXPECT_FALSE(listener.waitForNewConnection(50)) << c.string.toStdString();
            EXPECT_FALSE(browser.hasPendingDatagrams()) << c.string.toStdString();
        }
    }
}

// A named instance is found through our own browser look-up (the port it gives, within the
// connection's time-out), never through the driver's.
TEST(TdsServer, NamedInstancesResolveThroughOurBrowserLookUp)
{
    QString why;
    if (!TdsBackend::available(&why)) GTEST_SKIP() << why.toStdString();
    if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_SSRP_PORT")) GTEST_SKIP() << "the test server runs no browser";
    TestSupport::ScopedEnv env;
    env.set("VELTRIX_LOOPBACK_ONLY", "1");
    // The test server publishes its browser port under a variable of its own. It is copied into
    // the one the look-up reads, so the standard browser port need not be free.
    env.set("VELTRIX_SSRP_PORT", qgetenv("VELTRIX_TDS_SSRP_PORT"));
    const QString base = QStringLiteral("Provider=SQLOLEDB;Data Source=%1\\%2;Initial Catalog=master;User ID=%3;Password=%4");
    const QString user = qEnvironmentVariable("VELTRIX_TDS_USER"), password = qEnvironmentVariable("VELTRIX_TDS_PASSWORD");
    for (const char* host : {"127.0.0.1", "localhost"}) {
        auto c = Connection::create();
        c->setConnectionTimeout(5);
        c->Open(base.arg(QString::fromLatin1(host), QStringLiteral("segunda"), user, password));
        EXPECT_EQ(c->State(), adStateOpen) << host;
        c->Close();
    }
    auto c = Connection::create();
    // Nothing answers for an unknown instance, so the look-up runs until its time-out; one second
    // keeps that wait short. The error must then name both the host and the instance.
    c->setConnectionTimeout(1);
    QString text;
    EXPECT_EQ(errorOf([&] { c->Open(base.arg(QStringLiteral("127.0.0.1"), QStringLiteral("NENHUMA"), user, password)); }, &text),
              Provider::Unspecified);
    EXPECT_TRUE(text.contains(QStringLiteral("no answer from the SQL Server Browser at 127.0.0.1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"NENHUMA\""))) << text.toStdString();
}

class Maria : public ::testing::Test {
protected:
    // A skip here returns from SetUp and GoogleTest then leaves out the test body, so tests may
    // use conn without checking it. The schema statements run again before each test.
    void SetUp() override
    {
        QString why;
        if (!MariaBackend::available(&why)) GTEST_SKIP() << why.toStdString();
        conn = MariaBackend::open({});
        for (const QString& s : MariaBackend::schema()) exec(conn, s);
    }
    ConnectionPtr conn;
};

TEST_F(Maria, WrongPasswordIsALoginFailure)
{
    QString cs = MariaBackend::connectionString();
    // Putting x in front of the password makes it wrong whatever it is: PWD=abc becomes PWD=xabc.
    cs.replace(QStringLiteral("PWD="), QStringLiteral("PWD=x"));
    auto c = Connection::create();
    QString text;
    EXPECT_EQ(errorOf([&] { c->Open(cs); }, &text), Provider::LoginFailed);
    EXPECT_TRUE(text.contains(QStringLiteral("Access denied"))) << text.toStdString();
    // 28000 is the standard SQLSTATE for a refused login, which keeps this case apart from the
    // class 08 failures of an unreachable server.
    EXPECT_EQ(c->Errors()->Item(0)->SQLState(), QStringLiteral("28000"));
}

template <class B> class Procedures : public BackendTest<B> {};
using ProcedureBackends = ::testing::Types<MariaBackend, TdsBackend>;
// GoogleTest calls GetName for each backend type, so test names carry the backend's name instead
// of an index.
struct ProcedureNames {
    template <class T> static std::string GetName(int) { return T::name; }
};
TYPED_TEST_SUITE(Procedures, ProcedureBackends, ProcedureNames);

TYPED_TEST(Procedures, StoredProcedureGivesRows)
{
    // The base class depends on the template parameter, so the inherited member is only found
    // through this->.
    auto conn = this->conn;
    exec(conn, QStringLiteral("INSERT INTO items (name, qty) VALUES ('a', 1), ('b', 5), ('c', 9)"));
    auto cmd = Command::create();
    cmd->setActiveConnection(conn);
    cmd->setCommandText(QStringLiteral("items_from"));
    cmd->setCommandType(adCmdStoredProc);
    // With 5 as the minimum, the rows with 5 and 9 come back, hence two rows starting at b.
    // Raising the same parameter to 9 further down leaves only c.
    cmd->Parameters()->Append(Command::CreateParameter(QStringLiteral("minqty"), adInteger, adParamInput, 0, 5));
    auto rs = cmd->Execute();
    ASSERT_EQ(rs->State(), adStateOpen);
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->value(QStringLiteral("name")), VBA::Variant(QStringLiteral("b")));
    // The same procedure as a recordset's source.
    cmd->Parameters()->Item(0)->setValue(9);
    auto rs2 = Recordset::create();
    rs2->Open(cmd);
    EXPECT_EQ(rs2->RecordCount(), 1);
}

TEST_F(Maria, KilledConnectionFailsCleanlyUnderAnOpenRecordset)
{
    exec(conn, QStringLiteral("INSERT INTO items (name, qty) VALUES ('a', 1), ('b', 2)"));
    // The id belongs to the session that asks for it, so it must be read over conn itself before
    // the second connection kills that session.
    const long id = VBA::CLng(scalar(conn, QStringLiteral("SELECT CONNECTION_ID()")));
    auto rs = Recordset::create();
    rs->setActiveConnection(conn);
    rs->setLockType(adLockOptimistic);
    rs->Open(VBA::Variant(QStringLiteral("SELECT id, name, qty FROM items ORDER BY id")));
    auto killer = MariaBackend::open({});
    exec(killer, QStringLiteral("KILL %1").arg(id));
    // The new value only waits in the recordset here; the dead connection is not noticed until
    // Update tries to write it.
    rs->setValue(QStringLiteral("qty"), 10);
    QString text;
    EXPECT_EQ(errorOf([&] { rs->Update(); }, &text), Provider::Unspecified);
    EXPECT_FALSE(text.isEmpty());
    // The rows already read stay readable.
    EXPECT_EQ(rs->value(QStringLiteral("name")), VBA::Variant(QStringLiteral("a")));
    rs->CancelUpdate();
    // The check goes through the second connection because the first is gone. A quantity still at
    // 1 shows that the pending 10 never reached the table.
    EXPECT_EQ(VBA::CLng(scalar(killer, QStringLiteral("SELECT qty FROM items WHERE name = 'a'"))), 1);
}

// The SQL Server test server: malformed packets end their own connection at once (no hang), and
// the server goes on serving the others.
TEST(TdsServer, MalformedPacketsEndOnlyTheirConnection)
{
    QString why;
    if (!TdsBackend::available(&why)) GTEST_SKIP() << why.toStdString();
    const quint16 port = quint16(qEnvironmentVariable("VELTRIX_TDS_PORT").toUInt());
    // A packet starts with an 8 byte header whose third and fourth bytes give the total length,
    // high byte first. The first case claims 3, less than the header itself. The third is a
    // complete 8 byte packet followed by one claiming 0xffff bytes that never come. Explicit sizes
    // are needed because the data holds zero bytes, where a plain literal would be cut.
    const QByteArray cases[] = {
        QByteArray("\x12\x01\x00\x03\x00\x00\x00\x00", 8),                       // length below the header
        QByteArray("\x10\x01\x00\x10\x00\x00\x00\x00garbage!", 16),              // a login that is too short
        QByteArray("\x12\x01\x00\x08\x00\x00\x00\x00\x01\x01\xff\xff\x00\x00\x00\x00", 16),   // prelogin, then junk
        QByteArray("GET / HTTP/1.0\r\n\r\n"),
    };
    for (const QByteArray& bytes : cases) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write(bytes);
        s.waitForBytesWritten(2000);
        const auto t0 = std::chrono::steady_clock::now();
        // The socket notices a close only while it is being waited on, so the loop keeps waiting
        // in short steps and throws away any reply. After 5 seconds it gives up, and a socket
        // still connected then fails the check.
        while (s.state() == QAbstractSocket::ConnectedState && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
            s.waitForReadyRead(200);
            s.readAll();
        }
        EXPECT_NE(s.state(), QAbstractSocket::ConnectedState) << bytes.toHex().toStdString();
    }
    // A fresh login and query after all the bad packets proves that the server survived them.
    auto c = Connection::create();
    c->Open(TdsBackend::serverString(QStringLiteral("master")));
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT 40 + 2")), VBA::Variant(42));
}

// The T-SQL the suite's statements use gives SQL Server's results on the test server.
TEST(TdsServer, TransactSqlGivesSqlServersResults)
{
    QString why;
    if (!TdsBackend::available(&why)) GTEST_SKIP() << why.toStdString();
    auto c = Connection::create();
    c->Open(TdsBackend::serverString(QStringLiteral("master")));
    // Results are compared as text. Some rows pin down less obvious rules: LEN ignores trailing
    // spaces, adding a month to 31 January 2024 stops at 29 February, and DATEDIFF counts
    // boundaries crossed, so two hours across midnight make 1 day.
    const struct { const char* expression; const char* expected; } cases[] = {
        {"N'O''Brien' + N' ' + 'x'", "O'Brien x"},
        {"ISNULL(NULL, 7)", "7"},
        {"LEN('ab  ')", "2"},
        {"LEFT('abcdef', 2) + RIGHT('abcdef', 2)", "abef"},
        {"CHARINDEX('c', 'abcd')", "3"},
        {"CONVERT(INT, '42') + 1", "43"},
        {"CAST(12 AS NVARCHAR(10))", "12"},
        {"DATEADD(day, 3, '2024-01-30')", "2024-02-02 00:00:00.000"},
        {"DATEADD(month, 1, '2024-01-31')", "2024-02-29 00:00:00.000"},
        {"DATEDIFF(day, '2024-01-01 23:00', '2024-01-02 01:00')", "1"},
        {"DATEDIFF(month, '2024-01-31', '2024-02-01')", "1"},
        {"YEAR('2024-05-06') * 100 + MONTH('2024-05-06')", "202405"},
        {"DB_NAME()", "master"},
        {"DB_ID('tempdb')", "2"},
        {"(SELECT TOP 1 name FROM sys.databases ORDER BY database_id DESC) IS NOT NULL", ""},
    };
    for (const auto& k : cases) {
        const QString expr = QString::fromUtf8(k.expression);
        // T-SQL cannot select a condition as a value, so this row is wrapped in a CASE giving 1 or
        // 0, and its expected text is not used.
        if (expr.endsWith(QStringLiteral("IS NOT NULL"))) {
            EXPECT_EQ(VBA::CLng(scalar(c, QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END").arg(expr))), 1) << k.expression;
            continue;
        }
        EXPECT_EQ(VBA::CStr(scalar(c, QStringLiteral("SELECT ") + expr)), QString::fromUtf8(k.expected)) << k.expression;
    }
    // TOP, brackets and a transaction rolled back.
    exec(c, QStringLiteral("CREATE TABLE [tsql t] ([a b] INT IDENTITY(1,1) PRIMARY KEY, [v] NVARCHAR(10))"));
    exec(c, QStringLiteral("INSERT INTO [tsql t] (v) VALUES (N'x'), (N'y'), (N'z')"));
    // Three rows were inserted into a new identity column, so the last value handed out is 3.
    EXPECT_EQ(VBA::CLng(scalar(c, QStringLiteral("SELECT @@IDENTITY"))), 3);
    EXPECT_EQ(VBA::CStr(scalar(c, QStringLiteral("SELECT TOP 1 v FROM dbo.[tsql t] ORDER BY [a b] DESC"))), QStringLiteral("z"));
    c->BeginTrans();
    exec(c, QStringLiteral("DELETE FROM [tsql t]"));
    c->RollbackTrans();
    // All three rows must be back after the rollback. The table is also reached by its full
    // three-part name here.
    EXPECT_EQ(VBA::CLng(scalar(c, QStringLiteral("SELECT COUNT(*) FROM master.dbo.[tsql t]"))), 3);
    exec(c, QStringLiteral("DROP TABLE [tsql t]"));
    // Statements without ";" between them: IF applies to the one statement after it.
    for (int run = 0; run < 2; ++run)
        exec(c, QStringLiteral("IF OBJECT_ID('tsql_u') IS NOT NULL DROP TABLE tsql_u\n"
                               "CREATE TABLE tsql_u (id INT IDENTITY(1,1) PRIMARY KEY, v NVARCHAR(5))"));
    // The insert and the select travel as one batch, and scalar must return the select's value. An
    // identity of 1 shows that the table exists and is new: had IF swallowed the CREATE as well,
    // there would be nothing to insert into.
    EXPECT_EQ(VBA::CLng(scalar(c, QStringLiteral("INSERT INTO tsql_u (v) VALUES (N'a') SELECT SCOPE_IDENTITY()"))), 1);
    // Text compares ignore case, as in SQL Server's default collation.
    EXPECT_EQ(VBA::CLng(scalar(c, QStringLiteral("SELECT COUNT(*) FROM tsql_u WHERE v = N'A'"))), 1);
    // The CASE has an ELSE and an END of its own, which must not be taken for those of the IF
    // around it.
    EXPECT_EQ(VBA::CStr(scalar(c, QStringLiteral("IF 1 = 0 BEGIN SELECT 'no' END ELSE SELECT CASE WHEN 1 = 1 THEN 'yes' ELSE 'no' END"))),
              QStringLiteral("yes"));
    exec(c, QStringLiteral("DROP TABLE tsql_u"));
}

} // namespace
