// Chevrons and redisplay: the menu windows tracked while entries paint, the snapshot of their
// places, hovering on the injected clock, the redisplay loop and the clicks that open the
// submenu path again.
#include "MenuCaption.h"
#include "MenuChevrons.h"
#include "TestSupport.h"
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Win32;

namespace {

// A menu window that counts the clicks it gets and where.
class FakeMenuWindow : public QWidget {
public:
    FakeMenuWindow(QRect geometry) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        // The class name lets the menu-window search take this widget for a real menu window.
        setProperty("win32ClassName", QStringLiteral("#32768"));
        setGeometry(geometry);
        show();
    }
    QList<QPoint> clicks;   // global positions of presses

protected:
    void mousePressEvent(QMouseEvent* e) override { clicks << e->globalPosition().toPoint(); }
};

// A root menu with a submenu and a sub-submenu, driven by the tests.
class Host : public IMenuRedisplayHost {
public:
    std::vector<tMenuItem> items;
    bool showInfrequent = true;
    QList<bool> showChanges;
    QList<QList<int>> shows;        // x, y, index of every ShowPopupAbsolute
    // Used up from the front, one for each show; once empty, a show answers 0, as if the menu had
    // been dismissed.
    QList<qint32> answers;          // what each show chooses
    QList<qint32> clicks, commands;
    bool owned = false;
    // Runs inside ShowPopupAbsolute and so plays the part of what happens while the popup is open.
    std::function<void()> whileShown;

    MenuItemList RedisplayItems() override {
        // The list gets functions rather than a fixed span, because adding an item can move the
        // vector's storage and leave an old span dangling.
        return MenuItemList{[this] { return std::span<tMenuItem>(items); }, [this] { return showInfrequent; }};
    }
    bool ShowingInfrequent() override { return showInfrequent; }
    void SetShowInfrequent(bool show) override {
        showInfrequent = show;
        showChanges << show;
    }
    qint32 ShowPopupAbsolute(qint32 x, qint32 y, qint32 index, bool) override {
        shows << QList<int>{x, y, index};
        if (whileShown) whileShown();
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
    void RaiseClick(qint32 index) override { clicks << index; }
    bool ProcessCommand(qint32 id) override {
        commands << id;
        return true;
    }
    bool OwnedByToolbar() override { return owned; }

    int add(const QString& caption, HMENU menu, int parent = 0) {
        tMenuItem it;
        MenuCaption::ParseCaption(it, caption);
        // The size is read before the item is appended, so identifiers run from 3000: "A" gets
        // 3000 and "Sub" 3001.
        it.lCommandID = it.lNativeID = 3000 + int(items.size());
        it.bEnabled = it.bVisible = true;
        it.hMenu = menu;
        it.lParentIndex = parent;
        // Equal heights make the click positions countable: the second entry starts 20 pixels
        // below the first.
        it.lHeight = 20;
        items.push_back(it);
        // The result is the 1-based position, which keeps 0 free to mean a parent at the top
        // level. Lookups into the vector therefore subtract 1.
        return int(items.size());
    }
};

class Chevrons : public ::testing::Test {
protected:
    void SetUp() override {
        mMultimedia::SetClockForTest([this] { return now; });
        root = CreatePopupMenu();
        sub = CreatePopupMenu();
        subsub = CreatePopupMenu();
        // Root: "A", "Sub" (-> sub), "C". Sub: "D", "Deeper" (-> subsub). Subsub: "E", "F".
        a = host.add(QStringLiteral("A"), root);
        s = host.add(QStringLiteral("Sub"), root);
        c = host.add(QStringLiteral("C"), root);
        d = host.add(QStringLiteral("D"), sub, s);
        deeper = host.add(QStringLiteral("Deeper"), sub, s);
        e = host.add(QStringLiteral("E"), subsub, deeper);
        f = host.add(QStringLiteral("F"), subsub, deeper);
        // An item with children carries its submenu's handle as native identifier. This must be
        // set before the entries are appended below, as AppendMenu takes that value as the popup
        // to attach.
        host.items[size_t(s - 1)].lNativeID = sub;
        host.items[size_t(deeper - 1)].lNativeID = subsub;
        for (int i : {a, s, c}) AppendMenu(root, MF_OWNERDRAW | (i == s ? MF_POPUP : MF_STRING), host.items[size_t(i - 1)].lNativeID, qint32(0));
        for (int i : {d, deeper}) AppendMenu(sub, MF_OWNERDRAW | (i == deeper ? MF_POPUP : MF_STRING), host.items[size_t(i - 1)].lNativeID, qint32(0));
        for (int i : {e, f}) AppendMenu(subsub, MF_OWNERDRAW, host.items[size_t(i - 1)].lNativeID, qint32(0));
        // The DC numbers used here belong to no real device context, so the lookup goes through
        // the test's table; an unknown DC gives 0.
        MenuChevronTracker::SetWindowFromDC([this](HDC dc) { return dcWindows.value(dc); });
    }
    void TearDown() override {
        // Both functions capture this object and are kept outside it, so they must be cleared
        // before it goes.
        mMultimedia::SetClockForTest({});
        MenuChevronTracker::SetWindowFromDC({});
        // Destroying the root also destroys the two menus attached to it as popups.
        DestroyMenu(root);
    }
    // The three menus open, each painted once through its own DC.
    void openAll() {
        // The table must be filled before the registrations, which look up each DC's window in it.
        dcWindows = {{101, HandleOf(&w1)}, {102, HandleOf(&w2)}, {103, HandleOf(&w3)}};
        tracker.RegisterMenuWindow(101, root);
        tracker.RegisterMenuWindow(102, sub);
        tracker.RegisterMenuWindow(103, subsub);
    }

