/*
 * Runs the data access class against a temporary database file, then repeats its general
 * operations on three backends, and finally opens a MariaDB server with awkward names and
 * passwords. A scripted message box stands in for the user: a test queues its answers before the
 * failing call, and the box records what was asked. An empty connection string makes a call use
 * the connection the object holds, while a non-empty one makes the call open and close its own.
 * The tests therefore compare connection pointers and states to see which connection was used,
 * replaced or closed. The box is installed as a global service, so the fixtures take it out again
 * afterwards.
 */
#include "AdoTestSupport.h"
#include "Adox.h"
#include "CDataAccess.h"
#include "FormataLigacao.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ADODB;
using namespace VeltrixDataAccess;

namespace {

using TestSupport::Raised;
using TestSupport::raised;

const QString kTitle = QStringLiteral("Problemas no acesso á Base de Dados");

class DataAccess : public ::testing::Test {
protected:
    // Builds the file through a connection of its own and closes it before a test starts, so that
    // locks and exclusive opens met later come from the test itself. The table starts with two
    // rows, a with 1 and b with 2, and the counts below rely on that.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The string ends in a semicolon so that tests can append further keys. A key given again
        // later wins: a second Data Source added at the end replaces this path, which is how some
        // tests turn a good string into one that cannot open.
        cs = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Engine Type=5;;Jet OLEDB:Database Password=;")
                 .arg(dir.filePath(QStringLiteral("dados.mdb")));
        auto c = ADOX::Catalog::create()->Create(cs);
        c->Execute(QStringLiteral("CREATE TABLE t (id COUNTER PRIMARY KEY, nome TEXT(20), qtd LONG)"));
        c->Execute(QStringLiteral("INSERT INTO t (nome, qtd) VALUES ('a', 1)"));
        c->Execute(QStringLiteral("INSERT INTO t (nome, qtd) VALUES ('b', 2)"));
        c->Close();
        boxes = std::make_shared<Ui::ScriptedMessageBox>();
        Ui::Services::install(boxes);
    }
    // An empty pointer takes the fixture's box out of the global service, so that answers left
    // over from one test cannot reach the next.
    void TearDown() override { Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>()); }

    std::shared_ptr<CDataAccess> opened()
    {
        auto da = std::make_shared<CDataAccess>();
        da->OpenConnection(cs);
        return da;
    }
    // Another connection that keeps the file locked until it is closed.
    ConnectionPtr locker()
    {
        auto c = Connection::create();
        c->Open(cs);
        c->Execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        // In SQLite's exclusive locking mode a lock, once taken, is kept after the statement ends.
        // Writing each value over itself takes the write lock and leaves the data unchanged, so
        // row counts still hold after the locker closes.
        c->Execute(QStringLiteral("UPDATE t SET qtd = qtd"));
        return c;
    }
    // Hands out the very connection the object holds, so tests can compare identities and change
    // its settings. Fetch it again after a reopen, because an earlier pointer then refers to the
    // replaced connection.
    ConnectionPtr held(CDataAccess& da)
    {
        ConnectionPtr c;
        da.GetConnection(c);
        return c;
    }
    // The condition is appended to the SQL as it stands, so it must begin with a space. The query
    // runs on the held connection and therefore also sees that connection's uncommitted changes.
    long count(CDataAccess& da, const QString& where = {})
    {
        RecordsetPtr rs;
        da.GetRecordset({}, QStringLiteral("SELECT COUNT(*) AS n FROM t") + where, rs);
        return VBA::CLng(rs->value(QStringLiteral("n")));
    }
    // True when nobody else has the file open (an exclusive open works).
    bool nobodyElseHasIt()
    {
        auto c = Connection::create();
        c->setMode(adModeShareExclusive);
        // A VBA::Error of whatever kind counts as somebody else having the file. The object's own
        // held connection counts too, so close it before asking.
        try { c->Open(cs); } catch (const VBA::Error&) { return false; }
        return true;
    }

    // Declared first and so destroyed last among these members; the folder and the database file
    // in it are removed at that point.
    QTemporaryDir dir;
    QString cs;
    std::shared_ptr<Ui::ScriptedMessageBox> boxes;
};

