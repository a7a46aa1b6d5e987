#pragma once
// The shared object behind an ADO object handed in late-bound, as a QObject*: nullptr for
// nullptr, error 13 (type mismatch, raised with `source`) for an object of another kind.
#include "VbError.h"
#include <QObject>
#include <memory>

namespace ADODB {

template <class T> std::shared_ptr<T> sharedOf(QObject* object, const QString& source) {
    if (!object) return nullptr;
    auto* typed = qobject_cast<T*>(object);
    if (!typed) VBA::Raise(VBA::errTypeMismatch, source);
    return typed->shared_from_this();
}

} // namespace ADODB
