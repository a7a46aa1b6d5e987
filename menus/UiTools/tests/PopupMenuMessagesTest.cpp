// The popup menu on its owner window: the menu messages it watches and the events they raise,
// toolbar items, and the appearance settings as the menu has them.
#include "ImageListControl.h"
#include "MSubclass.h"
#include "Notify.h"
#include "UiToolsErrors.h"
#include "TestSupport.h"
#include "cPopupMenu.h"
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Win32;

namespace {

// An owner window whose own procedure records the messages that reach it.
class Owner {
public:
    Owner() {
        widget.resize(300, 200);
        widget.show();
        id = SetWindowSubclass(HandleOf(&widget), [this](bool before, bool& handled, LRESULT& ret, HWND&, UINT& msg,
                                                          WPARAM& w, LPARAM& l) {
            // The hook acts on the pass before the window's own procedure, so each message is
            // recorded once.
            if (!before) return;
            reached << QList<qint32>{msg, w, l};
            if (msg == WM_NOTIFY) {
                // The lParam carries an object id here. If it resolves to no NMHDR, the message
                // still counts in `reached` but leaves nothing in `notified`.
                if (auto r = ObjectFromId<NMHDR>(l)) notified << QList<qint32>{r->hwndFrom, r->idFrom, r->code};
            }
            // The fixed answer 77 is a signature: a send that returns it got as far as the owner,
            // and another answer came from a hook ahead of it.
            handled = true;
            ret = 77;
        });
        SetSubclassAllMessages(id, MSG_BEFORE);
    }
    // The hook's lambda holds `this`, so it must be off the window before the members go.
    ~Owner() { RemoveWindowSubclass(id); }
    HWND hwnd() { return HandleOf(&widget); }
    QWidget widget;
    SubclassId id = 0;
    QList<QList<qint32>> reached, notified;
    // Gives the wParam of each recorded message of this kind, in arrival order.
    QList<qint32> reachedOf(qint32 msg) const {
        QList<qint32> out;
        for (const auto& r : reached)
            if (r[0] == msg) out << r[1];
        return out;
    }
};

// A menu with a root of three items and a submenu of three under the second.
struct Fixture {
    // Members are destroyed in reverse order, so `owner` stands first: the window and its recorder
    // outlive the menu.
    Owner owner;
    cPopupMenu menu;
    qint32 open, more, last, sub1, sub2, sub3;
    QList<qint32> clicks, highlights, inits, uninits;
    int exits = 0;
    Fixture() {
        menu.setHWndOwner(owner.hwnd());
        open = menu.AddItem(QStringLiteral("&Open"));
        more = menu.AddItem(QStringLiteral("&More"));
        last = menu.AddItem(QStringLiteral("&Last"));
        // The fourth argument is the parent's index, which turns `more` into a submenu entry.
        sub1 = menu.AddItem(QStringLiteral("&Alpha"), {}, 0, more);
        sub2 = menu.AddItem(QStringLiteral("&Beta"), {}, 0, more);
        sub3 = menu.AddItem(QStringLiteral("&Gamma"), {}, 0, more);
        QObject::connect(&menu, &cPopupMenu::Click, [this](qint32& i) { clicks << i; });
        QObject::connect(&menu, &cPopupMenu::ItemHighlight, [this](qint32& i, bool&, bool&) { highlights << i; });
        QObject::connect(&menu, &cPopupMenu::MenuExit, [this] { ++exits; });
        QObject::connect(&menu, &cPopupMenu::InitPopupMenu, [this](qint32& i) { inits << i; });
        QObject::connect(&menu, &cPopupMenu::UnInitPopupMenu, [this](qint32& i) { uninits << i; });
        HWND h = owner.hwnd();
        // The menu hooks the window after the recorder did and so gets each message first. The
        // recorder sees what the menu lets through, and the checks for 77 or an empty `reached`
        // depend on that order.
        menu.CreateSubClass(h);
    }
    LRESULT send(UINT msg, WPARAM w, LPARAM l) { return SendMessage(owner.hwnd(), msg, w, l); }
};

} // namespace

TEST(PopupMenuMessages, CommandsReachTheClickThenTheOwner) {
    Fixture f;
    // WM_COMMAND carries a command id while Click reports an index, so IDForItem translates.
    const qint32 id = f.menu.IDForItem(f.open);
    EXPECT_EQ(f.send(WM_COMMAND, id, 0), 77) << "the owner's own answer";
    EXPECT_EQ(f.clicks, QList<qint32>{f.open});
    EXPECT_EQ(f.owner.reachedOf(WM_COMMAND), QList<qint32>{id}) << "after the Click";

    f.owner.reached.clear();
    EXPECT_EQ(f.send(WM_COMMAND, 31000, 0), 1) << "an unknown command is swallowed";
    EXPECT_TRUE(f.owner.reachedOf(WM_COMMAND).isEmpty());

    QWidget control(&f.owner.widget);
    // The id belongs to a real item, but a non-zero lParam names a control as the sender, so the
    // click count must stay at 1.
    EXPECT_EQ(f.send(WM_COMMAND, id, HandleOf(&control)), 77) << "a control's notification goes on";
    EXPECT_EQ(f.clicks.size(), 1);
}

