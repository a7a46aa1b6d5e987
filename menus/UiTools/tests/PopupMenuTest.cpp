// The popup menu's item list and its native entries: captions, command IDs, keys, removal of
// subtrees, insertion and replacement, item properties, radio groups, infrequently used items
// with their chevrons, and keyboard shortcuts on real key events.
#include "CaptionCases.h"
#include "TestSupport.h"
#include "MenuTracking.h"
#include "cPopupMenu.h"
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Win32;

namespace {

// A native entry copied out by value, so a list taken before a change can be compared with one
// taken after it.
struct Entry {
    qint32 id;
    quint32 type, state;
    HMENU sub;
    qint32 data;
};

// Walks the menu by zero-based position (the third argument is true), so separators, headers and
// entries with a submenu are read too. fMask is set before each call because it selects the fields
// that GetMenuItemInfo fills in.
QList<Entry> entries(HMENU menu) {
    QList<Entry> out;
    for (int p = 0; p < GetMenuItemCount(menu); ++p) {
        MENUITEMINFO info;
        info.fMask = MIIM_ID | MIIM_TYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_DATA;
        EXPECT_TRUE(GetMenuItemInfo(menu, p, true, info));
        out << Entry{info.wID, info.fType, info.fState, info.hSubMenu, info.dwItemData};
    }
    return out;
}

// The captions of a native menu's entries, in screen order.
QStringList shown(const cPopupMenu& m, HMENU menu) {
    QStringList out;
    for (const Entry& e : entries(menu)) {
        // ItemForID gives 0 for an ID that belongs to no list item. Such an entry becomes "?", so
        // it shows up as a wrong caption in the compared list.
        const qint32 i = m.ItemForID(e.id);
        out << (i ? m.Caption(i) : QStringLiteral("?"));
    }
    return out;
}

} // namespace

// The row order of the shared caption table matters here: item 1 is plain text, item 2 a
// separator, item 3 a header and item 4 starts with a menu bar break. The height and type checks
// below rely on those places.
TEST(PopupMenu, CaptionsShortcutsAndHeights) {
    cPopupMenu m;
    const std::vector<CaptionCases::Case>& cases = CaptionCases::table();
    for (const CaptionCases::Case& c : cases) {
        const qint32 i = m.AddItem(c.caption);
        const tMenuItem& it = m.Item(i);
        CaptionCases::expectRead(it, c);
        EXPECT_TRUE(it.bVisible && it.bReserved1 && it.bEnabled) << c.caption.toStdString();
    }
    // The text height depends on the font, so the expected heights are derived from item 1, which
    // is its text plus 6. With a text height of 16, item 1 is 22 high, a separator 6, and a header
    // 22 * 3 / 4 = 16 in whole numbers.
    const qint32 text = m.Item(1).lHeight - 6;
    EXPECT_GT(text, 6);
    EXPECT_EQ(m.Item(2).lHeight, 6) << "a separator";
    EXPECT_EQ(m.Item(3).lHeight, (text + 6) * 3 / 4) << "a header";

    // The native list counts from 0 and the menu's items from 1, so native[1] is item 2. A
    // separator and a header share one native type; the header is told apart here by its disabled
    // state.
    const QList<Entry> native = entries(m.Item(1).hMenu);
    ASSERT_EQ(native.size(), qsizetype(cases.size()));
    EXPECT_EQ(native[1].type, quint32(MF_OWNERDRAW | MF_SEPARATOR)) << "separator";
    EXPECT_EQ(native[2].type, quint32(MF_OWNERDRAW | MF_SEPARATOR)) << "header";
    EXPECT_EQ(native[2].state, quint32(MF_DISABLED)) << "a header is disabled";
    EXPECT_EQ(native[3].type, quint32(MF_OWNERDRAW | MF_MENUBARBREAK));
    EXPECT_EQ(native[0].id, m.IDForItem(1));

    // Clear also starts the command IDs again: the next item gets 2049, although the table's rows
    // had taken IDs before it.
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.AddItem("First"), 1);
    EXPECT_EQ(m.IDForItem(1), 2049);
    // The key "7" is made of digits, so looking it up asks for index 7, which this list of two
    // doesn't have, and gives 0. The same item is found under "2", its index.
    EXPECT_EQ(m.AddItem("Second", {}, 0, 0, -1, false, true, "7"), 2);
    EXPECT_EQ(m.IndexForKey("2"), 2) << "a key of digits is an index";
    EXPECT_EQ(m.IndexForKey("7"), 0);
    EXPECT_EQ(m.IndexForKey("3"), 0);
    m.setItemKey(1, "first");
    EXPECT_EQ(m.IndexForKey("first"), 1);
    EXPECT_EQ(m.IndexForKey("First"), 0) << "keys compare exactly";
    // Outside 1 to Count the methods differ: IDForItem answers 0, while ItemKey, ItemParentIndex
    // and Caption raise error 9. Callers may use the 0 as "not found" but must check the index
    // before the others.
    EXPECT_EQ(m.IDForItem(0), 0);
    EXPECT_EQ(m.IDForItem(3), 0);
    EXPECT_VB_ERROR(m.ItemKey(3), 9);
    EXPECT_VB_ERROR(m.ItemParentIndex(0), 9);
    EXPECT_VB_ERROR(m.Caption(3), 9);
}

