// The document finaliser of the work class and its thin wrappers, and the stock-movement value
// update of one document line.
#include "DAL_Next.h"
#include "Command.h"
#include "VbError.h"
#include "modErrorHandling.h"

namespace VeltrixNextApi {

namespace {
// Where trapped routines call each other, the outermost name wins: an error out of
// DocComercialFinalizar called by DocComercialLer ends up with DocComercialLer as its source.
template <class F> auto trappedAs(const QString& routine, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const VBA::Error& e) {
        VBA::Raise(e.Number(), QStringLiteral("DAL_Next: ") + routine, e.Description());
    }
}
} // namespace

// Without a pending list the key is dropped silently, so keeping the list is optional for the
// caller.
void DAL_Next::DocPendenteAdicionar(const KeyDocumNext& key)
{
    if (m_pendentes) m_pendentes->Add(key.iAno, key.sTpDoc, key.iSerie, key.lNumDoc);
}

// Carries out one operation on a prepared document: 0 validates and inserts, 1 validates and
// alters, 2 removes, 4 only validates, and other codes just pass lLastResult on. Zero means
// success; any other result also fills utNextError. Operations 0 and 4 ignore lLastResult, while 1
// and 2 do nothing when it is already non-zero.
int32_t DAL_Next::DocComercialFinalizar(NextOrigemDocumento Origem, const int32_t& lOperacao, VBA::Variant& oDoc,
                                        int32_t lLastResult, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    return trappedAs(QStringLiteral("DocComercialFinalizar"), [&]() -> int32_t {
        // The inner handler must stay separate from trappedAs, which would otherwise turn a
        // refused origin into a failure of the whole operation.
        try {
            erp::let(oDoc, QStringLiteral("Origem"), int32_t(Origem));
        } catch (const VBA::Error&) {   // an origin the document refuses does not stop the operation
        }
        int32_t result = lLastResult;
        switch (lOperacao) {
        case 0: {
            result = erp::action(oDoc, QStringLiteral("Validar"));
            if (result == 0) result = erp::action(oDoc, QStringLiteral("Inserir"));
            if (result != 0) {
                // The accounting request holds for one document only; clearing it on failure keeps
                // it from being applied to the next insertion.
                m_ligaContabilidade = false;
                break;
            }
            const VBA::Variant cab = erp::get(oDoc, QStringLiteral("Cab"));
            // The key is read from the header only after a successful insertion, so a failed one
            // leaves utNxtDocKey as the caller passed it.
            utNxtDocKey.iAno = VBA::CInt(erp::get(cab, QStringLiteral("Ano")));
            utNxtDocKey.iSerie = VBA::CInt(erp::get(cab, QStringLiteral("Serie")));
            utNxtDocKey.lNumDoc = VBA::CLng(erp::get(cab, QStringLiteral("NossoNoDocumento")));
            utNxtDocKey.sTpDoc = VBA::CStr(erp::get(cab, QStringLiteral("TipoDocumento")));
            // Registered ahead of the accounting step, so the document is on the pending list even
            // if that step fails.
            DocPendenteAdicionar(utNxtDocKey);
            if (m_ligaContabilidade) {
                // Cleared before the work starts, so the request is used up even when a call below
                // raises.
                m_ligaContabilidade = false;
                if (TemLigacaoContabilidade()) {
                    VBA::Variant ctb = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.DocumentoContabilistico"));
                    VBA::VariantArray doc{oDoc};
                    erp::call(ctb, QStringLiteral("DocumentoComercial"), doc);
                    int32_t rc = erp::action(ctb, QStringLiteral("Validar"));
                    if (rc == 0) rc = erp::action(ctb, QStringLiteral("Inserir"));
                    if (rc != 0) {
                        // The error text comes from the accounting document, hence the direct
                        // return: the common exit below would read it from oDoc. By now the
                        // commercial document is inserted and its key filled, so a non-zero result
                        // does not mean that the insertion failed.
                        fillNextError(ctb, utNextError);
                        return rc;
                    }
                }
            }
            break;
        }
        case 1:
            // A failure from preparing the document is kept as the result, and the stored document
            // is not altered.
            if (result == 0) {
                result = erp::action(oDoc, QStringLiteral("Validar"));
                if (result == 0) result = erp::action(oDoc, QStringLiteral("Alterar"));
            }
            break;
        case 2:
            if (result == 0) result = erp::action(oDoc, QStringLiteral("Remover"));
            break;
        case 4:
            result = erp::action(oDoc, QStringLiteral("Validar"));
            break;
        // DocComercialLer arrives here with code 3: its read result stays untouched and, when
        // non-zero, has its error filled in below.
        default:
            break;
        }
        if (result != 0) fillNextError(oDoc, utNextError);
        return result;
    });
}

