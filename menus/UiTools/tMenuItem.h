#pragma once
// The item record of the popup menus, its fields in the order the stored-menu file writes them.
// Booleans are written there as -1 and 0 in 16 bits; here they are bool.
#include <QString>

namespace Quarnel_UITools {

struct tMenuItem {
    QString sHelpText;          // help text
    QString sInputCaption;      // the caption as last given, flags and shortcut included
    QString sCaption;           // display caption; "-" for a separator
    QString sMnemonic;          // upper case, or empty
    QString sShortcutText;      // the text after the tab, trimmed
    qint16 iShortcutShift = 0;  // Shift 1, Ctrl 2, Alt 4
    qint16 iShortcutKey = 0;    // virtual key; 0: no shortcut
    qint32 lCommandID = 0;      // given at creation, never changes
    qint32 lNativeID = 0;       // lCommandID, or the submenu's handle once the item has children
    qint32 lItemData = 0;
    qint32 lReserved = 0;
    qint32 lParentNativeID = 0; // the parent's lNativeID; 0 at the top level
    qint32 lIconIndex = -1;     // 0-based; -1 none
    bool bChecked = false;
    bool bRadioCheck = false;
    bool bEnabled = false;
    qint32 hMenu = 0;           // the native menu holding the entry
    qint32 lHeight = 0;         // pixels
    qint32 lWidth = 0;          // pixels
    bool bReserved1 = false;
    bool bReserved2 = false;
    qint32 lTextOffset = 0;     // start of the shortcut column
    bool bRemoving = false;
    QString sKey;
    qint32 lParentIndex = 0;    // list index of the parent; 0 at the top level
    bool bHeader = false;
    bool bDefault = false;
    bool bOwnerDraw = false;
    bool bMenuBarBreak = false; // "|": a new column with a bar
    bool bMenuBreak = false;    // "^": a new column without a bar
    bool bVisible = false;
    bool bHeaderSelectable = false;
    bool bInfrequentlyUsed = false;
    bool bReserved3 = false;
    bool bReserved4 = false;
    bool bChevron = false;
    bool bRedisplayMenuOnClick = false;
    bool bShowCheckAndIcon = false;
};

} // namespace Quarnel_UITools
