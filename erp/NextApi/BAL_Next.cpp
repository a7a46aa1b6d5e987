// The facade: session, switches, last error, object allocation and the article, customer and
// stock helpers.
#include "BAL_Next.h"
#include "DalTrap.h"
#include "Recordset.h"
#include "Registry.h"
#include "VbError.h"
#include "modErrorHandling.h"

namespace VeltrixNextApi {

namespace {
// Built during static initialisation, which makes the class available under its name before any
// code asks for it. Each run of the function makes a new facade, with its own worker and last
// error.
const Registry::Registration kRegistration(QStringLiteral("VeltrixNextApi.BAL_Next"), [] { return new BAL_Next(); });
} // namespace

BAL_Next::BAL_Next() : m_worker(std::make_unique<DAL_Next>()) { clearLastError(); }

BAL_Next::~BAL_Next()
{
    // Members are destroyed in reverse order, which would take m_lastError before the worker.
    // Releasing the worker here makes it go while the record it is handed in operations still
    // exists.
    m_worker.reset();
    clearLastError();
}

VBA::Variant BAL_Next::DataAccess() const
{
    // Written out rather than passed to raising(), which is not const and would also name the
    // source without "Property Get". Only VBA::Error is caught; any other exception passes
    // unchanged.
    try {
        return m_worker->DataAccess();
    } catch (const VBA::Error& e) {
        VBA::Raise(e.Number(), QStringLiteral("BAL_Next: DataAccess Property Get"), e.Description());
    }
}

void BAL_Next::setDataAccess(const VBA::Variant& v)
{
    raising(QStringLiteral("DataAccess Property Set"), [&] { m_worker->setDataAccess(v); });
}

bool BAL_Next::ApiInicia(const QString& sPercWin, const QString& sFlLog, const QString& sEmp, const QString& sLogin,
                         const QString& sPassword)
{
    // The worker is not handed m_lastError here, so a false answer leaves the last error as it was
    // and UltimoErro does not explain it.
    return m_worker->ApiInicia(sPercWin, sFlLog, sEmp, sLogin, sPassword);
}

void BAL_Next::UltimoErro(qint32& lNumErro, QString& sTextoErro) const
{
    // Gives -1 and an empty text when nothing has been recorded since the last clearing. Reading
    // does not clear the record.
    lNumErro = m_lastError.lUltimoErro;
    sTextoErro = m_lastError.sTextoErro;
}

VBA::Variant BAL_Next::NxtAlloc_ParametrosAplicacao() { return NxtObjectoCriar(QStringLiteral("SageApiNextPlus.ParametrosAplicacao")); }
VBA::Variant BAL_Next::NxtAlloc_Artigos() { return NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Artigos")); }
VBA::Variant BAL_Next::NxtAlloc_Clientes() { return NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Clientes")); }
VBA::Variant BAL_Next::NxtAlloc_Fornecedores() { return NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Fornecedores")); }
// Document, line and lot objects take their class name from detail:: instead of a literal, so a
// change there reaches these three helpers without touching them.
VBA::Variant BAL_Next::NxtAlloc_DocumentoComercial() { return NxtObjectoCriar(detail::documentClass()); }
VBA::Variant BAL_Next::NxtAlloc_DocumentosGcLin() { return NxtObjectoCriar(detail::lineClass()); }
VBA::Variant BAL_Next::NxtAlloc_LotesLinha() { return NxtObjectoCriar(detail::lotClass()); }
VBA::Variant BAL_Next::NxtAlloc_DocumentoContabilistico()
{
    return NxtObjectoCriar(QStringLiteral("SageApiNextPlus.DocumentoContabilistico"));
}
VBA::Variant BAL_Next::NxtAlloc_DocumentoFinanceiro() { return NxtObjectoCriar(QStringLiteral("SageApiNextPlus.DocumentoFinanceiro")); }
VBA::Variant BAL_Next::NxtAlloc_DocumentosCcLin() { return NxtObjectoCriar(QStringLiteral("SageApiNextPlus.DocumentosCcLin")); }
VBA::Variant BAL_Next::NxtAlloc_NumSerieLinha() { return NxtObjectoCriar(QStringLiteral("SageApiNextPlus.NumSerieLinha")); }

bool BAL_Next::ArtigoDuplicar(const QString& sOldArt, const QString& sNewArt, const QString& sNewUni)
{
    return raising(QStringLiteral("ArtigoDuplicar"), [&] {
        VBA::Variant model = VBA::Variant::Nothing();
        // Nothing is created when the model article cannot be read. The false answer comes without
        // a last error, since this member neither clears nor fills it.
        if (!m_worker->ArtigoLer(sOldArt, model)) return false;
        VBA::Variant art = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Artigos"));
        erp::let(art, QStringLiteral("Codigo"), sNewArt);
        erp::let(art, QStringLiteral("UnBase"), sNewUni);
        // Only the type, the VAT code and the name are taken from the model, with no conversion.
        // Other fields, such as Grupo or CtrSto, are not copied here, whereas CriarArtigo does
        // copy those two.
        erp::let(art, QStringLiteral("TpBem"), erp::get(model, QStringLiteral("TpBem")));
        erp::let(art, QStringLiteral("IVA"), erp::get(model, QStringLiteral("IVA")));
        erp::let(art, QStringLiteral("Nome"), erp::get(model, QStringLiteral("Nome")));
        return m_worker->ArtigoCriar(art);
    });
}

bool BAL_Next::CriarArtigo(const QString& sCodBase, const QString& Scod, QString& sDescr)
{
    return raising(QStringLiteral("CriarArtigo"), [&] {
        VBA::Variant model = VBA::Variant::Nothing();
        if (!m_worker->ArtigoLer(sCodBase, model)) return false;
        // The model's values are converted into locals first. A VBA::Error from a missing field or
        // a failed conversion therefore leaves, under this member's name, before the new article
        // is asked for.
        const QString unBase = VBA::CStr(erp::get(model, QStringLiteral("UnBase")));
        const int16_t tpBem = VBA::CInt(erp::get(model, QStringLiteral("TpBem")));
        const int16_t iva = VBA::CInt(erp::get(model, QStringLiteral("IVA")));
        const QString grupo = VBA::CStr(erp::get(model, QStringLiteral("Grupo")));
        const int16_t ctrSto = VBA::CInt(erp::get(model, QStringLiteral("CtrSto")));
        const QString unVnd = VBA::CStr(erp::get(model, QStringLiteral("UnVnd")));
        // Lets go of the model before the new object is requested; from here on only the locals
        // are used.
        model = VBA::Variant::Nothing();
        VBA::Variant art = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Artigos"));
        erp::let(art, QStringLiteral("Codigo"), Scod);
        // The name comes from the caller, unlike in ArtigoDuplicar, which keeps the model's.
        // sDescr is only read, although it is passed by a non-const reference.
        erp::let(art, QStringLiteral("Nome"), sDescr);
        erp::let(art, QStringLiteral("UnBase"), unBase);
        erp::let(art, QStringLiteral("TpBem"), tpBem);
        erp::let(art, QStringLiteral("IVA"), iva);
        erp::let(art, QStringLiteral("Grupo"), grupo);
        erp::let(art, QStringLiteral("CtrSto"), ctrSto);
        erp::let(art, QStringLiteral("UnVnd"), unVnd);
        return m_worker->ArtigoCriar(art);
    });
}

bool BAL_Next::CriarCliente(const QString& sCodBase, const QString& Scod, QString& sNome, QString& sMorada, QString& sNumCont,
                            QString& sLocalidade, QString& sCodPostal)
{
    return raising(QStringLiteral("CriarCliente"), [&] {
        // Cleared before anything else, so that whatever UltimoErro gives after this call belongs
        // to this call and not to an earlier one.
        clearLastError();
        // The customer object is created before the read, while the article helpers hand ArtigoLer
        // a variant holding Nothing.
        VBA::Variant model = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Clientes"));
        if (!m_worker->ClienteLer(sCodBase, model, m_lastError)) return false;
        // VAT regime, currency, VENDED, ZONAGE and country are inherited from the base customer.
        // Code, name, address, tax number, town and postal code come from the caller.
        const QString regiva = VBA::CStr(erp::get(model, QStringLiteral("REGIVA")));
        const QString moeda = VBA::CStr(erp::get(model, QStringLiteral("Moeda")));
        const QString vended = VBA::CStr(erp::get(model, QStringLiteral("VENDED")));
        const QString zonage = VBA::CStr(erp::get(model, QStringLiteral("ZONAGE")));
        const QString pais = VBA::CStr(erp::get(model, QStringLiteral("Pais")));
        model = VBA::Variant::Nothing();
        VBA::Variant c = NxtObjectoCriar(QStringLiteral("SageApiNextPlus.Clientes"));
        erp::let(c, QStringLiteral("Nome"), sNome);
        erp::let(c, QStringLiteral("REGIVA"), regiva);
        erp::let(c, QStringLiteral("Moeda"), moeda);
        erp::let(c, QStringLiteral("VENDED"), vended);
        erp::let(c, QStringLiteral("ZONAGE"), zonage);
        erp::let(c, QStringLiteral("Pais"), pais);
        erp::let(c, QStringLiteral("Codigo"), Scod);
        erp::let(c, QStringLiteral("Nome"), sNome);
        erp::let(c, QStringLiteral("Morada"), sMorada);
        erp::let(c, QStringLiteral("NCONTR"), sNumCont);
        erp::let(c, QStringLiteral("LOCAL_"), sLocalidade);
        erp::let(c, QStringLiteral("CDPOST"), sCodPostal);
        // The worker gets the same record as for the read above, so after a false answer the
        // caller can ask UltimoErro without knowing which of the two steps refused.
        return m_worker->ClienteCriar(c, m_lastError);
    });
}

bool BAL_Next::HaStockDoArtigo(const QString& sCodArt, const QString& sArmazem, double dQntNecessaria, double& dQntExistente)
{
    return raising(QStringLiteral("HaStockDoArtigo"), [&] {
        // Stays false when no stock row or article is found. In that case dQntExistente is not
        // written and keeps the caller's value, so a caller should set it before the call.
        bool result = false;
        if (!sArmazem.isEmpty()) {
            ADODB::RecordsetPtr rs;
            m_worker->GetArtigoArmazem(sCodArt, sArmazem, rs);   // its answer is not examined
            // The recordset itself tells whether the query gave something: it may be null, or open
            // with no rows.
            if (rs) {
                if (!rs->EOF_()) {
                    // Only the first row is read. The comparison includes equality: needing 5 with
                    // 5 in stock gives true, with 4.5 it gives false.
                    dQntExistente = VBA::CDbl(rs->value(QStringLiteral("EXISTENC")));
                    result = dQntExistente >= dQntNecessaria;
                }
                rs->Close();
            }
        } else {
            VBA::Variant art = VBA::Variant::Nothing();
            // With no warehouse named, the figure is the article's own StDisp, and here the
            // worker's answer does decide whether it is read.
            if (m_worker->ArtigoLer(sCodArt, art)) {
                dQntExistente = VBA::CDbl(erp::get(art, QStringLiteral("StDisp")));
                result = dQntExistente >= dQntNecessaria;
            }
        }
        return result;
    });
}

} // namespace VeltrixNextApi
