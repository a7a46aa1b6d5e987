#pragma once
// What the library's windows share: twips rectangles, the Verdana font they are drawn in,
// centring on the screen, and the decoration painted where their pictures stand.
#include <QFont>
#include <QRect>

class QPainter;
class QWidget;

namespace vexCom::detail {

QRect twips(int left, int top, int width, int height);
// Verdana at `points` (the font substitutions give a metric stand-in where it is missing).
QFont verdana(double points = 8.25, bool bold = false);
// top = (screen height - window height) / 2, left likewise, with the window's frame.
void centreOnScreen(QWidget* window);
// The decoration: a blue band with an envelope over a globe's meridians, filling `area`.
void paintDecoration(QPainter& painter, const QRect& area);

} // namespace vexCom::detail