TEST(PopupMenu, ABadParentLeavesTheListAsItWas) {
    cPopupMenu m;
    m.AddItem("A");
    // With one item in the list, 2 is the index the new item itself would get, -1 is negative and
    // 5 lies past the end. A parent has to be in the list already, and 0 means the top level.
    for (qint32 parent : {2, -1, 5}) {
        EXPECT_VB_ERROR(m.AddItem("B", {}, 0, parent), 9);
        EXPECT_EQ(m.Count(), 1) << parent;
    }
    // The refused calls left nothing in the native menu either, and the next good call gets index
    // 2, so no index was used up.
    EXPECT_EQ(entries(m.Item(1).hMenu).size(), 1);
    EXPECT_EQ(m.AddItem("C", {}, 0, 1), 2);
}

TEST(PopupMenu, SubmenusAndSubtreeRemoval) {
    cPopupMenu m;
    m.AddItem("File");                       // 1
    m.AddItem("Open", {}, 11, 1);            // 2 in 1
    m.AddItem("Recent", {}, 0, 1);           // 3 in 1
    m.AddItem("a.txt", {}, 0, 3);            // 4 in 3
    m.AddItem("b.txt", {}, 0, 3);            // 5 in 3
    m.AddItem("Edit");                       // 6
    m.AddItem("Copy", {}, 0, 6);             // 7 in 6
    // The handles are kept from here on, because the items that hold them are removed later and
    // IsMenu is then asked about the handles themselves.
    const HMENU root = m.Item(1).hMenu;
    const HMENU fileMenu = m.Item(2).hMenu;
    const HMENU recentMenu = m.Item(4).hMenu;
    EXPECT_NE(fileMenu, root);
    // Once an item has a child, its ID is the handle of its submenu. That is why ItemForID finds
    // Recent by recentMenu further down, and why a parent's ID must be read again after its first
    // child is added.
    EXPECT_EQ(m.IDForItem(1), fileMenu) << "a parent's ID becomes its submenu";
    EXPECT_EQ(m.IDForItem(3), recentMenu);
    EXPECT_EQ(m.Item(4).lParentNativeID, recentMenu);
    EXPECT_EQ(shown(m, root), (QStringList{"File", "Edit"}));
    EXPECT_EQ(shown(m, fileMenu), (QStringList{"Open", "Recent"}));
    EXPECT_EQ(entries(root)[0].sub, fileMenu);
    EXPECT_EQ(entries(root)[0].type & MF_OWNERDRAW, quint32(MF_OWNERDRAW));
    EXPECT_EQ(entries(fileMenu)[0].data, 11) << "item data in the native entry";
    EXPECT_EQ(m.ItemForID(recentMenu), 3);
    // Positions count from 1 within one native menu. File's submenu holds Open and Recent, so
    // position 2 is list item 3, and position 3, past the end, gives 0.
    EXPECT_EQ(m.ItemAtPosition(fileMenu, 2), 3);
    EXPECT_EQ(m.ItemAtPosition(fileMenu, 3), 0);

    // Items 3, 4 and 5 go and the list closes up: File 1, Open 2, Edit 3, Copy 4. Copy's parent
    // index has to drop from 6 to 3, or it would point past the end of the list.
    m.RemoveItem(VBA::Variant(3));   // Recent and its two children
    EXPECT_EQ(m.Count(), 4);
    EXPECT_FALSE(IsMenu(recentMenu));
    EXPECT_EQ(shown(m, fileMenu), QStringList{"Open"});
    EXPECT_EQ(m.Caption(3), "Edit");
    EXPECT_EQ(m.ItemParentIndex(4), 3) << "Copy follows Edit to its new index";
    EXPECT_EQ(m.ItemParentIndex(2), 1);
    // Adding under the new index 3 must reach Edit's existing submenu, which shows that the
    // shifted index and the native menu still agree.
    m.AddItem("Paste", {}, 0, 3);
    EXPECT_EQ(shown(m, m.IDForItem(3)), (QStringList{"Copy", "Paste"}));

    // File and Open go, leaving Edit 1, Copy 2 and Paste 3, so the parent index of the two
    // children drops from 3 to 1.
    m.RemoveItem(VBA::Variant("1"));   // File, by its index as text
    EXPECT_FALSE(IsMenu(fileMenu));
    EXPECT_EQ(m.Count(), 3);
    EXPECT_EQ(m.ItemParentIndex(2), 1);
    EXPECT_EQ(shown(m, root), QStringList{"Edit"});
    for (qint32 i = 1; i <= m.Count(); ++i) EXPECT_NE(m.IDForItem(i), 0);

    // An unknown key removes nothing and raises nothing.
    m.RemoveItem(VBA::Variant("nothing"));
    EXPECT_EQ(m.Count(), 3);
    m.RemoveItem(VBA::Variant(1));
    EXPECT_EQ(m.Count(), 0) << "the last subtree";
    EXPECT_FALSE(IsMenu(root)) << "the emptied root menu goes with its last item";
}

