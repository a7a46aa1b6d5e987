// The library's public classes, created by their registered names ("vex_MsSql.<class>").
#include "cl_MsSql.h"
#include "Registry.h"

namespace vex_MsSql {
namespace {

const Registry::Registration registosvexMsSql[] = {
    {QStringLiteral("vex_MsSql.cl_MsSql"), Registry::make<cl_MsSql>},
};

} // namespace
} // namespace vex_MsSql
