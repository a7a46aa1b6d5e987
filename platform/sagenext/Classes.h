#pragma once
// The classes of the ERP stand-in by name: "BaseNext", "DocumentoComercial", ... (the part
// after "SageApiNextPlus." or "SAGENGCOAPI."), compared without regard to case. nullptr for a
// name it does not have.
#include "NextObject.h"

namespace SageApiNextPlus {

std::unique_ptr<NextObject> newObject(const QString& classPart);
inline std::shared_ptr<NextObject> createObject(const QString& classPart) { return newObject(classPart); }
// The creatable classes, as the ERP names them.
QStringList classNames();

} // namespace SageApiNextPlus
