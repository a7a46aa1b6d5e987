// The facade's operation members against the ERP stand-in: stock documents priced from the
// articles, the discount calculation, the TESSOM_ document wrappers, and the article reads.
#include "LateBound.h"
#include "Locale.h"
#include "NextSessionFixture.h"
#include "VbError.h"
#include "modErrorHandling.h"

using namespace VeltrixNextApi;
using namespace VeltrixNextApi::testing;
using SageApiNextPlus::Journal;

namespace {

// Runs facade calls and checks what they leave behind: document lines read back by SQL, the
// caller's key and arrays, the last error, and the journal of calls the ERP received. SetUp adds
// two articles with round costs, and the tests then go through the inherited facade f under a
// Portuguese locale, with the typing t for the stock documents. The last error stays in f from one
// call to the next, so a test that must show it untouched first sets it to 77. Arrays given to the
// document members carry a blank element 0, and their lines start at index 1.
class FacadeOperations : public NextSession {
protected:
    void SetUp() override
    {
        NextSession::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // insert would go on against a session that may not be there. INSERT IGNORE passes over
        // codes that already exist, so a repeated run does not fail on EL10 and EL20.
        if (IsSkipped()) return;
        // Two elements with round costs for the composed products.
        db->connection()->Execute(QStringLiteral("INSERT IGNORE INTO ARTIGOS (CODIGO, NOME, UNBASE, IVA, CTRSTO, ULTPMP, PVPSIV) VALUES "
                                                 "('EL10', 'Elemento a 10', 'L', 3, 1, 10, 15), ('EL20', 'Elemento a 20', 'L', 3, 1, 20, 30)"));
    }
    // Takes the price from the stored line with the lowest NUMLINHA, so a check on it covers the
    // way into the database and not just the call's answer. Later lines are not looked at, and the
    // key must belong to a document that was inserted.
    double firstPrice(const KeyDocumNext& k)
    {
        return VBA::CDbl(scalar(QStringLiteral("SELECT PRUNIT FROM DOCGCLIN") + where(k, "TPDOCUM") + QStringLiteral(" ORDER BY NUMLINHA LIMIT 1")));
    }
    TipificacaoTransf t = seededTyping();
    // Holds for the lifetime of each test's fixture; the discount test nests its own locale inside
    // it for each case.
    VBA::ScopedLocale pt{VBA::LocaleProfile::portuguese()};
};

// With costs 10 and 20 and shares 60 and 40, the price is 10 * 0.60 + 20 * 0.40 = 14. Each case
// runs through both the production entry and the supplier entry, which must agree on the price and
// differ in the document type.
TEST_F(FacadeOperations, ComposedProductsCostTheWeightedCostOfTheirElements)
{
    struct Case {
        const char* name;
        DAL_Next::TextArray elements;
        // May be shorter than elements. In the second case it ends at index 1 while ZZ999 sits at
        // index 2, so reading a share for the unknown element would raise a subscript error; the
        // expected 5 is 50 per cent of 10 alone.
        DAL_Next::NumberArray percent;
        double price;
    } cases[] = {
        {"60 and 40 per cent of 10 and 20", texts({{}, "EL10", "EL20"}), numbers({0, 60, 40}), 14},
        {"an unknown element adds nothing and its percentage is not read", texts({{}, "EL10", "ZZ999"}), numbers({0, 50}), 5},
        {"no element the ERP knows", texts({{}, "ZZ1", "ZZ2"}), numbers({0}), 0},
    };
    for (const auto& c : cases) {
        for (bool supplier : {false, true}) {
            // Set again before each call whose stored price is checked, so that no check leans on
            // what an earlier call left of the setting.
            f.UsaPrecoUnitario(true);
            QString processo = QStringLiteral("OF-C"), composto = QStringLiteral("TB001"), fornecedor = QStringLiteral("F001"),
                    vosso = QStringLiteral("G 1");
            double quantidade = 5;
            // Copied for each round, so whatever a call does to its arrays cannot reach the
            // supplier round or the case table.
            DAL_Next::TextArray elements = c.elements;
            DAL_Next::NumberArray percent = c.percent;
            KeyDocumNext key;
            const bool ok = supplier ? f.KJ_MovEntradaFornecedorCriar(tpDefault, t, fornecedor, processo, vosso, composto, quantidade,
                                                                      elements, percent, key)
                                     : f.KJ_MovEntradaProducaoCriar(tpDefault, t, processo, composto, quantidade, elements, percent, key);
            ASSERT_TRUE(ok) << c.name << ": " << f.ErroDescricao().toStdString();
            EXPECT_EQ(key.sTpDoc, supplier ? QStringLiteral("GEF") : QStringLiteral("EPR")) << c.name;
            // The document has one line, for the composed product; its elements only feed the
            // price and do not become lines. No warehouse is passed here, and the line still gets
            // A3.
            EXPECT_EQ(linesOf(key), QStringList{"TB001/A3/Tinta plástica branca mate 15 L"}) << c.name;
            EXPECT_DOUBLE_EQ(firstPrice(key), c.price) << c.name;
            EXPECT_EQ(f.ErroNumero(), -1) << c.name;
        }
    }
    // A found element without its percentage: the array's error under the member's name.
    QString processo, composto = QStringLiteral("TB001");
    double quantidade = 1;
    DAL_Next::TextArray elements = texts({{}, "EL10"});
    // Ends at index 0, while EL10 at index 1 is an article the ERP knows. Its share therefore has
    // to be read, and that read is out of range.
    DAL_Next::NumberArray percent = numbers({0});
    KeyDocumNext key;
    try {
        f.KJ_MovEntradaProducaoCriar(tpDefault, t, processo, composto, quantidade, elements, percent, key);
        // FAIL returns from the test function, so it must stay the last step of the try block.
        FAIL();
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errSubscriptOutOfRange);
        EXPECT_EQ(e.Source(), QStringLiteral("BAL_Next: KJ_MovEntradaProducaoCriar"));
    }
}

