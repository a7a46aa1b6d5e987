/*
 * Turns stored colour values into QColor and back, looking system colours up in the application
 * palette at each call, so results follow a palette change. The contrast measure also picks the
 * text colour of the inactive caption. translate checks the value first, then goes through
 * toQColor and fromQColor.
 */
#include "OleColor.h"
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace Ui {

namespace {
// Relative luminance of an sRGB colour (0 black, 1 white).
double luminance(const QColor& c) {
    // Undoes the sRGB encoding, linear near black and a power curve above: 128 gives about 0.216.
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The inactive caption: a grey bar of the palette, unlike the highlight, and black or white text,
// whichever reads better on it.
QColor inactiveCaption(const QPalette& pal) { return pal.color(QPalette::Inactive, QPalette::Dark); }
QColor inactiveCaptionText(const QPalette& pal) {
    const QColor bar = inactiveCaption(pal);
    // A tie goes to black. On a bar of grey 128, black scores about 5.3 and white about 3.9, so
    // the text is black.
    return contrastRatio(bar, Qt::black) >= contrastRatio(bar, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
}
} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so argument order does not matter; 0.05 keeps the divisor
    // above zero, and black with white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor toQColor(OleColor c) {
    // Red is the low byte: 0x000080FF gives red 255, green 128, blue 0.
    if (!isSystemColor(c)) return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
    const QPalette pal = QGuiApplication::palette();
    switch (c) {
    case vbDesktop: case vbApplicationWorkspace: return pal.color(QPalette::Dark);
    case vbActiveTitleBar: case vbHighlight: return pal.color(QPalette::Highlight);
    case vbInactiveTitleBar: return inactiveCaption(pal);
    case vbMenuBar: case vbScrollBars: case vbButtonFace: case vbActiveBorder:
    case vbInactiveBorder: case vb3DLight: return pal.color(QPalette::Button);
    case vbWindowBackground: return pal.color(QPalette::Base);
    case vbWindowFrame: case vb3DDKShadow: return pal.color(QPalette::Shadow);
    case vbMenuText: case vbWindowText: return pal.color(QPalette::Text);
    case vbTitleBarText: case vbHighlightText: return pal.color(QPalette::HighlightedText);
    case vbButtonShadow: return pal.color(QPalette::Dark);
    case vbGrayText: return pal.color(QPalette::Disabled, QPalette::Text);
    case vbInactiveCaptionText: return inactiveCaptionText(pal);
    case vbButtonText: return pal.color(QPalette::ButtonText);
    case vb3DHighlight: return pal.color(QPalette::Light);
    case vbInfoText: return pal.color(QPalette::ToolTipText);
    case vbInfoBackground: return pal.color(QPalette::ToolTipBase);
    case vbHotLight: return pal.color(QPalette::Link);
    case vbGradientActiveTitleBar: return pal.color(QPalette::Highlight).lighter(150);
    case vbGradientInactiveTitleBar: return pal.color(QPalette::Inactive, QPalette::Highlight).lighter(150);
    case vbMenuHighlight: return pal.color(QPalette::Highlight);
    case vbMenuBarFace: return pal.color(QPalette::Window);
    // Unlisted system values still get a colour here, which is why translate must do its own range
    // check.
    default: return pal.color(QPalette::Button);
    }
}

std::optional<OleColor> translate(OleColor c) {
    if ((c & 0xFF000000u) == 0) return c;
    // Bits 24 to 30 must be clear too: 0x81000005 is refused although its system bit is set.
    if (!isSystemColor(c) || (c & 0x7F000000u) != 0) return std::nullopt;
    const OleColor index = c & 0xFFFFFFu;
    if (index > 0x1E || index == 0x19) return std::nullopt;   // 25 names no colour
    return fromQColor(toQColor(c));
}

// The result is always a plain value, so a system colour's index is not recovered.
OleColor fromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

} // namespace Ui
