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

// Hands every stored field of `it` to `v`, in the file's order: v.text(s), v.i16(n), v.i32(n) and
// v.flag(b) for texts, 16- and 32-bit integers and booleans. `Item` is tMenuItem to read into, or
// const tMenuItem to write from.
template <class Item, class Visitor> void forEachStoredField(Item& it, Visitor&& v) {
    v.text(it.sHelpText);
    v.text(it.sInputCaption);
    v.text(it.sCaption);
    v.text(it.sMnemonic);
    v.text(it.sShortcutText);
    v.i16(it.iShortcutShift);
    v.i16(it.iShortcutKey);
    v.i32(it.lCommandID);
    v.i32(it.lNativeID);
    v.i32(it.lItemData);
    v.i32(it.lReserved);
    v.i32(it.lParentNativeID);
    v.i32(it.lIconIndex);
    v.flag(it.bChecked);
    v.flag(it.bRadioCheck);
    v.flag(it.bEnabled);
    v.i32(it.hMenu);
    v.i32(it.lHeight);
    v.i32(it.lWidth);
    v.flag(it.bReserved1);
    v.flag(it.bReserved2);
    v.i32(it.lTextOffset);
    v.flag(it.bRemoving);
    v.text(it.sKey);
    v.i32(it.lParentIndex);
    for (auto* f : {&it.bHeader, &it.bDefault, &it.bOwnerDraw, &it.bMenuBarBreak, &it.bMenuBreak, &it.bVisible,
                    &it.bHeaderSelectable, &it.bInfrequentlyUsed, &it.bReserved3, &it.bReserved4, &it.bChevron,
                    &it.bRedisplayMenuOnClick, &it.bShowCheckAndIcon})
        v.flag(*f);
}

} // namespace Quarnel_UITools
