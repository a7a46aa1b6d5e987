#pragma once
// Drawing-test helpers: a memory DC on a bitmap filled with a paper colour no system colour
// shares, so every drawn pixel shows, and the bounding box of what was drawn.
#include "Gdi.h"
#include "OleColor.h"
#include <QImage>
#include <QRect>

namespace GdiTesting {

constexpr Win32::COLORREF kPaperRef = 0x563412;
constexpr QRgb kPaper = 0x123456;

// A memory DC with a w x h colour bitmap, filled with paper.
struct Canvas {
    Win32::HDC dc = Win32::CreateCompatibleDC(0);
    Win32::HBITMAP bmp;
    Win32::HGDIOBJ old;
    Canvas(int w, int h) : bmp(Win32::CreateCompatibleBitmap(dc, w, h)), old(Win32::SelectObject(dc, bmp))
    {
        const Win32::HBRUSH paper = Win32::CreateSolidBrush(kPaperRef);
        Win32::FillRect(dc, {0, 0, w, h}, paper);
        Win32::DeleteObject(paper);
    }
    ~Canvas()
    {
        Win32::SelectObject(dc, old);
        Win32::DeleteObject(bmp);
        Win32::DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    QImage image() const { return Win32::ImageOfBitmap(bmp); }
    QRgb at(int x, int y) const { return image().pixel(x, y) & 0xFFFFFF; }
};

// The bounding box of the pixels that are not paper.
inline QRect inked(const QImage& img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != kPaper) box |= QRect(x, y, 1, 1);
    return box;
}

// A system colour as the drawing helpers paint it.
inline QRgb sys(Ui::OleColor c) { return Ui::toQColor(c).rgb() & 0xFFFFFF; }

} // namespace GdiTesting