    quint32 now = 50000;
    Host host;
    MenuChevronTracker tracker{host};
    HMENU root = 0, sub = 0, subsub = 0;
    int a = 0, s = 0, c = 0, d = 0, deeper = 0, e = 0, f = 0;
    QHash<HDC, HWND> dcWindows;
    // The windows stand side by side with gaps of 2 pixels (x from 100, 222 and 344, each 120
    // wide), so a screen point lies in one of them at most.
    FakeMenuWindow w1{QRect(100, 100, 120, 80)}, w2{QRect(222, 120, 120, 60)}, w3{QRect(344, 140, 120, 60)};
};

} // namespace

TEST_F(Chevrons, MenuWindowsAreTrackedOncePerMenu) {
    openAll();
    tracker.RegisterMenuWindow(101, root);   // a second entry of the root menu
    ASSERT_EQ(tracker.OpenMenuWindows().size(), 3);
    EXPECT_EQ(tracker.OpenMenuWindows()[0].window, HandleOf(&w1));
    tracker.UnregisterMenuWindow(sub);
    ASSERT_EQ(tracker.OpenMenuWindows().size(), 2);
    EXPECT_EQ(tracker.OpenMenuWindows()[1].menu, subsub);

    // The submenu's entry is already gone, so hiding this window leaves the root's as the only one
    // to copy.
    w3.hide();
    tracker.SnapshotMenuWindows();
    ASSERT_EQ(tracker.Snapshot().size(), 1) << "hidden windows are not in the snapshot";
    EXPECT_EQ(tracker.Snapshot()[0].rect, QRect(100, 100, 120, 80));
    tracker.ClearMenuWindows();
    EXPECT_TRUE(tracker.OpenMenuWindows().isEmpty());

    // Without the DC's window: the first menu window on screen not yet known.
    MenuChevronTracker::SetWindowFromDC({});
    w3.show();
    tracker.RegisterMenuWindow(555, root);
    ASSERT_EQ(tracker.OpenMenuWindows().size(), 1);
    // Several windows are on screen here, so the test asks only that one was found, not which.
    EXPECT_NE(tracker.OpenMenuWindows()[0].window, 0);
}

