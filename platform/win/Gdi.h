#pragma once
// The drawing services the libraries were designed against, over QImage and QPainter.
//
//  DCs         32-bit ids (the same space as the painter DCs of Win32.h). A painter DC draws
//              through its painter; a memory DC (CreateCompatibleDC) draws into the bitmap
//              selected into it (at first a 1 x 1 monochrome one); the "DISPLAY" DC answers
//              GetDeviceCaps and draws nothing. Each DC keeps its selected bitmap, pen, brush
//              and font, text and background colours, background mode and current position.
//  Objects     bitmaps, brushes, pens and fonts are 32-bit ids; SelectObject returns the object
//              it replaced; DeleteObject refuses an object selected into a DC; stock objects
//              (GetSysColorBrush, the defaults of a DC) are never deleted.
//  Bitmaps     colour bitmaps are 32-bit RGB images; a DIB section (24 bits) is a BGR888 image
//              whose rows are the DIB's own (a multiple of 4 bytes), stored bottom row first for
//              a positive height, as the DIB lays it out; drawing on it is the right way up.
//              Monochrome bitmaps (1 bit, rows of whole 16-bit words, leftmost pixel in the high
//              bit) are drawn in the DC's text colour for 0 bits and background colour for 1 bits,
//              as are the pattern brushes made from them.
//  Colours     COLORREF 0x00BBGGRR; system colours (0x80000000 + index) follow the application
//              palette (Ui::toQColor) when drawn.
//  Raster ops  BitBlt SRCCOPY (from a memory DC, or a painter DC on an image) and PatBlt PATCOPY;
//              any other raster operation raises error 5 rather than draw something else.
//  Lines       LineTo draws from the current position to the end point, the end point excluded.
//  Text        DrawText in the DC's font and text colour (an opaque background mode fills the
//              text's box in the background colour first); "&" marks the next character, which
//              is underlined, "&&" shows one "&", a last "&" shows nothing (unless DT_NOPREFIX).
//  Icons       images with an alpha mask; image lists hold images of one size.
//
// Everything runs on the thread that draws; the tables themselves may be used from any thread.
#include "Win32.h"
#include <QFont>
#include <QImage>

