#include "Placement.h"
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace Ui {

void CentreOnScreen(QWidget& window) {
    const QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect g = s->geometry();
    window.move(g.x() + (g.width() - window.width()) / 2, g.y() + (g.height() - window.height()) / 2);
}

} // namespace Ui
