#include "OleColor.h"
#include <QGuiApplication>
#include <QPalette>

namespace Ui {

QColor toQColor(OleColor c) {
    if (!isSystemColor(c)) return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
    const QPalette pal = QGuiApplication::palette();
    switch (c) {
    case vbDesktop: case vbApplicationWorkspace: return pal.color(QPalette::Dark);
    case vbActiveTitleBar: case vbHighlight: return pal.color(QPalette::Highlight);
    case vbInactiveTitleBar: return pal.color(QPalette::Inactive, QPalette::Highlight);
    case vbMenuBar: case vbScrollBars: case vbButtonFace: case vbActiveBorder:
    case vbInactiveBorder: case vb3DLight: return pal.color(QPalette::Button);
    case vbWindowBackground: return pal.color(QPalette::Base);
    case vbWindowFrame: case vb3DDKShadow: return pal.color(QPalette::Shadow);
    case vbMenuText: case vbWindowText: return pal.color(QPalette::Text);
    case vbTitleBarText: case vbHighlightText: return pal.color(QPalette::HighlightedText);
    case vbButtonShadow: return pal.color(QPalette::Dark);
    case vbGrayText: case vbInactiveCaptionText: return pal.color(QPalette::Disabled, QPalette::Text);
    case vbButtonText: return pal.color(QPalette::ButtonText);
    case vb3DHighlight: return pal.color(QPalette::Light);
    case vbInfoText: return pal.color(QPalette::ToolTipText);
    case vbInfoBackground: return pal.color(QPalette::ToolTipBase);
    default: return pal.color(QPalette::Button);
    }
}

OleColor fromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

} // namespace Ui
