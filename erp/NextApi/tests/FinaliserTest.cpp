// The document finaliser and its wrappers against the ERP stand-in: each operation code with a
// clean or a refused initial result, refusals at validation or insertion, the one-shot
// accounting document (also refused after the insert), an origin the document refuses, the key
// read back, the pending list, and the line value update through its stored procedure.
#include "ErpSessionFixture.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace VeltrixNextApi;
using SageApiNextPlus::Journal;

namespace {

class NextFinaliser : public VeltrixNextApi::testing::ErpSession {
protected:
    void TearDown() override
    {
        if (db) db->endSession();
    }
    // A quote (or the given type) for a customer with one line.
    VBA::Variant document(const QString& terceiro, const QString& tipo = QStringLiteral("ORC"))
    {
        VBA::Variant doc = newDocument(tipo, terceiro);
        VBA::Variant line = f.NxtAlloc_DocumentosGcLin();
        erp::let(line, QStringLiteral("Artigo"), QStringLiteral("TB002"));
        erp::let(line, QStringLiteral("Armazem"), QStringLiteral("A1"));
        erp::let(line, QStringLiteral("Quantidade"), 2);
        erp::let(line, QStringLiteral("PrecoUnitario"), 24.5);
        VBA::VariantArray add{line};
        erp::call(doc, QStringLiteral("AdicionaLinha"), add);
        return doc;
    }
    // Counts the whole table, so tests compare a figure taken before the call with one taken after
    // it and never rely on an absolute number.
    long ctbRows() { return VBA::CLng(db->connection()->Execute(QStringLiteral("SELECT COUNT(*) FROM DOCCTB"))->Fields()->Item(0)->Value()); }
};

TEST_F(NextFinaliser, OperationCodesAsATable)
{
    // initial is the result handed in from an earlier step. Codes 0 and 4 ignore it: insert with
    // 55 still validates, inserts and returns 0. Codes 1 and 2 run nothing after a refusal: alter
    // with 77 calls no action and returns 77. Code 9 passes it through, so 12 comes back as 12.
    struct Case {
        const char* name;
        int32_t code, initial;
        QString terceiro;
        int32_t result;
        QStringList called;   // document actions the ERP received, in order
    } cases[] = {
        {"insert", 0, 0, QStringLiteral("C001"), 0, {QStringLiteral("Validar"), QStringLiteral("Inserir")}},
        {"insert after an earlier refusal still validates", 0, 55, QStringLiteral("C001"), 0,
         {QStringLiteral("Validar"), QStringLiteral("Inserir")}},
        {"insert refused at validation", 0, 0, QStringLiteral("C404"), 203, {QStringLiteral("Validar")}},
        {"alter, clean", 1, 0, QStringLiteral("C404"), 203, {QStringLiteral("Validar")}},
        {"alter after a refusal runs nothing", 1, 77, QStringLiteral("C001"), 77, {}},
        {"remove after a refusal runs nothing", 2, 77, QStringLiteral("C001"), 77, {}},
        {"remove of a document never inserted", 2, 0, QStringLiteral("C001"), 209, {QStringLiteral("Remover")}},
        {"report only", 3, 0, QStringLiteral("C001"), 0, {}},
        {"other code", 9, 12, QStringLiteral("C001"), 12, {}},
        {"validate whatever came before", 4, 66, QStringLiteral("C001"), 0, {QStringLiteral("Validar")}},
    };
    for (const auto& c : cases) {
        VBA::Variant doc = document(c.terceiro);
        // Building the document already calls AdicionaLinha, so the journal is cleared here;
        // otherwise that call would appear in the list compared below.
        Journal::clear();
        KeyDocumNext key;
        // -1 is a marker: after a success it must still be there, which tells an untouched record
        // from one filled with 0.
        NextError e{-1, QStringLiteral("antes")};
        EXPECT_EQ(f.worker().DocComercialFinalizar(Finalizado, c.code, doc, c.initial, key, e), c.result) << c.name;
        QStringList called;
        // Drops property accesses such as Origem and Cab, leaving the actions in call order. A
        // refusal at Validar therefore shows as a list without Inserir.
        for (const auto& j : Journal::calls(QStringLiteral("DocumentoComercial")))
            if (j.member != u"Origem" && j.member != u"UltimoErro" && j.member != u"UltimaMensagem" && j.member != u"Cab")
                called << j.member;
        EXPECT_EQ(called, c.called) << c.name;
        // The origin passed in is written to the document for every code in the table, including 3
        // and 9, which run no action.
        EXPECT_EQ(VBA::CLng(erp::get(doc, QStringLiteral("Origem"))), 2) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(e.lUltimoErro, -1) << c.name;   // untouched
        } else {
            // Filled from the document as it stands (after a code 1/2 with a refusal, its current error).
            EXPECT_EQ(e.lUltimoErro, VBA::CLng(erp::get(doc, QStringLiteral("UltimoErro")))) << c.name;
            EXPECT_EQ(e.sTextoErro, VBA::CStr(erp::get(doc, QStringLiteral("UltimaMensagem")))) << c.name;
        }
        if (c.code == 0 && c.result == 0) {
            EXPECT_EQ(key.sTpDoc, QStringLiteral("ORC")) << c.name;
            EXPECT_EQ(key.iAno, 2024) << c.name;
            EXPECT_EQ(key.iSerie, 1) << c.name;
            EXPECT_EQ(key.lNumDoc, VBA::CLng(erp::get(erp::get(doc, QStringLiteral("Cab")), QStringLiteral("NossoNoDocumento"))))
                << c.name;
        }
    }
}

