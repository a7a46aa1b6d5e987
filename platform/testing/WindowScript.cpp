/*
 * Finds visible widgets by object name and acts on them while the code under test runs its own
 * event loop. whenShown polls with visibleWidget every 10 ms and hands the widget to a step, which
 * may use click or saveScreenshot. Everything here runs in the GUI thread, so polling depends on
 * an event loop being active.
 */
#include "WindowScript.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace TestSupport {

QList<QWidget*> visibleWindows(const QString& objectName) {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == objectName) out << w;
    return out;
}

QWidget* visibleWidget(const QString& objectName) {
    if (const auto top = visibleWindows(objectName); !top.isEmpty()) return top.last();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        for (QWidget* c : w->findChildren<QWidget*>(objectName))
            if (c->isVisible()) return c;
    }
    return nullptr;
}

void whenShown(const QString& objectName, std::function<void(QWidget*)> step, int timeoutMs) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (QWidget* w = visibleWidget(objectName)) {
            // Stopped before the step runs: a step that enters an event loop of its own would
            // otherwise let the timer fire again and start the step twice. deleteLater is used
            // because the timer is still emitting its signal.
            timer->stop();
            timer->deleteLater();
            step(w);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no window " << objectName.toStdString() << " was shown";
        }
    });
    timer->start();
}

QString screenshotDir() { return qEnvironmentVariable("VELTRIX_SCREENSHOT_DIR"); }

bool saveScreenshot(const QRect& area, const QString& name) {
    QScreen* s = QGuiApplication::primaryScreen();
    // An area wholly off the screen leaves an empty rectangle.
    const QRect r = area.intersected(s->geometry());
    const QImage shot = s->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    return !shot.isNull() && shot.save(screenshotDir() + QLatin1Char('/') + name);
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

} // namespace TestSupport
