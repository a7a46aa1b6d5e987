/*
 * Turns each public call into a new window, a balloon or an alert, that is left running on its own
 * when the call returns. The window is deleted here only when starting it throws, and the error
 * then goes on to the caller.
 */
#include "cl_msg.h"
#include "BalloonGeometry.h"
#include "Extender.h"
#include "OleColor.h"
#include "Twips.h"
#include "VbError.h"
#include "Win32.h"
#include "frmAlert.h"
#include "msgFrm.h"
#include <QVariant>
#include <QWidget>

namespace vex_msg {

namespace {
constexpr long errObjectDoesntSupport = 438;
}

void cl_msg::vex_balao(const QString& Titulo, const QString& Mensagem, QObject* ObjectId, int icon) {
    Win32::HWND hwnd = 0;
    double widthTwips = 0;
    if (auto* w = qobject_cast<QWidget*>(ObjectId)) {
        hwnd = Win32::HandleOf(w);
        widthTwips = Ui::Width(w);
    } else if (ObjectId && ObjectId->property("HWND").isValid() && ObjectId->property("Width").isValid()) {
        hwnd = ObjectId->property("HWND").toInt();
        widthTwips = ObjectId->property("Width").toDouble();
    } else {
        VBA::Raise(errObjectDoesntSupport);
    }
    const QRect r = Win32::GetWindowRect(hwnd);
    // The target is the middle of the bottom edge: at 15 twips per pixel, a control at left 200
    // that is 1500 twips wide gives x = 200 + 100 / 2 = 250.
    const float x = float(r.left() + (widthTwips / Ui::TwipsPerPixel) / 2);
    const float y = float(r.top() + r.height());
    auto* balloon = new msgFrm;
    try {
        balloon->MsgAuto_box(Mensagem, Balloon::styleForIcon(icon), Titulo, 10, false, Balloon::DefaultColor, x, y, 0);
    } catch (...) {
        delete balloon;
        throw;
    }
}

void cl_msg::Show_MSG(const QString& T, const QString& M) {
    auto* alert = new frmAlert;
    try {
        alert->DisplayAlert(T, M, 3000);
    } catch (...) {
        delete alert;
        throw;
    }
}

} // namespace vex_msg