TEST(PopupMenu, InsertReplaceAndClearSubMenus) {
    cPopupMenu m;
    m.AddItem("Top", {}, 0, 0, -1, false, true, "top");
    m.AddItem("One", {}, 0, 1, -1, false, true, "one");
    m.AddItem("Two", {}, 0, 1);
    // Top already has children, so its ID is the handle of the submenu into which the next calls
    // insert.
    const HMENU sub = m.IDForItem(1);

    // InsertItem answers 0 when the item to insert before isn't found, and adds nothing.
    EXPECT_EQ(m.InsertItem("Zero", VBA::Variant("missing")), 0);
    // The new item is shown before item 3 but is put at the end of the list, as item 4. List order
    // and screen order therefore part here: Two stays item 3 and is shown last.
    const qint32 z = m.InsertItem("Half\tCtrl+H", VBA::Variant(3), "help", 5, 2, true, false, "half");
    EXPECT_EQ(z, 4);
    EXPECT_EQ(m.ItemParentIndex(z), 0) << "inserted items are top level in the list";
    EXPECT_EQ(m.Item(z).hMenu, sub);
    EXPECT_EQ(shown(m, sub), (QStringList{"One", "Half", "Two"}));
    EXPECT_EQ(m.Item(z).iShortcutKey, 'H');
    EXPECT_TRUE(m.Checked(z));
    EXPECT_FALSE(m.Enabled(z));

    // The caption is parsed again as in AddItem, so the text after the tab becomes the shortcut,
    // with 4 for Alt. The item keeps its index and its place on the screen.
    EXPECT_EQ(m.ReplaceItem(VBA::Variant("one"), VBA::Variant("Uno\tAlt+U"), std::nullopt, VBA::Variant(9)), 0);
    EXPECT_EQ(m.Caption(2), "Uno");
    EXPECT_EQ(m.Item(2).iShortcutShift, 4);
    EXPECT_EQ(m.ItemData(2), 9);
    EXPECT_EQ(shown(m, sub), (QStringList{"Uno", "Half", "Two"})) << "replaced in place";
    EXPECT_EQ(m.ReplaceItem(VBA::Variant("top"), VBA::Variant("Main")), 0);
    EXPECT_EQ(m.IDForItem(1), sub);
    EXPECT_EQ(entries(m.Item(1).hMenu)[0].sub, sub) << "the submenu stays attached";
    // The result is 0 for an unknown key as well as for a replaced item, so it doesn't tell the
    // caller whether anything was replaced.
    EXPECT_EQ(m.ReplaceItem(VBA::Variant("zzz"), VBA::Variant("X")), 0);

    // The result is the index of the item that was found, even if it had no children, and 0 if the
    // key is unknown.
    EXPECT_EQ(m.ClearSubMenusOfItem(VBA::Variant(2)), 2) << "no children: nothing removed";
    EXPECT_EQ(m.Count(), 4);
    // Half goes as well, though its parent index is 0: what counts is that it sits in Top's native
    // submenu. Of the four items only Top is left.
    EXPECT_EQ(m.ClearSubMenusOfItem(VBA::Variant("top")), 1);
    EXPECT_EQ(m.Count(), 1);
    // Unlike RemoveItem, this leaves the emptied submenu alive and attached, so Top's ID stays the
    // same handle and a later child lands in that same menu.
    EXPECT_TRUE(IsMenu(sub)) << "the item keeps its submenu";
    EXPECT_EQ(GetMenuItemCount(sub), 0);
    EXPECT_EQ(m.ClearSubMenusOfItem(VBA::Variant("gone")), 0);
    m.AddItem("Again", {}, 0, 1);
    EXPECT_EQ(shown(m, sub), QStringList{"Again"});
}

