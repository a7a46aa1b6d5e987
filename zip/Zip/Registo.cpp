// The library's public classes, created by their registered names ("vex_zip.<class>").
#include "New_Zip.h"
#include "cl_zip.h"
#include "Registry.h"

namespace vex_zip {
namespace {

const Registry::Registration registosvexzip[] = {
    {QStringLiteral("vex_zip.cl_zip"), Registry::make<cl_zip>},
    {QStringLiteral("vex_zip.New_Zip"), Registry::make<New_Zip>},
};

} // namespace
} // namespace vex_zip
