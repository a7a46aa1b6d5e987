#pragma once
// Placing windows: every top-level window the suite places goes through here, so that its frame
// (title bar and borders, not only its client area) lies inside the available area of its screen
// (QScreen::availableGeometry: the desktop's panels excluded).
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace Ui {

// Places a top-level window with its frame's top-left corner at `frameTopLeft` (screen pixels),
// moved in as far as needed for the whole frame to lie inside the available area of the screen
// that holds that point (its top-left corner first when the frame is larger than the area). Until
// the window system has framed the window its frame is the style's estimate; once the real frame
// is known, a window that it would push out is moved in again, once.
void PlaceOnScreen(QWidget& window, QPoint frameTopLeft);

// Places a top-level window, frame included, in the middle of its screen's available area (the
// primary screen when it has none yet).
void CentreOnScreen(QWidget& window);

// Places a top-level window, frame included, centred over `area` (screen pixels), kept inside
// the available area.
void CentreOver(QWidget& window, const QRect& area);

// The available area of the screen that holds `point` (the primary screen when none does).
QRect AvailableAreaAt(QPoint point);
// The available area of the window's screen (the primary one when it has none yet).
QRect AvailableArea(const QWidget& window);

// Where a frame of `frame` size starting at `frameTopLeft` stands once moved inside `area`.
QRect FrameInside(const QRect& area, QPoint frameTopLeft, QSize frame);

// What the window's frame adds on each side of its client area: the window system's own once it
// has framed the window, else the style's estimate (none for a frameless window).
QMargins FrameMargins(const QWidget& window);

// What a top-level window's title bar and borders add to its inner size, in pixels: the window
// system's own once it has given the window a title bar, else the style's title bar height and
// frame width (a designed outer size then leaves the same inner size before and after showing,
// and on platforms that draw no title bar).
QSize NonClientSize(const QWidget& window);

} // namespace Ui
