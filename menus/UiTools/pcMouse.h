#pragma once
// The cursor: its position in screen pixels, absolute moves and button clicks at it.
//
// Moves happen inside this program (the cursor's position as Qt keeps it); a click goes to the
// open popup, else to the widget under the cursor, as posted mouse events through Qt's normal
// input path. Other programs get no input from here.
#include <QObject>
#include <QPoint>

namespace Quarnel_UITools {

class pcMouse : public QObject {
    Q_OBJECT
    Q_PROPERTY(int x READ x WRITE setX)
    Q_PROPERTY(int y READ y WRITE setY)

public:
    explicit pcMouse(QObject* parent = nullptr) : QObject(parent) {}

    int x() const;
    int y() const;
    void setX(int x) { MoveTo(x, y()); }
    void setY(int y) { MoveTo(x(), y); }
    // Overflow (6) for a coordinate whose product with 65535 passes 32 bits.
    Q_INVOKABLE void MoveTo(int x, int y);
    // 1 left (and any other value), 2 right, 4 middle: pressed and released where the cursor is.
    Q_INVOKABLE void Click(int eButton = 1);

    // The absolute event coordinates of a move to (x, y) on a screen of the size given in pixels:
    // x x 65535 / width and y x 65535 / height, the products in 32 bits, rounded half to even.
    static QPoint EventCoordinates(int x, int y, int screenWidth, int screenHeight);
};

} // namespace Quarnel_UITools
