// The library's public classes, created by their registered names ("vex_DBGenerator.<class>").
#include "DbManager.h"
#include "Registry.h"

namespace vex_DBGenerator {
namespace {

const Registry::Registration registosvexDBGenerator[] = {
    {QStringLiteral("vex_DBGenerator.DbManager"), Registry::make<DbManager>},
};

} // namespace
} // namespace vex_DBGenerator
