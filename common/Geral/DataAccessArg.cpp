/*
 * Converts between the generic object pointer and the typed data-access pointer, with ownership
 * shared in both directions.
 */
#include "DataAccessArg.h"
#include "CDataAccess.h"
#include "VbError.h"

namespace vex_geral {

std::shared_ptr<VeltrixDataAccess::CDataAccess> dataAccessOf(const std::shared_ptr<QObject>& object, const QString& source) {
    if (!object) return nullptr;
    auto* typed = qobject_cast<VeltrixDataAccess::CDataAccess*>(object.get());
    if (!typed) VBA::Raise(VBA::errTypeMismatch, source);
    // The aliasing constructor shares ownership with object, so the typed pointer keeps that
    // instance alive.
    return std::shared_ptr<VeltrixDataAccess::CDataAccess>(object, typed);
}

std::shared_ptr<QObject> objectOf(const std::shared_ptr<VeltrixDataAccess::CDataAccess>& dataAccess) { return dataAccess; }

} // namespace vex_geral