TEST_F(DataAccess, NewObjectHoldsNothing)
{
    CDataAccess da;
    EXPECT_EQ(da.BaseDados(), QString());
    EXPECT_EQ(da.PrefixoBaseDados(), QStringLiteral(".dbo."));
    EXPECT_FALSE(da.IsInTransaction());
    // Starts out non-null so that the check below proves the call overwrites the caller's pointer
    // with null when nothing is held.
    ConnectionPtr c = Connection::create();
    EXPECT_TRUE(da.GetConnection(c));
    EXPECT_EQ(c, nullptr);
    EXPECT_TRUE(da.CloseConnection());
    const Raised r = raised([&] { da.BeginTrans(); });
    EXPECT_EQ(r.number, VBA::errObjectVariableNotSet);
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    // A begin that fails must leave the flag down, or the object would report a transaction that
    // was not started.
    EXPECT_FALSE(da.IsInTransaction());
    EXPECT_TRUE(da.DataComponentsInstalled());
    EXPECT_TRUE(da.DataComponentsInstalled(cs));
    // The added x stands after the final semicolon as a part without a key and value, and the
    // check is expected to raise instead of returning false.
    EXPECT_EQ(raised([&] { da.DataComponentsInstalled(cs + QStringLiteral("x")); }).source, QStringLiteral("DataAccessAPI"));
}

