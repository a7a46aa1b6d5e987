// Showing the popup menu with a scripted user: the chosen index, the menu loop messages, the
// subclass kept or dropped, redisplay in place, hidden entries, measuring through the menu
// windows, and a client handler's failure coming out of the show call.
#include "MenuTracking.h"
#include "TestSupport.h"
#include "VbError.h"
#include "cPopupMenu.h"
#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include "OleColor.h"
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Win32;
using ScriptedMenus::MenuAction;

namespace {

// Opens a menu over a real owner window with a scripted user in place of mouse and keyboard, and
// notes the loop messages and clicks. `owner` is declared before `menu` so that it is destroyed
// after it, and the menu gets its owner before a test adds items, since a change of owner empties
// it. Tests queue their steps with script() and then call one of the show methods, which returns
// when the menu has closed.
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
        // The hook leaves `handled` alone, so it observes the two loop messages without stopping
        // them.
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
    // The menu engine holds a pointer to `user` and the hook holds `this`; both are withdrawn
    // before the members are destroyed.
    ~Shown() {
        ScriptedMenus::setMenuUser(nullptr);
        RemoveWindowSubclass(id);
    }
    // One script serves one opening of the menu. A show call that redisplays its menu takes the
    // next script for the second opening, so the scripts must be queued in that order.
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
    // Level and entry both count from 1, so this is the second entry of the root menu.
    s.script({MenuAction::click(1, 2)});
    EXPECT_EQ(s.menu.ShowPopupMenu(150, 300), 2);
    EXPECT_EQ(s.clicks, QList<qint32>{2});
    EXPECT_EQ(s.loops, (QList<qint32>{1, 2}));
    EXPECT_EQ(s.menu.SubclassedWindow(), 0) << "the show's own subclass is gone";
    EXPECT_EQ(s.menu.MenuItemWidth(1), s.menu.MenuItemWidth(2)) << "measured through the menu window";
    EXPECT_GT(s.menu.MenuItemWidth(1), 0);

