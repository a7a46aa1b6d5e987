// The facade's operation members: articles, customers and suppliers, print copies, stock
// documents priced from the articles, production orders, the TESSOM_ document wrappers, the
// quotation, the discount calculation, the recordset insert and its templates.
#include "BAL_Next.h"
#include "Recordset.h"
#include "VbError.h"
#include "modErrorHandling.h"
#include <cmath>

namespace VeltrixNextApi {

namespace {
const QString kArticleClass = QStringLiteral("SageApiNextPlus.Artigos");
constexpr long kMaxCounter = 32767;   // the members count lines and elements in 16 bits

// Runs i = 1..UBound(a) as the 16-bit counter would: above 32767 overflows at once, exactly
// 32767 when the counter passes the last element.
template <class T, class F> void forEachFrom1(const VBA::BoundedArray<T>& a, F&& step)
{
    // Element 0 is never visited, because the arrays hold their data from index 1. An upper bound
    // of 3 runs steps 1, 2 and 3; a bound of 0 or -1 runs none.
    const long n = a.UBound();
    if (n > kMaxCounter) VBA::Raise(VBA::errOverflow);
    for (long i = 1; i <= n; ++i) step(i);
    // With exactly 32767 elements all steps have already run when this raises, so step may have
    // had effects although the caller gets an error.
    if (n >= kMaxCounter) VBA::Raise(VBA::errOverflow);
}

// Key parameters are passed by reference, so a key left from an earlier document would look like
// the result of a creation that failed. The values follow the struct's order: year, type, series,
// number.
void clearKey(KeyDocumNext& key) { key = KeyDocumNext{0, QString(), 0, 0}; }
} // namespace

// --- articles, customers, suppliers

bool BAL_Next::LerArtigo(const QString& Scod, VBA::Variant& oArtigo)
{
    return raising(QStringLiteral("LerArtigo"), [&] {
        // The caller's object is replaced before the read, so after a failed read oArtigo holds a
        // new object and not the article it held before.
        oArtigo = NxtObjectoCriar(kArticleClass);
        return m_worker->ArtigoLer(Scod, oArtigo);
    });
}

bool BAL_Next::GravarArtigo(VBA::Variant& oArtigo)
{
    return raising(QStringLiteral("GravarArtigo"), [&] { return m_worker->ArtigoGravar(oArtigo); });
}

bool BAL_Next::ArtigoCriar(VBA::Variant& oArtigo)
{
    clearLastError();
    return raising(QStringLiteral("ArtigoCriar"), [&] {
        const bool created = m_worker->ArtigoCriar(oArtigo);
        // The worker's ArtigoCriar takes no error record, unlike ClienteCriar, so the refusal is
        // fetched here from the article object itself.
        if (!created) fillNextError(oArtigo, m_lastError);
        return created;
    });
}

bool BAL_Next::LerCliente(const QString& Scod, VBA::Variant& oCliente)
{
    clearLastError();
    return raising(QStringLiteral("LerCliente"), [&] {
        // As in LerArtigo, a new object replaces the caller's before the read. Here the worker
        // also gets m_lastError, so a failed read can be explained to the client.
        oCliente = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Clientes"));
        return m_worker->ClienteLer(Scod, oCliente, m_lastError);
    });
}

bool BAL_Next::ClienteCriar(VBA::Variant& oCliente)
{
    clearLastError();
    return raising(QStringLiteral("ClienteCriar"), [&] { return m_worker->ClienteCriar(oCliente, m_lastError); });
}

bool BAL_Next::SetNumVias(bool bCriar, int32_t lKey, const QString& sUt, const QString& sTpDoc, int16_t iAno, int16_t iSerie,
                          int32_t lNumDoc, int16_t iNumVia)
{
    // Passed on without clearing the last error and without raising, so an exception from the
    // worker reaches the client as it is.
    return m_worker->SetNumVias(bCriar, lKey, sUt, sTpDoc, iAno, iSerie, lNumDoc, iNumVia);
}

bool BAL_Next::LerFornecedor(const QString& Scod, VBA::Variant& oFornec)
{
    return raising(QStringLiteral("LerFornecedor"), [&] {
        // The supplier read takes no error record, so the bool is the whole answer and m_lastError
        // is left as it was.
        oFornec = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Fornecedores"));
        return m_worker->FornecedorLer(Scod, oFornec);
    });
}

bool BAL_Next::CriarFornecedor(VBA::Variant& oFornec)
{
    clearLastError();
    return raising(QStringLiteral("CriarFornecedor"), [&] { return m_worker->FornecedorCriar(oFornec, m_lastError); });
}

bool BAL_Next::LoadArtigo(QString& sQueryArt, ADODB::RecordsetPtr& rsArt)
{
    clearLastError();
    return raising(QStringLiteral("LoadArtigo"), [&] { return m_worker->ArtigoCarregar(sQueryArt, rsArt, m_lastError); });
}

bool BAL_Next::LoadCliente(QString& sQueryCli, ADODB::RecordsetPtr& rsCli)
{
    clearLastError();
    return raising(QStringLiteral("LoadCliente"), [&] { return m_worker->ClienteCarregar(sQueryCli, rsCli, m_lastError); });
}

// --- stock documents priced from the articles

namespace {
// The weighted cost of a composed product: UltPmp x percentage of every element the ERP knows.
double composedCost(DAL_Next& worker, VBA::BoundedArray<QString>& elements, VBA::BoundedArray<double>& percent)
{
    // One article object serves all elements; each successful read puts the next article into it.
    VBA::Variant article = NxtObjectoCriar(kArticleClass);
    // Percentages are given as 0 to 100 and divided by 100 below. Two elements with UltPmp 10 at
    // 60 and 5 at 40 give 10 x 0.6 + 5 x 0.4 = 8.
    double cost = 0;
    forEachFrom1(elements, [&](long i) {
        // An element that is not found adds nothing, and the others are not scaled up to make good
        // its share: without the second element of that example the cost is 6. The loop runs by
        // the bound of elements, so percent must reach at least as far.
        if (worker.ArtigoLer(elements[i], article))
            cost = VBA::CDbl(erp::get(article, QStringLiteral("UltPmp"))) * (percent[i] / 100) + cost;
    });
    return cost;
}

// One price per article line, index 0 to UBound: the article's UltPmp (or PvpSIV), 0 when the
// ERP does not know it. With a fresh article object per found article when asked.
void pricesPerLine(DAL_Next& worker, VBA::BoundedArray<QString>& articles, VBA::BoundedArray<double>& prices,
                   const QString& member, bool freshAfterFound)
{
    // Gives prices the same upper bound as articles, so both can be read with one index; for an
    // upper bound of 3 that is slots 0 to 3, with slot 0 left unpriced. The bound is held at -1 or
    // above.
    prices.ReDim(0, std::max(articles.UBound(), -1L));
    VBA::Variant article = NxtObjectoCriar(kArticleClass);
    forEachFrom1(articles, [&](long i) {
        // An article that is not found leaves its slot as ReDim made it and does not stop the
        // loop, so the document is still attempted with that line.
        if (worker.ArtigoLer(articles[i], article)) {
            prices[i] = VBA::CDbl(erp::get(article, member));
            // The next ArtigoLer then receives Nothing instead of the article just read. After an
            // article that was not found, the same object is used again.
            if (freshAfterFound) article = VBA::Variant::Nothing();
        }
    });
}
} // namespace

bool BAL_Next::KJ_MovEntradaProducaoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                          QString& sComposto, double& dQuantidade, TextArray& sElementos,
                                          NumberArray& dPercent, KeyDocumNext& utNxtDocKey)
{
    clearLastError();
    return raising(QStringLiteral("KJ_MovEntradaProducaoCriar"), [&] {
        // The document has a single line, held in slot 1 because the lines are counted from 1;
        // slot 0 is there but unused.
        TextArray art(0, 1);
        NumberArray quant(0, 1), price(0, 1);
        // The cost of one unit of the composed product: dQuantidade plays no part in it and goes
        // to the worker separately. It is worked out before the worker is called, so an error
        // while reading the elements means no document is started.
        price[1] = composedCost(*m_worker, sElementos, dPercent);
        art[1] = sComposto;
        quant[1] = dQuantidade;
        return m_worker->MovEntradaProducaoCriar(TipoPreco, utTipif, utTipif.ArmAcabados, sProcesso, art, quant, price,
                                                 utNxtDocKey, m_lastError);
    });
}

