// Showing the popup menu with a scripted user: the chosen index, the menu loop messages, the
// subclass kept or dropped, redisplay in place, hidden entries, measuring through the menu
// windows, and a client handler's failure coming out of the show call.
#include "MenuTracking.h"
#include "TestSupport.h"
#include "VbError.h"
#include "cPopupMenu.h"
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Win32;
using ScriptedMenus::MenuAction;

namespace {

struct Shown {
    QWidget owner;
    SubclassId id = 0;
    QList<qint32> loops;   // WM_ENTERMENULOOP 1, WM_EXITMENULOOP 2
    cPopupMenu menu;
    QList<qint32> clicks;
    ScriptedMenus::ScriptedMenuUser user;
    Shown() {
        owner.setGeometry(100, 100, 400, 300);
        owner.show();
        id = SetWindowSubclass(HandleOf(&owner), [this](bool before, bool&, LRESULT&, HWND&, UINT& m, WPARAM&, LPARAM&) {
            if (before && m == WM_ENTERMENULOOP) loops << 1;
            if (before && m == WM_EXITMENULOOP) loops << 2;
        });
        AddSubclassMessage(id, WM_ENTERMENULOOP, MSG_BEFORE);
        AddSubclassMessage(id, WM_EXITMENULOOP, MSG_BEFORE);
        menu.setHWndOwner(HandleOf(&owner));
        QObject::connect(&menu, &cPopupMenu::Click, [this](qint32& i) { clicks << i; });
        ScriptedMenus::setMenuUser(&user);
    }
    ~Shown() {
        ScriptedMenus::setMenuUser(nullptr);
        RemoveWindowSubclass(id);
    }
    void script(QList<MenuAction> steps) { user.scripts.push_back(std::move(steps)); }
};

} // namespace

TEST(PopupMenuShow, ChoosingReturnsTheIndexAndClicksOnce) {
    Shown s;
    EXPECT_EQ(s.menu.ShowPopupMenu(0, 0), 0);
    EXPECT_TRUE(s.loops.isEmpty()) << "an empty menu sends nothing";
    s.menu.AddItem(QStringLiteral("&Abrir\tCtrl+O"));
    s.menu.AddItem(QStringLiteral("&Guardar"));
    s.menu.AddItem(QStringLiteral("Sair"));
    s.script({MenuAction::click(1, 2)});
    EXPECT_EQ(s.menu.ShowPopupMenu(150, 300), 2);
    EXPECT_EQ(s.clicks, QList<qint32>{2});
    EXPECT_EQ(s.loops, (QList<qint32>{1, 2}));
    EXPECT_EQ(s.menu.SubclassedWindow(), 0) << "the show's own subclass is gone";
    EXPECT_EQ(s.menu.MenuItemWidth(1), s.menu.MenuItemWidth(2)) << "measured through the menu window";
    EXPECT_GT(s.menu.MenuItemWidth(1), 0);

    s.script({MenuAction::click(1, 1)});
    EXPECT_EQ(s.menu.ShowPopupMenuAtIndex(0, 0, 0, 0, 0, 0, true, 0), 1) << "index 0 acts as 1";
    s.loops.clear();
    EXPECT_EQ(s.menu.ShowPopupMenuAtIndex(0, 0, 0, 0, 0, 0, true, 4), 0);
    EXPECT_TRUE(s.loops.isEmpty()) << "Count + 1: nothing shown";
    s.script({MenuAction::clickOutside()});
    EXPECT_EQ(s.menu.ShowPopupAbsolute(300, 300), 0) << "dismissed";
}

TEST(PopupMenuShow, TheClientsOwnSubclassGetsNoClick) {
    Shown s;
    s.menu.AddItem(QStringLiteral("Um"));
    s.menu.AddItem(QStringLiteral("Dois"));
    HWND h = HandleOf(&s.owner);
    s.menu.CreateSubClass(h);
    s.script({MenuAction::click(1, 2)});
    EXPECT_EQ(s.menu.ShowPopupMenu(0, 0), 2);
    EXPECT_TRUE(s.clicks.isEmpty());
    EXPECT_EQ(s.menu.SubclassedWindow(), h) << "kept";
}

