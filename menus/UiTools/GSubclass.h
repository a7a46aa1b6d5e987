#pragma once
// The subclassing service as client programs reach it: a global object whose members are
// called without an instance (see MSubclass.h).
#include "MSubclass.h"

namespace Quarnel_UITools {

class GSubclass {
public:
    // "Start subclassing for a particular message."
    static void AttachMessage(ISubclass& iwp, qint32 hwnd, qint32 iMsg) { MSubclass::AttachMessage(iwp, hwnd, iMsg); }
    // "Stop subclassing for a particular message."
    static void DetachMessage(ISubclass& iwp, qint32 hwnd, qint32 iMsg) { MSubclass::DetachMessage(iwp, hwnd, iMsg); }
    // "Returns the message currently being worked on.  Only valid in the MsgResponse and
    // WindowProc items of your implemented interface."
    static qint32 CurrentMessage() { return MSubclass::CurrentMessage(); }
    // "Calls the window procedure for this handle which was installed before you added the subclass."
    static qint32 CallOldWindowProc(qint32 hwnd, qint32 iMsg, qint32 wParam, qint32 lparam) {
        return MSubclass::CallOldWindowProc(hwnd, iMsg, wParam, lparam);
    }
};

} // namespace Quarnel_UITools