bool BAL_Next::KJ_MovEntradaFornecedorCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sFornecedor,
                                            QString& sProcesso, QString& sVossoNDoc, QString& sComposto, double& dQuantidade,
                                            TextArray& sElementos, NumberArray& dPercent, KeyDocumNext& utNxtDocKey)
{
    clearLastError();
    return raising(QStringLiteral("KJ_MovEntradaFornecedorCriar"), [&] {
        TextArray art(0, 1);
        NumberArray quant(0, 1), price(0, 1);
        // Priced as in KJ_MovEntradaProducaoCriar, from the composition and not from a price given
        // by the supplier; the supplier and its document number are only passed along.
        price[1] = composedCost(*m_worker, sElementos, dPercent);
        art[1] = sComposto;
        quant[1] = dQuantidade;
        return m_worker->MovEntradaFornecedorCriar(TipoPreco, utTipif, utTipif.ArmAcabados, sFornecedor, sProcesso, sVossoNDoc,
                                                   art, quant, price, utNxtDocKey, m_lastError);
    });
}

bool BAL_Next::KJ_MovGuiaRemessaCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sCliente,
                                      QString& sProcesso, TextArray& sArt, TextArray& sSerie, NumberArray& dQuant,
                                      KeyDocumNext& utNxtDocKey)
{
    clearLastError();
    return raising(QStringLiteral("KJ_MovGuiaRemessaCriar"), [&] {
        NumberArray prices;
        // The delivery note takes PvpSIV where the consumption documents take UltPmp, and asks for
        // a new article object after each article found.
        pricesPerLine(*m_worker, sArt, prices, QStringLiteral("PvpSIV"), true);
        return m_worker->MovGuiaRemessaCriar(TipoPreco, utTipif, utTipif.ArmAcabados, sCliente, sProcesso, sArt, sSerie, dQuant,
                                             prices, utNxtDocKey, m_lastError);
    });
}

