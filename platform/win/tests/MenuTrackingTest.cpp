// Showing native menus, driven by a scripted user offscreen, with a recording procedure on the
// owner: the messages and their values on opening, hovering, submenus, keys, mnemonics, choosing
// and dismissing; the layout of the popup windows.
#include "MenuTracking.h"
#include "TestSupport.h"
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Win32;
using ScriptedMenus::MenuAction;

namespace {

// An owner whose procedure logs the menu messages and measures each owner-drawn entry 100 x 20
// (the entry with ID 12: 0 high).
struct Owner {
    QWidget w;
    // One log in order of arrival for all kinds of message, so tests can compare positions across
    // kinds as well as look at one kind.
    QStringList log;
    SubclassId id = 0;
    // What WM_MENUCHAR returns: an entry position in the low word and the action in the high word,
    // where 2 runs that entry and 1 closes the menu.
    LRESULT menuCharAnswer = 0;
    QList<HWND> drawnOn;
    // Starts true and is only ever cleared, so a single draw message without a usable painter is
    // remembered.
    bool paintersOk = true;
    Owner() {
        w.resize(300, 200);
        w.show();
        // The procedure captures this, so an Owner has to stay where it was built. Messages that
        // are only logged leave handled false and go on to the default processing; the ones it
        // answers set it.
        id = SetWindowSubclass(HandleOf(&w), [this](bool before, bool& handled, LRESULT& r, HWND&, UINT& m,
                                                     WPARAM& wp, LPARAM& lp) {
            if (!before) return;
            switch (m) {
            // wp is the handle of the popup about to open. The low word of lp is its position in
            // the parent menu, 0 for the root.
            case WM_INITMENUPOPUP: log << QString("init %1 %2").arg(wp).arg(lp); break;
            case WM_UNINITMENUPOPUP: log << QString("uninit %1").arg(wp); break;
            // The flags are logged in hex: 180 is highlighted (80) plus owner-drawn (100), 190
            // adds MF_POPUP (10) and 181 adds MF_GRAYED (1). Closing the menu sends ffff with no
            // menu.
            case WM_MENUSELECT: log << QString("select %1 %2 %3").arg(LOWORD(wp)).arg(HIWORD(wp), 0, 16).arg(lp); break;
            case WM_COMMAND: log << QString("command %1").arg(wp); break;
            case WM_MENUCHAR:
                log << QString("char %1 %2").arg(QChar(LOWORD(wp))).arg(lp);
                handled = true;
                r = menuCharAnswer;
                break;
            case WM_MEASUREITEM: {
                // lp is looked up as a registered record rather than cast to a pointer, and the
                // look-up gives null once the record is gone.
                MEASUREITEMSTRUCT* mi = MeasureItemRecord(lp);
                ASSERT_NE(mi, nullptr);
                log << QString("measure %1").arg(mi->itemID);
                mi->itemWidth = 100;
                mi->itemHeight = mi->itemID == 12 ? 0 : 20;
                handled = true;
                break;
            }
            case WM_DRAWITEM: {
                DRAWITEMSTRUCT* di = DrawItemRecord(lp);
                ASSERT_NE(di, nullptr);
                drawnOn << WindowFromDC(di->hDC);
                if (!PainterOf(di->hDC)) paintersOk = false;
                if (di->itemState & ODS_SELECTED) log << QString("lit %1").arg(di->itemID);
                handled = true;
                break;
            }
            default: break;
            }
        });
        SetSubclassAllMessages(id, MSG_BEFORE);
    }
    // Returns the matching lines and leaves the log as it is. Tests clear the log themselves
    // between two menus.
    QStringList take(const QString& prefix) {
        QStringList out;
        for (const QString& l : log)
            if (l.startsWith(prefix)) out << l;
        return out;
    }
};

// Root: A(10), B -> sub [S1(20), S2(21) disabled], a separator, C(11) in a new column, Z(12) 0 high.
struct Menus {
    HMENU root = CreatePopupMenu(), sub = CreatePopupMenu();
    Menus() {
        AppendMenu(sub, MF_OWNERDRAW, 20, qint32(200));
        AppendMenu(sub, MF_OWNERDRAW | MF_GRAYED, 21, qint32(210));
        AppendMenu(root, MF_OWNERDRAW, 10, qint32(100));
        // With MF_POPUP the ID argument is the submenu's handle, which is why the measuring log
        // shows that handle for this entry.
        AppendMenu(root, MF_OWNERDRAW | MF_POPUP, sub, qint32(0));
        AppendMenu(root, MF_OWNERDRAW | MF_SEPARATOR, 13, qint32(0));
        AppendMenu(root, MF_OWNERDRAW | MF_MENUBARBREAK, 11, qint32(110));
        AppendMenu(root, MF_OWNERDRAW, 12, qint32(120));
    }
    // Destroying the root also destroys the submenu attached to it, so sub must not be destroyed
    // separately.
    ~Menus() { DestroyMenu(root); }
};

// Installs the scripted user for as long as the object lives and takes the pointer away again
// before the user is destroyed. Each script added serves one TrackPopupMenuEx call, so add comes
// before the call it drives.
struct Scripted {
    ScriptedMenus::ScriptedMenuUser user;
    Scripted() { ScriptedMenus::setMenuUser(&user); }
    ~Scripted() { ScriptedMenus::setMenuUser(nullptr); }
    void add(QList<MenuAction> script) { user.scripts.push_back(std::move(script)); }
};

} // namespace

