// The data-access class on SQL Server (the TDS test server through FreeTDS; skipped without
// VELTRIX_TDS_PORT): a refused login, a command time-out and a dropped connection with the
// Retry/Cancel box, and the server's informational messages kept in the error list.
#include "CDataAccess.h"
#include "ScriptedServices.h"
#include <QUuid>
#include <gtest/gtest.h>
#include "TestSupport.h"

using namespace ADODB;
using namespace VeltrixDataAccess;

namespace {

using TestSupport::Raised;
using TestSupport::raised;

// Swaps in a scripted message box for each test, so the Retry/Cancel answers come from the test,
// and puts the former one back afterwards.
class SqlServerAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_PORT")) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
        boxes = std::make_shared<Ui::ScriptedMessageBox>();
        previous = Ui::Services::install(boxes);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp; boxes is then still null and nothing was
        // installed that needs restoring.
        if (boxes) Ui::Services::install(previous);
    }
    // The three values are filled in by a single arg call, so a "%1" inside a password would not
    // be replaced in turn.
    static QString cs(const QString& password = qEnvironmentVariable("VELTRIX_TDS_PASSWORD"))
    {
        return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=127.0.0.1,%1;Initial Catalog=master;"
                              "User ID=%2;Password=%3")
            .arg(qEnvironmentVariable("VELTRIX_TDS_PORT"), qEnvironmentVariable("VELTRIX_TDS_USER"), password);
    }
    static ConnectionPtr held(CDataAccess& da)
    {
        ConnectionPtr c;
        da.GetConnection(c);
        return c;
    }
    std::shared_ptr<Ui::ScriptedMessageBox> boxes;
    std::shared_ptr<Ui::MessageBoxService> previous;
};

TEST_F(SqlServerAccess, WrongPasswordIsTheLoginError)
{
    CDataAccess da;
    // No answer is scripted, because OpenConnection raises its error without asking.
    const Raised r = raised([&] { da.OpenConnection(cs(QStringLiteral("not-it"))); });
    EXPECT_EQ(r.number, Provider::LoginFailed);
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    EXPECT_TRUE(r.description.contains(QStringLiteral("Login failed for user"))) << r.description.toStdString();
    // The refused password must not show up in the error text.
    EXPECT_FALSE(r.description.contains(QStringLiteral("not-it")));
    ConnectionPtr c = held(da);
    // The failed connection stays held, which is what makes the server's own error number readable
    // here.
    ASSERT_NE(c, nullptr);
    ASSERT_GE(c->Errors()->Count(), 1);
    EXPECT_EQ(c->Errors()->Item(0)->NativeError(), 18456);
}

TEST_F(SqlServerAccess, CommandTimeoutAsksAndCancelRaisesIt)
{
    CDataAccess da;
    da.OpenConnection(cs());
    // One second against the server's 20: finishing in under 10 shows that the client gave up and
    // did not wait for the reply.
    held(da)->setCommandTimeout(1);
    // Queued before the call, since the box is answered while GetRecordset is still running.
    boxes->answer(Ui::vbCancel);
    RecordsetPtr rs;
    const auto t0 = std::chrono::steady_clock::now();
    // The server waits 20 s before it answers.
    const Raised r = raised([&] { da.GetRecordset({}, QStringLiteral("/*vx:delay=20*/ SELECT 1 AS x"), rs); });
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(r.number, Provider::Timeout);
    EXPECT_EQ(r.source, QStringLiteral("DataAccessAPI"));
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked[0].style, Ui::vbRetryCancel | Ui::vbExclamation);
    // The connection still answers.
    EXPECT_TRUE(da.GetRecordset({}, QStringLiteral("SELECT 2 AS y"), rs));
    EXPECT_EQ(VBA::CLng(rs->value(QStringLiteral("y"))), 2);
}