bool BAL_Next::KJ_MovSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                         TextArray& sArtigos, NumberArray& dQuant, KeyDocumNext& utNxtDocKey)
{
    clearLastError();
    return raising(QStringLiteral("KJ_MovSaidaDeConsumoCriar"), [&] {
        NumberArray prices;
        pricesPerLine(*m_worker, sArtigos, prices, QStringLiteral("UltPmp"), false);
        // An empty list, not a null pointer, tells the worker that there are no lots.
        const LotsPtr noLots = std::make_shared<cDocLotes>();
        return m_worker->MovSaidaDeConsumoCriar(TipoPreco, utTipif, utTipif.ArmMatPrima, sProcesso, sArtigos, dQuant, prices,
                                                noLots, utNxtDocKey, m_lastError);
    });
}

bool BAL_Next::KJ_MovSaidaConsMultiArmCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                            TextArray& sArtigos, NumberArray& dQuant, TextArray& sArm,
                                            KeyDocumNext& utNxtDocKey)
{
    clearLastError();
    return raising(QStringLiteral("KJ_MovSaidaConsMultiArmCriar"), [&] {
        NumberArray prices;
        // Prices depend on the article alone, not on the warehouses in sArm. The worker gets both
        // sArm and the typing of ArmMatPrima.
        pricesPerLine(*m_worker, sArtigos, prices, QStringLiteral("UltPmp"), false);
        const LotsPtr noLots = std::make_shared<cDocLotes>();
        return m_worker->MovSaidaConsMultiArmCriar(TipoPreco, utTipif, utTipif.ArmMatPrima, sProcesso, sArtigos, dQuant, prices,
                                                   sArm, noLots, utNxtDocKey, m_lastError);
    });
}

