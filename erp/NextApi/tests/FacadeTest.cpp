// The facade and its worker against the ERP stand-in on MariaDB: the object factory with both
// families of names, the session, the last error, DataAccess, the sources of the members that
// raise under their own name, the article, customer and supplier operations and the stock test.
#include "BAL_Next.h"
#include "Entidades.h"
#include "ErpSession.h"
#include "ErpTestDatabase.h"
#include "Journal.h"
#include "LateBound.h"
#include "Registry.h"
#include "ScriptedServices.h"
#include "SageRegistration.h"
#include "Services.h"
#include "TestSupport.h"
#include "modErrorHandling.h"
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace VeltrixNextApi;
using SageApiNextPlus::Journal;
using SageApiNextPlus::testing::ErpTestDatabase;

namespace {

// The tests compare this text with the whole prompt of the box, so a change of wording in the
// factory must be made here too.
const QString kMissingDll = QStringLiteral("Erro não conseguiu carregar nenhuma DLL da SAGEAPI");

// Gives each test a clean start on process-wide state: the class registry, the journal of ERP
// calls and the running session are shared by the whole program, so they are reset around every
// test. A test then builds its own facade, starts it through start(), and checks answers, raised
// errors, journal counts or table rows. The data access object is created and opened per test,
// while the database helper is one shared instance that the fixture does not own.
class NextFacade : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        db = ErpTestDatabase::instance(&why);
        if (!db) GTEST_SKIP() << why.toStdString();
        // A session left by an earlier test would otherwise be joined, and counts such as one
        // Iniciar would no longer hold.
        db->endSession();
        SageApiNextPlus::registerClasses();
        Journal::clear();
        // A planted fault that an earlier test never reached would otherwise strike in this one.
        Journal::clearFaults();
        da = std::make_shared<VeltrixDataAccess::CDataAccess>();
        ASSERT_TRUE(da->OpenConnection(db->connectionString()));
    }
    // Runs even when SetUp skipped the test, which is why db is checked for null here.
    void TearDown() override
    {
        // Some tests take a whole family of classes out of the registry; registering again gives
        // them back to whatever runs next.
        SageApiNextPlus::registerClasses();
        if (db) db->endSession();
    }
    // Hands over the data access and starts the session with the test database's own values. An
    // empty password means the right one, so a refusal is tested by passing a wrong, non-empty
    // password.
    bool start(BAL_Next& f, const QString& password = {})
    {
        f.setDataAccess(VBA::Variant::fromObject(da));
        return f.ApiInicia(db->iniFolder(), db->logFolder(), db->company(), db->login(),
                           password.isEmpty() ? db->password() : password);
    }
    Ui::ScriptedServices ui;
    ErpTestDatabase* db = nullptr;
    std::shared_ptr<VeltrixDataAccess::CDataAccess> da;
};

