// The library's public classes, created by their registered names ("vexNavegator.<class>").
#include "vex_Navegator.h"
#include "Registry.h"

namespace vexNavegator {
namespace {

const Registry::Registration registosvexNavegator[] = {
    {QStringLiteral("vexNavegator.vex_Navegator"), Registry::make<vex_Navegator>},
};

} // namespace
} // namespace vexNavegator