    s.script({MenuAction::click(1, 1)});
    EXPECT_EQ(s.menu.ShowPopupMenuAtIndex(0, 0, 0, 0, 0, 0, true, 0), 1) << "index 0 acts as 1";
    // Cleared so that the check below sees the messages of the next call alone.
    s.loops.clear();
    // With three items, index 4 is one past the end. No script is queued, because the menu must
    // not open.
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
    // Attaching before the show makes the hook the client's own. The choice is then reported
    // through the return value alone, and the show must leave the hook in place afterwards.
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
    // value(0) yields a default level if none is open, so a menu that failed to appear shows up as
    // a failed check and not as an index out of range.
    s.script({MenuAction::run([&] { at = ScriptedMenus::openLevels().value(0).geometry; })});
    // At 15 twips a pixel, 30 * 15 + 14 = 464 twips is 30.93 pixels and 614 is 40.93. Truncation
    // gives (30, 40), where rounding would give (31, 41).
    s.menu.ShowPopupMenu(30 * 15 + 14, 40 * 15 + 14);
    EXPECT_EQ(at.topLeft(), s.owner.mapToGlobal(QPoint(30, 40))) << "twips truncated to pixels";
    // An exclusion rectangle around the point: the menu keeps out of it.
    s.script({MenuAction::run([&] { clear = ScriptedMenus::openLevels().value(0).geometry; })});
    // The rectangle covers 200 by 100 pixels from the owner's corner and contains the requested
    // point (30, 40), so the menu cannot open where it was asked to.
    s.menu.ShowPopupMenu(30 * 15, 40 * 15, 0, 0, 200 * 15, 100 * 15);
    // A QRect built from two corners includes both, hence 199 and 99 for a size of 200 by 100.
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
    // The hidden item still has its entry, so positions in the menu keep matching the item
    // indexes.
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
    // The same step goes into both scripts, so `places` gets one rectangle for each opening.
    const auto where = MenuAction::run([&] { places << ScriptedMenus::openLevels().value(0).geometry; });
    s.script({where, MenuAction::hover(1, 1), MenuAction::click(1, 1)});
    s.script({where, MenuAction::clickOutside()});
    // One call covers both openings. The click in the first raises Click and brings the menu back;
    // the return value comes from the second, which ends without a choice.
    EXPECT_EQ(s.menu.ShowPopupMenu(50 * 15, 60 * 15), 0) << "dismissed the second time";
    EXPECT_EQ(s.clicks, QList<qint32>{1});
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(places[1].topLeft(), places[0].topLeft()) << "in place";
    // Each opening runs a menu loop of its own, so both the enter and the exit message come twice.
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
    // Stays at -1 if the script is cut short before its second step. If that step does run, it
    // must find no open level, so both -1 and 0 mean that the menu was closed.
    int stillOpen = -1;
    s.script({MenuAction::hover(1, 1), MenuAction::run([&] { stillOpen = int(ScriptedMenus::openLevels().size()); })});
    try {
        s.menu.ShowPopupMenu(0, 0);
        FAIL() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errInvalidProcedureCall);
    }
    EXPECT_TRUE(stillOpen == -1 || stillOpen == 0) << "closed at the failure";
    // The exit message must be sent although the handler threw, or the owner would be left
    // believing that a menu is still open.
    EXPECT_EQ(s.loops, (QList<qint32>{1, 2})) << "the menu loop ended";
    EXPECT_EQ(s.menu.SubclassedWindow(), 0);

    cPopupMenu other;
    other.AddItem(QStringLiteral("x"));
    QObject::connect(&other, &cPopupMenu::Click, [](qint32&) { VBA::Raise(VBA::errOverflow); });
    // Setting the owner drops "x", so the click on entry 1 below lands on "y".
    other.setHWndOwner(HandleOf(&s.owner));
    other.AddItem(QStringLiteral("y"));
    s.loops.clear();
    s.script({MenuAction::click(1, 1)});
    EXPECT_THROW(other.ShowPopupMenu(0, 0), VBA::Error) << "a Click handler's error";
    // `other` opens over the same owner window, so the hook of `s` records its loop messages too.
    EXPECT_EQ(s.loops, (QList<qint32>{1, 2}));
}

TEST(PopupMenuShow, AWindowOfNoOneEndsTheLoopBeforeTheError) {
    Shown s;
    cPopupMenu m;
    // A handle that belongs to no window is accepted here, and items can still be added; the error
    // comes with the show.
    m.setHWndOwner(987654);
    m.AddItem(QStringLiteral("x"));
    EXPECT_THROW(m.ShowPopupMenu(0, 0), VBA::Error);
    EXPECT_EQ(m.SubclassedWindow(), 0);
}