TEST_F(FacadeOperations, LinePricesComeFromEachArticle)
{
    // Consumption exit: UltPmp per line, no lots; a refusal keeps the caller's key.
    f.UsaPrecoUnitario(true);
    QString processo = QStringLiteral("OF-P");
    DAL_Next::TextArray arts = texts({{}, "PG001", "PG002"});
    DAL_Next::NumberArray q = numbers({0, 1, 2});
    KeyDocumNext key;
    ASSERT_TRUE(f.KJ_MovSaidaDeConsumoCriar(tpDefault, t, processo, arts, q, key)) << f.ErroDescricao().toStdString();
    // The sum is 6.35 * 1 + 11.05 * 2 = 28.45. Giving both lines the first article's price would
    // make 19.05, so the check proves that each line was priced by itself.
    EXPECT_DOUBLE_EQ(VBA::CDbl(scalar(QStringLiteral("SELECT SUM(PRUNIT * QUANT) FROM DOCGCLIN") + where(key, "TPDOCUM"))), 6.35 + 2 * 11.05);
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM LOTEMOVS") + where(key, "TPDOCUM"))), 0);
    // Delivery note: the sale price.
    f.UsaPrecoUnitario(true);
    QString cliente = QStringLiteral("C001");
    // ZZ404 is unknown to the ERP, so the note is refused as a whole although TB001 is valid.
    DAL_Next::TextArray guia = texts({{}, "TB001", "ZZ404"}), serie = texts({{}, {}, {}});
    EXPECT_FALSE(f.KJ_MovGuiaRemessaCriar(tpDefault, t, cliente, processo, guia, serie, q, key));
    EXPECT_EQ(f.ErroNumero(), 204);
    EXPECT_EQ(key.sTpDoc, QStringLiteral("SCO"));   // the caller's key, untouched by the refusal
    f.UsaPrecoUnitario(true);
    // Only the article array shrinks; serie and q still run to index 2, and the longer arrays do
    // not get in the way of a one-line note.
    guia = texts({{}, "TB001"});
    ASSERT_TRUE(f.KJ_MovGuiaRemessaCriar(tpDefault, t, cliente, processo, guia, serie, q, key));
    EXPECT_DOUBLE_EQ(firstPrice(key), 45.9);
    // Multi-warehouse exit and return: UltPmp too.
    f.UsaPrecoUnitario(true);
    DAL_Next::TextArray arm = texts({{}, "A2", "A2"});
    ASSERT_TRUE(f.KJ_MovSaidaConsMultiArmCriar(tpDefault, t, processo, arts, q, arm, key));
    EXPECT_DOUBLE_EQ(firstPrice(key), 6.35);
    f.UsaPrecoUnitario(true);
    ASSERT_TRUE(f.KJ_MovDevolucaoSaidaDeConsumoCriar(tpDefault, t, processo, arts, q, key));
    EXPECT_EQ(key.sTpDoc, QStringLiteral("DSC"));
    EXPECT_DOUBLE_EQ(firstPrice(key), 6.35);
}

