/*
 * Draws the toolbar and grid icons in code, with no image files behind them. A shared helper sets
 * up a transparent square and an antialiased painter, runs the painting lambda it is given and
 * wraps the result as an icon. toolBarIcon picks one picture by key, while gridImageList builds
 * its whole list on each call, in a fixed order.
 */
#include "Imagens.h"
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vex_listas {

namespace {

template <class F> QIcon drawn(int size, F&& paint) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return QIcon(pm);
}

QIcon sheet(const QColor& colour, const QString& mark) {
    return drawn(24, [&](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 2.5, 15, 19));
        p.fillRect(QRectF(1, 8, 14, 10), colour);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(1, 8, 14, 10), Qt::AlignCenter, mark);
    });
}

} // namespace

// Keys are compared exactly, case included, and a key that passes none of the three tests gets the
// exit picture.
QIcon toolBarIcon(const QString& key) {
    if (key == QLatin1String("excel")) return sheet(QColor(33, 115, 70), QStringLiteral("X"));
    if (key == QLatin1String("html")) return sheet(QColor(228, 77, 38), QStringLiteral("<>"));
    if (key == QLatin1String("print"))
        return drawn(24, [](QPainter& p) {
            p.setPen(QPen(QColor(50, 50, 50), 1.5));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(7, 3, 10, 6));
            p.setBrush(QColor(170, 170, 170));
            p.drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(7, 14, 10, 7));
        });
    return drawn(24, [](QPainter& p) {      // "Sair": a door and an arrow out of it
        p.setPen(QPen(QColor(50, 50, 50), 1.5));
        p.setBrush(QColor(200, 160, 110));
        p.drawRect(QRectF(4, 3, 10, 18));
        p.setPen(QPen(QColor(180, 30, 30), 2));
        p.drawLine(QPointF(11, 12), QPointF(21, 12));
        p.drawLine(QPointF(17, 8), QPointF(21, 12));
        p.drawLine(QPointF(17, 16), QPointF(21, 12));
    });
}

QList<QIcon> gridImageList() {
    const QColor ink(40, 40, 40);
    auto triangle = [ink](bool up) {
        return drawn(16, [=](QPainter& p) {
            QPainterPath t;
            if (up) { t.moveTo(8, 4); t.lineTo(13, 11); t.lineTo(3, 11); }
            else { t.moveTo(3, 5); t.lineTo(13, 5); t.lineTo(8, 12); }
            t.closeSubpath();
            p.fillPath(t, ink);
        });
    };
    auto sign = [ink](bool plus) {
        return drawn(16, [=](QPainter& p) {
            p.setPen(QPen(ink, 1));
            // Starting at 3.5 and 9 wide, the box ends at 12.5, which puts its centre at 8, where
            // the strokes cross.
            p.drawRect(QRectF(3.5, 3.5, 9, 9));
            p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
            if (plus) p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
        });
    };
    // The order counts: numbered from one, up, down, plus, minus, check, cross and funnel are 1 to
    // 7, so the funnel at list index 6 is the picture kFilterMark names. Inserting a picture
    // earlier would shift that number.
    QList<QIcon> list{triangle(true), triangle(false), sign(true), sign(false)};
    list << drawn(16, [ink](QPainter& p) {        // check
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(3, 8), QPointF(7, 12));
        p.drawLine(QPointF(7, 12), QPointF(13, 4));
    });
    list << drawn(16, [ink](QPainter& p) {        // cross
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
    list << drawn(16, [](QPainter& p) {           // the filter mark: a funnel
        QPainterPath f;
        f.moveTo(1.5, 2.5);
        f.lineTo(14.5, 2.5);
        f.lineTo(9.5, 8.5);
        f.lineTo(9.5, 13.5);
        f.lineTo(6.5, 14.5);
        f.lineTo(6.5, 8.5);
        f.closeSubpath();
        p.setPen(QPen(QColor(20, 60, 140), 1));
        p.setBrush(QColor(80, 140, 220));
        p.drawPath(f);
    });
    return list;
}

} // namespace vex_listas
