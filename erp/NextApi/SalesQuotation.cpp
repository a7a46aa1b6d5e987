// The sales quotation of the work class: one ERP document from parallel line arrays, with an
// optional complement line before the first.
#include "Clock.h"
#include "DAL_Next.h"
#include "DalTrap.h"
#include "VbError.h"
#include "modErrorHandling.h"

namespace VeltrixNextApi {

// Fills the header, has it validated, adds the lines and finalizes the document. sArt alone sets
// the line count, and the other arrays are read at the same index from 1, so they must reach as
// far as the branches taken need. A non-zero finalize code gives false, with utNextError passed
// along for the details, while a raised error reaches the caller under this method's name.
bool DAL_Next::MovOrcamentoVendaInserir(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, QString& sTipoDoc,
                                        QString& sSector, int16_t& iSerie, QString& sTerceiro, QString& sProcesso,
                                        const QString& sComplem, const QString& sVossoNumDoc, const QString& sObs,
                                        QString& sArm, TextArray& sArt, NumberArray& dQnt, NumberArray& dPrc, TextArray& sDes,
                                        TextArray& sNome, NumberArray& dDesconto, KeyDocumNext& utNxtDocKey,
                                        NextError& utNextError)
{
    try {
        VBA::Variant doc = NxtObjectoCriar(detail::documentClass());
        const VBA::Variant cab = erp::get(doc, QStringLiteral("Cab"));
        erp::let(cab, QStringLiteral("TipoDocumento"), sTipoDoc);
        erp::let(cab, QStringLiteral("Sector"), sSector);
        erp::let(cab, QStringLiteral("Serie"), iSerie);
        erp::let(cab, QStringLiteral("Processo"), sProcesso);
        erp::let(cab, QStringLiteral("Terceiro"), sTerceiro);
        erp::let(cab, QStringLiteral("TipoPreco"), int32_t(TipoPreco));
        erp::let(cab, QStringLiteral("Data"), clock::todayText());
        erp::call(doc, QStringLiteral("Validar"));
        // Due date and loading date are copied from the header after Validar, not from the clock,
        // so they match whatever Data holds by then.
        erp::let(cab, QStringLiteral("DataVencimento"), erp::get(cab, QStringLiteral("Data")));
        erp::let(cab, QStringLiteral("DataCarga"), erp::get(cab, QStringLiteral("Data")));
        erp::let(cab, QStringLiteral("HoraCarga"), clock::timeText());
        erp::let(cab, QStringLiteral("Observacoes"), sObs);
        erp::let(cab, QStringLiteral("VossoNoDocumento"), sVossoNumDoc);

        const long n = detail::lineCount(sArt);
        for (long i = 1; i <= n; ++i) {
            // The complement sits inside the loop, so a quotation with no lines gets none. With
            // two articles and a complement the document has three lines: complement, article 1,
            // article 2.
            if (i == 1 && !sComplem.isEmpty()) {
                VBA::Variant complement = NxtObjectoCriar(detail::lineClass());
                erp::let(complement, QStringLiteral("TipoDeLinha"), int16_t(1));
                detail::suggestLineValues(doc, complement);
                // Written after the suggestion so that the suggested values cannot replace the
                // text.
                erp::let(complement, QStringLiteral("Descricao"), sComplem);
                detail::addLine(doc, complement);
            }
            VBA::Variant line = NxtObjectoCriar(detail::lineClass());
            erp::let(line, QStringLiteral("TipoDeLinha"), int16_t(1));
            // A text in sDes makes entry i a pure description line: its article, price, discount
            // and quantity are ignored.
            if (sDes[i].isEmpty()) {
                // Without an article there is nothing to suggest from, so warehouse and suggestion
                // are skipped, but the quantity is still written.
                if (!sArt[i].isEmpty()) {
                    erp::let(line, QStringLiteral("Artigo"), sArt[i]);
                    erp::let(line, QStringLiteral("Armazem"), sArm);
                    detail::suggestLineValues(doc, line);
                }
                // The three flags decide whether the caller's name, price and discount replace the
                // suggested ones; when a flag is off, the suggestion stands.
                if (m_usaDescricao) erp::let(line, QStringLiteral("Descricao"), sNome[i]);
                if (m_usaPrecoUnitario) {
                    erp::let(line, QStringLiteral("PrecoUnitario"), dPrc[i]);
                    erp::let(line, QStringLiteral("PrecoUnitarioIntroduzido"), dPrc[i]);
                }
                if (m_usaDescontoLinha) erp::let(line, QStringLiteral("TaxaDesconto"), dDesconto[i]);
                erp::let(line, QStringLiteral("Quantidade"), dQnt[i]);
                erp::let(line, QStringLiteral("QuantidadeOrigem"), dQnt[i]);
            } else {
                detail::suggestLineValues(doc, line);
                erp::let(line, QStringLiteral("Descricao"), sDes[i]);
            }
            detail::addLine(doc, line);
        }
        // Reaching the limit is already too many. The check comes before finalizing, so such a
        // document is never finalized.
        if (n >= detail::kMaxLines) VBA::Raise(VBA::errOverflow);
        // The flags serve one document: they are cleared before finalizing, so even a refused
        // quotation uses them up.
        m_usaDescricao = false;
        m_usaPrecoUnitario = false;
        m_usaDescontoLinha = false;
        m_usaDescontoLinhaComposto = false;
        return DocComercialFinalizar(Origem, 0, doc, 0, utNxtDocKey, utNextError) == 0;
    } catch (const VBA::Error& e) {
        // Number and description are kept; only the error source is replaced.
        VBA::Raise(e.Number(), QStringLiteral("DAL_Next: MovOrcamentoVendaInserir"), e.Description());
    }
}

} // namespace VeltrixNextApi
