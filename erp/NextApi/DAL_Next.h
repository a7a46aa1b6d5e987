#pragma once
// The private work class of the ERP interface: the ERP session (BaseNext and its application
// parameters), the client's data-access object, the log folder, the caller flags, and the
// operations on articles, customers, suppliers and stock.
//
// Errors: ApiInicia, ApiTermina, both directions of DataAccess and the entity and stock
// operations raise again with the source "DAL_Next: " + their name; the flags and the
// read-only properties catch nothing (without a session they raise 91 unchanged). A refusal
// of the ERP is an answer (False), never an error.
#include "BoundedArray.h"
#include "CDataAccess.h"
#include "DocPendentes.h"
#include "Lotes.h"
#include "Enum_Next.h"
#include "Variant.h"
#include <QObject>
#include <optional>
#include <QString>
#include <memory>

namespace VeltrixNextApi {

class NxDocComercialCab;
class NxDocComercialLinhas;

class DAL_Next : public QObject {
    Q_OBJECT
public:
    DAL_Next();
    ~DAL_Next() override;

    // --- session, flags, properties
    void setUsaLogQuarnel(bool v) { m_usaLogQuarnel = v; }
    bool UsaLogQuarnel() const { return m_usaLogQuarnel; }
    bool UsaDescricao() const { return m_usaDescricao; }
    void setUsaDescricao(bool v) { m_usaDescricao = v; }
    bool UsaPrecoUnitario() const { return m_usaPrecoUnitario; }
    void setUsaPrecoUnitario(bool v) { m_usaPrecoUnitario = v; }
    bool UsaDescontoLinha() const { return m_usaDescontoLinha; }
    void setUsaDescontoLinha(bool v) { m_usaDescontoLinha = v; }
    bool UsaDescontoLinhaComposto() const { return m_usaDescontoLinhaComposto; }
    void setUsaDescontoLinhaComposto(bool v) { m_usaDescontoLinhaComposto = v; }
    bool TemLigacaoContabilidade() const;   // LigacaoACtb = -1
    QString RegimeIVANacional() const;
    QString MoedaNacional() const;
    void setLigacaoCtb(bool bLiga) { m_ligaContabilidade = bLiga; }
    bool LigaContabilidade() const { return m_ligaContabilidade; }
    void setLigaContabilidade(bool v) { m_ligaContabilidade = v; }
    bool ApiInicia(const QString& sPercWin, const QString& sFlLog, const QString& sEmp, const QString& sLogin,
                   const QString& sPassword);
    bool ApiTermina();
    // A CDataAccess inside a Variant (13 for anything else); read back as the same object.
    void setDataAccess(const VBA::Variant& v);
    VBA::Variant DataAccess() const;
    QString logFolder() const { return m_logFolder; }
    bool sessionStarted() const;

    // --- articles, customers, suppliers (ERP objects inside Variants, by reference)
    bool ArtigoCriar(VBA::Variant& oArtigo);
    bool ArtigoGravar(VBA::Variant& oArtigo);
    bool ArtigoLer(const QString& sCodArt, VBA::Variant& oArtigo);
    bool ClienteLer(const QString& Scod, VBA::Variant& oCliente, NextError& utNextError);
    bool ClienteCriar(VBA::Variant& oCliente, NextError& utNextError);
    bool FornecedorCriar(VBA::Variant& oFornec, NextError& utNextError);
    bool FornecedorLer(const QString& Scod, VBA::Variant& oFornec);
    // Run the caller's query as given: never build it from user input. Always True.
    bool ArtigoCarregar(const QString& sQueryArt, ADODB::RecordsetPtr& rsArt, NextError& utNextError);
    bool ClienteCarregar(const QString& sQueryCli, ADODB::RecordsetPtr& rsCli, NextError& utNextError);

    // --- stock: sp_vex_Get_ARTIGOARMAZEM's rows (EXISTENC) into rsArtArm; True or raised
    bool GetArtigoArmazem(const QString& sArtigo, const QString& sArmazem, ADODB::RecordsetPtr& rsArtArm);

