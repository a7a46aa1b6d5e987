/*
 * Draws the balloon's small pictures in code, once, into one strip and cuts single tiles from it.
 * makeStrip paints on a green ground, iconStrip keeps the result for the life of the program, and
 * stripTile copies the pixels that are not green onto the wanted back colour. Green therefore
 * serves as transparency and cannot be used inside a picture.
 */
#include "IconStrip.h"
#include <QPainter>
#include <QPainterPath>

namespace vex_msg {

namespace {

// With a one-pixel pen drawEllipse covers one pixel more than the rectangle each way, so a 13 x 13
// disc at 1 fills pixels 1 to 14 of its tile.
void disc(QPainter& p, QRect r, QColor fill, QColor edge) {
    p.setPen(edge);
    p.setBrush(fill);
    p.drawEllipse(r);
}

void bubble(QPainter& p, int x, const QString& mark) {
    disc(p, QRect(x + 1, 0, 13, 12), QColor(255, 255, 255), QColor(40, 90, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    // The tail is filled without a pen to cover the bubble's edge where the two meet; the two
    // lines after it then outline its outer sides.
    p.drawPolygon(QPolygon({QPoint(x + 4, 10), QPoint(x + 8, 11), QPoint(x + 3, 15)}));
    p.setPen(QColor(40, 90, 170));
    p.drawLine(x + 4, 11, x + 3, 15);
    p.drawLine(x + 3, 15, x + 8, 11);
    QFont f(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the mark the same whatever the screen's resolution, as the tile's
    // size is fixed.
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(20, 60, 150));
    p.drawText(QRect(x + 1, 0, 14, 12), Qt::AlignCenter, mark);
}

void closeTile(QPainter& p, int x, QColor square, QColor edge, QColor cross) {
    p.setPen(edge);
    p.setBrush(square);
    p.drawRect(x + 1, 1, 13, 13);
    QPen pen(cross, 2);
    p.setPen(pen);
    p.drawLine(x + 5, 5, x + 10, 10);
    p.drawLine(x + 10, 5, x + 5, 10);
}

QImage makeStrip() {
    QImage img(StripTileSize * StripTiles, StripTileSize, QImage::Format_RGB32);
    // Antialiasing stays off for the shapes: blended edges would hold greenish pixels that
    // stripTile's exact comparison would not drop.
    img.fill(QColor(0, 255, 0));
    QPainter p(&img);
    // 1: red disc with a white cross
    disc(p, QRect(1, 1, 13, 13), QColor(210, 30, 30), QColor(140, 0, 0));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(5, 5, 10, 10);
    p.drawLine(10, 5, 5, 10);
    // 2: yellow triangle with an exclamation mark
    {
        const int x = 16;
        p.setPen(QColor(120, 90, 0));
        p.setBrush(QColor(250, 210, 40));
        p.drawPolygon(QPolygon({QPoint(x + 7, 1), QPoint(x + 14, 14), QPoint(x + 1, 14)}));
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(x + 7, 5, x + 7, 9);
        p.drawPoint(x + 7, 12);
    }
    // 3 and 4: speech bubbles
    bubble(p, 32, QStringLiteral("i"));
    bubble(p, 48, QStringLiteral("?"));
    // 5: two people
    for (const auto& [dx, c] : {std::pair{66, QColor(60, 110, 200)}, std::pair{71, QColor(60, 160, 80)}}) {
        // The second figure starts 5 pixels to the right and is drawn later, so it partly covers
        // the first.
        disc(p, QRect(dx, 2, 5, 5), QColor(240, 200, 160), QColor(120, 80, 40));
        p.setPen(c.darker());
        p.setBrush(c);
        p.drawRoundedRect(QRect(dx - 1, 8, 7, 7), 2, 2);
    }
    // 6: keys
    {
        const int x = 80;
        p.setPen(QPen(QColor(150, 110, 0), 1));
        p.setBrush(QColor(230, 190, 50));
        p.drawEllipse(QRect(x + 1, 2, 7, 7));
        p.drawLine(x + 7, 7, x + 14, 14);
        p.drawLine(x + 11, 11, x + 13, 9);
        p.drawLine(x + 13, 13, x + 15, 11);
    }
    // 7: magnifying glass
    {
        const int x = 96;
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QRect(x + 2, 2, 8, 8));
        p.setPen(QPen(QColor(90, 60, 30), 3));
        p.drawLine(x + 10, 10, x + 14, 14);
    }
    // 9, 10, 11: the close button, normal, under the mouse, pressed
    closeTile(p, 128, QColor(235, 235, 235), QColor(150, 150, 150), QColor(110, 110, 110));
    // A tile's left edge is 16 x (n - 1), so tile 10 starts at 144 and tile 11 at 160.
    closeTile(p, 144, QColor(250, 140, 40), QColor(200, 90, 10), Qt::white);
    closeTile(p, 160, QColor(210, 100, 20), QColor(150, 60, 0), QColor(255, 235, 220));
    p.end();
    return img;
}

} // namespace

const QImage& iconStrip() {
    // Built at the first call, which needs the GUI application to exist because the bubbles' marks
    // are drawn with a font.
    static const QImage strip = makeStrip();
    return strip;
}

// Nothing is scaled: a larger size leaves back colour to the right and below, a smaller one crops.
// An n outside 1 to 12 gives a plain square.
QPixmap stripTile(int n, Ui::OleColor back, int size) {
    QImage tile(size, size, QImage::Format_RGB32);
    tile.fill(Ui::toQColor(back));
    if (n >= 1 && n <= StripTiles) {
        const QImage& strip = iconStrip();
        const QRgb key = qRgb(0, 255, 0);
        for (int y = 0; y < size && y < StripTileSize; ++y)
            for (int x = 0; x < size && x < StripTileSize; ++x) {
                const QRgb px = strip.pixel(StripTileSize * (n - 1) + x, y);
                if ((px & 0xFFFFFF) != (key & 0xFFFFFF)) tile.setPixel(x, y, px);
            }
    }
    return QPixmap::fromImage(tile);
}

} // namespace vex_msg
