// cPopupMenu: the click path (see cPopupMenu.h).
#include "cPopupMenu.h"

namespace Quarnel_UITools {

bool cPopupMenu::ProcessCommand(qint32 wID) {
    const qint32 index = ItemIndexForNativeID(wID);
    if (index < 1) {
        TraceMessage(QStringLiteral("Failed to find index for click event"));
        return false;
    }
    if (item(index).bRedisplayMenuOnClick) {
        RedisplayMenu(index);
        return false;
    }
    RaiseClick(index);
    return true;
}

void cPopupMenu::RaiseClick(qint32 lIndex) {
    // An outside toolbar's item is told to the toolbar instead.
    if (item(lIndex).lItemData == kToolbarItemData && ToolbarItemClick(lIndex)) return;
    qint32 itemNumber = lIndex;   // a handler's change has no effect
    emit Click(itemNumber);
}

} // namespace Quarnel_UITools
