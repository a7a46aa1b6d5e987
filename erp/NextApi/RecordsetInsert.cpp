// The work class's document insert from three recordsets shaped like DOCGCCAB, DOCGCLIN and
// LOTEMOVS (+ DTAENTRA): every known column goes unchanged to the ERP property of the same
// meaning. Errors reach the caller as raised; nothing is logged and no caller flag is read.
#include "DAL_Next.h"
#include "DalTrap.h"
#include "Recordset.h"
#include "VbError.h"
#include "modErrorHandling.h"

namespace VeltrixNextApi {

namespace {
// Null, Empty or an empty text.
bool blankValue(const VBA::Variant& v) { return v.isNull() || v.isEmpty() || (v.isString() && VBA::CStr(v).isEmpty()); }

// Hands back the caller's own pointer by reference, or raises VB's "object variable not set" when
// it is null. Each recordset is checked only when its turn comes, so a null lines or lots
// recordset is noticed after the header is written, yet still before the document is finalized.
const ADODB::RecordsetPtr& requireRecordset(const ADODB::RecordsetPtr& rs)
{
    if (!rs) VBA::Raise(VBA::errObjectVariableNotSet);
    return rs;
}
} // namespace

// Fills one document object in the order header, lines, lots and passes it to
// DocComercialFinalizar last, so an error raised on the way leaves before that call. rsDocs is
// read at its current row and never moved, so the caller must place it on the wanted document; the
// other two are walked from their first row to the end.
bool DAL_Next::Inserir(NextOrigemDocumento Origem, ADODB::RecordsetPtr& rsDocs, ADODB::RecordsetPtr& rsLinhas,
                       ADODB::RecordsetPtr& rsLotes, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    VBA::Variant doc = NxtObjectoCriar(detail::documentClass());
    const VBA::Variant cab = erp::get(doc, QStringLiteral("Cab"));
    const ADODB::RecordsetPtr& docs = requireRecordset(rsDocs);
    auto header = [&](const char* column, const char* property) {
        erp::let(cab, QLatin1String(property), docs->value(QLatin1String(column)));
    };
    header("TPDOC", "TipoDocumento");
    header("TPPRECO", "TipoPreco");
    header("SERIE", "Serie");
    header("NNUMDOC", "NossoNoDocumento");
    header("TERCEIRO", "Terceiro");
    header("DATA", "Data");
    header("SECTOR", "Sector");
    header("VNUMDOC", "VossoNoDocumento");
    header("DESCCAB", "DescontoCabecalho");
    header("VENDEDOR", "Vendedor");
    header("RGIVA", "RegimeIva");
    header("MOEDA", "Moeda");
    header("IVAINC", "IvaIncluido");
    // Type, series, third party, date and currency must be in the header by now. The columns below
    // are written afterwards, so the row's values replace whatever this call may have filled in.
    erp::call(doc, QStringLiteral("Validar"));   // its answer is not looked at
    header("DESCPP", "DescontoPagamento");
    header("PRAZOPGT", "PrazoDePagamento");
    header("MODOPGT", "ModoDePagamento");
    header("EXPEDIR", "ModoExpedicao");
    header("ONDEENV", "OndeEnviarDoc");
    header("ONDEENTR", "OndeEntregarDoc");
    header("NCONTRIB", "NumeroContribuinte");
    header("ARREDIVA", "ArredondamentoIva");
    header("OBSERV", "Observacoes");
    header("GESCNT", "GestorDeConta");
    header("PESOTOT", "PesoTotal");
    header("VOLTOT", "VolumeTotal");
    header("LOCALCG", "LocalCarga");
    header("MEIOTRP", "MeioDeTransporte");
    header("APROVADO", "EncAprovada");
    {
        const VBA::Variant v = docs->value(QStringLiteral("DATAAPRO"));
        // Null turns into an empty text for this date, while the plain header calls pass Null on
        // as it is.
        erp::let(cab, QStringLiteral("DataAprovacao"), v.isNull() ? VBA::Variant(QString()) : v);
    }
    header("RESPAPRO", "ResponsavelApro");
    header("PROCESSO", "Processo");
    header("EAN", "Ean");
    header("ANO", "Ano");
    header("MATRICUL", "Matricula");
    // Tolerant: a step that fails is skipped without a word.
    auto tolerant = [&](auto&& step) {
        // The try spans both the column read and the property write, so either may fail.
        // Exceptions of other types still leave the method.
        try {
            step();
        } catch (const VBA::Error&) {
        }
    };
    tolerant([&] { header("DTCARGA", "DataCarga"); });
    tolerant([&] { header("HORA", "HoraCarga"); });
    tolerant([&] {
        const VBA::Variant v = docs->value(QStringLiteral("ONDEENTR"));
        // Second write of ONDEENTR: the first passed the column as it stands, this one turns Null
        // or Empty into an empty text.
        erp::let(cab, QStringLiteral("OndeEntregarDoc"), blankValue(v) ? VBA::Variant(QString()) : v);
    });
    tolerant([&] { header("DATADES", "DataDescarga"); });
    tolerant([&] { header("HORADES", "HoraDescarga"); });
    tolerant([&] { header("MORADADSG", "MoradaDescarga"); });
    tolerant([&] { header("LOCALDSG", "LocalDescarga"); });
    tolerant([&] { header("CDPOSTDSG", "CodigoPostalDescarga"); });
    tolerant([&] { header("PAISDSG", "PaisDescarga"); });

    const ADODB::RecordsetPtr& lines = requireRecordset(rsLinhas);
    // MoveFirst raises an error on an empty ADO recordset, hence the count test; a document
    // without lines goes straight on to its lots.
    if (lines->RecordCount() > 0) {
        for (lines->MoveFirst(); !lines->EOF_(); lines->MoveNext()) {
            VBA::Variant line = NxtObjectoCriar(detail::lineClass());
            auto set = [&](const char* column, const char* property) {
                erp::let(line, QLatin1String(property), lines->value(QLatin1String(column)));
            };
            set("TPLINHA", "TipoDeLinha");
            set("ARTIGO", "Artigo");
            set("ARMAZEM", "Armazem");
            // Needs the type, article and warehouse set just above, and must come before the
            // remaining columns so that the row's own values overwrite the suggested ones.
            detail::suggestLineValues(doc, line, false);
            set("DESCR", "Descricao");
            set("PRUNIT", "PrecoUnitario");
            set("PRUNIT", "PrecoUnitarioIntroduzido");
            set("QUANT", "Quantidade");
            set("QUANT", "QuantidadeOrigem");
            set("DESCONTO", "Desconto");
            set("IVA", "IvaLinhas");
            set("TXDESC", "TaxaDesconto");
            set("UNIDADE", "Unidade");
            // A Null factor is not written, so the line keeps the one it already has.
            if (!lines->value(QStringLiteral("FACTOR")).isNull()) set("FACTOR", "Factor");
            set("ORANO", "Orano");
            set("ORDOC", "Ordoc");
            set("ORSERIE", "Orserie");
            set("ORNUM", "Ornum");
            set("ORLIN", "LinhaOriginal");
            VBA::VariantArray add{line};
            // The answer is converted to a number and dropped; only a raised error stops the
            // insert here.
            VBA::CLng(erp::call(doc, QStringLiteral("AdicionaLinha"), add));
        }
    }

    const ADODB::RecordsetPtr& lots = requireRecordset(rsLotes);
    if (lots->RecordCount() > 0) {
        for (lots->MoveFirst(); !lots->EOF_(); lots->MoveNext()) {
            VBA::Variant lot = NxtObjectoCriar(detail::lotClass());
            const VBA::Variant campos = erp::get(lot, QStringLiteral("Campos"));
            auto field = [&](const char* column, const char* property) {
                erp::let(campos, QLatin1String(property), lots->value(QLatin1String(column)));
            };
            field("CODLOT", "CodigoLote");
            field("ARTIGO", "Artigo");
            field("VOSSLOTE", "VossoLote");
            field("ARMAZEM", "Armazem");
            // A blank date is skipped rather than written as Null or empty text; the same holds
            // for VALIDADE.
            if (!blankValue(lots->value(QStringLiteral("DTAENTRA")))) field("DTAENTRA", "DataEntrada");
            if (!blankValue(lots->value(QStringLiteral("VALIDADE")))) field("VALIDADE", "DataValidade");
            erp::let(lot, QStringLiteral("QuantidadeMovimentada"), lots->value(QStringLiteral("QUANT")));
            // Ties the lot to a document line by number, which is why all lines are added before
            // the first lot.
            erp::let(lot, QStringLiteral("NumeroLinhaDocComercial"), lots->value(QStringLiteral("NUMLINHA")));
            VBA::VariantArray add{lot};
            VBA::CLng(erp::call(doc, QStringLiteral("AdicionaLote"), add));
        }
    }

    if (DocComercialFinalizar(Origem, 0, doc, 0, utNxtDocKey, utNextError) != 0) return false;
    // Runs only after a successful finalize: the header's document number goes back into the
    // caller's current row. On failure NNUMDOC keeps its old value.
    docs->setValue(QStringLiteral("NNUMDOC"), erp::get(cab, QStringLiteral("NossoNoDocumento")));
    return true;
}

} // namespace VeltrixNextApi
