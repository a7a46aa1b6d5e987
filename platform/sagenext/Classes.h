#pragma once
// The classes of the ERP stand-in by name: "BaseNext", "DocumentoComercial", ... (the part
// after "SageApiNextPlus." or "SAGENGCOAPI."). nullptr for a name it does not have.
#include "NextObject.h"

namespace SageApiNextPlus {

std::shared_ptr<NextObject> createObject(const QString& classPart);
QStringList classNames();

} // namespace SageApiNextPlus
