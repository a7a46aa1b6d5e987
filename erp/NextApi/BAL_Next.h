#pragma once
// The public facade of the ERP interface ("VeltrixNextApi.BAL_Next"): one private worker
// (DAL_Next) for its whole life and one last error (cleared: -1 and "").
//
// Error convention, one mechanism for every member: members marked R raise any error again
// with the source "BAL_Next: " + their name ("DataAccess Property Get"/"Set" for DataAccess);
// members marked E clear the last error first; members marked N hand the worker the last-error
// record. Members without R let errors through as the worker raised them.
//
// Releasing the facade releases the worker and with it the ERP session object, without its
// Terminar; clients call ApiTermina.
#include "DAL_Next.h"
#include "Enum_Next.h"
#include "Variant.h"
#include "VbError.h"
#include <QObject>
#include <QString>
#include <memory>

namespace VeltrixNextApi {

class BAL_Next : public QObject {
    Q_OBJECT
    Q_PROPERTY(VBA::Variant DataAccess READ DataAccess WRITE setDataAccess)
    Q_PROPERTY(bool LigaContabilidade READ LigaContabilidade WRITE setLigaContabilidade)
    Q_PROPERTY(qint32 ErroNumero READ ErroNumero)
    Q_PROPERTY(QString ErroDescricao READ ErroDescricao)
    Q_PROPERTY(bool TemLigacaoContabilidade READ TemLigacaoContabilidade)
    Q_PROPERTY(QString RegimeIVANacional READ RegimeIVANacional)
    Q_PROPERTY(QString MoedaNacional READ MoedaNacional)
public:
    BAL_Next();
    ~BAL_Next() override;

    // 1, 2 (R)
    VBA::Variant DataAccess() const;
    void setDataAccess(const VBA::Variant& v);
    // 3
    Q_INVOKABLE void LigacaoCtb(bool bLiga) { m_worker->setLigacaoCtb(bLiga); }
    // 4, 5
    Q_INVOKABLE bool ApiInicia(const QString& sPercWin, const QString& sFlLog, const QString& sEmp, const QString& sLogin,
                               const QString& sPassword);
    Q_INVOKABLE bool ApiTermina() { return m_worker->ApiTermina(); }
    // 22: copies the last error into the two arguments
    Q_INVOKABLE void UltimoErro(qint32& lNumErro, QString& sTextoErro) const;
    // 52-61, 84: a new ERP object asked of the factory as "SageApiNextPlus." + class; Nothing
    // when the factory gives none
    Q_INVOKABLE VBA::Variant NxtAlloc_ParametrosAplicacao();
    Q_INVOKABLE VBA::Variant NxtAlloc_Artigos();
    Q_INVOKABLE VBA::Variant NxtAlloc_Clientes();
    Q_INVOKABLE VBA::Variant NxtAlloc_Fornecedores();
    Q_INVOKABLE VBA::Variant NxtAlloc_DocumentoComercial();
    Q_INVOKABLE VBA::Variant NxtAlloc_DocumentosGcLin();
    Q_INVOKABLE VBA::Variant NxtAlloc_LotesLinha();
    Q_INVOKABLE VBA::Variant NxtAlloc_DocumentoContabilistico();
    Q_INVOKABLE VBA::Variant NxtAlloc_DocumentoFinanceiro();
    Q_INVOKABLE VBA::Variant NxtAlloc_DocumentosCcLin();
    Q_INVOKABLE VBA::Variant NxtAlloc_NumSerieLinha();
    // 70-81
    bool LigaContabilidade() const { return m_worker->LigaContabilidade(); }
    void setLigaContabilidade(bool v) { m_worker->setLigaContabilidade(v); }
    int32_t ErroNumero() const { return m_lastError.lUltimoErro; }
    QString ErroDescricao() const { return m_lastError.sTextoErro; }
    Q_INVOKABLE void UsaDescricao(bool v) { m_worker->setUsaDescricao(v); }
    Q_INVOKABLE void UsaPrecoUnitario(bool v) { m_worker->setUsaPrecoUnitario(v); }
    Q_INVOKABLE void UsaDescontoLinha(bool v) { m_worker->setUsaDescontoLinha(v); }
    Q_INVOKABLE void UsaDescontoLinhaComposto(bool v) { m_worker->setUsaDescontoLinhaComposto(v); }
    bool TemLigacaoContabilidade() const { return m_worker->TemLigacaoContabilidade(); }
    QString RegimeIVANacional() const { return m_worker->RegimeIVANacional(); }
    QString MoedaNacional() const { return m_worker->MoedaNacional(); }
    Q_INVOKABLE void UsaLogQuarnel(bool v) { m_worker->setUsaLogQuarnel(v); }

    // Article and customer helpers (R; CriarCliente also E and N)
    Q_INVOKABLE bool ArtigoDuplicar(const QString& sOldArt, const QString& sNewArt, const QString& sNewUni);
    Q_INVOKABLE bool CriarArtigo(const QString& sCodBase, const QString& Scod, QString& sDescr);
    Q_INVOKABLE bool CriarCliente(const QString& sCodBase, const QString& Scod, QString& sNome, QString& sMorada,
                                  QString& sNumCont, QString& sLocalidade, QString& sCodPostal);
    // True when the stock found (the warehouse's EXISTENC, or the article's StDisp when no
    // warehouse is named) is at least dQntNecessaria; dQntExistente gets the stock found.
    Q_INVOKABLE bool HaStockDoArtigo(const QString& sCodArt, const QString& sArmazem, double dQntNecessaria,
                                     double& dQntExistente);

    DAL_Next& worker() { return *m_worker; }
    NextError& lastError() { return m_lastError; }

    // The facade's error convention, for every member that follows it.
    void clearLastError() { m_lastError = {-1, QString()}; }
    template <class F> auto raising(const QString& member, F&& f) -> decltype(f())
    {
        try {
            return f();
        } catch (const VBA::Error& e) {
            VBA::Raise(e.Number(), QStringLiteral("BAL_Next: ") + member, e.Description());
        }
    }

private:
    std::unique_ptr<DAL_Next> m_worker;
    NextError m_lastError;
};

// The earlier identities of the facade's interface: the same object and slots.
using BAL_Next___v0 = BAL_Next;
using BAL_Next___v1 = BAL_Next;
using BAL_Next___v2 = BAL_Next;

} // namespace VeltrixNextApi