TEST_F(NextFacade, FactoryTriesBothFamiliesAndShowsTheBoxOnlyWhenBothFail)
{
    // A name without a point: nothing, and no box.
    EXPECT_FALSE(erp::isObject(NxtObjectoCriar(QStringLiteral("Artigos"))));
    EXPECT_TRUE(ui.msg->asked.isEmpty());

    // Both families: the first one answers.
    int first = 0;
    // Registering under a name already in use makes the new creator answer, which lets the test
    // count the calls. The lambda refers to the local counter, so it must not be called once this
    // test has ended; the family is unregistered a few lines below.
    Registry::Register(QStringLiteral("SAGENGCOAPI.Artigos"), [&first] {
        ++first;
        return new SageApiNextPlus::Artigos();
    });
    // The part before the point does not choose the family: "Qualquer.Artigos" keeps only
    // "Artigos", which is then looked up as SAGENGCOAPI.Artigos.
    EXPECT_TRUE(erp::isObject(NxtObjectoCriar(QStringLiteral("Qualquer.Artigos"))));
    EXPECT_EQ(first, 1);

    // The second family only: every object comes from it, without a message.
    SageApiNextPlus::unregisterClasses(QStringLiteral("SAGENGCOAPI"));
    for (const char* c : {"BaseNext", "DocumentoComercial", "NumSerieLinha"})
        EXPECT_TRUE(erp::isObject(NxtObjectoCriar(QStringLiteral("SageApiNextPlus.") + QLatin1String(c)))) << c;
    EXPECT_TRUE(ui.msg->asked.isEmpty());

    // A class part holding points goes whole into both names.
    Registry::Register(QStringLiteral("SageApiNextPlus.Doc.Extra"), [] { return new SageApiNextPlus::Clientes(); });
    // The name is cut at its first point: "X.Doc.Extra" gives "Doc.Extra". A cut at the last point
    // would leave "Extra" and miss the class registered above.
    EXPECT_TRUE(erp::isObject(NxtObjectoCriar(QStringLiteral("X.Doc.Extra"))));
    Registry::Unregister(QStringLiteral("SageApiNextPlus.Doc.Extra"));

    // None: the box, OK only, default title; no object.
    SageApiNextPlus::unregisterClasses(QStringLiteral("SageApiNextPlus"));
    EXPECT_FALSE(erp::isObject(NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Artigos"))));
    // Exactly one box for the two failed names, and none from the earlier calls. The check is
    // fatal because the next lines read the first entry.
    ASSERT_EQ(ui.msg->asked.size(), 1);
    EXPECT_EQ(ui.msg->asked[0].prompt, kMissingDll);
    EXPECT_EQ(ui.msg->asked[0].style, int(Ui::vbOKOnly));
    BAL_Next f;
    // The facade's allocators answer with no object as well when the class cannot be created; they
    // do not raise, so a caller has to test what it gets.
    EXPECT_FALSE(erp::isObject(f.NxtAlloc_Clientes()));
}

TEST_F(NextFacade, SessionStartsOnceAndEnds)
{
    BAL_Next f;
    EXPECT_TRUE(f.ApiTermina());   // without a session
    // Set before the start on purpose: a real start puts this switch back to False, so callers
    // have to set it after ApiInicia.
    f.UsaLogQuarnel(true);
    ASSERT_TRUE(start(f));
    EXPECT_FALSE(f.worker().UsaLogQuarnel());
    EXPECT_EQ(f.worker().logFolder(), db->logFolder());
    EXPECT_TRUE(f.TemLigacaoContabilidade());
    EXPECT_EQ(f.MoedaNacional(), QStringLiteral("EUR"));
    EXPECT_EQ(f.RegimeIVANacional(), QStringLiteral("1"));

    // A second start with other values answers True at once and keeps the first log folder.
    f.UsaLogQuarnel(true);
    EXPECT_TRUE(f.ApiInicia(QStringLiteral("/nada"), QStringLiteral("/outra"), QStringLiteral("X"), QStringLiteral("y"), QString()));
    EXPECT_EQ(f.worker().logFolder(), db->logFolder());
    // The switch set just before stays True, which shows that the second call returned before the
    // part of the start that resets it.
    EXPECT_TRUE(f.worker().UsaLogQuarnel());
    // Still one Iniciar after two starts, so the second set of values was never given to the ERP.
    EXPECT_EQ(Journal::count(QStringLiteral("BaseNext"), QStringLiteral("Iniciar")), 1);

    EXPECT_TRUE(f.ApiTermina());
    EXPECT_EQ(Journal::count(QStringLiteral("BaseNext"), QStringLiteral("Terminar")), 1);
    // Once the session has ended, session members raise the object-not-set error instead of
    // answering with a default.
    EXPECT_VB_ERROR(f.TemLigacaoContabilidade(), VBA::errObjectVariableNotSet);
    EXPECT_VB_ERROR(f.MoedaNacional(), VBA::errObjectVariableNotSet);
}

TEST_F(NextFacade, RefusedStartLeavesNoSession)
{
    BAL_Next f;
    // The wrong password is the right one with a suffix, so the search in the journal below finds
    // the secret whether the right or the refused text was written there.
    EXPECT_FALSE(start(f, db->password() + QStringLiteral("errada")));
    EXPECT_FALSE(f.worker().sessionStarted());
    EXPECT_VB_ERROR(f.RegimeIVANacional(), VBA::errObjectVariableNotSet);
    for (const auto& e : Journal::entries()) EXPECT_FALSE(e.toString().contains(db->password())) << e.toString().toStdString();
}

// With both families gone the factory shows its box and returns nothing, and the start then fails
// on the missing object. The error carries the worker's source, DAL_Next, and not the facade's.
TEST_F(NextFacade, StartWithoutTheErpIsAnErrorOfApiInicia)
{
    SageApiNextPlus::unregisterClasses(QStringLiteral("SAGENGCOAPI"));
    SageApiNextPlus::unregisterClasses(QStringLiteral("SageApiNextPlus"));
    BAL_Next f;
    const auto r = TestSupport::raised([&] { start(f); });
    EXPECT_EQ(r.number, VBA::errObjectVariableNotSet);
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: ApiInicia"));
    // One box only: the start stops at the first object it cannot create.
    EXPECT_EQ(ui.msg->asked.size(), 1);
    EXPECT_FALSE(f.worker().sessionStarted());
}

TEST_F(NextFacade, ANewFacadeHasNoErrorAndKeepsItsDataAccess)
{
    BAL_Next f;
    // -1 is the number that stands for no error, so 0 must not be used for that test.
    EXPECT_EQ(f.ErroNumero(), -1);
    EXPECT_EQ(f.ErroDescricao(), QString());
    // The two variables start with other values to prove that UltimoErro overwrites both, even
    // when there is no error to report.
    qint32 n = 7;
    QString t = QStringLiteral("x");
    f.UltimoErro(n, t);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(t, QString());

    EXPECT_FALSE(f.DataAccess().object<QObject>());
    f.setDataAccess(VBA::Variant::fromObject(da));
    EXPECT_EQ(f.DataAccess().object<VeltrixDataAccess::CDataAccess>(), da);
    EXPECT_EQ(f.worker().dataAccess(), da);

    // Through the late-bound helper too, as a client that does not link to the class does.
    auto viaRegistry = Registry::CreateObject(QStringLiteral("VeltrixNextApi.BAL_Next"));
    LateBound::Set(viaRegistry.get(), QStringLiteral("DataAccess"), LateBound::Wrap(std::static_pointer_cast<QObject>(da)));
    EXPECT_EQ(LateBound::ObjectOf(LateBound::Get(viaRegistry.get(), QStringLiteral("DataAccess"))), da.get());

    // Two kinds of wrong value: one that is not an object, and an object of another class. Both
    // are refused under the property's own source.
    for (const VBA::Variant& wrong : {VBA::Variant(QStringLiteral("texto")), VBA::Variant::fromObject(std::make_shared<BAL_Next>())}) {
        const auto r = TestSupport::raised([&] { f.setDataAccess(wrong); });
        EXPECT_NE(r.number, 0);
        EXPECT_EQ(r.source, QStringLiteral("BAL_Next: DataAccess Property Set"));
    }
    EXPECT_EQ(f.worker().dataAccess(), da);   // the wrong value changed nothing
}

// The switches need neither a session nor a data access. LigacaoCtb and LigaContabilidade act on
// the same value, which is held by the worker, so a write through either is seen by both classes.
TEST_F(NextFacade, SwitchesReachTheWorker)
{
    BAL_Next f;
    f.LigacaoCtb(true);
    EXPECT_TRUE(f.LigaContabilidade());
    f.setLigaContabilidade(false);
    EXPECT_FALSE(f.worker().LigaContabilidade());
    f.UsaDescricao(true);
    f.UsaPrecoUnitario(true);
    f.UsaDescontoLinha(true);
    f.UsaDescontoLinhaComposto(true);
    EXPECT_TRUE(f.worker().UsaDescricao() && f.worker().UsaPrecoUnitario() && f.worker().UsaDescontoLinha()
                && f.worker().UsaDescontoLinhaComposto());
}

TEST_F(NextFacade, StockTestAsATable)
{
    // The seed stock of the article, whatever the program's other tests moved before; the long
    // code's row is this test's own and goes when it ends (the program may run again).
    const QString longCode = QStringLiteral("TB001-") + QString(30, u'X');
    // Run before the test as well as after it, because a run that was cut short may have left the
    // row behind.
    const QString dropLong = QStringLiteral("DELETE FROM ARTARM WHERE ARTIGO = '%1'").arg(longCode);
    db->connection()->Execute(dropLong);
    // The guard also runs when a failed ASSERT leaves the test early. It uses dropLong by
    // reference, so it must stay declared after it to be destroyed first.
    const auto cleanUp = qScopeGuard([&] { db->connection()->Execute(dropLong); });
    db->connection()->Execute(QStringLiteral("DELETE FROM ARTARM WHERE ARTIGO = 'TB001'"));
    db->connection()->Execute(QStringLiteral("INSERT INTO ARTARM (ARTIGO, ARMAZEM, EXISTENC) VALUES ('TB001', 'A1', 12), ('TB001', 'A3', 40)"));
    BAL_Next f;
    ASSERT_TRUE(start(f));
    // With 12 in A1 and 40 in A3, a need of 12 in A1 passes because equal is enough, and 12.5
    // fails but still reports 12. An empty warehouse adds up all of them: 12 + 40 = 52. Where no
    // row exists the answer is False even for a need of 0, and the caller's variable is left
    // alone.
    struct Case {
        const char* name;
        QString artigo, armazem;
        double need;
        bool answer;
        double found;   // what dQntExistente holds after, starting from -5
    } cases[] = {
        {"stock equal to the need", QStringLiteral("TB001"), QStringLiteral("A1"), 12, true, 12},
        {"stock below the need", QStringLiteral("TB001"), QStringLiteral("A1"), 12.5, false, 12},
        {"warehouse without the article", QStringLiteral("TB001"), QStringLiteral("A2"), 1, false, -5},
        {"unknown warehouse", QStringLiteral("TB001"), QStringLiteral("ZZ"), 1, false, -5},
        {"overall stock", QStringLiteral("TB001"), {}, 52, true, 52},
        {"unknown article, no warehouse", QStringLiteral("ZZ9"), {}, 0, false, -5},
    };
    for (const auto& c : cases) {
        // Set again for each case: -5 cannot be a result of these rows, so finding it afterwards
        // proves that nothing was written.
        double found = -5;
        EXPECT_EQ(f.HaStockDoArtigo(c.artigo, c.armazem, c.need, found), c.answer) << c.name;
        EXPECT_DOUBLE_EQ(found, c.found) << c.name;
    }
    // A long code reaches the procedure whole.
    db->connection()->Execute(QStringLiteral("INSERT INTO ARTARM (ARTIGO, ARMAZEM, EXISTENC) VALUES ('%1', 'A1', 3)").arg(longCode));
    double found = 0;
    // The code has 36 characters. Cut short on its way, it would match no row and the answer would
    // be False.
    EXPECT_TRUE(f.HaStockDoArtigo(longCode, QStringLiteral("A1"), 3, found));
    EXPECT_DOUBLE_EQ(found, 3);
}

TEST_F(NextFacade, StockTestWithoutDataAccessRaisesUnderBothSources)
{
    BAL_Next f;
    // Starts as a real recordset, so finding it empty afterwards shows that the worker clears the
    // caller's variable even when it raises.
    ADODB::RecordsetPtr rs = ADODB::Recordset::create();
    const auto w = TestSupport::raised([&] { f.worker().GetArtigoArmazem(QStringLiteral("TB001"), QStringLiteral("A1"), rs); });
    EXPECT_EQ(w.source, QStringLiteral("DAL_Next: GetArtigoArmazem"));
    EXPECT_FALSE(rs);
    double found = 0;
    const auto r = TestSupport::raised([&] { f.HaStockDoArtigo(QStringLiteral("TB001"), QStringLiteral("A1"), 1, found); });
    // The facade passes on the worker's error number but puts its own name in place of the source,
    // so the number is what identifies the cause.
    EXPECT_EQ(r.number, w.number);
    EXPECT_EQ(r.source, QStringLiteral("BAL_Next: HaStockDoArtigo"));
}

TEST_F(NextFacade, ArticleOperationsCallTheErpAsTheyShould)
{
    BAL_Next f;
    ASSERT_TRUE(start(f));
    // Most checks here go straight to the worker, whose members take the caller's object or error
    // record, so that its own sources and side effects can be seen.
    DAL_Next& w = f.worker();

    // A read into an empty variable leaves a new article there, found or not.
    VBA::Variant art = VBA::Variant::Nothing();
    EXPECT_FALSE(w.ArtigoLer(QStringLiteral("ZZ9"), art));
    EXPECT_TRUE(erp::isObject(art));

    // Creating an article that fails validation does not call Inserir.
    Journal::clear();
    // The article is the empty one left by the failed read; with only a code set it does not pass
    // validation.
    erp::let(art, QStringLiteral("Codigo"), QStringLiteral("N-1"));
    EXPECT_FALSE(w.ArtigoCriar(art));
    EXPECT_EQ(Journal::count(QStringLiteral("Artigos"), QStringLiteral("Inserir")), 0);

    // Saving one that fails validation still calls Alterar and answers False.
    EXPECT_FALSE(w.ArtigoGravar(art));
    EXPECT_EQ(Journal::count(QStringLiteral("Artigos"), QStringLiteral("Alterar")), 1);

    // Reading a supplier needs the caller's object.
    VBA::Variant none = VBA::Variant::Nothing();
    const auto r = TestSupport::raised([&] { w.FornecedorLer(QStringLiteral("F001"), none); });
    EXPECT_EQ(r.number, VBA::errObjectVariableNotSet);
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: FornecedorLer"));
    // The same read succeeds once the caller brings an allocated object. ArtigoLer and ClienteLer,
    // in contrast, accept an empty variable.
    VBA::Variant sup = f.NxtAlloc_Fornecedores();
    EXPECT_TRUE(w.FornecedorLer(QStringLiteral("F001"), sup));
    EXPECT_EQ(VBA::CStr(erp::get(sup, QStringLiteral("Nome"))), QStringLiteral("Químicos do Norte, S.A."));

    // A customer found leaves the error record as it was; one not found fills it.
    NextError e{77, QStringLiteral("antes")};
    VBA::Variant cli = VBA::Variant::Nothing();
    EXPECT_TRUE(w.ClienteLer(QStringLiteral("C001"), cli, e));
    // Success does not reset the record, so an old number may remain in it: callers must go by the
    // returned value and read the record only after False.
    EXPECT_EQ(e.lUltimoErro, 77);
    VBA::Variant cli2 = VBA::Variant::Nothing();
    EXPECT_FALSE(w.ClienteLer(QStringLiteral("C404"), cli2, e));
    EXPECT_EQ(e.lUltimoErro, 302);
    EXPECT_EQ(e.sTextoErro, QStringLiteral("Cliente inexistente: C404"));

    // The loading operations run the caller's query as given.
    ADODB::RecordsetPtr rs;
    EXPECT_TRUE(w.ArtigoCarregar(QStringLiteral("SELECT CODIGO FROM ARTIGOS WHERE GRUPO = 'PIGM' ORDER BY CODIGO"), rs, e));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 2);
    // A query that the database rejects raises; it is not reported as False or through the error
    // record.
    const auto bad = TestSupport::raised([&] { w.ClienteCarregar(QStringLiteral("SELECT * FROM NADA"), rs, e); });
    EXPECT_EQ(bad.source, QStringLiteral("DAL_Next: ClienteCarregar"));
}

TEST_F(NextFacade, CreatingArticlesFromAModel)
{
    BAL_Next f;
    ASSERT_TRUE(start(f));
    // The rows made here stay in the table after the test, so a repeated run has to remove them
    // first or the codes would be refused as existing.
    db->connection()->Execute(QStringLiteral("DELETE FROM ARTIGOS WHERE CODIGO IN ('TB101', 'TB102')"));
    QString descr = QStringLiteral("Tinta branca mate 5 L");
    // The new article takes its name from the argument and its group and stock control from the
    // model. ArtigoDuplicar below does the reverse for the name, copying it from the model, and
    // takes the unit from its argument.
    EXPECT_TRUE(f.CriarArtigo(QStringLiteral("TB001"), QStringLiteral("TB101"), descr));
    EXPECT_EQ(descr, QStringLiteral("Tinta branca mate 5 L"));
    EXPECT_TRUE(f.ArtigoDuplicar(QStringLiteral("PG001"), QStringLiteral("TB102"), QStringLiteral("KG")));
    auto row = db->connection()->Execute(QStringLiteral("SELECT CODIGO, NOME, UNBASE, UNVND, GRUPO, CTRSTO, IVA FROM ARTIGOS WHERE CODIGO IN ('TB101','TB102') ORDER BY CODIGO"));
    ASSERT_FALSE(row->EOF_());
    EXPECT_EQ(VBA::CStr(row->value(QStringLiteral("NOME"))), descr);
    EXPECT_EQ(VBA::CStr(row->value(QStringLiteral("GRUPO"))), QStringLiteral("TINT"));
    EXPECT_EQ(VBA::CInt(row->value(QStringLiteral("CTRSTO"))), 1);
    row->MoveNext();
    EXPECT_EQ(VBA::CStr(row->value(QStringLiteral("NOME"))), QStringLiteral("Pigmento amarelo óxido 1 L"));
    EXPECT_EQ(VBA::CStr(row->value(QStringLiteral("UNBASE"))), QStringLiteral("KG"));
    EXPECT_EQ(VBA::CStr(row->value(QStringLiteral("GRUPO"))), QString());   // not copied by a duplicate

    // An unknown model creates nothing; an existing code is refused without an error record.
    EXPECT_FALSE(f.ArtigoDuplicar(QStringLiteral("ZZ9"), QStringLiteral("TB103"), QStringLiteral("UN")));
    // TB101 was created above. The refusal leaves the number at -1, so for articles the returned
    // False is the only sign of failure.
    EXPECT_FALSE(f.CriarArtigo(QStringLiteral("TB001"), QStringLiteral("TB101"), descr));
    EXPECT_EQ(f.ErroNumero(), -1);

    // A model value that does not fit 16 bits raises under the member's name.
    db->connection()->Execute(QStringLiteral("UPDATE ARTIGOS SET TPBEM = 1 WHERE CODIGO = 'TB101'"));
    // The overflow comes from this planted fault on the model's TpBem, not from the stored 1,
    // which would fit.
    SageApiNextPlus::Journal::failNext(QStringLiteral("Artigos"), QStringLiteral("TpBem"), 6, QStringLiteral("Overflow"));
    const auto r = TestSupport::raised([&] { f.CriarArtigo(QStringLiteral("TB101"), QStringLiteral("TB104"), descr); });
    EXPECT_EQ(r.number, 6);
    EXPECT_EQ(r.source, QStringLiteral("BAL_Next: CriarArtigo"));
}

TEST_F(NextFacade, CreatingACustomerFromAModel)
{
    BAL_Next f;
    ASSERT_TRUE(start(f));
    // C600 is not removed at the end, so it is cleared here for the next run.
    db->connection()->Execute(QStringLiteral("DELETE FROM CLIENTES WHERE CODIGO = 'C600'"));
    QString nome = QStringLiteral("Cores do Minho, Lda."), morada = QStringLiteral("Rua Nova, 1"), nif = QStringLiteral("505000000"),
            local = QStringLiteral("Viana do Castelo"), cp = QStringLiteral("4900-001");
    // C002 supplies the zone and the salesman, SUL and V02, while name, address, tax number, town
    // and postal code come from the arguments.
    EXPECT_TRUE(f.CriarCliente(QStringLiteral("C002"), QStringLiteral("C600"), nome, morada, nif, local, cp));
    EXPECT_EQ(f.ErroNumero(), -1);
    auto row = db->connection()->Execute(QStringLiteral("SELECT * FROM CLIENTES WHERE CODIGO = 'C600'"));
    ASSERT_FALSE(row->EOF_());
    EXPECT_EQ(VBA::CStr(row->value(QStringLiteral("NOME"))), nome);
    EXPECT_EQ(VBA::CStr(row->value(QStringLiteral("ZONAGE"))), QStringLiteral("SUL"));
    EXPECT_EQ(VBA::CStr(row->value(QStringLiteral("VENDED"))), QStringLiteral("V02"));
    EXPECT_EQ(VBA::CStr(row->value(QStringLiteral("LOCAL_"))), local);
    EXPECT_EQ(VBA::CStr(row->value(QStringLiteral("GRUPO"))), QString());   // only the five fields are copied

    EXPECT_FALSE(f.CriarCliente(QStringLiteral("C002"), QStringLiteral("C600"), nome, morada, nif, local, cp));
    // Unlike the article operations, a refused customer fills the error record: 301 for a code
    // that exists, 302 for a model that does not.
    EXPECT_EQ(f.ErroNumero(), 301);
    EXPECT_EQ(f.ErroDescricao(), QStringLiteral("Já existe o cliente C600."));
    EXPECT_FALSE(f.CriarCliente(QStringLiteral("C404"), QStringLiteral("C601"), nome, morada, nif, local, cp));
    EXPECT_EQ(f.ErroNumero(), 302);
    // The texts are passed as variables of the caller, and neither the successful call nor the two
    // refused ones may alter them.
    EXPECT_EQ(nome, QStringLiteral("Cores do Minho, Lda."));
}

TEST_F(NextFacade, ReleasingTheFacadeDoesNotEndTheSession)
{
    {
        BAL_Next f;
        ASSERT_TRUE(start(f));
    }
    // Checked after the block, when the destructor has run. Ending the session is left to
    // ApiTermina; here the fixture's TearDown does it.
    EXPECT_EQ(Journal::count(QStringLiteral("BaseNext"), QStringLiteral("Terminar")), 0);
}

// Facades with the same login share one ERP session, and each holds a share of it. ApiTermina
// gives up only the caller's share, so b must go on creating customers and reading the currency
// after a has ended.
TEST_F(NextFacade, TwoFacadesInOneProcessAreIndependent)
{
    db->connection()->Execute(QStringLiteral("DELETE FROM CLIENTES WHERE CODIGO = 'C610'"));
    BAL_Next a, b;
    ASSERT_TRUE(start(a));
    ASSERT_TRUE(start(b));
    EXPECT_TRUE(a.ApiTermina());
    QString nome = QStringLiteral("Tintas da Foz, Lda."), morada = QStringLiteral("Cais 2"), nif = QStringLiteral("505000001"),
            local = QStringLiteral("Porto"), cp = QStringLiteral("4150-001");
    EXPECT_TRUE(b.CriarCliente(QStringLiteral("C002"), QStringLiteral("C610"), nome, morada, nif, local, cp))
        << b.ErroNumero() << ' ' << qPrintable(b.ErroDescricao());
    EXPECT_EQ(b.ErroNumero(), -1);
    EXPECT_EQ(b.MoedaNacional(), QStringLiteral("EUR"));
    EXPECT_NE(SageApiNextPlus::Session::current(), nullptr);
    EXPECT_TRUE(b.ApiTermina());
    EXPECT_EQ(SageApiNextPlus::Session::current(), nullptr);   // ended with its last holder
    db->connection()->Execute(QStringLiteral("DELETE FROM CLIENTES WHERE CODIGO = 'C610'"));
}

// A running session does not let a second facade in unchecked: its password and company are tested
// as for the first one.
TEST_F(NextFacade, ASecondFacadeIsCheckedAsTheFirst)
{
    BAL_Next a, b, c;
    ASSERT_TRUE(start(a));
    EXPECT_FALSE(start(b, db->password() + QStringLiteral("errada")));
    EXPECT_FALSE(b.worker().sessionStarted());
    // start() always uses the test company, so this facade is set up by hand to ask for another
    // one.
    c.setDataAccess(VBA::Variant::fromObject(da));
    EXPECT_FALSE(c.ApiInicia(db->iniFolder(), db->logFolder(), QStringLiteral("OUTRA"), db->login(), db->password()));
    EXPECT_FALSE(c.worker().sessionStarted());
    QString message;
    std::shared_ptr<SageApiNextPlus::Session> lease;
    // The facade answers only False, so the session is called directly to check the number and the
    // text behind the refusal.
    EXPECT_EQ(SageApiNextPlus::Session::start(db->iniFolder(), db->logFolder(), QStringLiteral("OUTRA"), db->login(),
                                              db->password(), message, lease),
              106);
    // A refused start must give no share, or the session would live on after its real holders had
    // ended it.
    EXPECT_FALSE(lease);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Já existe uma sessão do ERP iniciada na empresa "))) << qPrintable(message);
    // The refused attempts leave the first facade's session working.
    EXPECT_EQ(a.MoedaNacional(), QStringLiteral("EUR"));
}

} // namespace