TEST(MenuTracking, ChoosingByMouseWithAndWithoutReturnCommand) {
    Owner o;
    Menus m;
    Scripted s;
    // Levels and entries are counted from 1 in scripts, separators included: (1, 1) is A and (1,
    // 4) is C. Menu positions in the messages count from 0.
    s.add({MenuAction::click(1, 1)});
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 50, 40, HandleOf(&o.w)), 10);
    const QString R = QString::number(m.root);
    EXPECT_EQ(o.log.first(), "init " + R + " 0");
    // Every root entry is measured before the menu shows, the separator too. The submenu's own
    // entries are missing because it was never opened.
    EXPECT_EQ(o.take("measure"), (QStringList{"measure 10", "measure " + QString::number(m.sub), "measure 13",
                                              "measure 11", "measure 12"}));
    EXPECT_EQ(o.take("select"), (QStringList{"select 10 180 " + R, "select 0 ffff 0"}));
    EXPECT_EQ(o.log.last(), "uninit " + R);
    EXPECT_TRUE(o.take("command").isEmpty());
    EXPECT_EQ(s.user.shown, QList<HMENU>{m.root});

    o.log.clear();
    s.add({MenuAction::click(1, 4)});
    // Without TPM_RETURNCMD the result only says that the call succeeded, and the chosen ID
    // reaches the owner as WM_COMMAND.
    EXPECT_EQ(TrackPopupMenuEx(m.root, 0, 50, 40, HandleOf(&o.w)), 1);
    EXPECT_EQ(o.log.last(), "command 11") << "WM_COMMAND after the menu closed";
    EXPECT_TRUE(o.take("measure").isEmpty()) << "measured once until an entry changes";

    // Changing an entry discards the measured size of that entry alone, so the next showing
    // measures 11 again and no other.
    ModifyMenu(m.root, 11, MF_OWNERDRAW | MF_MENUBARBREAK, 11, qint32(111));
    o.log.clear();
    s.add({});
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 50, 40, HandleOf(&o.w)), 0) << "an empty script dismisses";
    EXPECT_EQ(o.take("measure"), QStringList{"measure 11"});
}