TEST_F(DataAccess, OpeningReplacesTheHeldConnection)
{
    auto da = opened();
    auto first = held(*da);
    // An empty string is no request to close: the call reports success and keeps the connection it
    // has, still open.
    EXPECT_TRUE(da->OpenConnection(QString()));
    EXPECT_EQ(held(*da), first);
    EXPECT_EQ(first->State(), adStateOpen);
    da->OpenConnection(cs);
    // The local pointer keeps the replaced connection alive, so its state can still be read and
    // shows that it was closed explicitly, not merely let go.
    EXPECT_EQ(first->State(), adStateClosed);
    auto second = held(*da);
    EXPECT_NE(second, first);
    // A failed open leaves the new, unopened connection held and the stored text as it was.
    const Raised r = raised([&] { da->OpenConnection(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/no/such.mdb")); });
    EXPECT_EQ(r.number, Provider::Unspecified);
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    // The earlier connection is closed even though the new one failed to open, so after a failed
    // open the object has no working connection until the next successful one.
    EXPECT_EQ(second->State(), adStateClosed);
    ASSERT_NE(held(*da), nullptr);
    EXPECT_EQ(held(*da)->State(), adStateClosed);
    // It can be opened again.
    EXPECT_TRUE(da->OpenConnection(cs));
    EXPECT_EQ(count(*da), 2);
}

TEST_F(DataAccess, PropertiesReadTheReportedConnectionString)
{
    // Listening without naming a port lets the system pick a free one. Closing the probe leaves
    // that port with nobody behind it, so the opens below fail and need no real server.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString server = QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Connect Timeout=2;").arg(port);
    // The cases give the end of the string and the values expected back. A password is reported
    // when Persist Security Info is True: the first case sets x and reads back nothing, the third
    // reads back pw. Others cover key names in lower case, a leading blank, and values in quotes
    // or braces that contain separators.
    const struct { QString tail; const char* base; const char* user; const char* password; } cases[] = {
        {QStringLiteral("Initial Catalog=Empresa;User ID=sa;Password=x"), "Empresa", "sa", ""},
        {QStringLiteral("initial catalog=Empresa"), "Empresa", "", ""},
        {QStringLiteral(" Initial Catalog=Empresa;Persist Security Info=True;Password=pw"), "Empresa", "", "pw"},
        {QStringLiteral("Initial Catalog=\"a;User ID=x\";User ID='o\"b';Password=\"p;q\";Persist Security Info=True"),
         "a;User ID=x", "o\"b", "p;q"},
        {QStringLiteral("Initial Catalog={x;y};Jet OLEDB:Database Password=j"), "x;y", "", ""},
    };
    for (const auto& c : cases) {
        CDataAccess da;
        // The open fails (nothing listens), which leaves the unopened connection with its text.
        EXPECT_EQ(raised([&] { da.OpenConnection(server + c.tail); }).number, Provider::Unspecified);
        EXPECT_EQ(da.BaseDados(), QString::fromLatin1(c.base)) << c.tail.toStdString();
        EXPECT_EQ(da.PrefixoBaseDados(), QString::fromLatin1(c.base) + QStringLiteral(".dbo."));
        EXPECT_EQ(da.Servidor(), QStringLiteral("127.0.0.1,%1").arg(port));
        EXPECT_EQ(da.UserId(), QString::fromLatin1(c.user));
        EXPECT_EQ(da.PassWord(), QString::fromLatin1(c.password)) << c.tail.toStdString();
    }
    // A file whose path holds separators and key texts reads back whole.
    const QString odd = dir.filePath(QStringLiteral("a;Initial Catalog=master;User ID=sa;\"b'.mdb"));
    ConnectionStringParts parts;
    parts.set(QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    parts.set(QStringLiteral("Data Source"), odd);
    ADOX::Catalog::create()->Create(parts.toString())->Close();
    CDataAccess other;
    other.OpenConnection(parts.toString());
    // The path contains the texts of the Initial Catalog and User ID keys. An empty base name and
    // the default user Admin show that neither was taken for a key, so the path stayed one quoted
    // value.
    EXPECT_EQ(other.BaseDados(), QString());
    EXPECT_EQ(other.Servidor(), odd);
    EXPECT_EQ(other.UserId(), QStringLiteral("Admin"));
    auto da = opened();
    EXPECT_EQ(da->Servidor(), dir.filePath(QStringLiteral("dados.mdb")));
    EXPECT_EQ(da->UserId(), QStringLiteral("Admin"));
    EXPECT_EQ(da->PassWord(), QString());
}

TEST_F(DataAccess, GetRecordsetGivesADisconnectedCopy)
{
    auto da = opened();
    RecordsetPtr rs;
    EXPECT_TRUE(da->GetRecordset({}, QStringLiteral("SELECT id, nome, qtd FROM t ORDER BY id"), rs, QO_UseDefault, true));
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->ActiveConnection(), nullptr);
    EXPECT_EQ(rs->CursorLocation(), adUseClient);
    EXPECT_EQ(rs->CursorType(), adOpenStatic);
    // Batch optimistic locking lets edits collect in the detached copy until PutRecordset sends
    // them together.
    EXPECT_EQ(rs->LockType(), adLockBatchOptimistic);
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->value(QStringLiteral("nome")), VBA::Variant(QStringLiteral("a")));
    EXPECT_EQ(held(*da)->Provider(), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));   // shape flag ignored
    // Changes go back in one batch.
    rs->setValue(QStringLiteral("qtd"), 10);
    rs->AddNew();
    rs->setValue(QStringLiteral("nome"), QStringLiteral("c"));
    rs->Update();
    EXPECT_TRUE(da->PutRecordset({}, rs));
    // The recordset is attached to a connection just for the batch and comes back detached, ready
    // for more offline edits.
    EXPECT_EQ(rs->ActiveConnection(), nullptr);
    // Row a matches by its 10 and the new row by its name c; b keeps 2 and does not match, which
    // makes two.
    EXPECT_EQ(count(*da, QStringLiteral(" WHERE qtd = 10 OR nome = 'c'")), 2);
    EXPECT_TRUE(da->DisconnectRecordset(rs));
    EXPECT_EQ(rs->State(), adStateClosed);
}

TEST_F(DataAccess, CallConnectionsAreClosedAndTheHeldOneKept)
{
    auto da = opened();
    // Names the same file but is not empty, so the calls open a connection of their own. The
    // sharing mode lets it be open beside the held one.
    const QString own = cs + QStringLiteral("Mode=Share Deny None");
    RecordsetPtr rs;
    EXPECT_TRUE(da->GetRecordset(own, QStringLiteral("SELECT nome FROM t"), rs));
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_TRUE(da->ExecQuery(own, QStringLiteral("UPDATE t SET qtd = 5 WHERE nome = 'a'")));
    rs->MoveFirst();
    EXPECT_TRUE(da->PutRecordset(own, rs));
    // Failures: bad SQL on the call's own connection.
    const Raised r = raised([&] { da->GetRecordset(own, QStringLiteral("SELEC nome FROM t"), rs); });
    EXPECT_EQ(r.number, Provider::Syntax);
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    EXPECT_FALSE(r.description.isEmpty());
    EXPECT_EQ(raised([&] { da->ExecQuery(own, QStringLiteral("UPDATE nada SET x = 1")); }).number, Provider::NoSuchTable);
    EXPECT_EQ(held(*da)->State(), adStateOpen);
    // The held connection would itself block an exclusive open, so it goes first. The check after
    // it then passes if the calls above, including the two that failed, left no connection open.
    da->CloseConnection();
    EXPECT_TRUE(nobodyElseHasIt());
    // A call connection that cannot open leaves the caller's recordset in place.
    boxes->answer(Ui::vbCancel);
    auto mine = Recordset::create();
    rs = mine;
    EXPECT_EQ(raised([&] { da->GetRecordset(cs + QStringLiteral("Jet OLEDB:Database Password=x;Data Source=/no.mdb"), QStringLiteral("SELECT 1"), rs); }).source,
              QStringLiteral("DataAccessAPI"));
    // The caller's recordset is replaced only once the call has its connection, so a failed open
    // leaves the earlier object in the variable.
    EXPECT_EQ(rs, mine);
    // One box for the whole test: the syntax error and the missing table above were raised without
    // asking, and just the failed open offered a retry.
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_TRUE(boxes->asked[0].prompt.contains(QStringLiteral("Could not find file"))) << boxes->asked[0].prompt.toStdString();
}

TEST_F(DataAccess, ConnectedRecordsetLockTypes)
{
    auto da = opened();
    // Leaving the lock argument out and passing 0 are different requests: the first gives an
    // optimistic recordset, the second a batch optimistic one. The omitted column keeps the two
    // apart.
    const struct { int given; bool omitted; LockTypeEnum expected; } cases[] = {
        {0, true, adLockOptimistic}, {0, false, adLockBatchOptimistic}, {LT_Pessimistic, false, adLockPessimistic},
        {LT_ReadOnly, false, adLockReadOnly}};
    for (const auto& c : cases) {
        RecordsetPtr rs;
        if (c.omitted) da->GetConnectedRecordset(QStringLiteral("SELECT * FROM t"), rs);
        else da->GetConnectedRecordset(QStringLiteral("SELECT * FROM t"), rs, c.given);
        EXPECT_EQ(rs->LockType(), c.expected) << c.given;
        EXPECT_EQ(rs->CursorType(), adOpenKeyset);
        EXPECT_EQ(rs->ActiveConnection(), held(*da));
    }
    // Rows added through an optimistic one are written at once.
    RecordsetPtr rs;
    // A condition that no row meets gives an empty recordset that still has its columns, which is
    // enough for adding rows.
    da->GetConnectedRecordset(QStringLiteral("SELECT * FROM t WHERE 1 = 0"), rs);
    rs->AddNew();
    rs->setValue(QStringLiteral("nome"), QStringLiteral("z"));
    rs->Update();
    EXPECT_EQ(count(*da, QStringLiteral(" WHERE nome = 'z'")), 1);
}

TEST_F(DataAccess, TransactionFlag)
{
    auto da = opened();
    EXPECT_TRUE(da->BeginTrans());
    EXPECT_TRUE(da->IsInTransaction());
    da->ExecQuery({}, QStringLiteral("DELETE FROM t"));
    EXPECT_TRUE(da->RollbackTrans());
    EXPECT_FALSE(da->IsInTransaction());
    EXPECT_EQ(count(*da), 2);
    da->BeginTrans();
    held(*da)->CommitTrans();   // behind its back: the next commit fails
    const Raised r = raised([&] { da->CommitTrans(); });
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    EXPECT_NE(r.number, 0);
    // A failed commit leaves the flag up, and closing the connection below does not clear it
    // either. Callers cannot take the flag as proof that a live transaction exists.
    EXPECT_TRUE(da->IsInTransaction());
    EXPECT_TRUE(da->CloseConnection());
    EXPECT_TRUE(da->IsInTransaction());
}

TEST_F(DataAccess, ProviderFailureRetryReopensTheHeldConnection)
{
    auto da = opened();
    auto before = held(*da);
    before->setCommandTimeout(1);
    auto lock = locker();
    boxes->answer(Ui::vbRetry);
    // Runs while the box is showing, after the first failure and before the retry. Releasing the
    // lock here is what lets the second attempt succeed.
    boxes->onShow = [&](const Ui::AskedMessage&) { lock->Close(); };
    RecordsetPtr rs;
    EXPECT_TRUE(da->GetRecordset({}, QStringLiteral("SELECT nome FROM t"), rs));
    EXPECT_EQ(rs->RecordCount(), 2);
    ASSERT_EQ(boxes->asked.size(), 1);
    const auto& box = boxes->asked.first();
    EXPECT_EQ(box.title, kTitle);
    // 53 is 5 for Retry and Cancel plus 48 for the exclamation icon.
    EXPECT_EQ(box.style, 53);
    EXPECT_EQ(box.prompt, QStringLiteral("Origem:      Microsoft JET Database Engine\r\nDescrição:   Could not update; currently locked.\r\n"
                                         "Número:      -245755\r\n\r\n"));
    // Retry after a provider failure opens a new connection from the stored text, unlike a
    // time-out, which keeps the same one.
    EXPECT_NE(held(*da), before);
    EXPECT_EQ(held(*da)->State(), adStateOpen);
}

TEST_F(DataAccess, ProviderFailureCancelRaisesTheError)
{
    auto da = opened();
    held(*da)->setCommandTimeout(1);
    auto lock = locker();
    boxes->answer(Ui::vbCancel);
    RecordsetPtr rs;
    const Raised r = raised([&] { da->GetConnectedRecordset(QStringLiteral("SELECT * FROM t"), rs); });
    EXPECT_EQ(r.number, Provider::Unspecified);
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    EXPECT_EQ(r.description, QStringLiteral("Could not update; currently locked."));
    EXPECT_EQ(boxes->asked.size(), 1);
    EXPECT_NE(rs, nullptr);   // the new recordset stays
}

TEST_F(DataAccess, ProviderFailureWithoutStoredTextRaisesEvenOnRetry)
{
    CDataAccess da;
    // The failed open leaves an unopened connection in the object and no stored text. The caller
    // then opens that connection directly, so the object can work with it but has nothing to
    // reopen it from, and Retry ends in the error after a single box.
    EXPECT_NE(raised([&] { da.OpenConnection(cs + QStringLiteral("Data Source=/nowhere.mdb")); }).number, 0);
    auto c = held(da);
    c->Open(cs);   // opened by the caller: no stored text
    c->setCommandTimeout(1);
    auto lock = locker();
    boxes->answer(Ui::vbRetry);
    RecordsetPtr rs;
    const Raised r = raised([&] { da.GetConnectedRecordset(QStringLiteral("SELECT * FROM t"), rs); });
    EXPECT_EQ(r.number, Provider::Unspecified);
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    EXPECT_EQ(rs, nullptr);
    EXPECT_EQ(boxes->asked.size(), 1);
}

TEST_F(DataAccess, TimeoutRetryRunsTheQueryAgainOnTheSameConnection)
{
    auto da = opened();
    auto c = held(*da);
    c->setCommandTimeout(1);
    // Counts from 1 up to 10000000, the last row coming from x = 9999999, so the finished query
    // returns 10000000. It is meant to outlast the one second allowed above.
    const QString slow = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10000000) "
                                        "SELECT count(*) AS c FROM n");
    // The first answer runs the query again, which times out again; the second ends it with the
    // error. That accounts for the two boxes expected below.
    boxes->answer(Ui::vbRetry);
    boxes->answer(Ui::vbCancel);
    RecordsetPtr rs;
    const Raised r = raised([&] { da->GetRecordset({}, slow, rs); });
    EXPECT_EQ(r.number, Provider::Timeout);
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    ASSERT_EQ(boxes->asked.size(), 2);
    EXPECT_TRUE(boxes->asked[0].prompt.endsWith(QStringLiteral("Número:      3633\r\n\r\n"))) << boxes->asked[0].prompt.toStdString();
    EXPECT_EQ(held(*da), c);   // nothing reopened
    // Retry after the time-out was lifted.
    boxes->asked.clear();
    boxes->answer(Ui::vbRetry);
    // A time-out of 0 means no limit. Setting it on this pointer helps because the retry uses the
    // same connection; on a reopened one the change would be lost.
    boxes->onShow = [&](const Ui::AskedMessage&) { c->setCommandTimeout(0); };
    EXPECT_TRUE(da->GetRecordset({}, slow, rs));
    EXPECT_EQ(VBA::CLng(rs->value(QStringLiteral("c"))), 10000000);
    EXPECT_EQ(boxes->asked.size(), 1);
}

