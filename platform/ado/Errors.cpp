/*
 * Looks up one record of a connection's error list by position, raising an ADO error for an index
 * outside it.
 */
#include "Errors.h"
#include "VbError.h"

namespace ADODB {

ErrorPtr Errors::Item(long index) const
{
    if (index < 0 || index >= m_items.size())
        VBA::Raise(adErrItemNotFound, QStringLiteral("ADODB.Errors"),
                   QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
    return m_items.at(index);
}

} // namespace ADODB
