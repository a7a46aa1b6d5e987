// The library's public classes, created by their registered names ("vex_cristal.<class>").
#include "CrystalTools.h"
#include "Registry.h"

namespace vex_cristal {
namespace {

const Registry::Registration registosvexcristal[] = {
    {QStringLiteral("vex_cristal.CrystalTools"), Registry::make<CrystalTools>},
};

} // namespace
} // namespace vex_cristal
