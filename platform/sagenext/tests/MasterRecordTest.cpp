// Articles, customers and suppliers of the stand-in: read, validate, insert and change against
// the seed's tables, with each refusal's number and text.
#include "Classes.h"
#include "Entidades.h"
#include "ErpErrors.h"
#include "ErpSession.h"
#include "ErpTestDatabase.h"
#include "Journal.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace SageApiNextPlus;
using SageApiNextPlus::testing::ErpTestDatabase;

namespace {

// Gives each test a running session on the shared test database. A database that cannot be had
// skips the test with the reason, while a session that fails to start fails it before its body
// runs.
class ErpMasterRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        db = ErpTestDatabase::instance(&why);
        // GTEST_SKIP leaves SetUp at once, so db stays null and no session is started. TearDown
        // still runs after a skip, which is why it checks db before using it.
        if (!db) GTEST_SKIP() << why.toStdString();
        ASSERT_EQ(db->startSession(), 0);
    }
    void TearDown() override
    {
        if (db) db->endSession();
    }
    ErpTestDatabase* db = nullptr;
};

TEST_F(ErpMasterRecords, ArticleReadGivesTheRecordAndItsStockOfEveryWarehouse)
{
    Artigos a;
    ASSERT_EQ(a.Ler(QStringLiteral("TB001")), 0);
    EXPECT_EQ(a.text(QStringLiteral("Nome")), QStringLiteral("Tinta plástica branca mate 15 L"));
    EXPECT_EQ(VBA::CInt(a.field(QStringLiteral("IVA"))), 3);
    EXPECT_EQ(VBA::CCur(a.field(QStringLiteral("PvpSIV"))), VBA::CCur(45.9));
    // The available stock covers all the warehouses: SessionTest.cpp reads 12 for this article in
    // warehouse A1 alone, so 52 cannot come from that one row.
    EXPECT_EQ(VBA::CCur(a.field(QStringLiteral("StDisp"))), VBA::CCur(52));
    QList<VBA::Variant> v{1.0};
    // StDisp can be read but not assigned: a Let raises 383, VBA's error for a read-only property,
    // whatever the value.
    EXPECT_VB_ERROR(a.invoke(QStringLiteral("StDisp"), CallType::Let, v), 383);

    // An unknown code is an ordinary outcome, so it comes back as a return value with a message
    // that names the code. Nothing is raised.
    EXPECT_EQ(a.Ler(QStringLiteral("NAOEXISTE")), erpRegistoInexistente);
    EXPECT_EQ(a.UltimaMensagem(), QStringLiteral("Artigo inexistente: NAOEXISTE"));
}

