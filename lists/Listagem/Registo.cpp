// The library's public classes, created by their registered names ("vex_listagem.<class>").
#include "Listagem.h"
#include "frmNewListagem.h"
#include "Registry.h"

namespace vex_listagem {
namespace {

const Registry::Registration registosvexlistagem[] = {
    {QStringLiteral("vex_listagem.Listagem"), Registry::make<Listagem>},
};

} // namespace
} // namespace vex_listagem
