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
#include <tuple>
#include <utility>

namespace VeltrixNextApi {

class NxDocComercial;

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

    // --- operation members (slot numbers of the default interface). R: errors raised again as
    // "BAL_Next: " + member; E: the last error cleared first; N: the last error handed to the
    // worker. The ZB_ members clear the caller's key first; the KJ_ and ZB_ stock members price
    // the lines from the articles (composed cost UltPmp x percentage, or UltPmp / PvpSIV per line).
    using TextArray = DAL_Next::TextArray;
    using NumberArray = DAL_Next::NumberArray;
    using LotsPtr = DAL_Next::LotsPtr;
    bool LerArtigo(const QString& Scod, VBA::Variant& oArtigo);                               // 6 R
    bool GravarArtigo(VBA::Variant& oArtigo);                                                  // 7 R
    bool ArtigoCriar(VBA::Variant& oArtigo);                                                   // 9 E R
    bool LerCliente(const QString& Scod, VBA::Variant& oCliente);                              // 11 E R N
    bool ClienteCriar(VBA::Variant& oCliente);                                                 // 13 E R N
    bool SetNumVias(bool bCriar, int32_t lKey, const QString& sUt, const QString& sTpDoc, int16_t iAno, int16_t iSerie,
                    int32_t lNumDoc, int16_t iNumVia);                                        // 14
    bool LerFornecedor(const QString& Scod, VBA::Variant& oFornec);                            // 15 R
    bool CriarFornecedor(VBA::Variant& oFornec);                                               // 16 E R N
    bool LoadArtigo(QString& sQueryArt, ADODB::RecordsetPtr& rsArt);                           // 20 E R N
    bool LoadCliente(QString& sQueryCli, ADODB::RecordsetPtr& rsCli);                          // 21 E R N
    bool KJ_MovEntradaProducaoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                    QString& sComposto, double& dQuantidade, TextArray& sElementos, NumberArray& dPercent,
                                    KeyDocumNext& utNxtDocKey);                                // 23 E R N
    bool KJ_MovEntradaFornecedorCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sFornecedor,
                                      QString& sProcesso, QString& sVossoNDoc, QString& sComposto, double& dQuantidade,
                                      TextArray& sElementos, NumberArray& dPercent, KeyDocumNext& utNxtDocKey);   // 24
    bool KJ_MovGuiaRemessaCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sCliente, QString& sProcesso,
                                TextArray& sArt, TextArray& sSerie, NumberArray& dQuant, KeyDocumNext& utNxtDocKey);  // 25
    bool KJ_MovSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                   TextArray& sArtigos, NumberArray& dQuant, KeyDocumNext& utNxtDocKey);           // 26
    bool KJ_MovSaidaConsMultiArmCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                      TextArray& sArtigos, NumberArray& dQuant, TextArray& sArm,
                                      KeyDocumNext& utNxtDocKey);                              // 27
    bool KJ_MovDevolucaoSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                            TextArray& sArtigos, NumberArray& dQuant, KeyDocumNext& utNxtDocKey);  // 28
    bool QN_LerPreSelecionadas(FiltrosOrdensFabricoPreSel utTipo, ADODB::RecordsetPtr& rsOrdFab);                 // 30 R
    bool QN_LerPreSelecionadas(FiltrosOrdensFabricoPreSel utTipo, ADODB::RecordsetPtr& rsOrdFab, VBA::Variant& DataIn);
    bool QN_Ordens_TrocaSequencia(int32_t lOrdem_Id_1, int32_t lOrdem_Id_2);                   // 31 R
    // 32-34: True when the worker's answer is 0 (the ERP accepted); the last error is not
    // cleared first and holds the refusal otherwise. 35: True when the read gave 0.
    bool TESSOM_DocValidar(NextOrigemDocumento Origem, VBA::Variant& oDoc);                   // 32 N
    bool TESSOM_DocInserir(NextOrigemDocumento Origem, VBA::Variant& oDoc);                   // 33 N
    bool TESSOM_DocAlterar(NextOrigemDocumento Origem, VBA::Variant& oDoc);                   // 34 N
    bool TESSOM_DocLer(KeyDocumNext& utNxtDocKey, VBA::Variant& oDoc);                         // 35 N
    // 36 E N: lNumDoc gets the new document's number (0 when nothing was inserted).
    bool ZB_OrcamentoVendaInserir(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, QString& sTipoDoc, QString& sSector,
                                  int16_t& iSerie, QString& sTerceiro, QString& sProcesso, const QString& sComplem,
                                  const QString& sVossoNumDoc, const QString& sObs, QString& sArm, TextArray& sArt,
                                  NumberArray& dQnt, NumberArray& dPrc, TextArray& sDes, TextArray& sNome,
                                  NumberArray& dDesconto, int32_t& lNumDoc);
    // 37 E R N: dPrUni is redimensioned and receives the costs used.
    bool ZB_MovSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                   TextArray& sArtigos, NumberArray& dQuant, NumberArray& dPrUni, LotsPtr& oLotes,
                                   KeyDocumNext& utNxtDocKey);
    bool ZB_MovDevolucaoSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                            TextArray& sArtigos, NumberArray& dQuant, LotsPtr& oLotes,
                                            KeyDocumNext& utNxtDocKey);                        // 38 E R N
    bool ZB_MovEntradaProducaoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso, TextArray& sArt,
                                    NumberArray& dQuant, NumberArray& dPrUni, KeyDocumNext& utNxtDocKey);   // 39 E R N
    bool ZB_MovEntradaProdMultiArmCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, QString& sProcesso,
                                        TextArray& sArt, NumberArray& dQuant, NumberArray& dPrUni, TextArray& sArm,
                                        LotsPtr& oLotes, KeyDocumNext& utNxtDocKey);            // 40 E R N
    // 51 R: the ERP's discount for one sale; sDescComposto gets the composite discount.
    VBA::Currency DocGenCalculaDesconto(const QString& sGrupo, const QString& sFamilia, const QString& sSubFamilia,
                                        const QString& sArtigo, const QString& sGrupoClientes, const QString& sCliente,
                                        const VBA::Date& dtData, double dPrcUnit, double dQuantidade, double dDescCabecalho,
                                        QString& sDescComposto);
    // 65: the caller's own error record; errors pass unchanged.
    bool Inserir(NextOrigemDocumento Origem, ADODB::RecordsetPtr& rsDocs, ADODB::RecordsetPtr& rsLinhas,
                 ADODB::RecordsetPtr& rsLotes, KeyDocumNext& utNxtDocKey, NextError& utNextError);
    ADODB::RecordsetPtr TemplateCabecalho() { return m_worker->TemplateCabecalho(); }   // 67
    ADODB::RecordsetPtr TemplateLinhas() { return m_worker->TemplateLinhas(); }         // 68
    ADODB::RecordsetPtr TemplateLotes() { return m_worker->TemplateLotes(); }           // 69

    // --- documents by key, the document record, the client-side transaction, the unit-cost
    // walk and the fully converted mark.
    bool RemoverDocumento(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey);             // 18 E R N
    bool LoadDocumento(KeyDocumNext& utNxtDocKey, QString& sQueryCab, QString& sQueryLin, ADODB::RecordsetPtr& rsCab,
                       ADODB::RecordsetPtr& rsLin);                                           // 19 E R N
    // 29 E R N: dPrcCstMed as the unit price of each row's article on the row's document; stops
    // at the first document that cannot be updated. False for an empty recordset.
    bool KJ_ActualizarPrcCustoMedio(NextOrigemDocumento Origem, ADODB::RecordsetPtr& rsMovOrdem, VBA::Currency& dPrcCstMed);
    std::shared_ptr<NxDocComercial> NxtDocComercialCriar();                                   // 46 R
    void TransaccaoIniciar();                                                                  // 62
    void TransaccaoTerminar();                                                                 // 63
    // 64: the first removal the ERP refused, if any, becomes the last error.
    void TransaccaoCancelar();
    // 66: the caller's own error record; errors pass unchanged.
    bool MarcarTotalmenteConvertido(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey, NextError& utNextError);

    // --- documents from values and arrays: each forwards its arguments, in order, to the work
    // class's operation of the same name (without the WK_ prefix) and adds the last error
    // (E R N). Slot 85 takes the caller's error record last and leaves it as it was: the
    // worker fills the last error instead.
    template <class... A> bool WK_DocGenInserir(A&&... args)                        // 41
    { return forwardWithLastError(QStringLiteral("WK_DocGenInserir"), &DAL_Next::DocGenInserir, args...); }
    template <class... A> bool WK_DocNotaCreditoInserir(A&&... args)                // 42
    { return forwardWithLastError(QStringLiteral("WK_DocNotaCreditoInserir"), &DAL_Next::DocNotaCreditoInserir, args...); }
    template <class... A> bool WK_DocGenInserirTipoLinha(A&&... args)               // 43
    { return forwardWithLastError(QStringLiteral("WK_DocGenInserirTipoLinha"), &DAL_Next::DocGenInserirTipoLinha, args...); }
    template <class... A> bool WK_DocGenAlterar(A&&... args)                        // 44
    { return forwardWithLastError(QStringLiteral("WK_DocGenAlterar"), &DAL_Next::DocGenAlterar, args...); }
    // 45: the last error is also copied into utNextError.
    bool WK_DocGenRemover(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey, NextError& utNextError);
    template <class... A> bool DocGenInserirMultiArm(A&&... args)                   // 47
    { return forwardWithLastError(QStringLiteral("DocGenInserirMultiArm"), &DAL_Next::DocGenInserirMultiArm, args...); }
    template <class... A> bool DocGTInserirMultiArm(A&&... args)                    // 48
    { return forwardWithLastError(QStringLiteral("DocGTInserirMultiArm"), &DAL_Next::DocGTInserirMultiArm, args...); }
    template <class... A> bool DocNotaCreditoInserirMultiArm(A&&... args)           // 49
    { return forwardWithLastError(QStringLiteral("DocNotaCreditoInserirMultiArm"), &DAL_Next::DocNotaCreditoInserirMultiArm, args...); }
    bool DocGenClonarComo(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocOrigKey, KeyDocumNext& utNxtDocDestKey,
                          const QString& sData);                                    // 50
    template <class... A> bool WK_DocGenInserirAuto(A&&... args)                    // 82
    { return forwardWithLastError(QStringLiteral("WK_DocGenInserirAuto"), &DAL_Next::DocGenInserirAuto, args...); }
    template <class... A> bool DocGenInserirMultiArmAuto(A&&... args)               // 83
    { return forwardWithLastError(QStringLiteral("DocGenInserirMultiArmAuto"), &DAL_Next::DocGenInserirMultiArmAuto, args...); }
    template <class... A> bool DocNotaCreditoInserirMultiArmAuto(A&&... args)       // 85
    {
        return forwardLastErrorInstead(QStringLiteral("DocNotaCreditoInserirMultiArmAuto"), &DAL_Next::DocNotaCreditoInserirMultiArmAuto,
                                       std::forward_as_tuple(args...), std::make_index_sequence<sizeof...(A) - 1>());
    }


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
    // E R N around one worker operation: the last error cleared, then handed as its last argument.
    template <class Op, class... A> bool forwardWithLastError(const QString& member, Op op, A&... args)
    {
        clearLastError();
        return raising(member, [&] { return (m_worker.get()->*op)(args..., m_lastError); });
    }
    // The same, the caller's own last argument (its error record) left out and untouched.
    template <class Op, class Tuple, std::size_t... I>
    bool forwardLastErrorInstead(const QString& member, Op op, Tuple&& args, std::index_sequence<I...>)
    {
        clearLastError();
        return raising(member, [&] { return (m_worker.get()->*op)(std::get<I>(args)..., m_lastError); });
    }

    std::unique_ptr<DAL_Next> m_worker;
    NextError m_lastError;
};

// The earlier identities of the facade's interface: the same object and slots.
using BAL_Next___v0 = BAL_Next;
using BAL_Next___v1 = BAL_Next;
using BAL_Next___v2 = BAL_Next;

} // namespace VeltrixNextApi
