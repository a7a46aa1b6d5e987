// Pending documents of a client-side transaction.
#include "DocPendentes.h"
#include "VbError.h"

namespace VeltrixNextApi {

std::shared_ptr<cDocPendente> coDoclPendentes::Add(int16_t Ano, const QString& TipoDocumento, int16_t Serie,
                                                   int32_t NumeroDocumento, const QString& sKey)
{
    auto doc = std::make_shared<cDocPendente>();
    doc->setAno(Ano);
    doc->setTipoDocumento(TipoDocumento);
    doc->setSerie(Serie);
    doc->setNumeroDocumento(NumeroDocumento);
    // The collection and the caller share this object, so a later setter call also changes the
    // pending entry.
    m_items.Add(VBA::Variant::fromObject(doc), sKey);
    return doc;
}

std::shared_ptr<cDocPendente> coDoclPendentes::Item(const VBA::Variant& vntIndexKey) const
{
    return detail::itemOf<cDocPendente>(m_items, vntIndexKey);
}

// Later items move down one position, so a loop that goes by position must not remove entries on
// its way.
void coDoclPendentes::Remove(const VBA::Variant& vntIndexKey) { detail::removeFrom(m_items, vntIndexKey); }

} // namespace VeltrixNextApi
