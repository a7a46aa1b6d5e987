#pragma once
// Errors of the subclassing and timer services: the number added to the object-error base
// 0x80040000 (13081 is raised as -2147208423), the source the running program's executable name
// (without extension) followed by ".WindowProc".
#include <QString>

namespace Quarnel_UITools {

enum ServiceError : long {
    errCantSubclass = 13081,         // "Can't subclass window"
    errAlreadyHandled = 13082,       // "Message already handled by another class"
    errInvalidWindow = 13083,        // "Invalid window"
    errExternalWindow = 13084,       // "Can't modify external window"
    errTooManyTimers = 13651,        // "No more than 10 timers allowed per class"
    errCantCreateTimer = 13652,      // "Can't create system timer"
};

// 0x80040000 + number, as the signed 32-bit value callers compare with.
constexpr long ObjectErrorNumber(long number) { return long(qint32(0x80040000u + quint32(number))); }

// The program's executable name followed by ".WindowProc".
QString ServiceErrorSource();

[[noreturn]] void RaiseServiceError(ServiceError number);

} // namespace Quarnel_UITools