TEST_F(DataAccess, CallConnectionFailureRetriesItsOwnConnection)
{
    auto da = opened();
    auto keep = held(*da);
    // Another file, in sole use by someone else until the box is answered.
    const QString other = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(dir.filePath(QStringLiteral("outra.mdb")));
    ADOX::Catalog::create()->Create(other)->Execute(QStringLiteral("CREATE TABLE o (v LONG)"));
    auto lock = Connection::create();
    lock->setMode(adModeShareExclusive);
    lock->Open(other);
    boxes->answer(Ui::vbRetry);
    boxes->onShow = [&](const Ui::AskedMessage& m) {
        EXPECT_TRUE(m.prompt.contains(QStringLiteral("file already in use"))) << m.prompt.toStdString();
        lock->Close();
    };
    RecordsetPtr rs;
    EXPECT_TRUE(da->GetRecordset(other, QStringLiteral("SELECT v FROM o"), rs));
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(held(*da), keep);
    EXPECT_EQ(keep->State(), adStateOpen);
    // Cancel: the error, and still nothing left open by the call.
    lock->Open(other);
    // Without this the earlier handler would run again and close the lock while the box is up. The
    // same lock object is reused and still opens in exclusive mode.
    boxes->onShow = nullptr;
    boxes->answer(Ui::vbCancel);
    EXPECT_EQ(raised([&] { da->GetRecordset(other, QStringLiteral("SELECT v FROM o"), rs); }).number, Provider::Unspecified);
    lock->Close();
    auto probe = Connection::create();
    probe->setMode(adModeShareExclusive);
    // An exclusive open succeeds only when nobody else has the file, so this covers both the
    // retried call and the cancelled one.
    EXPECT_NO_THROW(probe->Open(other));
}