bool BAL_Next::KJ_MovDevolucaoSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                                  TextArray& sArtigos, NumberArray& dQuant, KeyDocumNext& utNxtDocKey)
{
    clearLastError();
    return raising(QStringLiteral("KJ_MovDevolucaoSaidaDeConsumoCriar"), [&] {
        NumberArray prices;
        // A return is priced like the consumption it reverses, by the UltPmp read now, and uses
        // the same ArmMatPrima typing. If the article's UltPmp has changed in between, the two
        // documents carry different prices.
        pricesPerLine(*m_worker, sArtigos, prices, QStringLiteral("UltPmp"), false);
        const LotsPtr noLots = std::make_shared<cDocLotes>();
        return m_worker->MovDevolucaoSaidaDeConsumoCriar(TipoPreco, utTipif, utTipif.ArmMatPrima, sProcesso, sArtigos, dQuant,
                                                         prices, noLots, utNxtDocKey, m_lastError);
    });
}

bool BAL_Next::ZB_MovSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                         TextArray& sArtigos, NumberArray& dQuant, NumberArray& dPrUni, LotsPtr& oLotes,
                                         KeyDocumNext& utNxtDocKey)
{
    clearLastError();
    return raising(QStringLiteral("ZB_MovSaidaDeConsumoCriar"), [&] {
        // Cleared before the pricing, so the client finds an empty key even if reading an article
        // raises an error.
        clearKey(utNxtDocKey);
        // dPrUni is an output here: whatever the client put in it is replaced by the prices read,
        // and the client gets them back. The KJ_ member keeps them in a local array.
        pricesPerLine(*m_worker, sArtigos, dPrUni, QStringLiteral("UltPmp"), false);
        return m_worker->MovSaidaDeConsumoCriar(TipoPreco, utTipif, utTipif.ArmMatPrima, sProcesso, sArtigos, dQuant, dPrUni,
                                                oLotes, utNxtDocKey, m_lastError);
    });
}

bool BAL_Next::ZB_MovDevolucaoSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                                  TextArray& sArtigos, NumberArray& dQuant, LotsPtr& oLotes,
                                                  KeyDocumNext& utNxtDocKey)
{
    clearLastError();
    return raising(QStringLiteral("ZB_MovDevolucaoSaidaDeConsumoCriar"), [&] {
        clearKey(utNxtDocKey);
        NumberArray prices;
        // Unlike in ZB_MovSaidaDeConsumoCriar, these prices stay local and are not handed back;
        // the lots, however, are the client's own.
        pricesPerLine(*m_worker, sArtigos, prices, QStringLiteral("UltPmp"), false);
        return m_worker->MovDevolucaoSaidaDeConsumoCriar(TipoPreco, utTipif, utTipif.ArmMatPrima, sProcesso, sArtigos, dQuant,
                                                         prices, oLotes, utNxtDocKey, m_lastError);
    });
}

bool BAL_Next::ZB_MovEntradaProducaoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                          TextArray& sArt, NumberArray& dQuant, NumberArray& dPrUni, KeyDocumNext& utNxtDocKey)
{
    clearLastError();
    return raising(QStringLiteral("ZB_MovEntradaProducaoCriar"), [&] {
        clearKey(utNxtDocKey);
        // No article is read here: the prices in dPrUni are the client's and go to the worker
        // unchanged. KJ_MovEntradaProducaoCriar works its price out from the composition instead.
        return m_worker->MovEntradaProducaoCriar(TipoPreco, utTipif, utTipif.ArmAcabados, sProcesso, sArt, dQuant, dPrUni,
                                                 utNxtDocKey, m_lastError);
    });
}

