// Native popup menus: entries by position and by command (depth-first through submenus), the
// submenu entry's ID, item information by mask, and destruction with the submenus.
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
