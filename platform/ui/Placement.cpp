#include "Placement.h"
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace Ui {

void CentreOnScreen(QWidget& window) {
    const QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect g = s->geometry();
    window.move(g.x() + (g.width() - window.width()) / 2, g.y() + (g.height() - window.height()) / 2);
}

QSize NonClientSize(const QWidget& window) {
    // A window system that draws a title bar gives a frame taller than it is wide; one that only
    // draws a border (or none) leaves the title bar to the style's measure.
    const QSize decorated = window.frameGeometry().size() - window.size();
    if (decorated.height() > decorated.width()) return decorated;
    const QStyle* style = window.style();
    const int border = std::max(1, style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window));
    const int title = std::max(style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), window.fontMetrics().height() + 4);
    return {2 * border, title + 2 * border};
}

} // namespace Ui
