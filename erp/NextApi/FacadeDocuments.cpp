// The facade's members over the work class's documents: by key, from the document record,
// removed and cloned; the client-side transaction and the unit-cost walk.
#include "BAL_Next.h"
#include "NxDocComercial.h"
#include "Recordset.h"
#include "VbError.h"

namespace VeltrixNextApi {

bool BAL_Next::RemoverDocumento(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey)
{
    // A successful operation leaves the error record alone, so it is emptied first; otherwise the
    // client could read the error of an earlier call after this one succeeds.
    clearLastError();
    return raising(QStringLiteral("RemoverDocumento"), [&] { return m_worker->DocNextRemover(Origem, utNxtDocKey, m_lastError); });
}

bool BAL_Next::LoadDocumento(KeyDocumNext& utNxtDocKey, QString& sQueryCab, QString& sQueryLin, ADODB::RecordsetPtr& rsCab,
                             ADODB::RecordsetPtr& rsLin)
{
    clearLastError();
    return raising(QStringLiteral("LoadDocumento"), [&] {
        return m_worker->DocComercialCarregar(utNxtDocKey, sQueryCab, sQueryLin, rsCab, rsLin, m_lastError);
    });
}

// Writes one price, dPrcCstMed, into the documents named by the rows, and stops at the first
// document the worker fails to change. Documents changed before that stay changed.
bool BAL_Next::KJ_ActualizarPrcCustoMedio(NextOrigemDocumento Origem, ADODB::RecordsetPtr& rsMovOrdem, VBA::Currency& dPrcCstMed)
{
    clearLastError();
    return raising(QStringLiteral("KJ_ActualizarPrcCustoMedio"), [&] {
        if (!rsMovOrdem) VBA::Raise(VBA::errObjectVariableNotSet);
        // A recordset standing at its end gives false; this also keeps MoveFirst from running on
        // an empty one.
        if (rsMovOrdem->EOF_()) return false;
        rsMovOrdem->MoveFirst();
        bool ok = true;
        while (!rsMovOrdem->EOF_() && ok) {
            const QString artigo = VBA::CStr(rsMovOrdem->value(QStringLiteral("OrdemId")));
            // A row without a document number is passed over and leaves ok as it is, so a
            // recordset made up of such rows gives true. The test also keeps a null away from the
            // conversions below.
            if (!rsMovOrdem->value(QStringLiteral("DN_NumDoc")).isNull()) {
                KeyDocumNext key;
                key.iAno = VBA::CInt(rsMovOrdem->value(QStringLiteral("DN_Ano")));
                key.sTpDoc = VBA::CStr(rsMovOrdem->value(QStringLiteral("DN_TPDoc")));
                key.iSerie = VBA::CInt(rsMovOrdem->value(QStringLiteral("DN_Serie")));
                key.lNumDoc = VBA::CLng(rsMovOrdem->value(QStringLiteral("DN_NumDoc")));
                bool guiaRemessa = false;   // only unit prices are set
                ok = m_worker->DocNextAlteraPrcUnit(Origem, guiaRemessa, key, artigo, dPrcCstMed, m_lastError);
            }
            // Also runs after a failure, so the cursor then stands on the row after the one that
            // failed.
            rsMovOrdem->MoveNext();
        }
        return ok;
    });
}

std::shared_ptr<NxDocComercial> BAL_Next::NxtDocComercialCriar()
{
    return raising(QStringLiteral("NxtDocComercialCriar"), [&] { return std::make_shared<NxDocComercial>(); });
}

void BAL_Next::TransaccaoIniciar() { m_worker->TransaccaoIniciar(); }
void BAL_Next::TransaccaoTerminar() { m_worker->TransaccaoTerminar(); }

void BAL_Next::TransaccaoCancelar()
{
    m_worker->TransaccaoCancelar();
    // A removal the ERP refused: the client learns which through ErroNumero/ErroDescricao.
    if (const auto& refusal = m_worker->TransaccaoCancelarRecusa()) m_lastError = *refusal;
}

bool BAL_Next::MarcarTotalmenteConvertido(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    // Errors go straight to the caller's utNextError; m_lastError is neither cleared nor filled
    // here.
    return m_worker->SetTotalmenteConvertido(Origem, utNxtDocKey, utNextError);
}

bool BAL_Next::WK_DocGenRemover(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    clearLastError();
    return raising(QStringLiteral("WK_DocGenRemover"), [&] {
        const bool removed = m_worker->DocGenRemover(Origem, utNxtDocKey, m_lastError);
        // Copied on success as well, so utNextError does not keep an older error. If the worker
        // raises, this line is skipped and the caller's record stays unchanged.
        utNextError = m_lastError;
        return removed;
    });
}

bool BAL_Next::DocGenClonarComo(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocOrigKey, KeyDocumNext& utNxtDocDestKey,
                                const QString& sData)
{
    clearLastError();
    return raising(QStringLiteral("DocGenClonarComo"), [&] {
        return m_worker->DocGenClonarComo(Origem, utNxtDocOrigKey, utNxtDocDestKey, sData, m_lastError);
    });
}

} // namespace VeltrixNextApi
