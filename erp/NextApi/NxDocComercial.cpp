// The commercial document record: header defaults, the keyed line collection, and the copies
// between the record and an ERP document made for one member.
#include "NxDocComercial.h"
#include "DalTrap.h"
#include "Clock.h"
#include "VbError.h"
#include "modErrorHandling.h"
#include <QDate>
#include <QTime>

namespace VeltrixNextApi {

namespace {

// Runs `f`, raising any error again with the source "NxDocComercial::" + member.
template <class F> auto recordTrapped(const char* member, F&& f) -> decltype(f())
{
    // The return type follows f, so the same wrapper serves members that answer bool and those
    // that answer nothing. Exceptions other than VBA::Error pass through unchanged.
    try {
        return f();
    } catch (const VBA::Error& e) {
        // Number and description survive, but the source is replaced at each level. An error
        // inside pLinhasLoad called by Ler is first marked NxDocComercial::pLinhasLoad, then
        // leaves as NxDocComercial::Ler, so callers see the outermost member.
        VBA::Raise(e.Number(), QStringLiteral("NxDocComercial::") + QLatin1String(member), e.Description());
    }
}

QString lineKey(int32_t number) { return QString::number(number); }

// Holds the ERP document of one member and lets it go on every way out.
struct ErpDocument {
    // Created with the struct itself, so a factory failure raises before the member has touched
    // the record. The release in the destructor covers a normal return, a refusal and a raised
    // error alike.
    VBA::Variant object = NxtObjectoCriar(detail::documentClass());
    ~ErpDocument() { object = VBA::Variant::Nothing(); }
};
} // namespace

// All five dates share one reading of the clock and both hours share another, so a new header is
// consistent within itself. pCabecalhoLoad later overwrites these defaults with the ERP's values.
NxDocComercialCab::NxDocComercialCab()
{
    const QString today = clock::todayText();
    const QString now = clock::timeText();
    m_data = m_dataAprovacao = m_dataCarga = m_dataDescarga = m_dataVencimento = today;
    m_horaCarga = m_horaDescarga = now;
    m_moeda = QStringLiteral("EUR");
}

NxDocComercialLinhas::~NxDocComercialLinhas() { LinhasLimpar(); }

void NxDocComercialLinhas::LinhasLimpar()
{
    // Runs from the back because removing a position moves the later ones down. With three lines
    // it removes 3, 2, 1; counting upwards would skip the line that slid into the freed place.
    for (int i = m_items.Count(); i >= 1; --i) m_items.Remove(i);
}

// The line is filled completely before it is stored, so a failure on the way leaves the collection
// as it was. The returned pointer is the stored line itself, which lets pLinhasLoad set the
// remaining fields after the call.
std::shared_ptr<NxDocComercialLin> NxDocComercialLinhas::Add(const QString& Armazem, const QString& Artigo,
                                                             VBA::Currency PrecoUnitario, VBA::Currency Quantidade,
                                                             int16_t Linha)
{
    auto line = std::make_shared<NxDocComercialLin>();
    line->setArmazem(Armazem);
    line->setArtigo(Artigo);
    line->setPrecoUnitario(PrecoUnitario);
    line->setQuantidade(Quantidade);
    // Held in 32 bits so that the automatic number can be compared with the 16-bit limit before it
    // is narrowed. With 32767 lines present, the next would be 32768 and raises overflow.
    int32_t number = Linha;
    if (Linha == -1) {
        number = Count() + 1;
        if (number > INT16_MAX) VBA::Raise(VBA::errOverflow);
    }
    line->setNumeroDaLinha(int16_t(number));
    // The key is fixed here. Changing NumeroDaLinha on the line afterwards does not move it to
    // another key.
    m_items.Add(VBA::Variant::fromObject(line), lineKey(number));
    return line;
}

std::shared_ptr<NxDocComercialLin> NxDocComercialLinhas::Item(const VBA::Variant& vntIndexKey) const
{
    return detail::itemOf<NxDocComercialLin>(m_items, vntIndexKey);
}

void NxDocComercialLinhas::Remove(const VBA::Variant& vntIndexKey) { detail::removeFrom(m_items, vntIndexKey); }

// Header and lines exist from construction on, and the members below replace them but do not clear
// them, so Cab() and Linhas() give a usable object for the life of the record.
NxDocComercial::NxDocComercial()
    : m_cab(std::make_shared<NxDocComercialCab>()), m_linhas(std::make_shared<NxDocComercialLinhas>())
{
    ErroLimpar();
}

NxDocComercial::~NxDocComercial()
{
    // Drops only this record's share. A caller that still holds a pointer from Cab() or Linhas()
    // keeps that object alive.
    m_cab.reset();
    m_linhas.reset();
    ErroLimpar();
}

void NxDocComercial::ErroLimpar()
{
    m_erroNumero = -1;
    m_erroTexto.clear();
}

// The answer lasts until the next Ler, Inserir or Remover, which clear it first. A raised error is
// not recorded here, so after one this still gives -1 and an empty text.
void NxDocComercial::UltimoErro(qint32& lNumErro, QString& sTextoErro) const
{
    lNumErro = m_erroNumero;
    sTextoErro = m_erroTexto;
}

// Has to run while the ERP document is still held, since the number and message are read from that
// object. The callers therefore call it before returning False.
void NxDocComercial::refused(const VBA::Variant& oDoc)
{
    m_erroNumero = VBA::CLng(erp::get(oDoc, QStringLiteral("UltimoErro")));
    m_erroTexto = VBA::CStr(erp::get(oDoc, QStringLiteral("UltimaMensagem")));
}

bool NxDocComercial::Ler(const QString& Tipodoc, int32_t Numdoc, int16_t Serie, int16_t Ano)
{
    return recordTrapped("Ler", [&] {
        ErroLimpar();
        ErpDocument doc;
        VBA::VariantArray args{Tipodoc, Numdoc, Serie, Ano};
        // Zero means the ERP accepted the action and any other value is a refusal. The record is
        // untouched until this test passes, so a refused read keeps the previous header and lines.
        const int32_t rc = erp::action(doc.object, QStringLiteral("Ler"), args);
        if (rc != 0) {
            refused(doc.object);
            return false;
        }
        // The header is replaced before the lines. If the line copy raises, the record already
        // carries the new header.
        pCabecalhoLoad(doc.object);
        pLinhasLoad(doc.object);
        return true;
    });
}

bool NxDocComercial::Inserir()
{
    return recordTrapped("Inserir", [&] {
        ErroLimpar();
        ErpDocument doc;
        // Header and lines must both be in the ERP document before Validar, which judges what has
        // been copied so far.
        pCabecalhoSet(doc.object);
        pLinhasSet(doc.object);
        int32_t rc = erp::action(doc.object, QStringLiteral("Validar"));
        // Runs only after Validar answered 0. Both steps share rc, so the test below reports
        // whichever of them refused.
        if (rc == 0) rc = erp::action(doc.object, QStringLiteral("Inserir"));
        if (rc != 0) {
            refused(doc.object);
            return false;
        }
        // Takes back the number the ERP document carries after the insert. If the record held 0
        // and the ERP shows 154, the header now says 154, and a later Remover can find the
        // document by it.
        m_cab->setNossoNumeroDocumento(
            VBA::CLng(erp::get(erp::get(doc.object, QStringLiteral("Cab")), QStringLiteral("NossoNoDocumento"))));
        return true;
    });
}

bool NxDocComercial::Remover()
{
    return recordTrapped("Remover", [&] {
        ErroLimpar();
        ErpDocument doc;
        VBA::VariantArray args{m_cab->TipoDocumento(), m_cab->NossoNumeroDocumento(), m_cab->Serie(), m_cab->Ano()};
        // The new ERP document has to be positioned on the stored one before it can be removed.
        // The key is type, number, series and year from the header, in the same order as in Ler,
        // and nothing is copied into the record.
        int32_t rc = erp::action(doc.object, QStringLiteral("Ler"), args);
        if (rc == 0) rc = erp::action(doc.object, QStringLiteral("Remover"));
        if (rc != 0) {
            refused(doc.object);
            return false;
        }
        // After a removal the record starts afresh, with today's dates and no lines. On a refusal
        // it keeps its contents, so the caller can look at the error and try again.
        m_cab = std::make_shared<NxDocComercialCab>();
        m_linhas = std::make_shared<NxDocComercialLinhas>();
        return true;
    });
}

void NxDocComercial::pCabecalhoLoad(const VBA::Variant& oDoc)
{
    recordTrapped("pCabecalhoLoad", [&] {
        // A fresh header keeps values of an earlier document from showing through. Fields not read
        // below, such as Origem, stand at their defaults.
        m_cab = std::make_shared<NxDocComercialCab>();
        const VBA::Variant cab = erp::get(oDoc, QStringLiteral("Cab"));
        auto text = [&](const char* name) { return VBA::CStr(erp::get(cab, QLatin1String(name))); };
        auto money = [&](const char* name) { return VBA::CCur(erp::get(cab, QLatin1String(name))); };
        auto small = [&](const char* name) { return VBA::CInt(erp::get(cab, QLatin1String(name))); };
        NxDocComercialCab& c = *m_cab;
        c.setAno(small("Ano"));
        c.setComissaoVendedor(money("ComissaoVendedor"));
        c.setData(text("Data"));
        c.setDataAprovacao(text("DataAprovacao"));
        c.setDataCarga(text("DataCarga"));
        c.setDataDescarga(text("DataDescarga"));
        c.setDataVencimento(text("DataVencimento"));
        c.setDescontoCabecalho(money("DescontoCabecalho"));
        c.setDescontoCabValor(money("DescontoCabValor"));
        c.setHoraCarga(text("HoraCarga"));
        c.setHoraDescarga(text("HoraDescarga"));
        c.setLocalCarga(text("LocalCarga"));
        c.setLocalDescarga(text("LocalDescarga"));
        c.setMoeda(text("Moeda"));
        c.setNossoNumeroDocumento(VBA::CLng(erp::get(cab, QStringLiteral("NossoNoDocumento"))));
        c.setNumeroContribuinte(text("NumeroContribuinte"));
        c.setObservacoes(text("Observacoes"));
        c.setProcesso(text("Processo"));
        c.setSector(text("Sector"));
        c.setSerie(small("Serie"));
        c.setTerceiro(text("Terceiro"));
        c.setTipoDocumento(text("TipoDocumento"));
        c.setTipoPreco(small("TipoPreco"));
        c.setVendedor(text("Vendedor"));
        c.setVossoNoDocumento(text("VossoNoDocumento"));
        // Only -1, the Visual Basic value of True, counts as included; 0 and also 1 read as False.
        // pCabecalhoSet writes the same -1 or 0.
        c.setIvaIncluido(VBA::CLng(erp::get(cab, QStringLiteral("IvaIncluido"))) == -1);
    });
}

void NxDocComercial::pCabecalhoSet(const VBA::Variant& oDoc)
{
    recordTrapped("pCabecalhoSet", [&] {
        const VBA::Variant cab = erp::get(oDoc, QStringLiteral("Cab"));
        auto put = [&](const char* name, const VBA::Variant& v) { erp::let(cab, QLatin1String(name), v); };
        const NxDocComercialCab& c = *m_cab;
        put("Ano", c.Ano());
        put("Data", c.Data());
        put("DataAprovacao", c.DataAprovacao());
        put("DataCarga", c.DataCarga());
        put("DataDescarga", c.DataDescarga());
        put("DataVencimento", c.DataVencimento());
        put("DescontoCabecalho", c.DescontoCabecalho());
        put("DescontoCabValor", c.DescontoCabValor());
        put("HoraCarga", c.HoraCarga());
        put("HoraDescarga", c.HoraDescarga());
        put("LocalCarga", c.LocalCarga());
        put("LocalDescarga", c.LocalDescarga());
        put("Moeda", c.Moeda());
        put("NossoNoDocumento", c.NossoNumeroDocumento());
        put("NumeroContribuinte", c.NumeroContribuinte());
        put("Observacoes", c.Observacoes());
        put("Processo", c.Processo());
        put("Sector", c.Sector());
        put("Serie", c.Serie());
        put("Terceiro", c.Terceiro());
        put("TipoDocumento", c.TipoDocumento());
        put("TipoPreco", c.TipoPreco());
        put("Vendedor", c.Vendedor());
        put("VossoNoDocumento", c.VossoNoDocumento());
        put("IvaIncluido", int16_t(c.IvaIncluido() ? -1 : 0));
        // Origem belongs to the ERP document itself rather than to its Cab, and goes over as a
        // plain 32-bit number.
        erp::let(oDoc, QStringLiteral("Origem"), int32_t(c.Origem()));
    });
}

void NxDocComercial::pLinhasLoad(const VBA::Variant& oDoc)
{
    recordTrapped("pLinhasLoad", [&] {
        // Starting from an empty collection frees every key; otherwise reading the same document
        // twice would meet its own line numbers.
        m_linhas = std::make_shared<NxDocComercialLinhas>();
        const VBA::Variant lines = erp::get(oDoc, QStringLiteral("Linhas"));
        const int32_t count = VBA::CLng(erp::get(lines, QStringLiteral("Count")));
        // ERP positions start at 1. The position and the line number are separate: two ERP lines
        // numbered 10 and 20 sit at positions 1 and 2 but get the keys "10" and "20".
        for (int32_t i = 1; i <= count; ++i) {
            VBA::VariantArray index{i};
            const VBA::Variant l = erp::get(lines, QStringLiteral("Item"), index);
            auto text = [&](const char* name) { return VBA::CStr(erp::get(l, QLatin1String(name))); };
            auto money = [&](const char* name) { return VBA::CCur(erp::get(l, QLatin1String(name))); };
            auto small = [&](const char* name) { return VBA::CInt(erp::get(l, QLatin1String(name))); };
            const QString armazem = text("Armazem");
            const QString artigo = text("Artigo");
            const VBA::Currency preco = money("PrecoUnitario");
            const VBA::Currency quantidade = money("Quantidade");
            const int16_t numero = small("NumeroDaLinha");
            // The ERP's own number is passed on, so a repeated one raises, while -1 would ask Add
            // for an automatic number.
            auto line = m_linhas->Add(armazem, artigo, preco, quantidade, numero);
            line->setDescontoValor(money("DescontoValor"));
            line->setDescricao(text("Descricao"));
            line->setDescricaoRTF(text("DescricaoRTF"));
            line->setDescritor(text("Descritor"));
            line->setFactor(money("Factor"));
            line->setIvaLinhas(VBA::CLng(erp::get(l, QStringLiteral("IvaLinhas"))));
            line->setLinhaAnulada(small("LinhaAnulada"));
            line->setNumeroSerie(text("NumeroSerie"));
            line->setTaxaDesconto(money("TaxaDesconto"));
            line->setTaxaIVA(money("TaxaIVA"));
            line->setTipoDeLinha(small("TipoDeLinha"));
            line->setUnidade(text("Unidade"));
            line->setVossoLote(text("VossoLote"));
        }
    });
}

void NxDocComercial::pLinhasSet(const VBA::Variant& oDoc)
{
    recordTrapped("pLinhasSet", [&] {
        for (const auto& line : *m_linhas) {
            // Each record line gets its own ERP line object, filled completely before
            // AdicionaLinha hands it over. With no lines the loop does nothing, and Validar
            // decides whether such a document is accepted.
            VBA::Variant l = NxtObjectoCriar(detail::lineClass());
            auto put = [&](const char* name, const VBA::Variant& v) { erp::let(l, QLatin1String(name), v); };
            put("Armazem", line->Armazem());
            put("Artigo", line->Artigo());
            put("PrecoUnitario", line->PrecoUnitario());
            put("Quantidade", line->Quantidade());
            put("NumeroDaLinha", line->NumeroDaLinha());
            put("DescontoValor", line->DescontoValor());
            put("Descricao", line->Descricao());
            put("DescricaoRTF", line->DescricaoRTF());
            put("Descritor", line->Descritor());
            put("Factor", line->Factor());
            put("IvaLinhas", line->IvaLinhas());
            put("LinhaAnulada", line->LinhaAnulada());
            put("NumeroSerie", line->NumeroSerie());
            put("TaxaDesconto", line->TaxaDesconto());
            put("TaxaIVA", line->TaxaIVA());
            put("TipoDeLinha", line->TipoDeLinha());
            put("Unidade", line->Unidade());
            put("VossoLote", line->VossoLote());
            VBA::VariantArray add{l};
            erp::call(oDoc, QStringLiteral("AdicionaLinha"), add);
        }
    });
}

} // namespace VeltrixNextApi