TEST_F(Chevrons, RestingOnAChevronClicksItAfterMoreThanASecond) {
    const int chev = host.add(QStringLiteral("v-chevron-v"), subsub, deeper);
    host.items[size_t(chev - 1)].bChevron = host.items[size_t(chev - 1)].bRedisplayMenuOnClick = true;
    host.showInfrequent = false;
    openAll();
    // The third window covers x 344 to 463 and y 140 to 199, so this point is inside it.
    QCursor::setPos(400, 190);   // on the sub-submenu's window
    tracker.TrackChevronHover(chev, true);
    // The timer looks every 500 ms, and the measured time on the clock, not the number of ticks,
    // decides when to click.
    EXPECT_EQ(tracker.ChevronTimer()->Interval(), 500);
    EXPECT_EQ(mMultimedia::OutstandingPeriods(), 1);

    // The clock moves by hand to 900, 1000 and then 1500 ms after the hover began; only the last
    // is more than a second. Each pulse stands for one timer tick.
    now += 900;
    tracker.ChevronTimer()->PulseTimer();
    EXPECT_EQ(tracker.ChevronTimer()->Interval(), 500) << "0.9 s: still waiting";
    now += 100;
    tracker.ChevronTimer()->PulseTimer();
    EXPECT_EQ(tracker.ChevronTimer()->Interval(), 500) << "exactly 1 s is not more than a second";
    now += 500;
    tracker.ChevronTimer()->PulseTimer();
    EXPECT_EQ(tracker.ChevronTimer()->Interval(), 0);
    // The click arrives as queued events, so the window sees it only after they are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(w3.clicks, QList<QPoint>{QPoint(400, 190)}) << "a click where the cursor rests";

    // Moving off before the second has passed does nothing.
    tracker.TrackChevronHover(0, false);
    EXPECT_EQ(mMultimedia::OutstandingPeriods(), 0);
    tracker.TrackChevronHover(chev, true);
    now += 900;
    tracker.TrackChevronHover(0, false);
    // That makes 1500 ms since the hover began, enough for a click if leaving the chevron had not
    // ended the wait.
    now += 600;
    tracker.ChevronTimer()->PulseTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(w3.clicks.size(), 1);
}

TEST_F(Chevrons, OneResolutionRequestAcrossRedisplayItems) {
    host.items[size_t(e - 1)].bRedisplayMenuOnClick = true;
    host.items[size_t(f - 1)].bRedisplayMenuOnClick = true;
    tracker.TrackChevronHover(e, true);
    tracker.TrackChevronHover(f, true);
    // Moving to another such item, or reporting the same one again, must not ask for the timer
    // resolution a second time.
    tracker.TrackChevronHover(f, true);
    EXPECT_EQ(mMultimedia::OutstandingPeriods(), 1);
    EXPECT_EQ(tracker.ChevronTimer()->Interval(), 0) << "not a chevron: no hover timer";
    tracker.TrackChevronHover(0, false);
    // Leaving twice must release the resolution once; a second release would no longer match a
    // request.
    tracker.TrackChevronHover(0, false);
    EXPECT_EQ(mMultimedia::OutstandingPeriods(), 0);
}

TEST_F(Chevrons, PathLevelsFromTheSnapshot) {
    openAll();
    tracker.SnapshotMenuWindows();
    // The result is the 1-based place of the root's window in the snapshot, and 0 means not found.
    // The call also numbers the path upward from the item: its own menu is 0, the menu holding
    // "Deeper" is 1 and the root is 2.
    EXPECT_EQ(tracker.FindMenuLevel(e), 1) << "the root menu's window";
    EXPECT_EQ(tracker.RootItemIndex(), s);
    EXPECT_EQ(QList<int>({tracker.Snapshot()[0].level, tracker.Snapshot()[1].level, tracker.Snapshot()[2].level}),
              QList<int>({2, 1, 0}));
    // A second search must renumber the same snapshot, so the root's level falls from 2 to 0.
    EXPECT_EQ(tracker.FindMenuLevel(a), 1);
    EXPECT_EQ(tracker.Snapshot()[0].level, 0) << "a top-level item is level 0";
    EXPECT_EQ(tracker.RootItemIndex(), a);
    tracker.ClearMenuWindows();
    // The snapshot is a copy, so it must be taken again before the cleared list shows in it.
    tracker.SnapshotMenuWindows();
    EXPECT_EQ(tracker.FindMenuLevel(e), 0) << "nothing was open";
}

