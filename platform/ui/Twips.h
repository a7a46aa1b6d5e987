#pragma once
// Sizes in twips (1/1440 inch) are converted here and only here: 15 twips = 1 px at 96 dpi.
namespace Ui {
constexpr int TwipsPerPixel = 15;
constexpr int twipsToPx(double twips) { return int(twips / TwipsPerPixel + (twips >= 0 ? 0.5 : -0.5)); }
constexpr int pxToTwips(int px) { return px * TwipsPerPixel; }
// Font points are unchanged; a height in points to pixels at 96 dpi.
constexpr int pointsToPx(double pt) { return int(pt * 96.0 / 72.0 + 0.5); }
} // namespace Ui
