// The library's public classes, created by their registered names ("vex_zip.<class>").
#include "New_Zip.h"
#include "cl_zip.h"
#include "Registry.h"

namespace vex_zip {
namespace {

const Registry::Registration registosvexzip[] = {
    {QStringLiteral("vex_zip.cl_zip"), [] { return static_cast<QObject*>(new cl_zip); }},
    {QStringLiteral("vex_zip.New_Zip"), [] { return static_cast<QObject*>(new New_Zip); }},
};

} // namespace
} // namespace vex_zip