TEST(MenuTracking, SubmenusByHoverAndTheMenuWindows) {
    Owner o;
    Menus m;
    Scripted s;
    QList<ScriptedMenus::OpenLevel> seen;
    QList<HWND> stacking;
    QStringList classes;   // read while the menu is open: its windows go when it closes
    // Hovering opens a submenu after a delay, so the script waits before it looks. The click on
    // the disabled entry must leave the menu open, or the later click could not return 20.
    s.add({MenuAction::hover(1, 2), MenuAction::wait(150), MenuAction::run([&] {
               seen = ScriptedMenus::openLevels();
               stacking = EnumWindows();
               for (const auto& l : seen) classes << GetClassName(l.window);
           }),
           MenuAction::click(2, 2),   // disabled: nothing
           MenuAction::hover(2, 1), MenuAction::click(2, 1)});
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 50, 40, HandleOf(&o.w)), 20);
    const QString R = QString::number(m.root), S = QString::number(m.sub);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].menu, m.sub);
    EXPECT_EQ(classes, (QStringList{"#32768", "#32768"}));
    ASSERT_GE(stacking.size(), 2);
    // EnumWindows lists the windows from the top of the stack down, so the submenu comes first and
    // its parent next.
    EXPECT_EQ(stacking[0], seen[1].window) << "the submenu on top";
    EXPECT_EQ(stacking[1], seen[0].window);
    // Entry rectangles are relative to their window, hence the added left edge. The 8 pixels allow
    // the submenu to overlap the frame of its parent a little.
    EXPECT_GE(seen[1].geometry.left(), seen[0].geometry.left() + seen[0].entries[1].right() - 8)
        << "the submenu opens to the right of its entry";
    // The low word is B's position in the root, 1, and the high word is 0.
    EXPECT_TRUE(o.log.contains("init " + S + " " + QString::number(MAKELPARAM(1, 0))));
    EXPECT_TRUE(o.log.contains("select 1 190 " + R)) << "a submenu entry: its position and MF_POPUP";
    EXPECT_TRUE(o.log.contains("select 21 181 " + S)) << "a disabled entry highlights";
    EXPECT_TRUE(o.log.contains("select 20 180 " + S));
    const qsizetype uninitSub = o.log.indexOf("uninit " + S), uninitRoot = o.log.indexOf("uninit " + R);
    EXPECT_GT(uninitSub, 0);
    EXPECT_GT(uninitRoot, uninitSub) << "the top level closes first";
    // Closing runs in a fixed order: the highlight is cleared first, then the submenu reports its
    // end, then the root.
    EXPECT_LT(o.log.indexOf("select 0 ffff 0"), uninitSub);
    EXPECT_TRUE(o.paintersOk);
    EXPECT_TRUE(o.drawnOn.contains(seen[0].window) && o.drawnOn.contains(seen[1].window))
        << "WindowFromDC gives the popup being drawn";
    EXPECT_TRUE(o.take("lit").contains("lit 20"));
}

