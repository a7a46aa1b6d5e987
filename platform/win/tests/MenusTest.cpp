// Native popup menus: entries by position and by command (depth-first through submenus), the
// submenu entry's ID, item information by mask, and destruction with the submenus.
#include "FirstPositions.h"
#include "Menus.h"
#include <gtest/gtest.h>

using namespace Win32;

TEST(Menus, EntriesByPositionAndByCommand) {
    const HMENU root = CreatePopupMenu(), sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(root, MF_STRING, 101, "&Open"));
    ASSERT_TRUE(AppendMenu(root, MF_SEPARATOR, 102));
    ASSERT_TRUE(AppendMenu(root, MF_POPUP | MF_GRAYED, sub, "More"));
    ASSERT_TRUE(AppendMenu(sub, MF_CHECKED, 201, "Deep"));
    EXPECT_EQ(GetMenuItemCount(root), 3);
    EXPECT_EQ(GetMenuItemCount(0x7FFFFFF1), -1);
    EXPECT_EQ(GetMenuItemID(root, 0), 101);
    EXPECT_EQ(GetMenuItemID(root, 2), -1) << "a submenu entry";
    EXPECT_EQ(GetSubMenu(root, 2), sub);

    MENUITEMINFO info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
    ASSERT_TRUE(GetMenuItemInfo(root, 2, true, info));
    EXPECT_EQ(info.wID, sub) << "a submenu entry's ID is its submenu";
    EXPECT_EQ(info.hSubMenu, sub);
    EXPECT_EQ(info.fState, quint32(MF_GRAYED));
    EXPECT_EQ(info.dwTypeData, "More");

    // By command: found in the submenu, acting there.
    ASSERT_TRUE(GetMenuItemInfo(root, 201, false, info));
    EXPECT_EQ(info.fState, quint32(MF_CHECKED));
    MENUITEMINFO set;
    set.fMask = MIIM_STATE | MIIM_DATA;
    set.fState = MF_HILITE | MF_DISABLED;
    set.dwItemData = 77;
    ASSERT_TRUE(SetMenuItemInfo(root, 201, false, set));
    ASSERT_TRUE(GetMenuItemInfo(sub, 0, true, info));
    EXPECT_EQ(info.fState, quint32(MF_HILITE | MF_DISABLED));
    EXPECT_EQ(info.dwItemData, 77);

    ASSERT_TRUE(InsertMenu(root, 102, MF_STRING, 103, "Before the bar"));
    EXPECT_EQ(GetMenuItemID(root, 1), 103);
    ASSERT_TRUE(InsertMenu(root, 99, MF_BYPOSITION | MFT_RADIOCHECK, 104, "Last"));
    EXPECT_EQ(GetMenuItemID(root, 4), 104);
    ASSERT_TRUE(ModifyMenu(root, 201, MF_STRING, 202, "Renamed"));
    EXPECT_EQ(GetMenuItemID(sub, 0), 202);
    ASSERT_TRUE(GetMenuItemInfo(root, 202, false, info));
    EXPECT_EQ(info.dwItemData, 77) << "data kept";
    EXPECT_FALSE(RemoveMenu(root, 999, 0));
    ASSERT_TRUE(RemoveMenu(root, 2, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(root), 4);
    EXPECT_FALSE(AppendMenu(root, MF_POPUP, 0x7FFFFFF1, "no such submenu"));

    // Owner-drawn entries carry application data in place of a text.
    ASSERT_TRUE(AppendMenu(root, MF_OWNERDRAW | MF_BYPOSITION, 301, qint32(4242)));
    info.fMask = MIIM_DATA | MIIM_TYPE;
    ASSERT_TRUE(GetMenuItemInfo(root, 301, false, info));
    EXPECT_EQ(info.dwItemData, 4242);
    EXPECT_EQ(info.fType, quint32(MF_OWNERDRAW));
    ASSERT_TRUE(ModifyMenu(root, 301, MF_OWNERDRAW | MF_CHECKED, 302, qint32(7)));
    ASSERT_TRUE(GetMenuItemInfo(root, 302, false, info));
    EXPECT_EQ(info.dwItemData, 7);
    ASSERT_TRUE(InsertMenu(root, 0, MF_BYPOSITION | MF_OWNERDRAW, 303, qint32(9)));
    EXPECT_EQ(GetMenuItemID(root, 0), 303);

    ASSERT_TRUE(AppendMenu(root, MF_POPUP, sub, "Again"));
    ASSERT_TRUE(DestroyMenu(root));
    EXPECT_FALSE(IsMenu(root));
    EXPECT_FALSE(IsMenu(sub)) << "destroyed with its parent";
}

