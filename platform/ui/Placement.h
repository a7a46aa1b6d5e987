#pragma once
// Placing windows.
#include <QSize>

class QWidget;

namespace Ui {

// Moves a top-level window so that it stands in the middle of its screen (the primary screen
// when it has none yet), by its current size.
void CentreOnScreen(QWidget& window);

// What a top-level window's title bar and borders add to its inner size, in pixels: the window
// system's own once it has given the window a title bar, else the style's title bar height and
// frame width (a designed outer size then leaves the same inner size before and after showing,
// and on platforms that draw no title bar).
QSize NonClientSize(const QWidget& window);

} // namespace Ui
