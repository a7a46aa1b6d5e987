// cPopupMenu: creation, the item list and its native entries (see cPopupMenu.h).
#include "cPopupMenu.h"
#include "MenuCaption.h"
#include "VbError.h"
#include "pcStoreMenu.h"
#include <QHash>
#include <QSet>

namespace Quarnel_UITools {

using namespace Win32;

namespace {
constexpr quint32 kOwnerDrawByPosition = MF_OWNERDRAW | MF_BYPOSITION;   // 0x500
constexpr quint32 kOwnerDrawPopup = MF_OWNERDRAW | MF_POPUP;             // 0x110
} // namespace

cPopupMenu::cPopupMenu(QObject* parent) : QObject(parent) {
    mDeclares::AttachKeyboardHook(*this);
}

cPopupMenu::~cPopupMenu() {
    // The hook lets go of this object first, so it holds no reference to it while the menus and
    // items are torn down.
    mDeclares::DetachKeyboardHook(*this);
    Clear();
}

void cPopupMenu::checkIndex(qint32 lIndex) const {
    // Indexes count from 1, so an empty list rejects every index.
    if (lIndex < 1 || lIndex > Count()) VBA::Raise(VBA::errSubscriptOutOfRange);
}

const tMenuItem& cPopupMenu::Item(qint32 lIndex) const {
    checkIndex(lIndex);
    return item(lIndex);
}

void cPopupMenu::TraceMessage(const QString&) const {}

// ---- ID look-ups ----

void cPopupMenu::countIds(qint32 lIndex, qint32 delta) const {
    const tMenuItem& it = item(lIndex);
    // An item counts once for each of its two IDs, so a new item, whose IDs are equal, counts
    // twice. If its IDs are 5 and the native one becomes 900, 5 and 900 are each left with one
    // use.
    for (const qint32 id : {it.lCommandID, it.lNativeID}) {
        if ((m_idUses[id] += delta) <= 0) m_idUses.remove(id);
    }
    if (delta > 0) m_byNativeID.add(it.lNativeID, lIndex);
    else m_byNativeID.remove(it.lNativeID, lIndex);
    if (!m_byNativeID.valid()) m_idsIndexed = false;   // made again on the next look-up
}

void cPopupMenu::indexIds() const {
    // The look-up tables are built on demand. Code that changes IDs or indexes must either keep
    // them in step through countIds or have them made again.
    if (m_idsIndexed) return;
    m_byNativeID.reset();
    m_idUses.clear();
    for (qint32 i = 1; i <= Count(); ++i) countIds(i, +1);
    m_idsIndexed = true;
}

void cPopupMenu::setNativeID(qint32 lIndex, qint32 id) {
    // The old ID has to be uncounted while the item still holds it; after the assignment, countIds
    // would subtract the new ID and leave the old one marked as used.
    if (m_idsIndexed) countIds(lIndex, -1);
    item(lIndex).lNativeID = id;
    if (m_idsIndexed) countIds(lIndex, +1);
}

bool cPopupMenu::idInUse(qint32 id) const {
    indexIds();
    return m_idUses.contains(id);
}

qint32 cPopupMenu::NewCommandID(qint32 count) {
    // The counter is raised to at least the requested number, then moves past every ID in use,
    // submenu handles included. After Clear sets it to 2048, the first item gets 2049.
    if (m_lNextCommandID < count) m_lNextCommandID = count;
    else ++m_lNextCommandID;
    while (idInUse(m_lNextCommandID)) ++m_lNextCommandID;
    return m_lNextCommandID;
}

qint32 cPopupMenu::ResolveItem(const VBA::Variant& vKey) const {
    // A value that reads as a number is taken as an index and is not compared with the keys. Other
    // values are matched exactly against sKey, and the first of several equal keys wins.
    if (VBA::IsNumeric(vKey)) {
        qint32 index = 0;
        try {
            index = VBA::CLng(vKey);
        } catch (const VBA::Error&) {
            return 0;   // beyond any index
        }
        return (index >= 1 && index <= Count()) ? index : 0;
    }
    if (vKey.isNull() || vKey.isObject() || vKey.isArray()) return 0;
    const QString key = VBA::CStr(vKey);
    for (qint32 i = 1; i <= Count(); ++i) {
        if (item(i).sKey == key) return i;
    }
    return 0;
}

qint32 cPopupMenu::IndexForKey(const QString& sKey) const { return ResolveItem(VBA::Variant(sKey)); }

QString cPopupMenu::ItemKey(qint32 lIndex) const { return Item(lIndex).sKey; }

void cPopupMenu::setItemKey(qint32 lIndex, const QString& sKey) {
    checkIndex(lIndex);
    item(lIndex).sKey = sKey;
}

qint32 cPopupMenu::ItemParentIndex(qint32 lIndex) const { return Item(lIndex).lParentIndex; }

qint32 cPopupMenu::IDForItem(qint32 lIndex) const {
    // An index out of range gives 0 here, where Item raises an error.
    return (lIndex >= 1 && lIndex <= Count()) ? item(lIndex).lNativeID : 0;
}

qint32 cPopupMenu::ItemIndexForNativeID(qint32 id) const {
    indexIds();
    return m_byNativeID.first(id, 0);
}

qint32 cPopupMenu::ItemForID(qint32 wID) const { return ItemIndexForNativeID(wID); }

void cPopupMenu::EmulateMenuClick(qint32 wID) {
    if (ItemIndexForNativeID(wID) > 0) ProcessCommand(wID);
}

bool cPopupMenu::IsItemDisplayed(qint32 lIndex) const {
    const tMenuItem& it = item(lIndex);
    return it.bVisible && !(it.bInfrequentlyUsed && !m_bShowInfrequent);
}

quint32 cPopupMenu::NativeFlags(qint32 lIndex) const {
    const tMenuItem& it = item(lIndex);
    quint32 flags = 0;
    if (it.bChecked) flags |= MF_CHECKED;
    if (!it.bEnabled) flags |= MF_GRAYED;
    // A hidden item, like a header that can't be selected, becomes a separator and keeps its
    // native entry, so the positions of its neighbours do not shift.
    if (it.sInputCaption.trimmed().startsWith(QLatin1Char('-')) || (it.bHeader && !it.bHeaderSelectable)
        || !IsItemDisplayed(lIndex))
        flags |= MF_SEPARATOR;
    if (it.bMenuBarBreak) flags |= MF_MENUBARBREAK;
    if (it.bMenuBreak) flags |= MF_MENUBREAK;
    return flags;
}

qint32 cPopupMenu::PositionInMenu(qint32 lIndex) const {
    const tMenuItem& it = item(lIndex);
    const int n = GetMenuItemCount(it.hMenu);
    qint32 position = 0;
    for (int p = 0; p < n; ++p) {
        MENUITEMINFO info;
        info.fMask = MIIM_ID;
        // Positions are reported from 1, leaving 0 for an entry that was not found. The loop runs
        // to the end, so the last of several equal IDs decides.
        if (GetMenuItemInfo(it.hMenu, p, true, info) && info.wID == it.lNativeID) position = p + 1;
    }
    return position;
}

void cPopupMenu::ItemPath(qint32 lIndex, QList<qint32>& positions, QStringList& captions) const {
    positions.clear();
    captions.clear();
    QSet<qint32> seen;   // a parent chain never loops, but a damaged one must not hang
    for (qint32 i = lIndex; i > 0 && !seen.contains(i);) {
        seen.insert(i);
        // Working up from the item and prepending puts the root level first: the second entry of a
        // submenu under the root's third entry gives 3, 2.
        positions.prepend(PositionInMenu(i));
        captions.prepend(item(i).sCaption);
        if (item(i).lParentNativeID == 0) break;
        i = ItemIndexForNativeID(item(i).lParentNativeID);
    }
}

qint32 cPopupMenu::ItemAtPosition(HMENU menu, qint32 position) const {
    MENUITEMINFO info;
    info.fMask = MIIM_ID;
    if (!GetMenuItemInfo(menu, position - 1, true, info)) return 0;
    for (qint32 i = 1; i <= Count(); ++i) {
        // The ID must match together with the menu handle, so an equal ID in another menu is not
        // picked.
        if (item(i).lNativeID == info.wID && item(i).hMenu == menu) return i;
    }
    return 0;
}

qint32 cPopupMenu::appendRecord(const QString& sCaption, const QString& sHelptext, qint32 lItemData,
                                qint32 lIconIndex, bool bChecked, bool bEnabled, const QString& sKey,
                                qint32 lParentIndex) {
    tMenuItem it;
    // Parsing comes before an ID is taken or the list grows, so an error raised here leaves both
    // untouched.
    MenuCaption::ParseCaption(it, sCaption);   // may fail (a shortcut past the key range)
    it.sMnemonic = MenuCaption::Mnemonic(sCaption);
    // Both IDs start out equal. The native one changes to the submenu's handle when the item gets
    // its first child; the command ID stays.
    it.lCommandID = it.lNativeID = NewCommandID(Count() + 1);
    it.lParentIndex = lParentIndex;
    if (lParentIndex != 0) it.lParentNativeID = item(lParentIndex).lNativeID;
    it.sHelpText = sHelptext;
    it.lIconIndex = lIconIndex;
    it.lItemData = lItemData;
    it.bChecked = bChecked;
    it.bEnabled = bEnabled;
    it.sKey = sKey;
    it.bReserved1 = true;
    it.bVisible = true;
    m_items.append(std::move(it));
    // Done after the append because countIds reads the record at the new index.
    if (m_idsIndexed) countIds(Count(), +1);
    return Count();
}

qint32 cPopupMenu::AddItem(const QString& sCaption, const QString& sHelptext, qint32 lItemData, qint32 lParentIndex,
                           qint32 lIconIndex, bool bChecked, bool bEnabled, const QString& sKey) {
    // A parent must be an earlier item: nothing is appended otherwise.
    if (lParentIndex != 0 && (lParentIndex < 1 || lParentIndex > Count())) VBA::Raise(VBA::errSubscriptOutOfRange);
    const qint32 index =
        appendRecord(sCaption, sHelptext, lItemData, lIconIndex, bChecked, bEnabled, sKey, lParentIndex);
    // The native entry comes before the header and item data steps, which work on an item that
    // already has its menu.
    AddNativeItem(index);
    if (item(index).bHeader) {
        setHeader(index, true);
        // A header gets three quarters of a normal entry's height, rounded down: a text height of
        // 15 gives 21 * 3 / 4 = 15.
        item(index).lHeight = (textHeight() + 6) * 3 / 4;
    } else {
        item(index).lHeight = item(index).sCaption == QLatin1String("-") ? 6 : textHeight() + 6;
    }
    setItemData(index, lItemData);
    return index;
}

void cPopupMenu::AddNativeItem(qint32 lIndex) {
    HMENU target = 0;
    // Finds the menu that is to hold the new entry. A child goes into its parent's submenu,
    // created on the first child; an item without a parent goes into the root menu, created with
    // the first item.
    if (item(lIndex).lParentNativeID != 0) {
        const qint32 parent = ItemIndexForNativeID(item(lIndex).lParentNativeID);
        if (parent == 0) {
            item(lIndex).hMenu = 0;
            return;
        }
        MENUITEMINFO info;
        info.fMask = MIIM_SUBMENU;
        GetMenuItemInfo(item(parent).hMenu, item(parent).lNativeID, false, info);
        if (info.hSubMenu) {
            target = info.hSubMenu;
        } else {
            const HMENU first = CreatePopupMenu();
            if (first == 0) {
                TraceMessage(QStringLiteral(" *** Failed to create sub menu *** "));
                item(lIndex).hMenu = 0;
                return;
            }
            HMENU sub = first;
            // The handle will serve as the parent's native ID, so one that equals an ID in use
            // would make look-ups ambiguous. The first handle stays alive during the search so
            // that the system can't hand it out again.
            if (idInUse(first)) {
                sub = 0;
                for (int tries = 0; tries < 100 && sub == 0; ++tries) {
                    const HMENU next = CreatePopupMenu();
                    if (next != 0 && !idInUse(next)) sub = next;
                    else if (next != 0) DestroyMenu(next);
                }
                DestroyMenu(first);
                if (sub == 0) {
                    TraceMessage(QStringLiteral("Out of Menu Handles"));
                    return;
                }
            }
            m_submenus.append(sub);
            tMenuItem& p = item(parent);
            // With MF_POPUP the entry's ID becomes the submenu handle. ModifyMenu finds the entry
            // by its old ID, so the record may change just after this call.
            if (!ModifyMenu(p.hMenu, p.lNativeID, (NativeFlags(parent) & ~MF_BYPOSITION) | kOwnerDrawPopup, sub,
                            p.lItemData))
                TraceMessage(QStringLiteral("Failed to modify menu to add the sub menu ")
                             + QStringLiteral("The menu does not exist."));
            setNativeID(parent, sub);
            setItemData(parent, item(parent).lItemData);
            // The child's record copied the parent's ID before the submenu existed and has to
            // follow the change.
            item(lIndex).lParentNativeID = sub;
            target = sub;
        }
    } else {
        target = Count() == 1 ? CreatePopupMenu() : item(1).hMenu;
    }
    if (target != 0) {
        const tMenuItem& it = item(lIndex);
        if (!AppendMenu(target, NativeFlags(lIndex) + kOwnerDrawByPosition, it.lCommandID, it.lItemData))
            TraceMessage(QStringLiteral("Failed to add new Menu item"));
    }
    item(lIndex).hMenu = target;
}

qint32 cPopupMenu::InsertItem(const QString& sCaption, const VBA::Variant& vKeyBefore, const QString& sHelptext,
                              qint32 lItemData, qint32 lIconIndex, bool bChecked, bool bEnabled,
                              const QString& sKey) {
    const qint32 before = ResolveItem(vKeyBefore);
    if (before == 0) return 0;
    // The record goes to the end of the list even though its entry lands in the middle of the
    // menu, so existing indexes stay valid.
    const qint32 index = appendRecord(sCaption, sHelptext, lItemData, lIconIndex, bChecked, bEnabled, sKey);
    const HMENU menu = item(before).hMenu;
    if (menu != 0) {
        QList<qint32> positions;
        QStringList captions;
        ItemPath(before, positions, captions);
        const qint32 p = positions.isEmpty() ? 0 : positions.last();
        const qint32 id = item(index).lCommandID;
        // The position counts from 1 and InsertMenu from 0, so p - 1 is the place of the existing
        // entry: before the third entry the new one goes to 2 and pushes that entry down.
        if (InsertMenu(menu, p - 1, NativeFlags(index) | kOwnerDrawByPosition, id, id))
            item(index).hMenu = menu;
        else
            TraceMessage(QStringLiteral("Failed to insert new Menu item"));
    }
    return index;
}

qint32 cPopupMenu::ReplaceItem(const VBA::Variant& vKey, const std::optional<VBA::Variant>& sCaption,
                               const std::optional<VBA::Variant>& sHelptext,
                               const std::optional<VBA::Variant>& lItemData,
                               const std::optional<VBA::Variant>& lIconIndex,
                               const std::optional<VBA::Variant>& bChecked,
                               const std::optional<VBA::Variant>& bEnabled) {
    const qint32 index = ResolveItem(vKey);
    if (index == 0) return 0;
    {
        // Everything is converted and parsed into a copy: a failure leaves the item as it was.
        tMenuItem it = item(index);
        if (sCaption) MenuCaption::ParseCaption(it, VBA::CStr(*sCaption));
        if (sHelptext) it.sHelpText = VBA::CStr(*sHelptext);
        if (lItemData) it.lItemData = VBA::CLng(*lItemData);
        if (lIconIndex) it.lIconIndex = VBA::CLng(*lIconIndex);
        if (bChecked) it.bChecked = VBA::CBool(*bChecked);
        if (bEnabled) it.bEnabled = VBA::CBool(*bEnabled);
        item(index) = std::move(it);
    }
    QList<qint32> positions;
    QStringList captions;
    ItemPath(index, positions, captions);
    const qint32 p = positions.isEmpty() ? 0 : positions.last();
    const tMenuItem& it = item(index);
    MENUITEMINFO info;
    info.fMask = MIIM_SUBMENU;
    // The submenu handle and the position must be read while the entry is still in the menu.
    // RemoveMenu detaches a submenu without destroying it, so it can be attached again below.
    GetMenuItemInfo(it.hMenu, it.lNativeID, false, info);
    RemoveMenu(it.hMenu, it.lNativeID, 0);
    const quint32 flags = NativeFlags(index);
    bool ok = InsertMenu(it.hMenu, p - 1, flags | kOwnerDrawByPosition, it.lCommandID, it.lCommandID);
    if (info.hSubMenu)
        ok = ModifyMenu(it.hMenu, it.lCommandID, (flags & ~kOwnerDrawByPosition) | kOwnerDrawPopup, info.hSubMenu,
                        it.lNativeID);
    if (!ok) TraceMessage(QStringLiteral("Failed to insert new menu item."));
    return 0;
}

void cPopupMenu::RemoveItem(const VBA::Variant& vKey) {
    QString key;
    try {
        key = VBA::CStr(vKey);
    } catch (const VBA::Error&) {
        return;   // names no item
    }
    const qint32 index = IndexForKey(key);
    if (index > 0) RemoveItemAt(index);
}

void cPopupMenu::RemoveItemAt(qint32 lIndex) {
    if (lIndex < 1 || lIndex > Count()) return;
    // Saved now because the first item may be the one removed, and the root has to be destroyed
    // after the list is emptied.
    const HMENU root = item(1).hMenu;
    const bool removed = RemoveMenu(item(lIndex).hMenu, item(lIndex).lNativeID, 0);
    item(lIndex).bRemoving = true;

    // Mark the descendants; each item is visited once, so a damaged parent chain cannot loop.
    QList<HMENU> doomed;
    // Works down level by level: a parent's native ID is its submenu handle, and its children
    // carry that value in lParentNativeID.
    QList<qint32> pending{item(lIndex).lNativeID};
    while (!pending.isEmpty()) {
        const qint32 parentID = pending.takeFirst();
        for (tMenuItem& it : m_items) {
            if (it.bRemoving || it.lParentNativeID != parentID) continue;
            it.bRemoving = true;
            // Siblings share one menu, which must be destroyed once. The menu holding the removed
            // item is not listed for that item, so its other entries survive.
            if (!doomed.contains(it.hMenu)) doomed << it.hMenu;
            pending << it.lNativeID;
        }
    }
    for (HMENU m : doomed) DestroyMenu(m);
    if (doomed.isEmpty() && !removed) return;

    // Compact, renumbering the parents of the items that move.
    QList<tMenuItem> kept;
    kept.reserve(m_items.size());
    QHash<qint32, qint32> moved;   // old index -> new index
    for (qint32 j = 1; j <= Count(); ++j) {
        if (item(j).bRemoving) continue;
        kept.append(item(j));
        const qint32 k = qint32(kept.size());
        // Records the items that change place: removing item 2 of 5 gives 3 to 2, 4 to 3 and 5 to
        // 4. Parents that keep their index need no entry.
        if (k != j) moved.insert(j, k);
    }
    for (tMenuItem& it : kept) {
        if (const auto m = moved.constFind(it.lParentIndex); it.lParentIndex != 0 && m != moved.constEnd()) {
            it.lParentIndex = m.value();
            it.lParentNativeID = kept[m.value() - 1].lNativeID;
        }
    }
    m_items = std::move(kept);
    idsChanged();

    qint32 next = Count();
    for (const tMenuItem& it : m_items) {
        // A count of -1 means the ID is no menu handle. Submenu handles are left out so that they
        // don't push the next command ID up into their range.
        if (GetMenuItemCount(it.lNativeID) == -1) next = std::max(next, it.lNativeID);
    }
    m_lNextCommandID = next;
    // The emptied root menu goes with its last item.
    if (m_items.isEmpty() && root != 0 && !m_submenus.contains(root)) DestroyMenu(root);
}

qint32 cPopupMenu::ClearSubMenusOfItem(const VBA::Variant& vKey) {
    const qint32 index = ResolveItem(vKey);
    if (index == 0) return 0;
    const qint32 handle = item(index).lNativeID;
    // Runs backwards because a removal shifts the items after it. One call can also take
    // descendants along, hence the repeated check against Count.
    for (qint32 i = Count(); i >= 1; --i) {
        if (i <= Count() && item(i).hMenu == handle) RemoveItemAt(i);
    }
    // Looked up again by handle, since the removals may have renumbered the item.
    return ItemIndexForNativeID(handle);
}

void cPopupMenu::Clear() {
    m_lNextCommandID = 2048;
    for (HMENU m : std::as_const(m_submenus)) {
        // Some of these handles may be gone already, destroyed by RemoveItemAt or along with a
        // menu that contained them.
        if (IsMenu(m)) DestroyMenu(m);
    }
    m_submenus.clear();
    if (Count() > 0) DestroyMenu(item(1).hMenu);
    m_items.clear();
    idsChanged();
    m_bRestoredKeyStale = true;
}

void cPopupMenu::setHWndOwner(HWND h) {
    // The items do not survive a change of owner, even when the same window is set again.
    Clear();
    m_hWndOwner = h;
}

} // namespace Quarnel_UITools
