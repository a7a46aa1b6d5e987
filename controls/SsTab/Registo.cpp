// The library's public classes, created by their registered names ("vex_sstab.<class>").
#include "CSubclass.h"
#include "Registry.h"

namespace vex_sstab {
namespace {

const Registry::Registration registosvexsstab[] = {
    {QStringLiteral("vex_sstab.CSubclass"), Registry::make<CSubclass>},
};

} // namespace
} // namespace vex_sstab
