#pragma once
// The window services the libraries were designed against, over Qt widgets.
//
//  Handles     32-bit ids issued for widgets on first use (never winId(), which would turn a widget
//              into a native window), resolved back through a weak registry: the handle of a
//              deleted widget resolves to nothing. Ids are never reused within a process.
//  Object ids  32-bit ids for objects whose identity a library keeps in window properties, so
//              that a property never holds pointer bits; weak as well.
//  Properties  named 32-bit values on a window (names compare without regard to case), dropped
//              with the widget.
//  Procedures  a chain per window. Each entry has a callback and two message tables, "before"
//              and "after": for a message in its before table the callback runs first and may
//              answer the message itself (bHandled); otherwise the previous procedure (the entry
//              below, at the bottom the widget's own handling) runs, then the callback again for
//              a message in the after table. An entry can be removed from anywhere in the chain,
//              even from inside its own callback; the chain closes over the gap.
//              An exception thrown by a callback ends that callback and the message goes on.
//  Messages    Qt events of a window that has procedures are turned into messages (table below)
//              and run through its chain; SendMessage runs any message through it.
//  Timers      window timers (WM_TIMER through the window's procedures) and thread timers
//              (a callback, on the thread that set them).
//  Painting    device contexts are 32-bit ids for painters. While a window's WM_PAINT runs, GetDC
//              gives a DC on the window; WM_PAINT with a DC in wParam makes the window's own
//              procedure draw its look into that DC.
//
// A window is a widget together with its internal parts: the children Qt creates and names
// "qt_..." that hold no widgets of the host (a tab widget's tab bar). Events of a part are the
// window's messages (positions in the window's coordinates) and a part paints as the window.
//
// Qt events and the messages they become (positions in client pixels, MAKELPARAM(x, y)):
//
//  | Qt event                                | message                 | wParam            | lParam       |
//  |-----------------------------------------|-------------------------|-------------------|--------------|
//  | Paint (widget or internal part)         | WM_PAINT 0x000F         | 0                 | 0            |
//  | Enter, MouseMove                        | WM_MOUSEMOVE 0x0200     | MK_* flags        | position     |
//  | Leave                                   | WM_MOUSELEAVE 0x02A3    | 0                 | 0            |
//  | MouseButtonPress  left/right/middle     | 0x0201 / 0x0204 / 0x0207| MK_* flags        | position     |
//  | MouseButtonRelease left/right/middle    | 0x0202 / 0x0205 / 0x0208| MK_* flags        | position     |
//  | MouseButtonDblClick left/right/middle   | 0x0203 / 0x0206 / 0x0209| MK_* flags        | position     |
//  | Wheel                                   | WM_MOUSEWHEEL 0x020A    | MAKEWPARAM(MK_*, delta) | global position |
//  | KeyPress / KeyRelease                   | WM_KEYDOWN 0x0100 / WM_KEYUP 0x0101 | virtual key | repeat count 1 (bit 30 set on auto-repeat; bits 30, 31 set on key up) |
//  | FocusIn / FocusOut                      | WM_SETFOCUS 0x0007 / WM_KILLFOCUS 0x0008 | 0 | 0            |
//  | Move                                    | WM_MOVE 0x0003          | 0                 | new position |
//  | Resize                                  | WM_SIZE 0x0005          | 0                 | MAKELPARAM(width, height) |
//  | Show / Hide                             | WM_SHOWWINDOW 0x0018    | 1 / 0             | 0            |
//  | EnabledChange                           | WM_ENABLE 0x000A        | 1 enabled, 0 not  | 0            |
//  | Close                                   | WM_CLOSE 0x0010         | 0                 | 0            |
//  | ApplicationFontChange, ThemeChange      | WM_SETTINGCHANGE 0x001A | 0                 | 0            |
//  | ApplicationPaletteChange                | WM_SYSCOLORCHANGE 0x0015| 0                 | 0            |
//  | the widget's destroyed() signal         | WM_DESTROY 0x0002       | 0                 | 0            |
//  | (a window timer's tick)                 | WM_TIMER 0x0113         | timer id          | 0            |
//
// Qt's own QTimerEvents are not messages. WM_DESTROY comes at the start of the widget's
// destruction, a parent's before its children's, while the handle still resolves; after it the
// window's procedures, properties and timers are gone and its handle resolves to nothing.
//
// The window's own procedure (the bottom of every chain, also DefWindowProc): for the message of
// the Qt event being dispatched, the widget's own handling of that event as Qt gave it (once,
// however often it is called, whatever a procedure changed in the arguments); WM_PAINT with a DC in wParam draws the window's look into the DC; a
// WM_PAINT after ValidateRect draws nothing; WM_TIMER calls the timer's callback when it has
// one; anything else answers 0.
//
// Everything here runs on the thread that owns the widgets, except object ids and thread timers,
// which any thread may use.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <typeindex>

