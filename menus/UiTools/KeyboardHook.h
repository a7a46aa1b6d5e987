#pragma once
// The keyboard accelerator hook and the menu-window finder of the popup menus.
//
// Every live menu registers (AttachKeyboardHook) and leaves (DetachKeyboardHook); while at least
// one is registered on a thread, one keyboard hook of that thread offers each qualifying key-down
// (Alt or Ctrl held, or F1-F12, Esc, Del; repeats included, releases never) to the registered
// menus, the newest first, with the modifier mask Shift 1 + Ctrl 2 + Alt 4, until one takes it;
// a key taken goes no further. The list keeps weak ids, not references: a menu gone is skipped.
//
// FindMenuWindows lists the visible top-level windows of class "#32768", top first.
#include "Win32.h"
#include <QList>
#include <memory>

namespace Quarnel_UITools {

// What the hook offers keys to (the popup menus).
class IAcceleratorTarget {
public:
    IAcceleratorTarget();
    virtual ~IAcceleratorTarget();   // leaves the hook
    IAcceleratorTarget(const IAcceleratorTarget&) = delete;
    IAcceleratorTarget& operator=(const IAcceleratorTarget&) = delete;
    // True when one of its items took the key.
    virtual bool HandleAccelerator(qint32 vkCode, qint32 mask) = 0;
    Win32::ObjectId AcceleratorIdentity() const { return m_identity; }
    static IAcceleratorTarget* FromIdentity(Win32::ObjectId id);

private:
    struct Token { IAcceleratorTarget* object; };
    std::shared_ptr<Token> m_token;
    Win32::ObjectId m_identity;
};

namespace mDeclares {

void AttachKeyboardHook(IAcceleratorTarget& menu);
void DetachKeyboardHook(IAcceleratorTarget& menu);
// The hook procedure.
Win32::LRESULT KeyboardProc(qint32 code, Win32::WPARAM wParam, Win32::LPARAM lParam);
// The hook of this thread (0 when none) and the menus registered, oldest first.
Win32::HHOOK KeyboardHookHandle();
QList<Win32::ObjectId> RegisteredMenus();

} // namespace mDeclares

namespace mFindNewMenuWindow {

void FindMenuWindows();
qint32 MenuWindowCount();
// 1 to the count; 9 outside.
Win32::HWND MenuWindow(qint32 index);

} // namespace mFindNewMenuWindow

} // namespace Quarnel_UITools
