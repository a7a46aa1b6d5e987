// What the work class reads and writes in the ERP database itself, through the client's
// data-access object: production orders (stored procedures), the print copies register, the
// recordset templates and the document-type lookup. Every value is bound, never pasted.
#include "Adox.h"
#include "Command.h"
#include "DAL_Next.h"
#include "Recordset.h"
#include "VbError.h"

namespace VeltrixNextApi {

namespace {
// The client's connection, 91 without a data-access object.
ADODB::ConnectionPtr heldConnection(const std::shared_ptr<VeltrixDataAccess::CDataAccess>& da)
{
    // Raising here means a missing data-access object surfaces as a trappable error, not as a null
    // dereference on the GetConnection call below.
    if (!da) VBA::Raise(VBA::errObjectVariableNotSet);
    ADODB::ConnectionPtr connection;
    da->GetConnection(connection);
    return connection;
}

// An input parameter for Unicode text, sized to the value it carries: "FT" is declared with size
// 2, an empty string with size 1.
ADODB::ParameterPtr textParameter(const QString& name, const QString& value)
{
    // ADO refuses a variable-length parameter whose size is 0, so the lower bound of 1 is what
    // lets an empty string be bound at all.
    return ADODB::Command::CreateParameter(name, ADODB::adVarWChar, ADODB::adParamInput,
                                           long(std::max<qsizetype>(1, value.size())), value);
}

// Runs f and passes its result through. A VBA::Error keeps its number and description but gets the
// routine as its source, replacing the source it had; other exception types pass unchanged.
template <class F> auto underSource(const QString& routine, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const VBA::Error& e) {
        VBA::Raise(e.Number(), QStringLiteral("DAL_Next: ") + routine, e.Description());
    }
}
} // namespace

// Runs the stored procedure with a type and an optional date and hands its recordset back through
// rsOrdFab. The result is true whenever nothing is raised, so an empty selection has to be
// recognised from the recordset, not from the return value.
bool DAL_Next::GetPreSelecionadas(FiltrosOrdensFabricoPreSel utTipo, ADODB::RecordsetPtr& rsOrdFab, const VBA::Variant& DataIn)
{
    return underSource(QStringLiteral("GetPreSelecionadas"), [&] {
        auto cmd = ADODB::Command::create();
        cmd->setActiveConnection(heldConnection(m_dataAccess));
        cmd->setCommandText(QStringLiteral("sp_vex_Get_ORDENSFABRICO"));
        cmd->setCommandType(ADODB::adCmdStoredProc);
        auto params = cmd->Parameters();
        params->Append(ADODB::Command::CreateParameter(QStringLiteral("Tipo"), ADODB::adInteger, ADODB::adParamInput));
        params->Append(ADODB::Command::CreateParameter(QStringLiteral("Data"), ADODB::adDBTimeStamp, ADODB::adParamInput));
        params->Item(QStringLiteral("Tipo"))->setValue(int32_t(utTipo));
        // An empty or null DataIn is sent as a database null, so the procedure still receives both
        // parameters. Anything else goes through CDate, and a value that cannot be converted
        // raises before rsOrdFab is touched.
        params->Item(QStringLiteral("Data"))->setValue(DataIn.isEmpty() || DataIn.isNull() ? VBA::Variant::Null()
                                                                                           : VBA::Variant(VBA::CDate(DataIn)));
        // Replacing the recordset before Execute keeps the caller from mistaking rows of an
        // earlier call for this one's when the execution raises. Errors raised higher up leave the
        // caller's recordset as it was.
        rsOrdFab = ADODB::Recordset::create();   // what a failing execution leaves: empty and closed
        rsOrdFab = cmd->Execute();
        return true;
    });
}

// The exchange itself is done inside the stored procedure, in one call. True means only that the
// call raised nothing; what the procedure reports back is not looked at.
bool DAL_Next::Ordens_TrocaSequencia(int32_t lOrdem1, int32_t lOrdem2)
{
    return underSource(QStringLiteral("Ordens_TrocaSequencia"), [&] {
        auto cmd = ADODB::Command::create();
        cmd->setActiveConnection(heldConnection(m_dataAccess));
        cmd->setCommandText(QStringLiteral("SP_VEX_ORDEMFABRICO_TROCASEQ"));
        cmd->setCommandType(ADODB::adCmdStoredProc);
        auto params = cmd->Parameters();
        params->Append(ADODB::Command::CreateParameter(QStringLiteral("Ordem1"), ADODB::adInteger, ADODB::adParamInput));
        params->Append(ADODB::Command::CreateParameter(QStringLiteral("Ordem2"), ADODB::adInteger, ADODB::adParamInput));
        params->Item(QStringLiteral("Ordem1"))->setValue(lOrdem1);
        params->Item(QStringLiteral("Ordem2"))->setValue(lOrdem2);
        cmd->Execute();
        return true;
    });
}

