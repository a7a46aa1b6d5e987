// The library's public classes, created by their registered names ("Quarnel_UITools.<class>").
#include "cPopupMenu.h"
#include "pcMouse.h"
#include "Registry.h"

namespace Quarnel_UITools {
namespace {

const Registry::Registration registosQuarnelUITools[] = {
    {QStringLiteral("Quarnel_UITools.cPopupMenu"), [] { return static_cast<QObject*>(new cPopupMenu); }},
    {QStringLiteral("Quarnel_UITools.pcMouse"), [] { return static_cast<QObject*>(new pcMouse); }},
};

} // namespace
} // namespace Quarnel_UITools
