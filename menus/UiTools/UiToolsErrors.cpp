/*
 * Raises a service error as a VBA error, pairing the number with its fixed text and with a source
 * taken from the running program.
 */
#include "UiToolsErrors.h"
#include "VbError.h"
#include <QCoreApplication>
#include <QFileInfo>

namespace Quarnel_UITools {

QString ServiceErrorSource() {
    // Just the last suffix is dropped, so a program file named menu.v2.exe gives
    // menu.v2.WindowProc.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".WindowProc");
}

void RaiseServiceError(ServiceError number) {
    const char* text = "";
    switch (number) {
    case errCantSubclass: text = "Can't subclass window"; break;
    case errAlreadyHandled: text = "Message already handled by another class"; break;
    case errInvalidWindow: text = "Invalid window"; break;
    case errExternalWindow: text = "Can't modify external window"; break;
    case errTooManyTimers: text = "No more than 10 timers allowed per class"; break;
    case errCantCreateTimer: text = "Can't create system timer"; break;
    }
    VBA::Raise(ObjectErrorNumber(number), ServiceErrorSource(), QString::fromLatin1(text));
}

} // namespace Quarnel_UITools
