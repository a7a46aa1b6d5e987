#pragma once
// The vocabulary of Veltrix.NextApi: document origins, price types, warehouse document typings,
// production-order filters, document keys and ERP errors. Records are passed by reference, so
// an operation reads and fills them in place. A successful operation never clears a NextError.
#include <QString>
#include <cstdint>

namespace VeltrixNextApi {

// The origin written into an ERP document's Origem before the ERP validates it.
enum NextOrigemDocumento : int32_t {
    NaoIndicado = 0,
    NaoAplicavel = 1,
    Finalizado = 2,
    Preparacao = 3,
};

// The price basis handed to the ERP header TipoPreco (declared in this order: the fourth is 6).
enum TipoPrecoNext : int32_t {
    tpDefault = 0,
    tpUltimaEntrada = 1,
    tpCustoMedioFixo = 2,
    tpCustoMedioFlutuante = 6,
    tpStandard = 3,
    tpManual = 4,
    tpFichaComposicao = 5,
};

enum QuandoCriaTransferencia : int32_t {
    CriaNaCriacao = 0,
    CriaNoInicio = 1,
};

// Which pre-selected production orders to list; handed unchanged to the procedure's Tipo.
enum FiltrosOrdensFabricoPreSel : int32_t {
    PRESEL_ORDFAB_TODAS = 0,
    PRESEL_ORDFAB_ACTIVAS = 1,
    PRESEL_ORDFAB_PRONTAS = 2,
    PRESEL_ORDFAB_CANCELADAS = 3,
    PRESEL_ORDFAB_EMFABRICO = 4,
    PRESEL_ORDFAB_NOVAS = 5,
    PRESEL_ORDFAB_CALENDARIZADAS = 6,
    PRESEL_ORDFAB_APAGADAS = 7,
};

// The document typing of one warehouse.
struct TipificacaoArmazem {
    QString Armazem;
    QString Sector;
    QString DocTransf;
    int16_t SerieTransf = 0;
    QString DocSaidaCons;
    int16_t SerieSaidaCons = 0;
    QString DocEntProd;
    int16_t SerieEntProd = 0;
    QString DocGuiaEntFornecedor;
    int16_t SerieGuiaEntFornecedor = 0;
    QString DocGuiaRemessa;
    int16_t SerieGuiaRemessa = 0;
    QString DocDevolConsumo;
    int16_t SerieDevolConsumo = 0;
};

// The typings of the three warehouses of a production flow and the documents' common values.
struct TipificacaoTransf {
    TipificacaoArmazem ArmMatPrima;
    TipificacaoArmazem ArmFabrico;
    TipificacaoArmazem ArmAcabados;
    QString Data;
    int16_t Ano = 0;
    QString Moeda;
    int16_t TipoPreco = 0;
    QuandoCriaTransferencia CriaTransf = CriaNaCriacao;
};

// The key of one ERP commercial document; the ERP's Ler takes sTpDoc, lNumDoc, iSerie, iAno.
struct KeyDocumNext {
    int16_t iAno = 0;
    QString sTpDoc;
    int16_t iSerie = 0;
    int32_t lNumDoc = 0;
};

// The last refusal of the ERP: the object's UltimoErro and UltimaMensagem.
struct NextError {
    int32_t lUltimoErro = 0;
    QString sTextoErro;
};

// The class that publishes the types; it has no members and clients cannot create it.
class Enum_Next {
    Enum_Next() = delete;
};

} // namespace VeltrixNextApi