// With bCriar false, deletes the register rows of one user and document; with it true, adds one
// row per copy, numbered from 1 to iNumVia. Unlike the other routines here it does not raise VBA
// errors again: they come back as false, so a caller must test the result.
bool DAL_Next::SetNumVias(bool bCriar, int32_t, const QString& sUt, const QString& sTpDoc, int16_t iAno, int16_t iSerie,
                          int32_t lNumDoc, int16_t iNumVia)
{
    try {
        // Tested here because heldConnection would raise for the same condition; either way the
        // caller gets false.
        if (!m_dataAccess) return false;
        if (!bCriar) {
            auto cmd = ADODB::Command::create();
            cmd->setActiveConnection(heldConnection(m_dataAccess));
            cmd->setCommandType(ADODB::adCmdText);
            // The placeholders are filled by position, so the Append calls below must keep the
            // order of the WHERE clause. iNumVia takes no part: the rows of all copies go
            // together.
            cmd->setCommandText(
                QStringLiteral("DELETE FROM IMPRESSA WHERE UTILIZ = ? AND TPDOC = ? AND ANO = ? AND SERIE = ? AND NUMDOC = ?"));
            auto params = cmd->Parameters();
            params->Append(textParameter(QStringLiteral("UTILIZ"), sUt));
            params->Append(textParameter(QStringLiteral("TPDOC"), sTpDoc));
            params->Append(ADODB::Command::CreateParameter(QStringLiteral("ANO"), ADODB::adSmallInt, ADODB::adParamInput, 0, iAno));
            params->Append(ADODB::Command::CreateParameter(QStringLiteral("SERIE"), ADODB::adSmallInt, ADODB::adParamInput, 0, iSerie));
            params->Append(ADODB::Command::CreateParameter(QStringLiteral("NUMDOC"), ADODB::adInteger, ADODB::adParamInput, 0, lNumDoc));
            cmd->Execute();
            return true;
        }
        ADODB::RecordsetPtr rs;
        // With batch-optimistic locking, Update keeps each new row in the recordset, and the set
        // is handed over once, by PutRecordset after the loop. An error while the rows are being
        // filled therefore returns false before anything is handed over.
        if (!m_dataAccess->GetConnectedRecordset(QStringLiteral("SELECT CHAVE, UTILIZ, TPDOC, ANO, SERIE, NUMDOC, NUMVIA FROM IMPRESSA"),
                                                 rs, VeltrixDataAccess::LT_BatchOptimistic, VeltrixDataAccess::QO_UseDefault))
            return false;   // nothing opened, nothing written: not a success
        // With iNumVia 3 the rows get CHAVE 987655, 987656 and 987657 and NUMVIA 1, 2 and 3. With
        // 0 or less no row is added and the result is still true.
        for (int16_t i = 1; i <= iNumVia && i > 0; ++i) {
            rs->AddNew();
            rs->setValue(QStringLiteral("CHAVE"), int32_t(987654 + i));
            rs->setValue(QStringLiteral("UTILIZ"), sUt);
            rs->setValue(QStringLiteral("TPDOC"), sTpDoc);
            rs->setValue(QStringLiteral("ANO"), iAno);
            rs->setValue(QStringLiteral("SERIE"), iSerie);
            rs->setValue(QStringLiteral("NUMDOC"), lNumDoc);
            rs->setValue(QStringLiteral("NUMVIA"), i);
            rs->Update();
            // Leaves before the increment could take the 16-bit counter past 32767, where i <=
            // iNumVia would hold again for a wrapped negative value.
            if (i == INT16_MAX) break;
        }
        m_dataAccess->PutRecordset(QString(), rs);
        return true;
    } catch (const VBA::Error&) {
        return false;
    }
}

