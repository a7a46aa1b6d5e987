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
    case vbHotLight: return pal.color(QPalette::Link);
    case vbGradientActiveTitleBar: return pal.color(QPalette::Highlight).lighter(150);
    case vbGradientInactiveTitleBar: return pal.color(QPalette::Inactive, QPalette::Highlight).lighter(150);
    case vbMenuHighlight: return pal.color(QPalette::Highlight);
    case vbMenuBarFace: return pal.color(QPalette::Window);
    default: return pal.color(QPalette::Button);
    }
}

std::optional<OleColor> translate(OleColor c) {
    if ((c & 0xFF000000u) == 0) return c;
    if (!isSystemColor(c) || (c & 0x7F000000u) != 0) return std::nullopt;
    const OleColor index = c & 0xFFFFFFu;
    if (index > 0x1E || index == 0x19) return std::nullopt;   // 25 names no colour
    return fromQColor(toQColor(c));
}

OleColor fromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

} // namespace Ui
