// The keyboard accelerator hook and the menu-window finder (see KeyboardHook.h).
#include "KeyboardHook.h"
#include "VbError.h"

namespace Quarnel_UITools {

using namespace Win32;

// Offers each qualifying key-down to the menus registered on the current thread and, separately,
// lists the popup-menu windows now visible. The first AttachKeyboardHook on a thread installs the
// hook and the last DetachKeyboardHook removes it; both work on one thread-local state, which
// KeyboardProc reads. Menus are stored as identities and resolved just before use, so a destroyed
// one is skipped. FindMenuWindows has to run before MenuWindowCount and MenuWindow, which read its
// last result for that thread.
IAcceleratorTarget::IAcceleratorTarget()
    : m_token(std::make_shared<Token>(Token{this})), m_identity(IdOf(m_token)) {}

IAcceleratorTarget::~IAcceleratorTarget() { mDeclares::DetachKeyboardHook(*this); }

IAcceleratorTarget* IAcceleratorTarget::FromIdentity(ObjectId id) {
    if (!id) return nullptr;
    auto token = ObjectFromId<Token>(id);
    return token ? token->object : nullptr;
}

namespace mDeclares {
namespace {

struct HookState {
    HHOOK hook = 0;
    QList<ObjectId> menus;   // oldest first
};
HookState& state() {
    static thread_local HookState s;
    return s;
}

constexpr int VK_ESCAPE = 0x1B, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F12 = 0x7B;

} // namespace

void AttachKeyboardHook(IAcceleratorTarget& menu) {
    HookState& s = state();
    if (s.menus.isEmpty()) s.hook = SetWindowsHookEx(WH_KEYBOARD, KeyboardProc, 0, GetCurrentThreadId());
    if (!s.menus.contains(menu.AcceleratorIdentity())) s.menus.append(menu.AcceleratorIdentity());
}

void DetachKeyboardHook(IAcceleratorTarget& menu) {
    HookState& s = state();
    s.menus.removeOne(menu.AcceleratorIdentity());
    // The exchange clears the handle, so the detach that the destructor makes after an explicit
    // one does not unhook twice.
    if (s.menus.isEmpty() && s.hook) UnhookWindowsHookEx(std::exchange(s.hook, 0));
}

LRESULT KeyboardProc(qint32 code, WPARAM wParam, LPARAM lParam) {
    HookState& s = state();
    // Copied because HandleAccelerator may detach the last menu and so clear s.hook before passOn
    // runs.
    const HHOOK hook = s.hook;
    const auto passOn = [&] { return CallNextHookEx(hook, code, wParam, lParam); };
    if (code != 0 || s.menus.isEmpty() || (quint32(lParam) & 0x80000000u)) return passOn();
    try {
        const bool alt = quint32(lParam) & (1u << 29);
        const bool ctrl = GetAsyncKeyState(VK_CONTROL) != 0;
        const bool shift = GetAsyncKeyState(VK_SHIFT) != 0;
        const bool qualifies = alt || ctrl || (wParam >= VK_F1 && wParam <= VK_F12) || wParam == VK_ESCAPE
                               || wParam == VK_DELETE;
        if (!qualifies) return passOn();
        // Ctrl+Shift without Alt gives 2 + 1 = 3.
        const qint32 mask = (alt ? 4 : 0) + (ctrl ? 2 : 0) + (shift ? 1 : 0);
        // A copy, because a menu may attach or detach while it handles the key; the indexes of the
        // loop stay valid.
        const QList<ObjectId> menus = s.menus;
        for (qsizetype i = menus.size() - 1; i >= 0; --i) {
            IAcceleratorTarget* menu = IAcceleratorTarget::FromIdentity(menus[i]);
            if (menu && menu->HandleAccelerator(wParam, mask)) return 1;
        }
    } catch (...) {
        return 0;   // a failure ends the hook; the key goes on to its window
    }
    return passOn();
}

HHOOK KeyboardHookHandle() { return state().hook; }
QList<ObjectId> RegisteredMenus() { return state().menus; }

} // namespace mDeclares

namespace mFindNewMenuWindow {
namespace {
QList<HWND>& found() {
    static thread_local QList<HWND> list;
    return list;
}
} // namespace

void FindMenuWindows() {
    QList<HWND>& list = found();
    list.clear();
    for (HWND h : EnumWindows()) {
        if (GetClassName(h) == QLatin1String("#32768") && IsWindowVisible(h)) list << h;
    }
}

qint32 MenuWindowCount() { return qint32(found().size()); }

HWND MenuWindow(qint32 index) {
    if (index < 1 || index > found().size()) VBA::Raise(VBA::errSubscriptOutOfRange);
    return found()[index - 1];
}

} // namespace mFindNewMenuWindow
} // namespace Quarnel_UITools
