// The work class's operations on one commercial document: the national VAT regime, a new
// document from the document record, loading a document as recordsets, removal by key, the
// unit-price change of an article, the fully converted mark, and the client-side transaction
// that removes the documents inserted while it was open.
#include "DAL_Next.h"
#include "DalTrap.h"
#include "NxDocComercial.h"

namespace VeltrixNextApi {

using detail::dalTrapped;
using detail::ErpHeld;

namespace {
// The struct declares the year first, but Ler takes its arguments by position, so the fields are
// reordered here: type, number, series, year.
VBA::VariantArray keyArguments(const KeyDocumNext& key) { return {key.sTpDoc, key.lNumDoc, key.iSerie, key.iAno}; }

// Lines are numbered from 1, so callers loop from 1 up to and including lineCount.
VBA::Variant lineAt(const VBA::Variant& doc, int32_t i)
{
    VBA::VariantArray index{i};
    return erp::get(erp::get(doc, QStringLiteral("Linhas")), QStringLiteral("Item"), index);
}

int32_t lineCount(const VBA::Variant& doc)
{
    return VBA::CLng(erp::get(erp::get(doc, QStringLiteral("Linhas")), QStringLiteral("Count")));
}
} // namespace

// Acts only when the header has no RegimeIva: it writes the national regime and passes the
// document to DocComercialFinalizar with action 1, as SetTotalmenteConvertido does. Otherwise
// lResultado keeps the caller's value, so removeByKey, which comes in with 0, goes on as after a
// success.
void DAL_Next::RegimeIvaNacionalAplicar(const NextOrigemDocumento& Origem, VBA::Variant& oDoc, int32_t& lResultado,
                                        NextError& utNextError)
{
    const VBA::Variant cab = erp::get(oDoc, QStringLiteral("Cab"));
    if (VBA::CStr(erp::get(cab, QStringLiteral("RegimeIva"))).isEmpty()) {
        erp::let(cab, QStringLiteral("RegimeIva"), RegimeIVANacional());
        KeyDocumNext fresh;
        lResultado = DocComercialFinalizar(Origem, 1, oDoc, 0, fresh, utNextError);
    }
}

bool DAL_Next::DocComercialNovo(NxDocComercialCab& NxCab, NxDocComercialLinhas& NxLinhas, NextError& utNextError)
{
    return dalTrapped(QStringLiteral("DocComercialNovo"), [&] {
        ErpHeld doc(detail::documentClass());
        const VBA::Variant cab = erp::get(doc.object, QStringLiteral("Cab"));
        auto put = [&](const char* name, const VBA::Variant& v) { erp::let(cab, QLatin1String(name), v); };
        put("Ano", NxCab.Ano());
        put("Data", NxCab.Data());
        put("DataAprovacao", NxCab.DataAprovacao());
        put("DataCarga", NxCab.DataCarga());
        put("DataDescarga", NxCab.DataDescarga());
        put("DataVencimento", NxCab.DataVencimento());
        put("HoraCarga", NxCab.HoraCarga());
        put("HoraDescarga", NxCab.HoraDescarga());
        put("LocalCarga", NxCab.LocalCarga());
        put("LocalDescarga", NxCab.LocalDescarga());
        put("Moeda", NxCab.Moeda());
        put("NossoNoDocumento", NxCab.NossoNumeroDocumento());
        put("NumeroContribuinte", NxCab.NumeroContribuinte());
        put("Observacoes", NxCab.Observacoes());
        put("Processo", NxCab.Processo());
        put("Sector", NxCab.Sector());
        put("Serie", NxCab.Serie());
        put("Terceiro", NxCab.Terceiro());
        put("TipoDocumento", NxCab.TipoDocumento());
        put("Vendedor", NxCab.Vendedor());
        put("VossoNoDocumento", NxCab.VossoNoDocumento());
        // In the record, -1 stands for "no factor given"; IvaLinhas uses the same mark below.
        const VBA::Currency unset = VBA::Currency::fromLong(-1);
        for (const auto& rec : NxLinhas) {
            ErpHeld line(detail::lineClass());
            auto set = [&](const char* name, const VBA::Variant& v) { erp::let(line.object, QLatin1String(name), v); };
            set("TipoDeLinha", int16_t(1));
            set("Artigo", rec->Artigo());
            set("Armazem", rec->Armazem());
            // Needs the article and warehouse set above, and must come before the record's own
            // values, which then win over what it filled in. An empty text or a -1 leaves the
            // suggestion standing, while TaxaIVA, PrecoUnitario and Quantidade are written even
            // when they are 0.
            detail::suggestLineValues(doc.object, line.object);
            if (!rec->Descricao().isEmpty()) set("Descricao", rec->Descricao());
            if (!rec->DescricaoRTF().isEmpty()) set("DescricaoRTF", rec->DescricaoRTF());
            if (!rec->NumeroSerie().isEmpty()) set("NumeroSerie", rec->NumeroSerie());
            if (!rec->Unidade().isEmpty()) set("Unidade", rec->Unidade());
            if (!rec->VossoLote().isEmpty()) set("VossoLote", rec->VossoLote());
            if (rec->Factor() != unset) set("Factor", rec->Factor());
            if (rec->IvaLinhas() != -1) set("IvaLinhas", rec->IvaLinhas());
            set("TaxaIVA", rec->TaxaIVA());
            set("PrecoUnitario", rec->PrecoUnitario());
            set("Quantidade", rec->Quantidade());
            set("QuantidadeOrigem", rec->Quantidade());
            VBA::VariantArray add{line.object};
            erp::call(doc.object, QStringLiteral("AdicionaLinha"), add);
        }
        // This key is local, so the caller learns only whether the document was accepted, not its
        // key.
        KeyDocumNext fresh;
        return DocComercialFinalizar(NxCab.Origem(), 0, doc.object, 0, fresh, utNextError) == 0;
    });
}

bool DAL_Next::DocComercialCarregar(KeyDocumNext&, const QString& sQueryCab, const QString& sQueryLin,
                                    ADODB::RecordsetPtr& rsCab, ADODB::RecordsetPtr& rsLin, NextError&)
{
    return dalTrapped(QStringLiteral("DocComercialCarregar"), [&] {
        // Raised before either query runs, so both recordsets are still as the caller passed them.
        if (!m_dataAccess) VBA::Raise(VBA::errObjectVariableNotSet);
        m_dataAccess->GetRecordset(QString(), sQueryCab, rsCab, VeltrixDataAccess::QO_UseDefault, false);
        m_dataAccess->GetRecordset(QString(), sQueryLin, rsLin, VeltrixDataAccess::QO_UseDefault, false);
        return true;
    });
}

// Reads the document, gives it a VAT regime if it lacks one, then finalises with action 2. rc runs
// through all three steps, so a failure in one skips the rest. It sets no trap itself; both
// callers wrap it in dalTrapped. readErrorToo decides whether a failed read is reported in e.
bool DAL_Next::removeByKey(NextOrigemDocumento Origem, KeyDocumNext& key, NextError& e, bool readErrorToo)
{
    ErpHeld doc(detail::documentClass());
    VBA::VariantArray args = keyArguments(key);
    int32_t rc = erp::action(doc.object, QStringLiteral("Ler"), args);
    if (rc == 0) RegimeIvaNacionalAplicar(Origem, doc.object, rc, e);
    else if (readErrorToo) fillNextError(doc.object, e);
    if (rc == 0) rc = DocComercialFinalizar(Origem, 2, doc.object, 0, key, e);
    return rc == 0;
}

bool DAL_Next::DocNextRemover(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    // With false, a document that cannot be read gives false and leaves utNextError as it was.
    return dalTrapped(QStringLiteral("DocNextRemover"), [&] { return removeByKey(Origem, utNxtDocKey, utNextError, false); });
}

// bGuiaRemessa chooses where the price goes: false writes it to PrecoUnitario of the article's
// lines, true leaves those prices alone and sets the value of the stock movements instead. The
// document is validated and altered in both cases.
bool DAL_Next::DocNextAlteraPrcUnit(NextOrigemDocumento OrigemDocumento, bool& bGuiaRemessa, KeyDocumNext& utNxtDocKey,
                                    const QString& sArtigo, VBA::Currency dPrcCstMed, NextError& utNextError)
{
    return dalTrapped(QStringLiteral("DocNextAltPCMArtigo"), [&] {
        ErpHeld doc(detail::documentClass());
        VBA::VariantArray args = keyArguments(utNxtDocKey);
        int32_t rc = erp::action(doc.object, QStringLiteral("Ler"), args);
        if (rc == 0) {
            const int32_t count = lineCount(doc.object);
            for (int32_t i = 1; i <= count; ++i) {
                const VBA::Variant line = lineAt(doc.object, i);
                // The match is exact, including case, and several lines with the same article all
                // get the price.
                if (VBA::CStr(erp::get(line, QStringLiteral("Artigo"))) == sArtigo && !bGuiaRemessa)
                    erp::let(line, QStringLiteral("PrecoUnitario"), dPrcCstMed);
            }
            erp::let(doc.object, QStringLiteral("Origem"), int32_t(OrigemDocumento));
            rc = erp::action(doc.object, QStringLiteral("Validar"));
            if (rc == 0) rc = erp::action(doc.object, QStringLiteral("Alterar"));
        }
        if (rc != 0) fillNextError(doc.object, utNextError);
        if (bGuiaRemessa) {
            const int32_t count = lineCount(doc.object);
            for (int32_t i = 1; i <= count; ++i) {
                const VBA::Variant line = lineAt(doc.object, i);
                if (VBA::CStr(erp::get(line, QStringLiteral("Artigo"))) != sArtigo) continue;
                // The movement takes the value of the whole line, not the unit cost: a quantity of
                // 12 at 2.50 gives 30.00, passed for both value arguments. The line is identified
                // by its own NumeroDaLinha, not by the loop position.
                const VBA::Currency value = VBA::CCur(erp::get(line, QStringLiteral("Quantidade"))) * dPrcCstMed;
                SetValorMovStk(utNxtDocKey.sTpDoc, utNxtDocKey.lNumDoc, VBA::CInt(erp::get(line, QStringLiteral("NumeroDaLinha"))),
                               utNxtDocKey.iSerie, utNxtDocKey.iAno, value, value);
            }
        }
        return rc == 0;
    });
}

// Marks the header as converted and sets the quantity of every line to 0, then finalises with
// action 1. Unlike the removals, this runs outside dalTrapped, so an exception goes on to the
// caller.
bool DAL_Next::SetTotalmenteConvertido(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    ErpHeld doc(detail::documentClass());
    VBA::VariantArray args = keyArguments(utNxtDocKey);
    const int32_t read = erp::action(doc.object, QStringLiteral("Ler"), args);
    if (read != 0) {
        // Action 3 carries the failed read code along with the document; the result is ignored
        // because the answer is false either way.
        DocComercialFinalizar(Origem, 3, doc.object, read, utNxtDocKey, utNextError);
        return false;
    }
    // -1 in 16 bits is the Visual Basic True.
    erp::let(erp::get(doc.object, QStringLiteral("Cab")), QStringLiteral("Convertido"), int16_t(-1));
    const int32_t count = lineCount(doc.object);
    for (int32_t i = 1; i <= count; ++i) erp::let(lineAt(doc.object, i), QStringLiteral("Quantidade"), int16_t(0));
    return DocComercialFinalizar(Origem, 1, doc.object, 0, utNxtDocKey, utNextError) == 0;
}

// A second start replaces the list, so documents noted before it are no longer removed by a
// cancel.
void DAL_Next::TransaccaoIniciar() { m_pendentes = std::make_shared<coDoclPendentes>(); }

// Dropping the list keeps the documents in the ERP; they just stop being candidates for removal.
void DAL_Next::TransaccaoTerminar() { m_pendentes.reset(); }

void DAL_Next::TransaccaoCancelar()
{
    // Cleared first, so a refusal from an earlier cancel is not reported again.
    m_cancelRefusal.reset();
    // The local pointer keeps the list alive for the whole loop, even if m_pendentes is reset
    // meanwhile.
    if (const std::shared_ptr<coDoclPendentes> list = m_pendentes) {
        for (const auto& pending : *list) {
            KeyDocumNext key{pending->Ano(), pending->TipoDocumento(), pending->Serie(), pending->NumeroDocumento()};
            NextError refusal;
            // A document that stays is no longer hidden: the first refusal is kept for the facade.
            const bool removed = dalTrapped(QStringLiteral("DocNextRemover"),
                                            [&] { return removeByKey(NaoAplicavel, key, refusal, true); });
            // The loop goes on after a refusal. With three documents of which the second and third
            // are refused, the first is removed and the second's error is kept.
            if (!removed && !m_cancelRefusal) m_cancelRefusal = refusal;
        }
    }
    // The list goes even when documents were refused, so a repeated cancel does not try them
    // again.
    m_pendentes.reset();
}

} // namespace VeltrixNextApi