namespace Win32 {

using HGDIOBJ = qint32;
using HBITMAP = qint32;
using HBRUSH = qint32;
using HPEN = qint32;
using HFONT = qint32;
using HICON = qint32;
using HIMAGELIST = qint32;
using COLORREF = quint32;

struct RECT {
    qint32 left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};
struct POINT { qint32 x = 0, y = 0; };

// The 24-byte bitmap description.
struct BITMAP {
    qint32 bmType = 0, bmWidth = 0, bmHeight = 0, bmWidthBytes = 0;
    quint16 bmPlanes = 1, bmBitsPixel = 0;
    const void* bmBits = nullptr;
};

struct BITMAPINFOHEADER {
    quint32 biSize = 40;
    qint32 biWidth = 0, biHeight = 0;
    quint16 biPlanes = 1, biBitCount = 0;
    quint32 biCompression = 0, biSizeImage = 0;
    qint32 biXPelsPerMeter = 0, biYPelsPerMeter = 0;
    quint32 biClrUsed = 0, biClrImportant = 0;
};

// The 60-byte font description (face name in Windows-1252).
struct LOGFONT {
    qint32 lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
    quint8 lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0;
    quint8 lfOutPrecision = 0, lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};

enum : qint32 { BITSPIXEL = 12, LOGPIXELSX = 88, LOGPIXELSY = 90 };
enum : quint32 { SRCCOPY = 0x00CC0020, PATCOPY = 0x00F00021 };
enum : qint32 { TRANSPARENT = 1, OPAQUE = 2 };
enum : qint32 { PS_SOLID = 0, DIB_RGB_COLORS = 0, BI_RGB = 0 };
enum : qint32 { FW_NORMAL = 400, FW_BOLD = 700, FW_HEAVY = 900 };
enum : quint32 {
    BDR_RAISEDOUTER = 1, BDR_SUNKENOUTER = 2, BDR_RAISEDINNER = 4, BDR_SUNKENINNER = 8,
    EDGE_RAISED = 5, EDGE_ETCHED = 6, EDGE_BUMP = 9, EDGE_SUNKEN = 10,
    BF_LEFT = 1, BF_TOP = 2, BF_RIGHT = 4, BF_BOTTOM = 8, BF_RECT = 15,
    BF_MIDDLE = 0x0800, BF_ADJUST = 0x2000,
};
enum : quint32 { DST_ICON = 0x0003, DSS_DISABLED = 0x0020, DSS_MONO = 0x0080 };
enum : quint32 { ILC_MASK = 0x0001, ILC_COLOR32 = 0x0020 };
enum : quint32 { ILD_NORMAL = 0, ILD_TRANSPARENT = 1, ILD_BLEND25 = 2, ILD_SELECTED = 4, ILD_BLEND50 = 4 };
enum : COLORREF { CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000 };
enum : qint32 {
    COLOR_MENU = 4, COLOR_WINDOWFRAME = 6, COLOR_HIGHLIGHT = 13, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
    COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22,
};

// ---- device contexts ----

// A memory DC (the DC argument is not used: every memory DC is compatible with the screen).
HDC CreateCompatibleDC(HDC dc);
// "DISPLAY": the screen's DC; 0 for any other driver.
HDC CreateDC(const QString& driver);
bool DeleteDC(HDC dc);
// BITSPIXEL, LOGPIXELSX/Y (96); 0 for another index or an unknown DC.
int GetDeviceCaps(HDC dc, int index);
// Test hook: the screen's bits per pixel (0 puts the screen's own depth back).
void SetDisplayBitsPerPixelForTest(int bits);

// ---- objects ----

// A width or height of 0 gives a 1 x 1 monochrome bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 24-bit uncompressed only; `bits` receives the pixels (bottom row first for a positive height).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFOHEADER& header, int usage, void** bits);
// Monochrome (1 plane, 1 bit per pixel) only.
HBITMAP CreateBitmapIndirect(const BITMAP& bm);
// A colour bitmap holding a copy of the image.
HBITMAP CreateBitmapFromImage(const QImage& image);
// A copy of the bitmap's pixels the right way up; a null image for no bitmap.
QImage ImageOfBitmap(HBITMAP bitmap);
bool GetObject(HBITMAP bitmap, BITMAP& out);
bool GetObject(HFONT font, LOGFONT& out);

HBRUSH CreateSolidBrush(COLORREF color);
// A stock brush of the system colour (follows the palette).
HBRUSH GetSysColorBrush(int index);
COLORREF GetSysColor(int index);
// From a copy of the bitmap (a monochrome one paints in the DC's text and background colours).
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HPEN CreatePen(int style, int width, COLORREF color);
HFONT CreateFontIndirect(const LOGFONT& lf);
// The font of a font handle, for drawing text; the application font for an unknown one.
QFont FontOf(HFONT font);
// A description and a font, in both directions, at 96 pixels per inch.
QFont FontFromLogFont(const LOGFONT& lf);
LOGFONT LogFontFromFont(const QFont& font);

// The object replaced; 0 when the DC or object is unknown, or the bitmap cannot go there.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
bool DeleteObject(HGDIOBJ object);

// ---- drawing ----

COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
// CLR_NONE for an unknown DC.
COLORREF GetTextColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int FillRect(HDC dc, const RECT& rect, HBRUSH brush);
bool MoveToEx(HDC dc, int x, int y, POINT* previous = nullptr);
bool LineTo(HDC dc, int x, int y);
// Edges BDR_* (outer and inner), sides BF_LEFT/TOP/RIGHT/BOTTOM, BF_MIDDLE, BF_ADJUST.
bool DrawEdge(HDC dc, RECT& rect, quint32 edge, quint32 flags);
bool BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, quint32 rop);
bool PatBlt(HDC dc, int x, int y, int width, int height, quint32 rop);
// DST_ICON with DSS_DISABLED (embossed) or DSS_MONO (the icon's shape in the brush's colour).
bool DrawState(HDC dc, HBRUSH brush, HICON icon, int x, int y, int width, int height, quint32 flags);

// DrawText formats.
enum : quint32 {
    DT_LEFT = 0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8, DT_SINGLELINE = 0x20,
    DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
};
// One line of text (line breaks are shown as blanks) placed in `rect` by the format; `count` -1
// is the whole text. DT_CALCRECT draws nothing and sets rect.right and rect.bottom to the text's
// extent. The height of the text; 0 for an unknown DC.
int DrawText(HDC dc, const QString& text, int count, RECT& rect, quint32 format);
// The text as DrawText shows it ("&" marks taken out) and the position of the marked character
// in it (-1 for none).
QString TextWithoutPrefixes(const QString& text, int* markedAt = nullptr);

// ---- icons and image lists ----

HICON CreateIconFromImage(const QImage& image);
QImage ImageOfIcon(HICON icon);
bool DestroyIcon(HICON icon);

HIMAGELIST ImageList_Create(int cx, int cy, quint32 flags, int initial, int grow);
// The bitmap cut into images of the list's width; pixels of `mask` (CLR_DEFAULT: the top-left
// pixel's colour) become transparent. The index of the first image added; -1 on failure.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask);
// An image with its own alpha, scaled to the list's size; its index, -1 on failure.
int ImageList_AddImage(HIMAGELIST list, const QImage& image);
// ILD_TRANSPARENT, ILD_BLEND25, ILD_SELECTED (the image blended with the highlight colour).
bool ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, quint32 style);
HICON ImageList_GetIcon(HIMAGELIST list, int index, quint32 flags);
int ImageList_GetImageCount(HIMAGELIST list);
bool ImageList_GetImageRect(HIMAGELIST list, int index, RECT& rect);
bool ImageList_Destroy(HIMAGELIST list);

} // namespace Win32