// The owner with its menu and a submenu open, in the menu windows themselves: composed from the
// windows' own pictures and saved under $VELTRIX_SCREENSHOTS; no shortcut text reaches the edge.
TEST(PopupMenuShow, AMenuAndSubmenuOnScreen) {
    for (bool xp : {false, true}) {
        Shown s;
        s.owner.setWindowTitle(QStringLiteral("Fórmulas"));
        s.owner.resize(560, 300);
        s.menu.setOfficeXpStyle(xp);
        const HIMAGELIST iml = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
        QImage pic(16, 16, QImage::Format_ARGB32);
        pic.fill(QColor(30, 140, 60));
        ImageList_AddImage(iml, pic);
        s.menu.setImageList(iml);
        s.menu.setFont(std::nullopt);
        s.menu.AddItem(QStringLiteral("-Ficheiro"));
        // The arguments after the data value are the parent's index, the picture index and the
        // check mark: here no parent and picture 0.
        s.menu.AddItem(QStringLiteral("&Abrir fórmula...\tCtrl+O"), {}, 0, 0, 0);
        const qint32 exportar = s.menu.AddItem(QStringLiteral("&Exportar"));
        s.menu.AddItem(QStringLiteral("Para &Excel\tCtrl+E"), {}, 0, exportar, 0);
        s.menu.AddItem(QStringLiteral("Para &PDF\tCtrl+Shift+P"), {}, 0, exportar);
        const qint32 grid = s.menu.AddItem(QStringLiteral("Mostrar &grelha"), {}, 0, 0, -1, true);
        s.menu.AddItem(QStringLiteral("-"));
        s.menu.AddItem(QStringLiteral("Sair\tAlt+F4"));
        const qint32 rare = s.menu.AddItem(QStringLiteral("Raro"));
        s.menu.setItemInfrequentlyUsed(rare, true);
        s.menu.setHideInfrequentlyUsed(true);
        Q_UNUSED(grid);
        QImage shot;
        QList<ScriptedMenus::OpenLevel> levels;
        // The click on "Exportar" opens its submenu without waiting for the hover delay, and it
        // chooses nothing. The picture is taken inside the script because the menu windows are
        // gone once ShowPopupMenu returns.
        s.script({MenuAction::hover(1, 3), MenuAction::click(1, 3), MenuAction::hover(2, 1), MenuAction::run([&] {
                      levels = ScriptedMenus::openLevels();
                      // Grabbing the owner leaves out the menus, which are windows of their own.
                      // Each is drawn on top at its screen position less the owner's origin.
                      shot = s.owner.grab().toImage().convertToFormat(QImage::Format_RGB32);
                      QPainter p(&shot);
                      for (const auto& l : levels)
                          p.drawPixmap(l.geometry.topLeft() - s.owner.mapToGlobal(QPoint(0, 0)), WidgetOf(l.window)->grab());
                  })});
        s.menu.ShowPopupMenu(20 * 15, 20 * 15);
        ASSERT_EQ(levels.size(), 2);
        ASSERT_FALSE(shot.isNull());
        const QPoint origin = s.owner.mapToGlobal(QPoint(0, 0));
        for (const auto& l : levels) {
            for (const QRect& e : l.entries) {
                // Rows this low have no room for text, and hidden entries have no height at all.
                if (e.height() < 10) continue;
                // Entry rectangles are relative to their menu window, so they are shifted into the
                // coordinates of the owner's picture.
                const QRect r = e.translated(l.geometry.topLeft() - origin);
                // The colour halfway down the row, one pixel inside its right edge, is the
                // reference. A different colour elsewhere in that column means that something was
                // drawn up to the edge.
                const QRgb edge = shot.pixel(r.right() - 1, r.top() + r.height() / 2);
                for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
                    EXPECT_EQ(shot.pixel(r.right() - 1, y), edge) << "ink at the right edge, y " << y;
            }
        }
        if (const QString dir = qEnvironmentVariable("VELTRIX_SCREENSHOTS"); !dir.isEmpty())
            shot.save(dir + (xp ? QStringLiteral("/popupmenu-shown-officexp.png") : QStringLiteral("/popupmenu-shown-classic.png")));
        ImageList_Destroy(iml);
    }
}

