// An existing document copied under another type and series, and an existing document removed
// (with its failure log).
#include "DAL_Next.h"
#include "DalTrap.h"
#include "LogErrosApi.h"

namespace VeltrixNextApi {

namespace {
// Logs the key as header values and no lines, since a removal has no arrays to show. Does nothing
// while UsaLogQuarnel is off.
void removalFailureLog(DAL_Next& dal, const KeyDocumNext& key, long number, const QString& text)
{
    if (!dal.UsaLogQuarnel()) return;
    LogErrosApi log;
    log.setErroModulo(QStringLiteral("DAL_Next: "));
    log.setErroRotina(QStringLiteral("DocGenRemover"));
    log.setErroOperacao(QStringLiteral("Remoção"));
    log.setErroNum(int32_t(number));
    log.setErroTxt(text);
    const std::pair<QString, const char*> pairs[] = {
        {key.sTpDoc, "utNxtDocKey.sTpDoc"},
        {QString::number(key.lNumDoc), "utNxtDocKey.lNumDoc"},
        {QString::number(key.iSerie), "utNxtDocKey.iSerie"},
        {QString::number(key.iAno), "utNxtDocKey.iAno"},
    };
    for (const auto& [value, name] : pairs) {
        QString v = value, n = QLatin1String(name);
        log.HdrAdd(v, n);
    }
    log.Save(dal.logFolder());
}
} // namespace

// Reads the source document, overwrites its header in memory and has it finalised as a new one.
// utNxtDestDocKey supplies type and series and goes to the finaliser as the new key.
bool DAL_Next::DocGenClonarComo(NextOrigemDocumento Origem, KeyDocumNext& utNxtOrigDocKey,
                                KeyDocumNext& utNxtDestDocKey, const QString& sData, NextError& utNextError)
{
    return detail::dalTrapped(QStringLiteral("DocGenClonarComo"), [&] {
        detail::ErpHeld doc(detail::documentClass());
        // Stays -1 when the source cannot be read, so the answer is false with utNextError as the
        // read left it.
        int32_t result = -1;
        if (DocComercialLer(utNxtOrigDocKey, doc.object, 0, utNextError)) {
            // Cleared here and in NossoNoDocumento below, so that the copy does not carry a number
            // over.
            utNxtDestDocKey.lNumDoc = 0;
            const VBA::Variant cab = erp::get(doc.object, QStringLiteral("Cab"));
            erp::let(cab, QStringLiteral("TipoDocumento"), utNxtDestDocKey.sTpDoc);
            erp::let(cab, QStringLiteral("Serie"), utNxtDestDocKey.iSerie);
            erp::let(cab, QStringLiteral("Data"), sData);
            erp::let(cab, QStringLiteral("DataLancamento"), sData);
            // The due date becomes sData too; the interval between date and due date in the source
            // is not kept.
            erp::let(cab, QStringLiteral("DataVencimento"), sData);
            erp::let(cab, QStringLiteral("Liquidado"), int16_t(0));
            erp::let(cab, QStringLiteral("NossoNoDocumento"), int16_t(0));
            result = DocComercialFinalizar(Origem, 0, doc.object, 0, utNxtDestDocKey, utNextError);
        }
        return result == 0;
    });
}

// Reads the document first, because the finaliser works on a loaded object. A refusal is logged
// and gives false; an error is logged and raised again.
bool DAL_Next::DocGenRemover(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    long number = 0;
    QString description;
    try {
        int32_t result = 0;
        detail::ErpHeld doc(detail::documentClass());
        if (!DocComercialLer(utNxtDocKey, doc.object, 0, utNextError)) {
            result = -1;
        } else {
            RegimeIvaNacionalAplicar(Origem, doc.object, result, utNextError);
            // Origem serves only the VAT regime step; the removal itself always passes
            // NaoAplicavel.
            if (result == 0) result = DocComercialFinalizar(NaoAplicavel, 2, doc.object, 0, utNxtDocKey, utNextError);
        }
        if (result != 0) removalFailureLog(*this, utNxtDocKey, utNextError.lUltimoErro, utNextError.sTextoErro);
        return result == 0;
    } catch (const VBA::Error& e) {
        number = e.Number();
        description = e.Description();
    }
    // The document holder went out of scope with the try block, so it is gone before the log is
    // written and the error raised.
    removalFailureLog(*this, utNxtDocKey, number, description);
    VBA::Raise(number, QStringLiteral("DAL_Next: DocGenRemover"), description);
}

} // namespace VeltrixNextApi