TEST(Menus, TheOwnEntryOfAnIdIsFoundFirstThroughEveryChange) {
    // Random appends, insertions, removals and ID changes with IDs that repeat: the position found
    // for each ID is always the first of a walk by position, and a look-up by command prefers the
    // menu's own entry to one in a submenu before it.
    const HMENU root = CreatePopupMenu(), sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(sub, MF_STRING, 7, "deep 7"));
    ASSERT_TRUE(AppendMenu(root, MF_POPUP, sub, "sub"));
    quint32 seed = 46;
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    for (int step = 0; step < 400; ++step) {
        const int count = GetMenuItemCount(root);
        const qint32 id = 1 + next(12);
        switch (next(5)) {
        case 0: AppendMenu(root, MF_STRING, id, "a"); break;
        case 1: InsertMenu(root, 1 + next(count), MF_BYPOSITION, id, "i"); break;   // "sub" stays first
        case 2: if (count > 1) RemoveMenu(root, 1 + next(count - 1), MF_BYPOSITION); break;
        case 3: if (count > 1) ModifyMenu(root, 1 + next(count - 1), MF_BYPOSITION, id, "m"); break;
        default:
            if (count > 1) {
                MENUITEMINFO set;
                set.fMask = MIIM_ID;
                set.wID = id;
                SetMenuItemInfo(root, 1 + next(count - 1), true, set);
            }
        }
        for (qint32 probe = 1; probe <= 12; ++probe) {
            int first = -1;
            for (int p = 0; p < GetMenuItemCount(root) && first < 0; ++p) {
                MENUITEMINFO info;
                info.fMask = MIIM_ID;
                GetMenuItemInfo(root, p, true, info);
                if (info.wID == probe) first = p;
            }
            ASSERT_EQ(MenuItemPosition(root, probe), first) << "step " << step << " id " << probe;
            MENUITEMINFO found;
            found.fMask = MIIM_TYPE;
            const bool any = GetMenuItemInfo(root, probe, false, found);
            if (first >= 0) EXPECT_NE(found.dwTypeData, "deep 7") << "step " << step;
            else EXPECT_EQ(any, probe == 7) << "step " << step;
        }
    }
    DestroyMenu(root);
}

TEST(Menus, TheBackgroundBrushGoesToTheSubmenusWhenAsked) {
    const HMENU root = CreatePopupMenu(), sub = CreatePopupMenu(), deeper = CreatePopupMenu();
    AppendMenu(sub, MF_POPUP, deeper, "deeper");
    AppendMenu(root, MF_POPUP, sub, "sub");
    const auto brushOf = [](HMENU m) {
        MENUINFO info;
        info.fMask = MIM_BACKGROUND;
        return GetMenuInfo(m, info) ? info.hbrBack : -1;
    };
    MENUINFO info;
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = 55;
    ASSERT_TRUE(SetMenuInfo(root, info));
    EXPECT_EQ(QList<qint32>({brushOf(root), brushOf(sub), brushOf(deeper)}), QList<qint32>({55, 0, 0}));
    info.fMask |= MIM_APPLYTOSUBMENUS;
    info.hbrBack = 66;
    ASSERT_TRUE(SetMenuInfo(root, info));
    EXPECT_EQ(QList<qint32>({brushOf(root), brushOf(sub), brushOf(deeper)}), QList<qint32>({66, 66, 66}));
    EXPECT_FALSE(SetMenuInfo(0x7FFFFFF1, info));
    DestroyMenu(root);
}

// The index both menu kinds keep: an ID's first position follows additions and removals at the
// end; the first of several holders leaving makes it stale until it is made again.
TEST(Menus, FirstPositionsOfIds) {
    Win32::FirstPositions p;
    p.add(7, 0);
    EXPECT_FALSE(p.valid());   // nothing is kept before it is made
    EXPECT_EQ(p.first(7, -1), -1);
    p.reset();
    for (const auto& [id, at] : {std::pair{7, 0}, {8, 1}, {7, 2}, {9, 3}}) p.add(id, at);
    EXPECT_EQ(p.first(7, -1), 0);
    EXPECT_EQ(p.first(8, -1), 1);
    EXPECT_EQ(p.first(5, -1), -1);
    p.remove(9, 3);   // the only holder
    EXPECT_TRUE(p.valid());
    EXPECT_EQ(p.first(9, -1), -1);
    p.remove(7, 2);   // a later holder: the first stays
    EXPECT_TRUE(p.valid());
    EXPECT_EQ(p.first(7, -1), 0);
    p.add(7, 2);
    p.remove(7, 0);   // the first of two: stale
    EXPECT_FALSE(p.valid());
    p.invalidate();
    p.reset();
    p.add(7, 2);
    EXPECT_EQ(p.first(7, -1), 2);
}