// Each block queues a script and makes one call with the same menu and owner, so state left over
// from one way of closing would show up in the next.
TEST(MenuTracking, KeyboardMnemonicsAndDismissal) {
    Owner o;
    Menus m;
    Scripted s;
    const HWND h = HandleOf(&o.w);
    // Down twice skips nothing selectable; Right opens the submenu on its first entry.
    s.add({MenuAction::key(Qt::Key_Down), MenuAction::key(Qt::Key_Down), MenuAction::key(Qt::Key_Right),
           MenuAction::key(Qt::Key_Return)});
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 10, 10, h), 20);
    // Up from nothing goes to the last selectable entry (C: the separator and Z are skipped).
    s.add({MenuAction::key(Qt::Key_Up), MenuAction::key(Qt::Key_Space)});
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 10, 10, h), 11);
    // Esc and Left close a level; Esc on the first level closes the menu.
    s.add({MenuAction::key(Qt::Key_Down), MenuAction::key(Qt::Key_Down), MenuAction::key(Qt::Key_Right),
           MenuAction::run([&] { EXPECT_EQ(ScriptedMenus::openLevels().size(), 2); }), MenuAction::key(Qt::Key_Left),
           MenuAction::run([&] { EXPECT_EQ(ScriptedMenus::openLevels().size(), 1); }), MenuAction::key(Qt::Key_Escape)});
    // Left goes back from two levels to one and keeps the menu open. Esc on the remaining level
    // ends it with nothing chosen, which returns 0.
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 10, 10, h), 0);
    // Owner-drawn entries: the character goes to the owner, whose answer runs position 3 (C).
    o.log.clear();
    // Position 3 counts from 0 and includes the separator at 2, so it names C, and the 2 in the
    // high word runs it as if it had been clicked.
    o.menuCharAnswer = MAKELPARAM(3, 2);
    s.add({MenuAction::key(Qt::Key_C, "c")});
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 10, 10, h), 11);
    // The owner gets the character as a capital although the script typed a small c, together with
    // the handle of the menu that was open.
    EXPECT_EQ(o.take("char"), QStringList{"char C " + QString::number(m.root)});
    o.menuCharAnswer = MAKELPARAM(0, 1);
    s.add({MenuAction::key(Qt::Key_Q, "q"), MenuAction::wait(1000)});
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 10, 10, h), 0) << "1 closes";
    // Text entries answer their own mnemonics.
    const HMENU text = CreatePopupMenu();
    AppendMenu(text, MF_STRING, 30, "&Open");
    // The ampersand marks x as the mnemonic. The menu resolves it by itself, so the owner is not
    // asked.
    AppendMenu(text, MF_STRING, 31, "E&xit\tAlt+F4");
    o.log.clear();
    s.add({MenuAction::key(Qt::Key_X, "x")});
    EXPECT_EQ(TrackPopupMenuEx(text, TPM_RETURNCMD, 10, 10, h), 31);
    EXPECT_TRUE(o.take("char").isEmpty());
    DestroyMenu(text);
    // A click outside every level.
    s.add({MenuAction::clickOutside(), MenuAction::wait(1000)});
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 10, 10, h), 0);
    // Hovering a zero-height entry highlights nothing.
    EXPECT_EQ(TrackPopupMenuEx(0, TPM_RETURNCMD, 10, 10, h), 0) << "no menu";
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 10, 10, 0), 0) << "no owner";
}