TEST_F(FacadeOperations, TheZbConsumptionExitHandsBackThePricesItUsed)
{
    QString processo = QStringLiteral("OF-Z");
    // The unknown article stands in the middle, so the prices show whether pricing goes on after
    // it: index 2 gets 0 and index 3 still gets 11.05.
    DAL_Next::TextArray arts = texts({{}, "PG001", "ZZ999", "PG002"});
    // Six sevens make old content visible. After the call the array must run from 0 to 3 like the
    // articles, with no 7 left in it.
    DAL_Next::NumberArray q = numbers({0, 1, 1, 1}), prices = numbers({7, 7, 7, 7, 7, 7});
    auto lots = lotsOf({{1, "PG001", "L2401", 1, {}}});
    // Filled with values no document here uses, so that the clearing shows. The KJ_ members behave
    // differently and leave the caller's key alone on a refusal.
    KeyDocumNext key{2024, QStringLiteral("XX"), 9, 99};
    EXPECT_FALSE(f.ZB_MovSaidaDeConsumoCriar(tpDefault, t, processo, arts, q, prices, lots, key));
    EXPECT_EQ(f.ErroNumero(), 204);
    EXPECT_EQ(prices.LBound(), 0);
    EXPECT_EQ(prices.UBound(), 3);
    EXPECT_EQ(prices[0], 0);
    EXPECT_DOUBLE_EQ(prices[1], 6.35);
    EXPECT_EQ(prices[2], 0);
    EXPECT_DOUBLE_EQ(prices[3], 11.05);
    // The refused ZB_ call leaves a cleared key.
    EXPECT_EQ(key.iAno, 0);
    EXPECT_EQ(key.sTpDoc, QString());
    EXPECT_EQ(key.iSerie, 0);
    EXPECT_EQ(key.lNumDoc, 0);
    // Accepted: the caller's lots go with the document.
    arts = texts({{}, "PG001"});
    q = numbers({0, 1});
    ASSERT_TRUE(f.ZB_MovSaidaDeConsumoCriar(tpDefault, t, processo, arts, q, prices, lots, key));
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM LOTEMOVS") + where(key, "TPDOCUM"))), 1);
    // The return and the two production entries clear the key and pass the caller's values.
    ASSERT_TRUE(f.ZB_MovDevolucaoSaidaDeConsumoCriar(tpDefault, t, processo, arts, q, lots, key));
    EXPECT_EQ(key.sTpDoc, QStringLiteral("DSC"));
    f.UsaPrecoUnitario(true);
    DAL_Next::TextArray prod = texts({{}, "TB002"}), arm = texts({{}, "A1"});
    DAL_Next::NumberArray unit = numbers({0, 3.25});
    ASSERT_TRUE(f.ZB_MovEntradaProducaoCriar(tpDefault, t, processo, prod, q, unit, key));
    EXPECT_DOUBLE_EQ(firstPrice(key), 3.25);
    EXPECT_EQ(linesOf(key), QStringList{"TB002/A3/Tinta acetinada branca 5 L"});
    std::shared_ptr<cDocLotes> entryLots = lotsOf({{1, "TB002", "ZB-1", 1, "V"}});
    // The warehouse passed for the line must reach both the document line and the lot movement;
    // the entry before it, without a warehouse, went to A3.
    ASSERT_TRUE(f.ZB_MovEntradaProdMultiArmCriar(tpDefault, t, processo, prod, q, unit, arm, entryLots, key));
    EXPECT_EQ(linesOf(key), QStringList{"TB002/A1/Tinta acetinada branca 5 L"});
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT ARMAZEM FROM LOTEMOVS") + where(key, "TPDOCUM"))), QStringLiteral("A1"));
}