TEST_F(SqlServerAccess, DroppedConnectionRetryOpensItAgain)
{
    CDataAccess da;
    da.OpenConnection(cs());
    // Keeping this pointer holds the old object alive, so the reopened connection cannot get the
    // same address and the comparison below is reliable.
    const ConnectionPtr before = held(da);
    // A new key on each run keeps this drop-once marker apart from those of earlier runs.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString sql = QStringLiteral("/*vx:drop-once=%1*/ SELECT 1 AS x").arg(key);
    boxes->answer(Ui::vbRetry);
    RecordsetPtr rs;
    // The first pass fails and asks, Retry reopens the held connection from its kept text, and the
    // second pass reads the row. One box and a changed connection object confirm that path.
    EXPECT_TRUE(da.GetRecordset({}, sql, rs));
    EXPECT_EQ(VBA::CLng(rs->value(QStringLiteral("x"))), 1);
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked[0].title, QStringLiteral("Problemas no acesso á Base de Dados"));
    EXPECT_NE(held(da), before);
    // Cancel: the failure is raised.
    boxes->asked.clear();
    boxes->answer(Ui::vbCancel);
    // This marker has no once. Cancel ends the loop at the first failure, so a single box is
    // expected.
    const Raised r = raised([&] { da.GetRecordset({}, QStringLiteral("/*vx:drop*/ SELECT 1 AS x"), rs); });
    EXPECT_EQ(r.number, Provider::Unspecified);
    EXPECT_EQ(boxes->asked.size(), 1);
}

TEST_F(SqlServerAccess, InformationalMessagesAreKept)
{
    CDataAccess da;
    da.OpenConnection(cs());
    EXPECT_TRUE(da.ExecQuery({}, QStringLiteral("PRINT N'aviso do servidor'")));
    ConnectionPtr c = held(da);
    bool found = false;
    // The PRINT text does not fail the call; it can only be found by going through the
    // connection's error list.
    for (const auto& e : *c->Errors()) found = found || e->Description().contains(QStringLiteral("aviso do servidor"));
    EXPECT_TRUE(found);
    // A server error arrives with its number and text.
    const Raised r = raised([&] { da.ExecQuery({}, QStringLiteral("SELECT * FROM no_such_table")); });
    EXPECT_EQ(r.number, Provider::NoSuchTable);
    ASSERT_GE(c->Errors()->Count(), 1);
    EXPECT_EQ(c->Errors()->Item(0)->NativeError(), 208);
    EXPECT_TRUE(c->Errors()->Item(0)->Description().contains(QStringLiteral("Invalid object name 'no_such_table'.")));
}

TEST_F(SqlServerAccess, EverySqlServerStringOpens)
{
    const QString port = qEnvironmentVariable("VELTRIX_TDS_PORT"), uid = qEnvironmentVariable("VELTRIX_TDS_USER"),
                  pwd = qEnvironmentVariable("VELTRIX_TDS_PASSWORD");
    // The last form uses the ODBC keys, so BaseDados has to find the database under DATABASE
    // instead of Initial Catalog.
    const QString strings[] = {
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=master;User ID=%2;Password=%3"),
        QStringLiteral("Provider=MSDataShape.1;Data Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=master;User ID=%2;Password=%3"),
        QStringLiteral("DRIVER={SQL Server};SERVER=127.0.0.1,%1;DATABASE=master;UID=%2;PWD=%3"),
    };
    for (const QString& form : strings) {
        const QString text = form.arg(port, uid, pwd);
        CDataAccess da;
        EXPECT_TRUE(da.OpenConnection(text)) << form.toStdString();
        EXPECT_EQ(da.BaseDados(), QStringLiteral("master")) << form.toStdString();
        RecordsetPtr rs;
        // The shape flag has no effect here: it is read only when the call opens its own
        // connection, and the empty text selects the held one.
        EXPECT_TRUE(da.GetRecordset({}, QStringLiteral("SELECT name FROM sys.databases WHERE database_id = 1"), rs, QO_UseDefault, true));
        EXPECT_EQ(VBA::CStr(rs->value(QStringLiteral("name"))), QStringLiteral("master")) << form.toStdString();
        // The call's own connection on the same string.
        EXPECT_TRUE(da.GetRecordset(text, QStringLiteral("SELECT DB_NAME() AS db"), rs)) << form.toStdString();
        // The row is read after the call's connection was closed, which works because the
        // recordset was detached first.
        EXPECT_EQ(VBA::CStr(rs->value(QStringLiteral("db"))), QStringLiteral("master"));
    }
}

} // namespace
