// The library's public classes, created by their registered names ("Vex_campo.<class>").
#include "vex_input.h"
#include "Registry.h"

namespace Vex_campo {
namespace {

const Registry::Registration registosVexcampo[] = {
    {QStringLiteral("Vex_campo.vex_input"), Registry::make<vex_input>},
};

} // namespace
} // namespace Vex_campo