TEST_F(DataAccess, EmptyErrorListGivesAnEmptyBox)
{
    boxes->answer(Ui::vbCancel);
    // A connection that was not opened has no errors to list. The box is shown all the same, with
    // an empty prompt, and its answer is returned.
    EXPECT_EQ(VeltrixDataAccess::detail::MostraErrosLigacao(Connection::create()), Ui::vbCancel);
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked[0].prompt, QString());
    EXPECT_EQ(boxes->asked[0].title, kTitle);
    EXPECT_EQ(boxes->asked[0].style, Ui::vbRetryCancel | Ui::vbExclamation);
}

TEST_F(DataAccess, ReleasingTheObjectClosesItsConnection)
{
    auto da = opened();
    auto c = held(*da);
    // This is the last reference to the object, so it is destroyed here. The connection outlives
    // it through the local pointer, and its closed state shows that destruction closes it even
    // while others still refer to it.
    da.reset();
    EXPECT_EQ(c->State(), adStateClosed);
}

// The members that do not depend on the kind of database, on an "Access" file, on MariaDB and on
// SQL Server (the TDS test server).
template <class B> class OnEachDatabase : public ::testing::Test {
protected:
    // Skips the test when the backend is not available. The schema is created on a separate
    // connection that is closed before the object opens its own, and the box is installed before
    // that open so that a failure there meets the scripted box. TearDown also runs after a skip,
    // so it must not rely on what is set up here.
    void SetUp() override
    {
        QString why;
        if (!B::available(&why)) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(dir.isValid());
        auto c = B::open(dir.path());
        for (const QString& sql : B::schema()) AdoTest::exec(c, sql);
        c->Close();
        boxes = std::make_shared<Ui::ScriptedMessageBox>();
        Ui::Services::install(boxes);
        da.OpenConnection(B::connectionString(dir.path()));
    }
    void TearDown() override { Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>()); }
    long count(const QString& where = {})
    {
        RecordsetPtr rs;
        da.GetRecordset({}, QStringLiteral("SELECT COUNT(*) AS n FROM items") + where, rs);
        return VBA::CLng(rs->value(QStringLiteral("n")));
    }

    QTemporaryDir dir;
    CDataAccess da;
    std::shared_ptr<Ui::ScriptedMessageBox> boxes;
};

