// Colour and drawing helpers (see mDeclares.h).
#include "mDeclares.h"
#include "ImageListControl.h"
#include "OleColor.h"
#include "Twips.h"
#include <cmath>

namespace Quarnel_UITools::mDeclares {

using namespace Win32;

namespace {

// Remembers the last input and result of each tint, plus the display depth. The zeros at the start
// already form a correct pair, since black stays black when its luminance is scaled.
struct Caches {
    qint32 tintIn = 0, tintOut = 0;
    qint32 subtleIn = 0, subtleOut = 0;
    bool highColorKnown = false, highColor = false;
};
Caches& caches() {
    // One copy per thread, so the functions below read and write it without a lock.
    static thread_local Caches c;
    return c;
}

// Half to even, as the runtime rounds.
qint32 roundEven(double v) { return qint32(std::nearbyint(v)); }

// Colours hold red in the lowest byte, then green, then blue: 0xFF8040 splits into red 0x40, green
// 0x80 and blue 0xFF.
qint32 red(qint32 c) { return c & 255; }
qint32 green(qint32 c) { return (c / 256) & 255; }
qint32 blue(qint32 c) { return (c / 65536) & 255; }
qint32 rgb(qint32 r, qint32 g, qint32 b) { return r | g << 8 | b << 16; }

qint32 scaleLuminance(qint32 color, float up, float down) {
    float h, s, l;
    RGBToHLS(red(color), green(color), blue(color), h, s, l);
    // Colours are lightened up to the limit of 1, except those so near white that no lighter shade
    // would show, which are darkened instead. With factors 1.1 and 0.8, grey 0x808080 becomes
    // 0x8D8D8D and white becomes 0xCCCCCC.
    if (l <= 0.99f) l = std::min(l * up, 1.0f);
    else l = l * down;
    qint32 r, g, b;
    HLSToRGB(h, s, l, r, g, b);
    return rgb(r, g, b);
}

} // namespace

// Gives a plain RGB value, or -1 when the colour cannot be translated. The second argument is
// ignored.
qint32 TranslateColor(qint32 oClr, qint32) {
    const auto c = Ui::translate(Ui::OleColor(oClr));
    return c ? qint32(*c) : -1;
}

// Hue comes out from -1 to 5, one unit for 60 degrees, with red at 0, green at 2 and blue at 4;
// saturation and luminance run from 0 to 1. HLSToRGB expects this same scale, not degrees.
void RGBToHLS(qint32 r, qint32 g, qint32 b, float& h, float& s, float& l) {
    const float rf = r / 255.0f, gf = g / 255.0f, bf = b / 255.0f;
    const float mx = std::max({rf, gf, bf}), mn = std::min({rf, gf, bf});
    l = (mx + mn) / 2;
    // Greys leave early because the spread between the channels is zero and would be divided by
    // below.
    if (mx == mn) {
        s = 0;
        h = 0;
        return;
    }
    const float d = mx - mn;
    s = l <= 0.5f ? d / (mx + mn) : d / (2 - mx - mn);
    if (rf == mx) h = (gf - bf) / d;
    else if (gf == mx) h = 2 + (bf - rf) / d;
    else h = 4 + (rf - gf) / d;
}

void HLSToRGB(float h, float s, float l, qint32& r, qint32& g, qint32& b) {
    float rf, gf, bf;
    if (s == 0) {
        rf = gf = bf = l;
    } else {
        // m1 is the smallest channel and m2 the largest; the hue decides which channel gets which
        // and where the third lies between them. Pure blue (h 4, s 1, l 0.5) gives m1 = 0 and m2 =
        // 1, and so 0, 0, 255.
        const float m1 = l <= 0.5f ? l * (1 - s) : l - s * (1 - l);
        const float m2 = 2 * l - m1;
        const float d = m2 - m1;
        if (h < 0) { rf = m2; gf = m1; bf = m1 - h * d; }
        else if (h < 1) { rf = m2; gf = m1 + h * d; bf = m1; }
        else if (h < 2) { rf = m1 - (h - 2) * d; gf = m2; bf = m1; }
        else if (h < 3) { rf = m1; gf = m2; bf = m1 + (h - 2) * d; }
        else if (h < 4) { rf = m1; gf = m1 - (h - 4) * d; bf = m2; }
        else { rf = m1 + (h - 4) * d; gf = m1; bf = m2; }
    }
    r = roundEven(rf * 255.0f);
    g = roundEven(gf * 255.0f);
    b = roundEven(bf * 255.0f);
}

qint32 TintColor(qint32 color) {
    Caches& c = caches();
    // Translated before the lookup, so the cache is keyed by the real RGB value and a system
    // colour that has changed is worked out anew.
    color = TranslateColor(color);
    if (color == c.tintIn) return c.tintOut;
    c.tintOut = scaleLuminance(color, 1.1f, 0.8f);
    c.tintIn = color;
    return c.tintOut;
}

// Works as TintColor does but with weaker factors, so white becomes 0xF2F2F2. It has its own cache
// entry, so using both tints in turn does not push either result out.
qint32 TintColorSubtle(qint32 color) {
    Caches& c = caches();
    color = TranslateColor(color);
    if (color == c.subtleIn) return c.subtleOut;
    c.subtleOut = scaleLuminance(color, 1.05f, 0.95f);
    c.subtleIn = color;
    return c.subtleOut;
}

// Goes halfway from the first colour to the second, channel by channel. The halved difference
// loses its fraction, so the order can matter by one: 10 and 15 give 12, but 15 and 10 give 13.
qint32 BlendColor(qint32 color1, qint32 color2) {
    const qint32 a = TranslateColor(color1), b = TranslateColor(color2);
    return rgb(red(a) + (red(b) - red(a)) / 2, green(a) + (green(b) - green(a)) / 2, blue(a) + (blue(b) - blue(a)) / 2);
}

bool IsHighColorDisplay(bool bRefresh) {
    Caches& c = caches();
    if (bRefresh) c.highColorKnown = false;
    if (!c.highColorKnown) {
        if (const HDC display = CreateDC(QStringLiteral("DISPLAY"))) {
            const int bits = GetDeviceCaps(display, BITSPIXEL);
            // A depth of 0 is not remembered, so the next call asks again. If no display context
            // can be had, the last known answer is returned, which is false at first.
            if (bits != 0) c.highColorKnown = true;
            c.highColor = bits > 8;
            DeleteDC(display);
        }
    }
    return c.highColor;
}

void DrawItemEdge(HDC hdc, RECT& rect, quint32 edge, quint32 flags, bool flat) {
    if (!flat) {
        DrawEdge(hdc, rect, edge, flags);
        return;
    }
    // In the flat style edge and flags are ignored. A rectangle with height gets a one-pixel
    // outline in the highlight colour; one without height gets a single line in the shadow colour,
    // as a separator would.
    const bool tall = rect.bottom > rect.top;
    const HPEN pen = CreatePen(PS_SOLID, 1, quint32(TranslateColor(tall ? Ui::vbHighlight : Ui::vbButtonShadow)));
    const HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, rect.left, rect.top);
    LineTo(hdc, rect.right - 1, rect.top);
    if (tall) {
        LineTo(hdc, rect.right - 1, rect.bottom - 1);
        LineTo(hdc, rect.left, rect.bottom - 1);
        LineTo(hdc, rect.left, rect.top);
    }
    // The old pen goes back first, since a pen still selected in a device context cannot be
    // deleted.
    SelectObject(hdc, old);
    DeleteObject(pen);
}