TEST(PopupMenu, ItemProperties) {
    cPopupMenu m;
    m.AddItem("A");
    m.AddItem("-Title");
    m.AddItem("C");
    const HMENU root = m.Item(1).hMenu;
    // Both lambdas read the native menu anew at each call, so they show the effect of the setter
    // just before them. They take the item's index from 1 and look one place lower.
    const auto state = [&](int i) { return entries(root)[i - 1].state; };
    const auto type = [&](int i) { return entries(root)[i - 1].type; };

    m.setChecked(1, true);
    EXPECT_EQ(state(1) & MF_CHECKED, quint32(MF_CHECKED));
    // The order matters: setting the radio mark clears a check mark, but setting the check mark
    // afterwards keeps the radio mark.
    m.setRadioCheck(1, true);
    EXPECT_FALSE(m.Checked(1)) << "a radio mark clears the check mark";
    EXPECT_TRUE(m.RadioCheck(1));
    EXPECT_EQ(type(1) & MFT_RADIOCHECK, quint32(MFT_RADIOCHECK));
    m.setChecked(1, true);
    EXPECT_TRUE(m.RadioCheck(1)) << "a check mark leaves the radio mark";
    // RadioCheck answers false for an index below 1 and raises error 9 only past the end, here at
    // 4 with three items.
    EXPECT_FALSE(m.RadioCheck(0));
    EXPECT_FALSE(m.RadioCheck(-3));
    EXPECT_VB_ERROR(m.RadioCheck(4), 9);
    // The check mark is read back from the native entry.
    MENUITEMINFO info;
    info.fMask = MIIM_STATE;
    info.fState = 0;
    // Changes the native entry behind the menu's back, found by ID this time (the third argument
    // is false). setChecked had just set the mark, so a false answer must come from the native
    // state.
    SetMenuItemInfo(root, m.IDForItem(1), false, info);
    EXPECT_FALSE(m.Checked(1));

    m.setEnabled(3, false);
    // A disabled item carries MF_DISABLED without MF_GRAYED, and enabling it leaves neither bit.
    EXPECT_EQ(state(3) & (MF_GRAYED | MF_DISABLED), quint32(MF_DISABLED));
    m.setEnabled(3, true);
    EXPECT_EQ(state(3) & (MF_GRAYED | MF_DISABLED), 0u);

    EXPECT_TRUE(m.Header(2));
    // setHeader changes the item's flag but not its native entry. The disabled state stays until
    // another setter rewrites the entry, as setDefault does below.
    m.setHeader(2, false);
    EXPECT_FALSE(m.Header(2));
    EXPECT_EQ(state(2) & MF_DISABLED, quint32(MF_DISABLED)) << "still disabled until refreshed";
    m.setDefault(2, true);   // refreshes
    EXPECT_EQ(state(2) & MF_DISABLED, 0u);

    m.setCaption(3, "New\tCtrl+N");
    EXPECT_EQ(m.Caption(3), "New\tCtrl+N") << "no caption parsing";
    EXPECT_EQ(m.Item(3).iShortcutKey, 0);
    EXPECT_EQ(m.Item(3).sInputCaption, "New\tCtrl+N");

    // The hidden item's entry isn't taken out of the native menu. The count stays 3 and the other
    // items keep their positions, so the item comes back in its old place.
    m.setVisible(3, false);
    EXPECT_EQ(type(3) & MF_SEPARATOR, quint32(MF_SEPARATOR)) << "a hidden item keeps a separator-type entry";
    EXPECT_EQ(shown(m, root).size(), 3);
    m.setVisible(3, true);
    EXPECT_EQ(type(3) & MF_SEPARATOR, 0u);
    EXPECT_EQ(shown(m, root), (QStringList{"A", "Title", "New\tCtrl+N"})) << "refreshing keeps the place";

    m.setItemData(3, 77);
    EXPECT_EQ(entries(root)[2].data, 77);
    m.setHelpText(3, "h");
    m.setItemIcon(3, 4);
    m.setOwnerDraw(3, true);
    m.setShowCheckAndIcon(3, true);
    m.setRedisplayMenuOnClick(3, true);
    EXPECT_EQ(m.HelpText(3), "h");
    EXPECT_EQ(m.ItemIcon(3), 4);
    EXPECT_TRUE(m.OwnerDraw(3) && m.ShowCheckAndIcon(3) && m.RedisplayMenuOnClick(3));
    // These setters raise error 9 for index 0 too, where the RadioCheck getter gives false.
    EXPECT_VB_ERROR(m.setVisible(0, true), 9);
    EXPECT_VB_ERROR(m.setHeader(4, true), 9);
}

