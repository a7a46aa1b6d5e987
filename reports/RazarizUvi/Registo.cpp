// The library's controls, created by their registered names ("RazarizUVI.<class>").
#include "Dialogo.h"
#include "Registry.h"
#include "Visualizador.h"

namespace RazarizUVI {
namespace {

const Registry::Registration registosRazarizUVI[] = {
    {QStringLiteral("RazarizUVI.Dialogo"), [] { return static_cast<QObject*>(new Dialogo); }},
    {QStringLiteral("RazarizUVI.Visualizador"), [] { return static_cast<QObject*>(new Visualizador); }},
};

} // namespace
} // namespace RazarizUVI