bool BAL_Next::ZB_MovEntradaProdMultiArmCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                              TextArray& sArt, NumberArray& dQuant, NumberArray& dPrUni, TextArray& sArm,
                                              LotsPtr& oLotes, KeyDocumNext& utNxtDocKey)
{
    clearLastError();
    return raising(QStringLiteral("ZB_MovEntradaProdMultiArmCriar"), [&] {
        clearKey(utNxtDocKey);
        // The client's prices are used as given here too, with the warehouses in sArm and the
        // client's lots in addition to the ArmAcabados typing.
        return m_worker->MovEntradaProdMultiArmCriar(TipoPreco, utTipif, utTipif.ArmAcabados, sProcesso, sArt, dQuant, dPrUni,
                                                     sArm, oLotes, utNxtDocKey, m_lastError);
    });
}

// --- production orders

bool BAL_Next::QN_LerPreSelecionadas(FiltrosOrdensFabricoPreSel utTipo, ADODB::RecordsetPtr& rsOrdFab)
{
    return raising(QStringLiteral("QN_LerPreSelecionadas"), [&] { return m_worker->GetPreSelecionadas(utTipo, rsOrdFab); });
}

bool BAL_Next::QN_LerPreSelecionadas(FiltrosOrdensFabricoPreSel utTipo, ADODB::RecordsetPtr& rsOrdFab, VBA::Variant& DataIn)
{
    // The other overload calls the worker without a date; here DataIn is handed over by reference,
    // as the client passed it.
    return raising(QStringLiteral("QN_LerPreSelecionadas"),
                   [&] { return m_worker->GetPreSelecionadas(utTipo, rsOrdFab, DataIn); });
}

bool BAL_Next::QN_Ordens_TrocaSequencia(int32_t lOrdem_Id_1, int32_t lOrdem_Id_2)
{
    return raising(QStringLiteral("QN_Ordens_TrocaSequencia"),
                   [&] { return m_worker->Ordens_TrocaSequencia(lOrdem_Id_1, lOrdem_Id_2); });
}

// --- ERP documents the client holds

bool BAL_Next::TESSOM_DocValidar(NextOrigemDocumento Origem, VBA::Variant& oDoc)
{
    // The worker answers with a code in which 0 is success. The last error is not cleared first in
    // these wrappers, so after a true result it may still describe an earlier call; the client
    // must go by the bool.
    return m_worker->DocComercialValidar(Origem, oDoc, 0, m_lastError) == 0;
}

bool BAL_Next::TESSOM_DocInserir(NextOrigemDocumento Origem, VBA::Variant& oDoc)
{
    return m_worker->DocComercialInserir(Origem, oDoc, 0, m_lastError) == 0;
}

bool BAL_Next::TESSOM_DocAlterar(NextOrigemDocumento Origem, VBA::Variant& oDoc)
{
    return m_worker->DocComercialAlterar(Origem, oDoc, 0, m_lastError) == 0;
}

bool BAL_Next::TESSOM_DocLer(KeyDocumNext& utNxtDocKey, VBA::Variant& oDoc)
{
    // The read already answers with a bool, so it must not be compared with 0 like the codes of
    // the other three wrappers.
    return m_worker->DocComercialLer(utNxtDocKey, oDoc, 0, m_lastError);
}

