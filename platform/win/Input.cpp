// Keyboard hooks, key state, the stacking order of top-level windows.
#include "WinRegistry.h"
#include <QApplication>
#include <QKeyEvent>
#include <QThread>

namespace Win32 {
namespace detail {
namespace {

struct Hook {
    HHOOK id;
    HookProc proc;
};

struct ThreadHooks {
    std::vector<Hook> keyboard;              // the newest first
    Qt::KeyboardModifiers modifiers;         // of the key event being offered
    bool offering = false;
    int overriddenKey = 0;                   // a key-down offered at its ShortcutOverride...
    bool swallowed = false;                  // ...and whether a hook took it
};
ThreadHooks& hooks() {
    static thread_local ThreadHooks h;
    return h;
}

// Top-level windows, the latest shown or activated last.
QList<QPointer<QWidget>>& stacking() {
    static auto* s = new QList<QPointer<QWidget>>;
    return *s;
}

void raise(QWidget* w) {
    auto& s = stacking();
    s.removeIf([w](const QPointer<QWidget>& p) { return !p || p == w; });
    s.append(w);
}

LRESULT runHooks(size_t from, int code, WPARAM wParam, LPARAM lParam) {
    ThreadHooks& t = hooks();
    if (from >= t.keyboard.size()) return 0;
    HookProc proc = t.keyboard[from].proc;
    return proc(code, wParam, lParam);
}

// Offers a key event to the thread's keyboard hooks; true when one of them took it.
bool offer(QKeyEvent* ke, bool down) {
    ThreadHooks& t = hooks();
    if (t.keyboard.empty()) return false;
    const int vk = VirtualKeyOf(ke->key());
    if (!vk) return false;
    LPARAM l = 1;
    if (ke->modifiers() & Qt::AltModifier) l |= LPARAM(1u << 29);
    if (!down || ke->isAutoRepeat()) l |= LPARAM(1u << 30);
    if (!down) l |= LPARAM(1u << 31);
    const Qt::KeyboardModifiers saved = t.modifiers;
    const bool wasOffering = t.offering;
    t.modifiers = ke->modifiers();
    t.offering = true;
    LRESULT r = 0;
    try {
        r = runHooks(0, 0, vk, l);
    } catch (...) {
        r = 0;   // a failing hook lets the key go on
    }
    t.modifiers = saved;
    t.offering = wasOffering;
    return r != 0;
}

// A key event not taken goes on to the parents of its receiver, through this filter again: only
// its first receiver (the focus widget, or the window when nothing has the focus) counts.
bool firstReceiver(QObject* o) {
    if (QWidget* focus = QApplication::focusWidget()) return o == focus;
    return o->isWidgetType() && static_cast<QWidget*>(o)->isWindow();
}

class InputWatcher : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        const bool key = e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress
                         || e->type() == QEvent::KeyRelease;
        if (key && (hooks().keyboard.empty() || !firstReceiver(o))) return false;
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::WindowActivate:
            if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) raise(static_cast<QWidget*>(o));
            return false;
        case QEvent::ShortcutOverride: {
            // Before the shortcuts and the widget: the key-down is offered here once.
            ThreadHooks& t = hooks();
            auto* ke = static_cast<QKeyEvent*>(e);
            if (t.keyboard.empty()) return false;
            t.overriddenKey = ke->key();
            t.swallowed = offer(ke, true);
            if (t.swallowed) ke->accept();   // no shortcut runs; the key press itself is eaten below
            return false;
        }
        case QEvent::KeyPress: {
            ThreadHooks& t = hooks();
            auto* ke = static_cast<QKeyEvent*>(e);
            if (t.overriddenKey && t.overriddenKey == ke->key()) {
                t.overriddenKey = 0;
                return std::exchange(t.swallowed, false);
            }
            t.overriddenKey = 0;
            return offer(ke, true);
        }
        case QEvent::KeyRelease:
            return offer(static_cast<QKeyEvent*>(e), false);
        default: return false;
        }
    }
};

} // namespace

void watchInput() {
    static InputWatcher* watcher = nullptr;
    // The application may be a core one (a test program without windows): only its QObject side is used.
    QCoreApplication* app = QCoreApplication::instance();
    if (watcher || !app || QThread::currentThread() != app->thread()) return;
    watcher = new InputWatcher;
    app->installEventFilter(watcher);
}

} // namespace detail

// The stacking order is kept from the application's start: a window shown before any handle was
// asked for still has its place (else EnumWindows falls back to an order that varies by run).
namespace {
void watchFromTheStart() { detail::watchInput(); }
} // namespace
Q_COREAPP_STARTUP_FUNCTION(watchFromTheStart)

using namespace detail;

qint32 GetCurrentThreadId() { return IdOf(QThread::currentThread()); }

HHOOK SetWindowsHookEx(int idHook, HookProc proc, qint32, qint32 threadId) {
    if (idHook != WH_KEYBOARD || !proc || (threadId != 0 && threadId != GetCurrentThreadId())) return 0;
    watchInput();
    const HHOOK id = newId();
    hooks().keyboard.insert(hooks().keyboard.begin(), Hook{id, std::move(proc)});
    return id;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    const auto& list = hooks().keyboard;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == hook) return runHooks(i + 1, code, wParam, lParam);
    }
    return 0;
}

bool UnhookWindowsHookEx(HHOOK hook) {
    auto& list = hooks().keyboard;
    const auto it = std::find_if(list.begin(), list.end(), [hook](const Hook& h) { return h.id == hook; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

qint16 GetAsyncKeyState(int vk) {
    const ThreadHooks& t = hooks();
    const Qt::KeyboardModifiers mods = t.offering ? t.modifiers : QGuiApplication::queryKeyboardModifiers();
    bool down = false;
    switch (vk) {
    case VK_SHIFT: down = mods & Qt::ShiftModifier; break;
    case VK_CONTROL: down = mods & Qt::ControlModifier; break;
    case VK_MENU: down = mods & Qt::AltModifier; break;
    default: break;
    }
    return down ? qint16(0x8000) : 0;
}

QList<HWND> EnumWindows() {
    QList<QWidget*> popups, others;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowType() == Qt::Desktop) continue;
        (w->windowType() == Qt::Popup ? popups : others) << w;
    }
    // Stacking: the latest shown or activated first; windows never seen after those.
    const auto& s = stacking();
    const auto rank = [&s](QWidget* w) {
        for (qsizetype i = s.size() - 1; i >= 0; --i)
            if (s[i] == w) return s.size() - i;
        return s.size() + 1;
    };
    const auto byStack = [&](QWidget* a, QWidget* b) { return rank(a) < rank(b); };
    std::stable_sort(popups.begin(), popups.end(), byStack);
    std::stable_sort(others.begin(), others.end(), byStack);
    if (QWidget* active = QApplication::activePopupWidget()) {
        popups.removeOne(active);
        popups.prepend(active);
    }
    QList<HWND> handles;
    for (QWidget* w : popups + others) handles << HandleOf(w);
    return handles;
}

bool IsWindowVisible(HWND h) {
    QWidget* w = WidgetOf(h);
    return w && w->isVisible();
}

HWND GetActiveWindow() { return HandleOf(QApplication::activeWindow()); }

} // namespace Win32