TEST_F(Chevrons, ARedisplayedOptionClicksOnceAndReopensThePath) {
    host.items[size_t(e - 1)].bRedisplayMenuOnClick = true;
    openAll();
    // Highlighting the option records where the menu windows stand. RedisplayMenu needs those
    // places after the menus have closed.
    tracker.TrackChevronHover(e, true);   // the snapshot
    host.answers = {e, 0};                // chosen again, then dismissed
    // The cursor is parked outside the three windows, so a move that is not undone after a click
    // would show.
    QCursor::setPos(10, 10);
    int shown = 0;
    host.whileShown = [&] {
        ++shown;
        // The path is walked in the first show; the second is dismissed by the answer 0.
        if (shown > 1) return;
        // The menus come back: the root first, then each tick opens one more level.
        openAll();
        ASSERT_TRUE(tracker.NavigateTimer());
        EXPECT_EQ(tracker.NavigateTimer()->Interval(), 10);
        // One tick clicks one entry and so opens one level. The interval stays at 10 ms while a
        // deeper level remains and becomes 0 after the last.
        tracker.NavigateTimer()->PulseTimer();
        QCoreApplication::processEvents();
        // The click falls on the window's middle, 100 + 120 / 2 = 160, and at 100 + 20 + 8 = 128:
        // past the 20 pixels of "A" and 8 pixels into "Sub".
        EXPECT_EQ(w1.clicks, QList<QPoint>{QPoint(100 + 60, 100 + 20 + 8)}) << "the \"Sub\" entry, below \"A\"";
        EXPECT_EQ(QCursor::pos(), QPoint(10, 10)) << "the cursor back";
        EXPECT_EQ(tracker.NavigateTimer()->Interval(), 10);
        tracker.NavigateTimer()->PulseTimer();
        QCoreApplication::processEvents();
        EXPECT_EQ(w2.clicks, QList<QPoint>{QPoint(222 + 60, 120 + 20 + 8)}) << "\"Deeper\", below \"D\"";
        EXPECT_EQ(tracker.NavigateTimer()->Interval(), 0) << "the deepest level is open";
        EXPECT_EQ(QCursor::pos(), QPoint(10, 10));
        // Closing and highlighting again happen before the first choice is returned, as they would
        // with a real menu, so the next round starts from a new snapshot.
        tracker.TrackChevronHover(0, false);   // the menu closed
        tracker.TrackChevronHover(e, true);    // and the option is highlighted again
    };
    // The first show returns the option, which asks for another display; the second returns 0,
    // which ends the loop and becomes the result.
    EXPECT_EQ(tracker.RedisplayMenu(e), 0);
    // Both shows use the old top left corner of the root's window and pass "Sub", the root entry
    // that leads to the option, not the option itself.
    EXPECT_EQ(host.shows, (QList<QList<int>>{{100, 100, s}, {100, 100, s}})) << "the root menu at its old place";
    EXPECT_EQ(host.clicks, QList<qint32>{e}) << "the option's click once, from the redisplayed menu";
    EXPECT_TRUE(host.showChanges.isEmpty());
}

TEST_F(Chevrons, AChevronShowsEverythingUntilTheChoice) {
    const int chev = host.add(QStringLiteral("v-chevron-v"), root);
    host.items[size_t(chev - 1)].bChevron = host.items[size_t(chev - 1)].bRedisplayMenuOnClick = true;
    host.showInfrequent = false;
    openAll();
    tracker.TrackChevronHover(chev, true);
    host.answers = {c};
    host.owned = true;
    // "C" is not marked for redisplay, so a single show ends the loop and its index is the result.
    EXPECT_EQ(tracker.RedisplayMenu(chev), c);
    EXPECT_EQ(host.showChanges, (QList<bool>{true, false})) << "shown for the redisplay, hidden after the choice";
    // The chevron lies in the root menu, so no submenu has to be opened, and the index passed is
    // that of the first entry.
    EXPECT_EQ(host.shows, (QList<QList<int>>{{100, 100, a}}));
    EXPECT_FALSE(tracker.NavigateTimer()) << "a root menu needs no navigation";
    EXPECT_TRUE(host.clicks.isEmpty());
    // For a menu owned by a toolbar the choice goes out as a command, here 3002 for the third
    // item, and no click is raised.
    EXPECT_EQ(host.commands, QList<qint32>{host.items[size_t(c - 1)].lCommandID}) << "the owning toolbar's command";

    // With no open windows the new snapshot is empty, so there is no place to show the menu again
    // and no show is tried.
    tracker.ClearMenuWindows();
    tracker.SnapshotMenuWindows();
    EXPECT_EQ(tracker.RedisplayMenu(a), 0) << "no snapshot entry: nothing";
}

TEST_F(Chevrons, AToolbarChevronNeedsTwoOpenMenus) {
    dcWindows = {{101, HandleOf(&w1)}};
    tracker.RegisterMenuWindow(101, root);
    tracker.SnapshotMenuWindows();
    tracker.ToolbarMenuChevronPress();
    EXPECT_FALSE(tracker.NavigateTimer());
    // The root is registered a second time here with the same window, which adds no entry, so the
    // next snapshot holds three windows.
    openAll();
    tracker.SnapshotMenuWindows();
    tracker.ToolbarMenuChevronPress();
    ASSERT_TRUE(tracker.NavigateTimer());
    EXPECT_EQ(tracker.NavigateTimer()->Interval(), 10);
    // The timer's item carries the navigation state as a variant; with three menus open it starts
    // at 2.
    EXPECT_EQ(VBA::CLng(tracker.NavigateTimer()->Item()), 2);
}
