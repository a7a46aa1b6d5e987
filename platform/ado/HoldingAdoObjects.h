#pragma once
// Small helpers for the libraries that hold ADO objects.
#include "Recordset.h"
#include "VbError.h"
#include <QObject>
#include <memory>

namespace ADODB {

// The shared object behind an ADO object handed in late-bound, as a QObject*: nullptr for
// nullptr, error 13 (type mismatch, raised with `source`) for an object of another kind.
template <class T> std::shared_ptr<T> sharedOf(QObject* object, const QString& source) {
    if (!object) return nullptr;
    auto* typed = qobject_cast<T*>(object);
    if (!typed) VBA::Raise(VBA::errTypeMismatch, source);
    return typed->shared_from_this();
}

// Closes a recordset that is open and lets it go; for destructors, so nothing is raised.
inline void closeQuietly(RecordsetPtr& rs) noexcept {
    if (!rs) return;
    try {
        if (rs->State() == adStateOpen) rs->Close();
    } catch (...) {
    }
    rs.reset();
}

} // namespace ADODB
