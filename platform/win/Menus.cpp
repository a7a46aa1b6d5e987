// Native popup menus (see Menus.h).
#include "Menus.h"
#include "FirstPositions.h"
#include "WinRegistry.h"
#include <QMutex>
#include <atomic>

namespace Win32 {
namespace {

// Keeps the program's menus in one table from handle to shared Menu, and answers the menu calls
// from it. A call first resolves its handle with menuOf, or its entry with locate, then reads or
// edits the entry list in place. The mutex guards the table alone: it is released before entries
// are touched, and the shared pointer keeps a Menu alive for a call that already holds it. Edits
// to the list must be reported to the Menu's ID index, in the order its methods expect.
constexpr quint32 kTypeBits = MF_MENUBARBREAK | MF_MENUBREAK | MF_OWNERDRAW | MFT_RADIOCHECK | MF_SEPARATOR;
constexpr quint32 kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

struct MenuEntry {
    quint32 serial = 0;   // new for every entry made (append, insert, modify)
    quint32 type = 0, state = 0;
    qint32 id = 0;
    // 0 for a plain entry. MF_POPUP is not kept in type, so this handle is what marks a submenu
    // entry.
    HMENU submenu = 0;
    qint32 data = 0;
    QString text;
};
// The entries, and the first position of each ID among them, kept while entries are appended or
// modified and made again after an insertion or removal before the end.
struct Menu {
    QList<MenuEntry> entries;
    qint32 background = 0;   // MIM_BACKGROUND

