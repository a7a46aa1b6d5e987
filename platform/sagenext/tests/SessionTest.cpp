// The stand-in's session and database on MariaDB: login against salted hashes, the settings
// file, the application parameters, the four procedures of the ERP database and the lock-wait
// time-out of its connection.
#include "BaseNext.h"
#include "ErpDatabase.h"
#include "ErpErrors.h"
#include "ErpSession.h"
#include "ErpTestDatabase.h"
#include "Journal.h"
#include "Passwords.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace SageApiNextPlus;
using SageApiNextPlus::testing::ErpTestDatabase;

namespace {

// Unlike a fixture that logs in for its tests, this one makes sure that no session is running and
// leaves it to each test to call start, or to work on the plain database connection. The tests can
// thus choose the company, login, password and settings folder themselves.
class ErpSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        db = ErpTestDatabase::instance(&why);
        if (!db) GTEST_SKIP() << why.toStdString();
        db->endSession();
    }
    void TearDown() override
    {
        // Drops the object that started the session, then ends the session whatever state it is
        // in. Neither step touches db, so this also works after a skipped SetUp.
        base.reset();
        Session::end();
    }

    // The object that started the session keeps it until the next start or the tear-down.
    long start(const QString& company, const QString& login, const QString& password, const QString& ini = {})
    {
        // A second start in the same test replaces the object: the old one is destroyed here,
        // before Iniciar runs on the new one.
        base = std::make_unique<BaseNext>();
        BaseNext& b = *base;
        // An empty ini means the settings folder of the test database; a test passes its own
        // folder to see what happens without the file.
        b.setField(QStringLiteral("PercIni"), ini.isEmpty() ? db->iniFolder() : ini);
        b.setField(QStringLiteral("PercLOG"), db->logFolder());
        b.setField(QStringLiteral("Empresa"), company);
        b.setField(QStringLiteral("Login"), login);
        b.setField(QStringLiteral("PassWord"), password);
        const long rc = b.Iniciar();
        // The text is copied so that tests can check it whether or not the start succeeded.
        lastMessage = b.UltimaMensagem();
        return rc;
    }
    ErpTestDatabase* db = nullptr;
    std::unique_ptr<BaseNext> base;
    QString lastMessage;
};

// The same password hashed twice gives different salts and so different hashes, yet the check
// still accepts it. The comparison is case-sensitive, and a default-constructed hash matches
// nothing, not even an empty password.
TEST(ErpPasswords, HashesAreSaltedAndChecked)
{
    const PasswordHash a = PasswordHash::make(QStringLiteral("segredo"), 1000);
    const PasswordHash b = PasswordHash::make(QStringLiteral("segredo"), 1000);
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.hash, b.hash);
    EXPECT_TRUE(a.matches(QStringLiteral("segredo")));
    EXPECT_FALSE(a.matches(QStringLiteral("Segredo")));
    EXPECT_FALSE(PasswordHash{}.matches(QString()));
}

TEST(ErpScript, DelimiterBlocksAndCommentsSplitAsTheClientDoes)
{
    const QStringList s = ErpDatabase::statements(QStringLiteral(
        "-- comment\nCREATE TABLE A (X INT);\nINSERT INTO A VALUES (1);\nDELIMITER //\nCREATE PROCEDURE P()\nBEGIN\n"
        "  SELECT 1;\n  SELECT 2;\nEND//\nDELIMITER ;\nSELECT 3;\n"));
    // Four statements remain: the table, the insert, the whole procedure and the last SELECT. The
    // comment and the DELIMITER lines are dropped. While // is the delimiter, the semicolons
    // inside the procedure do not split it, and the // itself is cut off after END.
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0], QStringLiteral("CREATE TABLE A (X INT)"));
    EXPECT_TRUE(s[2].startsWith(QStringLiteral("CREATE PROCEDURE P()")));
    EXPECT_TRUE(s[2].endsWith(QStringLiteral("END")));
    EXPECT_EQ(s[3], QStringLiteral("SELECT 3"));
}

