// The stock movement documents of the work class: production entries, supplier entry notes,
// consumption exits and returns, and delivery notes, each one ERP document built from a
// warehouse typing and parallel line arrays.
#include "Command.h"
#include "DalTrap.h"
#include "Clock.h"
#include "DAL_Next.h"
#include "LogErrosApi.h"
#include "VbError.h"
#include "modErrorHandling.h"
#include <QDateTime>

namespace VeltrixNextApi {

// What sets the seven stock documents apart.
struct DAL_Next::StockDoc {
    // When stockDocument calls Validar: before the header's Data is set, after it, or not at all.
    // The single-warehouse production entry uses BeforeDate, the delivery note Never, and the
    // other five keep the AfterDate default.
    enum class Validation { BeforeDate, AfterDate, Never };
    QString name;                       // the operation, for the error source and the log
    TipoPrecoNext tipoPreco = tpDefault;
    // This and the other raw pointers refer to the caller's arguments and own nothing, so a
    // StockDoc must not outlive the call that fills it. tipif and arm are read without a null test
    // and must be set.
    const TipificacaoTransf* tipif = nullptr;
    const TipificacaoArmazem* arm = nullptr;
    QString tipoDoc;
    int16_t serie = 0;
    // The warehouse's own Sector for production and consumption documents, the supplier or
    // customer for the other two.
    QString terceiro;
    Validation validation = Validation::AfterDate;
    // Does two things: writes Processo before Terceiro instead of after the dates, and adds a text
    // line after each article that has one. It requires serieTexts to be set.
    bool deliveryNote = false;
    const QString* vossoNDoc = nullptr;   // supplier entry note only
    QString processo;
    // Sets the number of lines; quant, and where used prUni, lineArm and serieTexts, are read at
    // the same index.
    TextArray* art = nullptr;
    NumberArray* quant = nullptr;
    // Goes into the lines only while m_usaPrecoUnitario is on, but into the failure log
    // regardless.
    NumberArray* prUni = nullptr;
    TextArray* lineArm = nullptr;         // per-line warehouses (multi-warehouse); else uArm's
    TextArray* serieTexts = nullptr;      // delivery note text lines
    // Groups of lots, walked group by group; null means the document carries none.
    LotsPtr lotes;
    // Copies each lot's VossoLote to the document; set by the multi-warehouse production entry and
    // the single-warehouse consumption exit.
    bool lotVossoLote = false;
    bool correctLots = false;             // consumption return
    // Allows the failure log for this operation; m_usaLogQuarnel must be on as well.
    bool logs = false;
    // Labels written beside the document type and series in the log, naming the fields they came
    // from.
    QString logTypeName, logSerieName;
    // Attaches the lots to the log entry; set by the two consumption exits.
    bool logLots = false;
    KeyDocumNext* key = nullptr;
    NextError* error = nullptr;
};

namespace {
// A missing array entry, in the failure log, is empty.
template <class T> T entryOrEmpty(const VBA::BoundedArray<T>* a, long i)
{
    // Tests the pointer before the bounds, so a null array is fine too. With bounds 1 to 3, index
    // 4 gives an empty text or 0 instead of an error, and a short array cannot break the log.
    return a && i >= a->LBound() && i <= a->UBound() ? (*a)[i] : T{};
}

// Puts a blank where a minus would stand, as VB's Str does: 5 becomes " 5" and -3 becomes "-3".
// Widening to int first keeps abs valid for -32768.
QString signedDigits(int16_t v) { return (v < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(std::abs(int(v))); }
} // namespace

// Shared body of the seven public operations, which only fill a StockDoc and call it. It writes
// the header, adds the lines, clears the price and description flags, adds the lots and finalizes;
// a consumption return then corrects ARTLOT. A refusal by the ERP gives false, with the reason in
// *s.error, while a raised error is raised again under the operation's name. Either way writeLog
// runs first.
bool DAL_Next::stockDocument(const StockDoc& s)
{
    // Declared outside the try so that writeLog can still read the date from it after a failure;
    // it stays Nothing if creation itself fails.
    VBA::Variant doc = VBA::Variant::Nothing();
    const TipificacaoArmazem& arm = *s.arm;
    // The failure log of the four logging operations (only while the log is on).
    auto writeLog = [&](int32_t number, const QString& text) {
        if (!s.logs || !m_usaLogQuarnel) return;
        LogErrosApi log;
        log.setErroModulo(QStringLiteral("DAL_Next: "));
        log.setErroRotina(s.name);
        log.setErroOperacao(QStringLiteral("Inserção"));
        log.setErroNum(number);
        log.setErroTxt(text);
        QString data;
        // The date comes from the document, so the entry shows what the header held at the
        // failure. The inner try keeps a missing document from hiding the error being logged.
        try {
            data = VBA::CStr(erp::get(erp::get(doc, QStringLiteral("Cab")), QStringLiteral("Data")));
        } catch (const VBA::Error&) {   // no document: the entry stays empty
        }
        const QList<std::pair<QString, QString>> header{
            {s.tipoDoc, s.logTypeName},
            {arm.Sector, QStringLiteral("uArm.Sector")},
            {signedDigits(s.serie), s.logSerieName},
            {arm.Sector, QStringLiteral("sTerceiro")},
            {s.processo, QStringLiteral("sProcesso")},
            {s.tipif->Moeda, QStringLiteral("utTipif.Moeda")},
            {data, QStringLiteral("sData NOW()")},
        };
        for (auto [value, name] : header) log.HdrAdd(value, name);
        // Capped at the line limit, so an oversized array is logged only up to there and the index
        // fits the 16-bit line number below.
        const long n = std::min(s.art->UBound(), detail::kMaxLines);
        for (long i = 1; i <= n; ++i) {
            int16_t line = int16_t(i);
            QString article = entryOrEmpty(s.art, i);
            // Stock documents are given no article names, so the log's name column stays empty.
            QString noName;
            double price = entryOrEmpty(s.prUni, i);
            double quantity = entryOrEmpty(s.quant, i);
            QString warehouse = s.lineArm ? entryOrEmpty(s.lineArm, i) : arm.Armazem;
            log.LinAdd(line, article, noName, price, quantity, warehouse);
        }
        if (s.logLots && s.lotes) log.setLotes(s.lotes);
        log.Save(m_logFolder);
    };

    try {
        doc = NxtObjectoCriar(detail::documentClass());
        const VBA::Variant cab = erp::get(doc, QStringLiteral("Cab"));
        erp::let(cab, QStringLiteral("TipoDocumento"), s.tipoDoc);
        erp::let(cab, QStringLiteral("Sector"), arm.Sector);
        erp::let(cab, QStringLiteral("Serie"), s.serie);
        // A delivery note needs Processo in before Terceiro; the other operations write it at the
        // end of the header.
        if (s.deliveryNote) erp::let(cab, QStringLiteral("Processo"), s.processo);
        erp::let(cab, QStringLiteral("Terceiro"), s.terceiro);
        erp::let(cab, QStringLiteral("Moeda"), s.tipif->Moeda);
        erp::let(cab, QStringLiteral("TipoPreco"), int32_t(s.tipoPreco));
        // At most one of the two Validar calls runs. In this early one Data has not been written
        // yet, and the date set next replaces any that Validar put there.
        if (s.validation == StockDoc::Validation::BeforeDate) erp::call(doc, QStringLiteral("Validar"));
        erp::let(cab, QStringLiteral("Data"), clock::todayText());
        if (s.validation == StockDoc::Validation::AfterDate) erp::call(doc, QStringLiteral("Validar"));
        // Read back from the header rather than from the clock, so both dates follow Data even if
        // Validar changed it.
        erp::let(cab, QStringLiteral("DataVencimento"), erp::get(cab, QStringLiteral("Data")));
        erp::let(cab, QStringLiteral("DataCarga"), erp::get(cab, QStringLiteral("Data")));
        erp::let(cab, QStringLiteral("HoraCarga"), clock::timeText());
        // A null pointer leaves the property alone, whereas an empty text from the caller is
        // written.
        if (s.vossoNDoc) erp::let(cab, QStringLiteral("VossoNoDocumento"), *s.vossoNDoc);
        if (!s.deliveryNote) erp::let(cab, QStringLiteral("Processo"), s.processo);

        const long n = detail::lineCount(*s.art);
        for (long i = 1; i <= n; ++i) {
            VBA::Variant line = NxtObjectoCriar(detail::lineClass());
            erp::let(line, QStringLiteral("TipoDeLinha"), int16_t(1));
            erp::let(line, QStringLiteral("Artigo"), (*s.art)[i]);
            erp::let(line, QStringLiteral("Armazem"), s.lineArm ? (*s.lineArm)[i] : arm.Armazem);
            // Needs article and warehouse in place, and must precede price and quantity so that
            // the caller's figures overwrite the suggested ones.
            detail::suggestLineValues(doc, line);
            // With the flag off the caller's price is ignored and the suggested one stands.
            if (m_usaPrecoUnitario) {
                erp::let(line, QStringLiteral("PrecoUnitario"), (*s.prUni)[i]);
                erp::let(line, QStringLiteral("PrecoUnitarioIntroduzido"), (*s.prUni)[i]);
            }
            erp::let(line, QStringLiteral("Quantidade"), (*s.quant)[i]);
            erp::let(line, QStringLiteral("QuantidadeOrigem"), (*s.quant)[i]);
            detail::addLine(doc, line);
            // Lets go of the added line before the text line is created.
            line = VBA::Variant::Nothing();
            if (s.deliveryNote && !(*s.serieTexts)[i].isEmpty()) {
                VBA::Variant text = NxtObjectoCriar(detail::lineClass());
                erp::let(text, QStringLiteral("TipoDeLinha"), int16_t(1));
                erp::let(text, QStringLiteral("Descricao"), (*s.serieTexts)[i]);
                detail::addLine(doc, text);
            }
        }
        if (n >= detail::kMaxLines) VBA::Raise(VBA::errOverflow);   // the counter passes its last value
        // The flags hold for one document. They are cleared before lots and finalizing, so a
        // refused document uses them up too.
        m_usaDescricao = false;
        m_usaPrecoUnitario = false;
        m_usaDescontoLinha = false;
        m_usaDescontoLinhaComposto = false;

        // Runs after the line loop because every lot names a line that must already be in the
        // document.
        if (s.lotes) {
            for (const auto& lines : *s.lotes) {
                for (const auto& lot : *lines) {
                    VBA::Variant l = NxtObjectoCriar(detail::lotClass());
                    const VBA::Variant campos = erp::get(l, QStringLiteral("Campos"));
                    erp::let(campos, QStringLiteral("CodigoLote"), lot->Lote());
                    erp::let(campos, QStringLiteral("Artigo"), lot->Artigo());
                    erp::let(campos, QStringLiteral("Armazem"), s.lineArm ? (*s.lineArm)[lot->Linha()] : arm.Armazem);
                    if (s.lotVossoLote) erp::let(campos, QStringLiteral("VossoLote"), lot->VossoLote());
                    erp::let(l, QStringLiteral("QuantidadeMovimentada"), lot->Quantidade());
                    erp::let(l, QStringLiteral("NumeroLinhaDocComercial"), lot->Linha());
                    VBA::VariantArray args{l};
                    erp::call(doc, QStringLiteral("AdicionaLote"), args);
                }
            }
        }

        const int32_t rc = DocComercialFinalizar(NaoAplicavel, 0, doc, 0, *s.key, *s.error);
        // Waits for a zero code, so a refused return leaves ARTLOT untouched by this method.
        if (rc == 0 && s.correctLots && s.lotes) {
            if (!m_dataAccess) VBA::Raise(VBA::errObjectVariableNotSet);
            ADODB::ConnectionPtr connection;
            m_dataAccess->GetConnection(connection);
            for (const auto& lines : *s.lotes) {
                for (const auto& lot : *lines) {
                    // A fresh command for each lot, so its parameter list starts empty.
                    auto cmd = ADODB::Command::create();
                    cmd->setActiveConnection(connection);
                    cmd->setCommandType(ADODB::adCmdText);
                    // Takes the returned quantity off the lot's issued total: QTDSID 10 and a lot
                    // of 4 leave 6. The question marks are filled by position, so the parameters
                    // must be appended in the order quantity, article, lot, warehouse.
                    cmd->setCommandText(
                        QStringLiteral("UPDATE ARTLOT SET QTDSID = QTDSID - ? WHERE ARTIGO = ? AND CODLOTE = ? AND ARMAZEM = ?"));
                    // ADO rejects a variable-length parameter of size 0, so an empty text is
                    // declared with size 1.
                    auto text = [](const QString& name, const QString& value) {
                        return ADODB::Command::CreateParameter(name, ADODB::adVarWChar, ADODB::adParamInput,
                                                               long(std::max<qsizetype>(1, value.size())), value);
                    };
                    auto params = cmd->Parameters();
                    params->Append(ADODB::Command::CreateParameter(QStringLiteral("QTD"), ADODB::adDouble, ADODB::adParamInput, 0,
                                                                   lot->Quantidade()));
                    params->Append(text(QStringLiteral("ARTIGO"), lot->Artigo()));
                    params->Append(text(QStringLiteral("CODLOTE"), lot->Lote()));
                    // The document's single warehouse is right here, since the only operation that
                    // sets correctLots has no per-line warehouses.
                    params->Append(text(QStringLiteral("ARMAZEM"), arm.Armazem));
                    cmd->Execute();
                }
            }
        }
        // A refusal is not an exception, so it is logged here with the ERP's own number and text.
        if (rc != 0) writeLog(s.error->lUltimoErro, s.error->sTextoErro);
        return rc == 0;
    } catch (const VBA::Error& e) {
        const long number = e.Number();
        const QString description = e.Description();
        writeLog(int32_t(number), description);
        // Number and description pass on unchanged; the source becomes, for example, "DAL_Next:
        // MovSaidaDeConsumoCriar".
        VBA::Raise(number, QStringLiteral("DAL_Next: ") + s.name, description);
    }
}

// The only operation that validates before the date is set. It takes no lots and books on the
// warehouse's own Sector as third party.
bool DAL_Next::MovEntradaProducaoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                       QString& sProcesso, TextArray& sArt, NumberArray& dQuant, NumberArray& dPrUni,
                                       KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    StockDoc s;
    s.name = QStringLiteral("MovEntradaProducaoCriar");
    s.tipoPreco = TipoPreco, s.tipif = &utTipif, s.arm = &uArm;
    s.tipoDoc = uArm.DocEntProd, s.serie = uArm.SerieEntProd, s.terceiro = uArm.Sector;
    s.validation = StockDoc::Validation::BeforeDate;
    s.processo = sProcesso, s.art = &sArt, s.quant = &dQuant, s.prUni = &dPrUni;
    s.logs = true, s.logTypeName = QStringLiteral("uArm.DocEntProd"), s.logSerieName = QStringLiteral("uArm.SerieEntProd");
    s.key = &utNxtDocKey, s.error = &utNextError;
    return stockDocument(s);
}

// Each line and lot takes its warehouse from sArm, so uArm supplies only sector, type and series.
// Failures are logged, but without the lots.
bool DAL_Next::MovEntradaProdMultiArmCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                           QString& sProcesso, TextArray& sArt, NumberArray& dQuant, NumberArray& dPrUni,
                                           TextArray& sArm, const LotsPtr& oLotes, KeyDocumNext& utNxtDocKey,
                                           NextError& utNextError)
{
    StockDoc s;
    s.name = QStringLiteral("MovEntradaProdMultiArmCriar");
    s.tipoPreco = TipoPreco, s.tipif = &utTipif, s.arm = &uArm;
    s.tipoDoc = uArm.DocEntProd, s.serie = uArm.SerieEntProd, s.terceiro = uArm.Sector;
    s.processo = sProcesso, s.art = &sArt, s.quant = &dQuant, s.prUni = &dPrUni, s.lineArm = &sArm;
    s.lotes = oLotes, s.lotVossoLote = true;
    s.logs = true, s.logTypeName = QStringLiteral("uArm.DocEntProd"), s.logSerieName = QStringLiteral("uArm.SerieEntProd");
    s.key = &utNxtDocKey, s.error = &utNextError;
    return stockDocument(s);
}

