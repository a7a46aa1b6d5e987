// The library's public classes, created by their registered names ("VeltrixNextApi.<class>").
#include "BAL_Next.h"
#include "DocPendentes.h"
#include "LogErrosApi.h"
#include "Lotes.h"
#include "NxDocComercial.h"
#include "Registry.h"

namespace VeltrixNextApi {
namespace {

// Pairs each public name with the factory that builds its class. Callers create objects by this
// text, so a changed name breaks them even though the code still compiles; keep the exact
// spelling, as in coDoclPendentes, and add a row for a class that must be creatable by name.
const Registry::Registration registosVeltrixNextApi[] = {
    {QStringLiteral("VeltrixNextApi.BAL_Next"), Registry::make<BAL_Next>},
    {QStringLiteral("VeltrixNextApi.LogErrosApi"), Registry::make<LogErrosApi>},
    {QStringLiteral("VeltrixNextApi.cDocLotes"), Registry::make<cDocLotes>},
    {QStringLiteral("VeltrixNextApi.cLote"), Registry::make<cLote>},
    {QStringLiteral("VeltrixNextApi.colLotes"), Registry::make<colLotes>},
    {QStringLiteral("VeltrixNextApi.cDocPendente"), Registry::make<cDocPendente>},
    {QStringLiteral("VeltrixNextApi.coDoclPendentes"), Registry::make<coDoclPendentes>},
    {QStringLiteral("VeltrixNextApi.NxDocComercial"), Registry::make<NxDocComercial>},
};

} // namespace
} // namespace VeltrixNextApi