// At least 3 pixels, so the loop in GradientFillRect always moves on: a length of 600 gives 3 and
// 1020 gives 4.
int GradientBandSize(int length) { return std::max(length / 255, 3); }

void GradientFillRect(HDC hdc, RECT& rect, qint32 color1, qint32 color2, bool vertical) {
    const int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    if (length <= 0) return;   // nothing to fill, and no colour steps to work out
    const int band = GradientBandSize(length);
    const qint32 c1 = TranslateColor(color1), c2 = TranslateColor(color2);
    const int dr = red(c1) - red(c2), dg = green(c1) - green(c2), db = blue(c1) - blue(c2);
    qint32 running = c2;
    const int start = vertical ? rect.top : rect.left;
    int end = vertical ? rect.bottom : rect.right;
    // Bands are laid from the bottom or right edge, in color2, towards color1 at the top or left.
    // Each pass fills with the colour worked out by the pass before. The last band is cut at the
    // start edge: a length of 10 is filled as 3, 3, 3 and 1.
    for (int p = length; p >= 0; p -= band) {
        const int from = std::max(end - band, start);
        if (from < end) {
            const RECT r = vertical ? RECT{rect.left, from, rect.right, end} : RECT{from, rect.top, end, rect.bottom};
            const HBRUSH brush = CreateSolidBrush(quint32(running));
            FillRect(hdc, r, brush);
            DeleteObject(brush);
        }
        end = from;
        const double step = double(length - p) / length;
        running = rgb(roundEven(red(c2) + dr * step), roundEven(green(c2) + dg * step), roundEven(blue(c2) + db * step));
    }
}

