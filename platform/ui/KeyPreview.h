#pragma once
// A window that sees every key before its controls do: `filter` is installed on the window and
// on every widget inside it, those added later included, and on nothing outside it (other
// windows, the application). Its eventFilter gets their key and focus events first.
class QObject;
class QWidget;

namespace Ui {

void KeyPreview(QWidget* window, QObject* filter);

} // namespace Ui