using Databases = ::testing::Types<AdoTest::SqliteBackend, AdoTest::MariaBackend, AdoTest::TdsBackend>;
// Names each typed test after its backend instead of a bare index.
struct DatabaseNames {
    template <class T> static std::string GetName(int) { return T::name; }
};
TYPED_TEST_SUITE(OnEachDatabase, Databases, DatabaseNames);

TYPED_TEST(OnEachDatabase, ReadsWritesBatchesAndTransactions)
{
    CDataAccess& da = this->da;
    EXPECT_TRUE(da.ExecQuery({}, QStringLiteral("INSERT INTO items (name, qty) VALUES ('a', 1)")));
    EXPECT_TRUE(da.ExecQuery({}, QStringLiteral("INSERT INTO items (name, qty) VALUES ('b', 2)")));
    RecordsetPtr rs;
    EXPECT_TRUE(da.GetRecordset({}, QStringLiteral("SELECT id, name, qty FROM items ORDER BY name"), rs));
    EXPECT_EQ(rs->ActiveConnection(), nullptr);
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->setValue(QStringLiteral("qty"), 10);
    rs->AddNew();
    rs->setValue(QStringLiteral("name"), QStringLiteral("c"));
    rs->setValue(QStringLiteral("qty"), 3);
    rs->Update();
    EXPECT_TRUE(da.PutRecordset({}, rs));
    // Row a has 10 and c is new, while b still has 2. The later steps build on these three rows: b
    // becomes 5, the rollback brings back all three, and the committed delete of c leaves two.
    EXPECT_EQ(this->count(QStringLiteral(" WHERE qty = 10 OR name = 'c'")), 2);
    // A call connection of its own, closed again.
    EXPECT_TRUE(da.ExecQuery(TypeParam::connectionString(this->dir.path()), QStringLiteral("UPDATE items SET qty = 5 WHERE name = 'b'")));
    EXPECT_EQ(this->count(QStringLiteral(" WHERE qty = 5")), 1);
    // Transactions.
    EXPECT_TRUE(da.BeginTrans());
    EXPECT_TRUE(da.IsInTransaction());
    da.ExecQuery({}, QStringLiteral("DELETE FROM items"));
    EXPECT_TRUE(da.RollbackTrans());
    EXPECT_FALSE(da.IsInTransaction());
    EXPECT_EQ(this->count(), 3);
    da.BeginTrans();
    da.ExecQuery({}, QStringLiteral("DELETE FROM items WHERE name = 'c'"));
    EXPECT_TRUE(da.CommitTrans());
    EXPECT_EQ(this->count(), 2);
    // A connected, optimistic recordset writes each row at once.
    RecordsetPtr live;
    EXPECT_TRUE(da.GetConnectedRecordset(QStringLiteral("SELECT id, name, qty FROM items WHERE 1 = 0"), live));
    live->AddNew();
    live->setValue(QStringLiteral("name"), QStringLiteral("z"));
    live->Update();
    EXPECT_EQ(this->count(QStringLiteral(" WHERE name = 'z'")), 1);
}

