#pragma once
// A 24-bit device-independent bitmap in its own memory DC, with direct access to its pixels.
//
// Rows are BytesPerScanLine bytes ((width x 3 + 3) with the two low bits cleared), the picture's
// bottom row first, each pixel blue, green, red; the filler at a row's end is never touched.
// Fade and Lighten work pixel by pixel, whatever the row order.
#include "Gdi.h"

namespace Quarnel_UITools {

class pcDibSection {
public:
    pcDibSection() = default;
    ~pcDibSection() { ClearUp(); }
    pcDibSection(const pcDibSection&) = delete;
    pcDibSection& operator=(const pcDibSection&) = delete;

    // Makes the DIB in lHDC; hDib receives it; false when it cannot be made.
    bool CreateDIB(Win32::HDC lHDC, int lWidth, int lHeight, Win32::HBITMAP& hDib);
    // A new surface (whatever was held is released); false, holding nothing, when it cannot be made.
    bool Create(int lWidth, int lHeight);
    int BytesPerScanLine() const { return (m_width * 3 + 3) & ~3; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // BitBlt into this surface at (0, 0); a negative width or height means the surface's own.
    void LoadPictureBlt(Win32::HDC lHDC, int lSrcLeft = 0, int lSrcTop = 0, int lSrcWidth = -1, int lSrcHeight = -1,
                        quint32 eRop = Win32::SRCCOPY);
    // BitBlt from this surface; a negative width or height means the surface's own.
    void PaintPicture(Win32::HDC lHDC, int lDestLeft = 0, int lDestTop = 0, int lDestWidth = -1, int lDestHeight = -1,
                      int lSrcLeft = 0, int lSrcTop = 0, quint32 eRop = Win32::SRCCOPY);
    Win32::HDC hdc() const { return m_hdc; }
    Win32::HBITMAP hDib() const { return m_hDib; }
    uchar* DIBSectionBitsPtr() const { return m_bits; }
    void ClearUp();
    // Every byte b becomes b x lAmount / 255 (truncated). Overflow (6) at the first byte that would
    // pass 255 or go below 0; the bytes before it stay changed.
    void Fade(int lAmount);
    // Every pixel's luminance x (1 + lAmount / 100), capped at 1.
    void Lighten(int lAmount);

private:
    Win32::HDC m_hdc = 0;
    Win32::HBITMAP m_hDib = 0, m_hBmpOld = 0;
    uchar* m_bits = nullptr;
    int m_width = 0, m_height = 0;
};

// A screen-compatible memory bitmap in its own DC that only grows.
class pcMemDC {
public:
    pcMemDC() = default;
    ~pcMemDC() { release(); }
    pcMemDC(const pcMemDC&) = delete;
    pcMemDC& operator=(const pcMemDC&) = delete;

    // Grows the surface to the picture's size and copies the picture in at (0, 0).
    void CreateFromPicture(Win32::HBITMAP sPic);
    Win32::HDC hdc() const { return m_hdc; }
    int Width() const { return m_width; }
    // Remade at (new width, current height) when larger; otherwise nothing.
    void setWidth(int lW);
    int Height() const { return m_height; }
    void setHeight(int lH);

private:
    Win32::HDC m_hdc = 0;
    Win32::HBITMAP m_hBmp = 0, m_hBmpOld = 0;
    int m_width = 0, m_height = 0;
    void remake(int w, int h);
    void release();
};

// A one-pixel checkerboard brush whose two kinds of pixel take the DC's text and background colours.
class pcDottedBrush {
public:
    pcDottedBrush();
    ~pcDottedBrush() { Destroy(); }
    pcDottedBrush(const pcDottedBrush&) = delete;
    pcDottedBrush& operator=(const pcDottedBrush&) = delete;

    bool Create();
    void Destroy();
    // bFill: fills (x, y, width, height) with the brush in oForeColor on oBackColor (the colours
    // stay set); otherwise four lineSize strips with eRop, the DC's brush and colours put back.
    // A colour of -1 is left as the DC has it.
    void Rectangle(Win32::HDC hdc, int xPixels, int yPixels, int widthRectPixels, int heightRectPixels,
                   int lineSizePixels = 1, quint32 eRop = Win32::PATCOPY, bool bFill = false, qint32 oBackColor = -1,
                   qint32 oForeColor = -1);
    Win32::HBRUSH hBrush() const { return m_brush; }

private:
    quint32 m_pattern[4];
    Win32::HBRUSH m_brush = 0;
};

} // namespace Quarnel_UITools