// The amount sent to the ERP is price times quantity written as text: 2.5 * 3 gives 7,5 under the
// Portuguese locale and 7.5 under the English one, while 2.5 * 4 gives 10 with no decimals in
// either style.
TEST_F(FacadeOperations, TheDiscountParametersAreTextsInTheUsersLocale)
{
    struct Case {
        VBA::LocaleProfile locale;
        double price, quantity;
        QString amountText, quantityText;
    } cases[] = {
        {VBA::LocaleProfile::portuguese(), 2.5, 4, QStringLiteral("\"10\""), QStringLiteral("\"4\"")},
        {VBA::LocaleProfile::portuguese(), 2.5, 3, QStringLiteral("\"7,5\""), QStringLiteral("\"3\"")},
        {VBA::LocaleProfile::english(), 2.5, 3, QStringLiteral("\"7.5\""), QStringLiteral("\"3\"")},
    };
    for (const auto& c : cases) {
        VBA::ScopedLocale locale(c.locale);
        // Drops the calls of the previous round, so that exactly one call is left to inspect.
        Journal::clear();
        f.lastError() = {77, QStringLiteral("antes")};
        QString composto = QStringLiteral("por mudar");
        const VBA::Date date = VBA::CDate(QStringLiteral("2024-06-01"));
        const VBA::Currency amount = f.DocGenCalculaDesconto(QStringLiteral("TINT"), QStringLiteral("INT"), QStringLiteral("MATE"),
                                                             QStringLiteral("TB001"), QStringLiteral("REV"), QStringLiteral("C001"),
                                                             date, c.price, c.quantity, 0, composto);
        EXPECT_EQ(composto, QStringLiteral("10"));
        // The ERP's answer of 10 is a percentage: for 2.5 * 3 the discount is 7.5 * 10 / 100 =
        // 0.75, which Currency holds exactly in its four decimals.
        EXPECT_DOUBLE_EQ(VBA::CDbl(VBA::Variant(amount)), c.price * c.quantity / 10);
        const auto calls = Journal::calls(QStringLiteral("ExcepDescontosComissoes"), QStringLiteral("CalcularDescontoComissao"));
        ASSERT_EQ(calls.size(), 1);
        QString array = calls[0].args.value(0);
        ASSERT_TRUE(array.startsWith(u'[') && array.endsWith(u']'));
        // The journal writes the array as one bracketed text. Splitting at a comma followed by a
        // space keeps 7,5 whole, as its decimal comma has no space after it.
        const QStringList p = array.mid(1, array.size() - 2).split(QStringLiteral(", "));
        ASSERT_EQ(p.size(), 13);
        EXPECT_EQ(p[0], QStringLiteral("\"\""));
        EXPECT_EQ(p[4], QStringLiteral("\"TB001\""));
        EXPECT_EQ(p[7], u'"' + VBA::CStr(VBA::Variant(date)) + u'"');
        EXPECT_EQ(p[8], c.amountText);
        EXPECT_EQ(p[9], c.quantityText);
        EXPECT_EQ(p[10], QStringLiteral("\"0\""));
        EXPECT_EQ(p[11], QStringLiteral("\"1\""));
        EXPECT_EQ(p[12], QStringLiteral("\"\""));
        EXPECT_EQ(calls[0].args.value(1), QStringLiteral("-1"));
        EXPECT_EQ(f.ErroNumero(), 77);
        EXPECT_EQ(f.ErroDescricao(), QStringLiteral("antes"));
    }
    // The ERP raising: zero and the member's source, the composite text unchanged.
    Journal::failNext(QStringLiteral("ExcepDescontosComissoes"), QStringLiteral("CalcularDescontoComissao"), 13, QStringLiteral("má"), true);
    // Must keep this text, since the raise leaves the member before the composite is assigned.
    QString composto = QStringLiteral("fica");
    try {
        f.DocGenCalculaDesconto({}, {}, {}, {}, {}, {}, VBA::CDate(QStringLiteral("2024-06-01")), 1, 1, 0, composto);
        FAIL();
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), 13);
        EXPECT_EQ(e.Source(), QStringLiteral("BAL_Next: DocGenCalculaDesconto"));
    }
    EXPECT_EQ(composto, QStringLiteral("fica"));
}

