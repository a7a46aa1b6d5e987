// The library's public classes, created by their registered names ("Quarnel_UITools.<class>").
#include "pcMouse.h"
#include "Registry.h"

namespace Quarnel_UITools {
namespace {

const Registry::Registration registosQuarnelUITools[] = {
    {QStringLiteral("Quarnel_UITools.pcMouse"), [] { return static_cast<QObject*>(new pcMouse); }},
};

} // namespace
} // namespace Quarnel_UITools
