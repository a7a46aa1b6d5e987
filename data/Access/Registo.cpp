// The library's public classes, created by their registered names ("vex_Acess.<class>").
#include "Compactar.h"
#include "CriarBaseDados.h"
#include "bdformat.h"
#include "Registry.h"

namespace vex_Acess {
namespace {

const Registry::Registration registosvexAcess[] = {
    {QStringLiteral("vex_Acess.Compactar"), [] { return static_cast<QObject*>(new Compactar); }},
    {QStringLiteral("vex_Acess.CriarBaseDados"), [] { return static_cast<QObject*>(new CriarBaseDados); }},
    {QStringLiteral("vex_Acess.bdformat"), [] { return static_cast<QObject*>(new bdformat); }},
};

} // namespace
} // namespace vex_Acess
