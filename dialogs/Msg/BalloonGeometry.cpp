/*
 * Computes where the balloon stands, its outline, its shadow colours and its message box buttons
 * from plain numbers, keeping no state between calls. A caller takes the style from placeFor and
 * hands it to the pointer functions with the same client size, so that triangle and window agree.
 * For buttons, placeButtons gives the designed places, placesFit judges them, and placeRow is the
 * alternative for a panel of at least rowWidth. Positions that come from fractions are rounded
 * half to even.
 */
#include "BalloonGeometry.h"
#include "VbError.h"
#include <QPainterPath>
#include <cmath>

namespace vex_msg::Balloon {

namespace {

// A Windows rounded-rectangle region: right and bottom edges excluded, corner ellipse w x h.
QRegion roundRect(int x1, int y1, int x2, int y2, int w, int h) {
    // A client area too small for the shape gives an empty region: the body vanishes at a width of
    // 14 or less or a height of 52 or less.
    if (x2 <= x1 || y2 <= y1) return QRegion();
    QPainterPath path;
    // w and h are the full axes of the corner ellipse, while Qt takes radii, hence the halves.
    path.addRoundedRect(QRectF(x1, y1, x2 - x1, y2 - y1), w / 2.0, h / 2.0);
    return QRegion(path.toFillPolygon().toPolygon(), Qt::OddEvenFill);
}

int byteOrOverflow(int v) {
    if (v < 0 || v > 255) VBA::Raise(VBA::errOverflow);
    return v;
}

// nearbyint follows the current rounding mode, which by default sends ties to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
double roundHalfEven(double v) { return std::nearbyint(v); }

} // namespace

// The corner is chosen from the unrounded point, the place from the rounded one. On a 1920 x 1080
// screen with a 360 x 225 client area, the point (1500, 200) is right and top: style 2 at (1500 +
// 42 - 360, 200) = (1182, 200).
Placement placeFor(double x, double y, QSize screen, QSize client) {
    const bool right = x > screen.width() / 2.0;
    const bool bottom = y > screen.height() / 2.0;
    const int W = client.width(), H = client.height();
    Placement p;
    const int ix = int(roundHalfEven(x)), iy = int(roundHalfEven(y));
    if (!right && !bottom) p = {4, QPoint(ix - 42, iy)};
    else if (right && !bottom) p = {2, QPoint(ix + 42 - W, iy)};
    else if (right && bottom) p = {1, QPoint(ix + 42 - W, iy - H)};
    else p = {3, QPoint(ix - 42, iy - H)};
    return p;
}

QRegion bodyRegion(QSize c) { return roundRect(0, 20, c.width() - 14, c.height() - 32, 20, 20); }

QRegion shadowRegion(QSize c) { return roundRect(11, 29, c.width() - 5, c.height() - 23, 45, 35); }

QPolygon pointerOuter(int style, QSize c) {
    const int W = c.width(), H = c.height();
    switch (style) {
    case 1: return QPolygon({QPoint(W - 61, H - 34), QPoint(W - 36, H - 34), QPoint(W - 36, H - 9)});
    case 2: return QPolygon({QPoint(W - 58, 20), QPoint(W - 38, 20), QPoint(W - 38, 0)});
    case 3: return QPolygon({QPoint(41, H - 34), QPoint(66, H - 34), QPoint(41, H - 9)});
    case 4: return QPolygon({QPoint(40, 20), QPoint(60, 20), QPoint(40, 0)});
    default: return QPolygon();
    }
}

QPolygon pointerInner(int style, QSize c) {
    const int W = c.width(), H = c.height();
    switch (style) {
    case 1: return QPolygon({QPoint(W - 62, H - 35), QPoint(W - 37, H - 35), QPoint(W - 37, H - 11)});
    case 2: return QPolygon({QPoint(W - 59, 22), QPoint(W - 39, 22), QPoint(W - 39, 2)});
    case 3: return QPolygon({QPoint(42, H - 35), QPoint(66, H - 35), QPoint(42, H - 11)});
    case 4: return QPolygon({QPoint(41, 21), QPoint(59, 21), QPoint(41, 3)});
    default: return QPolygon();
    }
}

// The weights add up to 256 + extra. Level 100 with extra 20 gives a = 120 and b = 156, so
// channels 200 and 224 mix to 58944 / 256 = 230, the fraction dropped. Level 0 raises, because b
// would be 256.
Ui::OleColor ShadeColor(Ui::OleColor c1, Ui::OleColor c2, int level, int extra) {
    const int a = byteOrOverflow(level + extra);
    const int b = byteOrOverflow(256 - level);
    Ui::OleColor out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int ch = (int((c1 >> shift) & 0xFF) * a + int((c2 >> shift) & 0xFF) * b) / 256;
        out |= Ui::OleColor(ch & 0xFF) << shift;
    }
    return out;
}