    // Rebuilds the index if an edit invalidated it, then looks up. With IDs 5, 7, 5, find(5) gives
    // 0 and find(9) gives -1.
    int find(qint32 id) {
        if (!byId.valid()) {
            byId.reset();
            for (int i = 0; i < entries.size(); ++i) byId.add(entries[i].id, i);
        }
        return byId.first(id, -1);
    }
    // Call after the entry is in the list. Inserting at 1 among 3 entries makes the last index 3,
    // so the later positions have shifted and the index is dropped; an append shifts nothing and
    // is just recorded.
    void added(int index) {
        if (index != entries.size() - 1) byId.invalidate();
        else byId.add(entries[index].id, index);
    }
    // Call before the entry leaves the list, since both its ID and the test for the last position
    // are read from it.
    void removing(int index) {
        if (index != entries.size() - 1) byId.invalidate();
        else byId.remove(entries[index].id, index);
    }
    // Call once the new ID is stored, passing the old one. Positions do not move, so the index
    // stays valid without a rebuild.
    void replaced(int index, qint32 oldId) {
        if (oldId == entries[index].id) return;
        byId.remove(oldId, index);
        byId.add(entries[index].id, index);
    }

private:
    FirstPositions byId;
};

struct Menus {
    QMutex mutex;
    QHash<HMENU, std::shared_ptr<Menu>> all;
};
Menus& menus() {
    // Allocated once and never deleted, so menu calls made while static objects are being
    // destroyed still find the table.
    static auto* m = new Menus;
    return *m;
}
std::shared_ptr<Menu> menuOf(HMENU h) {
    QMutexLocker lock(&menus().mutex);
    return menus().all.value(h);
}

MenuEntry entryFrom(quint32 flags, qint32 id, const QString& text, qint32 data = 0) {
    static std::atomic<quint32> serials{0};
    MenuEntry e;
    // Serials start at 1, which leaves 0 free as menuEntrySerial's answer for no entry.
    e.serial = ++serials;
    e.data = data;
    e.type = flags & kTypeBits;
    e.state = flags & kStateBits;
    // For MF_POPUP the id argument is the submenu's handle. It is stored as the ID as well, so a
    // search by command with that handle finds this entry.
    if (flags & MF_POPUP) e.submenu = id;
    e.id = id;
    if (!(flags & MF_SEPARATOR)) e.text = text;
    return e;
}

// The menu holding the named entry and the entry's index there; depth-first by command.
std::pair<std::shared_ptr<Menu>, int> locate(HMENU h, qint32 item, bool byPosition, int depth = 0) {
    auto menu = menuOf(h);
    // A menu can be appended to itself or to its own submenu; the depth limit ends the search in
    // such a loop.
    if (!menu || depth > 64) return {nullptr, -1};
    if (byPosition) {
        if (item < 0 || item >= menu->entries.size()) return {nullptr, -1};
        return {menu, item};
    }
    // The menu's own entries win over those in its submenus, even when the submenu entry stands
    // earlier.
    if (const int own = menu->find(item); own >= 0) return {menu, own};
    for (const MenuEntry& e : menu->entries) {
        if (!e.submenu) continue;
        auto found = locate(e.submenu, item, false, depth + 1);
        if (found.first) return found;
    }
    return {nullptr, -1};
}

} // namespace

HMENU CreatePopupMenu() {
    const HMENU h = detail::newId();
    QMutexLocker lock(&menus().mutex);
    menus().all.insert(h, std::make_shared<Menu>());
    return h;
}

bool DestroyMenu(HMENU h) {
    std::shared_ptr<Menu> menu;
    {
        QMutexLocker lock(&menus().mutex);
        // Taken out of the table before the submenus are visited, so a menu reached again through
        // a loop is no longer found and the recursion ends. The lock is released first because the
        // recursive calls take the same non-recursive mutex.
        menu = menus().all.take(h);
    }
    if (!menu) return false;
    for (const MenuEntry& e : menu->entries) {
        if (e.submenu) DestroyMenu(e.submenu);
    }
    return true;
}

bool IsMenu(HMENU h) { return menuOf(h) != nullptr; }

quint32 detail::menuEntrySerial(HMENU h, int position) {
    auto menu = menuOf(h);
    if (!menu || position < 0 || position >= menu->entries.size()) return 0;
    return menu->entries[position].serial;
}

namespace {
bool append(HMENU h, quint32 flags, qint32 id, const MenuEntry& e) {
    auto menu = menuOf(h);
    if (!menu || ((flags & MF_POPUP) && !IsMenu(id))) return false;
    menu->entries << e;
    menu->added(int(menu->entries.size()) - 1);
    return true;
}

bool insert(HMENU h, qint32 position, quint32 flags, qint32 id, const MenuEntry& e) {
    if ((flags & MF_POPUP) && !IsMenu(id)) return false;
    const bool byPosition = flags & MF_BYPOSITION;
    // By command the match may lie in a submenu; the new entry then goes into that submenu, before
    // the match.
    auto [menu, index] = locate(h, position, byPosition);
    if (!menu) {
        // An unknown command ID fails, but a position out of range falls back to the end: with 3
        // entries, positions 3, 7 and -1 all give index 3.
        if (!byPosition || !(menu = menuOf(h))) return false;
        index = int(menu->entries.size());   // past the end: appended
    }
    menu->entries.insert(index, e);
    menu->added(index);
    return true;
}

// Replaces the whole entry, serial included. State not repeated in flags is lost: a checked entry
// modified without MF_CHECKED becomes unchecked. With keepData the old item data carries over, as
// the text overload has none to give.
bool modify(HMENU h, qint32 position, quint32 flags, qint32 id, MenuEntry e, bool keepData) {
    auto [menu, index] = locate(h, position, flags & MF_BYPOSITION);
    if (!menu || ((flags & MF_POPUP) && !IsMenu(id))) return false;
    if (keepData) e.data = menu->entries[index].data;
    const qint32 oldId = menu->entries[index].id;
    menu->entries[index] = e;
    menu->replaced(index, oldId);
    return true;
}
} // namespace

bool AppendMenu(HMENU h, quint32 flags, qint32 id, const QString& text) {
    return append(h, flags, id, entryFrom(flags, id, text));
}
bool AppendMenu(HMENU h, quint32 flags, qint32 id, qint32 itemData) {
    return append(h, flags, id, entryFrom(flags, id, {}, itemData));
}
bool InsertMenu(HMENU h, qint32 position, quint32 flags, qint32 id, const QString& text) {
    return insert(h, position, flags, id, entryFrom(flags, id, text));
}
bool InsertMenu(HMENU h, qint32 position, quint32 flags, qint32 id, qint32 itemData) {
    return insert(h, position, flags, id, entryFrom(flags, id, {}, itemData));
}
bool ModifyMenu(HMENU h, qint32 position, quint32 flags, qint32 id, const QString& text) {
    return modify(h, position, flags, id, entryFrom(flags, id, text), true);
}
bool ModifyMenu(HMENU h, qint32 position, quint32 flags, qint32 id, qint32 itemData) {
    return modify(h, position, flags, id, entryFrom(flags, id, {}, itemData), false);
}

// A submenu of the removed entry is not destroyed; its handle stays valid and can be attached
// elsewhere.
bool RemoveMenu(HMENU h, qint32 position, quint32 flags) {
    auto [menu, index] = locate(h, position, flags & MF_BYPOSITION);
    if (!menu) return false;
    menu->removing(index);
    menu->entries.removeAt(index);
    return true;
}

// Looks in this menu alone, not in its submenus, unlike the calls that go through locate.
int MenuItemPosition(HMENU h, qint32 id) {
    auto menu = menuOf(h);
    return menu ? menu->find(id) : -1;
}

int GetMenuItemCount(HMENU h) {
    auto menu = menuOf(h);
    return menu ? int(menu->entries.size()) : -1;
}

// -1 stands for a submenu entry as well as for a bad handle or position, though the stored ID of
// such an entry may differ.
qint32 GetMenuItemID(HMENU h, int position) {
    auto menu = menuOf(h);
    if (!menu || position < 0 || position >= menu->entries.size()) return -1;
    const MenuEntry& e = menu->entries[position];
    return e.submenu ? -1 : e.id;
}

HMENU GetSubMenu(HMENU h, int position) {
    auto menu = menuOf(h);
    if (!menu || position < 0 || position >= menu->entries.size()) return 0;
    return menu->entries[position].submenu;
}

bool SetMenuInfo(HMENU h, const MENUINFO& info) {
    auto menu = menuOf(h);
    if (!menu) return false;
    if (!(info.fMask & MIM_BACKGROUND)) return true;
    QList<std::shared_ptr<Menu>> pending{menu};
    // Goes down one level of submenus per pass. Without MIM_APPLYTOSUBMENUS next stays empty and
    // the loop ends after the first pass; the depth limit stops menus that contain themselves.
    for (int depth = 0; !pending.isEmpty() && depth <= 64; ++depth) {
        QList<std::shared_ptr<Menu>> next;
        for (const auto& m : pending) {
            m->background = info.hbrBack;
            if (!(info.fMask & MIM_APPLYTOSUBMENUS)) continue;
            for (const MenuEntry& e : m->entries) {
                if (auto sub = e.submenu ? menuOf(e.submenu) : nullptr) next << sub;
            }
        }
        pending = std::move(next);
    }
    return true;
}

bool GetMenuInfo(HMENU h, MENUINFO& info) {
    auto menu = menuOf(h);
    if (!menu) return false;
    if (info.fMask & MIM_BACKGROUND) info.hbrBack = menu->background;
    return true;
}

// Fills the fields selected by fMask and leaves the others as the caller set them.
bool GetMenuItemInfo(HMENU h, qint32 item, bool byPosition, MENUITEMINFO& info) {
    auto [menu, index] = locate(h, item, byPosition);
    if (!menu) return false;
    const MenuEntry& e = menu->entries[index];
    if (info.fMask & MIIM_STATE) info.fState = e.state;
    if (info.fMask & MIIM_ID) info.wID = e.id;
    if (info.fMask & MIIM_SUBMENU) info.hSubMenu = e.submenu;
    if (info.fMask & MIIM_TYPE) {
        info.fType = e.type;
        info.dwTypeData = e.text;
        info.cch = qint32(e.text.size());
    }
    if (info.fMask & MIIM_DATA) info.dwItemData = e.data;
    return true;
}

// Edits the entry in place, so its serial stays the same, unlike with ModifyMenu.
bool SetMenuItemInfo(HMENU h, qint32 item, bool byPosition, const MENUITEMINFO& info) {
    auto [menu, index] = locate(h, item, byPosition);
    if (!menu) return false;
    // Checked before anything is written, so a refused call leaves the entry unchanged. A zero
    // handle passes and detaches the submenu.
    if ((info.fMask & MIIM_SUBMENU) && info.hSubMenu && !IsMenu(info.hSubMenu)) return false;
    MenuEntry& e = menu->entries[index];
    if (info.fMask & MIIM_STATE) e.state = info.fState & kStateBits;
    if (info.fMask & MIIM_ID) {
        const qint32 oldId = e.id;
        e.id = info.wID;
        menu->replaced(index, oldId);
    }
    if (info.fMask & MIIM_SUBMENU) e.submenu = info.hSubMenu;
    if (info.fMask & MIIM_TYPE) {
        e.type = info.fType & kTypeBits;
        // Type and text are set together: a caller changing just the type must also supply the
        // current text, or it is overwritten.
        e.text = (e.type & MF_SEPARATOR) ? QString() : info.dwTypeData;
    }
    if (info.fMask & MIIM_DATA) e.data = info.dwItemData;
    return true;
}

} // namespace Win32