class QObject;
class QPainter;
class QWidget;

namespace Win32 {

using HWND = qint32;
using HDC = qint32;
using UINT = qint32;
using WPARAM = qint32;
using LPARAM = qint32;
using LRESULT = qint32;
using ObjectId = qint32;
using SubclassId = qint32;

enum : UINT {
    WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005, WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
    WM_SYSCOLORCHANGE = 0x0015, WM_SHOWWINDOW = 0x0018, WM_SETTINGCHANGE = 0x001A,
    WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A, WM_MOUSELEAVE = 0x02A3,
};
enum : WPARAM { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };
enum : int { VK_SPACE = 0x20 };

constexpr LPARAM MAKELPARAM(int lo, int hi) { return LPARAM(quint32(quint16(lo)) | quint32(quint16(hi)) << 16); }
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return MAKELPARAM(lo, hi); }
constexpr int LOWORD(qint32 v) { return int(quint32(v) & 0xFFFF); }
constexpr int HIWORD(qint32 v) { return int(quint32(v) >> 16); }

// ---- handles ----

// The widget's handle, issued on first use; 0 for nullptr.
HWND HandleOf(const QWidget* w);
// The widget of a handle; nullptr for 0, a handle never issued, or a deleted widget.
QWidget* WidgetOf(HWND h);
bool IsWindow(HWND h);

// A window as the public interfaces take it: the 32-bit handle or the widget itself.
class WindowRef {
public:
    WindowRef(HWND h = 0) : m_h(h) {}
    WindowRef(const QWidget* w) : m_h(HandleOf(w)) {}
    HWND hwnd() const { return m_h; }
    operator HWND() const { return m_h; }
    QWidget* widget() const { return WidgetOf(m_h); }

private:
    HWND m_h;
};

// ---- object ids ----

// The same object always gets the same id; the id resolves to nothing once the object is gone.
ObjectId IdOf(QObject* o);
QObject* QObjectFromId(ObjectId id);

namespace detail {
ObjectId idOfShared(std::weak_ptr<void> p, const void* address, std::type_index type);
std::shared_ptr<void> sharedFromId(ObjectId id, std::type_index type);
} // namespace detail

template <class T> ObjectId IdOf(const std::shared_ptr<T>& p) {
    if (!p) return 0;
    using U = std::remove_cv_t<T>;
    return detail::idOfShared(std::const_pointer_cast<U>(p), p.get(), typeid(U));
}
// The object of an id given out for a std::shared_ptr<T>; nothing when gone or of another type.
template <class T> std::shared_ptr<T> ObjectFromId(ObjectId id) {
    return std::static_pointer_cast<T>(detail::sharedFromId(id, typeid(std::remove_cv_t<T>)));
}

// ---- window properties ----

// False when h is no window.
bool SetProp(HWND h, const QString& name, qint32 value);
// 0 when the window or the property is absent.
qint32 GetProp(HWND h, const QString& name);
// The value removed, 0 when there was none.
qint32 RemoveProp(HWND h, const QString& name);

// ---- window procedures ----

enum MessagePhase : int { MSG_AFTER = 1, MSG_BEFORE = 2, MSG_BEFORE_AND_AFTER = 3 };

// bBefore: the pass; the callback may change the message and its arguments before the previous
// procedure sees them, answer it itself in the before pass (bHandled = true, lReturn), or change
// the answer in the after pass.
using SubclassProc = std::function<void(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd,
                                        UINT& uMsg, WPARAM& wParam, LPARAM& lParam)>;

