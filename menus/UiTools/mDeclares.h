#pragma once
// Colour and drawing helpers of the popup menus.
//
// Colours are 0x00BBGGRR; a value with the top bit set names a system colour and is translated
// first. HLS values are in sixths of the colour circle for H (from -1 to below 5), 0 to 1 for S
// and L, single precision; back to RGB each channel is rounded half to even. The tint caches, and
// the high-colour answer, are per thread.
#include "Gdi.h"

namespace Quarnel_UITools::mDeclares {

// The plain colour; -1 for a value that names no colour.
qint32 TranslateColor(qint32 oClr, qint32 hPal = 0);

void RGBToHLS(qint32 r, qint32 g, qint32 b, float& h, float& s, float& l);
void HLSToRGB(float h, float s, float l, qint32& r, qint32& g, qint32& b);

// Luminance x 1.1 (capped at 1), or x 0.8 above 0.99; cached for the last colour.
qint32 TintColor(qint32 color);
// Luminance x 1.05 (capped at 1), or x 0.95 above 0.99; its own cache.
qint32 TintColorSubtle(qint32 color);
// Half-way from colour 1 toward colour 2, each channel truncated toward colour 1.
qint32 BlendColor(qint32 color1, qint32 color2);

// More than 8 bits per pixel on the display; asked again only with bRefresh.
bool IsHighColorDisplay(bool bRefresh = false);

// DrawEdge, or when flat a one-pixel outline in the highlight colour (a line in the button-shadow
// colour for a rectangle without height).
void DrawItemEdge(Win32::HDC hdc, Win32::RECT& rect, quint32 edge, quint32 flags, bool flat);
// Bands (length / 255, at least 3 pixels) from colour 2 at the right (bottom) end toward colour 1;
// nothing for a rectangle without length.
void GradientFillRect(Win32::HDC hdc, Win32::RECT& rect, qint32 color1, qint32 color2, bool vertical);
// The band size for a length.
int GradientBandSize(int length);
// Copies of the source anchored at the destination's origin: column x from source column
// x mod srcWidth, row y from source row (y + offset) mod srcHeight.
void TileArea(Win32::HDC dest, int left, int top, int width, int height, Win32::HDC src, int srcWidth,
              int srcHeight, int offset);

// From an image-list handle (ptrIml 0) or from an ImageList control by its object id (errors on
// that path are dropped); transparent, selected and blended as asked.
void ImageListDrawIcon(Win32::ObjectId ptrIml, Win32::HDC hdc, Win32::HIMAGELIST hIml, int iIconIndex, int lX,
                       int lY, bool bSelected = false, bool bBlend25 = false);
// The icon embossed as disabled, or its shape in the button-shadow colour (bShadow), size x size.
void ImageListDrawIconDisabled(Win32::ObjectId ptrIml, Win32::HDC hdc, Win32::HIMAGELIST hIml, int iIconIndex,
                               int lX, int lY, int lSize, bool bShadow = false);

} // namespace Quarnel_UITools::mDeclares