bool intensityInRange(int intensity) {
    // The levels run from 20 to 180; each plus the intensity must fit in a byte.
    return 20 + intensity >= 0 && 180 + intensity <= 255;
}

int styleForIcon(int icon) { return icon >= 1 && icon <= 7 ? 16 * icon : 0; }

// Not simply flags / 16, because the strip orders its pictures differently: icon 2 becomes flags
// 32 and tile 4, icon 3 becomes 48 and tile 2, icon 4 becomes 64 and tile 3.
int tileForFlags(int flags) {
    switch (flags & 0x70) {
    case 16: return 1;
    case 32: return 4;
    case 48: return 2;
    case 64: return 3;
    case 80: return 5;
    case 96: return 6;
    case 112: return 7;
    default: return 0;
    }
}

ButtonSet buttonSet(int flags, const QString& b1, const QString& b2, const QString& b3) {
    ButtonSet s;
    s.captions = QStringList{QString(), QString(), QString()};
    auto set = [&s](std::initializer_list<std::pair<const char*, int>> buttons) {
        int i = 0;
        for (const auto& [caption, code] : buttons) {
            s.captions[i] = QString::fromLatin1(caption);
            s.codes[i] = code;
            ++i;
        }
        s.count = i;
    };
    switch (flags & 7) {
    case 1: set({{"OK", 1}, {"Cancel", 2}}); break;
    case 2: set({{"Abort", 3}, {"Retry", 4}, {"Ignore", 5}}); break;
    case 3: set({{"Yes", 6}, {"No", 7}, {"Cancel", 2}}); break;
    case 4: set({{"Yes", 6}, {"No", 7}}); break;
    case 5: set({{"Retry", 4}, {"Cancel", 2}}); break;
    // Captions keep their slots, and count reaches up to the last one given. With only b2 set,
    // slot 1 gets code 2, slot 0 stays hidden and count is 2; with none set, count stays 3.
    case 6: {
        const QString given[3] = {b1, b2, b3};
        s.count = 3;
        int last = 0;
        for (int i = 0; i < 3; ++i) {
            if (given[i].isEmpty()) continue;
            s.captions[i] = given[i];
            s.codes[i] = i + 1;
            last = i + 1;
        }
        if (last) s.count = last;
        break;
    }
    default: set({{"OK", 1}}); break;
    }
    return s;
}

int defaultButton(int flags, int current) {
    switch (flags & 0x300) {
    case 0: return 1;
    case 0x100: return 2;
    case 0x200: return 3;
    default: return current;
    }
}

void placeButtons(int count, int panelWidth, int width, int lefts[3]) {
    const double W = panelWidth;
    auto r = [](double v) { return int(roundHalfEven(v)); };
    if (count == 1) {
        lefts[0] = r((W - width) / 2);
    } else if (count == 2) {
        lefts[0] = r(W / 3 - width / 2.0);
        lefts[1] = r(W - lefts[0] - width);
    } else if (count == 3) {
        // Uses lefts[1] as the caller passed it, before the next line centres it. With a panel of
        // 5000, a width of 1200 and lefts[1] at 1900, the result is 350, 1900 and 3450.
        lefts[0] = r((lefts[1] - width) / 2.0);
        lefts[1] = r((W - width) / 2);
        lefts[2] = r(W - width - lefts[0]);
    }
}

bool placesFit(int count, int panelWidth, int width, const int lefts[3]) {
    if (count < 1 || count > 3) return true;
    // Looking at just the first and last button is enough for the margins because lefts runs from
    // left to right; the loop then checks the gaps.
    if (lefts[0] < ButtonMargin || lefts[count - 1] + width > panelWidth - ButtonMargin) return false;
    for (int i = 0; i + 1 < count; ++i)
        if (lefts[i] + width + ButtonGap > lefts[i + 1]) return false;
    return true;
}

int rowWidth(int count, int width) { return count * width + (count - 1) * ButtonGap + 2 * ButtonMargin; }

// On a panel exactly rowWidth wide the row starts at ButtonMargin: three buttons of 1200 need
// 3990, and (3990 - 3840) / 2 = 75.
void placeRow(int count, int panelWidth, int width, int lefts[3]) {
    if (count < 1 || count > 3) return;
    const int start = (panelWidth - (count * width + (count - 1) * ButtonGap)) / 2;
    for (int i = 0; i < count; ++i) lefts[i] = start + i * (width + ButtonGap);
}

int toPixels(double twips, int twipsPerPixel) { return int(roundHalfEven(twips / twipsPerPixel)); }

} // namespace vex_msg::Balloon
