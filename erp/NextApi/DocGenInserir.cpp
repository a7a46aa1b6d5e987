// One commercial document from plain values and parallel arrays: the generic family (one
// warehouse for every line) and the multi-warehouse family (a warehouse and discounts per line,
// lots), as one routine with each member's variations. A refusal writes the failure log; an
// error writes it too and is raised again under the member's own name.
#include "DAL_Next.h"
#include "DalTrap.h"
#include "DocGenBuild.h"
#include "Clock.h"
#include "LogErrosApi.h"
#include <QTime>
#include <cstdlib>

namespace VeltrixNextApi {

namespace {

using TextArray = VBA::BoundedArray<QString>;
using NumberArray = VBA::BoundedArray<double>;

// Selects the branch of the switch in genBuildDocument that writes the last header fields. The
// values differ in the order of the writes and in whether the loading time keeps its seconds.
enum class GenHeader {
    Base,          // Observacoes, VossoNoDocumento after DataCarga and HoraCarga "hh:mm:ss"
    MultiArm,      // Observacoes, VossoNoDocumento, DescontoCabecalho, then DataCarga, HoraCarga "hh:nn"
    MultiArmCredit // DataCarga, HoraCarga "hh:mm:ss", Observacoes, VossoNoDocumento, DescontoCabecalho
};

// Everything one insert takes; the pointers left null are what the member does not have.
struct GenInsertRequest {
    QString routine;   // the member's name, for raised errors
    GenHeader header = GenHeader::Base;
    NextOrigemDocumento origem = NaoIndicado;
    bool finalizado = false;          // the finaliser gets Finalizado whatever origem is
    bool origemOnDocument = false;    // credit notes write origem on the document too
    TipoPrecoNext tipoPreco = tpDefault;
    QString tipoDoc, sector, terceiro, processo, vossoNumDoc, data, obs, vendedor;
    int16_t serie = 0;
    bool ivaIncluido = false;
    // Set together with reason: genBuildDocument tests reference alone and then reads both.
    const QString* reference = nullptr;
    const QString* reason = nullptr;
    // Set together with externalInvoiceNo, which is read whenever this pointer is not null.
    const QString* externalSerie = nullptr;
    const QString* externalInvoiceNo = nullptr;
    // When the external invoice number is also tried as the document's own number. Anything but
    // None needs externalInvoiceNo to be set. The two positions differ in whether RegimeIva and
    // Vendedor are written before or after it.
    enum class InvoiceNumber { None, AfterVendedor, AfterValidar } invoiceNumber = InvoiceNumber::None;
    // multi-warehouse
    double descCabecalho = 0;
    QString regimeIva;
    // Not null marks the multi-warehouse family. The line loop then reads desc and descComp as
    // well, so genMultiArm sets the three together.
    const TextArray* armPorLinha = nullptr;
    const NumberArray* desc = nullptr;
    const TextArray* descComp = nullptr;
    // May be null, in which case no lots are added.
    std::shared_ptr<cDocLotes> lotes;
    // transport document
    bool transport = false;
    // Read only when transport is set and header is MultiArm.
    QString dataCarga, horasCarga, moradaDsg, localDsg, cepDsg, paisDsg, dataDsg, horasDsg, localCarga, atDocCodeID,
        matricula;
    // lines
    QString arm;   // one warehouse for every line (generic family)
    // Its upper bound decides how many lines the document gets; the other arrays are read at the
    // same indexes. These pointers borrow the caller's arrays, so the request must not outlive the
    // call that made it.
    const TextArray* artigo = nullptr;
    const TextArray* nome = nullptr;
    const NumberArray* quant = nullptr;
    const NumberArray* prUnit = nullptr;
    const TextArray* notas = nullptr;
    // Null gives the article lines type 1.
    const VBA::BoundedArray<int16_t>* tipoLinha = nullptr;
};

// The 32-bit number of an invoice number text as the runtime converts it, or nothing when it
// does not convert (not numeric, out of range).
bool genInvoiceNumber(const QString& text, int32_t& number)
{
    try {
        // "1234" gives 1234. "3000000000" is numeric but above 2147483647, so it ends in the catch
        // and the answer is false, as for a text with letters.
        number = VBA::CLng(VBA::Variant(text));
        return true;
    } catch (const VBA::Error&) {
        return false;
    }
}

void genWriteFailureLog(DAL_Next& dal, const GenInsertRequest& r, long number, const QString& text)
{
    // The routine is logged as DocGenInserir for the whole family; the member's own name appears
    // only in the raised error.
    detail::docGenFailureLog(dal, QStringLiteral("DocGenInserir"), QStringLiteral("Inserção"), number, text, r.tipoDoc,
                             r.sector, r.serie, r.terceiro, r.processo, r.vossoNumDoc, r.data, r.obs, *r.artigo, *r.nome,
                             *r.prUnit, *r.quant, r.armPorLinha, r.arm);
}

// Header and lines of the document (the line flags read, not cleared).
void genBuildDocument(DAL_Next& dal, const GenInsertRequest& r, VBA::Variant& doc, KeyDocumNext& key)
{
    using erp::let;
    const VBA::Variant cab = erp::get(doc, QStringLiteral("Cab"));
    auto put = [&](const char* name, const VBA::Variant& v) { let(cab, QLatin1String(name), v); };
    // Takes the date from the document instead of r.data, so the dates derived from it have the
    // value the ERP holds.
    auto dataBack = [&] { return erp::get(cab, QStringLiteral("Data")); };
    // Tries the external invoice number as NossoNoDocumento. A text that is no 32-bit number
    // leaves the field alone; the text itself still stands in ManualExternalInvoiceNo.
    auto invoiceNumber = [&] {
        int32_t n = 0;
        if (!genInvoiceNumber(*r.externalInvoiceNo, n)) return;
        try {
            put("NossoNoDocumento", n);
        } catch (const VBA::Error&) {   // a number the ERP refuses is left out too
        }
    };

    put("TipoDocumento", r.tipoDoc);
    put("Sector", r.sector);
    put("Serie", r.serie);
    put("Terceiro", r.terceiro);
    put("Data", r.data);
    // -1 is the Visual Basic value of True.
    put("IvaIncluido", int16_t(r.ivaIncluido ? -1 : 0));
    put("TipoPreco", int32_t(r.tipoPreco));
    if (r.reference) {
        put("Reference", *r.reference);
        put("Reason", *r.reason);
    }
    if (r.externalSerie) {
        put("ManualExternalSerie", *r.externalSerie);
        put("ManualExternalInvoiceNo", *r.externalInvoiceNo);
    }
    // Comes after the identifying fields and before the rest of the header and the lines. Its
    // answer is not used here: the verdict comes from DocComercialFinalizar or, in
    // docGenPreValidar, from a second Validar on the complete document.
    erp::call(doc, QStringLiteral("Validar"));
    // This position precedes RegimeIva and Vendedor; the other one follows them. A request uses at
    // most one of the two.
    if (r.invoiceNumber == GenInsertRequest::InvoiceNumber::AfterValidar) invoiceNumber();
    // An empty regime or salesperson is not written, so the document keeps what it has after
    // Validar.
    if (!r.regimeIva.isEmpty()) put("RegimeIva", r.regimeIva);
    if (!r.vendedor.isEmpty()) put("Vendedor", r.vendedor);
    if (r.invoiceNumber == GenInsertRequest::InvoiceNumber::AfterVendedor) invoiceNumber();
    put("Processo", r.processo);
    // The document falls due on its own date.
    put("DataVencimento", dataBack());
    // Taken once, so both forms show the same moment: "14:05:33" also gives "14:05".
    const QString seconds = clock::timeText();
    const QString minutes = seconds.left(5);
    switch (r.header) {
    case GenHeader::Base:
        put("DataCarga", dataBack());
        put("HoraCarga", seconds);
        put("Observacoes", r.obs);
        put("VossoNoDocumento", r.vossoNumDoc);
        break;
    case GenHeader::MultiArm:
        put("Observacoes", r.obs);
        put("VossoNoDocumento", r.vossoNumDoc);
        put("DescontoCabecalho", r.descCabecalho);
        // Only the loading date and time have a fallback, the document's date and the current
        // minute. The unloading fields, the places and the registration are written as given, even
        // when empty.
        if (r.transport) {
            put("DataCarga", r.dataCarga.isEmpty() ? dataBack() : VBA::Variant(r.dataCarga));
            put("HoraCarga", r.horasCarga.isEmpty() ? minutes : r.horasCarga);
            put("DataDescarga", r.dataDsg);
            put("HoraDescarga", r.horasDsg);
            put("LocalCarga", r.localCarga);
            put("MoradaDescarga", r.moradaDsg);
            put("LocalDescarga", r.localDsg);
            put("CodigoPostalDescarga", r.cepDsg);
            put("PaisDescarga", r.paisDsg);
            put("Matricula", r.matricula);
            // Left out when empty, so no blank code is written to the document.
            if (!r.atDocCodeID.isEmpty()) put("ATDocCodeID", r.atDocCodeID);
        } else {
            put("DataCarga", dataBack());
            put("HoraCarga", minutes);
        }
        break;
    case GenHeader::MultiArmCredit:
        put("DataCarga", dataBack());
        put("HoraCarga", seconds);
        put("Observacoes", r.obs);
        put("VossoNoDocumento", r.vossoNumDoc);
        put("DescontoCabecalho", r.descCabecalho);
        break;
    }
    // A negative year asks for a given number. With iAno -2024 and lNumDoc 57 the year becomes
    // 2024 and the document is numbered 57. The write comes after both invoice number positions,
    // so it prevails over them. The key is changed in place, so code that runs later sees the
    // positive year.
    if (key.iAno < 0) {
        key.iAno = int16_t(std::abs(int(key.iAno)));
        put("NossoNoDocumento", key.lNumDoc);
    }
    // Written to the document itself, besides the origin that DocComercialFinalizar receives.
    if (r.origemOnDocument) let(doc, QStringLiteral("Origem"), int32_t(r.origem));

    // Lines run from 1 to the upper bound of artigo; element 0, if there is one, is not used.
    // notas and quant are read for every line, while nome, prUnit and the discounts are read only
    // when their flags are on.
    const long count = r.artigo->UBound();
    // 32767 lines pass and 32768 raise, before the first line is added.
    if (count > INT16_MAX) VBA::Raise(VBA::errOverflow);   // the line counter is 16-bit
    for (int16_t i = 1; i <= count; ++i) {
        const QString& note = (*r.notas)[i];
        // A note becomes a text line of its own, added just before the article line it belongs to.
        // It carries only a type and a description, and an empty note adds nothing.
        if (!note.isEmpty()) {
            detail::ErpHeld text(detail::lineClass());
            let(text.object, QStringLiteral("TipoDeLinha"), int16_t(1));
            let(text.object, QStringLiteral("Descricao"), note);
            VBA::VariantArray add{text.object};
            erp::call(doc, QStringLiteral("AdicionaLinha"), add);
        }
        // A new line object for each article, so nothing set for one line carries over to the
        // next.
        detail::ErpHeld line(detail::lineClass());
        auto set = [&](const char* name, const VBA::Variant& v) { let(line.object, QLatin1String(name), v); };
        set("TipoDeLinha", r.tipoLinha ? (*r.tipoLinha)[i] : int16_t(1));
        set("Artigo", (*r.artigo)[i]);
        set("Armazem", r.armPorLinha ? (*r.armPorLinha)[i] : r.arm);
        // Needs article and warehouse in place, and must run before the description, price,
        // discounts and quantity below. Those are written last so that the caller's values stand
        // over whatever this call fills in.
        detail::suggestLineValues(doc, line.object);
        // With the flag off, the caller's names are ignored and the description stays as it is
        // after the call above.
        if (dal.UsaDescricao()) set("Descricao", (*r.nome)[i]);
        // Both price fields receive the same value, so the price and the price entered do not
        // differ.
        if (dal.UsaPrecoUnitario()) {
            set("PrecoUnitario", (*r.prUnit)[i]);
            set("PrecoUnitarioIntroduzido", (*r.prUnit)[i]);
        }
        // Generic requests have null discount pointers, so this test must come before the flags: a
        // flag that is on would otherwise lead to reading through null.
        if (r.armPorLinha) {
            if (dal.UsaDescontoLinha()) set("TaxaDesconto", (*r.desc)[i]);
            if (dal.UsaDescontoLinhaComposto()) set("Desconto", (*r.descComp)[i]);
        }
        set("Quantidade", (*r.quant)[i]);
        set("QuantidadeOrigem", (*r.quant)[i]);
        // Added only when complete, after the quantities are set.
        VBA::VariantArray add{line.object};
        erp::call(doc, QStringLiteral("AdicionaLinha"), add);
        // With exactly 32767 lines the increment would wrap to -32768, which is still below count,
        // and the loop would never end.
        if (i == INT16_MAX) break;
    }
}

// Builds the document, clears the line flags, attaches the lots and has the ERP finalise it.
// Returns the finaliser's code, 0 for success; errors pass through to genInsertDocument.
int32_t genInsertSteps(DAL_Next& dal, const GenInsertRequest& r, VBA::Variant& doc, KeyDocumNext& key, NextError& err)
{
    using erp::let;
    genBuildDocument(dal, r, doc, key);
    // The flags hold for one insertion, so a caller sets them again before the next. They are
    // cleared here and not in genBuildDocument because docGenPreValidar builds the same document
    // first and DocGenAlterar then needs the flags unchanged for the real insertion.
    dal.setUsaDescricao(false);
    dal.setUsaPrecoUnitario(false);
    dal.setUsaDescontoLinha(false);
    dal.setUsaDescontoLinhaComposto(false);

    // Comes after the lines, since each lot refers to one by number.
    if (r.lotes) {
        for (const auto& lots : *r.lotes) {
            for (const auto& lot : *lots) {
                detail::ErpHeld lotLine(detail::lotClass());
                const VBA::Variant campos = erp::get(lotLine.object, QStringLiteral("Campos"));
                let(campos, QStringLiteral("CodigoLote"), lot->Lote());
                let(campos, QStringLiteral("Artigo"), lot->Artigo());
                let(campos, QStringLiteral("VossoLote"), lot->VossoLote());
                // Linha is an index into the caller's arrays: a lot with Linha 3 takes the third
                // entry of sArm. armPorLinha is not null here, because genMultiArm is the one
                // place that sets lots and it sets both.
                let(campos, QStringLiteral("Armazem"), (*r.armPorLinha)[lot->Linha()]);
                // Quantity and line number belong to the lot object itself, the fields above to
                // its Campos.
                let(lotLine.object, QStringLiteral("QuantidadeMovimentada"), lot->Quantidade());
                let(lotLine.object, QStringLiteral("NumeroLinhaDocComercial"), lot->Linha());
                VBA::VariantArray add{lotLine.object};
                erp::call(doc, QStringLiteral("AdicionaLote"), add);
            }
        }
    }
    // Action 0 inserts. The members that set finalizado hand over Finalizado, the rest the
    // caller's origin.
    return dal.DocComercialFinalizar(r.finalizado ? Finalizado : r.origem, 0, doc, 0, key, err);
}

// Common end of the public insert members. Code 0 gives true; a refusal is logged with the texts
// in err and gives false; an error is logged and raised again, so the caller gets no return value.
bool genInsertDocument(DAL_Next& dal, const GenInsertRequest& r, KeyDocumNext& key, NextError& err)
{
    long number = 0;
    QString description;
    {
        // The inner block ends the holder's life before the log is written and the error raised.
        detail::ErpHeld doc(detail::documentClass());
        try {
            const int32_t rc = genInsertSteps(dal, r, doc.object, key, err);
            if (rc != 0) genWriteFailureLog(dal, r, err.lUltimoErro, err.sTextoErro);
            return rc == 0;
        } catch (const VBA::Error& e) {
            // Copied out, because the exception object is gone once the handler ends.
            number = e.Number();
            description = e.Description();
        }
    }
    genWriteFailureLog(dal, r, number, description);
    VBA::Raise(number, QStringLiteral("DAL_Next: ") + r.routine, description);
}

// Fills what the members have in common. The warehouse is left out: a member then sets either arm
// or, through genMultiArm, armPorLinha. Whatever else it leaves at its default counts as absent.
GenInsertRequest genCommon(const QString& routine, NextOrigemDocumento Origem, TipoPrecoNext TipoPreco,
                           const QString& sTipoDoc, const QString& sSector, int16_t iSerie, const QString& sTerceiro,
                           const QString& sProcesso, const QString& sVossoNumDoc, const QString& sData,
                           const QString& sObs, bool bIvaIncluido, const QString& sVendedor, const TextArray& sArtigo,
                           const TextArray& sNome, const NumberArray& dQuant, const NumberArray& dPrUnit,
                           const TextArray& sNotas)
{
    GenInsertRequest r;
    r.routine = routine;
    r.origem = Origem;
    r.tipoPreco = TipoPreco;
    r.tipoDoc = sTipoDoc;
    r.sector = sSector;
    r.serie = iSerie;
    r.terceiro = sTerceiro;
    r.processo = sProcesso;
    r.vossoNumDoc = sVossoNumDoc;
    r.data = sData;
    r.obs = sObs;
    r.ivaIncluido = bIvaIncluido;
    r.vendedor = sVendedor;
    // Addresses of the caller's arrays, not copies. They hold because each member uses the request
    // before it returns.
    r.artigo = &sArtigo;
    r.nome = &sNome;
    r.quant = &dQuant;
    r.prUnit = &dPrUnit;
    r.notas = &sNotas;
    return r;
}

// Turns a common request into a multi-warehouse one. It sets header to MultiArm, so a member that
// wants another header form must change it after this call, as the credit notes do.
void genMultiArm(GenInsertRequest& r, double dDescCabecalho, const QString& sRegimeIva, const TextArray& sArm,
                 const NumberArray& dDesc, const TextArray& sDescComp, const std::shared_ptr<cDocLotes>& oLotes)
{
    r.header = GenHeader::MultiArm;
    r.descCabecalho = dDescCabecalho;
    r.regimeIva = sRegimeIva;
    r.armPorLinha = &sArm;
    r.desc = &dDesc;
    r.descComp = &sDescComp;
    r.lotes = oLotes;
}

} // namespace

void detail::docGenFailureLog(DAL_Next& dal, const QString& routine, const QString& operation, long number,
                              const QString& text, const QString& sTipoDoc, const QString& sSector, int16_t iSerie,
                              const QString& sTerceiro, const QString& sProcesso, const QString& sVossoNumDoc,
                              const QString& sData, const QString& sObs, const TextArray& sArtigo, const TextArray& sNome,
                              const NumberArray& dPrUnit, const NumberArray& dQuant, const TextArray* armPorLinha,
                              const QString& arm)
{
    // Tested first, so with logging off the arrays are not read at all.
    if (!dal.UsaLogQuarnel()) return;
    LogErrosApi log;
    log.setErroModulo(QStringLiteral("DAL_Next: "));
    log.setErroRotina(routine);
    log.setErroOperacao(operation);
    log.setErroNum(int32_t(number));
    log.setErroTxt(text);
    const std::pair<QString, const char*> pairs[] = {
        {sTipoDoc, "sTipoDoc"},   {sSector, "sSector"},           {QString::number(iSerie), "iSerie"},
        {sTerceiro, "sTerceiro"}, {sProcesso, "sProcesso"},       {sVossoNumDoc, "sVossoNumDoc"},
        {sData, "sData"},         {sObs, "sObs"},
    };
    for (const auto& [value, name] : pairs) {
        QString v = value, n = QLatin1String(name);
        log.HdrAdd(v, n);
    }
    // A line the arrays do not reach is logged with blank columns; the counter is 16-bit.
    const long last = std::min<long>(sArtigo.UBound(), INT16_MAX);
    // The wide counter gets past 32767 and ends the loop; the narrow copy passed to LinAdd stays
    // in range thanks to the limit above. With an upper bound below 1 only the header is logged.
    for (long i = 1; i <= last; ++i) {
        int16_t line = int16_t(i);
        // sArtigo sets the number of rows, so any of the other arrays may be shorter; their
        // missing elements come out blank instead of raising while a failure is being logged.
        QString art = entryOrBlank(sArtigo, i), nom = entryOrBlank(sNome, i);
        double pr = entryOrBlank(dPrUnit, i), q = entryOrBlank(dQuant, i);
        // The per-line warehouses win when present; otherwise the single one is repeated on each
        // row.
        QString warehouse = armPorLinha ? entryOrBlank(*armPorLinha, i) : arm;
        log.LinAdd(line, art, nom, pr, q, warehouse);
    }
    log.Save(dal.logFolder());
}

// DocGenAlterar calls it while the old document is still in place. The key comes by value, so the
// sign change of the year inside genBuildDocument does not reach the caller. Errors while building
// or validating are not caught here and go up to DocGenAlterar, where nothing has been removed
// yet.
int32_t detail::docGenPreValidar(DAL_Next& dal, NextOrigemDocumento Origem, TipoPrecoNext TipoPreco,
                                 const QString& sTipoDoc, const QString& sSector, int16_t iSerie,
                                 const QString& sTerceiro, const QString& sProcesso, const QString& sVossoNumDoc,
                                 const QString& sData, const QString& sObs, const QString& sArm, bool bIvaIncluido,
                                 const QString& sVendedor, const TextArray& sArtigo, const TextArray& sNome,
                                 const NumberArray& dQuant, const NumberArray& dPrUnit, const TextArray& sNotas,
                                 KeyDocumNext utNxtDocKey, NextError& utNextError)
{
    GenInsertRequest r = genCommon(QStringLiteral("DocGenInserir"), Origem, TipoPreco, sTipoDoc, sSector, iSerie, sTerceiro,
                                   sProcesso, sVossoNumDoc, sData, sObs, bIvaIncluido, sVendedor, sArtigo, sNome, dQuant,
                                   dPrUnit, sNotas);
    r.arm = sArm;
    // Never handed to DocComercialFinalizar: the document is validated and then dropped.
    detail::ErpHeld doc(detail::documentClass());
    genBuildDocument(dal, r, doc.object, utNxtDocKey);
    // An Origem the document will not take is passed over, and the validation still goes ahead.
    try {
        erp::let(doc.object, QStringLiteral("Origem"), int32_t(Origem));
    } catch (const VBA::Error&) {
    }
    // Second Validar on this object, now with lines and full header; the one inside
    // genBuildDocument saw only the first fields.
    const int32_t rc = erp::action(doc.object, QStringLiteral("Validar"));
    // On success utNextError is left as it was.
    if (rc != 0) fillNextError(doc.object, utNextError);
    return rc;
}

// Plain generic insert: one warehouse, no references and no external number. A key with a negative
// year makes it keep lNumDoc as the document number, which is how DocGenAlterar puts new contents
// under the old number.
bool DAL_Next::DocGenInserir(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                             const QString& sSector, int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
                             const QString& sVossoNumDoc, const QString& sData, const QString& sObs, const QString& sArm,
                             bool bIvaIncluido, const QString& sVendedor, const TextArray& sArtigo, const TextArray& sNome,
                             const NumberArray& dQuant, const NumberArray& dPrUnit, const TextArray& sNotas,
                             KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    GenInsertRequest r = genCommon(QStringLiteral("DocGenInserir"), Origem, TipoPreco, sTipoDoc, sSector, iSerie, sTerceiro,
                                   sProcesso, sVossoNumDoc, sData, sObs, bIvaIncluido, sVendedor, sArtigo, sNome, dQuant,
                                   dPrUnit, sNotas);
    r.arm = sArm;
    return genInsertDocument(*this, r, utNxtDocKey, utNextError);
}

// Generic insert for a document that already has a number from elsewhere. Series and number go
// into the manual external fields, and the number is also tried as the document's own.
bool DAL_Next::DocGenInserirAuto(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                                 const QString& sSector, int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
                                 const QString& sVossoNumDoc, const QString& sData, const QString& sObs,
                                 const QString& sArm, bool bIvaIncluido, const QString& sVendedor,
                                 const TextArray& sArtigo, const TextArray& sNome, const NumberArray& dQuant,
                                 const NumberArray& dPrUnit, const TextArray& sNotas, const QString& sManualExternalSerie,
                                 const QString& sManualExternalInvoiceNo, KeyDocumNext& utNxtDocKey,
                                 NextError& utNextError)
{
    GenInsertRequest r = genCommon(QStringLiteral("DocGenInserirAuto"), Origem, TipoPreco, sTipoDoc, sSector, iSerie,
                                   sTerceiro, sProcesso, sVossoNumDoc, sData, sObs, bIvaIncluido, sVendedor, sArtigo, sNome,
                                   dQuant, dPrUnit, sNotas);
    r.arm = sArm;
    r.externalSerie = &sManualExternalSerie;
    r.externalInvoiceNo = &sManualExternalInvoiceNo;
    // Tried after RegimeIva and Vendedor, unlike DocGenInserirMultiArmAuto, which does it straight
    // after Validar.
    r.invoiceNumber = GenInsertRequest::InvoiceNumber::AfterVendedor;
    // The finaliser gets Finalizado; Origem is not used for this member.
    r.finalizado = true;
    return genInsertDocument(*this, r, utNxtDocKey, utNextError);
}

// Generic insert with a reference and a reason, both written before the first Validar. Header
// order and single warehouse are those of DocGenInserir.
bool DAL_Next::DocNotaCreditoInserir(NextOrigemDocumento Origem, const QString& sReference, const QString& sReason,
                                     TipoPrecoNext TipoPreco, const QString& sTipoDoc, const QString& sSector,
                                     int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
                                     const QString& sVossoNumDoc, const QString& sData, const QString& sObs,
                                     const QString& sArm, bool bIvaIncluido, const QString& sVendedor,
                                     const TextArray& sArtigo, const TextArray& sNome, const NumberArray& dQuant,
                                     const NumberArray& dPrUnit, const TextArray& sNotas, KeyDocumNext& utNxtDocKey,
                                     NextError& utNextError)
{
    GenInsertRequest r = genCommon(QStringLiteral("DocNotaCreditoInserir"), Origem, TipoPreco, sTipoDoc, sSector, iSerie,
                                   sTerceiro, sProcesso, sVossoNumDoc, sData, sObs, bIvaIncluido, sVendedor, sArtigo, sNome,
                                   dQuant, dPrUnit, sNotas);
    r.arm = sArm;
    r.reference = &sReference;
    r.reason = &sReason;
    // Origem reaches the ERP twice, on the document and through the finaliser.
    r.origemOnDocument = true;
    return genInsertDocument(*this, r, utNxtDocKey, utNextError);
}

// Generic insert where the caller chooses the type of each article line. iTipoLinha is read for
// every line, so it must reach the upper bound of sArtigo. The text lines made from sNotas stay
// type 1.
bool DAL_Next::DocGenInserirTipoLinha(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                                      const QString& sSector, int16_t iSerie, const QString& sTerceiro,
                                      const QString& sProcesso, const QString& sVossoNumDoc, const QString& sData,
                                      const QString& sObs, const QString& sArm, bool bIvaIncluido,
                                      const QString& sVendedor, const TextArray& sArtigo, const TextArray& sNome,
                                      const NumberArray& dQuant, const NumberArray& dPrUnit, const TextArray& sNotas,
                                      const VBA::BoundedArray<int16_t>& iTipoLinha, KeyDocumNext& utNxtDocKey,
                                      NextError& utNextError)
{
    GenInsertRequest r = genCommon(QStringLiteral("DocGenInserirTipoLinha"), Origem, TipoPreco, sTipoDoc, sSector, iSerie,
                                   sTerceiro, sProcesso, sVossoNumDoc, sData, sObs, bIvaIncluido, sVendedor, sArtigo, sNome,
                                   dQuant, dPrUnit, sNotas);
    r.arm = sArm;
    r.tipoLinha = &iTipoLinha;
    return genInsertDocument(*this, r, utNxtDocKey, utNextError);
}

// Takes warehouse and discounts per line, a header discount, a VAT regime and optional lots. dDesc
// and sDescComp count only while UsaDescontoLinha and UsaDescontoLinhaComposto are on, and both
// flags are off again after the insertion.
bool DAL_Next::DocGenInserirMultiArm(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                                     const QString& sSector, int16_t iSerie, const QString& sTerceiro,
                                     const QString& sProcesso, const QString& sVossoNumDoc, double dDescCabecalho,
                                     const QString& sData, const QString& sObs, bool bIvaIncluido,
                                     const QString& sRegimeIva, const QString& sVendedor, const TextArray& sArtigo,
                                     const TextArray& sNome, const NumberArray& dQuant, const NumberArray& dPrUnit,
                                     const TextArray& sNotas, const TextArray& sArm, const NumberArray& dDesc,
                                     const TextArray& sDescComp, const std::shared_ptr<cDocLotes>& oLotes,
                                     KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    GenInsertRequest r = genCommon(QStringLiteral("DocGenInserirMultiArm"), Origem, TipoPreco, sTipoDoc, sSector, iSerie,
                                   sTerceiro, sProcesso, sVossoNumDoc, sData, sObs, bIvaIncluido, sVendedor, sArtigo, sNome,
                                   dQuant, dPrUnit, sNotas);
    genMultiArm(r, dDescCabecalho, sRegimeIva, sArm, dDesc, sDescComp, oLotes);
    return genInsertDocument(*this, r, utNxtDocKey, utNextError);
}

// Multi-warehouse insert with an external series and number, finalised as Finalizado whatever
// Origem says.
bool DAL_Next::DocGenInserirMultiArmAuto(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                                         const QString& sSector, int16_t iSerie, const QString& sTerceiro,
                                         const QString& sProcesso, const QString& sVossoNumDoc, double dDescCabecalho,
                                         const QString& sData, const QString& sObs, bool bIvaIncluido,
                                         const QString& sRegimeIva, const QString& sVendedor, const TextArray& sArtigo,
                                         const TextArray& sNome, const NumberArray& dQuant, const NumberArray& dPrUnit,
                                         const TextArray& sNotas, const TextArray& sArm, const NumberArray& dDesc,
                                         const TextArray& sDescComp, const std::shared_ptr<cDocLotes>& oLotes,
                                         const QString& sManualExternalSerie, const QString& sManualExternalInvoiceNo,
                                         KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    GenInsertRequest r = genCommon(QStringLiteral("DocGenInserirMultiArmAuto"), Origem, TipoPreco, sTipoDoc, sSector,
                                   iSerie, sTerceiro, sProcesso, sVossoNumDoc, sData, sObs, bIvaIncluido, sVendedor, sArtigo,
                                   sNome, dQuant, dPrUnit, sNotas);
    genMultiArm(r, dDescCabecalho, sRegimeIva, sArm, dDesc, sDescComp, oLotes);
    r.externalSerie = &sManualExternalSerie;
    r.externalInvoiceNo = &sManualExternalInvoiceNo;
    // Number tried before RegimeIva and Vendedor are written. If it does not convert or the ERP
    // refuses it, the insertion goes on without it.
    r.invoiceNumber = GenInsertRequest::InvoiceNumber::AfterValidar;
    r.finalizado = true;
    return genInsertDocument(*this, r, utNxtDocKey, utNextError);
}

// Multi-warehouse insert with loading and unloading details. An empty sDataCarga or sHorasCarga
// falls back to the document date or the current time, and an empty sATDocCodeID is not written.
bool DAL_Next::DocGTInserirMultiArm(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                                    const QString& sSector, int16_t iSerie, const QString& sTerceiro,
                                    const QString& sProcesso, const QString& sVossoNumDoc, double dDescCabecalho,
                                    const QString& sData, const QString& sObs, bool bIvaIncluido,
                                    const QString& sRegimeIva, const QString& sVendedor, const TextArray& sArtigo,
                                    const TextArray& sNome, const NumberArray& dQuant, const NumberArray& dPrUnit,
                                    const TextArray& sNotas, const TextArray& sArm, const NumberArray& dDesc,
                                    const TextArray& sDescComp, const std::shared_ptr<cDocLotes>& oLotes,
                                    const QString& sDataCarga, const QString& sHorasCarga, const QString& sMoradaDsg,
                                    const QString& sLocalDsg, const QString& sCepDsg, const QString& sPaisDsg,
                                    const QString& sDataDsg, const QString& sHorasDsg, const QString& sLocalCarga,
                                    const QString& sATDocCodeID, const QString& sMatricula, KeyDocumNext& utNxtDocKey,
                                    NextError& utNextError)
{
    GenInsertRequest r = genCommon(QStringLiteral("DocGTInserirMultiArm"), Origem, TipoPreco, sTipoDoc, sSector, iSerie,
                                   sTerceiro, sProcesso, sVossoNumDoc, sData, sObs, bIvaIncluido, sVendedor, sArtigo, sNome,
                                   dQuant, dPrUnit, sNotas);
    genMultiArm(r, dDescCabecalho, sRegimeIva, sArm, dDesc, sDescComp, oLotes);
    // Works because genMultiArm left header at MultiArm, the one branch that looks at this flag.
    r.transport = true;
    r.dataCarga = sDataCarga;
    r.horasCarga = sHorasCarga;
    r.moradaDsg = sMoradaDsg;
    r.localDsg = sLocalDsg;
    r.cepDsg = sCepDsg;
    r.paisDsg = sPaisDsg;
    r.dataDsg = sDataDsg;
    r.horasDsg = sHorasDsg;
    r.localCarga = sLocalCarga;
    r.atDocCodeID = sATDocCodeID;
    r.matricula = sMatricula;
    return genInsertDocument(*this, r, utNxtDocKey, utNextError);
}

// Credit note with warehouses, discounts and lots per line. It joins the settings of
// DocGenInserirMultiArm with the reference, reason and origin of DocNotaCreditoInserir.
bool DAL_Next::DocNotaCreditoInserirMultiArm(NextOrigemDocumento Origem, const QString& sReference,
                                             const QString& sReason, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                                             const QString& sSector, int16_t iSerie, const QString& sTerceiro,
                                             const QString& sProcesso, const QString& sVossoNumDoc,
                                             double dDescCabecalho, const QString& sData, const QString& sObs,
                                             bool bIvaIncluido, const QString& sRegimeIva, const QString& sVendedor,
                                             const TextArray& sArtigo, const TextArray& sNome, const NumberArray& dQuant,
                                             const NumberArray& dPrUnit, const TextArray& sNotas, const TextArray& sArm,
                                             const NumberArray& dDesc, const TextArray& sDescComp,
                                             const std::shared_ptr<cDocLotes>& oLotes, KeyDocumNext& utNxtDocKey,
                                             NextError& utNextError)
{
    GenInsertRequest r = genCommon(QStringLiteral("DocNotaCreditoInserirMultiArm"), Origem, TipoPreco, sTipoDoc, sSector,
                                   iSerie, sTerceiro, sProcesso, sVossoNumDoc, sData, sObs, bIvaIncluido, sVendedor, sArtigo,
                                   sNome, dQuant, dPrUnit, sNotas);
    genMultiArm(r, dDescCabecalho, sRegimeIva, sArm, dDesc, sDescComp, oLotes);
    // Must follow genMultiArm, which would set it back to MultiArm. The loading time then keeps
    // its seconds.
    r.header = GenHeader::MultiArmCredit;
    r.reference = &sReference;
    r.reason = &sReason;
    r.origemOnDocument = true;
    return genInsertDocument(*this, r, utNxtDocKey, utNextError);
}

// As DocNotaCreditoInserirMultiArm, with the external series and number written to the manual
// fields as well.
bool DAL_Next::DocNotaCreditoInserirMultiArmAuto(
    NextOrigemDocumento Origem, const QString& sReference, const QString& sReason, TipoPrecoNext TipoPreco,
    const QString& sTipoDoc, const QString& sSector, int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
    const QString& sVossoNumDoc, double dDescCabecalho, const QString& sData, const QString& sObs, bool bIvaIncluido,
    const QString& sRegimeIva, const QString& sVendedor, const TextArray& sArtigo, const TextArray& sNome,
    const NumberArray& dQuant, const NumberArray& dPrUnit, const TextArray& sNotas, const TextArray& sArm,
    const NumberArray& dDesc, const TextArray& sDescComp, const std::shared_ptr<cDocLotes>& oLotes,
    const QString& sManualExternalSerie, const QString& sManualExternalInvoiceNo, KeyDocumNext& utNxtDocKey,
    NextError& utNextError)
{
    GenInsertRequest r = genCommon(QStringLiteral("DocNotaCreditoInserirMultiArmAuto"), Origem, TipoPreco, sTipoDoc,
                                   sSector, iSerie, sTerceiro, sProcesso, sVossoNumDoc, sData, sObs, bIvaIncluido, sVendedor,
                                   sArtigo, sNome, dQuant, dPrUnit, sNotas);
    genMultiArm(r, dDescCabecalho, sRegimeIva, sArm, dDesc, sDescComp, oLotes);
    r.header = GenHeader::MultiArmCredit;
    r.reference = &sReference;
    r.reason = &sReason;
    // These fill the manual fields only. invoiceNumber stays None, so the external number is not
    // tried as NossoNoDocumento, and finalizado stays false, so the finaliser receives Origem.
    r.externalSerie = &sManualExternalSerie;
    r.externalInvoiceNo = &sManualExternalInvoiceNo;
    r.origemOnDocument = true;
    return genInsertDocument(*this, r, utNxtDocKey, utNextError);
}

} // namespace VeltrixNextApi