    // --- commercial documents: the finaliser (operation 0 validate and insert, reading the key
    // back, recording it while a client-side transaction is open and making the one-shot
    // accounting document; 1 validate and alter; 2 remove; 4 validate; 3 and others nothing)
    // and its wrappers. A refusal's number is the answer, with utNextError filled.
    int32_t DocComercialFinalizar(NextOrigemDocumento Origem, const int32_t& lOperacao, VBA::Variant& oDoc, int32_t lLastResult,
                                  KeyDocumNext& utNxtDocKey, NextError& utNextError);
    bool DocComercialLer(KeyDocumNext& utNxtDocKey, VBA::Variant& oDoc, int32_t lLastResult, NextError& utNextError);
    int32_t DocComercialValidar(NextOrigemDocumento Origem, VBA::Variant& oDoc, int32_t lLastResult, NextError& utNextError);
    int32_t DocComercialInserir(NextOrigemDocumento Origem, VBA::Variant& oDoc, int32_t lLastResult, NextError& utNextError);
    int32_t DocComercialAlterar(NextOrigemDocumento Origem, VBA::Variant& oDoc, int32_t lLastResult, NextError& utNextError);
    void DocPendenteAdicionar(const KeyDocumNext& key);
    // sp_vex_Upd_LinValMov with its seven typed parameters; True or raised.
    bool SetValorMovStk(const QString& sTpDoc, int32_t lNumDoc, int16_t iNumLin, int16_t iSerie, int16_t iAno,
                        VBA::Currency dValMov, VBA::Currency dValStk);


    // --- one document by its key (DocNucleo.cpp). A refusal is False with utNextError filled.
    // Gives a document without a VAT regime the national one and saves it (validate, alter).
    void RegimeIvaNacionalAplicar(const NextOrigemDocumento& Origem, VBA::Variant& oDoc, int32_t& lResultado,
                                  NextError& utNextError);
    bool DocComercialNovo(NxDocComercialCab& NxCab, NxDocComercialLinhas& NxLinhas, NextError& utNextError);
    // Runs the caller's two queries as given: never build them from user input. Always True.
    bool DocComercialCarregar(KeyDocumNext& utNxtDocKey, const QString& sQueryCab, const QString& sQueryLin,
                              ADODB::RecordsetPtr& rsCab, ADODB::RecordsetPtr& rsLin, NextError& utNextError);
    // A refused read answers False with utNextError untouched.
    bool DocNextRemover(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey, NextError& utNextError);
    bool DocNextAlteraPrcUnit(NextOrigemDocumento OrigemDocumento, bool& bGuiaRemessa, KeyDocumNext& utNxtDocKey,
                              const QString& sArtigo, VBA::Currency dPrcCstMed, NextError& utNextError);
    // Header Convertido -1 and every line's quantity 0, then validate and alter; catches nothing.
    bool SetTotalmenteConvertido(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey, NextError& utNextError);

    // --- the client-side transaction: while open, every inserted document's key is recorded;
    // a cancel removes them again, oldest first, and keeps the first refusal it met.
    void TransaccaoIniciar();
    void TransaccaoTerminar();
    void TransaccaoCancelar();
    // The first removal the last TransaccaoCancelar saw refused (none when all went).
    const std::optional<NextError>& TransaccaoCancelarRecusa() const { return m_cancelRefusal; }

