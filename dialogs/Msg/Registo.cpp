// The library's public classes, created by their registered names ("vex_msg.<class>").
#include "cl_msg.h"
#include "Registry.h"

namespace vex_msg {
namespace {

const Registry::Registration registosvexmsg[] = {
    {QStringLiteral("vex_msg.cl_msg"), Registry::make<cl_msg>},
};

} // namespace
} // namespace vex_msg
