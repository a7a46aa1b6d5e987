#pragma once
// The ERP object factory and the late-bound calls through which the interface reaches every
// ERP object (the outside Sage Next API, created by name and used late-bound).
//
// NxtObjectoCriar("Prefix.Class"): tries "SAGENGCOAPI.Class", then "SageApiNextPlus.Class"
// (only the text before the first point is replaced); when neither can be created it shows
// "Erro não conseguiu carregar nenhuma DLL da SAGEAPI" (OK, default title) and gives Nothing.
// A name without a point gives Nothing without a message. It never raises.
#include "Variant.h"
#include <QString>

namespace VeltrixNextApi {

VBA::Variant NxtObjectoCriar(const QString& className);

// Late-bound access to an ERP object held in a Variant: 91 for Nothing, 438 for a member the
// object does not have; by-reference arguments are written back.
namespace erp {
VBA::Variant get(const VBA::Variant& object, const QString& member);
VBA::Variant get(const VBA::Variant& object, const QString& member, VBA::VariantArray& args);
void let(const VBA::Variant& object, const QString& member, const VBA::Variant& value);
VBA::Variant call(const VBA::Variant& object, const QString& member, VBA::VariantArray& args);
VBA::Variant call(const VBA::Variant& object, const QString& member);
// An action's answer as a 32-bit number (0 = done).
int32_t action(const VBA::Variant& object, const QString& member, VBA::VariantArray& args);
int32_t action(const VBA::Variant& object, const QString& member);
bool isObject(const VBA::Variant& v);   // holds an object that is not Nothing
} // namespace erp

} // namespace VeltrixNextApi