    // --- documents from values and arrays (DocGenInserir.cpp): lines 1 to UBound(sArtigo),
    // index 0 never read; True when the ERP inserted the document. A negative utNxtDocKey.iAno
    // asks for the number lNumDoc.
    bool DocGenInserir(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc, const QString& sSector,
                       int16_t iSerie, const QString& sTerceiro, const QString& sProcesso, const QString& sVossoNumDoc,
                       const QString& sData, const QString& sObs, const QString& sArm, bool bIvaIncluido,
                       const QString& sVendedor, const VBA::BoundedArray<QString>& sArtigo,
                       const VBA::BoundedArray<QString>& sNome, const VBA::BoundedArray<double>& dQuant,
                       const VBA::BoundedArray<double>& dPrUnit, const VBA::BoundedArray<QString>& sNotas,
                       KeyDocumNext& utNxtDocKey, NextError& utNextError);
    bool DocGenInserirAuto(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                           const QString& sSector, int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
                           const QString& sVossoNumDoc, const QString& sData, const QString& sObs, const QString& sArm,
                           bool bIvaIncluido, const QString& sVendedor, const VBA::BoundedArray<QString>& sArtigo,
                           const VBA::BoundedArray<QString>& sNome, const VBA::BoundedArray<double>& dQuant,
                           const VBA::BoundedArray<double>& dPrUnit, const VBA::BoundedArray<QString>& sNotas,
                           const QString& sManualExternalSerie, const QString& sManualExternalInvoiceNo,
                           KeyDocumNext& utNxtDocKey, NextError& utNextError);
    bool DocNotaCreditoInserir(NextOrigemDocumento Origem, const QString& sReference, const QString& sReason,
                               TipoPrecoNext TipoPreco, const QString& sTipoDoc, const QString& sSector, int16_t iSerie,
                               const QString& sTerceiro, const QString& sProcesso, const QString& sVossoNumDoc,
                               const QString& sData, const QString& sObs, const QString& sArm, bool bIvaIncluido,
                               const QString& sVendedor, const VBA::BoundedArray<QString>& sArtigo,
                               const VBA::BoundedArray<QString>& sNome, const VBA::BoundedArray<double>& dQuant,
                               const VBA::BoundedArray<double>& dPrUnit, const VBA::BoundedArray<QString>& sNotas,
                               KeyDocumNext& utNxtDocKey, NextError& utNextError);
    bool DocGenInserirTipoLinha(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                                const QString& sSector, int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
                                const QString& sVossoNumDoc, const QString& sData, const QString& sObs,
                                const QString& sArm, bool bIvaIncluido, const QString& sVendedor,
                                const VBA::BoundedArray<QString>& sArtigo, const VBA::BoundedArray<QString>& sNome,
                                const VBA::BoundedArray<double>& dQuant, const VBA::BoundedArray<double>& dPrUnit,
                                const VBA::BoundedArray<QString>& sNotas, const VBA::BoundedArray<int16_t>& iTipoLinha,
                                KeyDocumNext& utNxtDocKey, NextError& utNextError);
    // The multi-warehouse family: a warehouse, a discount rate and a composite discount per
    // line, a VAT regime and a header discount, and lots on the warehouse of their line.
    bool DocGenInserirMultiArm(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                               const QString& sSector, int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
                               const QString& sVossoNumDoc, double dDescCabecalho, const QString& sData,
                               const QString& sObs, bool bIvaIncluido, const QString& sRegimeIva,
                               const QString& sVendedor, const VBA::BoundedArray<QString>& sArtigo,
                               const VBA::BoundedArray<QString>& sNome, const VBA::BoundedArray<double>& dQuant,
                               const VBA::BoundedArray<double>& dPrUnit, const VBA::BoundedArray<QString>& sNotas,
                               const VBA::BoundedArray<QString>& sArm, const VBA::BoundedArray<double>& dDesc,
                               const VBA::BoundedArray<QString>& sDescComp, const std::shared_ptr<cDocLotes>& oLotes,
                               KeyDocumNext& utNxtDocKey, NextError& utNextError);
    bool DocGenInserirMultiArmAuto(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                                   const QString& sSector, int16_t iSerie, const QString& sTerceiro,
                                   const QString& sProcesso, const QString& sVossoNumDoc, double dDescCabecalho,
                                   const QString& sData, const QString& sObs, bool bIvaIncluido,
                                   const QString& sRegimeIva, const QString& sVendedor,
                                   const VBA::BoundedArray<QString>& sArtigo, const VBA::BoundedArray<QString>& sNome,
                                   const VBA::BoundedArray<double>& dQuant, const VBA::BoundedArray<double>& dPrUnit,
                                   const VBA::BoundedArray<QString>& sNotas, const VBA::BoundedArray<QString>& sArm,
                                   const VBA::BoundedArray<double>& dDesc, const VBA::BoundedArray<QString>& sDescComp,
                                   const std::shared_ptr<cDocLotes>& oLotes, const QString& sManualExternalSerie,
                                   const QString& sManualExternalInvoiceNo, KeyDocumNext& utNxtDocKey,
                                   NextError& utNextError);
    bool DocGTInserirMultiArm(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, const QString& sTipoDoc,
                              const QString& sSector, int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
                              const QString& sVossoNumDoc, double dDescCabecalho, const QString& sData,
                              const QString& sObs, bool bIvaIncluido, const QString& sRegimeIva,
                              const QString& sVendedor, const VBA::BoundedArray<QString>& sArtigo,
                              const VBA::BoundedArray<QString>& sNome, const VBA::BoundedArray<double>& dQuant,
                              const VBA::BoundedArray<double>& dPrUnit, const VBA::BoundedArray<QString>& sNotas,
                              const VBA::BoundedArray<QString>& sArm, const VBA::BoundedArray<double>& dDesc,
                              const VBA::BoundedArray<QString>& sDescComp, const std::shared_ptr<cDocLotes>& oLotes,
                              const QString& sDataCarga, const QString& sHorasCarga, const QString& sMoradaDsg,
                              const QString& sLocalDsg, const QString& sCepDsg, const QString& sPaisDsg,
                              const QString& sDataDsg, const QString& sHorasDsg, const QString& sLocalCarga,
                              const QString& sATDocCodeID, const QString& sMatricula, KeyDocumNext& utNxtDocKey,
                              NextError& utNextError);
    bool DocNotaCreditoInserirMultiArm(NextOrigemDocumento Origem, const QString& sReference, const QString& sReason,
                                       TipoPrecoNext TipoPreco, const QString& sTipoDoc, const QString& sSector,
                                       int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
                                       const QString& sVossoNumDoc, double dDescCabecalho, const QString& sData,
                                       const QString& sObs, bool bIvaIncluido, const QString& sRegimeIva,
                                       const QString& sVendedor, const VBA::BoundedArray<QString>& sArtigo,
                                       const VBA::BoundedArray<QString>& sNome, const VBA::BoundedArray<double>& dQuant,
                                       const VBA::BoundedArray<double>& dPrUnit, const VBA::BoundedArray<QString>& sNotas,
                                       const VBA::BoundedArray<QString>& sArm, const VBA::BoundedArray<double>& dDesc,
                                       const VBA::BoundedArray<QString>& sDescComp,
                                       const std::shared_ptr<cDocLotes>& oLotes, KeyDocumNext& utNxtDocKey,
                                       NextError& utNextError);
    bool DocNotaCreditoInserirMultiArmAuto(NextOrigemDocumento Origem, const QString& sReference, const QString& sReason,
                                           TipoPrecoNext TipoPreco, const QString& sTipoDoc, const QString& sSector,
                                           int16_t iSerie, const QString& sTerceiro, const QString& sProcesso,
                                           const QString& sVossoNumDoc, double dDescCabecalho, const QString& sData,
                                           const QString& sObs, bool bIvaIncluido, const QString& sRegimeIva,
                                           const QString& sVendedor, const VBA::BoundedArray<QString>& sArtigo,
                                           const VBA::BoundedArray<QString>& sNome,
                                           const VBA::BoundedArray<double>& dQuant,
                                           const VBA::BoundedArray<double>& dPrUnit,
                                           const VBA::BoundedArray<QString>& sNotas,
                                           const VBA::BoundedArray<QString>& sArm,
                                           const VBA::BoundedArray<double>& dDesc,
                                           const VBA::BoundedArray<QString>& sDescComp,
                                           const std::shared_ptr<cDocLotes>& oLotes,
                                           const QString& sManualExternalSerie,
                                           const QString& sManualExternalInvoiceNo, KeyDocumNext& utNxtDocKey,
                                           NextError& utNextError);

