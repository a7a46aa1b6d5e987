/*
 * Collects six font descriptions and the window-part sizes from Qt's fonts and style, and hands
 * them out as GDI handles, QFonts or pixel counts. GetMetrics has to run first, since until then
 * the descriptions are empty and the sizes 0. FontHandle then builds each handle from its
 * description on demand and caches it.
 */
#include "pcNCMetrics.h"
#include "VbError.h"
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStyle>
#include <cmath>

namespace Quarnel_UITools {

using namespace Win32;

namespace {
void checkNumber(int n) {
    if (n < 1 || n > 6) VBA::Raise(VBA::errSubscriptOutOfRange);
}
} // namespace

bool pcNCMetrics::GetMetrics() {
    // Cached handles were built from the old descriptions, so they must go before new ones are
    // read.
    ClearUp();
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    QFont smallTitle = title;
    // A font sized in pixels reports a point size of -1 and is left alone. Otherwise one point is
    // taken off, down to 6 at least: 9 becomes 8, 6.5 becomes 6.
    if (smallTitle.pointSizeF() > 0) smallTitle.setPointSizeF(std::max(6.0, smallTitle.pointSizeF() - 1));
    const QFont menu = QApplication::font("QMenu");
    const QFont fonts[6] = {general, title, smallTitle, menu, QApplication::font("QStatusBar"),
                            QApplication::font("QMessageBox")};
    for (int i = 0; i < 6; ++i) m_fonts[size_t(i)] = LogFontFromFont(fonts[i]);

    const QStyle* style = QApplication::style();
    const int titleBar = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    const int scroll = style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int frame = style ? style->pixelMetric(QStyle::PM_DefaultFrameWidth) : 1;
    const int menuMargin = style ? style->pixelMetric(QStyle::PM_MenuBarVMargin) : 0;
    m_captionHeight = titleBar > 0 ? titleBar : QFontMetrics(title).height() + 4;
    m_captionWidth = m_captionHeight;
    // The larger of the two wins: a font height of 18 and a caption of 30 give max(20, 26) = 26.
    m_smCaptionHeight = std::max(QFontMetrics(smallTitle).height() + 2, m_captionHeight - 4);
    m_smCaptionWidth = m_smCaptionHeight;
    m_menuHeight = QFontMetrics(menu).height() + 2 * std::max(menuMargin, 2);
    m_menuWidth = m_menuHeight;
    m_scrollWidth = m_scrollHeight = scroll;
    m_borderWidth = std::max(frame, 1);
    return true;
}

HFONT pcNCMetrics::FontHandle(int n) {
    checkNumber(n);
    HFONT& h = m_handles[size_t(n - 1)];
    // A zero handle means not made yet, so a failed creation is tried again at the next request.
    if (!h) h = CreateFontIndirect(m_fonts[size_t(n - 1)]);
    return h;
}

// Nothing is cached here, so each call makes another handle for the caller to delete.
HFONT pcNCMetrics::BoldenedFontHandle(int n) const {
    LOGFONT lf = n >= 1 && n <= 6 ? m_fonts[size_t(n - 1)] : LOGFONT{};
    lf.lfWeight = lf.lfWeight < FW_BOLD ? FW_BOLD : FW_HEAVY;
    return CreateFontIndirect(lf);
}

const LOGFONT& pcNCMetrics::Description(int n) const {
    checkNumber(n);
    return m_fonts[size_t(n - 1)];
}

QFont pcNCMetrics::FontOfDescription(const LOGFONT& lf, int pixelsPerInch) {
    QFont f(FontFromLogFont(lf).family());
    // At 96 pixels per inch a height of -12 gives 72 / 96 x 12 = 9 points. A height of 0 gives 0,
    // and the font keeps its default size.
    double size = lf.lfHeight > 0 ? lf.lfHeight : std::abs(72.0 / (pixelsPerInch > 0 ? pixelsPerInch : 96) * lf.lfHeight);
    if (size > 0) f.setPointSizeF(size);
    f.setBold(lf.lfWeight > FW_NORMAL);
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    return f;
}

QFont pcNCMetrics::Font(HDC lHDC, int n) const {
    return FontOfDescription(Description(n), GetDeviceCaps(lHDC, LOGPIXELSY));
}

void pcNCMetrics::ClearUp() {
    for (HFONT& h : m_handles) {
        if (h) DeleteObject(std::exchange(h, 0));
    }
}

} // namespace Quarnel_UITools