TEST_F(NextFinaliser, AccountingDocumentIsOneShot)
{
    DAL_Next& w = f.worker();
    const long before = ctbRows();
    KeyDocumNext key;
    NextError e{-1, {}};
    VBA::Variant doc = document(QStringLiteral("C001"), QStringLiteral("FA"));
    // The flag serves one call. It is off again after the accepted document here and after the one
    // refused with 203 below, so each accounting document needs it set anew.
    w.setLigacaoCtb(true);
    EXPECT_EQ(w.DocComercialFinalizar(NaoIndicado, 0, doc, 0, key, e), 0);
    EXPECT_FALSE(w.LigaContabilidade());
    EXPECT_EQ(ctbRows(), before + 1);

    VBA::Variant again = document(QStringLiteral("C001"), QStringLiteral("FA"));
    EXPECT_EQ(w.DocComercialFinalizar(NaoIndicado, 0, again, 0, key, e), 0);
    EXPECT_EQ(ctbRows(), before + 1);   // the flag was off

    // A refused document turns the flag off too.
    w.setLigacaoCtb(true);
    VBA::Variant refused = document(QStringLiteral("C404"), QStringLiteral("FA"));
    EXPECT_EQ(w.DocComercialFinalizar(NaoIndicado, 0, refused, 0, key, e), 203);
    EXPECT_FALSE(w.LigaContabilidade());

    // Refused after the insert: the accounting object's error, the key kept, the document there.
    w.setLigacaoCtb(true);
    KeyDocumNext k2;
    NextError e2{-1, {}};
    VBA::Variant marked = document(QStringLiteral("C999"), QStringLiteral("FA"));
    EXPECT_EQ(w.DocComercialFinalizar(NaoIndicado, 0, marked, 0, k2, e2), 402);
    EXPECT_EQ(e2.sTextoErro, QStringLiteral("O terceiro C999 não tem ligação à contabilidade."));
    EXPECT_GT(k2.lNumDoc, 0);
    KeyDocumNext readKey = k2;
    VBA::Variant reader = f.NxtAlloc_DocumentoComercial();
    NextError e3{-1, {}};
    // Result 402 comes from the accounting step, after the insert. Reading the document back by
    // its key shows that it stays in the ERP although the call reported an error.
    EXPECT_TRUE(w.DocComercialLer(readKey, reader, 0, e3));
    EXPECT_EQ(VBA::CLng(erp::get(reader, QStringLiteral("Origem"))), 1);

    // With LigacaoACtb not -1 no accounting document is made, and the flag still goes off.
    db->connection()->Execute(QStringLiteral("UPDATE PARAMETROS SET LIGACTB = 0"));
    BAL_Next g;
    g.setDataAccess(VBA::Variant::fromObject(da));
    // The running session is closed and g starts its own after the UPDATE, so the whole of g's
    // session runs with LIGACTB at 0. g shares the data access object with the fixture.
    db->endSession();
    ASSERT_TRUE(g.ApiInicia(db->iniFolder(), db->logFolder(), db->company(), db->login(), db->password()));
    g.LigacaoCtb(true);
    VBA::Variant plain = document(QStringLiteral("C001"), QStringLiteral("FA"));
    const long rows = ctbRows();
    EXPECT_EQ(g.worker().DocComercialFinalizar(NaoIndicado, 0, plain, 0, key, e), 0);
    EXPECT_EQ(ctbRows(), rows);
    EXPECT_FALSE(g.LigaContabilidade());
    // The setting is a database row and outlives the session, so it is put back for whatever runs
    // next.
    db->connection()->Execute(QStringLiteral("UPDATE PARAMETROS SET LIGACTB = -1"));
}

