#pragma once
// The window-subclassing service: any number of ISubclass objects watch chosen messages of a
// window through one entry of the window's procedure chain.
//
// The first attachment on a window puts the entry on its chain (its callback is the dispatcher);
// each attached message and WM_DESTROY go in the entry's before table. The bookkeeping lives in
// window properties, named from decimal signed 32-bit numbers:
//
//   "<h>"         the entry's id, through which the previous procedure is called
//   "C<h>"        attachments on the window, all messages together
//   "<h>#<m>C"    objects attached for message m
//   "<h>#<m>#<i>" identity of the i-th object for message m (1 = the earliest still attached)
//
// Writing 0 removes a property. A message reaches its objects from the latest attached to the
// earliest; only the earliest's MsgResponse places the previous procedure. The last detachment
// (or a WM_DESTROY that no object watches) takes the entry out of the chain; the chain closes over
// the gap, so a procedure put on the window later stays in place.
//
// Errors of AttachMessage (number 0x80040000 + n, source "<program>.WindowProc"):
//   13081 the entry could not be put on the window
//   13082 the object is already attached to this message of this window
//   13083 hwnd is no window
//   13084 the window belongs to another process
//   5     a property could not be written (empty source); the properties are left as they were
//
// A failure inside an object's MsgResponse or WindowProc ends that message with the answer so
// far; the error is parked while a modal loop of this thread runs (ModalLoop, the loop rethrows it
// afterwards), else shown in the "Erro " box.
//
// Everything runs on the thread that owns the window; the current message is per thread.
#include "ISubclass.h"
#include <exception>
#include <functional>

namespace Quarnel_UITools::MSubclass {

void AttachMessage(ISubclass& iwp, Win32::HWND hwnd, qint32 iMsg);
// Never raises: no window, a foreign one or an object not attached is ignored.
void DetachMessage(ISubclass& iwp, Win32::HWND hwnd, qint32 iMsg);
// The message being dispatched on this thread.
qint32 CurrentMessage();
// The window's previous procedure; 0 when the window is not subclassed.
qint32 CallOldWindowProc(Win32::HWND hwnd, qint32 iMsg, qint32 wParam, qint32 lParam);

// While one lives, failures of attached objects on this thread are parked instead of shown.
class ModalLoop {
public:
    ModalLoop();
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;
    // Rethrows the first failure parked while this loop ran, if any.
    void rethrowParked();

private:
    std::exception_ptr m_outer;
};

// Test hooks: the process a window belongs to, and whether a property write succeeds. Empty
// functions put the real ones back.
void SetProcessOfWindowForTest(std::function<qint32(Win32::HWND)> f);
void SetPropertyWriteForTest(std::function<bool(Win32::HWND, const QString& name, qint32 value)> f);

} // namespace Quarnel_UITools::MSubclass