TEST(ErpSettingsFile, ReadsItsSectionOnlyAndNeedsADatabase)
{
    ErpSettings s;
    // Section and key names match in any case, and blanks around names and values are trimmed. The
    // BaseDados under [Outra] is ignored, the line without an equals sign is skipped, and a value
    // is split at the first equals sign, so a=b;c stays whole.
    EXPECT_TRUE(ErpSettings::parse(QStringLiteral("; comentario\r\n[Outra]\r\nBaseDados=errada\r\n[ligacao]\r\n"
                                                  "  BASEDADOS = erp_mrv \r\nPorta=3307\nPalavraPasse=a=b;c\r\nsem igual\r\n"),
                                   s));
    EXPECT_EQ(s.database, QStringLiteral("erp_mrv"));
    EXPECT_EQ(s.port, QStringLiteral("3307"));
    EXPECT_EQ(s.password, QStringLiteral("a=b;c"));
    // The text has no driver key, so this is the default.
    EXPECT_EQ(s.driver, QStringLiteral("MariaDB"));
    // The password cannot add keys to the connection string.
    EXPECT_TRUE(s.connectionString().contains(QStringLiteral("PWD={a=b;c}")));
    // A section without a database name is refused. The same s is passed in again to show that it
    // keeps the values of the earlier parse.
    EXPECT_FALSE(ErpSettings::parse(QStringLiteral("[Ligacao]\r\nServidor=x\r\n"), s));
    EXPECT_EQ(s.database, QStringLiteral("erp_mrv"));   // a refused text changes nothing
}

// Walks through one good login and five bad ones. A wrong password and an unknown login give the
// same number, so the answer does not tell which of the two was wrong; an unknown company is told
// apart, here with a valid login and password.
TEST_F(ErpSession, StartsOnlyWithTheRightLoginPasswordAndCompany)
{
    struct Case {
        const char* name;
        QString company, login, password;
        long expected;
    } cases[] = {
        {"right", db->company(), db->login(), db->password(), 0},
        {"wrong password", db->company(), db->login(), db->password() + u'x', erpLoginInvalido},
        {"empty password", db->company(), db->login(), QString(), erpLoginInvalido},
        {"unknown login", db->company(), QStringLiteral("ninguem"), db->password(), erpLoginInvalido},
        {"login injection", db->company(), QStringLiteral("x' OR '1'='1"), QStringLiteral("x' OR '1'='1"), erpLoginInvalido},
        {"unknown company", QStringLiteral("XPTO"), db->login(), db->password(), erpEmpresaDesconhecida},
    };
    for (const auto& c : cases) {
        // The first row leaves a session running. Without this, the check for a current session
        // could see that one instead of the outcome of the present row.
        Session::end();
        EXPECT_EQ(start(c.company, c.login, c.password), c.expected) << c.name;
        // A session must exist exactly when the start returned 0; a refused start may not leave
        // one half open.
        EXPECT_EQ(Session::current() != nullptr, c.expected == 0) << c.name;
        EXPECT_FALSE(lastMessage.contains(db->password())) << c.name;
    }
}

TEST_F(ErpSession, MissingSettingsFileIsARefusalNamingTheFile)
{
    // The folder exists but holds no settings file, and is removed when the test ends.
    QTemporaryDir empty;
    EXPECT_EQ(start(db->company(), db->login(), db->password(), empty.path()), erpSemDefinicoes);
    EXPECT_TRUE(lastMessage.contains(ErpSettings::fileName()));
    EXPECT_EQ(Session::current(), nullptr);
}

