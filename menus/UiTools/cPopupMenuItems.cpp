// cPopupMenu: per-item properties, radio groups, infrequently used items with their chevron item,
// and the menu side of keyboard shortcuts (see cPopupMenu.h).
#include "MenuCaption.h"
#include "VbError.h"
#include "cPopupMenu.h"
#include <QSet>
#include <algorithm>

namespace Quarnel_UITools {

using namespace Win32;

namespace {
// Written above the signed range, so the cast is explicit; as a qint32 it is -889271554.
// UpdateChevron gives it to the chevron item as its data, but chevrons are found again by bChevron
// and not by this value.
constexpr qint32 kChevronItemData = qint32(0xCAFECAFEu);
// Must not be a lone "-", which UpdateChevron takes for a separator.
const char* const kChevronCaption = "v-chevron-v";
} // namespace

// ---- native entries ----

void cPopupMenu::UpdateNativeState(qint32 lIndex, quint32 setBits, quint32 clearBits) {
    // The native entry is rewritten through ModifyMenu, which replaces its flags as a whole, so
    // the flags are first worked out again from the item and the asked bits are laid over them.
    const quint32 flags = NativeFlags(lIndex);
    const tMenuItem& it = item(lIndex);
    MENUITEMINFO info;
    info.fMask = MIIM_SUBMENU;
    GetMenuItemInfo(it.hMenu, it.lNativeID, false, info);
    // MF_POPUP has to be given again or the entry would lose its submenu. MF_BYPOSITION is taken
    // out because the call below names the entry by its native ID.
    const quint32 base = (flags | MF_OWNERDRAW | (info.hSubMenu ? quint32(MF_POPUP) : 0u)) & ~quint32(MF_BYPOSITION);
    // clearBits is applied last and wins over both setBits and the item's own flags. The native ID
    // serves as the new ID too: for an item with children it is the submenu handle, which is what
    // MF_POPUP expects there.
    ModifyMenu(it.hMenu, it.lNativeID, (setBits | base) & ~clearBits, it.lNativeID, it.lItemData);
}

// Used for changes that can alter an entry's size, where UpdateNativeState would patch its state.
void cPopupMenu::RefreshNativeItem(qint32 lIndex) {
    const tMenuItem& it = item(lIndex);
    MENUITEMINFO sub;
    sub.fMask = MIIM_SUBMENU;
    // The submenu handle is read before the entry is touched, since both branches below must
    // attach it again.
    GetMenuItemInfo(it.hMenu, it.lNativeID, false, sub);
    const quint32 flags = NativeFlags(lIndex);
    // The entry is made again where it stands (a new entry, measured again), its submenu kept.
    if (const int p = MenuItemPosition(it.hMenu, it.lNativeID); p >= 0) {
        if (sub.hSubMenu)
            ModifyMenu(it.hMenu, p, flags | MF_OWNERDRAW | MF_BYPOSITION | MF_POPUP, sub.hSubMenu, it.lItemData);
        else
            ModifyMenu(it.hMenu, p, flags | MF_OWNERDRAW | MF_BYPOSITION, it.lCommandID, it.lItemData);
        return;
    }
    // Not in its menu: added at the end (taken out of a submenu that holds it).
    const int p = std::max(0, GetMenuItemCount(it.hMenu));
    // RemoveMenu detaches a submenu without destroying it, so the handle read above can still be
    // attached below. DeleteMenu would destroy it.
    RemoveMenu(it.hMenu, it.lNativeID, 0);
    // The entry goes in under its command ID first. If it had a submenu, the next step finds it by
    // that ID and turns it into a popup, which is why MF_BYPOSITION is dropped there.
    InsertMenu(it.hMenu, p, flags | MF_OWNERDRAW | MF_BYPOSITION, it.lCommandID, it.lItemData);
    if (sub.hSubMenu)
        ModifyMenu(it.hMenu, it.lCommandID, (flags & ~quint32(MF_OWNERDRAW | MF_BYPOSITION)) | MF_OWNERDRAW | MF_POPUP,
                   sub.hSubMenu, it.lItemData);
}

// ---- properties ----

QString cPopupMenu::Caption(qint32 lIndex) const { return Item(lIndex).sCaption; }

// The text is kept as both the shown and the input caption, and the mnemonic is taken from it. The
// shortcut fields stay as they were, so HandleAccelerator goes on matching the earlier shortcut.
void cPopupMenu::setCaption(qint32 lIndex, const QString& value) {
    checkIndex(lIndex);
    tMenuItem& it = item(lIndex);
    it.sCaption = value;
    it.sInputCaption = value;
    it.sMnemonic = MenuCaption::Mnemonic(value);
    RefreshNativeItem(lIndex);
}

QString cPopupMenu::HelpText(qint32 lIndex) const { return Item(lIndex).sHelpText; }

void cPopupMenu::setHelpText(qint32 lIndex, const QString& value) {
    checkIndex(lIndex);
    item(lIndex).sHelpText = value;
}

qint32 cPopupMenu::ItemData(qint32 lIndex) const { return Item(lIndex).lItemData; }

void cPopupMenu::setItemData(qint32 lIndex, qint32 value) {
    checkIndex(lIndex);
    tMenuItem& it = item(lIndex);
    // The record and the native entry must carry the same data: later ModifyMenu calls pass the
    // record's value and would overwrite a native value set alone.
    it.lItemData = value;
    MENUITEMINFO info;
    info.fMask = MIIM_DATA;
    info.dwItemData = value;
    SetMenuItemInfo(it.hMenu, it.lNativeID, false, info);
}

qint32 cPopupMenu::ItemIcon(qint32 lIndex) const { return Item(lIndex).lIconIndex; }

void cPopupMenu::setItemIcon(qint32 lIndex, qint32 value) {
    checkIndex(lIndex);
    item(lIndex).lIconIndex = value;
}

bool cPopupMenu::Checked(qint32 lIndex) {
    checkIndex(lIndex);
    tMenuItem& it = item(lIndex);
    MENUITEMINFO info;
    info.fMask = MIIM_STATE;
    // An item without a native entry keeps its recorded mark.
    if (GetMenuItemInfo(it.hMenu, it.lNativeID, false, info)) it.bChecked = (info.fState & MF_CHECKED) != 0;
    return it.bChecked;
}

void cPopupMenu::setChecked(qint32 lIndex, bool value) {
    checkIndex(lIndex);
    item(lIndex).bChecked = value;
    UpdateNativeState(lIndex, value ? quint32(MF_CHECKED) : 0u, value ? 0u : quint32(MF_CHECKED));
}

bool cPopupMenu::RadioCheck(qint32 lIndex) const {
    if (lIndex < 1) return false;
    return Item(lIndex).bRadioCheck;
}

void cPopupMenu::setRadioCheck(qint32 lIndex, bool value) {
    checkIndex(lIndex);
    // Check and radio mark exclude each other in this direction. Going through setChecked also
    // takes the check off the native entry; setChecked itself leaves bRadioCheck alone.
    if (value && item(lIndex).bChecked) setChecked(lIndex, false);
    item(lIndex).bRadioCheck = value;
    UpdateNativeState(lIndex, value ? quint32(MFT_RADIOCHECK) : 0u, value ? 0u : quint32(MFT_RADIOCHECK));
}

bool cPopupMenu::Enabled(qint32 lIndex) const { return Item(lIndex).bEnabled; }

void cPopupMenu::setEnabled(qint32 lIndex, bool value) {
    checkIndex(lIndex);
    item(lIndex).bEnabled = value;
    // MF_GRAYED is cleared in both cases, so a disabled entry is disabled without being natively
    // grayed.
    UpdateNativeState(lIndex, value ? 0u : quint32(MF_DISABLED), MF_GRAYED);
}

bool cPopupMenu::Visible(qint32 lIndex) const { return Item(lIndex).bVisible; }

void cPopupMenu::setVisible(qint32 lIndex, bool value) {
    checkIndex(lIndex);
    item(lIndex).bVisible = value;
    RefreshNativeItem(lIndex);
}

bool cPopupMenu::Header(qint32 lIndex) const { return Item(lIndex).bHeader; }

// Setting a header changes whether the entry can be chosen: a selectable header loses both the
// disabled and the grayed bit, another one is disabled but not grayed. bEnabled is left as it is.
void cPopupMenu::setHeader(qint32 lIndex, bool value) {
    checkIndex(lIndex);
    item(lIndex).bHeader = value;
    if (!value) return;   // the entry stays disabled until it is next refreshed
    if (item(lIndex).bHeaderSelectable)
        UpdateNativeState(lIndex, 0, MF_GRAYED | MF_DISABLED);
    else
        UpdateNativeState(lIndex, MF_DISABLED, MF_GRAYED);
}

bool cPopupMenu::Default(qint32 lIndex) const { return Item(lIndex).bDefault; }

void cPopupMenu::setDefault(qint32 lIndex, bool value) {
    checkIndex(lIndex);
    item(lIndex).bDefault = value;
    RefreshNativeItem(lIndex);
}

bool cPopupMenu::OwnerDraw(qint32 lIndex) const { return Item(lIndex).bOwnerDraw; }

// The flag does not decide the native style: the entries rewritten in this file get MF_OWNERDRAW
// whatever its value.
void cPopupMenu::setOwnerDraw(qint32 lIndex, bool value) {
    checkIndex(lIndex);
    item(lIndex).bOwnerDraw = value;
}

bool cPopupMenu::ShowCheckAndIcon(qint32 lIndex) const { return Item(lIndex).bShowCheckAndIcon; }

void cPopupMenu::setShowCheckAndIcon(qint32 lIndex, bool value) {
    checkIndex(lIndex);
    item(lIndex).bShowCheckAndIcon = value;
    RefreshNativeItem(lIndex);
}

bool cPopupMenu::RedisplayMenuOnClick(qint32 lIndex) const { return Item(lIndex).bRedisplayMenuOnClick; }

// ProcessCommand reads the flag: when set, choosing the item shows the menu again and no Click is
// raised.
void cPopupMenu::setRedisplayMenuOnClick(qint32 lIndex, bool value) {
    checkIndex(lIndex);
    item(lIndex).bRedisplayMenuOnClick = value;
}

bool cPopupMenu::ItemInfrequentlyUsed(qint32 lIndex) const { return Item(lIndex).bInfrequentlyUsed; }

void cPopupMenu::setItemInfrequentlyUsed(qint32 lIndex, bool value) {
    checkIndex(lIndex);
    item(lIndex).bInfrequentlyUsed = value;
    RefreshNativeItem(lIndex);
    // The upkeep may remove and add chevron items, so lIndex may name another item afterwards. For
    // an item captioned "-" it also works the flag out again, replacing the value just set.
    ChevronChanged(item(lIndex).hMenu);
}

void cPopupMenu::ChevronChanged(HMENU menu) {
    if (m_chevronsDeferred == 0) UpdateChevron(menu);
    else if (!m_chevronMenuSet.contains(menu)) {
        // The set keeps a menu from being listed twice; the list keeps the order for the final
        // pass.
        m_chevronMenuSet.insert(menu);
        m_chevronMenus << menu;
    }
}

void cPopupMenu::DeferredChevrons(bool start) {
    if (start) {
        // Calls nest and must be paired. With start, start, end, end the count goes 1, 2, 1, 0:
        // the first start empties the lists and the last end does the work.
        if (m_chevronsDeferred++ == 0) {
            m_chevronMenus.clear();
            m_chevronMenuSet.clear();
        }
        return;
    }
    if (--m_chevronsDeferred > 0) return;
    m_chevronMenuSet.clear();
    // The list is moved out before the loop, so nothing run by UpdateChevron can change what is
    // being iterated.
    for (const HMENU m : std::exchange(m_chevronMenus, {})) UpdateChevron(m);
}

// ---- radio groups ----

void cPopupMenu::GroupToggle(qint32 lIndex, bool) {
    if (lIndex < 1 || lIndex > Count()) return;
    setRadioCheck(lIndex, true);
    // A 1-based position, while clearAt takes 0-based ones. For p = 4 in a menu of 7 entries the
    // item itself is at 3, so the loops visit 2, 1, 0 and then 4, 5, 6, stopping early at a
    // separator.
    const qint32 p = PositionInMenu(lIndex);
    if (p == 0) return;
    const HMENU menu = item(lIndex).hMenu;
    const int n = GetMenuItemCount(menu);
    const auto clearAt = [&](int position) {   // false at a separator-type entry
        MENUITEMINFO info;
        info.fMask = MIIM_TYPE | MIIM_ID;
        if (!GetMenuItemInfo(menu, position, true, info) || (info.fType & MF_SEPARATOR)) return false;
        // An entry that belongs to no item is passed over without ending the group. Clearing a
        // mark rewrites the entry in place, so positions and n stay valid.
        if (const qint32 other = ItemIndexForNativeID(info.wID)) setRadioCheck(other, false);
        return true;
    };
    for (int pos = p - 2; pos >= 0 && clearAt(pos); --pos) {}
    for (int pos = p; pos < n && clearAt(pos); ++pos) {}
}

// ---- infrequently used items ----

void cPopupMenu::setHideInfrequentlyUsed(bool value) {
    if (value != HideInfrequentlyUsed()) SetShowInfrequent(!value);
}

void cPopupMenu::SetShowInfrequent(bool bState) {
    const bool old = m_bShowInfrequent;
    m_bShowInfrequent = bState;
    // Showing again what is already shown needs no work. A repeated hide still runs through, which
    // brings the chevrons up to date.
    if (old == bState && bState) return;
    for (qint32 i = 1; i <= Count(); ++i) {
        if (item(i).bInfrequentlyUsed) RefreshNativeItem(i);
    }
    if (bState) {
        // Backwards, because a removal moves later items down. The bound is tested again since a
        // removal takes descendants too and can shorten the list by more than one.
        for (qint32 i = Count(); i >= 1; --i) {
            if (i <= Count() && item(i).bChevron) RemoveItemAt(i);
        }
        return;
    }
    // The menus are gathered first because UpdateChevron adds and removes items, which would
    // invalidate a loop over m_items.
    QList<HMENU> menus;
    QSet<HMENU> seen;
    for (const tMenuItem& it : m_items) {
        if (!seen.contains(it.hMenu)) {
            seen.insert(it.hMenu);
            menus << it.hMenu;
        }
    }
    for (HMENU m : menus) UpdateChevron(m);
}

// Walks the native entries in display order, counting frequent and infrequent items, then replaces
// the menu's chevron.
void cPopupMenu::UpdateChevron(HMENU menu) {
    int frequent = 0, infrequent = 0;
    qint32 parent = 0;
    QList<qint32> chevrons;   // the chevron items of the menu, met on the way
    const int n = GetMenuItemCount(menu);
    for (int p = 0; p < n; ++p) {
        MENUITEMINFO info;
        info.fMask = MIIM_ID;
        if (!GetMenuItemInfo(menu, p, true, info)) continue;
        const qint32 i = ItemIndexForNativeID(info.wID);
        if (i == 0) continue;
        tMenuItem& it = item(i);
        if (it.bChevron && it.hMenu == menu) chevrons << i;
        if (it.sCaption == QLatin1String("-")) {
            // A separator is infrequent when no frequent item stands between it and the previous
            // separator. For A (infrequent), "-", B, "-" the first separator becomes infrequent
            // and the second, after B, does not.
            it.bInfrequentlyUsed = frequent == 0;
            frequent = 0;
        } else if (it.bInfrequentlyUsed) {
            ++infrequent;
            parent = it.lParentIndex;
        } else {
            ++frequent;
        }
    }
    // Kept across the removals, so that chevron upkeep leaves the restored key as it was.
    const QString key = m_sCurrentlyRestoredKey;
    if (n < 0) {   // no longer a menu: its items are found in the list
        for (qint32 i = Count(); i >= 1; --i) {
            if (item(i).bChevron && item(i).hMenu == menu) chevrons << i;
        }
    }
    // Highest index first: with chevrons 3 and 7, removing 7 leaves 3 valid, while the other order
    // would move 7 to 6.
    std::sort(chevrons.begin(), chevrons.end(), std::greater<>());
    for (const qint32 i : chevrons) {
        if (i <= Count()) RemoveItemAt(i);
    }
    m_sCurrentlyRestoredKey = key;
    if (infrequent > 0 && !m_bShowInfrequent) {
        // parent is still right after the removals: a chevron is listed after its parent, and
        // removing it moves later items only.
        const qint32 c = AddItem(QLatin1String(kChevronCaption), {}, 0, parent, -1, false, true, {});
        item(c).bChevron = true;
        // Sends a click on the chevron to RedisplayMenu in ProcessCommand in place of a Click
        // event.
        item(c).bRedisplayMenuOnClick = true;
        setItemData(c, kChevronItemData);
    }
}

// ---- keyboard shortcuts ----

bool cPopupMenu::OwnerIsActive() const {
    const HWND active = GetActiveWindow();
    // A tool window whose property names the owner counts as the owner. AcceleratorsActive makes
    // no such exception.
    return active == m_hWndOwner || GetProp(active, QStringLiteral("tavo:ToolWindow:ParenthWnd")) == m_hWndOwner;
}

bool cPopupMenu::HandleAccelerator(qint32 vkCode, qint32 mask) {
    if (!OwnerIsActive()) return false;
    for (qint32 i = 1; i <= Count(); ++i) {
        const tMenuItem& it = item(i);
        // Key 0 means no shortcut. The first match in list order wins, and an item hidden as
        // infrequently used still answers, since bVisible is what is tested.
        if (it.iShortcutKey != 0 && it.iShortcutShift == mask && it.iShortcutKey == vkCode && it.bEnabled
            && it.bVisible) {
            // Goes straight to RaiseClick, so bRedisplayMenuOnClick plays no part here. A handler
            // may change the list, so the reference is not used after this call.
            RaiseClick(i);
            return true;
        }
    }
    return false;
}

} // namespace Quarnel_UITools
