// cPopupMenu: the click path (see cPopupMenu.h).
#include "cPopupMenu.h"

namespace Quarnel_UITools {

bool cPopupMenu::ProcessCommand(qint32 wID) {
    const qint32 index = ItemIndexForNativeID(wID);
    if (index < 1) {
        TraceMessage(QStringLiteral("Failed to find index for click event"));
        return false;
    }
    RaiseClick(index);
    return true;
}

void cPopupMenu::RaiseClick(qint32 lIndex) {
    qint32 itemNumber = lIndex;   // a handler's change has no effect
    emit Click(itemNumber);
}

} // namespace Quarnel_UITools