bool BAL_Next::ZB_OrcamentoVendaInserir(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, QString& sTipoDoc, QString& sSector,
                                        int16_t& iSerie, QString& sTerceiro, QString& sProcesso, const QString& sComplem,
                                        const QString& sVossoNumDoc, const QString& sObs, QString& sArm, TextArray& sArt,
                                        NumberArray& dQnt, NumberArray& dPrc, TextArray& sDes, TextArray& sNome,
                                        NumberArray& dDesconto, int32_t& lNumDoc)
{
    clearLastError();
    // The worker fills a whole key, but the client gets back only the number, so the key is kept
    // local.
    KeyDocumNext key;
    clearKey(key);
    const bool inserted = m_worker->MovOrcamentoVendaInserir(Origem, TipoPreco, sTipoDoc, sSector, iSerie, sTerceiro, sProcesso,
                                                             sComplem, sVossoNumDoc, sObs, sArm, sArt, dQnt, dPrc, sDes, sNome,
                                                             dDesconto, key, m_lastError);
    // Assigned whether or not the insert succeeded. If the worker set no number, the client's
    // lNumDoc becomes 0 and does not keep its old value.
    lNumDoc = key.lNumDoc;
    return inserted;
}

// --- discount of one sale

VBA::Currency BAL_Next::DocGenCalculaDesconto(const QString& sGrupo, const QString& sFamilia, const QString& sSubFamilia,
                                              const QString& sArtigo, const QString& sGrupoClientes, const QString& sCliente,
                                              const VBA::Date& dtData, double dPrcUnit, double dQuantidade,
                                              double dDescCabecalho, QString& sDescComposto)
{
    return raising(QStringLiteral("DocGenCalculaDesconto"), [&] {
        VBA::Variant excep = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.ExcepDescontosComissoes"));
        const double amount = dPrcUnit * dQuantidade;
        // Multiplying doubles does not raise by itself: 1e200 x 1e200 gives infinity. The test
        // turns that, and a result that is not a number, into an overflow error before it is
        // converted to text.
        if (!std::isfinite(amount)) VBA::Raise(VBA::errOverflow);
        // Thirteen slots, 0 to 12, all starting as empty text. The values go into 1 to 11, so
        // slots 0 and 12 are passed empty. The positions carry the meaning and must not be
        // shifted.
        VBA::VariantArray params(13, VBA::Variant(QString()));
        params[1] = sGrupo;
        params[2] = sFamilia;
        params[3] = sSubFamilia;
        params[4] = sArtigo;
        params[5] = sGrupoClientes;
        params[6] = sCliente;
        params[7] = VBA::CStr(VBA::Variant(dtData));
        // The amount of the line before discount, not the unit price: 3 units at 2.50 are passed
        // as 7.5. The quantity follows in its own slot.
        params[8] = VBA::CStr(VBA::Variant(amount));
        params[9] = VBA::CStr(VBA::Variant(dQuantidade));
        params[10] = VBA::CStr(VBA::Variant(dDescCabecalho));
        params[11] = QStringLiteral("1");
        // The whole array travels as one argument, followed by -1, the Visual Basic True in 16
        // bits; the call does not get thirteen separate arguments.
        VBA::VariantArray args{VBA::Variant(params), int16_t(-1)};
        const VBA::Currency discount = VBA::CCur(erp::call(excep, QStringLiteral("CalcularDescontoComissao"), args));
        // Read from the same object and only after the calculation, since it belongs to that
        // result. If the call raises, sDescComposto keeps the client's value.
        sDescComposto = VBA::CStr(erp::get(excep, QStringLiteral("DescontoComposto")));
        return discount;
    });
}

// --- documents from recordsets

bool BAL_Next::Inserir(NextOrigemDocumento Origem, ADODB::RecordsetPtr& rsDocs, ADODB::RecordsetPtr& rsLinhas,
                       ADODB::RecordsetPtr& rsLotes, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    // Errors go to the client's utNextError and not to m_lastError, and an exception passes
    // through as it is, because raising is not used here.
    return m_worker->Inserir(Origem, rsDocs, rsLinhas, rsLotes, utNxtDocKey, utNextError);
}

} // namespace VeltrixNextApi
