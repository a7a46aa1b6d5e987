#pragma once
// Colours as the saved forms hold them: 0x00BBGGRR for a plain colour, or 0x80000000 plus the
// index of a system colour, which is taken from the application palette when drawn.
#include <QColor>
#include <cstdint>
#include <optional>

namespace Ui {

using OleColor = uint32_t;

enum SystemColor : OleColor {
    vbScrollBars = 0x80000000, vbDesktop = 0x80000001, vbActiveTitleBar = 0x80000002,
    vbInactiveTitleBar = 0x80000003, vbMenuBar = 0x80000004, vbWindowBackground = 0x80000005,
    vbWindowFrame = 0x80000006, vbMenuText = 0x80000007, vbWindowText = 0x80000008,
    vbTitleBarText = 0x80000009, vbActiveBorder = 0x8000000A, vbInactiveBorder = 0x8000000B,
    vbApplicationWorkspace = 0x8000000C, vbHighlight = 0x8000000D, vbHighlightText = 0x8000000E,
    vbButtonFace = 0x8000000F, vbButtonShadow = 0x80000010, vbGrayText = 0x80000011,
    vbButtonText = 0x80000012, vbInactiveCaptionText = 0x80000013, vb3DHighlight = 0x80000014,
    vb3DDKShadow = 0x80000015, vb3DLight = 0x80000016, vbInfoText = 0x80000017,
    vbInfoBackground = 0x80000018,
    vbHotLight = 0x8000001A, vbGradientActiveTitleBar = 0x8000001B, vbGradientInactiveTitleBar = 0x8000001C,
    vbMenuHighlight = 0x8000001D, vbMenuBarFace = 0x8000001E,
};

constexpr OleColor RGB(int r, int g, int b) {
    return OleColor(r & 0xFF) | OleColor(g & 0xFF) << 8 | OleColor(b & 0xFF) << 16;
}
constexpr bool isSystemColor(OleColor c) { return (c & 0x80000000u) != 0; }

// The colour to draw with (system colours through the application palette).
QColor toQColor(OleColor c);
// The plain colour (0x00BBGGRR) of a colour value; nothing for a value that names no colour (a
// system colour number past the table, or a top byte other than 0x00 and 0x80).
std::optional<OleColor> translate(OleColor c);
// The contrast of two colours as text and background (1 to 21; 4.5 reads as body text).
double contrastRatio(const QColor& a, const QColor& b);
// A plain colour's value (alpha dropped).
OleColor fromQColor(const QColor& c);

} // namespace Ui