// Loads the document named by the key into oDoc. The finaliser is called for its error reporting,
// and it also sets the document's origin to NaoAplicavel.
bool DAL_Next::DocComercialLer(KeyDocumNext& utNxtDocKey, VBA::Variant& oDoc, int32_t, NextError& utNextError)
{
    return trappedAs(QStringLiteral("DocComercialLer"), [&] {
        // Ler takes its arguments by position as type, number, series and year, an order different
        // from that of the pending list's Add.
        VBA::VariantArray args{utNxtDocKey.sTpDoc, utNxtDocKey.lNumDoc, utNxtDocKey.iSerie, utNxtDocKey.iAno};
        const int32_t read = erp::action(oDoc, QStringLiteral("Ler"), args);
        DocComercialFinalizar(NaoAplicavel, 3, oDoc, read, utNxtDocKey, utNextError);
        return read == 0;
    });
}

int32_t DAL_Next::DocComercialValidar(NextOrigemDocumento Origem, VBA::Variant& oDoc, int32_t lLastResult, NextError& utNextError)
{
    KeyDocumNext key;
    return DocComercialFinalizar(Origem, 4, oDoc, lLastResult, key, utNextError);
}

// The new key lands in a local and is not returned, so a caller that needs the number must read it
// from oDoc's header. The pending list still receives it.
int32_t DAL_Next::DocComercialInserir(NextOrigemDocumento Origem, VBA::Variant& oDoc, int32_t lLastResult, NextError& utNextError)
{
    KeyDocumNext key;
    return DocComercialFinalizar(Origem, 0, oDoc, lLastResult, key, utNextError);
}

// A non-zero lLastResult comes straight back, with the error details taken from oDoc and no call
// to Validar or Alterar.
int32_t DAL_Next::DocComercialAlterar(NextOrigemDocumento Origem, VBA::Variant& oDoc, int32_t lLastResult, NextError& utNextError)
{
    KeyDocumNext key;
    return DocComercialFinalizar(Origem, 1, oDoc, lLastResult, key, utNextError);
}

// Passes the two values for one document line to a stored procedure. True says that the call
// raised nothing, not that a line was found.
bool DAL_Next::SetValorMovStk(const QString& sTpDoc, int32_t lNumDoc, int16_t iNumLin, int16_t iSerie, int16_t iAno,
                              VBA::Currency dValMov, VBA::Currency dValStk)
{
    return trappedAs(QStringLiteral("SetValorMovStk"), [&] {
        if (!m_dataAccess) VBA::Raise(VBA::errObjectVariableNotSet, {}, {});
        ADODB::ConnectionPtr connection;
        m_dataAccess->GetConnection(connection);
        auto cmd = ADODB::Command::create();
        cmd->setActiveConnection(connection);
        cmd->setCommandText(QStringLiteral("sp_vex_Upd_LinValMov"));
        cmd->setCommandType(ADODB::adCmdStoredProc);
        using ADODB::Command;
        auto params = cmd->Parameters();
        // The type code is declared with a fixed size of 3 characters, unlike the text parameters
        // elsewhere that are sized to their value.
        params->Append(Command::CreateParameter(QStringLiteral("TPDOC"), ADODB::adVarChar, ADODB::adParamInput, 3));
        params->Append(Command::CreateParameter(QStringLiteral("NUMDOC"), ADODB::adInteger, ADODB::adParamInput));
        params->Append(Command::CreateParameter(QStringLiteral("NUMLIN"), ADODB::adSmallInt, ADODB::adParamInput));
        params->Append(Command::CreateParameter(QStringLiteral("SERIE"), ADODB::adSmallInt, ADODB::adParamInput));
        params->Append(Command::CreateParameter(QStringLiteral("ANO"), ADODB::adSmallInt, ADODB::adParamInput));
        // The currency type keeps both amounts as fixed-point numbers with four decimals, so they
        // do not pass through binary floating point on the way.
        params->Append(Command::CreateParameter(QStringLiteral("VALMOV"), ADODB::adCurrency, ADODB::adParamInput));
        params->Append(Command::CreateParameter(QStringLiteral("VALSTK"), ADODB::adCurrency, ADODB::adParamInput));
        params->Item(QStringLiteral("TPDOC"))->setValue(sTpDoc);
        params->Item(QStringLiteral("NUMDOC"))->setValue(lNumDoc);
        params->Item(QStringLiteral("NUMLIN"))->setValue(iNumLin);
        params->Item(QStringLiteral("SERIE"))->setValue(iSerie);
        params->Item(QStringLiteral("ANO"))->setValue(iAno);
        params->Item(QStringLiteral("VALMOV"))->setValue(dValMov);
        params->Item(QStringLiteral("VALSTK"))->setValue(dValStk);
        cmd->Execute();
        return true;
    });
}

} // namespace VeltrixNextApi