TEST(PopupMenuMessages, HighlightsExitsAndSubmenus) {
    Fixture f;
    // hMenu gives the menu that holds the item, so `open` leads to the root and `sub1` to the
    // submenu.
    const HMENU root = f.menu.hMenu(f.open), sub = f.menu.hMenu(f.sub1);
    f.send(WM_MENUSELECT, MAKEWPARAM(f.menu.IDForItem(f.last), 0), root);
    EXPECT_EQ(f.highlights, QList<qint32>{f.last});
    // The flag 0x10 is MF_POPUP: the entry opens a submenu, and MenuExit is expected in place of a
    // highlight.
    f.send(WM_MENUSELECT, MAKEWPARAM(LOWORD(sub), 0x10), root);
    EXPECT_EQ(f.exits, 1) << "a submenu entry has no command";
    // Flags of 0xFFFF with a null menu are how Windows reports that the menu has closed.
    f.send(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(f.exits, 1) << "the whole menu closing raises nothing";
    EXPECT_EQ(f.highlights.size(), 1);

    f.send(WM_INITMENUPOPUP, sub, 1);
    f.send(WM_INITMENUPOPUP, root, 0);
    EXPECT_EQ(f.inits, QList<qint32>{f.more}) << "the parent's index; nothing for the root";
    f.send(WM_UNINITMENUPOPUP, sub, 0);
    EXPECT_EQ(f.uninits, QList<qint32>{f.more});
    // The high word of lParam is set when the popup is the window menu, so the earlier count of
    // one must not grow.
    f.send(WM_INITMENUPOPUP, sub, MAKELPARAM(0, 1));
    EXPECT_EQ(f.inits.size(), 1) << "the window menu";
}

TEST(PopupMenuMessages, MnemonicsPerMenu) {
    Fixture f;
    const HMENU sub = f.menu.hMenu(f.sub1);
    // The high word 2 is MNC_EXECUTE and the low word is a position from 0. Gamma is third in its
    // menu, hence 0x20002, and the lower-case 'g' shows that case is ignored.
    EXPECT_EQ(f.send(WM_MENUCHAR, MAKEWPARAM('g', 0x10), sub), 0x20002);
    EXPECT_EQ(f.send(WM_MENUCHAR, MAKEWPARAM('L', 0x10), f.menu.hMenu(f.open)), 0x20002);
    f.owner.reached.clear();
    EXPECT_EQ(f.send(WM_MENUCHAR, MAKEWPARAM('z', 0x10), sub), 77) << "no match: the owner";
    EXPECT_EQ(f.send(WM_MENUCHAR, MAKEWPARAM('g', 0x2000), sub), 77) << "the window menu: the owner";
    EXPECT_EQ(f.owner.reachedOf(WM_MENUCHAR).size(), 2);
}

TEST(PopupMenuMessages, AHighlightHandlerCanDisableTheItem) {
    Fixture f;
    // The flags arrive by reference, so what a handler writes goes back to the menu, which applies
    // it to the item.
    QObject::connect(&f.menu, &cPopupMenu::ItemHighlight, [](qint32&, bool& enabled, bool&) { enabled = false; });
    f.send(WM_MENUSELECT, MAKEWPARAM(f.menu.IDForItem(f.open), 0), f.menu.hMenu(f.open));
    EXPECT_FALSE(f.menu.Enabled(f.open));
}

TEST(PopupMenuMessages, SubclassOncePerWindowAndGoneWithTheWindow) {
    Fixture f;
    const QList<SubclassId> chain = WindowSubclasses(f.owner.hwnd());
    HWND h = f.owner.hwnd();
    f.menu.CreateSubClass(h);
    EXPECT_EQ(WindowSubclasses(f.owner.hwnd()), chain) << "the same window: attached once";
    f.menu.DestroySubClass();
    EXPECT_EQ(f.menu.SubclassedWindow(), 0);

    // Held by pointer so that the window can be destroyed halfway through, while the menu lives
    // on.
    auto window = std::make_unique<QWidget>();
    HWND other = HandleOf(window.get());
    f.menu.CreateSubClass(other);
    EXPECT_EQ(f.menu.SubclassedWindow(), other);
    window.reset();   // WM_DESTROY
    EXPECT_EQ(f.menu.Count(), 0);
    EXPECT_EQ(f.menu.SubclassedWindow(), 0);
    // Losing the window emptied the menu, so numbering starts again at 1.
    EXPECT_EQ(f.menu.AddItem(QStringLiteral("Again")), 1) << "alive and empty";
}

TEST(PopupMenuMessages, SubclassingAForeignWindowFails) {
    cPopupMenu menu;
    HWND none = 123456;
    try {
        menu.CreateSubClass(none);
        // Without this line the test would pass when nothing is thrown.
        FAIL() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), ObjectErrorNumber(errInvalidWindow));
    }
    EXPECT_EQ(menu.SubclassedWindow(), 0);
}

