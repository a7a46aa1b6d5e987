// The library's public classes, created by their registered names ("vex_listasX.<class>").
#include "ListasX.h"
#include "Registry.h"

namespace vex_listasX {
namespace {

const Registry::Registration registosvexlistasX[] = {
    {QStringLiteral("vex_listasX.Listas"), Registry::make<Listas>},
};

} // namespace
} // namespace vex_listasX