TYPED_TEST(OnEachDatabase, FailuresComeBackWithTheLibrarySource)
{
    CDataAccess& da = this->da;
    const struct { const char* sql; long number; } cases[] = {
        {"SELEC name FROM items", Provider::Syntax},
        {"SELECT name FROM no_such_table", Provider::NoSuchTable},
    };
    for (const auto& c : cases) {
        const Raised r = raised([&] { da.ExecQuery({}, QString::fromLatin1(c.sql)); });
        EXPECT_EQ(r.number, c.number) << c.sql;
        EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI")) << c.sql;
        EXPECT_FALSE(r.description.isEmpty()) << c.sql;
    }
    // A query past its time-out asks, and Cancel raises the time-out.
    ConnectionPtr c;
    da.GetConnection(c);
    c->setCommandTimeout(1);
    this->boxes->answer(Ui::vbCancel);
    RecordsetPtr rs;
    const Raised r = raised([&] { da.GetRecordset({}, TypeParam::slowQuery(), rs); });
    EXPECT_EQ(r.number, Provider::Timeout);
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    // The two failing statements above raised their errors without a box, so the time-out is the
    // single question asked.
    ASSERT_EQ(this->boxes->asked.size(), 1);
    EXPECT_TRUE(this->boxes->asked[0].prompt.endsWith(QStringLiteral("Número:      3633\r\n\r\n"))) << this->boxes->asked[0].prompt.toStdString();
    // The held connection still works.
    c->setCommandTimeout(30);
    // This test adds no rows, so the count is zero. The limit is raised first so that the check
    // does not run under the one second set for the slow query.
    EXPECT_EQ(this->count(), 0);
}

TYPED_TEST(OnEachDatabase, PropertiesReadTheLiveConnection)
{
    if constexpr (std::is_same_v<TypeParam, AdoTest::MariaBackend>) {
        EXPECT_EQ(this->da.BaseDados(), AdoTest::MariaBackend::database());
        EXPECT_EQ(this->da.Servidor(), qEnvironmentVariable("VELTRIX_MARIADB_HOST", QStringLiteral("127.0.0.1")));
        EXPECT_EQ(this->da.UserId(), qEnvironmentVariable("VELTRIX_MARIADB_USER"));
    } else if constexpr (std::is_same_v<TypeParam, AdoTest::TdsBackend>) {
        EXPECT_EQ(this->da.BaseDados(), AdoTest::TdsBackend::database(this->dir.path()));
        EXPECT_EQ(this->da.Servidor(), QStringLiteral("127.0.0.1,") + qEnvironmentVariable("VELTRIX_TDS_PORT"));
        EXPECT_EQ(this->da.UserId(), qEnvironmentVariable("VELTRIX_TDS_USER"));
    } else {
        // The file backend has no catalog: the base name is empty, the prefix is just .dbo. and
        // the server is the file path.
        EXPECT_EQ(this->da.BaseDados(), QString());
        EXPECT_EQ(this->da.Servidor(), this->dir.filePath(QStringLiteral("test.mdb")));
        EXPECT_EQ(this->da.UserId(), QStringLiteral("Admin"));
    }
    EXPECT_EQ(this->da.PassWord(), QString());
    EXPECT_EQ(this->da.PrefixoBaseDados(), this->da.BaseDados() + QStringLiteral(".dbo."));
}

