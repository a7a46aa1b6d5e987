/*
 * Reads and moves the cursor through QCursor and turns a click into mouse events posted to one of
 * the program's own widgets. A move first passes its target through the absolute-coordinate
 * calculation, whose errors stop it before the cursor changes.
 */
#include "pcMouse.h"
#include "VbError.h"
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace Quarnel_UITools {

int pcMouse::x() const { return QCursor::pos().x(); }
int pcMouse::y() const { return QCursor::pos().y(); }

QPoint pcMouse::EventCoordinates(int x, int y, int screenWidth, int screenHeight) {
    const auto scaled = [](int v, int size) {
        // The 64-bit product lets the 32-bit limit be tested without overflowing: 32768 still
        // passes, 32769 raises. In range, 512 on a width of 1024 gives 32767.5, rounded to the
        // even 32768.
        const qint64 product = qint64(v) * 65535;
        if (product > INT32_MAX || product < INT32_MIN) VBA::Raise(VBA::errOverflow);
        if (size == 0) VBA::Raise(VBA::errDivisionByZero);
        return int(std::nearbyint(double(product) / size));
    };
    return {scaled(x, screenWidth), scaled(y, screenHeight)};
}

void pcMouse::MoveTo(int x, int y) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
    EventCoordinates(x, y, size.width(), size.height());   // the same limits as the system's move
    QCursor::setPos(x, y);
}

void pcMouse::Click(int eButton) {
    const Qt::MouseButton button = eButton == 2 ? Qt::RightButton : eButton == 4 ? Qt::MiddleButton : Qt::LeftButton;
    const QPoint global = QCursor::pos();
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::widgetAt(global);
    if (!target) return;
    const QPointF local = target->mapFromGlobal(QPointF(global));
    // Both events are only queued, and Qt owns them from here; the widget handles them after Click
    // has returned, once the event loop runs.
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, local, local, QPointF(global), button,
                                                        button, QGuiApplication::keyboardModifiers()));
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, local, local, QPointF(global),
                                                        button, Qt::NoButton, QGuiApplication::keyboardModifiers()));
}

} // namespace Quarnel_UITools
