/*
 * Resolves a window handle and puts a widget into the MDI area below that window, tying the
 * frame's title and lifetime to the widget.
 */
#include "JanelaMdi.h"
#include "Win32.h"
#include <QMdiArea>
#include <QMdiSubWindow>

namespace ReportRunner {

QWidget* janelaDoHandle(int32_t handle) { return handle ? Win32::WidgetOf(handle) : nullptr; }

bool colocaNaJanelaMdi(QWidget* janela, int32_t handlePai) {
    QWidget* pai = janelaDoHandle(handlePai);
    if (!pai || !janela) return false;
    auto* area = pai->findChild<QMdiArea*>();
    if (!area) return false;
    QMdiSubWindow* sub = area->addSubWindow(janela);
    // The signal reports only later changes, so the present title is copied first.
    sub->setWindowTitle(janela->windowTitle());
    QObject::connect(janela, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
    // A window that closes itself takes its frame with it.
    QObject::connect(janela, &QObject::destroyed, sub, &QObject::deleteLater);
    return true;
}

} // namespace ReportRunner