// Puts a new procedure on top of the window's chain; its tables start empty. 0 when h is no window.
SubclassId SetWindowSubclass(HWND h, SubclassProc proc);
// Enters a message in the tables of the phases named (MSG_BEFORE, MSG_AFTER or both), once per
// table. False for an id that is not (or no longer) in a chain.
bool AddSubclassMessage(SubclassId id, UINT uMsg, int phases);
// Makes the entry see every message in the phases named.
bool SetSubclassAllMessages(SubclassId id, int phases);
// Takes the entry out of its window's chain. The callback is not called again, even for a message
// already on its way through it. False when the id is not in a chain.
bool RemoveWindowSubclass(SubclassId id);
// Runs the message through the procedures below the entry (those below it when it was removed).
LRESULT CallPreviousProc(SubclassId id, HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The window's own procedure.
LRESULT DefWindowProc(HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Runs the message through the window's current procedure; 0 when h is no window.
LRESULT SendMessage(HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The window's chain from the bottom up (for diagnostics).
QList<SubclassId> WindowSubclasses(HWND h);

// ---- painting ----

// Schedules a WM_PAINT of the window (rect in client pixels, nullptr for all of it).
bool InvalidateRect(HWND h, const QRect* rect = nullptr);
// Within the window's WM_PAINT: nothing is left for its own procedure to draw.
bool ValidateRect(HWND h, const QRect* rect = nullptr);
// Invalidates the whole window and paints it at once.
bool RedrawWindow(HWND h);
// While the window's WM_PAINT runs: a DC on the window in client coordinates; otherwise 0 (a
// widget can only be drawn on from its paint), and the caller asks for a RedrawWindow instead.
HDC GetDC(HWND h);
int ReleaseDC(HWND h, HDC dc);
// The painter of a DC; nullptr for an unknown DC.
QPainter* PainterOf(HDC dc);

// A DC for a painter, for as long as this object lives.
class ScopedDC {
public:
    explicit ScopedDC(QPainter& painter);
    ~ScopedDC();
    ScopedDC(const ScopedDC&) = delete;
    ScopedDC& operator=(const ScopedDC&) = delete;
    HDC hdc() const { return m_dc; }
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
};

// ---- window facts ----

// Screen pixels; an empty rectangle for no window.
QRect GetWindowRect(HWND h);
// (0, 0, width, height).
QRect GetClientRect(HWND h);
// The widget's "win32ClassName" property when it has one (menu windows: "#32768"); "Button" for
// push, tool, check and radio buttons, "SysTabControl32" for tab widgets, else the widget's Qt
// class name; empty for no window.
QString GetClassName(HWND h);
QPoint GetCursorPos();
// The window under a screen point (an internal part counts as its window); 0 when none.
HWND WindowFromPoint(const QPoint& screenPos);
// The thread id of the window (0 for no window) and, when asked, its process id.
qint32 GetWindowThreadProcessId(HWND h, qint32* processId = nullptr);
qint32 GetCurrentProcessId();
// The virtual-key code of a Qt key (0 when it has none).
int VirtualKeyOf(int qtKey);

// ---- keyboard hooks and input state ----

using HHOOK = qint32;
enum : int { WH_KEYBOARD = 2 };
enum : int { VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12 };
// A keyboard hook: code 0, wParam the virtual key, lParam repeat count 1, bit 29 Alt down, bit 30
// the key was down before (a repeat or a release), bit 31 a release. Non-zero swallows the key.
using HookProc = std::function<LRESULT(int code, WPARAM wParam, LPARAM lParam)>;

qint32 GetCurrentThreadId();
// WH_KEYBOARD on the calling thread (threadId 0 or GetCurrentThreadId()) only; 0 otherwise. The
// newest hook is called first and passes a key on with CallNextHookEx. Each key-down is offered
// once, before Qt's shortcuts and before the widget with the focus; a key a hook takes reaches
// neither. Key releases are offered too.
HHOOK SetWindowsHookEx(int idHook, HookProc proc, qint32 module, qint32 threadId);
// The hooks installed before this one; 0 when there are none.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
bool UnhookWindowsHookEx(HHOOK hook);
// 0x8000 while VK_SHIFT, VK_CONTROL or VK_MENU is down (during a hook: as the key event had them).
qint16 GetAsyncKeyState(int vk);

// Top-level windows, top of the stacking first: open popups, then the others, each by the latest
// shown or activated.
QList<HWND> EnumWindows();
bool IsWindowVisible(HWND h);
HWND GetActiveWindow();

// ---- timers ----

using TimerProc = std::function<void(HWND hWnd, UINT uMsg, qint32 idEvent, quint32 dwTime)>;

// A window timer (h != 0): ticks every `elapse` ms as WM_TIMER (wParam = id) through the window's
// procedures; setting the same id again restarts it; returns the id (1 for id 0, still killed as
// id 0), 0 when h is no window. A thread timer (h == 0): calls `proc` on this thread with a new id (or the same id when
// `id` names a running thread timer of this thread, which is then restarted); 0 without a proc.
qint32 SetTimer(HWND h, qint32 id, quint32 elapse, TimerProc proc = {});
// Stops a timer; false when there is none.
bool KillTimer(HWND h, qint32 id);
// Milliseconds since an arbitrary start, wrapping at 2^32.
quint32 GetTickCount();

} // namespace Win32