// There are 1440 twips to an inch, so the value is 1440 / dpi. The halves show the rule: 13.5 and
// 14.5 both give 14, and 12.5 gives 12. At 2000 dpi the quotient is 0.72, which gives 1, so a
// division by the result stays possible.
TEST(PopupMenuShow, TwipsPerPixelIsRoundedHalvesToEven) {
    struct Case { double dpi; int expected; };
    const Case cases[] = {
        {96, 15}, {120, 12}, {144, 10}, {97, 15} /* 14.85 */, {100, 14} /* 14.4 */,
        {1440 / 13.5, 14} /* 13.5 */, {1440 / 14.5, 14} /* 14.5 */, {1440 / 12.5, 12} /* 12.5 */, {2000, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(cPopupMenu::TwipsPerPixelAt(c.dpi), c.expected) << c.dpi;
}

namespace {
// The first open level as painted now.
QImage levelImage(int level = 0) {
    // `level` counts from 0 here, unlike the levels in the scripted steps. A level that is not
    // open gives a null image.
    const auto levels = ScriptedMenus::openLevels();
    QWidget* w = levels.size() > level ? WidgetOf(levels[level].window) : nullptr;
    return w ? w->grab().toImage() : QImage();
}
// Compares colours without their alpha byte. Points outside the image are passed over, so a
// rectangle may overhang it, and a null image counts as 0.
int pixelsOf(const QImage& img, const QRect& r, QRgb colour) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.rect().contains(x, y) && (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}
// Moves the mouse of the scripted user onto a point of the top level's window.
MenuAction mouseAt(std::function<QPoint(QWidget*)> where) {
    // The action runs long after mouseAt has returned, so it keeps its own copy of `where`. It
    // asks for the open levels at that moment and takes the last one, the innermost submenu if
    // there is one.
    return MenuAction::run([where] {
        const auto levels = ScriptedMenus::openLevels();
        if (levels.isEmpty()) return;
        QWidget* w = WidgetOf(levels.last().window);
        const QPoint local = where(w);
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the move at once, so the menu has reacted before the next step of the
        // script begins.
        QApplication::sendEvent(w, &move);
    });
}
} // namespace

TEST(PopupMenuShow, SubmenuEntriesShowTheirArrowInTheItemsTextColour) {
    // The arrow goes over the owner's drawing, in the colour the item's caption has: the active
    // fore colour on a classic highlight, the inactive one otherwise and on an Office XP highlight.
    const QRgb active = qRgb(255, 0, 0), inactive = qRgb(0, 0, 255);
    struct Case { bool xp, lit; QRgb colour; };
    for (const Case c : {Case{false, false, inactive}, Case{false, true, active}, Case{true, false, inactive},
                         Case{true, true, inactive}}) {
        Shown s;
        // Pure red and pure blue keep the two fore colours apart, so an arrow drawn in the wrong
        // one cannot pass.
        s.menu.setActiveMenuForeColor(qint32(Ui::RGB(255, 0, 0)));
        s.menu.setInActiveMenuForeColor(qint32(Ui::RGB(0, 0, 255)));
        s.menu.setOfficeXpStyle(c.xp);
        const qint32 exportar = s.menu.AddItem(QStringLiteral("Exportar"));
        s.menu.AddItem(QStringLiteral("Excel"), {}, 0, exportar);
        s.menu.AddItem(QStringLiteral("Sair"));
        QImage img;
        QList<QRect> entries;
        QList<MenuAction> steps;
        if (c.lit) steps << MenuAction::hover(1, 1);
        steps << MenuAction::run([&] {
            entries = ScriptedMenus::openLevels().value(0).entries;
            img = levelImage();
        });
        s.user.hoverDelayMs = 60000;   // the submenu stays closed
        s.script(steps);
        s.menu.ShowPopupMenu(0, 0);
        ASSERT_EQ(entries.size(), 2);
        // A strip 14 pixels wide at the right end of the row. It has to stay clear of the caption,
        // which has the same colour and would be counted as part of the arrow.
        const auto arrowArea = [&](int i) { return QRect(entries[i].right() - 14, entries[i].top(), 14, entries[i].height()); };
        EXPECT_GE(pixelsOf(img, arrowArea(0), c.colour), 6) << "xp " << c.xp << " lit " << c.lit;
        // Both colours are looked for, so an arrow in the wrong colour on "Sair" is noticed as
        // well.
        EXPECT_EQ(pixelsOf(img, arrowArea(1), c.colour) + pixelsOf(img, arrowArea(1), active), 0)
            << "no arrow on an entry without a submenu";
    }
}

TEST(PopupMenuShow, TheAreaOutsideTheEntriesIsPaintedAsTheirBackground) {
    // A short second column: below it the menu window shows the entries' background.
    QImage picture(8, 8, QImage::Format_RGB32);
    // One solid colour, so the expected pixel is the same wherever the picture's copies begin.
    picture.fill(qRgb(0, 160, 0));
    struct Case { const char* name; bool xp; bool pictured; QRgb expected; };
    const Case cases[] = {
        {"Office XP", true, false, Ui::toQColor(0x80000005).rgb()},
        {"picture", false, true, qRgb(0, 160, 0)},
        {"colour", false, false, qRgb(250, 240, 10)},
    };
    for (const Case& c : cases) {
        Shown s;
        s.menu.setOfficeXpStyle(c.xp);
        if (c.pictured) s.menu.setBackgroundPicture(picture);
        if (!c.xp && !c.pictured) s.menu.setMenuBackgroundColor(qint32(Ui::RGB(250, 240, 10)));
        for (int i = 1; i <= 6; ++i) s.menu.AddItem(QStringLiteral("Entrada %1").arg(i));
        // The leading '^' starts a new column: entries 0 to 5 fill the first, and entry 6 stands
        // alone in the second.
        s.menu.AddItem(QStringLiteral("^Curta"));
        QImage img;
        QList<QRect> entries;
        s.script({MenuAction::run([&] {
            entries = ScriptedMenus::openLevels().value(0).entries;
            img = levelImage();
        })});
        s.menu.ShowPopupMenu(0, 0);
        ASSERT_EQ(entries.size(), 7) << c.name;
        // The free area under entry 6, down to the end of the first column, with a margin of about
        // 4 pixels. If entry 6 ended at 19 and entry 5 at 119, it would start at 23 and be 119 -
        // 19 - 8 = 92 high.
        const QRect below(entries[6].left() + 4, entries[6].bottom() + 4, entries[6].width() - 8,
                          entries[5].bottom() - entries[6].bottom() - 8);
        // Without a real area the comparison below would hold with 0 on both sides and prove
        // nothing.
        ASSERT_GT(below.height(), 10) << c.name;
        EXPECT_EQ(pixelsOf(img, below, c.expected), below.width() * below.height()) << c.name;
    }
}

TEST(PopupMenuShow, ATallMenuStaysOnTheScreenAndScrolls) {
    // 60 entries on a screen with room for fewer: the menu keeps to the available area, the
    // keyboard scrolls with the highlight, resting on the lower band scrolls to the last entry.
    Shown s;
    for (int i = 1; i <= 60; ++i) s.menu.AddItem(QStringLiteral("Entrada %1").arg(i));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect geometry;
    QList<QRect> before, after;
    int lit = -1;
    QList<MenuAction> keys;
    keys << MenuAction::run([&] {
        const auto l = ScriptedMenus::openLevels().value(0);
        geometry = l.geometry;
        before = l.entries;
    });
    // Nothing is highlighted at first, so the first Down lights entry 0 and the sixtieth lights
    // entry 59.
    for (int i = 0; i < 60; ++i) keys << MenuAction::key(Qt::Key_Down);
    keys << MenuAction::run([&] {
        const auto l = ScriptedMenus::openLevels().value(0);
        after = l.entries;
        lit = l.highlighted;
    });
    keys << MenuAction::key(Qt::Key_Return);
    s.script(keys);
    // The result is an item index counted from 1, while `lit` counts from 0: 60 and 59 are the
    // same entry.
    EXPECT_EQ(s.menu.ShowPopupMenu(0, 0), 60);
    ASSERT_EQ(before.size(), 60);
    EXPECT_TRUE(area.contains(geometry)) << geometry.height() << " in " << area.height();
    // Entries out of view still have rectangles, in window coordinates: below the window's height
    // before scrolling, and with negative values once they have scrolled off the top.
    EXPECT_GT(before.last().top(), geometry.height()) << "the last entry starts out of sight";
    EXPECT_EQ(lit, 59);
    EXPECT_GE(after[59].top(), 0);
    EXPECT_LE(after[59].bottom(), geometry.height() - 1) << "shown with the highlight";
    EXPECT_LT(after[0].bottom(), 0) << "the first scrolled away";

    // By mouse: resting on the lower band brings the last entry in; a click chooses it.
    s.script({mouseAt([](QWidget* w) { return QPoint(w->width() / 2, w->height() - 5); }), MenuAction::wait(2500),
              mouseAt([](QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }), MenuAction::click(1, 60)});
    // The script rests on the band for 2.5 seconds so that the scrolling can reach the end. It
    // then moves to the middle, off the band, so that the list stands still for the click on entry
    // 60.
    EXPECT_EQ(s.menu.ShowPopupMenu(0, 0), 60);
}

TEST(PopupMenuShow, HomeEndAndPagesMoveThroughTheEntries) {
    // 120 entries, several screens of them.
    Shown s;
    for (int i = 1; i <= 120; ++i) s.menu.AddItem(QStringLiteral("Entrada %1").arg(i));
    struct Case { QList<int> keys; int chosen; } cases[] = {
        {{Qt::Key_End}, 120},
        {{Qt::Key_End, Qt::Key_Home}, 1},
        {{Qt::Key_Down, Qt::Key_End, Qt::Key_Up, Qt::Key_Home}, 1},
        {{Qt::Key_PageDown, Qt::Key_End, Qt::Key_PageDown}, 120},   // the last page stops at the last
        {{Qt::Key_Home, Qt::Key_PageUp}, 1},                      // and the first at the first
    };
    for (const Case& c : cases) {
        QList<MenuAction> steps;
        for (int k : c.keys) steps << MenuAction::key(k);
        // Return chooses whatever is highlighted, so the index returned tells where the keys have
        // led.
        steps << MenuAction::key(Qt::Key_Return);
        s.script(steps);
        EXPECT_EQ(s.menu.ShowPopupMenu(0, 0), c.chosen) << c.keys.size();
    }

    // A page down lights the last entry of the page shown (the menu does not scroll), a second
    // one scrolls; a page up from there comes back a page.
    struct Look { QRect geometry; QList<QRect> entries; int lit = -1; } down, down2, up;
    const auto look = [](Look& into) {
        // The action writes through a reference while the menu is open, so the Look passed in has
        // to outlive the show call.
        return MenuAction::run([&into] {
            const auto l = ScriptedMenus::openLevels().value(0);
            into = {l.geometry, l.entries, l.highlighted};
        });
    };
    s.script({MenuAction::key(Qt::Key_Home), MenuAction::key(Qt::Key_PageDown), look(down),
              MenuAction::key(Qt::Key_PageDown), look(down2), MenuAction::key(Qt::Key_PageUp), look(up),
              MenuAction::key(Qt::Key_Return)});
    const qint32 chosen = s.menu.ShowPopupMenu(0, 0);
    // The last key before Return was Page Up, so the chosen index is the entry lit then, plus 1
    // for counting from 1.
    EXPECT_EQ(chosen, up.lit + 1);
    ASSERT_GT(down.lit, 10) << "a page holds more than a few entries";
    // The second page must stop short of entry 119, the last one. Otherwise it would be cut off
    // there, and the comparison of page sizes below would fail for that reason alone.
    ASSERT_LT(down2.lit, 119);
    EXPECT_GE(down.entries[0].top(), 0) << "the first page still shown";
    EXPECT_LE(down.entries[down.lit].bottom(), down.geometry.height() - 1);
    // Home lit entry 0, so `down.lit` is itself the length of the first step. If it were 30, the
    // second page would have to light 60 and the page up would return to 30.
    EXPECT_EQ(down2.lit - down.lit, down.lit) << "a page is as many entries each time";
    EXPECT_LE(down2.entries[down2.lit].bottom(), down2.geometry.height() - 1) << "scrolled into sight";
    EXPECT_EQ(up.lit, down.lit);
}
