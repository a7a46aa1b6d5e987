#pragma once
// The system's non-client metrics and fonts, as the popup menus read them.
//
// Fonts by number: 1 icon title, 2 caption, 3 small caption, 4 menu, 5 status, 6 message. They
// come from the platform's fonts (QFontDatabase, the menus' own font) and the sizes from the
// style's metrics, in pixels. Font handles made here are owned here and released by GetMetrics
// and ClearUp; a boldened handle belongs to its caller.
#include "Gdi.h"
#include <array>

namespace Quarnel_UITools {

enum ENCMetricsFont : int {
    IconTitleFont = 1, CaptionFont = 2, SmallCaptionFont = 3, MenuFont = 4, StatusFont = 5, MessageFont = 6,
};

class pcNCMetrics {
public:
    pcNCMetrics() = default;
    ~pcNCMetrics() { ClearUp(); }
    pcNCMetrics(const pcNCMetrics&) = delete;
    pcNCMetrics& operator=(const pcNCMetrics&) = delete;

    // Releases the cached handles and reads everything again.
    bool GetMetrics();
    // The cached handle of font 1-6, made on first request; 9 for another number.
    Win32::HFONT FontHandle(int eFontNum);
    // A new handle of the font with weight 700 (900 when it already is 700 or more); an all-zero
    // description for a number outside 1-6.
    Win32::HFONT BoldenedFontHandle(int eFontNum) const;
    // The font as the description says: a positive height is the size in points, a negative one
    // is pixels at the DC's pixels per inch; bold above weight 400. 9 for a number outside 1-6.
    QFont Font(Win32::HDC lHDC, int eFontNum) const;
    const Win32::LOGFONT& Description(int eFontNum) const;

    int CaptionHeight() const { return m_captionHeight; }
    int CaptionWIdth() const { return m_captionWidth; }
    int MenuHeight() const { return m_menuHeight; }
    int MenuWidth() const { return m_menuWidth; }
    int ScrollHeight() const { return m_scrollHeight; }
    int ScrollWidth() const { return m_scrollWidth; }
    int SMCaptionHeight() const { return m_smCaptionHeight; }
    int SMCaptionWIdth() const { return m_smCaptionWidth; }
    int BorderWidth() const { return m_borderWidth; }

    void ClearUp();

    // The font of a description at the given pixels per inch (the rule of Font).
    static QFont FontOfDescription(const Win32::LOGFONT& lf, int pixelsPerInch);

private:
    std::array<Win32::LOGFONT, 6> m_fonts{};
    std::array<Win32::HFONT, 6> m_handles{};
    int m_captionHeight = 0, m_captionWidth = 0, m_menuHeight = 0, m_menuWidth = 0, m_scrollHeight = 0,
        m_scrollWidth = 0, m_smCaptionHeight = 0, m_smCaptionWidth = 0, m_borderWidth = 0;
};

} // namespace Quarnel_UITools
