// The facade's document members against the ERP stand-in: the unit-cost walk over movement
// rows, the client-side transaction's refused removal, removal with the error copied to the
// caller, the caller's own record in the multi-warehouse credit note, and the generic insert's
// error source.
#include "Locale.h"
#include "NextSessionFixture.h"
#include "NxDocComercial.h"
#include "VbError.h"
#include "modErrorHandling.h"

using namespace VeltrixNextApi;
using namespace VeltrixNextApi::testing;
using SageApiNextPlus::Journal;

namespace {

class FacadeDocuments : public NextSession {
protected:
    // Movement rows: (article, key or none).
    ADODB::RecordsetPtr movements(const QList<std::pair<QString, std::optional<KeyDocumNext>>>& rowsIn)
    {
        auto rs = ADODB::Recordset::create();
        const auto nullable = ADODB::adFldIsNullable | ADODB::adFldMayBeNull;
        rs->Fields()->Append(QStringLiteral("OrdemId"), ADODB::adVarWChar, 40, nullable);
        rs->Fields()->Append(QStringLiteral("DN_NumDoc"), ADODB::adInteger, 0, nullable);
        rs->Fields()->Append(QStringLiteral("DN_Ano"), ADODB::adSmallInt, 0, nullable);
        rs->Fields()->Append(QStringLiteral("DN_Serie"), ADODB::adSmallInt, 0, nullable);
        rs->Fields()->Append(QStringLiteral("DN_TPDoc"), ADODB::adVarWChar, 3, nullable);
        rs->Open();
        for (const auto& [article, key] : rowsIn) {
            rs->AddNew();
            rs->setValue(QStringLiteral("OrdemId"), article);
            rs->setValue(QStringLiteral("DN_NumDoc"), key ? VBA::Variant(key->lNumDoc) : VBA::Variant::Null());
            rs->setValue(QStringLiteral("DN_Ano"), key ? VBA::Variant(key->iAno) : VBA::Variant::Null());
            rs->setValue(QStringLiteral("DN_Serie"), key ? VBA::Variant(key->iSerie) : VBA::Variant::Null());
            rs->setValue(QStringLiteral("DN_TPDoc"), key ? VBA::Variant(key->sTpDoc) : VBA::Variant::Null());
            rs->Update();
        }
        return rs;
    }
    double price(const KeyDocumNext& k)
    {
        return VBA::CDbl(scalar(QStringLiteral("SELECT PRUNIT FROM DOCGCLIN") + where(k, "TPDOCUM")));
    }
    VBA::ScopedLocale pt{VBA::LocaleProfile::portuguese()};
};

TEST_F(FacadeDocuments, TheUnitCostWalkStopsAtTheFirstDocumentItCannotUpdate)
{
    VBA::Currency cost = VBA::CCur(VBA::Variant(7.77));
    // Empty: False, and the ERP is not asked.
    ADODB::RecordsetPtr rs = movements({});
    Journal::clear();
    EXPECT_FALSE(f.KJ_ActualizarPrcCustoMedio(NaoAplicavel, rs, cost));
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("Ler")), 0);
    // Rows that name no document: True, nothing touched.
    rs = movements({{QStringLiteral("TB002"), std::nullopt}, {QStringLiteral("TB001"), std::nullopt}, {QStringLiteral("TB002"), std::nullopt}});
    EXPECT_TRUE(f.KJ_ActualizarPrcCustoMedio(NaoAplicavel, rs, cost));
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("Ler")), 0);
    EXPECT_TRUE(rs->EOF_());
    // The second of three refused (no such document): the first updated, the third not tried.
    const KeyDocumNext first = insertedQuote(NaoAplicavel), third = insertedQuote(NaoAplicavel);
    KeyDocumNext missing = first;
    missing.lNumDoc = 999999;
    rs = movements({{QStringLiteral("TB002"), first}, {QStringLiteral("TB002"), missing}, {QStringLiteral("TB002"), third}});
    EXPECT_FALSE(f.KJ_ActualizarPrcCustoMedio(NaoAplicavel, rs, cost));
    EXPECT_DOUBLE_EQ(price(first), 7.77);
    EXPECT_NE(price(third), 7.77);
    EXPECT_EQ(f.ErroNumero(), 209);
    EXPECT_EQ(VBA::CLng(rs->value(QStringLiteral("DN_NumDoc"))), third.lNumDoc);   // on the row after the refused one
    // A column the recordset does not have: raised under the member's name.
    auto bare = ADODB::Recordset::create();
    bare->Fields()->Append(QStringLiteral("OrdemId"), ADODB::adVarWChar, 40);
    bare->Open();
    bare->AddNew();
    bare->setValue(QStringLiteral("OrdemId"), QStringLiteral("TB002"));
    bare->Update();
    try {
        f.KJ_ActualizarPrcCustoMedio(NaoAplicavel, bare, cost);
        FAIL();
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), 3265);
        EXPECT_EQ(e.Source(), QStringLiteral("BAL_Next: KJ_ActualizarPrcCustoMedio"));
    }
}