    // --- an existing document copied under another type and series, or removed (DocGenClonar.cpp)
    bool DocGenClonarComo(NextOrigemDocumento Origem, KeyDocumNext& utNxtOrigDocKey, KeyDocumNext& utNxtDestDocKey,
                          const QString& sData, NextError& utNextError);
    bool DocGenRemover(NextOrigemDocumento Origem, KeyDocumNext& utNxtDocKey, NextError& utNextError);

    // --- an existing document replaced under the same key (DocGenAlterar.cpp): the new
    // contents are validated before the old document goes, the old ones are put back when the
    // new insert is refused after all, and the series counter is written back.
    bool DocGenAlterar(NextOrigemDocumento Origem, const QString& sTipoDoc, const QString& sSector, int16_t iSerie,
                       const QString& sTerceiro, const QString& sProcesso, const QString& sVossoNumDoc,
                       const QString& sData, const QString& sObs, const QString& sArm,
                       const VBA::BoundedArray<QString>& sArtigo, const VBA::BoundedArray<QString>& sNome,
                       const VBA::BoundedArray<double>& dQuant, const VBA::BoundedArray<double>& dPrUnit,
                       const VBA::BoundedArray<QString>& sNotas, KeyDocumNext& utNxtDocKey, NextError& utNextError);