TEST(MenuTracking, LayoutExclusionAndScreenEdges) {
    Owner o;
    Menus m;
    Scripted s;
    const HWND h = HandleOf(&o.w);
    QList<ScriptedMenus::OpenLevel> seen;
    // The script ends after this one action, so the menu is dismissed and the copy in seen is what
    // remains to check.
    const auto look = MenuAction::run([&] { seen = ScriptedMenus::openLevels(); });
    s.add({look});
    TrackPopupMenuEx(m.root, TPM_RETURNCMD, 20, 30, h);
    ASSERT_EQ(seen.size(), 1);
    // This refers into seen, so it holds only until seen is cleared in the loop below.
    const QList<QRect>& e = seen[0].entries;
    ASSERT_EQ(e.size(), 5);
    EXPECT_EQ(seen[0].geometry.topLeft(), QPoint(20, 30));
    EXPECT_LT(e[0].top(), 8) << "a frame under 8 pixels";
    EXPECT_GE(e[0].top(), 1);
    // QRect's bottom() is the last row inside the rectangle, so the next entry starts one below
    // it, with no gap.
    EXPECT_EQ(e[1].top(), e[0].bottom() + 1) << "stacked by measured heights";
    EXPECT_EQ(e[0].height(), 20);
    EXPECT_GT(e[3].left(), e[2].right()) << "a new column after a bar";
    EXPECT_EQ(e[3].top(), e[0].top());
    // An entry without height keeps its place in the list, so indexes into entries still match
    // menu positions.
    EXPECT_EQ(e[4].height(), 0);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case { int x, y; quint32 flags; TPMPARAMS ex; };
    // In the first two cases the point (40, 40) lies inside the excluded rectangle, 30 to 200
    // across and 35 to 60 down, so the popup has to move. In the last it is 5 pixels from the
    // screen's corner and has no room to open down and right.
    const Case cases[] = {
        {40, 40, TPM_RETURNCMD, {20, 30, 35, 200, 60}},
        {40, 40, TPM_RETURNCMD | TPM_VERTICAL, {20, 30, 35, 200, 60}},
        {screen.right() - 5, screen.bottom() - 5, TPM_RETURNCMD, {}},
    };
    for (const Case& c : cases) {
        seen.clear();
        s.add({look});
        TrackPopupMenuEx(m.root, c.flags, c.x, c.y, h, &c.ex);
        ASSERT_EQ(seen.size(), 1);
        const QRect g = seen[0].geometry;
        EXPECT_TRUE(screen.contains(g)) << c.x;
        // An empty rectangle, with left equal to right, excludes nothing.
        if (c.ex.right != c.ex.left) {
            // The right and bottom of the exclusion are not part of it, while QRect includes its
            // second corner, hence the - 1. A popup may therefore start exactly at 200 or at 60.
            EXPECT_FALSE(g.intersects(QRect(QPoint(c.ex.left, c.ex.top), QPoint(c.ex.right - 1, c.ex.bottom - 1))));
            if (c.flags & TPM_VERTICAL) EXPECT_EQ(g.top(), c.ex.bottom) << "below the rectangle";
            else EXPECT_EQ(g.left(), c.ex.right) << "beside it";
        }
    }
}

// A record is known by its ID only while its ScopedRecord lives, and only to the look-up of its
// own kind. An ID kept after the message gives null instead of a dangling pointer.
TEST(MenuTracking, RecordsResolveOnlyWhileRegistered) {
    MEASUREITEMSTRUCT mi;
    LPARAM id = 0;
    {
        ScopedRecord<MEASUREITEMSTRUCT> rec(mi);
        id = rec.id();
        EXPECT_EQ(MeasureItemRecord(id), &mi);
        EXPECT_EQ(DrawItemRecord(id), nullptr) << "another kind of record";
    }
    EXPECT_EQ(MeasureItemRecord(id), nullptr);
    EXPECT_EQ(WindowFromDC(12345), 0);
    // There is no open menu to end.
    EXPECT_FALSE(EndMenu());
}

TEST(MenuTracking, NoMenuWindowOutlivesTheCallOrKeepsTheFocus) {
    // Every level opened (a submenu too) is gone when the call returns, whichever way it closed.
    Owner o;
    Menus m;
    Scripted s;
    // allWidgets also lists hidden widgets, so a popup that was merely hidden, or left to be
    // deleted later, still counts.
    const auto menuWindows = [] {
        int n = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (w->property("win32ClassName").toString() == QLatin1String("#32768")) ++n;
        return n;
    };
    // Four ways to close: an entry chosen, a submenu opened by click and left with Esc twice, a
    // click outside with two levels open, and a script with no actions.
    const QList<QList<MenuAction>> scripts = {
        {MenuAction::click(1, 1)},
        {MenuAction::click(1, 2), MenuAction::key(Qt::Key_Escape), MenuAction::key(Qt::Key_Escape)},
        {MenuAction::click(1, 2), MenuAction::clickOutside()},
        {},
    };
    for (const auto& script : scripts) {
        s.add(script);
        TrackPopupMenuEx(m.root, TPM_RETURNCMD, 50, 40, HandleOf(&o.w));
        // Checked straight after the call, without running the event loop in between, so the
        // windows must already have been destroyed when it returns.
        EXPECT_EQ(menuWindows(), 0) << script.size();
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(!focus || focus->property("win32ClassName").toString() != QLatin1String("#32768"));
    }
}
