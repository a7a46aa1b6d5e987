// The library's public classes, created by their registered names ("Quarnel_UITools.<class>").
#include "cPopupMenu.h"
#include "pcMouse.h"
#include "Registry.h"

namespace Quarnel_UITools {
namespace {

const Registry::Registration registosQuarnelUITools[] = {
    {QStringLiteral("Quarnel_UITools.cPopupMenu"), Registry::make<cPopupMenu>},
    {QStringLiteral("Quarnel_UITools.pcMouse"), Registry::make<pcMouse>},
};

} // namespace
} // namespace Quarnel_UITools