TEST(PopupMenuShow, PositionsInTwipsAndTheExclusionRectangle) {
    Shown s;
    s.menu.AddItem(QStringLiteral("Um"));
    QRect at, clear;
    s.script({MenuAction::run([&] { at = ScriptedMenus::openLevels().value(0).geometry; })});
    s.menu.ShowPopupMenu(30 * 15 + 14, 40 * 15 + 14);
    EXPECT_EQ(at.topLeft(), s.owner.mapToGlobal(QPoint(30, 40))) << "twips truncated to pixels";
    // An exclusion rectangle around the point: the menu keeps out of it.
    s.script({MenuAction::run([&] { clear = ScriptedMenus::openLevels().value(0).geometry; })});
    s.menu.ShowPopupMenu(30 * 15, 40 * 15, 0, 0, 200 * 15, 100 * 15);
    const QRect excluded(s.owner.mapToGlobal(QPoint(0, 0)), s.owner.mapToGlobal(QPoint(199, 99)));
    EXPECT_FALSE(clear.intersects(excluded)) << clear.x() << "," << clear.y();
}

TEST(PopupMenuShow, AHiddenItemIsAZeroHeightEntry) {
    Shown s;
    s.menu.AddItem(QStringLiteral("Um"));
    s.menu.AddItem(QStringLiteral("Escondido"));
    s.menu.AddItem(QStringLiteral("Três"));
    s.menu.setVisible(2, false);
    QList<QRect> entries;
    s.script({MenuAction::run([&] { entries = ScriptedMenus::openLevels().value(0).entries; })});
    s.menu.ShowPopupMenu(0, 0);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1].height(), 0);
    EXPECT_GT(entries[2].height(), 0);
}

TEST(PopupMenuShow, ARedisplayItemClicksOnceAndComesBackInPlace) {
    Shown s;
    s.menu.AddItem(QStringLiteral("Opção"));
    s.menu.AddItem(QStringLiteral("Outra"));
    s.menu.setRedisplayMenuOnClick(1, true);
    QList<QRect> places;
    const auto where = MenuAction::run([&] { places << ScriptedMenus::openLevels().value(0).geometry; });
    s.script({where, MenuAction::hover(1, 1), MenuAction::click(1, 1)});
    s.script({where, MenuAction::clickOutside()});
    EXPECT_EQ(s.menu.ShowPopupMenu(50 * 15, 60 * 15), 0) << "dismissed the second time";
    EXPECT_EQ(s.clicks, QList<qint32>{1});
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(places[1].topLeft(), places[0].topLeft()) << "in place";
    EXPECT_EQ(s.loops.count(1), 2);
    EXPECT_EQ(s.loops.count(2), 2);
}

TEST(PopupMenuShow, AHandlersFailureClosesTheMenuAndComesOut) {
    Shown s;
    s.menu.AddItem(QStringLiteral("Um"));
    s.menu.AddItem(QStringLiteral("Dois"));
    QObject::connect(&s.menu, &cPopupMenu::ItemHighlight, [](qint32&, bool&, bool&) {
        VBA::Raise(VBA::errInvalidProcedureCall, QStringLiteral("Cliente"), QStringLiteral("falhou"));
    });
    int stillOpen = -1;
    s.script({MenuAction::hover(1, 1), MenuAction::run([&] { stillOpen = int(ScriptedMenus::openLevels().size()); })});
    try {
        s.menu.ShowPopupMenu(0, 0);
        FAIL() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errInvalidProcedureCall);
    }
    EXPECT_TRUE(stillOpen == -1 || stillOpen == 0) << "closed at the failure";
    EXPECT_EQ(s.loops, (QList<qint32>{1, 2})) << "the menu loop ended";
    EXPECT_EQ(s.menu.SubclassedWindow(), 0);

    cPopupMenu other;
    other.AddItem(QStringLiteral("x"));
    QObject::connect(&other, &cPopupMenu::Click, [](qint32&) { VBA::Raise(VBA::errOverflow); });
    other.setHWndOwner(HandleOf(&s.owner));
    other.AddItem(QStringLiteral("y"));
    s.loops.clear();
    s.script({MenuAction::click(1, 1)});
    EXPECT_THROW(other.ShowPopupMenu(0, 0), VBA::Error) << "a Click handler's error";
    EXPECT_EQ(s.loops, (QList<qint32>{1, 2}));
}

TEST(PopupMenuShow, AWindowOfNoOneEndsTheLoopBeforeTheError) {
    Shown s;
    cPopupMenu m;
    m.setHWndOwner(987654);
    m.AddItem(QStringLiteral("x"));
    EXPECT_THROW(m.ShowPopupMenu(0, 0), VBA::Error);
    EXPECT_EQ(m.SubclassedWindow(), 0);
}