// Gives rs the columns of a table for the caller to fill. Two tables are shaped by a query, the
// others from the catalogue's column definitions. Errors keep their own source here, as there is
// no underSource around the body.
void DAL_Next::TemplateCriar(const QString& sTabela, ADODB::RecordsetPtr& rs)
{
    if (sTabela == u"DOCGCLIN" || sTabela == u"LOTEMOVS") {
        // The -1 and empty keys are there to select no document, so that only the column layout
        // comes back. The lot query also joins in DTAENTRA, a column of ARTLOT that the catalogue
        // definition of LOTEMOVS alone would not supply.
        const QString query =
            sTabela == u"DOCGCLIN"
                ? QStringLiteral("SELECT * FROM DOCGCLIN WHERE ANO=-1 AND TPDOCUM='' AND SERIE=-1 AND NNUMDOC=-1 AND NUMLINHA = -1 ")
                : QStringLiteral("SELECT LOTEMOVS.*, ARTLOT.DTAENTRA  FROM LOTEMOVS LEFT OUTER JOIN ARTLOT ON ARTLOT.ARTIGO=LOTEMOVS.ARTIGO "
                                 "WHERE ANO=-1 AND TPDOCUM='' AND SERIE=-1 AND NNUMDOC=-1 AND NUMLINHA = -1 AND LOTEMOVS.CODLOT='' "
                                 "AND LOTEMOVS.VOSSLOTE='' ");
        if (!m_dataAccess) VBA::Raise(VBA::errObjectVariableNotSet);
        m_dataAccess->GetRecordset(QString(), query, rs, VeltrixDataAccess::QO_UseDefault, false);
        return;
    }
    auto catalog = ADOX::Catalog::create();
    catalog->setActiveConnection(heldConnection(m_dataAccess));
    const ADOX::TablePtr table = catalog->Tables().Item(sTabela);
    auto shaped = ADODB::Recordset::create();
    // A recordset built from appended fields lives in client memory, so it needs the client
    // cursor, set before Open.
    shaped->setCursorLocation(ADODB::adUseClient);
    const ADOX::Columns& columns = table->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const ADOX::ColumnPtr c = columns.Item(i);
        shaped->Fields()->Append(c->Name, c->Type, c->DefinedSize, c->Attributes);
    }
    // Opened without source or connection, which makes it a detached, empty recordset. The fields
    // must all be appended first, because an open recordset takes no more. The caller's rs is
    // assigned only after this succeeds.
    shaped->Open();
    rs = shaped;
}

// DOCGCCAB is not one of the two queried tables, so this template is built from the catalogue and
// has no connection behind it.
ADODB::RecordsetPtr DAL_Next::TemplateCabecalho()
{
    ADODB::RecordsetPtr rs;
    TemplateCriar(QStringLiteral("DOCGCCAB"), rs);
    return rs;
}

ADODB::RecordsetPtr DAL_Next::TemplateLinhas()
{
    ADODB::RecordsetPtr rs;
    TemplateCriar(QStringLiteral("DOCGCLIN"), rs);
    return rs;
}

// Comes from the query branch, so the rows carry DTAENTRA besides the columns of LOTEMOVS.
ADODB::RecordsetPtr DAL_Next::TemplateLotes()
{
    ADODB::RecordsetPtr rs;
    TemplateCriar(QStringLiteral("LOTEMOVS"), rs);
    return rs;
}

// Returns 1 when the document type has ENTIDADE above 2 and AREAG equal to 4, otherwise 0.
// ENTIDADE 3 with AREAG 4 gives 1; ENTIDADE 2 with AREAG 4 gives 0.
int32_t DAL_Next::pTipoMovimento(const QString& sTipoDoc)
{
    return underSource(QStringLiteral("pTipoMovimento"), [&]() -> int32_t {
        auto cmd = ADODB::Command::create();
        cmd->setActiveConnection(heldConnection(m_dataAccess));
        cmd->setCommandType(ADODB::adCmdText);
        cmd->setCommandText(QStringLiteral("SELECT * FROM TPDOC WHERE CODIGO = ?"));
        cmd->Parameters()->Append(textParameter(QStringLiteral("CODIGO"), sTipoDoc));
        const ADODB::RecordsetPtr rs = cmd->Execute();
        // An unknown type code also yields 0, so the caller cannot tell it from a known type that
        // fails the test.
        if (!rs || rs->EOF_()) return 0;
        return VBA::CLng(rs->value(QStringLiteral("ENTIDADE"))) > 2 && VBA::CLng(rs->value(QStringLiteral("AREAG"))) == 4 ? 1 : 0;
    });
}

} // namespace VeltrixNextApi