// The supplier is the third party and sVossoNDoc goes into the header. No failure log is written,
// so the log labels stay empty.
bool DAL_Next::MovEntradaFornecedorCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                         QString& sFornecedor, QString& sProcesso, QString& sVossoNDoc, TextArray& sArt,
                                         NumberArray& dQuant, NumberArray& dPrUni, KeyDocumNext& utNxtDocKey,
                                         NextError& utNextError)
{
    StockDoc s;
    s.name = QStringLiteral("MovEntradaFornecedorCriar");
    s.tipoPreco = TipoPreco, s.tipif = &utTipif, s.arm = &uArm;
    s.tipoDoc = uArm.DocGuiaEntFornecedor, s.serie = uArm.SerieGuiaEntFornecedor, s.terceiro = sFornecedor;
    s.vossoNDoc = &sVossoNDoc;
    s.processo = sProcesso, s.art = &sArt, s.quant = &dQuant, s.prUni = &dPrUni;
    s.key = &utNxtDocKey, s.error = &utNextError;
    return stockDocument(s);
}

// All lines and lots use uArm's warehouse. Lots carry their VossoLote and are attached to the
// failure log.
bool DAL_Next::MovSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                      QString& sProcesso, TextArray& sArtigos, NumberArray& dQuant, NumberArray& dPrUni,
                                      const LotsPtr& oLotes, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    StockDoc s;
    s.name = QStringLiteral("MovSaidaDeConsumoCriar");
    s.tipoPreco = TipoPreco, s.tipif = &utTipif, s.arm = &uArm;
    s.tipoDoc = uArm.DocSaidaCons, s.serie = uArm.SerieSaidaCons, s.terceiro = uArm.Sector;
    s.processo = sProcesso, s.art = &sArtigos, s.quant = &dQuant, s.prUni = &dPrUni;
    s.lotes = oLotes, s.lotVossoLote = true;
    s.logs = true, s.logLots = true;
    s.logTypeName = QStringLiteral("uArm.DocSaidaCons"), s.logSerieName = QStringLiteral("uArm.SerieSaidaCons");
    s.key = &utNxtDocKey, s.error = &utNextError;
    return stockDocument(s);
}