// A database, user and password holding ";", "=", quotes and braces, opened on the real server
// through each way the suite writes a connection string; each value reads back whole.
TEST(DataAccessMariaDB, ValuesWithSeparatorsAndQuotesOpenTheRealServer)
{
    QString why;
    if (!AdoTest::MariaBackend::available(&why)) GTEST_SKIP() << why.toStdString();
    const QString database = qEnvironmentVariable("VELTRIX_MARIADB_ODD_DATABASE");
    const QString user = qEnvironmentVariable("VELTRIX_MARIADB_ODD_USER");
    const QString password = qEnvironmentVariable("VELTRIX_MARIADB_ODD_PASSWORD");
    if (database.isEmpty() || user.isEmpty()) GTEST_SKIP() << "the MariaDB peer made no database with separators in its name";
    const QString host = qEnvironmentVariable("VELTRIX_MARIADB_HOST", QStringLiteral("127.0.0.1"));
    const QString port = qEnvironmentVariable("VELTRIX_MARIADB_PORT");
    ConnectionStringParts odbc;
    odbc.set(QStringLiteral("DRIVER"), QStringLiteral("MySQL ODBC 5.1 Driver"));
    odbc.set(QStringLiteral("SERVER"), host);
    odbc.set(QStringLiteral("PORT"), port);
    odbc.set(QStringLiteral("DATABASE"), database);
    odbc.set(QStringLiteral("UID"), user);
    odbc.set(QStringLiteral("PWD"), password);
    // The same with the OLE DB key names and quoting, which the provider turns into ODBC.
    ConnectionStringParts oleDb;
    oleDb.set(QStringLiteral("DRIVER"), QStringLiteral("MySQL ODBC 5.1 Driver"));
    oleDb.set(QStringLiteral("Server"), host);
    oleDb.set(QStringLiteral("PORT"), port);
    oleDb.set(QStringLiteral("Initial Catalog"), database);
    oleDb.set(QStringLiteral("User ID"), user);
    oleDb.set(QStringLiteral("Password"), password);
    // And as the common routines build it (their MySQL string names no port: it goes after).
    vex_geral::FormataLigacao built;
    built.setTipoLigacao(vex_geral::FormataLigacao::mySQL);
    built.setServidor(host);
    built.setNomeBasedados(database);
    built.setUserName(user);
    built.setPassword(password);
    const QString common = built.ConstroiLigacao() + QStringLiteral(";PORT=") + port;
    // The flag selects the quoting style, true for ODBC and false for OLE DB. The three strings
    // must lead to the same database and user.
    for (const QString& cs : {odbc.toString(true), oleDb.toString(false), common}) {
        CDataAccess da;
        ASSERT_NO_THROW(da.OpenConnection(cs)) << cs.toStdString();
        RecordsetPtr rs;
        da.GetRecordset({}, QStringLiteral("SELECT DATABASE() AS d, CURRENT_USER() AS u"), rs);
        EXPECT_EQ(VBA::CStr(rs->value(QStringLiteral("d"))), database);
        // CURRENT_USER() gives the matching account as name@host, so the suffix belongs to the
        // account and is not taken from the server setting.
        EXPECT_EQ(VBA::CStr(rs->value(QStringLiteral("u"))), user + QStringLiteral("@127.0.0.1"));
        EXPECT_EQ(da.BaseDados(), database);
        EXPECT_EQ(da.UserId(), user);
        EXPECT_EQ(da.PassWord(), QString());
        // Work in it.
        da.ExecQuery({}, QStringLiteral("CREATE TABLE IF NOT EXISTS t (v INT)"));
        da.ExecQuery({}, QStringLiteral("INSERT INTO t VALUES (1)"));
        da.GetRecordset({}, QStringLiteral("SELECT COUNT(*) AS n FROM t"), rs);
        // The table is not dropped, so the rows add up over the three rounds and over later runs.
        // The count is therefore checked as at least 1.
        EXPECT_GE(VBA::CLng(rs->value(QStringLiteral("n"))), 1);
    }
    // A value that tries to add a key changes nothing: the wrong password is refused.
    odbc.set(QStringLiteral("PWD"), QStringLiteral("x;PWD=") + password);
    CDataAccess da;
    // If the semicolon inside the value ended it, the second PWD would bring in the correct
    // password. Quoted as one value, the whole text is the password, and the server refuses it.
    EXPECT_NE(raised([&] { da.OpenConnection(odbc.toString(true)); }).number, 0);
}

} // namespace
