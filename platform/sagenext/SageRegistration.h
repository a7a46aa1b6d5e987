#pragma once
// Registers the ERP stand-in's classes for creation by name, under both families of names the
// ERP installs: "SAGENGCOAPI.<Class>" and "SageApiNextPlus.<Class>". Loading the library
// registers them; tests unregister a family to see a client's "ERP missing" paths.
#include <QString>

namespace SageApiNextPlus {

void registerClasses();
// Unregisters every class of one family ("SAGENGCOAPI" or "SageApiNextPlus").
void unregisterClasses(const QString& family);

} // namespace SageApiNextPlus
