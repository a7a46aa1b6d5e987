/*
 * Paints taken-over windows with a background of the host's choice. SubClassMe registers the
 * window and its messages with m_records and stores the style in window properties; the messages
 * then arrive in zSubclass_Proc, which calls customPaint or follows the mouse. customPaint reads
 * the properties back through fillBackground, so the control itself keeps no settings per window.
 * The run mode and one hover flag are shared by all windows.
 */
#include "CSubclass.h"
#include "Twips.h"
#include "Variant.h"
#include "VbError.h"
#include <QPainter>

using namespace Win32;

namespace vex_sstab {

namespace {

// Resolves a system colour to the plain RGB value it has now; a plain colour passes through.
Ui::OleColor toRgb(Ui::OleColor c) { return Ui::fromQColor(Ui::toQColor(c)); }

// Hundredths of a millimetre at 96 pixels to the inch: 96 pixels give 2540, 32 give 847.
int himetric(int pixels) { return qRound(pixels * 2540.0 / 96.0); }

// A one-pixel line from (x0, y0) towards (x1, y1) on one axis, without its end point.
void line(QPainter& p, const QColor& c, int x0, int y0, int x1, int y1) {
    // The start point is drawn whichever way the line runs: from y0 = 5 to y1 = 2 it fills rows 3,
    // 4 and 5. Equal points draw nothing.
    if (x0 == x1) {
        if (y1 == y0) return;
        const int top = y1 > y0 ? y0 : y1 + 1;
        p.fillRect(QRect(x0, top, 1, qAbs(y1 - y0)), c);
    } else {
        const int left = x1 > x0 ? x0 : x1 + 1;
        p.fillRect(QRect(left, y0, qAbs(x1 - x0), 1), c);
    }
}

// Both colours are converted in place, before any check, so the caller gets RGB values back even
// when nothing is drawn.
void drawGradient(Ui::OleColor& lEndColor, Ui::OleColor& lStartcolor, qint32 X, qint32 Y, qint32 X2, qint32 Y2,
                  QPainter* painter, bool bH) {
    lEndColor = toRgb(lEndColor);
    lStartcolor = toRgb(lStartcolor);
    // Red is the low byte: 0x030201 splits into 1, 2, 3.
    const auto split = [](Ui::OleColor c, int out[3]) {
        out[0] = int(c & 255);
        out[1] = int((c / 256) & 255);
        out[2] = int((c & 0xFF0000) / 65536);
    };
    int end[3], start[3];
    split(lEndColor, end);
    split(lStartcolor, start);
    const qint32 n = bH ? X2 : Y2;
    // Checked before the painter, so a zero span raises even when there is nothing to draw on.
    if (n == 0) VBA::Raise(VBA::errDivisionByZero);
    float step[3];
    for (int k = 0; k < 3; ++k) step[k] = float(double(start[k] - end[k]) / n);
    if (!painter) return;
    // Draws n + 1 lines, the first in the end colour and the last in the start colour. From 0 to
    // 255 with n = 4 the step is 63.75, giving 0, 64, 128, 191, 255; the 127.5 in the middle
    // rounds to the even 128. The bounds catch any rounding drift outside 0 to 255.
    for (qint32 i = 0; i <= n; ++i) {
        int rgb[3];
        for (int k = 0; k < 3; ++k) rgb[k] = qBound(0, int(VBA::RoundHalfEven(double(step[k]) * i + end[k])), 255);
        const QColor c(rgb[0], rgb[1], rgb[2]);
        if (bH) line(*painter, c, X + i, Y, X + i, Y2);
        else line(*painter, c, X, Y + i, X2, Y + i);
    }
}

} // namespace

CSubclass::CSubclass(QWidget* parent)
    : QWidget(parent),
      m_records([this](bool bBefore, bool& bHandled, LRESULT& lReturn, HWND& hWnd, UINT& uMsg, WPARAM& wParam,
                       LPARAM& lParam) { zSubclass_Proc(bBefore, bHandled, lReturn, hWnd, uMsg, wParam, lParam); }) {
    resize(Ui::twipsToPx(480), Ui::twipsToPx(480));
    setVisible(false);   // nothing to see while the host runs
}

// Runs while the members the callback uses still exist. The records would release their windows by
// themselves, but would not reset "ImSubClassed".
CSubclass::~CSubclass() { Subclass_StopAll(); }

void CSubclass::setUserMode(bool runMode) {
    m_userMode = runMode;
    setVisible(!runMode);
}

void CSubclass::SubClassMe(WindowRef Window, qint32 Style, Picture Picture, Ui::OleColor SolidColor,
                           qint32 GradientDir, Ui::OleColor GradientColor1, Ui::OleColor GradientColor2) {
    const HWND h = Window;
    // A window already taken over is released first, so that it does not end up with two records.
    if (GetProp(h, "ImSubClassed") == 1) m_records.release(h);
    m_records.subclass(h);
    // Painting needs only the call before the window's own handling, because customPaint runs the
    // window's own drawing itself.
    for (UINT msg : {UINT(WM_PAINT), UINT(WM_TIMER), UINT(WM_DESTROY)}) m_records.addMessage(h, msg, MSG_BEFORE);
    // Called on both sides of the window's own handling: zSubclass_Proc does not look at the
    // phase, so buttons are painted twice, the second time in the state the key or click left them
    // in.
    for (UINT msg : {UINT(WM_KEYDOWN), UINT(WM_KEYUP), UINT(WM_LBUTTONDOWN), UINT(WM_LBUTTONUP)})
        m_records.addMessage(h, msg, MSG_BEFORE_AND_AFTER);
    m_records.addMessage(h, WM_MOUSEMOVE, MSG_BEFORE);

    SetProp(h, "MyStyle", Style);
    SetProp(h, "MyGradientDir", GradientDir);
    if (Picture) {
        // The property holds an id, not a share in the picture, so fillBackground has to look it
        // up again at each paint.
        SetProp(h, "MyPicture", IdOf(Picture));
        SetProp(h, "MyPictureWidth", himetric(Picture->width()));
        SetProp(h, "MyPictureHeight", himetric(Picture->height()));
    }
    if (SolidColor) SetProp(h, "MySolidColor", qint32(toRgb(SolidColor)));
    if (GradientColor1) SetProp(h, "MyGradientColor1", qint32(toRgb(GradientColor1)));
    if (GradientColor2) SetProp(h, "MyGradientColor2", qint32(toRgb(GradientColor2)));
    InvalidateRect(h);
    SetProp(h, "ImSubClassed", 1);
}

void CSubclass::Subclass_StopAll() {
    const auto& records = m_records.records();
    // release() empties a record but leaves it in the list, so the indexes stay valid during the
    // loop. Each window has its own try block, so a failure on one does not keep the others from
    // being given back.
    for (int i = int(records.size()) - 1; i >= 0; --i) {
        const HWND h = records[i].window;
        if (!h) continue;
        try {
            SetProp(h, "ImSubClassed", 0);
            m_records.release(h);
        } catch (...) {
        }
    }
}

void CSubclass::Refresh_All() {
    if (!m_userMode) return;
    const auto& records = m_records.records();
    for (int i = int(records.size()) - 1; i >= 0; --i) {
        if (records[i].window) InvalidateRect(records[i].window);
    }
}

void CSubclass::DrawGradient(Ui::OleColor& lEndColor, Ui::OleColor& lStartcolor, qint32 X, qint32 Y, qint32 X2,
                             qint32 Y2, HDC hdc, bool bH) {
    drawGradient(lEndColor, lStartcolor, X, Y, X2, Y2, PainterOf(hdc), bH);
}

void CSubclass::DrawGradient(Ui::OleColor& lEndColor, Ui::OleColor& lStartcolor, qint32 X, qint32 Y, qint32 X2,
                             qint32 Y2, QPainter& painter, bool bH) {
    drawGradient(lEndColor, lStartcolor, X, Y, X2, Y2, &painter, bH);
}

// Handles messages only in run mode and leaves bHandled and lReturn untouched. Hover works by
// polling: the first mouse move over a button starts a timer, and the tick that finds the cursor
// gone stops it and asks for a last repaint.
void CSubclass::zSubclass_Proc(bool, bool&, qint32&, qint32& lng_hWnd, qint32& uMsg, qint32& wParam, qint32& lParam) {
    if (!m_userMode) return;
    const HWND h = lng_hWnd;
    switch (uMsg) {
    case WM_PAINT:
        customPaint(h, lParam);
        break;
    case WM_DESTROY:
        KillTimer(h, 1);
        break;
    case WM_MOUSEMOVE:
        if (!isButton(h)) break;
        if (cursorOver(h)) {
            // Only the first move repaints and starts the timer; later moves over the button
            // change nothing.
            if (!m_hover) {
                m_hover = true;
                InvalidateRect(h);
                SetTimer(h, 1, 1);
            }
        } else {
            // No repaint here: the running timer notices at its next tick and does it.
            m_hover = false;
        }
        break;
    case WM_TIMER:
        if (!isButton(h)) break;
        if (cursorOver(h)) {
            m_hover = true;
        } else {
            // Timer 1 is the one started on mouse move; SubclassRecords::release stops the same
            // id.
            KillTimer(h, 1);
            m_hover = false;
            InvalidateRect(h);
        }
        break;
    case WM_KEYDOWN:
        // The space bar presses a button, so other keys going down need no repaint.
        if (isButton(h) && LOWORD(wParam) == VK_SPACE) customPaint(h, lParam);
        break;
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        if (isButton(h)) customPaint(h, lParam);
        break;
    default: break;
    }
}

// Lets the window draw into an image, swaps the button-face pixels for the background and puts the
// result on the window in one step.
void CSubclass::customPaint(HWND h, LPARAM lParam) {
    const HDC dc = GetDC(h);
    if (!dc) {
        RedrawWindow(h);   // a widget is drawn on only from its paint, which comes back here
        return;
    }
    const QSize size = GetWindowRect(h).size();
    if (size.isEmpty()) return;

    QImage own(size, QImage::Format_RGB32);
    own.fill(Qt::black);
    {
        // The block ends the painter before the pixels are read below.
        QPainter p(&own);
        ScopedDC mem(p);
        CallPreviousProc(m_records.procedure(h), h, WM_PAINT, mem, lParam);
    }
    QImage background(size, QImage::Format_RGB32);
    background.fill(Qt::black);
    if (fillBackground(h, background)) {
        // Only the 24 colour bits are compared, since the top byte of an RGB32 pixel carries no
        // colour. The match is exact: a shade one step away from the face colour stays as the
        // window drew it.
        const QRgb face = Ui::toQColor(Ui::vbButtonFace).rgb() & 0xFFFFFF;
        for (int y = 0; y < own.height(); ++y) {
            auto* px = reinterpret_cast<QRgb*>(own.scanLine(y));
            const auto* bg = reinterpret_cast<const QRgb*>(background.constScanLine(y));
            for (int x = 0; x < own.width(); ++x) {
                if ((px[x] & 0xFFFFFF) == face) px[x] = bg[x];
            }
        }
    }
    PainterOf(dc)->drawImage(0, 0, own);
    ReleaseDC(h, dc);
    ValidateRect(h);
}

// Returns false when there is nothing to fill with; customPaint then shows the window's own
// drawing unchanged.
bool CSubclass::fillBackground(HWND h, QImage& background) {
    QPainter p(&background);
    switch (GetProp(h, "MyStyle")) {
    case Solid:
        p.fillRect(background.rect(), Ui::toQColor(Ui::OleColor(GetProp(h, "MySolidColor"))));
        return true;
    case PictureTiles: {
        const auto picture = ObjectFromId<const QImage>(GetProp(h, "MyPicture"));
        if (!picture || picture->isNull()) return false;   // the host let the picture go
        // The tiles start at the window's top left corner.
        p.fillRect(background.rect(), QBrush(*picture));
        return true;
    }
    case Gradient: {
        Ui::OleColor c1 = Ui::OleColor(GetProp(h, "MyGradientColor1"));
        Ui::OleColor c2 = Ui::OleColor(GetProp(h, "MyGradientColor2"));
        drawGradient(c1, c2, 0, 0, background.width(), background.height(), &p, GetProp(h, "MyGradientDir") == 1);
        return true;
    }
    default:
        return false;   // no background for other styles: the window keeps its own look
    }
}

bool CSubclass::isButton(HWND h) {
    const QString name = GetClassName(h);
    return name == QLatin1String("ThunderCommandButton") || name == QLatin1String("ThunderRT6CommandButton")
        || name == QLatin1String("Button");
}

// A button covered by another window at that point does not count as under the cursor.
bool CSubclass::cursorOver(HWND h) { return WindowFromPoint(GetCursorPos()) == h; }

void CSubclass::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // One pixel less each way, because the outline is drawn along the right and bottom edge of the
    // given rectangle.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("CSubclass"));
}

} // namespace vex_sstab
