// The accelerator hook on real key events (ShortcutOverride, then KeyPress, as the platform
// sends them): which keys are offered with which mask, newest menu first, keys taken going no
// further, the hook's life with the menus; and the menu-window finder.
#include "KeyboardHook.h"
#include "TestSupport.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Win32;

namespace {

// Joins the hook in its constructor and has no detaching code of its own: the tests below expect
// destruction alone to take it off the list. The log is held by reference, so it must be declared
// before the menu and outlive it.
struct Menu : IAcceleratorTarget {
    QString name;
    QStringList& log;
    QList<QPair<int, int>> takes;   // (key, mask) pairs it takes
    Menu(QString n, QStringList& l) : name(std::move(n)), log(l) { mDeclares::AttachKeyboardHook(*this); }
    bool HandleAccelerator(qint32 vk, qint32 mask) override {
        // Each offer is logged before the answer, so refused keys show too. "M 116 1" reads as
        // menu M, virtual key 116, mask 1.
        log << QString("%1 %2 %3").arg(name).arg(vk).arg(mask);
        return takes.contains({vk, mask});
    }
};

// A line edit with the focus that logs what reaches it.
struct Target : QLineEdit {
    QStringList reached;
    Target() {
        show();
        activateWindow();
        setFocus();
    }
    bool event(QEvent* e) override {
        // Only KeyPress counts as reaching the widget; the ShortcutOverride that precedes it is
        // not logged. The text leaves modifiers out, so Ctrl+D appears as "D".
        if (e->type() == QEvent::KeyPress) reached << QKeySequence(static_cast<QKeyEvent*>(e)->key()).toString();
        return QLineEdit::event(e);
    }
};

// Sends a key press (Qt first sends its ShortcutOverride and tries the shortcuts, as for a key
// from the platform), then the release.
void key(QWidget* w, int k, Qt::KeyboardModifiers mods, bool autoRepeat = false, bool release = true) {
    QKeyEvent press(QEvent::KeyPress, k, mods, QString(), autoRepeat);
    QApplication::sendEvent(w, &press);
    if (!release) return;
    QKeyEvent up(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(w, &up);
}

} // namespace

TEST(KeyboardHook, QualifyingKeysAndTheirMasks) {
    QStringList log;
    Menu m("M", log);
    Target t;
    struct Case { int key; Qt::KeyboardModifiers mods; QString offered; };
    // The mask adds Shift 1, Ctrl 2 and Alt 4, so the three together give 7. F5, F12, Escape and
    // Delete need no Ctrl or Alt, while a letter alone or with Shift is ordinary typing and must
    // not be offered, nor must F13. An empty text means that nothing was logged.
    const Case cases[] = {
        {Qt::Key_F5, Qt::ShiftModifier, "M 116 1"},
        {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, "M 88 7"},
        {Qt::Key_S, Qt::ControlModifier, "M 83 2"},
        {Qt::Key_Escape, Qt::NoModifier, "M 27 0"},
        {Qt::Key_Delete, Qt::NoModifier, "M 46 0"},
        {Qt::Key_F12, Qt::NoModifier, "M 123 0"},
        {Qt::Key_A, Qt::NoModifier, ""},
        {Qt::Key_A, Qt::ShiftModifier, ""},
        {Qt::Key_F13, Qt::NoModifier, ""},
    };
    for (const Case& c : cases) {
        log.clear();
        key(&t, c.key, c.mods);
        EXPECT_EQ(log.join(";"), c.offered) << c.key;
    }
    log.clear();
    key(&t, Qt::Key_S, Qt::ControlModifier, true);
    EXPECT_EQ(log, QStringList{"M 83 2"}) << "a repeat is offered, once, and its release never";
}

TEST(KeyboardHook, NewestMenuFirstAndATakenKeyGoesNoFurther) {
    QStringList log;
    Menu a("A", log);
    // Held by pointer so that the test can destroy this menu while the other stays registered.
    auto b = std::make_unique<Menu>("B", log);
    a.takes = {{83, 2}};
    b->takes = {{83, 2}};
    Target t;
    int shortcutRan = 0;
    // The same key is also a Qt shortcut: a key that a menu takes must be stopped before Qt's
    // shortcut handling runs.
    QShortcut shortcut(QKeySequence("Ctrl+S"), &t);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++shortcutRan; });
    key(&t, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"B 83 2"});
    EXPECT_TRUE(t.reached.isEmpty()) << "the widget never saw it";
    EXPECT_EQ(shortcutRan, 0);

    log.clear();
    // With nothing in its list the newer menu refuses the key, so the offer must move on to the
    // older one.
    b->takes.clear();
    key(&t, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(log, (QStringList{"B 83 2", "A 83 2"}));

    log.clear();
    a.takes.clear();
    key(&t, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(log, (QStringList{"B 68 2", "A 68 2"}));
    EXPECT_EQ(t.reached, QStringList{"D"}) << "nobody took it: it goes on";

    b.reset();
    log.clear();
    key(&t, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"A 83 2"}) << "a destroyed menu left the hook";
}

