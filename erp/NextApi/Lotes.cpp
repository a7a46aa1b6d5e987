// Lots of documents over the runtime's keyed Collection.
#include "Lotes.h"
#include "VbError.h"

namespace VeltrixNextApi {

namespace {
using detail::itemOf;
using detail::removeFrom;

// Each lot's Linha = line, or nothing when the line does not fit 16 bits.
void setLine(const colLotes& lots, int32_t line)
{
    // The test must come before the cast, which would turn 40000 into -25536. The callers still
    // store the entry under "40000"; only each lot's Linha keeps its earlier value.
    if (line < INT16_MIN || line > INT16_MAX) return;
    for (const auto& lot : lots) lot->setLinha(int16_t(line));
}
} // namespace

std::shared_ptr<cLote> colLotes::Add(const QString& Artigo, double Quantidade, const QString& Lote, const QString& VossoLote,
                                     const QString& sKey)
{
    auto lot = std::make_shared<cLote>();
    lot->setArtigo(Artigo);
    lot->setQuantidade(Quantidade);
    lot->setLote(Lote);
    lot->setVossoLote(VossoLote);
    // The collection and the caller share this one object, so later changes through the returned
    // pointer show in the stored lot. When the key is in use Add raises and the new lot is
    // released.
    m_items.Add(VBA::Variant::fromObject(lot), sKey);
    return lot;
}

std::shared_ptr<cLote> colLotes::Item(const VBA::Variant& vntIndexKey) const { return itemOf<cLote>(m_items, vntIndexKey); }
void colLotes::Remove(const VBA::Variant& vntIndexKey) { removeFrom(m_items, vntIndexKey); }

std::shared_ptr<colLotes> cDocLotes::LotesDaLinha(int32_t vData) const
{
    const QString key = keyOf(vData);
    if (m_items.Contains(key)) return m_items.Item(key).object<colLotes>();
    // Lots added to this new object reach the document only if the caller hands it to
    // SetLotesDaLinha.
    return std::make_shared<colLotes>();
}

bool cDocLotes::SetLotesDaLinha(int32_t lLinha, const std::shared_ptr<colLotes>& oLotes)
{
    if (oLotes) setLine(*oLotes, lLinha);
    const QString key = keyOf(lLinha);
    // The old entry must go first, since adding under a key in use raises. A null oLotes stops
    // here, which clears the line.
    if (m_items.Contains(key)) m_items.Remove(key);
    if (oLotes) m_items.Add(VBA::Variant::fromObject(oLotes), key);
    return true;
}

bool cDocLotes::AlteraLinhaLote(int32_t lLinhaOri, int32_t lLinhaDest)
{
    const QString dest = keyOf(lLinhaDest);
    // Moving onto another line's lots would drop the moved ones: refuse and change nothing.
    if (lLinhaDest != lLinhaOri && m_items.Contains(dest)) return false;
    const std::shared_ptr<colLotes> lots = LotesDaLinha(lLinhaOri);
    const QString ori = keyOf(lLinhaOri);
    if (m_items.Contains(ori)) m_items.Remove(ori);
    setLine(*lots, lLinhaDest);
    m_items.Add(VBA::Variant::fromObject(lots), dest);
    return true;
}

std::shared_ptr<colLotes> cDocLotes::Item(const VBA::Variant& vntIndexKey) const { return itemOf<colLotes>(m_items, vntIndexKey); }
void cDocLotes::Remove(const VBA::Variant& vntIndexKey) { removeFrom(m_items, vntIndexKey); }

} // namespace VeltrixNextApi
