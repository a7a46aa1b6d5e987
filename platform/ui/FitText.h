#pragma once
// Windows keep their designed twip geometry, but our fonts are wider than the ones they were
// drawn with: a label, check box, option button or push button whose text does not fit its box
// grows to fit, and the controls that follow it on its row (or below it, when it grew taller)
// move only as far as they must not to overlap it. A control that grows taller keeps
// its designed top. Containers, and the window itself, grow to hold what moved. Hidden
// controls take no room: they neither push nor are pushed, and are fitted once shown. Controls
// placed by a Qt layout are left to the layout.
#include <QSize>

class QWidget;

namespace Ui {

// Fits the texts of every control inside `window` once, now.
void FitTexts(QWidget* window);

// Fits now and again whenever the window is shown or a text in it changes (the window keeps
// the watcher as a child).
void KeepTextsFitted(QWidget* window);

// The least box that shows the whole text of a label or button in its font; an invalid size
// for widgets without a text of their own (pictures, lists, edits, containers).
QSize TextBoxNeeded(const QWidget* w);

} // namespace Ui