TEST_F(FacadeDocuments, ACancelTheErpRefusesIsInTheLastError)
{
    f.TransaccaoIniciar();
    const KeyDocumNext a = insertedQuote(NaoAplicavel), b = insertedQuote(NaoAplicavel);
    f.lastError() = {77, QStringLiteral("antes")};
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Remover"), 6001, QStringLiteral("Não pode ser removido"));
    f.TransaccaoCancelar();
    EXPECT_EQ(f.ErroNumero(), 6001);
    EXPECT_EQ(f.ErroDescricao(), QStringLiteral("Não pode ser removido"));
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB") + where(a))), 1);   // the refused one stays
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB") + where(b))), 0);
    // Every removal done: the last error stays as it was.
    f.TransaccaoIniciar();
    const KeyDocumNext c = insertedQuote(NaoAplicavel);
    f.lastError() = {77, QStringLiteral("antes")};
    f.TransaccaoCancelar();
    EXPECT_EQ(f.ErroNumero(), 77);
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB") + where(c))), 0);
    // Kept documents stay.
    f.TransaccaoIniciar();
    const KeyDocumNext d = insertedQuote(NaoAplicavel);
    f.TransaccaoTerminar();
    f.TransaccaoCancelar();
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB") + where(d))), 1);
}

TEST_F(FacadeDocuments, RemovalsAndTheCallersOwnRecords)
{
    // WK_DocGenRemover copies the last error into the caller's record.
    KeyDocumNext gone{2024, QStringLiteral("ORC"), 1, 999999};
    NextError caller{-1, QString()};
    EXPECT_FALSE(f.WK_DocGenRemover(NaoAplicavel, gone, caller));
    EXPECT_EQ(caller.lUltimoErro, f.ErroNumero());
    EXPECT_EQ(caller.sTextoErro, f.ErroDescricao());
    KeyDocumNext k = insertedQuote(NaoAplicavel);
    EXPECT_TRUE(f.RemoverDocumento(NaoAplicavel, k));
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB") + where(k))), 0);
    // MarcarTotalmenteConvertido: the caller's record, not the last error.
    k = insertedQuote(NaoAplicavel);
    f.lastError() = {77, QStringLiteral("antes")};
    NextError own{-1, QString()};
    EXPECT_TRUE(f.MarcarTotalmenteConvertido(NaoAplicavel, k, own));
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT CONVERTIDO FROM DOCGCCAB") + where(k))), -1);
    KeyDocumNext none{2024, QStringLiteral("ORC"), 1, 999999};
    EXPECT_FALSE(f.MarcarTotalmenteConvertido(NaoAplicavel, none, own));
    EXPECT_EQ(own.lUltimoErro, 209);
    EXPECT_EQ(f.ErroNumero(), 77);
    // The multi-warehouse credit note refused: the last error has it, the caller's record not.
    DAL_Next::TextArray art({QString(), QStringLiteral("TB002")}, 0), nome({QString(), QString()}, 0), notas = nome,
        arm({QString(), QStringLiteral("A1")}, 0), comp = nome;
    DAL_Next::NumberArray quant({0, 1}, 0), preco({0, 10}, 0), desc({0, 0}, 0);
    DAL_Next::LotsPtr lots;
    KeyDocumNext key;
    NextError kept{42, QStringLiteral("meu")};
    EXPECT_FALSE(f.DocNotaCreditoInserirMultiArmAuto(Preparacao, QString(), QString(), tpDefault, QStringLiteral("NC"), QString(),
                                                     int16_t(1), QStringLiteral("C404"), QString(), QString(), 0.0,
                                                     QStringLiteral("06-04-2024"), QString(), false, QString(), QString(), art, nome,
                                                     quant, preco, notas, arm, desc, comp, lots, QString(), QString(), key, kept));
    EXPECT_EQ(f.ErroNumero(), 203);
    EXPECT_EQ(kept.lUltimoErro, 42);
    EXPECT_EQ(kept.sTextoErro, QStringLiteral("meu"));
    // A worker error inside the generic insert: the member's own source.
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("AdicionaLinha"), 4242, QStringLiteral("avaria"), true);
    try {
        f.WK_DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("ORC"), QString(), int16_t(1), QStringLiteral("C001"), QString(), QString(),
                           QStringLiteral("03-04-2024"), QString(), QStringLiteral("A1"), false, QString(), art, nome, quant, preco,
                           notas, key);
        FAIL();
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), 4242);
        EXPECT_EQ(e.Source(), QStringLiteral("BAL_Next: WK_DocGenInserir"));
    }
    // A new, empty document record.
    EXPECT_NE(f.NxtDocComercialCriar(), nullptr);
}

} // namespace