TEST(PopupMenu, GroupToggleStaysBetweenSeparators) {
    cPopupMenu m;
    // The separators at 2 and 6 make three groups: item 1, items 3 to 5, and item 7. Each group
    // has a radio mark before the toggle, so a mark cleared in the wrong group would be noticed.
    for (const char* c : {"x", "-", "a", "b", "c", "-", "y"}) m.AddItem(c);
    for (int i : {1, 3, 5, 7}) m.setRadioCheck(i, true);
    m.GroupToggle(4, false);
    EXPECT_TRUE(m.RadioCheck(4));
    EXPECT_FALSE(m.RadioCheck(3));
    EXPECT_FALSE(m.RadioCheck(5));
    EXPECT_TRUE(m.RadioCheck(1)) << "beyond the separators";
    EXPECT_TRUE(m.RadioCheck(7));
    // With item 4 hidden, items 3 and 5 are groups of their own. Marking 5 after 3 would clear 3
    // if the walk went past the hidden item.
    m.setVisible(4, false);   // a hidden item ends a group too
    m.GroupToggle(3);
    m.GroupToggle(5);
    EXPECT_TRUE(m.RadioCheck(3) && m.RadioCheck(5));
    // Indexes just outside 1 to 7 are accepted and raise nothing.
    m.GroupToggle(0);
    m.GroupToggle(8);
}

TEST(PopupMenu, InfrequentItemsAndChevrons) {
    cPopupMenu m;
    m.AddItem("Open");                       // 1
    m.AddItem("More");                       // 2
    m.AddItem("Rare 1", {}, 0, 2);           // 3
    m.AddItem("Often", {}, 0, 2);            // 4
    m.AddItem("Rare 2", {}, 0, 2);           // 5
    m.AddItem("-");                          // 6
    m.AddItem("Old");                        // 7
    m.AddItem("-");                          // 8
    m.AddItem("Close");                      // 9
    // Rare 1 and Rare 2 are in More's submenu and Old is in the root menu, so each native menu has
    // something to hide. Marking the items adds no chevron by itself.
    for (int i : {3, 5, 7}) m.setItemInfrequentlyUsed(i, true);
    EXPECT_EQ(m.Count(), 9) << "no chevron while everything is shown";
    const HMENU root = m.Item(1).hMenu;
    const HMENU sub = m.IDForItem(2);

    // Each native menu with hidden items gets one chevron at its end, which is also a list item: 9
    // + 2 = 11. The hidden items keep their native entries, so the submenu still lists both rare
    // ones.
    m.setHideInfrequentlyUsed(true);
    EXPECT_TRUE(m.HideInfrequentlyUsed());
    EXPECT_EQ(shown(m, sub), (QStringList{"Rare 1", "Often", "Rare 2", "v-chevron-v"}));
    EXPECT_EQ(shown(m, root).last(), "v-chevron-v");
    EXPECT_EQ(shown(m, root).count("v-chevron-v"), 1);
    qint32 chevrons = 0;
    for (qint32 i = 1; i <= m.Count(); ++i) {
        if (!m.Item(i).bChevron) continue;
        ++chevrons;
        EXPECT_TRUE(m.RedisplayMenuOnClick(i));
        // Item data is a signed 32-bit number, so this value reads back as -889271554.
        EXPECT_EQ(m.ItemData(i), qint32(0xCAFECAFE));
    }
    EXPECT_EQ(chevrons, 2);
    EXPECT_EQ(entries(sub)[0].type & MF_SEPARATOR, quint32(MF_SEPARATOR)) << "hidden as a separator-type entry";
    EXPECT_EQ(entries(sub)[1].type & MF_SEPARATOR, 0u);
    // The section above separator 8 holds only Old, so the separator is hidden with it. The
    // section above separator 6 holds Open and More, which are in frequent use.
    EXPECT_TRUE(m.ItemInfrequentlyUsed(8)) << "a section of only infrequent items hides its separator";
    EXPECT_FALSE(m.ItemInfrequentlyUsed(6)) << "one frequent item keeps it";

    m.setHideInfrequentlyUsed(true);   // the same value: nothing
    EXPECT_EQ(m.Count(), 11);
    // Showing everything again takes out both chevrons and gives the hidden entries their normal
    // type back.
    m.setHideInfrequentlyUsed(false);
    EXPECT_EQ(m.Count(), 9) << "chevrons removed on show";
    EXPECT_EQ(entries(sub)[0].type & MF_SEPARATOR, 0u);
}

