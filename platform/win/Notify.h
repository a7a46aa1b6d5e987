#pragma once
// WM_NOTIFY: a control tells a window about something through a record of three fields. The
// record travels in lParam as the object id of a std::shared_ptr<NMHDR> (IdOf), alive while the
// message is sent; the receiver reads it with ObjectFromId<NMHDR>, and an id that names no record
// is ignored.
#include "Win32.h"

namespace Win32 {

enum : UINT { WM_NOTIFY = 0x004E };

struct NMHDR {
    HWND hwndFrom = 0;
    qint32 idFrom = 0;
    qint32 code = 0;
};

} // namespace Win32