// ---- toolbar items ----

TEST(PopupMenuToolbar, ItemsOfAToolbarNotifyIt) {
    Fixture f;
    QWidget toolbar;
    QObject control;
    const HWND tb = HandleOf(&toolbar);
    // The property holds the id of the toolbar's control. An item notifies the toolbar while that
    // object exists.
    SetProp(tb, QStringLiteral("tavoTbar:ControlPtr"), IdOf(&control));
    const QString prefix = QStringLiteral("_TAVOCC:%1:").arg(tb);
    const auto add = [&](const QString& key, qint32 data = 0x56291024) {
        const qint32 i = f.menu.AddItem(QStringLiteral("T"), {}, data, 0, -1, false, true, key);
        return i;
    };
    const qint32 cst = add(prefix + QStringLiteral("CST"));
    const qint32 btn = add(prefix + QStringLiteral("BTN:7:other:key"));
    f.menu.setChecked(btn, true);
    const qint32 lower = add(QStringLiteral("_tavocc:%1:CST").arg(tb));
    const qint32 noWindow = add(QStringLiteral("_TAVOCC:999999:CST"));
    const qint32 plain = add(prefix + QStringLiteral("CST"), 5);
    const qint32 bad = add(prefix + QStringLiteral("BTN:x"));

    f.menu.EmulateMenuClick(f.menu.IDForItem(cst));
    // A CST key arrives with idFrom 0x10000, a BTN key with its own number, 7 below; the item's
    // data becomes the code. The text after the button number has no effect.
    EXPECT_EQ(f.owner.notified, (QList<QList<qint32>>{{tb, 0x10000, 0x56291024}}));
    EXPECT_TRUE(f.clicks.isEmpty());

    f.menu.EmulateMenuClick(f.menu.IDForItem(btn));
    EXPECT_EQ(f.owner.notified.last(), (QList<qint32>{tb, 7, 0x56291024}));
    EXPECT_FALSE(f.menu.Checked(btn)) << "a button's item toggles";

    // Each of these misses one condition: the prefix in capitals, an existing window, the expected
    // data value or a numeric button. They fall back to Click instead of failing.
    for (qint32 i : {lower, noWindow, plain, bad}) f.menu.EmulateMenuClick(f.menu.IDForItem(i));
    EXPECT_EQ(f.clicks, (QList<qint32>{lower, noWindow, plain, bad})) << "ordinary clicks";

    // Another window to notify; a control gone is no toolbar.
    QWidget notify;
    Owner other;
    SetProp(tb, QStringLiteral("tavoTBar:NotifyWindow"), other.hwnd());
    f.menu.EmulateMenuClick(f.menu.IDForItem(cst));
    EXPECT_EQ(other.notified.size(), 1);
    {
        // The object dies at the end of this block, which leaves the property with an id that no
        // longer resolves.
        QObject gone;
        SetProp(tb, QStringLiteral("tavoTbar:ControlPtr"), IdOf(&gone));
    }
    f.menu.EmulateMenuClick(f.menu.IDForItem(cst));
    EXPECT_EQ(f.clicks.last(), cst);

    // A window part without an action is an index error.
    SetProp(tb, QStringLiteral("tavoTbar:ControlPtr"), IdOf(&control));
    const qint32 shortKey = add(QStringLiteral("_TAVOCC:%1").arg(tb));
    EXPECT_THROW(f.menu.EmulateMenuClick(f.menu.IDForItem(shortKey)), VBA::Error);
}

// ---- appearance on the menu ----

TEST(PopupMenuLook, SettingsAndTheirEffects) {
    cPopupMenu m;
    // The high bit marks a system colour and the low byte is its index, so the default background
    // changes from 4 to 5 with the style.
    EXPECT_EQ(m.MenuBackgroundColor(), qint32(0x80000004));
    m.setOfficeXpStyle(true);
    EXPECT_EQ(m.MenuBackgroundColor(), qint32(0x80000005));
    // A value above the range is brought down to 1 and raises no error.
    m.setHeaderStyle(5);
    EXPECT_EQ(m.HeaderStyle(), 1);

    MSComctlLib::ImageList control;
    QImage pic(32, 32, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    control.Add(pic);
    m.setImageList(&control);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(9);
    m.setFont(small);
    const qint32 i = m.AddItem(QStringLiteral("Item"));
    EXPECT_GE(m.MenuItemHeight(i), 31 + 6) << "a new item's height follows the text height";
    EXPECT_EQ(m.MenuItemWidth(i), 0) << "not measured yet";
    EXPECT_THROW(m.MenuItemHeight(2), VBA::Error);

    QWidget owner;
    // Setting the owner window drops the items already added, so a menu needs its owner before its
    // items.
    m.setHWndOwner(HandleOf(&owner));
    EXPECT_EQ(m.Count(), 0);
    m.setTag(QStringLiteral("x"));
    EXPECT_EQ(m.Tag(), QStringLiteral("x"));
    EXPECT_EQ(m.TickIconIndex(), -1);
}
