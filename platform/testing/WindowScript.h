#pragma once
// Drives windows that a call under test shows (modal ones included) from a polling timer, so the
// test never blocks: whenShown runs `step` once a visible window with that object name exists
// (a top-level window, or any visible widget of that name inside one). A step that never finds
// its window fails the test after `timeoutMs`. The step must close what it opened.
#include <QString>
#include <QWidget>
#include <functional>

namespace TestSupport {

void whenShown(const QString& objectName, std::function<void(QWidget*)> step, int timeoutMs = 5000);
// A visible widget with this object name (top-level windows first); nullptr when none.
QWidget* visibleWidget(const QString& objectName);
// The visible top-level windows with this object name, oldest first.
QList<QWidget*> visibleWindows(const QString& objectName);
// A left click in the middle of the widget (press and release).
void click(QWidget* w);
// The folder that VELTRIX_SCREENSHOT_DIR names ("" when unset: screenshot tests skip).
QString screenshotDir();
// Saves what the screen shows in `area` (screen pixels, clipped to the screen) as `name` in
// screenshotDir(); false when the screen cannot be read or the file not written.
bool saveScreenshot(const QRect& area, const QString& name);

} // namespace TestSupport