// Differs from the single-warehouse exit in taking warehouses from sArm and in not copying
// VossoLote to the lots.
bool DAL_Next::MovSaidaConsMultiArmCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                         QString& sProcesso, TextArray& sArtigos, NumberArray& dQuant, NumberArray& dPrUni,
                                         TextArray& sArm, const LotsPtr& oLotes, KeyDocumNext& utNxtDocKey,
                                         NextError& utNextError)
{
    StockDoc s;
    s.name = QStringLiteral("MovSaidaConsMultiArmCriar");
    s.tipoPreco = TipoPreco, s.tipif = &utTipif, s.arm = &uArm;
    s.tipoDoc = uArm.DocSaidaCons, s.serie = uArm.SerieSaidaCons, s.terceiro = uArm.Sector;
    s.processo = sProcesso, s.art = &sArtigos, s.quant = &dQuant, s.prUni = &dPrUni, s.lineArm = &sArm;
    s.lotes = oLotes;
    s.logs = true, s.logLots = true;
    s.logTypeName = QStringLiteral("uArm.DocSaidaCons"), s.logSerieName = QStringLiteral("uArm.SerieSaidaCons");
    s.key = &utNxtDocKey, s.error = &utNextError;
    return stockDocument(s);
}

// sSerie must be as long as sArt: each non-empty entry becomes a text line under its article.
// Validar is not called, lots are not taken and failures are not logged.
bool DAL_Next::MovGuiaRemessaCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                   QString& sCliente, QString& sProcesso, TextArray& sArt, TextArray& sSerie,
                                   NumberArray& dQuant, NumberArray& dPrUni, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    StockDoc s;
    s.name = QStringLiteral("MovGuiaRemessaCriar");
    s.tipoPreco = TipoPreco, s.tipif = &utTipif, s.arm = &uArm;
    s.tipoDoc = uArm.DocGuiaRemessa, s.serie = uArm.SerieGuiaRemessa, s.terceiro = sCliente;
    s.validation = StockDoc::Validation::Never, s.deliveryNote = true;
    s.processo = sProcesso, s.art = &sArt, s.quant = &dQuant, s.prUni = &dPrUni, s.serieTexts = &sSerie;
    s.key = &utNxtDocKey, s.error = &utNextError;
    return stockDocument(s);
}

// The only operation that touches ARTLOT directly, once the ERP has accepted the document. A null
// oLotes skips both the lots and that correction, and failures are not logged.
bool DAL_Next::MovDevolucaoSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                               QString& sProcesso, TextArray& sArtigos, NumberArray& dQuant,
                                               NumberArray& dPrUni, const LotsPtr& oLotes, KeyDocumNext& utNxtDocKey,
                                               NextError& utNextError)
{
    StockDoc s;
    s.name = QStringLiteral("MovDevolucaoSaidaDeConsumoCriar");
    s.tipoPreco = TipoPreco, s.tipif = &utTipif, s.arm = &uArm;
    s.tipoDoc = uArm.DocDevolConsumo, s.serie = uArm.SerieDevolConsumo, s.terceiro = uArm.Sector;
    s.processo = sProcesso, s.art = &sArtigos, s.quant = &dQuant, s.prUni = &dPrUni;
    s.lotes = oLotes, s.correctLots = true;
    s.key = &utNxtDocKey, s.error = &utNextError;
    return stockDocument(s);
}

} // namespace VeltrixNextApi
