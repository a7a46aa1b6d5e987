// The library's public classes, created by their registered names ("vex_listas.<class>").
#include "Listas.h"
#include "Registry.h"

namespace vex_listas {
namespace {

const Registry::Registration registosvexlistas[] = {
    {QStringLiteral("vex_listas.Listas"), Registry::make<Listas>},
};

} // namespace
} // namespace vex_listas