// The pattern is anchored to the target's coordinates and not to the area's corner, so
// neighbouring areas tiled by separate calls join up. The offset moves it vertically.
void TileArea(HDC dest, int left, int top, int width, int height, HDC src, int srcWidth, int srcHeight, int offset) {
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return;
    // Keeps the result in 0 to m-1 for negative positions too, where % alone would be negative: -3
    // with m = 16 gives 13.
    const auto mod = [](int a, int m) { return ((a % m) + m) % m; };
    int srcY = mod(top + offset, srcHeight);
    for (int y = top; y < top + height;) {
        const int h = std::min(srcHeight - srcY, top + height - y);
        int srcX = mod(left, srcWidth);
        for (int x = left; x < left + width;) {
            // The first piece may start inside the picture, and the later ones start at its edge.
            // With left 20 and a picture 16 wide, the first piece takes 12 pixels from column 4,
            // then full tiles follow until the area's right edge cuts one.
            const int w = std::min(srcWidth - srcX, left + width - x);
            BitBlt(dest, x, y, w, h, src, srcX, srcY, SRCCOPY);
            x += w;
            srcX = 0;
        }
        y += h;
        srcY = 0;
    }
}

namespace {
// Gives null when the id belongs to an object of another class, so callers must test the result.
MSComctlLib::ImageList* imageListControl(ObjectId id) {
    return qobject_cast<MSComctlLib::ImageList*>(QObjectFromId(id));
}
} // namespace

void ImageListDrawIcon(ObjectId ptrIml, HDC hdc, HIMAGELIST hIml, int iIconIndex, int lX, int lY, bool bSelected,
                       bool bBlend25) {
    const quint32 style = ILD_TRANSPARENT | (bSelected ? ILD_SELECTED : ILD_NORMAL) | (bBlend25 ? ILD_BLEND25 : ILD_NORMAL);
    if (ptrIml == 0) {
        ImageList_Draw(hIml, iIconIndex, hdc, lX, lY, style);
        return;
    }
    try {
        // The control counts its pictures from 1 and draws in twips, while the arguments here
        // count from 0 and are in pixels. Without such a control nothing is drawn.
        if (auto* control = imageListControl(ptrIml))
            control->ListImages(iIconIndex + 1).Draw(hdc, lX * Ui::TwipsPerPixel, lY * Ui::TwipsPerPixel, int(style));
    } catch (...) {}   // a picture the control does not have is not drawn
}

namespace {
// The control's picture as an icon, through a bitmap masked by the control's background colour.
HICON iconOfControl(MSComctlLib::ImageList& control, int index) {
    const int w = control.ImageWidth(), h = control.ImageHeight();
    const HDC display = CreateDC(QStringLiteral("DISPLAY"));
    const HDC mem = CreateCompatibleDC(display);
    const HBITMAP bmp = CreateCompatibleBitmap(display, w, h);
    const HGDIOBJ old = SelectObject(mem, bmp);
    HICON icon = 0;
    try {
        control.ListImages(index + 1).Draw(mem, 0, 0, MSComctlLib::imlNormal);
        // The bitmap must leave the device context before the image list can read it. The handler
        // below does the same, because DeleteObject needs it unselected as well.
        SelectObject(mem, old);
        const HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 1);
        ImageList_AddMasked(list, bmp, quint32(TranslateColor(qint32(control.BackColor()))));
        // The icon is a separate object that outlives the temporary list. It belongs to the
        // caller, who must destroy it.
        icon = ImageList_GetIcon(list, 0, 0);
        ImageList_Destroy(list);
    } catch (...) {   // a picture the control does not have: no icon
        SelectObject(mem, old);
    }
    DeleteObject(bmp);
    DeleteDC(mem);
    DeleteDC(display);
    return icon;
}
} // namespace

void ImageListDrawIconDisabled(ObjectId ptrIml, HDC hdc, HIMAGELIST hIml, int iIconIndex, int lX, int lY, int lSize,
                               bool bShadow) {
    HICON icon = 0;
    // Both ways yield an icon owned by this function, hence the single DestroyIcon at the end. No
    // icon means nothing is drawn.
    if (ptrIml == 0) icon = ImageList_GetIcon(hIml, iIconIndex, 0);
    else if (auto* control = imageListControl(ptrIml)) icon = iconOfControl(*control, iIconIndex);
    if (!icon) return;
    // The shadow form paints the icon's shape in the button shadow colour, while the other uses
    // the system's disabled look. lSize serves as both width and height.
    if (bShadow) DrawState(hdc, GetSysColorBrush(COLOR_BTNSHADOW), icon, lX, lY, lSize, lSize, DST_ICON | DSS_MONO);
    else DrawState(hdc, 0, icon, lX, lY, lSize, lSize, DST_ICON | DSS_DISABLED);
    DestroyIcon(icon);
}

} // namespace Quarnel_UITools::mDeclares
