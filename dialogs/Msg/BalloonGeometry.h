#pragma once
// The balloon window's geometry as pure functions: where the pointer goes and the window with
// it, the outline's three regions, the shadow's colours, the icon tiles and the message box's
// buttons. Pixels are client pixels of the window unless said otherwise; twips are 1/1440 inch.
#include "OleColor.h"
#include <QPoint>
#include <QPolygon>
#include <QRegion>
#include <QSize>
#include <QStringList>

namespace vex_msg::Balloon {

// Design client size of the window, in twips.
constexpr int DesignWidth = 5385, DesignHeight = 3375;
// What stands beneath the window where the screen cannot be read, and the window's back colour.
constexpr Ui::OleColor BackColor = 0x00E0E0E0;
constexpr Ui::OleColor PanelColor = 0x00C0FFFF;
constexpr Ui::OleColor DefaultColor = Ui::RGB(255, 255, 204);
constexpr Ui::OleColor KeyColor = Ui::RGB(0, 255, 0);

// The pointer's corner for a target point (screen pixels) on a screen of `screen` pixels, and the
// window's top left (screen pixels) for a client area of `client` pixels:
//   top left 4 (x - 42, y), top right 2 (x + 42 - W, y), bottom right 1 (x + 42 - W, y - H),
//   bottom left 3 (x - 42, y - H). The middle of the screen counts as left and top.
struct Placement {
    int style = 0;
    QPoint topLeft;
};
Placement placeFor(double x, double y, QSize screen, QSize client);

// The body: a rounded rectangle from (0, 20) to (W - 14, H - 32), 20 x 20 corners.
QRegion bodyRegion(QSize client);
// The shadow: a rounded rectangle from (11, 29) to (W - 5, H - 23), 45 x 35 corners.
QRegion shadowRegion(QSize client);
// The pointer's triangles for style 1 to 4 (empty for any other).
QPolygon pointerOuter(int style, QSize client);
QPolygon pointerInner(int style, QSize client);

// Mixes two colours: channel = (c1 x a + c2 x b) / 256, a = level + extra, b = 256 - level.
// Raises 6 (overflow) when a or b falls outside 0 to 255.
Ui::OleColor ShadeColor(Ui::OleColor c1, Ui::OleColor c2, int level, int extra);
// The shadow's darkest step: level + intensity must stay within a byte (-20 to 75).
bool intensityInRange(int intensity);

// One step of the shadow: strip i (0 outermost .. 17 innermost) and its level (20 .. 180).
constexpr int ShadowSteps = 18;
constexpr int shadowLevel(int i) { return 20 * ((ShadowSteps - i + 1) / 2); }

// Style flags of `icon` 1 to 7 (16 x icon); 0 (no icon) for anything else.
int styleForIcon(int icon);
// The strip tile (1 to 7) of style flags (AND 0x70), 0 for none.
int tileForFlags(int flags);

// The buttons of a message box's style flags (AND 7); set 6 takes its captions from b1 to b3.
struct ButtonSet {
    QStringList captions;   // per button slot 0..2, empty: hidden
    int codes[3] = {0, 0, 0};
    int count = 0;          // buttons counted for their places
};
ButtonSet buttonSet(int flags, const QString& b1 = {}, const QString& b2 = {}, const QString& b3 = {});
// The focused button (1 to 3) for the flags (AND 0x300); `current` for 0x300.
int defaultButton(int flags, int current);
// Left edges (twips) of the three buttons for `count` buttons on a panel `panelWidth` twips wide;
// `lefts` holds the current lefts and is updated for the buttons that move.
void placeButtons(int count, int panelWidth, int width, int lefts[3]);

// Buttons wider than designed (long captions): all of a box are as wide as its widest. The
// designed places hold while they keep the buttons ButtonGap apart and ButtonMargin inside the
// panel; otherwise the buttons stand in a row centred on the panel, ButtonGap apart, and the
// panel must be at least rowWidth wide.
constexpr int DesignButtonWidth = 1200, ButtonGap = 120, ButtonMargin = 75;
bool placesFit(int count, int panelWidth, int width, const int lefts[3]);
int rowWidth(int count, int width);
void placeRow(int count, int panelWidth, int width, int lefts[3]);

// Half-even rounding of twips to pixels (the screen's whole twips per pixel).
int toPixels(double twips, int twipsPerPixel);

} // namespace vex_msg::Balloon
