// The library's public classes, created by their registered names ("vex_Acess.<class>").
#include "Compactar.h"
#include "CriarBaseDados.h"
#include "bdformat.h"
#include "Registry.h"

namespace vex_Acess {
namespace {

const Registry::Registration registosvexAcess[] = {
    {QStringLiteral("vex_Acess.Compactar"), Registry::make<Compactar>},
    {QStringLiteral("vex_Acess.CriarBaseDados"), Registry::make<CriarBaseDados>},
    {QStringLiteral("vex_Acess.bdformat"), Registry::make<bdformat>},
};

} // namespace
} // namespace vex_Acess
