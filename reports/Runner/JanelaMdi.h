#pragma once
// Placing a runner's window inside a caller's MDI main window: the window becomes a sub-window
// of the MDI client area (QMdiArea, the "MDIClient" window) found among the children of the
// caller's window, which is named by its window handle.
#include <cstdint>

class QWidget;

namespace ReportRunner {

// True when `janela` was placed in the MDI client area of the window `handlePai`; False when
// `handlePai` is 0, names no window, or that window has no MDI client area (the window then
// stays a window of its own).
bool colocaNaJanelaMdi(QWidget* janela, int32_t handlePai);

// The caller's window of a handle (nullptr for 0 or a window that is gone).
QWidget* janelaDoHandle(int32_t handle);

} // namespace ReportRunner
