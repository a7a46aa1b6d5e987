// The library's public class, created by its registered name.
#include "Registry.h"
#include "modCrystal3.h"

namespace vex_Cristal3 {
namespace {

const Registry::Registration registoCristal3(QStringLiteral("vex_Cristal3.modCrystal"),
                                             Registry::make<modCrystal>);

} // namespace
} // namespace vex_Cristal3
