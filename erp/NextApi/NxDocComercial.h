/*
 * Keeps a commercial document in memory as ordinary objects and exchanges it with the ERP only
 * while an operation runs. Callers fill the header and lines through the shared pointers the
 * record hands out, then insert; or they read a document, which replaces both objects, and look at
 * the result. Line numbers serve as collection keys, while iteration goes by position. After an
 * operation answers False, the stored error has to be read before the next operation clears it.
 */
#pragma once
// One ERP commercial document as a plain record: NxDocComercial with its header
// (NxDocComercialCab) and its lines (NxDocComercialLinhas of NxDocComercialLin).
//
// Ler, Inserir and Remover each make their own ERP document through the object factory, copy
// between it and the record, run the ERP action and release it. A refusal is a False answer
// whose number and message UltimoErro gives (-1 and "" when there is none); any other failure
// is raised again with the source "NxDocComercial::" + the member's name.
#include "Collection.h"
#include "Currency.h"
#include "Enum_Next.h"
#include "Lotes.h"
#include "Variant.h"
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace VeltrixNextApi {

// The header. Dates and times are plain texts: today as "dd-mm-yyyy" and now as "hh:mm:ss",
// each taken once when the header is made.
class NxDocComercialCab : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 Origem READ OrigemValue WRITE setOrigemValue)
    Q_PROPERTY(bool IvaIncluido READ IvaIncluido WRITE setIvaIncluido)
    Q_PROPERTY(qint16 TipoPreco READ TipoPreco WRITE setTipoPreco)
    Q_PROPERTY(QString VossoNoDocumento READ VossoNoDocumento WRITE setVossoNoDocumento)
    Q_PROPERTY(QString Vendedor READ Vendedor WRITE setVendedor)
    Q_PROPERTY(QString TipoDocumento READ TipoDocumento WRITE setTipoDocumento)
    Q_PROPERTY(QString Terceiro READ Terceiro WRITE setTerceiro)
    Q_PROPERTY(qint16 Serie READ Serie WRITE setSerie)
    Q_PROPERTY(QString Sector READ Sector WRITE setSector)
    Q_PROPERTY(QString Processo READ Processo WRITE setProcesso)
    Q_PROPERTY(QString Observacoes READ Observacoes WRITE setObservacoes)
    Q_PROPERTY(QString NumeroContribuinte READ NumeroContribuinte WRITE setNumeroContribuinte)
    Q_PROPERTY(qint32 NossoNumeroDocumento READ NossoNumeroDocumento WRITE setNossoNumeroDocumento)
    Q_PROPERTY(QString Moeda READ Moeda WRITE setMoeda)
    Q_PROPERTY(QString LocalDescarga READ LocalDescarga WRITE setLocalDescarga)
    Q_PROPERTY(QString LocalCarga READ LocalCarga WRITE setLocalCarga)
    Q_PROPERTY(QString HoraDescarga READ HoraDescarga WRITE setHoraDescarga)
    Q_PROPERTY(QString HoraCarga READ HoraCarga WRITE setHoraCarga)
    Q_PROPERTY(QString DataVencimento READ DataVencimento WRITE setDataVencimento)
    Q_PROPERTY(QString DataDescarga READ DataDescarga WRITE setDataDescarga)
    Q_PROPERTY(QString DataCarga READ DataCarga WRITE setDataCarga)
    Q_PROPERTY(QString DataAprovacao READ DataAprovacao WRITE setDataAprovacao)
    Q_PROPERTY(QString Data READ Data WRITE setData)
    Q_PROPERTY(qint16 Ano READ Ano WRITE setAno)
