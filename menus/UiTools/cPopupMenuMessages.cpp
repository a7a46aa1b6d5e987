// cPopupMenu: the owner window's menu messages and the events they raise (see cPopupMenu.h).
#include "cPopupMenu.h"
#include "MSubclass.h"

namespace Quarnel_UITools {

using namespace Win32;

namespace {
// The messages a menu watches, in the order they are attached and detached.
constexpr qint32 kMenuMessages[] = {WM_MENUSELECT, WM_MEASUREITEM, WM_DRAWITEM, WM_COMMAND, WM_MENUCHAR,
                                    WM_INITMENUPOPUP, WM_UNINITMENUPOPUP, WM_ENTERIDLE, WM_SETTINGCHANGE, WM_DESTROY};
// The high word as a division by 65536 truncating toward zero.
qint32 highWord(qint32 v) { return v / 65536; }
} // namespace

// Attaches the whole message table to one window. Asking again for the same window does nothing,
// while a different window makes the earlier one be released first, so this object watches at most
// one window at a time.
void cPopupMenu::CreateSubClass(HWND& hWndA) {
    if (hWndA == m_hWndSubclassed && m_hWndSubclassed != 0) return;
    DestroySubClass();
    for (qint32 msg : kMenuMessages) {
        try {
            MSubclass::AttachMessage(*this, hWndA, msg);
        } catch (...) {
            // Nothing half attached stays behind.
            for (qint32 undo : kMenuMessages) {
                // The table's order decides what is undone: the loop stops at the message that
                // failed. If WM_DRAWITEM throws, WM_MENUSELECT and WM_MEASUREITEM are detached and
                // the rest were not yet attached.
                if (undo == msg) break;
                MSubclass::DetachMessage(*this, hWndA, undo);
            }
            throw;
        }
    }
    // Set last, so a nonzero handle means the whole table is attached. DestroySubClass and runShow
    // both rely on that.
    m_hWndSubclassed = hWndA;
}

void cPopupMenu::DestroySubClass() {
    if (m_hWndSubclassed == 0) return;
    for (qint32 msg : kMenuMessages) MSubclass::DetachMessage(*this, m_hWndSubclassed, msg);
    m_hWndSubclassed = 0;
}

// The answer depends on the message being handled. The four consumed here are those that
// dispatchMessage answers with its own result or hands on itself through CallOldWindowProc, so the
// two switches must be changed together.
EMsgResponse cPopupMenu::MsgResponse() {
    switch (MSubclass::CurrentMessage()) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMMAND:
    case WM_MENUCHAR: return emrConsume;
    default: return emrPreprocess;
    }
}

void cPopupMenu::setMsgResponse(EMsgResponse) {}

qint32 cPopupMenu::WindowProc(qint32 hwnd, qint32 iMsg, qint32 wParam, qint32 lParam) {
    if (m_showDepth == 0) return dispatchMessage(hwnd, iMsg, wParam, lParam);
    // While a menu is shown, a client handler's failure closes it and goes back to the show call.
    try {
        return dispatchMessage(hwnd, iMsg, wParam, lParam);
    } catch (...) {
        // The first failure is the one kept; a later one raised while the menu is closing is
        // dropped. runShow throws it again once the tracking call has returned.
        if (!m_showFailure) m_showFailure = std::current_exception();
        EndMenu();
        return 0;
    }
}

qint32 cPopupMenu::dispatchMessage(qint32 hwnd, qint32 iMsg, qint32 wParam, qint32 lParam) {
    switch (iMsg) {
    case WM_DESTROY:
        Class_Terminate();
        return 0;
    case WM_SETTINGCHANGE:
        m_look->ReadMetrics();
        return 0;
    case WM_DRAWITEM: {
        std::optional<qint32> passedOn;
        // A drawn item answers with the value DrawMenuItem put in passedOn, or 1 when it left that
        // empty.
        if (DrawMenuItem(wParam, lParam, passedOn)) return passedOn.value_or(1);
        return MSubclass::CallOldWindowProc(hwnd, iMsg, wParam, lParam);
    }
    case WM_MEASUREITEM: return MeasureMenuItem(wParam, lParam);
    case WM_COMMAND:
        // Windows sends lParam 0 for menu commands and a control's handle for control
        // notifications, so the latter go straight to the old procedure. A false result from
        // ProcessCommand ends the message here with 1.
        if (lParam == 0 || lParam == m_hWndSubclassed) {
            if (!ProcessCommand(LOWORD(wParam))) return 1;
        }
        return MSubclass::CallOldWindowProc(hwnd, iMsg, wParam, lParam);
    case WM_MENUSELECT: {
        const qint32 id = LOWORD(wParam);
        if (id == 0) return 0;
        // The id counts as a highlight when it is found at some position of the menu in lParam. If
        // no position has it, the selection is treated as having left the menu.
        const int n = GetMenuItemCount(lParam);
        for (int p = 0; p < n; ++p) {
            if (GetMenuItemID(lParam, p) == id) {
                ProcessMenuSelect(id);
                return 0;
            }
        }
        RaiseMenuExit();
        return 0;
    }
    case WM_MENUCHAR:
        if ((highWord(wParam) & 0x2000) == 0) {
            const qint32 answer = MenuCharToItem(lParam, LOWORD(wParam));
            // MenuCharToItem gives 0 for no match and at least 0x20000 for a match, even at
            // position 0, so the test for a positive value tells them apart.
            if (answer > 0) return answer;
        }
        return MSubclass::CallOldWindowProc(hwnd, iMsg, wParam, lParam);
    case WM_INITMENUPOPUP:
    case WM_UNINITMENUPOPUP:
        // A positive high word marks the window menu, for which no event is raised. On closing,
        // the event comes before UnregisterMenuWindow, so the handler runs while the menu is still
        // registered.
        if (!(highWord(lParam) > 0)) {
            RaisePopupEvent(wParam, iMsg == WM_INITMENUPOPUP);
            if (iMsg == WM_UNINITMENUPOPUP) m_chevrons.UnregisterMenuWindow(wParam);
        }
        return 0;
    default: return 0;
    }
}

