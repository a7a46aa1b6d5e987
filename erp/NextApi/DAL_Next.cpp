// The work class's session, flags, data-access object, entity and stock operations.
#include "DAL_Next.h"
#include "LateBound.h"
#include "Recordset.h"
#include "VbError.h"
#include "modErrorHandling.h"

namespace VeltrixNextApi {

namespace {
const QString kSource = QStringLiteral("DAL_Next: ");

// Runs `f`, raising any error again with the source "DAL_Next: " + routine.
template <class F> auto trapped(const QString& routine, F&& f) -> decltype(f())
{
    // Number and description survive; only the source is replaced, so a failure inside ClienteLer
    // arrives as "DAL_Next: ClienteLer". Exceptions of other types pass through untouched. Callers
    // returning a value rely on Raise never coming back.
    try {
        return f();
    } catch (const VBA::Error& e) {
        VBA::Raise(e.Number(), kSource + routine, e.Description());
    }
}
} // namespace

// The customer and supplier methods below call this only after a nonzero answer, so on success the
// caller's NextError keeps whatever it held before.
void fillNextError(const VBA::Variant& object, NextError& e)
{
    e.lUltimoErro = VBA::CLng(erp::get(object, QStringLiteral("UltimoErro")));
    e.sTextoErro = VBA::CStr(erp::get(object, QStringLiteral("UltimaMensagem")));
}

DAL_Next::DAL_Next() = default;
DAL_Next::~DAL_Next() = default;

// The session object doubles as the state flag, so whoever ends or abandons a session must set it
// back to Nothing.
bool DAL_Next::sessionStarted() const { return erp::isObject(m_baseNext); }

bool DAL_Next::TemLigacaoContabilidade() const
{
    // -1 is how Visual Basic stores True as a number; the comparison is exact, so a stored 1
    // counts as no link.
    return VBA::CLng(erp::get(m_parametros, QStringLiteral("LigacaoACtb"))) == -1;
}

QString DAL_Next::RegimeIVANacional() const { return VBA::CStr(erp::get(m_parametros, QStringLiteral("RegIvaNacional"))); }
QString DAL_Next::MoedaNacional() const { return VBA::CStr(erp::get(m_parametros, QStringLiteral("MoedaNacional"))); }

bool DAL_Next::ApiInicia(const QString& sPercWin, const QString& sFlLog, const QString& sEmp, const QString& sLogin,
                         const QString& sPassword)
{
    return trapped(QStringLiteral("ApiInicia"), [&] {
        // While a session is open the arguments are ignored and the answer is True; switching
        // company or login needs ApiTermina first.
        if (sessionStarted()) return true;
        m_baseNext = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.BaseNext"));
        try {
            // Iniciar takes no arguments, so paths, company and credentials must be on the object
            // before it runs.
            erp::let(m_baseNext, QStringLiteral("PercLOG"), sFlLog);
            erp::let(m_baseNext, QStringLiteral("PercIni"), sPercWin);
            erp::let(m_baseNext, QStringLiteral("Empresa"), sEmp);
            erp::let(m_baseNext, QStringLiteral("Login"), sLogin);
            erp::let(m_baseNext, QStringLiteral("PassWord"), sPassword);
            // A nonzero answer is a refusal, not an error: the object is dropped so that
            // sessionStarted() is false again and a later call can retry.
            if (erp::action(m_baseNext, QStringLiteral("Iniciar")) != 0) {
                m_baseNext = VBA::Variant::Nothing();
                return false;
            }
        } catch (...) {
            m_baseNext = VBA::Variant::Nothing();   // no session is left half started
            throw;
        }
        m_parametros = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.ParametrosAplicacao"));
        // Reached only after a successful start. Logging is switched off here, so a caller who
        // wants it must turn it on after ApiInicia, not before.
        m_logFolder = sFlLog;
        m_usaLogQuarnel = false;
        return true;
    });
}

bool DAL_Next::ApiTermina()
{
    return trapped(QStringLiteral("ApiTermina"), [&] {
        // Without a session there is nothing to end and the answer is still True, so a repeated
        // call does no work.
        if (sessionStarted()) {
            erp::call(m_baseNext, QStringLiteral("Terminar"));
            // Released only after Terminar returns; if that call raises, both objects stay and the
            // session still counts as started.
            m_baseNext = VBA::Variant::Nothing();
            m_parametros = VBA::Variant::Nothing();
        }
        return true;
    });
}

void DAL_Next::setDataAccess(const VBA::Variant& v)
{
    trapped(QStringLiteral("DataAccess Property Set"), [&] {
        // First tries the Variant as holding the exact class, then as holding a plain QObject that
        // may turn out to be one.
        std::shared_ptr<VeltrixDataAccess::CDataAccess> da = v.object<VeltrixDataAccess::CDataAccess>();
        if (!da && v.isObject()) {
            if (auto owner = v.object<QObject>()) {
                // The new pointer shares the owner's reference count while pointing at the cast
                // object, so the two live and die together. A QObject of another class casts to
                // null and leaves da empty.
                if (auto* typed = qobject_cast<VeltrixDataAccess::CDataAccess*>(owner.get()))
                    da = std::shared_ptr<VeltrixDataAccess::CDataAccess>(owner, typed);
            }
        }
        if (!da) {
            // A plain value such as 5 raises "object required"; an object of the wrong class
            // raises "type mismatch".
            if (!v.isObject()) VBA::Raise(VBA::errObjectRequired, {}, {});
            VBA::Raise(VBA::errTypeMismatch, {}, {});
        }
        // Both members change only after the checks, so a rejected value leaves the previous data
        // access in place. The Variant is kept beside the typed pointer so that the getter returns
        // what was given.
        m_dataAccess = da;
        m_dataAccessVariant = v;
    });
}

VBA::Variant DAL_Next::DataAccess() const
{
    return trapped(QStringLiteral("DataAccess Property Get"), [&] { return m_dataAccessVariant; });
}

int32_t DAL_Next::validateAndInsert(const VBA::Variant& object)
{
    int32_t rc = erp::action(object, QStringLiteral("Validar"));
    // If Validar answers 5, Inserir is skipped and 5 is returned, so the number alone does not
    // tell which step refused.
    if (rc == 0) rc = erp::action(object, QStringLiteral("Inserir"));
    return rc;
}

bool DAL_Next::ArtigoCriar(VBA::Variant& oArtigo)
{
    return trapped(QStringLiteral("ArtigoCriar"), [&] { return validateAndInsert(oArtigo) == 0; });
}

bool DAL_Next::ArtigoGravar(VBA::Variant& oArtigo)
{
    return trapped(QStringLiteral("ArtigoGravar"), [&] {
        const int32_t valid = erp::action(oArtigo, QStringLiteral("Validar"));
        const int32_t changed = erp::action(oArtigo, QStringLiteral("Alterar"));   // also after a refused validation
        // Both answers must be 0. With Validar 3 and Alterar 0 the result is False although
        // Alterar accepted the change, so False does not prove the article was left as it was.
        return valid == 0 && changed == 0;
    });
}

bool DAL_Next::ArtigoLer(const QString& sCodArt, VBA::Variant& oArtigo)
{
    return trapped(QStringLiteral("ArtigoLer"), [&] {
        // An object passed in is reused; otherwise a new one is created and stays with the caller
        // through the reference, even when the read is refused.
        if (!erp::isObject(oArtigo)) oArtigo = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Artigos"));
        VBA::VariantArray args{sCodArt};
        return erp::action(oArtigo, QStringLiteral("Ler"), args) == 0;
    });
}

bool DAL_Next::ClienteLer(const QString& Scod, VBA::Variant& oCliente, NextError& utNextError)
{
    return trapped(QStringLiteral("ClienteLer"), [&] {
        if (!erp::isObject(oCliente)) oCliente = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Clientes"));
        VBA::VariantArray args{Scod};
        const int32_t rc = erp::action(oCliente, QStringLiteral("Ler"), args);
        // Must read from the same object that refused, since the error number and text are its own
        // properties.
        if (rc != 0) fillNextError(oCliente, utNextError);
        return rc == 0;
    });
}

bool DAL_Next::ClienteCriar(VBA::Variant& oCliente, NextError& utNextError)
{
    return trapped(QStringLiteral("ClienteCriar"), [&] {
        const int32_t rc = validateAndInsert(oCliente);
        if (rc != 0) fillNextError(oCliente, utNextError);
        return rc == 0;
    });
}

bool DAL_Next::FornecedorCriar(VBA::Variant& oFornec, NextError& utNextError)
{
    return trapped(QStringLiteral("FornecedorCriar"), [&] {
        const int32_t rc = validateAndInsert(oFornec);
        if (rc != 0) fillNextError(oFornec, utNextError);
        return rc == 0;
    });
}

bool DAL_Next::FornecedorLer(const QString& Scod, VBA::Variant& oFornec)
{
    return trapped(QStringLiteral("FornecedorLer"), [&] {
        // Unlike ArtigoLer and ClienteLer, no object is created here; the caller must pass a
        // supplier object.
        VBA::VariantArray args{Scod};
        return erp::action(oFornec, QStringLiteral("Ler"), args) == 0;
    });
}

bool DAL_Next::ArtigoCarregar(const QString& sQueryArt, ADODB::RecordsetPtr& rsArt, NextError&)
{
    return trapped(QStringLiteral("ArtigoCarregar"), [&] {
        // Checked before the pointer is used, so a missing data access becomes an error the caller
        // can trap. The NextError parameter is unnamed and never filled: failures arrive only as
        // raised errors.
        if (!m_dataAccess) VBA::Raise(VBA::errObjectVariableNotSet, {}, {});
        m_dataAccess->GetRecordset(QString(), sQueryArt, rsArt, VeltrixDataAccess::QO_UseDefault, false);
        return true;
    });
}

bool DAL_Next::ClienteCarregar(const QString& sQueryCli, ADODB::RecordsetPtr& rsCli, NextError&)
{
    return trapped(QStringLiteral("ClienteCarregar"), [&] {
        if (!m_dataAccess) VBA::Raise(VBA::errObjectVariableNotSet, {}, {});
        m_dataAccess->GetRecordset(QString(), sQueryCli, rsCli, VeltrixDataAccess::QO_UseDefault, false);
        return true;
    });
}

bool DAL_Next::GetArtigoArmazem(const QString& sArtigo, const QString& sArmazem, ADODB::RecordsetPtr& rsArtArm)
{
    return trapped(QStringLiteral("GetArtigoArmazem"), [&] {
        // This block also covers the missing data access check, so that failure empties rsArtArm
        // too, whereas ArtigoCarregar leaves its recordset alone in that case.
        try {
            if (!m_dataAccess) VBA::Raise(VBA::errObjectVariableNotSet, {}, {});
            ADODB::ConnectionPtr connection;
            m_dataAccess->GetConnection(connection);
            auto cmd = ADODB::Command::create();
            // Both codes travel as parameters instead of being joined into SQL text, so a quote
            // inside a code stays part of its value.
            cmd->setCommandText(QStringLiteral("sp_vex_Get_ARTIGOARMAZEM"));
            cmd->setCommandType(ADODB::adCmdStoredProc);
            cmd->setActiveConnection(connection);
            // Each parameter is exactly as long as its value, so no code is ever cut.
            cmd->Parameters()->Append(ADODB::Command::CreateParameter(QStringLiteral("Artigo"), ADODB::adVarChar,
                                                                      ADODB::adParamInput, long(sArtigo.size())));
            cmd->Parameters()->Append(ADODB::Command::CreateParameter(QStringLiteral("Armazem"), ADODB::adVarChar,
                                                                      ADODB::adParamInput, long(sArmazem.size())));
            // Items are looked up by name, so the values can only be set after both Appends. A
            // six-character article code has a declared size of 6.
            cmd->Parameters()->Item(QStringLiteral("Artigo"))->setValue(sArtigo);
            cmd->Parameters()->Item(QStringLiteral("Armazem"))->setValue(sArmazem);
            rsArtArm = cmd->Execute(nullptr, {}, -1);
            return true;
        } catch (...) {
            // Without this, a recordset left from an earlier call could be taken for this one's
            // result.
            rsArtArm.reset();   // the caller gets no recordset
            throw;
        }
    });
}

} // namespace VeltrixNextApi