public:
    NxDocComercialCab();

    // Ler does not fetch this value: the header it creates starts at NaoIndicado. Inserir sends
    // whatever stands here, so a caller sets it before inserting.
    NextOrigemDocumento Origem() const { return m_origem; }
    void setOrigem(NextOrigemDocumento v) { m_origem = v; }
    // A bool here but -1 or 0 on the ERP side; the record's header copies translate in both
    // directions.
    bool IvaIncluido() const { return m_ivaIncluido; }
    void setIvaIncluido(bool v) { m_ivaIncluido = v; }
    // The Currency values have no Q_PROPERTY, so they are reached through these C++ accessors and
    // not by property name.
    VBA::Currency DescontoCabecalho() const { return m_descontoCabecalho; }
    void setDescontoCabecalho(VBA::Currency v) { m_descontoCabecalho = v; }
    VBA::Currency DescontoCabValor() const { return m_descontoCabValor; }
    void setDescontoCabValor(VBA::Currency v) { m_descontoCabValor = v; }
    int16_t TipoPreco() const { return m_tipoPreco; }
    void setTipoPreco(int16_t v) { m_tipoPreco = v; }
    VBA::Currency ComissaoVendedor() const { return m_comissaoVendedor; }
    void setComissaoVendedor(VBA::Currency v) { m_comissaoVendedor = v; }
    QString VossoNoDocumento() const { return m_vossoNoDocumento; }
    void setVossoNoDocumento(const QString& v) { m_vossoNoDocumento = v; }
    QString Vendedor() const { return m_vendedor; }
    void setVendedor(const QString& v) { m_vendedor = v; }
    QString TipoDocumento() const { return m_tipoDocumento; }
    void setTipoDocumento(const QString& v) { m_tipoDocumento = v; }
    QString Terceiro() const { return m_terceiro; }
    void setTerceiro(const QString& v) { m_terceiro = v; }
    int16_t Serie() const { return m_serie; }
    void setSerie(int16_t v) { m_serie = v; }
    QString Sector() const { return m_sector; }
    void setSector(const QString& v) { m_sector = v; }
    QString Processo() const { return m_processo; }
    void setProcesso(const QString& v) { m_processo = v; }
    QString Observacoes() const { return m_observacoes; }
    void setObservacoes(const QString& v) { m_observacoes = v; }
    QString NumeroContribuinte() const { return m_numeroContribuinte; }
    void setNumeroContribuinte(const QString& v) { m_numeroContribuinte = v; }
    // The ERP calls this field NossoNoDocumento. It is 0 in a new header, is filled by Ler and by
    // a successful Inserir, and is part of the key Remover uses.
    int32_t NossoNumeroDocumento() const { return m_nossoNumeroDocumento; }
    void setNossoNumeroDocumento(int32_t v) { m_nossoNumeroDocumento = v; }
    QString Moeda() const { return m_moeda; }
    void setMoeda(const QString& v) { m_moeda = v; }
    QString LocalDescarga() const { return m_localDescarga; }
    void setLocalDescarga(const QString& v) { m_localDescarga = v; }
    QString LocalCarga() const { return m_localCarga; }
    void setLocalCarga(const QString& v) { m_localCarga = v; }
    QString HoraDescarga() const { return m_horaDescarga; }
    void setHoraDescarga(const QString& v) { m_horaDescarga = v; }
    QString HoraCarga() const { return m_horaCarga; }
    void setHoraCarga(const QString& v) { m_horaCarga = v; }
    QString DataVencimento() const { return m_dataVencimento; }
    void setDataVencimento(const QString& v) { m_dataVencimento = v; }
    QString DataDescarga() const { return m_dataDescarga; }
    void setDataDescarga(const QString& v) { m_dataDescarga = v; }
    QString DataCarga() const { return m_dataCarga; }
    void setDataCarga(const QString& v) { m_dataCarga = v; }
    QString DataAprovacao() const { return m_dataAprovacao; }
    void setDataAprovacao(const QString& v) { m_dataAprovacao = v; }
    // Dates and hours are stored as given, with no check of their form. A text in another layout
    // is accepted here and goes to the ERP unchanged on Inserir.
    QString Data() const { return m_data; }
    void setData(const QString& v) { m_data = v; }
    int16_t Ano() const { return m_ano; }
    void setAno(int16_t v) { m_ano = v; }

private:
    // This pair exists for the Q_PROPERTY, which shows the enum as a qint32. The setter casts
    // without a range check, so a number outside the enum's named values is stored as it is.
    qint32 OrigemValue() const { return m_origem; }
    void setOrigemValue(qint32 v) { m_origem = NextOrigemDocumento(v); }

    NextOrigemDocumento m_origem = NaoIndicado;
    bool m_ivaIncluido = false;
    VBA::Currency m_descontoCabecalho, m_descontoCabValor, m_comissaoVendedor;
    // Price type starts at 1, while series and year start at 0. The year is not derived from
    // today's date, so the caller has to set it before Inserir or Remover.
    int16_t m_tipoPreco = 1, m_serie = 0, m_ano = 0;
    int32_t m_nossoNumeroDocumento = 0;
    // These start empty, and the constructor then fills the currency, the dates and the hours. The
    // others stay empty until set or read.
    QString m_vossoNoDocumento, m_vendedor, m_tipoDocumento, m_terceiro, m_sector, m_processo, m_observacoes,
        m_numeroContribuinte, m_moeda, m_localDescarga, m_localCarga, m_horaDescarga, m_horaCarga, m_dataVencimento,
        m_dataDescarga, m_dataCarga, m_dataAprovacao, m_data;
};

