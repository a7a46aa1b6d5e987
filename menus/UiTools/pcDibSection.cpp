// Off-screen drawing surfaces: the 24-bit DIB, the growing memory DC and the dotted brush.
#include "pcDibSection.h"
#include "VbError.h"
#include "mDeclares.h"

namespace Quarnel_UITools {

using namespace Win32;

// Only the pixel pointer and, on success, the size go to members; the handle goes back through
// hDib, and the caller has to select it and later delete it.
bool pcDibSection::CreateDIB(HDC lHDC, int lWidth, int lHeight, HBITMAP& hDib) {
    BITMAPINFOHEADER header;
    header.biWidth = lWidth;
    header.biHeight = lHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Each row is padded to a multiple of four bytes: width 5 gives (15 + 3) & ~3 = 16.
    // BytesPerScanLine must keep the same rule, or Fade and Lighten would lose step with the rows.
    header.biSizeImage = quint32(((lWidth * 3 + 3) & ~3) * lHeight);
    void* bits = nullptr;
    hDib = CreateDIBSection(lHDC, header, DIB_RGB_COLORS, &bits);
    m_bits = static_cast<uchar*>(bits);
    if (hDib) {
        m_width = lWidth;
        m_height = lHeight;
    }
    return hDib != 0;
}

bool pcDibSection::Create(int lWidth, int lHeight) {
    ClearUp();
    m_hdc = CreateCompatibleDC(0);
    if (!m_hdc) return false;
    if (!CreateDIB(m_hdc, lWidth, lHeight, m_hDib)) {
        DeleteDC(m_hdc);
        m_hdc = 0;
        m_bits = nullptr;
        return false;
    }
    // The DC's first bitmap is kept because ClearUp has to select it again before it can delete
    // the DIB.
    m_hBmpOld = SelectObject(m_hdc, m_hDib);
    return true;
}

void pcDibSection::LoadPictureBlt(HDC lHDC, int lSrcLeft, int lSrcTop, int lSrcWidth, int lSrcHeight, quint32 eRop) {
    if (lSrcWidth < 0) lSrcWidth = m_width;
    if (lSrcHeight < 0) lSrcHeight = m_height;
    BitBlt(m_hdc, 0, 0, lSrcWidth, lSrcHeight, lHDC, lSrcLeft, lSrcTop, eRop);
}

void pcDibSection::PaintPicture(HDC lHDC, int lDestLeft, int lDestTop, int lDestWidth, int lDestHeight, int lSrcLeft,
                                int lSrcTop, quint32 eRop) {
    if (lDestWidth < 0) lDestWidth = m_width;
    if (lDestHeight < 0) lDestHeight = m_height;
    BitBlt(lHDC, lDestLeft, lDestTop, lDestWidth, lDestHeight, m_hdc, lSrcLeft, lSrcTop, eRop);
}

// Everything is zeroed at the end, so a second call, or the destructor after it, finds nothing to
// release.
void pcDibSection::ClearUp() {
    if (m_hdc) {
        if (m_hDib) {
            SelectObject(m_hdc, m_hBmpOld);
            DeleteObject(m_hDib);
        }
        DeleteDC(m_hdc);
    }
    m_hdc = 0;
    m_hDib = 0;
    m_hBmpOld = 0;
    m_bits = nullptr;
    m_width = m_height = 0;
}

// 255 leaves the bytes as they are; 128 turns 200 into 25600 / 255 = 100. An amount above 255
// works while the bytes are dark enough: 510 doubles 100 to 200 but raises on 128.
void pcDibSection::Fade(int lAmount) {
    if (!m_bits) return;
    const int stride = BytesPerScanLine();
    for (int y = 0; y < m_height; ++y) {
        uchar* row = m_bits + qsizetype(y) * stride;
        for (int x = 0; x < m_width * 3; ++x) {
            const int v = row[x] * lAmount / 255;
            if (v < 0 || v > 255) VBA::Raise(VBA::errOverflow);
            row[x] = uchar(v);
        }
    }
}

void pcDibSection::Lighten(int lAmount) {
    if (!m_bits) return;
    const int stride = BytesPerScanLine();
    // The floating divisor keeps the fraction: 20 gives 1.2, so a luminance of 0.5 becomes 0.6,
    // and 0.9 would become 1.08 and is capped at 1.
    const double factor = 1 + lAmount / 100.0;
    for (int y = 0; y < m_height; ++y) {
        uchar* px = m_bits + qsizetype(y) * stride;
        for (int x = 0; x < m_width; ++x, px += 3) {
            float h, s, l;
            // The bytes lie blue, green, red, so red is read from px[2] and blue from px[0]; the
            // write below uses the same order.
            mDeclares::RGBToHLS(px[2], px[1], px[0], h, s, l);
            l = float(l * factor);
            if (l > 1.0f) l = 1.0f;
            qint32 r, g, b;
            mDeclares::HLSToRGB(h, s, l, r, g, b);
            px[0] = uchar(b);
            px[1] = uchar(g);
            px[2] = uchar(r);
        }
    }
}

// A picture that already fits keeps the present bitmap, and pixels outside the picture keep their
// earlier content. The picture stays the caller's: it is only selected into a temporary DC and
// taken out again.
void pcMemDC::CreateFromPicture(HBITMAP sPic) {
    BITMAP bm;
    if (!GetObject(sPic, bm)) return;
    setWidth(bm.bmWidth);
    setHeight(bm.bmHeight);
    const HDC display = CreateDC(QStringLiteral("DISPLAY"));
    const HDC tmp = CreateCompatibleDC(display);
    const HGDIOBJ old = SelectObject(tmp, sPic);
    BitBlt(m_hdc, 0, 0, bm.bmWidth, bm.bmHeight, tmp, 0, 0, SRCCOPY);
    SelectObject(tmp, old);
    DeleteDC(tmp);
    DeleteDC(display);
}

void pcMemDC::setWidth(int lW) {
    if (lW > m_width) remake(lW, m_height);
}

void pcMemDC::setHeight(int lH) {
    if (lH > m_height) remake(m_width, lH);
}

// The old content is lost, not copied over. The sizes arrive by value, which matters because
// release zeroes m_width and m_height before they are used.
void pcMemDC::remake(int w, int h) {
    release();
    const HDC display = CreateDC(QStringLiteral("DISPLAY"));
    m_hdc = CreateCompatibleDC(display);
    m_hBmp = CreateCompatibleBitmap(display, w, h);
    m_hBmpOld = SelectObject(m_hdc, m_hBmp);
    // A previous bitmap is returned only when the selection worked, so this one test also covers a
    // DC or bitmap that could not be made. On failure the size returns to 0, and a later setter
    // tries again.
    if (m_hBmpOld) {
        m_width = w;
        m_height = h;
    } else {
        release();
    }
    DeleteDC(display);
}

// Each handle is tested by itself because remake may call this with only some of them made.
void pcMemDC::release() {
    if (m_hBmpOld) SelectObject(m_hdc, m_hBmpOld);
    if (m_hBmp) DeleteObject(m_hBmp);
    if (m_hdc) DeleteDC(m_hdc);
    m_hdc = 0;
    m_hBmp = m_hBmpOld = 0;
    m_width = m_height = 0;
}

pcDottedBrush::pcDottedBrush() {
    // In little-endian memory each word is the bytes 55 55 AA AA, two 16-pixel rows shifted by one
    // pixel against each other; four words make the eight rows.
    for (quint32& w : m_pattern) w = 0xAAAA5555u;
}

bool pcDottedBrush::Create() {
    Destroy();
    BITMAP bm;
    bm.bmType = 0;
    bm.bmWidth = 16;
    bm.bmHeight = 8;
    bm.bmWidthBytes = 2;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 1;
    bm.bmBits = m_pattern;
    const HBITMAP mono = CreateBitmapIndirect(bm);
    if (!mono) return false;
    m_brush = CreatePatternBrush(mono);
    // The pattern brush does not need the bitmap once it is made.
    DeleteObject(mono);
    return m_brush != 0;
}

void pcDottedBrush::Destroy() {
    if (m_brush) DeleteObject(std::exchange(m_brush, 0));
}

void pcDottedBrush::Rectangle(HDC hdc, int x, int y, int width, int height, int lineSize, quint32 eRop, bool bFill,
                              qint32 oBackColor, qint32 oForeColor) {
    if (bFill) {
        if (oBackColor != -1) SetBkColor(hdc, quint32(mDeclares::TranslateColor(oBackColor)));
        if (oForeColor != -1) SetTextColor(hdc, quint32(mDeclares::TranslateColor(oForeColor)));
        FillRect(hdc, {x, y, x + width, y + height}, m_brush);
        return;
    }
    const HGDIOBJ oldBrush = SelectObject(hdc, m_brush);
    // The 0 is only a placeholder: the restore below tests the same condition, so it is never set
    // as a colour.
    const COLORREF oldBack = oBackColor != -1 ? SetBkColor(hdc, quint32(mDeclares::TranslateColor(oBackColor))) : 0;
    const COLORREF oldFore = oForeColor != -1 ? SetTextColor(hdc, quint32(mDeclares::TranslateColor(oForeColor))) : 0;
    PatBlt(hdc, x, y, width, lineSize, eRop);
    // The right strip starts at x + width, just past the area the fill would cover: x 10 and width
    // 20 put it at column 30, while the fill ends at column 29.
    PatBlt(hdc, x + width, y, lineSize, height, eRop);
    PatBlt(hdc, x, y + height, width, lineSize, eRop);
    PatBlt(hdc, x, y, lineSize, height, eRop);
    if (oBackColor != -1) SetBkColor(hdc, oldBack);
    if (oForeColor != -1) SetTextColor(hdc, oldFore);
    SelectObject(hdc, oldBrush);
}

} // namespace Quarnel_UITools