void cPopupMenu::ProcessMenuSelect(qint32 id) {
    const qint32 index = ItemIndexForNativeID(id);
    if (index < 1) {
        TraceMessage(QStringLiteral("Failed to find Index for Highlight Id:%1,%2").arg(id).arg(index));
        return;
    }
    const QString caption = item(index).sCaption.trimmed();
    bool bSeparator = !caption.isEmpty() && caption.startsWith(QLatin1Char('-'));
    // An item that redisplays the menu starts hover tracking and raises no ItemHighlight.
    // Highlighting another item stops the tracking.
    if (item(index).bRedisplayMenuOnClick) {
        m_chevrons.TrackChevronHover(index, true);
        return;
    }
    m_chevrons.TrackChevronHover(0, false);
    qint32 itemNumber = index;
    // The handler's bEnabled is the item's own: a change is the item's recorded Enabled.
    bool bEnabled = item(index).bEnabled;
    emit ItemHighlight(itemNumber, bEnabled, bSeparator);
    // The handler may have removed items, so the index is checked against Count again before the
    // write.
    if (index <= Count()) item(index).bEnabled = bEnabled;
}

void cPopupMenu::RaiseMenuExit() {
    m_chevrons.TrackChevronHover(0, false);
    emit MenuExit();
}

// Finds the item that owns a submenu in one backward pass: the last item lying in the menu gives
// the parent's id, and the scan goes on down to that parent. With item 1 of id 40 and items 2 and
// 3 in its submenu, item 3 yields 40 and the event carries 1. This needs parents to stand before
// their children; without a match no event is raised.
void cPopupMenu::RaisePopupEvent(HMENU menu, bool opening) {
    m_chevrons.TrackChevronHover(0, false);
    qint32 parentID = 0;
    bool found = false;
    for (qint32 i = Count(); i >= 1; --i) {
        if (!found) {
            if (item(i).hMenu != menu) continue;
            found = true;
            parentID = item(i).lParentNativeID;
        }
        if (item(i).lNativeID == parentID) {
            qint32 parentIndex = i;
            if (opening) emit InitPopupMenu(parentIndex);
            else emit UnInitPopupMenu(parentIndex);
            return;
        }
    }
}

// Positions count from 0 among the items that share the menu, in list order, and the first
// matching mnemonic wins. A match on the third such item gives 0x20002, which WM_MENUCHAR reads as
// action 2 on position 2. The typed character is put in upper case, so sMnemonic must hold upper
// case to match.
qint32 cPopupMenu::MenuCharToItem(HMENU menu, qint32 charCode) {
    const QString c = QString(QChar(char16_t(charCode))).toUpper();
    qint32 pos = 0;
    for (qint32 i = 1; i <= Count(); ++i) {
        if (item(i).hMenu != menu) continue;
        if (item(i).sMnemonic == c) return 0x20000 + pos;
        ++pos;
    }
    return 0;
}

// Also runs on WM_DESTROY. The messages are detached before the items are cleared, so none of them
// is dispatched here while the list is being emptied. A second run finds no subclassed window and
// skips the detaching.
void cPopupMenu::Class_Terminate() {
    mDeclares::DetachKeyboardHook(*this);
    DestroySubClass();
    Clear();
    ClearBackgroundPicture();
    m_chevrons.TrackChevronHover(0, false);
    m_chevrons.ClearMenuWindows();
}

} // namespace Quarnel_UITools