    // --- stock movement documents: one ERP document per call from a warehouse typing, lines
    // 1..UBound of the article array (a 16-bit counter: 32767 lines or more overflow), lots
    // after all lines; validated and inserted through the finaliser with origin NaoAplicavel.
    // True when inserted, False on a refusal (utNextError filled); other failures raise
    // "DAL_Next: " + the operation. The two entries and the two exits write the API error log
    // while it is on. Each clears the four line flags once its lines are built.
    using TextArray = VBA::BoundedArray<QString>;
    using NumberArray = VBA::BoundedArray<double>;
    using LotsPtr = std::shared_ptr<cDocLotes>;
    bool MovEntradaProducaoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                 QString& sProcesso, TextArray& sArt, NumberArray& dQuant, NumberArray& dPrUni,
                                 KeyDocumNext& utNxtDocKey, NextError& utNextError);
    bool MovEntradaProdMultiArmCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                     QString& sProcesso, TextArray& sArt, NumberArray& dQuant, NumberArray& dPrUni,
                                     TextArray& sArm, const LotsPtr& oLotes, KeyDocumNext& utNxtDocKey,
                                     NextError& utNextError);
    bool MovEntradaFornecedorCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                   QString& sFornecedor, QString& sProcesso, QString& sVossoNDoc, TextArray& sArt,
                                   NumberArray& dQuant, NumberArray& dPrUni, KeyDocumNext& utNxtDocKey,
                                   NextError& utNextError);
    bool MovSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                QString& sProcesso, TextArray& sArtigos, NumberArray& dQuant, NumberArray& dPrUni,
                                const LotsPtr& oLotes, KeyDocumNext& utNxtDocKey, NextError& utNextError);
    bool MovSaidaConsMultiArmCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                   QString& sProcesso, TextArray& sArtigos, NumberArray& dQuant, NumberArray& dPrUni,
                                   TextArray& sArm, const LotsPtr& oLotes, KeyDocumNext& utNxtDocKey,
                                   NextError& utNextError);
    // A text line follows article i when sSerie(i) is not empty; Validar is never called.
    bool MovGuiaRemessaCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                             QString& sCliente, QString& sProcesso, TextArray& sArt, TextArray& sSerie,
                             NumberArray& dQuant, NumberArray& dPrUni, KeyDocumNext& utNxtDocKey, NextError& utNextError);
    // After an insert, QTDSID of each returned lot's ARTLOT row (uArm's warehouse) drops by the
    // lot's quantity; a refused return changes no lot.
    bool MovDevolucaoSaidaDeConsumoCriar(TipoPrecoNext TipoPreco, TipificacaoTransf& utTipif, TipificacaoArmazem& uArm,
                                         QString& sProcesso, TextArray& sArtigos, NumberArray& dQuant,
                                         NumberArray& dPrUni, const LotsPtr& oLotes, KeyDocumNext& utNxtDocKey,
                                         NextError& utNextError);
    // A sales quotation: the caller's type, sector, series, customer and origin; a complement
    // text line first (only with lines), text lines where sDes(i) is filled.
    bool MovOrcamentoVendaInserir(NextOrigemDocumento Origem, TipoPrecoNext TipoPreco, QString& sTipoDoc,
                                  QString& sSector, int16_t& iSerie, QString& sTerceiro, QString& sProcesso,
                                  const QString& sComplem, const QString& sVossoNumDoc, const QString& sObs,
                                  QString& sArm, TextArray& sArt, NumberArray& dQnt, NumberArray& dPrc, TextArray& sDes,
                                  TextArray& sNome, NumberArray& dDesconto, KeyDocumNext& utNxtDocKey,
                                  NextError& utNextError);

    // --- production orders (stored procedures; True or raised)
    // DataIn Empty or Null sends a null Data.
    bool GetPreSelecionadas(FiltrosOrdensFabricoPreSel utTipo, ADODB::RecordsetPtr& rsOrdFab,
                            const VBA::Variant& DataIn = {});
    bool Ordens_TrocaSequencia(int32_t lOrdem1, int32_t lOrdem2);
    // --- print copies in IMPRESSA: register copies 1..iNumVia (CHAVE 987654 + copy) or delete
    // the user's copies of the document. False when the database or the data-access object
    // fails or does not open the recordset; nothing is reported.
    bool SetNumVias(bool bCriar, int32_t lKey, const QString& sUt, const QString& sTpDoc, int16_t iAno, int16_t iSerie,
                    int32_t lNumDoc, int16_t iNumVia);
    // --- empty recordsets shaped like DOCGCCAB (from the database catalog), DOCGCLIN and
    // LOTEMOVS (+ ARTLOT.DTAENTRA); a new one on every read. Errors pass unchanged.
    ADODB::RecordsetPtr TemplateCabecalho();
    ADODB::RecordsetPtr TemplateLinhas();
    ADODB::RecordsetPtr TemplateLotes();
    // 1 when the TPDOC row of the code has ENTIDADE > 2 and AREAG = 4, else 0.
    int32_t pTipoMovimento(const QString& sTipoDoc);
    // --- one document from the current record of rsDocs, every record of rsLinhas and of
    // rsLotes; NNUMDOC of rsDocs gets the number on success. No flag, no log, no source added.
    bool Inserir(NextOrigemDocumento Origem, ADODB::RecordsetPtr& rsDocs, ADODB::RecordsetPtr& rsLinhas,
                 ADODB::RecordsetPtr& rsLotes, KeyDocumNext& utNxtDocKey, NextError& utNextError);

    // The client's data-access object (nullptr before one is given).
    std::shared_ptr<VeltrixDataAccess::CDataAccess> dataAccess() const { return m_dataAccess; }
    // The pending-documents list of a client-side transaction (nullptr when none is open).
    std::shared_ptr<coDoclPendentes>& pendentes() { return m_pendentes; }

