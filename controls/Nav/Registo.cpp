// The library's public classes, created by their registered names ("vexNavegator.<class>").
#include "vex_Navegator.h"
#include "Registry.h"

namespace vexNavegator {
namespace {

const Registry::Registration registosvexNavegator[] = {
    {QStringLiteral("vexNavegator.vex_Navegator"), [] { return static_cast<QObject*>(new vex_Navegator); }},
};

} // namespace
} // namespace vexNavegator