// Qt passes a key press that a widget ignores on to its parent, so the hook can meet one press
// several times. A single log entry shows that the second meeting is recognised as the same press.
TEST(KeyboardHook, AKeyGoingOnToTheParentsIsOfferedOnce) {
    QStringList log;
    Menu m("M", log);
    QWidget form;
    auto* edit = new QLineEdit(&form);
    form.show();
    form.activateWindow();
    edit->setFocus();
    key(edit, Qt::Key_F7, Qt::NoModifier);   // the line edit leaves F7 to its form
    EXPECT_EQ(log, QStringList{"M 118 0"});
}

TEST(KeyboardHook, TheHookLivesWithItsMenus) {
    // Holds only if no earlier test has left a menu registered.
    EXPECT_EQ(mDeclares::KeyboardHookHandle(), 0);
    QStringList log;
    HHOOK first = 0;
    {
        Menu a("A", log);
        first = mDeclares::KeyboardHookHandle();
        EXPECT_NE(first, 0);
        // The constructor has attached this menu already; a second attachment must not add another
        // entry, or keys would be offered to it twice.
        mDeclares::AttachKeyboardHook(a);
        EXPECT_EQ(mDeclares::RegisteredMenus().size(), 1) << "registered once";
        Menu b("B", log);
        EXPECT_EQ(mDeclares::KeyboardHookHandle(), first);
        // The list runs from the oldest menu to the newest, the reverse of the order in which keys
        // are offered.
        EXPECT_EQ(mDeclares::RegisteredMenus(), (QList<ObjectId>{a.AcceleratorIdentity(), b.AcceleratorIdentity()}));
    }
    EXPECT_EQ(mDeclares::KeyboardHookHandle(), 0);
    // The last menu's end has removed the hook, so its old handle must be refused here, and the
    // next hook must get a different one.
    EXPECT_FALSE(UnhookWindowsHookEx(first));
    Menu c("C", log);
    EXPECT_NE(mDeclares::KeyboardHookHandle(), 0);
    EXPECT_NE(mDeclares::KeyboardHookHandle(), first);
}

TEST(MenuWindows, VisibleMenuWindowsTopFirst) {
    QWidget menu, submenu, other;
    // "#32768" is the window class name of Windows menus. The third window is visible as well but
    // lacks the name, so it must not be counted.
    for (QWidget* w : {&menu, &submenu}) w->setProperty("win32ClassName", "#32768");
    for (QWidget* w : {&menu, &submenu, &other}) {
        w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        w->resize(50, 50);
    }
    other.show();
    menu.show();
    submenu.show();
    mFindNewMenuWindow::FindMenuWindows();
    ASSERT_EQ(mFindNewMenuWindow::MenuWindowCount(), 2);
    // Positions start at 1 with the topmost window, here the one shown last.
    EXPECT_EQ(mFindNewMenuWindow::MenuWindow(1), HandleOf(&submenu));
    EXPECT_EQ(mFindNewMenuWindow::MenuWindow(2), HandleOf(&menu));
    EXPECT_VB_ERROR(mFindNewMenuWindow::MenuWindow(3), VBA::errSubscriptOutOfRange);
    submenu.hide();
    // The list is a snapshot: a hidden window drops out when the search runs again.
    mFindNewMenuWindow::FindMenuWindows();
    EXPECT_EQ(mFindNewMenuWindow::MenuWindowCount(), 1);
}