// One line: Factor 1, every other number 0, every text empty.
class NxDocComercialLin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString VossoLote READ VossoLote WRITE setVossoLote)
    Q_PROPERTY(QString Unidade READ Unidade WRITE setUnidade)
    Q_PROPERTY(qint16 TipoDeLinha READ TipoDeLinha WRITE setTipoDeLinha)
    Q_PROPERTY(QString NumeroSerie READ NumeroSerie WRITE setNumeroSerie)
    Q_PROPERTY(qint16 NumeroDaLinha READ NumeroDaLinha WRITE setNumeroDaLinha)
    Q_PROPERTY(qint16 LinhaAnulada READ LinhaAnulada WRITE setLinhaAnulada)
    Q_PROPERTY(qint32 IvaLinhas READ IvaLinhas WRITE setIvaLinhas)
    Q_PROPERTY(QString Descritor READ Descritor WRITE setDescritor)
    Q_PROPERTY(QString DescricaoRTF READ DescricaoRTF WRITE setDescricaoRTF)
    Q_PROPERTY(QString Descricao READ Descricao WRITE setDescricao)
    Q_PROPERTY(QString Artigo READ Artigo WRITE setArtigo)
    Q_PROPERTY(QString Armazem READ Armazem WRITE setArmazem)
public:
    // As in the header, the Currency values of a line, including price, quantity and factor, are
    // open to C++ callers only and not to the property system.
    VBA::Currency DescontoValor() const { return m_descontoValor; }
    void setDescontoValor(VBA::Currency v) { m_descontoValor = v; }
    VBA::Currency TaxaDesconto() const { return m_taxaDesconto; }
    void setTaxaDesconto(VBA::Currency v) { m_taxaDesconto = v; }
    QString VossoLote() const { return m_vossoLote; }
    void setVossoLote(const QString& v) { m_vossoLote = v; }
    QString Unidade() const { return m_unidade; }
    void setUnidade(const QString& v) { m_unidade = v; }
    int16_t TipoDeLinha() const { return m_tipoDeLinha; }
    void setTipoDeLinha(int16_t v) { m_tipoDeLinha = v; }
    VBA::Currency TaxaIVA() const { return m_taxaIVA; }
    void setTaxaIVA(VBA::Currency v) { m_taxaIVA = v; }
    VBA::Currency Quantidade() const { return m_quantidade; }
    void setQuantidade(VBA::Currency v) { m_quantidade = v; }
    VBA::Currency PrecoUnitario() const { return m_precoUnitario; }
    void setPrecoUnitario(VBA::Currency v) { m_precoUnitario = v; }
    QString NumeroSerie() const { return m_numeroSerie; }
    void setNumeroSerie(const QString& v) { m_numeroSerie = v; }
    int16_t NumeroDaLinha() const { return m_numeroDaLinha; }
    // Changes the number on the line alone. The collection still finds the line under the number
    // it was added with: a line added as 4 and set to 9 answers to key "4", yet Inserir sends 9.
    void setNumeroDaLinha(int16_t v) { m_numeroDaLinha = v; }
    int16_t LinhaAnulada() const { return m_linhaAnulada; }
    void setLinhaAnulada(int16_t v) { m_linhaAnulada = v; }
    int32_t IvaLinhas() const { return m_ivaLinhas; }
    void setIvaLinhas(int32_t v) { m_ivaLinhas = v; }
    VBA::Currency Factor() const { return m_factor; }
    void setFactor(VBA::Currency v) { m_factor = v; }
    QString Descritor() const { return m_descritor; }
    void setDescritor(const QString& v) { m_descritor = v; }
    QString DescricaoRTF() const { return m_descricaoRTF; }
    void setDescricaoRTF(const QString& v) { m_descricaoRTF = v; }
    QString Descricao() const { return m_descricao; }
    void setDescricao(const QString& v) { m_descricao = v; }
    QString Artigo() const { return m_artigo; }
    void setArtigo(const QString& v) { m_artigo = v; }
    QString Armazem() const { return m_armazem; }
    void setArmazem(const QString& v) { m_armazem = v; }

