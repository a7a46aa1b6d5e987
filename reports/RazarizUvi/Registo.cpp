// The library's controls, created by their registered names ("RazarizUVI.<class>").
#include "Dialogo.h"
#include "Registry.h"
#include "Visualizador.h"

namespace RazarizUVI {
namespace {

const Registry::Registration registosRazarizUVI[] = {
    {QStringLiteral("RazarizUVI.Dialogo"), Registry::make<Dialogo>},
    {QStringLiteral("RazarizUVI.Visualizador"), Registry::make<Visualizador>},
};

} // namespace
} // namespace RazarizUVI
