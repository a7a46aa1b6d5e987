#pragma once
// Placing windows.
class QWidget;

namespace Ui {

// Moves a top-level window so that it stands in the middle of its screen (the primary screen
// when it has none yet), by its current size.
void CentreOnScreen(QWidget& window);

} // namespace Ui