TEST_F(FacadeOperations, TessomWrappersAnswerTrueWhenTheErpAccepts)
{
    // Builds a header-only quote. cab refers to the document's own header object, so the values
    // set on it show up in the doc that is returned.
    auto document = [&](const QString& terceiro) {
        VBA::Variant doc = f.NxtAlloc_DocumentoComercial();
        const VBA::Variant cab = erp::get(doc, QStringLiteral("Cab"));
        erp::let(cab, QStringLiteral("TipoDocumento"), QStringLiteral("ORC"));
        erp::let(cab, QStringLiteral("Serie"), int16_t(1));
        erp::let(cab, QStringLiteral("Terceiro"), terceiro);
        erp::let(cab, QStringLiteral("Data"), QStringLiteral("03-04-2024"));
        return doc;
    };
    f.lastError() = {77, QStringLiteral("antes")};
    VBA::Variant good = document(QStringLiteral("C001")), bad = document(QStringLiteral("C404"));
    EXPECT_TRUE(f.TESSOM_DocValidar(Finalizado, good));
    EXPECT_EQ(f.ErroNumero(), 77);   // not cleared first
    EXPECT_TRUE(f.TESSOM_DocInserir(Finalizado, good));
    // Works on the document the insert before it stored, so the two calls must stay in this order.
    EXPECT_TRUE(f.TESSOM_DocAlterar(Finalizado, good));
    EXPECT_EQ(f.ErroNumero(), 77);
    for (int member = 0; member < 3; ++member) {
        // Set again in each round, so the 203 has to come from the member under test and not from
        // the round before.
        f.lastError() = {77, QStringLiteral("antes")};
        const bool answer = member == 0 ? f.TESSOM_DocValidar(Finalizado, bad)
                          : member == 1 ? f.TESSOM_DocInserir(Finalizado, bad)
                                        : f.TESSOM_DocAlterar(Finalizado, bad);
        EXPECT_FALSE(answer) << member;
        EXPECT_EQ(f.ErroNumero(), 203) << member;   // the refusal tells the cases apart
    }
    // The insert wrote the new number into the header of good; together with year, type and series
    // it makes the key for reading the document back.
    KeyDocumNext key{2024, QStringLiteral("ORC"), 1, VBA::CLng(erp::get(erp::get(good, QStringLiteral("Cab")), QStringLiteral("NossoNoDocumento")))};
    VBA::Variant read = f.NxtAlloc_DocumentoComercial();
    f.lastError() = {77, QStringLiteral("antes")};
    EXPECT_TRUE(f.TESSOM_DocLer(key, read));
    EXPECT_EQ(f.ErroNumero(), 77);
    key.lNumDoc = 999999;
    EXPECT_FALSE(f.TESSOM_DocLer(key, read));
    EXPECT_EQ(f.ErroNumero(), 209);
    // An error inside reaches the client unchanged.
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Validar"), 4321, QStringLiteral("avaria"), true);
    try {
        f.TESSOM_DocInserir(Finalizado, good);
        FAIL();
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), 4321);
        EXPECT_EQ(e.Source(), QStringLiteral("DAL_Next: DocComercialFinalizar"));
    }
}

TEST_F(FacadeOperations, ReadingAnUnknownArticleLeavesTheNewObject)
{
    VBA::Variant mine = f.NxtAlloc_Artigos();
    // Both variants start on the same object. After the failed read they must differ, which shows
    // that the member puts a new object in the argument even when it answers False.
    VBA::Variant passed = mine;
    EXPECT_FALSE(f.LerArtigo(QStringLiteral("ZZ404"), passed));
    ASSERT_TRUE(erp::isObject(passed));
    EXPECT_NE(LateBound::ObjectOf(passed), LateBound::ObjectOf(mine));
    EXPECT_TRUE(f.LerArtigo(QStringLiteral("TB001"), passed));
    EXPECT_EQ(VBA::CStr(erp::get(passed, QStringLiteral("Nome"))), QStringLiteral("Tinta plástica branca mate 15 L"));
    // Creating an article the ERP refuses: its error becomes the last error.
    VBA::Variant dup = f.NxtAlloc_Artigos();
    // TB001 is already in the database, and that is what makes the ERP refuse the creation.
    erp::let(dup, QStringLiteral("Codigo"), QStringLiteral("TB001"));
    erp::let(dup, QStringLiteral("Nome"), QStringLiteral("Repetido"));
    erp::let(dup, QStringLiteral("UnBase"), QStringLiteral("UN"));
    erp::let(dup, QStringLiteral("IVA"), int16_t(3));
    EXPECT_FALSE(f.ArtigoCriar(dup));
    EXPECT_EQ(f.ErroNumero(), 301);
    EXPECT_EQ(f.ErroDescricao(), VBA::CStr(erp::get(dup, QStringLiteral("UltimaMensagem"))));
    // Customers and suppliers.
    VBA::Variant cli, forn;
    EXPECT_TRUE(f.LerCliente(QStringLiteral("C002"), cli));
    EXPECT_EQ(f.ErroNumero(), -1);
    EXPECT_FALSE(f.LerCliente(QStringLiteral("C404"), cli));
    EXPECT_EQ(f.ErroNumero(), 302);
    EXPECT_TRUE(f.LerFornecedor(QStringLiteral("F002"), forn));
    EXPECT_EQ(VBA::CStr(erp::get(forn, QStringLiteral("Codigo"))), QStringLiteral("F002"));
    ADODB::RecordsetPtr rs;
    QString query = QStringLiteral("SELECT CODIGO FROM ARTIGOS WHERE CODIGO IN ('TB001', 'TB002', 'ZZ404') ORDER BY CODIGO");
    EXPECT_TRUE(f.LoadArtigo(query, rs));
    // Two rows for three codes: ZZ404 has no article, and a query that finds fewer rows than codes
    // is no error.
    EXPECT_EQ(rs->RecordCount(), 2);
}

} // namespace
