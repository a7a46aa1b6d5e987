#pragma once
// Native popup menus: 32-bit handles of entry lists, as the popup-menu class mirrors its items
// into them. An entry has a type (string 0, owner-drawn 0x100, radio-check 0x200, separator
// 0x800, column break with bar 0x20 / without 0x40), a state (greyed 1, disabled 2, checked 8,
// highlighted 0x80, default 0x1000), an ID, a submenu, application data and a text. The ID of an
// entry with a submenu is the submenu's handle.
//
// An entry is named by position (MF_BYPOSITION 0x400) or by command ID; a lookup by command
// searches the menu's own entries, then each submenu depth-first, and acts on the menu that holds
// the entry. Looking up an entry of the menu itself costs the same whatever the menu's size.
#include "Win32.h"

namespace Win32 {

using HMENU = qint32;

enum : quint32 {
    MF_STRING = 0, MF_UNCHECKED = 0, MF_UNHILITE = 0, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20,
    MF_MENUBREAK = 0x40, MF_HILITE = 0x80, MF_OWNERDRAW = 0x100, MFT_RADIOCHECK = 0x200, MF_BYPOSITION = 0x400,
    MF_SEPARATOR = 0x800, MF_DEFAULT = 0x1000,
};
enum : quint32 { MIIM_STATE = 1, MIIM_ID = 2, MIIM_SUBMENU = 4, MIIM_TYPE = 16, MIIM_DATA = 32 };

// The 44-byte item-information record.
struct MENUITEMINFO {
    quint32 cbSize = 44, fMask = 0, fType = 0, fState = 0;
    qint32 wID = 0;
    HMENU hSubMenu = 0;
    qint32 hbmpChecked = 0, hbmpUnchecked = 0, dwItemData = 0;
    QString dwTypeData;   // the text (MIIM_TYPE with a string entry)
    qint32 cch = 0;
};

// The 28-byte menu information record; only the background brush is kept.
enum : quint32 { MIM_BACKGROUND = 0x2, MIM_APPLYTOSUBMENUS = 0x80000000 };
struct MENUINFO {
    quint32 cbSize = 28, fMask = 0, dwStyle = 0, cyMax = 0;
    qint32 hbrBack = 0;   // the brush the menu window is filled with; 0: the system menu colour
    quint32 dwContextHelpID = 0;
    qint32 dwMenuData = 0;
};

HMENU CreatePopupMenu();
// Destroys the menu and, through its entries, its submenus.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);
// MF_POPUP: idNewItem is the submenu's handle. The flag bits set type and state together.
bool AppendMenu(HMENU menu, quint32 flags, qint32 idNewItem, const QString& text = {});
// Before the entry named by `position` (by position, or by command); at the end for a position
// past the last entry.
bool InsertMenu(HMENU menu, qint32 position, quint32 flags, qint32 idNewItem, const QString& text = {});
// Replaces the named entry's type, state, ID, submenu and text.
bool ModifyMenu(HMENU menu, qint32 position, quint32 flags, qint32 idNewItem, const QString& text = {});
// An owner-drawn entry (MF_OWNERDRAW in flags) carries application data in place of a text.
bool AppendMenu(HMENU menu, quint32 flags, qint32 idNewItem, qint32 itemData);
bool InsertMenu(HMENU menu, qint32 position, quint32 flags, qint32 idNewItem, qint32 itemData);
bool ModifyMenu(HMENU menu, qint32 position, quint32 flags, qint32 idNewItem, qint32 itemData);
// Takes the entry out; its submenu is not destroyed.
bool RemoveMenu(HMENU menu, qint32 position, quint32 flags);
// -1 for a handle that is no menu.
int GetMenuItemCount(HMENU menu);
// Not of the platform: the 0-based position of the first entry with the ID in the menu itself
// (submenus not searched), as a walk by position would find it; -1 when none.
int MenuItemPosition(HMENU menu, qint32 id);
// The ID of the entry at a position; -1 for an entry with a submenu or no entry.
qint32 GetMenuItemID(HMENU menu, int position);
// byPosition false: `item` is a command ID (searched depth-first).
bool GetMenuItemInfo(HMENU menu, qint32 item, bool byPosition, MENUITEMINFO& info);
bool SetMenuItemInfo(HMENU menu, qint32 item, bool byPosition, const MENUITEMINFO& info);
// The submenu of the entry at a position; 0 when none.
HMENU GetSubMenu(HMENU menu, int position);
// MIM_BACKGROUND sets the brush (not owned by the menu); with MIM_APPLYTOSUBMENUS, also that of
// every submenu below.
bool SetMenuInfo(HMENU menu, const MENUINFO& info);
bool GetMenuInfo(HMENU menu, MENUINFO& info);

} // namespace Win32