TEST_F(ErpSession, SettingsFileIsPrivate)
{
    // Neither the group nor others may read or write the file, since the settings it holds can
    // include the database password.
    const QFile::Permissions p = QFile::permissions(QDir(db->iniFolder()).filePath(ErpSettings::fileName()));
    EXPECT_FALSE(p & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
}

TEST_F(ErpSession, ParametersComeFromTheCompany)
{
    ASSERT_EQ(start(db->company(), db->login(), db->password()), 0);
    // The object is given no company or connection; its values come from the current session, so
    // the start has to come first. LigacaoACtb is -1, the number VBA uses for True.
    ParametrosAplicacao p;
    EXPECT_EQ(VBA::CInt(p.field(QStringLiteral("LigacaoACtb"))), -1);
    EXPECT_EQ(p.text(QStringLiteral("MoedaNacional")), QStringLiteral("EUR"));
    EXPECT_EQ(p.text(QStringLiteral("RegIvaNacional")), QStringLiteral("1"));
    QList<VBA::Variant> args{int16_t(0)};
    // The parameters are read-only for clients: even a value of the right type raises 383.
    EXPECT_VB_ERROR(p.invoke(QStringLiteral("LigacaoACtb"), CallType::Let, args), 383);
}

TEST_F(ErpSession, ConnectionReadsCommittedAndGivesUpOnALockedRow)
{
    ASSERT_EQ(start(db->company(), db->login(), db->password()), 0);
    Session* s = Session::current();
    EXPECT_EQ(VBA::CStr(s->scalar(QStringLiteral("SELECT @@tx_isolation"))), QStringLiteral("READ-COMMITTED"));
    // The lock must be held by a second connection, because a transaction is not blocked by its
    // own row locks.
    auto client = ADODB::Connection::create();
    client->Open(db->connectionString());
    client->BeginTrans();
    // The open transaction keeps this row locked until the rollback.
    client->Execute(QStringLiteral("UPDATE ARTARM SET EXISTENC = EXISTENC + 1 WHERE ARTIGO = 'VR001' AND ARMAZEM = 'A1'"));
    // The session's update waits for the same row until the lock-wait limit of its connection runs
    // out, then raises. Catching the error here lets control reach the rollback below.
    const auto r = TestSupport::raised([&] {
        s->exec(QStringLiteral("UPDATE ARTARM SET EXISTENC = EXISTENC - 1 WHERE ARTIGO = ? AND ARMAZEM = ?"),
                {QStringLiteral("VR001"), QStringLiteral("A1")});
    });
    // Rolls back before the checks, which frees the row and undoes the added unit of stock, so the
    // seed's figures stay as they were.
    client->RollbackTrans();
    EXPECT_NE(r.number, 0);
    EXPECT_TRUE(r.description.contains(QStringLiteral("Lock wait"), Qt::CaseInsensitive)) << r.description.toStdString();
}

// Calls the four procedures in turn on the test database's own connection. No session is needed.
// Two of them change data, and the test undoes those changes itself because later tests read the
// same tables.
TEST_F(ErpSession, ProceduresOfTheErpDatabaseTakeTheirParameters)
{
    auto c = db->connection();
    // Runs one stored procedure with its parameters appended in the order given. adCmdStoredProc
    // makes the command text a procedure name and not an SQL statement.
    auto run = [&](const QString& name, const QList<ADODB::ParameterPtr>& params) {
        auto cmd = ADODB::Command::create();
        cmd->setActiveConnection(c);
        cmd->setCommandText(name);
        cmd->setCommandType(ADODB::adCmdStoredProc);
        for (const auto& p : params) cmd->Parameters()->Append(p);
        return cmd->Execute();
    };
    using ADODB::Command;
    auto rs = run(QStringLiteral("sp_vex_Get_ARTIGOARMAZEM"),
                  {Command::CreateParameter(QStringLiteral("Artigo"), ADODB::adVarChar, ADODB::adParamInput, 5, QStringLiteral("TB001")),
                   Command::CreateParameter(QStringLiteral("Armazem"), ADODB::adVarChar, ADODB::adParamInput, 2, QStringLiteral("A1"))});
    ASSERT_TRUE(rs && !rs->EOF_());
    EXPECT_DOUBLE_EQ(VBA::CDbl(rs->value(QStringLiteral("EXISTENC"))), 12.0);

    // Gives the order numbers as one string in the order the procedure returns them, so a check
    // covers both which orders are listed and their sequence. No recordset, or an empty one, gives
    // an empty string.
    auto orders = [&](const VBA::Variant& date) {
        auto r = run(QStringLiteral("sp_vex_Get_ORDENSFABRICO"),
                     {Command::CreateParameter(QStringLiteral("Tipo"), ADODB::adInteger, ADODB::adParamInput, 0, int32_t(0)),
                      Command::CreateParameter(QStringLiteral("Data"), ADODB::adDBTimeStamp, ADODB::adParamInput, 0, date)});
        QStringList ids;
        for (; r && !r->EOF_(); r->MoveNext()) ids << VBA::CStr(r->value(QStringLiteral("ORDEM_ID")));
        return ids.join(u',');
    };
    // A Null date leaves the list unfiltered and gives all four orders; 4 June 2024 narrows it to
    // 1 and 4.
    EXPECT_EQ(orders(VBA::Variant::Null()), QStringLiteral("1,2,3,4"));
    EXPECT_EQ(orders(VBA::DateSerial(2024, 6, 4)), QStringLiteral("1,4"));

    // Orders 1 and 3 trade places, turning 1,2,3,4 into 3,2,1,4, while 2 and 4 stay where they
    // were.
    run(QStringLiteral("SP_VEX_ORDEMFABRICO_TROCASEQ"),
        {Command::CreateParameter(QStringLiteral("Ordem1"), ADODB::adInteger, ADODB::adParamInput, 0, int32_t(1)),
         Command::CreateParameter(QStringLiteral("Ordem2"), ADODB::adInteger, ADODB::adParamInput, 0, int32_t(3))});
    EXPECT_EQ(orders(VBA::Variant::Null()), QStringLiteral("3,2,1,4"));
    // Swapping the same pair again restores the original sequence for whatever runs next.
    run(QStringLiteral("SP_VEX_ORDEMFABRICO_TROCASEQ"),
        {Command::CreateParameter(QStringLiteral("Ordem1"), ADODB::adInteger, ADODB::adParamInput, 0, int32_t(1)),
         Command::CreateParameter(QStringLiteral("Ordem2"), ADODB::adInteger, ADODB::adParamInput, 0, int32_t(3))});

    // The line is inserted without VALMOV and VALSTK, so the amounts read back below can only have
    // been written by the procedure.
    c->Execute(QStringLiteral("INSERT INTO DOCGCLIN (ANO, TPDOCUM, SERIE, NNUMDOC, NUMLINHA, ARTIGO) VALUES (2024, 'FA', 1, 77, 1, 'TB001')"));
    run(QStringLiteral("sp_vex_Upd_LinValMov"),
        {Command::CreateParameter(QStringLiteral("TPDOC"), ADODB::adVarChar, ADODB::adParamInput, 3, QStringLiteral("FA")),
         Command::CreateParameter(QStringLiteral("NUMDOC"), ADODB::adInteger, ADODB::adParamInput, 0, int32_t(77)),
         Command::CreateParameter(QStringLiteral("NUMLIN"), ADODB::adSmallInt, ADODB::adParamInput, 0, int16_t(1)),
         Command::CreateParameter(QStringLiteral("SERIE"), ADODB::adSmallInt, ADODB::adParamInput, 0, int16_t(1)),
         Command::CreateParameter(QStringLiteral("ANO"), ADODB::adSmallInt, ADODB::adParamInput, 0, int16_t(2024)),
         Command::CreateParameter(QStringLiteral("VALMOV"), ADODB::adCurrency, ADODB::adParamInput, 0, VBA::CCur(12.5)),
         Command::CreateParameter(QStringLiteral("VALSTK"), ADODB::adCurrency, ADODB::adParamInput, 0, VBA::CCur(7.25))});
    // The two amounts differ, so a procedure that mixed them up would be noticed.
    auto line = c->Execute(QStringLiteral("SELECT VALMOV, VALSTK FROM DOCGCLIN WHERE NNUMDOC = 77"));
    EXPECT_DOUBLE_EQ(VBA::CDbl(line->value(QStringLiteral("VALMOV"))), 12.5);
    EXPECT_DOUBLE_EQ(VBA::CDbl(line->value(QStringLiteral("VALSTK"))), 7.25);
    c->Execute(QStringLiteral("DELETE FROM DOCGCLIN WHERE NNUMDOC = 77"));
}

TEST_F(ErpSession, LotTemplateQueryRunsWithoutAmbiguousColumns)
{
    // The columns found in both tables must carry a table name, as ARTIGO does here; a bare one
    // would make the server refuse the whole query. The -1 and empty values match no row: the
    // result serves for its columns alone.
    auto rs = db->connection()->Execute(QStringLiteral(
        "SELECT LOTEMOVS.*, ARTLOT.DTAENTRA  FROM LOTEMOVS LEFT OUTER JOIN ARTLOT ON ARTLOT.ARTIGO=LOTEMOVS.ARTIGO "
        "WHERE ANO=-1 AND TPDOCUM='' AND SERIE=-1 AND NNUMDOC=-1 AND NUMLINHA = -1 AND LOTEMOVS.CODLOT='' AND LOTEMOVS.VOSSLOTE='' "));
    EXPECT_TRUE(rs->EOF_());
    // An index of 0 or more means that the column is there. DTAENTRA comes from the joined table
    // and NUMLINHA from LOTEMOVS, and both are present though no row is.
    EXPECT_GE(rs->Fields()->indexOf(QStringLiteral("DTAENTRA")), 0);
    EXPECT_GE(rs->Fields()->indexOf(QStringLiteral("NUMLINHA")), 0);
}

TEST_F(ErpSession, LateBoundStartJournalsTheCallsButNotThePassword)
{
    Journal::clear();
    // Uses an object of its own instead of start, because the properties must go through invoke,
    // by name, to be journalled.
    BaseNext b;
    QList<VBA::Variant> a;
    auto let = [&](const char* name, const QString& v) {
        QList<VBA::Variant> args{v};
        b.invoke(QString::fromLatin1(name), CallType::Let, args);
    };
    let("PercLOG", db->logFolder());
    let("PercIni", db->iniFolder());
    let("Empresa", db->company());
    let("Login", db->login());
    let("PassWord", db->password());
    EXPECT_EQ(VBA::CLng(b.invoke(QStringLiteral("Iniciar"), CallType::Method, a)), 0);
    EXPECT_EQ(Journal::count(QStringLiteral("BaseNext"), QStringLiteral("Iniciar")), 1);
    // The whole journal is searched for the password, and the assignment itself must still be
    // there with *** in place of the value. The call can thus be traced without giving the
    // password away.
    EXPECT_FALSE(Journal::lines().join(u'\n').contains(db->password()));
    EXPECT_TRUE(Journal::lines().contains(QStringLiteral("BaseNext#%1.PassWord=***").arg(b.objectId())));
    // PassWord can be assigned but not read: a Get answers 438, just as for a member that does not
    // exist, such as Arrancar.
    EXPECT_VB_ERROR(b.invoke(QStringLiteral("PassWord"), CallType::Get, a), 438);
    EXPECT_VB_ERROR(b.invoke(QStringLiteral("Arrancar"), CallType::Method, a), 438);
    EXPECT_EQ(VBA::CLng(b.invoke(QStringLiteral("Terminar"), CallType::Method, a)), 0);
    // Terminar itself has to end the session; the fixture's tear-down has not run yet.
    EXPECT_EQ(Session::current(), nullptr);
}

} // namespace