private:
    struct StockDoc;
    bool stockDocument(const StockDoc& doc);
    void TemplateCriar(const QString& sTabela, ADODB::RecordsetPtr& rs);
    // Validar, then Inserir only when it gave 0; the last answer (0 = both done).
    static int32_t validateAndInsert(const VBA::Variant& object);

    bool removeByKey(NextOrigemDocumento Origem, KeyDocumNext& key, NextError& e, bool readErrorToo);

    std::shared_ptr<coDoclPendentes> m_pendentes;
    std::optional<NextError> m_cancelRefusal;
    VBA::Variant m_baseNext = VBA::Variant::Nothing();
    VBA::Variant m_parametros = VBA::Variant::Nothing();
    std::shared_ptr<VeltrixDataAccess::CDataAccess> m_dataAccess;
    VBA::Variant m_dataAccessVariant = VBA::Variant::Nothing();
    bool m_ligaContabilidade = false;
    bool m_usaDescricao = false, m_usaPrecoUnitario = false, m_usaDescontoLinha = false, m_usaDescontoLinhaComposto = false;
    QString m_logFolder;
    bool m_usaLogQuarnel = false;
};

// Fills a NextError from an ERP object's UltimoErro and UltimaMensagem.
void fillNextError(const VBA::Variant& object, NextError& e);

} // namespace VeltrixNextApi
