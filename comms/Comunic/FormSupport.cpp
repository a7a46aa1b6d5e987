/*
 * Helpers for laying out and painting the windows: lengths given in twips become pixels, and the
 * decoration is drawn with lines and gradients scaled to its area, so it needs no picture file.
 */
#include "FormSupport.h"
#include "Placement.h"
#include "Twips.h"
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

namespace vexCom::detail {

QRect twips(int left, int top, int width, int height) {
    return QRect(Ui::twipsToPx(left), Ui::twipsToPx(top), Ui::twipsToPx(width), Ui::twipsToPx(height));
}

// Uses the floating-point setter because the default size, 8.25, is not a whole number.
QFont verdana(double points, bool bold) {
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void centreOnScreen(QWidget* window) { Ui::CentreOnScreen(*window); }

void paintDecoration(QPainter& painter, const QRect& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(area.topLeft(), area.bottomRight());
    band.setColorAt(0, QColor(0x12, 0x3A, 0x78));
    band.setColorAt(1, QColor(0x4A, 0x86, 0xC8));
    painter.fillRect(area, band);

    // Three fifths of the shorter side, multiplied before dividing to keep the integer precise: a
    // 200 by 100 area gives 60.
    const int side = std::min(area.width(), area.height()) * 3 / 5;
    const QRect globe(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    painter.setPen(QPen(QColor(255, 255, 255, 70), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(globe);
    // For a globe of 60, the inner ellipses are 40 and 20 wide, and the lines lie 15 and 30 below
    // its top.
    for (int k = 1; k <= 2; ++k) {
        const int dx = globe.width() * k / 6;
        painter.drawEllipse(globe.adjusted(dx, 0, -dx, 0));
        const int dy = globe.height() * k / 6;
        painter.drawLine(globe.left(), globe.top() + dy * 3 / 2, globe.right(), globe.top() + dy * 3 / 2);
    }

    // Centred on the globe: a side of 60 gives 40 by 24.
    const QRect envelope(globe.center().x() - side / 3, globe.center().y() - side / 5, side * 2 / 3, side * 2 / 5);
    painter.setPen(QPen(QColor(0x12, 0x3A, 0x78), 1.5));
    painter.setBrush(QColor(0xF4, 0xF4, 0xF0));
    painter.drawRect(envelope);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft());
    flap.lineTo(envelope.center().x(), envelope.center().y() + envelope.height() / 6);
    flap.lineTo(envelope.topRight());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(flap);
    painter.restore();
}

} // namespace vexCom::detail