// Each row spoils one thing in an article that would otherwise be accepted, so the number and text
// can be tied to that one rule. The overlong name has 300 characters against a limit of 255, and
// its message quotes both figures.
TEST_F(ErpMasterRecords, ArticleRefusalsHaveTheirNumberAndText)
{
    struct Case {
        const char* name;
        QString code, nome, unidade;
        int iva;
        long rc;
        QString message;
    } cases[] = {
        {"no code", {}, QStringLiteral("X"), QStringLiteral("UN"), 3, erpCodigoObrigatorio, QStringLiteral("O código é obrigatório.")},
        {"no name", QStringLiteral("N1"), {}, QStringLiteral("UN"), 3, erpNomeObrigatorio, QStringLiteral("O nome é obrigatório.")},
        {"no unit", QStringLiteral("N1"), QStringLiteral("X"), {}, 3, erpUnidadeObrigatoria, QStringLiteral("A unidade base é obrigatória.")},
        {"unknown VAT", QStringLiteral("N1"), QStringLiteral("X"), QStringLiteral("UN"), 9, erpTaxaIvaDesconhecida, QStringLiteral("Taxa de IVA desconhecida: 9")},
        {"code in use", QStringLiteral("TB001"), QStringLiteral("X"), QStringLiteral("UN"), 3, erpRegistoExistente, QStringLiteral("Já existe o artigo TB001.")},
        {"overlong name", QStringLiteral("N1"), QString(300, u'x'), QStringLiteral("UN"), 3, erpTextoLongoRegisto,
         QStringLiteral("Texto demasiado longo: Nome (300 caracteres, máximo 255)")},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps fields and the last error of one case out of the next.
        Artigos a;
        a.setField(QStringLiteral("Codigo"), c.code);
        a.setField(QStringLiteral("Nome"), c.nome);
        a.setField(QStringLiteral("UnBase"), c.unidade);
        a.setField(QStringLiteral("IVA"), int16_t(c.iva));
        // A refusal shows in three places that must agree: the return value, UltimoErro and
        // UltimaMensagem.
        EXPECT_EQ(a.Inserir(), c.rc) << c.name;
        EXPECT_EQ(a.UltimoErro(), c.rc) << c.name;
        EXPECT_EQ(a.UltimaMensagem(), c.message) << c.name;
    }
    // Four of the rows use the code N1, and all of them are refused, so no such article may be in
    // the table afterwards. This catches an Inserir that reports an error but has already written
    // its row.
    EXPECT_EQ(VBA::CStr(Session::current()->scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIGOS WHERE CODIGO = 'N1'"))),
              QStringLiteral("0"));
}

TEST_F(ErpMasterRecords, ArticleInsertedAndChangedReadsBack)
{
    // The test leaves TX900 behind when it ends. Without this delete, the first Inserir of the
    // next run on the same database would answer erpRegistoExistente.
    Session::current()->exec(QStringLiteral("DELETE FROM ARTIGOS WHERE CODIGO = 'TX900'"));
    Artigos a;
    a.setField(QStringLiteral("Codigo"), QStringLiteral("TX900"));
    // The quotes in the name must reach the table as text; if they were pasted bare into the SQL,
    // they would end the literal early and break the insert.
    a.setField(QStringLiteral("Nome"), QStringLiteral("Tinta de ensaio 'aspas' 1 L"));
    a.setField(QStringLiteral("UnBase"), QStringLiteral("L"));
    a.setField(QStringLiteral("IVA"), int16_t(3));
    a.setField(QStringLiteral("PvpSIV"), VBA::Variant::Null());   // Null counts as 0
    a.setField(QStringLiteral("UltPmp"), QStringLiteral("2,5"));   // text read under the locale
    ASSERT_EQ(a.Inserir(), 0) << a.UltimaMensagem().toStdString();
    // The same object inserts twice: the second attempt finds its own code already stored. The
    // refusal does not spoil the object, which goes on to change the record.
    EXPECT_EQ(a.Inserir(), erpRegistoExistente);

    a.setField(QStringLiteral("Nome"), QStringLiteral("Tinta de ensaio 2"));
    EXPECT_EQ(a.Alterar(), 0);
    // A second object does the reading, so the values must come from the database and not from the
    // fields still held in a.
    Artigos b;
    ASSERT_EQ(b.Ler(QStringLiteral("TX900")), 0);
    EXPECT_EQ(b.text(QStringLiteral("Nome")), QStringLiteral("Tinta de ensaio 2"));
    // The text "2,5" assigned above was read with the comma as decimal separator, giving 2.5.
    // StDisp is 0 because no stock was ever entered for the new article.
    EXPECT_EQ(VBA::CCur(b.field(QStringLiteral("UltPmp"))), VBA::CCur(2.5));
    EXPECT_EQ(VBA::CCur(b.field(QStringLiteral("StDisp"))), VBA::CCur(0));

    // All the mandatory fields are filled in, so the refusal can only mean that TX901 is not in
    // the table. Alterar does not insert a missing record.
    Artigos ghost;
    ghost.setField(QStringLiteral("Codigo"), QStringLiteral("TX901"));
    ghost.setField(QStringLiteral("Nome"), QStringLiteral("x"));
    ghost.setField(QStringLiteral("UnBase"), QStringLiteral("L"));
    ghost.setField(QStringLiteral("IVA"), int16_t(3));
    EXPECT_EQ(ghost.Alterar(), erpRegistoInexistente);
}

TEST_F(ErpMasterRecords, CustomerAndSupplierInsertTakeTheNationalCurrency)
{
    // Clears what an earlier run left, since the codes inserted below are not deleted at the end.
    Session::current()->exec(QStringLiteral("DELETE FROM CLIENTES WHERE CODIGO = 'C500'"));
    Session::current()->exec(QStringLiteral("DELETE FROM FORNECEDORES WHERE CODIGO = 'F500'"));
    auto c = createObject(QStringLiteral("Clientes"));
    // The lower-case name is deliberate input: createObject finds the class whatever the case, as
    // invoke does with the member name "nome" below.
    auto f = createObject(QStringLiteral("fornecedores"));
    ASSERT_TRUE(c && f);
    // Both classes go through the same steps by name, so one loop covers them. The argument list
    // is refilled before each call: one value for a Let or for Ler, empty for Validar, Inserir and
    // a Get.
    for (auto& [o, code] : {std::pair{c, QStringLiteral("C500")}, std::pair{f, QStringLiteral("F500")}}) {
        QList<VBA::Variant> args{code};
        o->invoke(QStringLiteral("Codigo"), CallType::Let, args);
        args = {QStringLiteral("Tintas & Cores")};
        o->invoke(QStringLiteral("nome"), CallType::Let, args);
        args = {};
        EXPECT_EQ(VBA::CLng(o->invoke(QStringLiteral("Validar"), CallType::Method, args)), 0);
        EXPECT_EQ(VBA::CLng(o->invoke(QStringLiteral("Inserir"), CallType::Method, args)), 0);
        args = {code};
        EXPECT_EQ(VBA::CLng(o->invoke(QStringLiteral("Ler"), CallType::Method, args)), 0);
        args = {};
        // Moeda is not assigned anywhere in the loop. EUR therefore has to be filled in by the
        // insert and is seen here after Ler has read the record again.
        EXPECT_EQ(VBA::CStr(o->invoke(QStringLiteral("Moeda"), CallType::Get, args)), QStringLiteral("EUR"));
    }
    Clientes known;
    EXPECT_EQ(known.Ler(QStringLiteral("C001")), 0);
    EXPECT_EQ(known.text(QStringLiteral("ZONAGE")), QStringLiteral("NORTE"));
    EXPECT_EQ(known.Ler(QStringLiteral("C404")), erpRegistoInexistente);
    EXPECT_EQ(known.UltimaMensagem(), QStringLiteral("Cliente inexistente: C404"));
    Fornecedores sup;
    EXPECT_EQ(sup.Ler(QStringLiteral("F404")), erpRegistoInexistente);
    EXPECT_EQ(sup.UltimaMensagem(), QStringLiteral("Fornecedor inexistente: F404"));
}

TEST_F(ErpMasterRecords, WithoutSessionActionsRefuse)
{
    // Ends the session that SetUp started, so Ler has none to work with. TearDown ends it once
    // more, which has to be harmless.
    Session::end();
    Artigos a;
    EXPECT_EQ(a.Ler(QStringLiteral("TB001")), erpSemSessao);
    EXPECT_EQ(a.UltimaMensagem(), QStringLiteral("Sessão do ERP não iniciada."));
}

TEST_F(ErpMasterRecords, InjectedFaultsRefuseOrRaiseOnce)
{
    // The counts and the first line checked below are absolute, so entries from earlier tests must
    // go first.
    Journal::clear();
    // Each call arms one fault for one class and method. The first makes Ler return 999 with its
    // text; the second, with true as its last argument, makes Validar raise 998 as an error
    // instead of returning it.
    Journal::failNext(QStringLiteral("Artigos"), QStringLiteral("Ler"), 999, QStringLiteral("Falha simulada"));
    Journal::failNext(QStringLiteral("Artigos"), QStringLiteral("Validar"), 998, QStringLiteral("Erro simulado"), true);
    auto a = createObject(QStringLiteral("Artigos"));
    QList<VBA::Variant> args{QStringLiteral("TB001")};
    EXPECT_EQ(VBA::CLng(a->invoke(QStringLiteral("Ler"), CallType::Method, args)), 999);
    EXPECT_EQ(a->UltimaMensagem(), QStringLiteral("Falha simulada"));
    // The fault was used up by the call before, so the same call now reads the real article and
    // returns 0.
    EXPECT_EQ(VBA::CLng(a->invoke(QStringLiteral("Ler"), CallType::Method, args)), 0);
    args = {};
    const auto r = TestSupport::raised([&] { a->invoke(QStringLiteral("Validar"), CallType::Method, args); });
    EXPECT_EQ(r.number, 998);
    EXPECT_EQ(r.description, QStringLiteral("Erro simulado"));
    // The call that met the fault is journalled like the one that succeeded, hence 2. An entry is
    // written as class, object number, member and quoted arguments.
    EXPECT_EQ(Journal::count(QStringLiteral("Artigos"), QStringLiteral("Ler")), 2);
    EXPECT_EQ(Journal::lines().value(0), QStringLiteral("Artigos#%1.Ler(\"TB001\")").arg(a->objectId()));
    a.reset();   // the journal outlives the object
    EXPECT_EQ(Journal::count(QStringLiteral("Artigos"), QStringLiteral("Validar")), 1);
}

} // namespace