private:
    VBA::Currency m_descontoValor, m_taxaDesconto, m_taxaIVA, m_quantidade, m_precoUnitario;
    // Starts at one instead of the zero of the other amounts, so a line whose caller sets no
    // factor goes to the ERP with 1.
    VBA::Currency m_factor = VBA::Currency::fromLong(1);
    int16_t m_tipoDeLinha = 0, m_numeroDaLinha = 0, m_linhaAnulada = 0;
    int32_t m_ivaLinhas = 0;
    QString m_vossoLote, m_unidade, m_numeroSerie, m_descritor, m_descricaoRTF, m_descricao, m_artigo, m_armazem;
};

// The lines in the order of adding, each stored under its line number in decimal digits.
// Add fails with 457 for a number in use (nothing stored) and 6 when Count + 1 passes 16 bits;
// Item and Remove take a position from 1 or a key (9 and 5 when absent).
class NxDocComercialLinhas : public QObject {
    Q_OBJECT
public:
    // Removes the lines from the collection. A line a caller still holds through its own shared
    // pointer lives on.
    ~NxDocComercialLinhas() override;
    std::shared_ptr<NxDocComercialLin> Add(const QString& Armazem, const QString& Artigo, VBA::Currency PrecoUnitario,
                                           VBA::Currency Quantidade, int16_t Linha = -1);
    // Position and key can name different lines. If the first line added was numbered 10, position
    // 1 and key "10" reach the same line, while position 10 needs ten lines to exist.
    std::shared_ptr<NxDocComercialLin> Item(const VBA::Variant& vntIndexKey) const;
    std::shared_ptr<NxDocComercialLin> operator[](const VBA::Variant& vntIndexKey) const { return Item(vntIndexKey); }
    int32_t Count() const { return m_items.Count(); }
    void Remove(const VBA::Variant& vntIndexKey);

    using const_iterator = CollectionIterator<NxDocComercialLinhas, NxDocComercialLin>;
    // Iteration uses positions, so lines come in the order of adding and not by number. With three
    // lines it runs from 1 to the end mark 4; an empty collection has both at 1 and the loop does
    // not start.
    const_iterator begin() const { return {this, 1}; }
    // The end mark is taken from the count at the time of the call. Adding or removing lines
    // inside a range loop does not update it, so change the collection outside the loop.
    const_iterator end() const { return {this, Count() + 1}; }

private:
    void LinhasLimpar();
    // Holds shared pointers to the lines, wrapped as Variants; a QObject cannot be copied, so the
    // pointer Add returned and the one Item gives lead to the same line.
    VBA::Collection m_items;
};

// Owns the current header and lines together with the last refusal. No ERP object is kept between
// calls, so edits to the record reach the ERP only through Inserir, and changes made in the ERP
// show only after another Ler.
class NxDocComercial : public QObject {
    Q_OBJECT
public:
    NxDocComercial();
    ~NxDocComercial() override;

    // Ler and Remover put new objects in place when they succeed. A pointer taken before such a
    // call still works but shows the old lines, so fetch it again afterwards; Inserir keeps the
    // same objects.
    std::shared_ptr<NxDocComercialLinhas> Linhas() const { return m_linhas; }
    std::shared_ptr<NxDocComercialCab> Cab() const { return m_cab; }
    // False means the ERP refused and the record is as before; ask UltimoErro for the reason.
    // Failures of other kinds arrive as exceptions, so a caller has to handle both.
    Q_INVOKABLE bool Ler(const QString& Tipodoc, int32_t Numdoc, int16_t Serie, int16_t Ano);
    Q_INVOKABLE bool Inserir();
    // The document removed is the one the header names at that moment. Changing type, number,
    // series or year after Ler therefore aims this at another document.
    Q_INVOKABLE bool Remover();
    Q_INVOKABLE void UltimoErro(qint32& lNumErro, QString& sTextoErro) const;

private:
    void ErroLimpar();
    // The four copy helpers work on an ERP document owned by the calling member and do not release
    // it. The Load pair replaces the record's objects, and the Set pair only reads them.
    void pCabecalhoLoad(const VBA::Variant& oDoc);
    void pCabecalhoSet(const VBA::Variant& oDoc);
    void pLinhasLoad(const VBA::Variant& oDoc);
    void pLinhasSet(const VBA::Variant& oDoc);
    void refused(const VBA::Variant& oDoc);

    std::shared_ptr<NxDocComercialCab> m_cab;
    std::shared_ptr<NxDocComercialLinhas> m_linhas;
    // Starts at -1, so UltimoErro can be asked before any operation has run and reports no error.
    int32_t m_erroNumero = -1;
    QString m_erroTexto;
};

} // namespace VeltrixNextApi