namespace {
// A shown window that Qt counts as the active one. A menu acts on its shortcuts only while its
// owner is active, so the keyboard tests need this before any key is sent.
struct Owner : QWidget {
    Owner() {
        resize(200, 100);
        show();
        activateWindow();
        QApplication::setActiveWindow(this);
    }
};
// sendEvent delivers at once, so the Click handlers have run by the time this returns and the
// caller can check the result directly.
void pressKey(QWidget* w, int k, Qt::KeyboardModifiers mods, bool release = true) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
    if (!release) return;
    QKeyEvent up(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(w, &up);
}
} // namespace

TEST(PopupMenu, ShortcutsFireTheFirstShownEnabledItemOfTheActiveOwner) {
    Owner owner;
    // Stops the test early if activation failed; otherwise each expected click would be missing
    // for a reason that has nothing to do with the menu.
    ASSERT_EQ(GetActiveWindow(), HandleOf(&owner));
    cPopupMenu m;
    // The owner has to be set before the items are added, since a new owner empties the menu.
    m.setHWndOwner(HandleOf(&owner));
    m.AddItem("Save\tCtrl+S");     // 1
    m.AddItem("Saved\tCtrl+S");    // 2
    m.AddItem("Off\tCtrl+D");      // 3
    m.AddItem("Gone\tCtrl+G");     // 4
    m.AddItem("All\tCtrl+Shift+Alt+X");   // 5
    m.AddItem("Rare\tF7");         // 6
    m.setEnabled(3, false);
    m.setVisible(4, false);
    // Item 6 is hidden as infrequently used and item 4 through setVisible. The table below expects
    // the shortcut of the first to work and that of the second not to.
    m.setItemInfrequentlyUsed(6, true);
    m.setHideInfrequentlyUsed(true);
    QList<qint32> clicks;
    QObject::connect(&m, &cPopupMenu::Click, [&](qint32& n) { clicks << n; });

    struct Case { int key; Qt::KeyboardModifiers mods; QList<qint32> clicked; };
    // Ctrl+S belongs to items 1 and 2, and the first one in the list takes it. Ctrl+X alone must
    // not fire item 5, which asks for Ctrl, Shift and Alt together.
    const Case cases[] = {
        {Qt::Key_S, Qt::ControlModifier, {1}},
        {Qt::Key_D, Qt::ControlModifier, {}},
        {Qt::Key_G, Qt::ControlModifier, {}},
        {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, {5}},
        {Qt::Key_X, Qt::ControlModifier, {}},
        {Qt::Key_F7, Qt::NoModifier, {6}},
    };
    for (const Case& c : cases) {
        clicks.clear();
        pressKey(&owner, c.key, c.mods);
        // As vectors: Qt's list comparison hands memcmp a null pointer for an emptied list.
        EXPECT_EQ(std::vector<qint32>(clicks.cbegin(), clicks.cend()), std::vector<qint32>(c.clicked.cbegin(), c.clicked.cend()))
            << c.key;
    }

    // A tool window of the owner counts as the owner; another window does not.
    QWidget tool;
    tool.show();
    QApplication::setActiveWindow(&tool);
    clicks.clear();
    pressKey(&tool, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(clicks.isEmpty()) << "an inactive owner ignores its shortcuts";
    // The property names the owner's window as the tool window's parent. The same key press that
    // did nothing a moment ago now reaches the menu.
    SetProp(HandleOf(&tool), "tavo:ToolWindow:ParenthWnd", HandleOf(&owner));
    pressKey(&tool, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(clicks, QList<qint32>{1});
}

TEST(PopupMenu, TheNewestMenuTakesASharedShortcutAndTheHookGoesWithTheLast) {
    Owner owner;
    QStringList order;
    const HHOOK before = mDeclares::KeyboardHookHandle();
    // The hook is shared by all menus, so a menu left alive elsewhere would make the checks at the
    // end meaningless.
    ASSERT_EQ(before, 0) << "no menu alive";
    {
        // The block ends the life of both menus before the hook is checked again. They are built
        // from left to right, so the second one is the newer.
        cPopupMenu older, newer;
        for (cPopupMenu* m : {&older, &newer}) {
            m->setHWndOwner(HandleOf(&owner));
            m->AddItem("Print\tCtrl+P");
        }
        QObject::connect(&older, &cPopupMenu::Click, [&](qint32&) { order << "older"; });
        QObject::connect(&newer, &cPopupMenu::Click, [&](qint32&) { order << "newer"; });
        EXPECT_NE(mDeclares::KeyboardHookHandle(), 0);
        pressKey(&owner, Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(order, QStringList{"newer"});
        // With its item disabled, the newer menu no longer takes the key and the older one gets
        // its turn. The list grows across both presses, so it shows that each press made one
        // click.
        newer.setEnabled(1, false);
        pressKey(&owner, Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(order, (QStringList{"newer", "older"}));
    }
    EXPECT_EQ(mDeclares::KeyboardHookHandle(), 0);
    EXPECT_TRUE(mDeclares::RegisteredMenus().isEmpty());
}

TEST(PopupMenu, EmulateMenuClickAndOwner) {
    cPopupMenu m;
    m.AddItem("A");
    m.AddItem("B", {}, 0, 1);
    QList<qint32> clicks;
    // The handler gets the index by reference and may overwrite it. It is recorded first, so the
    // list holds what the menu sent.
    QObject::connect(&m, &cPopupMenu::Click, [&](qint32& n) { clicks << n; n = 99; });
    // Takes a native ID, not an index: the ID of item 2 clicks item 2, and an ID that no item has
    // clicks nothing.
    m.EmulateMenuClick(m.IDForItem(2));
    m.EmulateMenuClick(12345);
    EXPECT_EQ(clicks, QList<qint32>{2});
    QWidget w;
    m.setHWndOwner(HandleOf(&w));
    EXPECT_EQ(m.Count(), 0) << "a new owner empties the menu";
    EXPECT_EQ(m.hWndOwner(), HandleOf(&w));
}

TEST(PopupMenu, ItsMenusOnScreenAreTheMenuWindowsTopFirst) {
    QWidget owner;
    owner.show();
    // Until the menu measures its own entries, the owner gives each one 80 x 20.
    const SubclassId measure = SetWindowSubclass(
        HandleOf(&owner), [](bool, bool& handled, LRESULT&, HWND&, UINT& msg, WPARAM&, LPARAM& lp) {
            if (msg != WM_MEASUREITEM) return;
            MEASUREITEMSTRUCT* mi = MeasureItemRecord(lp);
            mi->itemWidth = 80;
            mi->itemHeight = 20;
            handled = true;
        });
    AddSubclassMessage(measure, WM_MEASUREITEM, MSG_BEFORE);
    cPopupMenu m;
    m.setHWndOwner(HandleOf(&owner));
    m.AddItem("File");
    m.AddItem("Open", {}, 0, 1);
    m.AddItem("Quit");
    ScriptedMenus::ScriptedMenuUser user;
    ScriptedMenus::setMenuUser(&user);
    QList<HWND> windows;
    QList<ScriptedMenus::OpenLevel> levels;
    // The script opens File in the first menu, takes the lists while both menus are on screen,
    // then picks the first entry of the second menu, which is Open. The lists must be taken in the
    // middle step, since the windows are closed once tracking ends.
    user.scripts.push_back({ScriptedMenus::MenuAction::click(1, 1), ScriptedMenus::MenuAction::run([&] {
                                levels = ScriptedMenus::openLevels();
                                // FindMenuWindows has to run before the count and the windows are
                                // read. MenuWindow counts from 1.
                                mFindNewMenuWindow::FindMenuWindows();
                                for (qint32 i = 1; i <= mFindNewMenuWindow::MenuWindowCount(); ++i)
                                    windows << mFindNewMenuWindow::MenuWindow(i);
                            }),
                            ScriptedMenus::MenuAction::click(2, 1)});
    const qint32 id = TrackPopupMenuEx(m.Item(1).hMenu, TPM_RETURNCMD, 10, 10, HandleOf(&owner));
    // The user object is local, so it is taken out before the assertions below, which may leave
    // the test early.
    ScriptedMenus::setMenuUser(nullptr);
    EXPECT_EQ(m.ItemForID(id), 2);
    ASSERT_EQ(windows.size(), 2);
    ASSERT_EQ(levels.size(), 2);
    // The two lists run in opposite directions: windows has the topmost menu first, levels the
    // outermost. Hence the crossed indexes.
    EXPECT_EQ(windows[0], levels[1].window) << "the submenu first";
    EXPECT_EQ(windows[1], levels[0].window);
    EXPECT_EQ(ScriptedMenus::openLevels().size(), 0);
    EXPECT_FALSE(IsWindowVisible(windows[0])) << "closed again";
    mFindNewMenuWindow::FindMenuWindows();
    EXPECT_EQ(mFindNewMenuWindow::MenuWindowCount(), 0);
}

TEST(PopupMenu, ACaptionThatFailsToParseAddsNothing) {
    // "F99999" is past the 16-bit key range: error 6, and the list and native menus stay whole.
    struct Case { const char* name; int before; bool insert; };
    // A failing first item is a case of its own because no root menu exists yet. The other two
    // fail with two items in place.
    const Case cases[] = {{"first AddItem", 0, false}, {"third AddItem", 2, false}, {"InsertItem", 2, true}};
    for (const Case& c : cases) {
        cPopupMenu m;
        for (int i = 0; i < c.before; ++i) m.AddItem(QStringLiteral("Item %1").arg(i + 1));
        if (c.insert)
            EXPECT_VB_ERROR(m.InsertItem("Abrir\tF99999", 1), 6);
        else
            EXPECT_VB_ERROR(m.AddItem("Abrir\tF99999"), 6);
        EXPECT_EQ(m.Count(), c.before) << c.name;
        const qint32 next = m.AddItem("Fechar");
        ASSERT_EQ(next, c.before + 1) << c.name;
        ASSERT_NE(m.hMenu(next), 0) << c.name << ": the next item gets its native entry";
        EXPECT_EQ(shown(m, m.hMenu(1)).last(), "Fechar") << c.name;
        EXPECT_EQ(entries(m.hMenu(1)).size(), c.before + 1) << c.name;
        // A failed call uses up no command ID. After two good items with 2049 and 2050, the next
        // good one gets 2051.
        EXPECT_EQ(m.IDForItem(next), c.before == 0 ? 2049 : 2049 + c.before) << c.name;
    }
}

TEST(PopupMenu, AReplaceThatFailsLeavesTheItemAsItWas) {
    cPopupMenu m;
    m.AddItem("&Abrir\tCtrl+O", "help", 5);
    m.AddItem("Outro");
    // A copy, not a reference, so it keeps the old values whatever the failing calls do to the
    // item.
    const tMenuItem before = m.Item(1);
    const QList<Entry> native = entries(m.hMenu(1));
    // The leading "-" asks for a header, and new help text and data are passed too, yet the
    // shortcut can't be parsed. The second call has a good caption but data that isn't a number,
    // error 13. Nothing may be stored until every argument has been converted.
    EXPECT_VB_ERROR(m.ReplaceItem(1, VBA::Variant("-Novo|\tF99999"), VBA::Variant("other"), VBA::Variant(7)), 6);
    EXPECT_VB_ERROR(m.ReplaceItem(1, VBA::Variant("Novo"), VBA::Variant("other"), VBA::Variant("not a number")),
                    13);
    const tMenuItem& after = m.Item(1);
    EXPECT_EQ(after.sInputCaption, before.sInputCaption);
    EXPECT_EQ(after.sCaption, before.sCaption);
    EXPECT_EQ(after.sShortcutText, "Ctrl+O");
    EXPECT_EQ(after.iShortcutKey, 79);
    EXPECT_EQ(after.iShortcutShift, 2);
    EXPECT_FALSE(after.bHeader);
    EXPECT_FALSE(after.bMenuBarBreak);
    EXPECT_EQ(after.sHelpText, "help");
    EXPECT_EQ(after.lItemData, 5);
    // The native entries are compared as well, since a half-done replace could leave the list
    // right and the entry changed.
    const QList<Entry> now = entries(m.hMenu(1));
    ASSERT_EQ(now.size(), native.size());
    for (int i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].id, native[i].id);
        EXPECT_EQ(now[i].type, native[i].type);
        EXPECT_EQ(now[i].state, native[i].state);
    }
}
