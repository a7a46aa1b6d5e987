// An existing document replaced by new contents under the same key. The new contents are
// validated before the old document is removed; when the ERP still refuses them after the
// removal (or an error interrupts the work), the old contents are inserted again under their
// number. The series counter is written back so the numbering stays as it was.
#include "DAL_Next.h"
#include "Command.h"
#include "DalTrap.h"
#include "DocGenBuild.h"
#include "Recordset.h"
#include <optional>

namespace VeltrixNextApi {

namespace {
// A statement with bound values on the data-access object's connection.
ADODB::RecordsetPtr alterStatement(const ADODB::ConnectionPtr& connection, const QString& sql,
                                   const QList<std::pair<ADODB::DataTypeEnum, VBA::Variant>>& values)
{
    // Values are bound by position: the first pair goes to the first question mark in sql and so
    // on. The names p1, p2 and onwards only label them, so the order of the list must follow the
    // order of the markers.
    auto cmd = ADODB::Command::create();
    cmd->setActiveConnection(connection);
    cmd->setCommandText(sql);
    cmd->setCommandType(ADODB::adCmdText);
    int n = 0;
    for (const auto& [type, value] : values) {
        // ADO refuses a variable-length text parameter of size 0, so an empty text is declared
        // with size 1; "ABC" gets 3. The numeric types have a fixed width and pass 0.
        const long size = type == ADODB::adVarChar ? long(std::max<qsizetype>(1, VBA::CStr(value).size())) : 0;
        auto p = ADODB::Command::CreateParameter(QStringLiteral("p%1").arg(++n), type, ADODB::adParamInput, size);
        p->setValue(value);
        cmd->Parameters()->Append(p);
    }
    return cmd->Execute();
}
} // namespace

// Returns true when the new document stands, false when the ERP refuses a step (logged, details in
// utNextError), and raises again on an error. utNxtDocKey names the document to replace on entry
// and is handed on to the insertion, which may change it.
bool DAL_Next::DocGenAlterar(NextOrigemDocumento Origem, const QString& sTipoDoc, const QString& sSector, int16_t iSerie,
                             const QString& sTerceiro, const QString& sProcesso, const QString& sVossoNumDoc,
                             const QString& sData, const QString& sObs, const QString& sArm,
                             const VBA::BoundedArray<QString>& sArtigo, const VBA::BoundedArray<QString>& sNome,
                             const VBA::BoundedArray<double>& dQuant, const VBA::BoundedArray<double>& dPrUnit,
                             const VBA::BoundedArray<QString>& sNotas, KeyDocumNext& utNxtDocKey, NextError& utNextError)
{
    // The key as the caller gave it. utNxtDocKey goes by reference through reading, removing and
    // inserting, and its year changes sign on the way, so the SQL below relies on this copy.
    const KeyDocumNext entry = utNxtDocKey;
    QString phase;
    std::optional<detail::ErpHeld> old;   // the old contents, kept to put them back
    bool removed = false, inserted = false;
    // Captures phase by reference, so each block names the step reached when it is written, not
    // the one current here.
    auto writeLog = [&](long number, const QString& text) {
        detail::docGenFailureLog(*this, QStringLiteral("DocGenAlterar"), phase, number, text, sTipoDoc, sSector, iSerie,
                                 sTerceiro, sProcesso, sVossoNumDoc, sData, sObs, sArtigo, sNome, dPrUnit, dQuant, nullptr,
                                 sArm);
    };
    // Only when the old document is gone and the new one is not there; once, whatever comes of it.
    auto putOldBack = [&] {
        if (!removed || inserted || !old) return;
        try {
            // Validated again before inserting; a refusal leaves the insertion out. Errors are
            // swallowed so that the failure which led here stays the one reported.
            if (erp::action(old->object, QStringLiteral("Validar")) == 0) erp::action(old->object, QStringLiteral("Inserir"));
        } catch (const VBA::Error&) {
        }
    };
    long number = 0;
    QString description;
    try {
        // Raised inside the try, so a missing data-access object is logged like other errors; the
        // handler therefore tests the pointer again before using it.
        if (!m_dataAccess) VBA::Raise(VBA::errObjectVariableNotSet);
        ADODB::ConnectionPtr connection;
        m_dataAccess->GetConnection(connection);
        const QList<std::pair<ADODB::DataTypeEnum, VBA::Variant>> counterKey{
            {ADODB::adVarChar, entry.sTpDoc}, {ADODB::adSmallInt, entry.iSerie}, {ADODB::adSmallInt, entry.iAno}};
        auto counter = alterStatement(connection,
                                      QStringLiteral("SELECT ANO, DOC, SERIE, NUM FROM NUMDOC WHERE DOC = ? AND SERIE = ? AND ANO = ?"),
                                      counterKey);
        // Read before anything is changed: if this fails, the old document has not been touched.
        const int32_t saved = VBA::CLng(counter->Fields()->Item(QStringLiteral("NUM"))->Value());

        int32_t result = 0;
        // Lives outside the try so that the handler can still reach the old contents after an
        // error.
        old.emplace(detail::documentClass());
        phase = QStringLiteral("Remoção");
        int32_t tipoPreco = 0;
        bool ivaIncluido = false;
        if (!DocComercialLer(utNxtDocKey, old->object, 0, utNextError)) {
            result = -1;
        } else {
            // Reports through result; anything but 0 skips both the trial validation and the
            // removal.
            RegimeIvaNacionalAplicar(Origem, old->object, result, utNextError);
            const VBA::Variant cab = erp::get(old->object, QStringLiteral("Cab"));
            // The caller passes neither price type nor VAT-included flag, so the new document
            // inherits both from the old one.
            tipoPreco = VBA::CLng(erp::get(cab, QStringLiteral("TipoPreco")));
            if (result == 0) {
                ivaIncluido = VBA::CBool(erp::get(cab, QStringLiteral("IvaIncluido")));
                KeyDocumNext asked = utNxtDocKey;
                // A negative year tells genBuildDocument to keep the given number: 2024 becomes
                // -2024 there and back. Done on a copy, because the removal below still needs the
                // positive year.
                asked.iAno = int16_t(-asked.iAno);
                if (detail::docGenPreValidar(*this, Origem, TipoPrecoNext(tipoPreco), sTipoDoc, sSector, iSerie, sTerceiro,
                                             sProcesso, sVossoNumDoc, sData, sObs, sArm, ivaIncluido, QString(), sArtigo,
                                             sNome, dQuant, dPrUnit, sNotas, asked, utNextError) != 0) {
                    phase = QStringLiteral("Inserção");
                    writeLog(utNextError.lUltimoErro, utNextError.sTextoErro);
                    return false;
                }
                // Action 2 removes, as in DocGenRemover; the insertions pass 0.
                result = DocComercialFinalizar(Origem, 2, old->object, 0, utNxtDocKey, utNextError);
                // From here on putOldBack has something to do, until inserted turns true.
                removed = result == 0;
            }
        }
        if (result != 0) {
            // Reached by a failed read, a refused VAT regime or a refused removal. The phase is
            // still the removal and the old document was not taken out.
            writeLog(utNextError.lUltimoErro, utNextError.sTextoErro);
            return false;
        }

        // Same order as the markers in both DELETE statements: type, number, series, year.
        const QList<std::pair<ADODB::DataTypeEnum, VBA::Variant>> documentKey{{ADODB::adVarChar, entry.sTpDoc},
                                                                             {ADODB::adInteger, entry.lNumDoc},
                                                                             {ADODB::adSmallInt, entry.iSerie},
                                                                             {ADODB::adSmallInt, entry.iAno}};
        // Both deletions must precede the insertion, because they match on the key being reused
        // and would also hit rows stored under it afterwards.
        alterStatement(connection, QStringLiteral("DELETE FROM DOCGCCAB WHERE TPDOC = ? AND NNUMDOC = ? AND SERIE = ? AND ANO = ?"),
                       documentKey);
        alterStatement(connection,
                       QStringLiteral("DELETE FROM DOCGCLIN WHERE TPDOCUM = ? AND NNUMDOC = ? AND SERIE = ? AND ANO = ?"),
                       documentKey);
        phase = QStringLiteral("Inserção");

        utNxtDocKey.iAno = int16_t(-utNxtDocKey.iAno);
        // On a refusal DocGenInserir writes its own log block, and a second one follows below
        // under this routine's name.
        inserted = DocGenInserir(Origem, TipoPrecoNext(tipoPreco), sTipoDoc, sSector, iSerie, sTerceiro, sProcesso,
                                 sVossoNumDoc, sData, sObs, sArm, ivaIncluido, QString(), sArtigo, sNome, dQuant, dPrUnit,
                                 sNotas, utNxtDocKey, utNextError);
        result = inserted ? 0 : -1;
        if (!inserted) {
            writeLog(utNextError.lUltimoErro, utNextError.sTextoErro);
            putOldBack();
        }

        // Runs after a success and after a refusal alike. If NUM was 57 before the work and the
        // insertion moved it to 58, it is 57 again.
        alterStatement(connection, QStringLiteral("UPDATE NUMDOC SET NUM = ? WHERE DOC = ? AND SERIE = ? AND ANO = ?"),
                       {{ADODB::adInteger, saved}, counterKey[0], counterKey[1], counterKey[2]});
        counter->Close();
        return result == 0;
    } catch (const VBA::Error& e) {
        number = e.Number();
        description = e.Description();
    }
    // Rolled back before the old contents go in again; inserted within the open transaction, they
    // would be undone with it.
    if (m_dataAccess && m_dataAccess->IsInTransaction()) m_dataAccess->RollbackTrans();
    putOldBack();
    phase = QStringLiteral("ErrorHandler");
    writeLog(number, description);
    // Last, since raising leaves the function: recovery and log must be finished by then.
    VBA::Raise(number, QStringLiteral("DAL_Next: DocGenAlterar"), description);
}

} // namespace VeltrixNextApi