TEST_F(NextFinaliser, RefusedOriginWriteAndPendingList)
{
    DAL_Next& w = f.worker();
    w.pendentes() = std::make_shared<coDoclPendentes>();
    // Makes the write of Origem fail with error 5. The insert below must still return 0 and reach
    // the pending list: a refused origin does not stop the document.
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Origem"), 5, QStringLiteral("Origem recusada"), true);
    KeyDocumNext key;
    NextError e{-1, {}};
    VBA::Variant doc = document(QStringLiteral("C002"));
    EXPECT_EQ(w.DocComercialInserir(Preparacao, doc, 0, e), 0);
    ASSERT_EQ(w.pendentes()->Count(), 1);
    EXPECT_EQ(w.pendentes()->Item(1)->TipoDocumento(), QStringLiteral("ORC"));
    EXPECT_EQ(w.pendentes()->Item(1)->NumeroDocumento(),
              VBA::CLng(erp::get(erp::get(doc, QStringLiteral("Cab")), QStringLiteral("NossoNoDocumento"))));

    // A refused read fills the error record from the document.
    KeyDocumNext missing{2024, QStringLiteral("ORC"), 1, 999999};
    VBA::Variant reader = f.NxtAlloc_DocumentoComercial();
    EXPECT_FALSE(w.DocComercialLer(missing, reader, 0, e));
    EXPECT_EQ(e.lUltimoErro, 209);
    EXPECT_EQ(e.sTextoErro, QStringLiteral("Documento inexistente: ORC 1/999999 de 2024"));

    // A missing document object is an error of the finaliser.
    VBA::Variant none = VBA::Variant::Nothing();
    const auto r = TestSupport::raised([&] { w.DocComercialFinalizar(NaoIndicado, 0, none, 0, key, e); });
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: DocComercialFinalizar"));
}

TEST_F(NextFinaliser, LineValuesAreRewrittenThroughTheProcedure)
{
    DAL_Next& w = f.worker();
    KeyDocumNext key;
    NextError e{-1, {}};
    VBA::Variant doc = document(QStringLiteral("C001"), QStringLiteral("GR"));
    ASSERT_EQ(w.DocComercialFinalizar(NaoIndicado, 0, doc, 0, key, e), 0) << e.sTextoErro.toStdString();
    // The arguments go type, number, 1, series, year, which is not the order of the key's fields.
    // Four of them are integers, so a swap would still compile. 12.3456 uses the four decimals a
    // Currency holds and must come back without rounding.
    EXPECT_TRUE(w.SetValorMovStk(key.sTpDoc, key.lNumDoc, 1, key.iSerie, key.iAno, VBA::CCur(12.3456), VBA::CCur(7)));
    auto rs = db->connection()->Execute(QStringLiteral("SELECT VALMOV, VALSTK FROM DOCGCLIN WHERE TPDOCUM = 'GR' AND NNUMDOC = %1 AND SERIE = %2 AND ANO = %3")
                                                  .arg(key.lNumDoc)
                                                  .arg(key.iSerie)
                                                  .arg(key.iAno));
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(VBA::CCur(rs->value(QStringLiteral("VALMOV"))), VBA::CCur(12.3456));
    EXPECT_EQ(VBA::CCur(rs->value(QStringLiteral("VALSTK"))), VBA::CCur(7));
    BAL_Next bare;
    // bare has no data access set and no session, so the call must raise, with the worker method
    // as source.
    const auto r = TestSupport::raised([&] { bare.worker().SetValorMovStk(QStringLiteral("GR"), 1, 1, 1, 2024, {}, {}); });
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: SetValorMovStk"));
}

} // namespace
