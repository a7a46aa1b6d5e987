#pragma once
// The tab-control repaint control: a host hands it its tab widgets and buttons (SubClassMe), each
// with a style (solid colour, tiled picture, two-colour gradient); from then on the control paints
// them: it lets the window draw its normal look into an image and replaces every pixel of the
// button-face colour with the chosen background. Buttons are painted again when the mouse enters
// and leaves them and when they are pressed. The settings live in window properties of each window.
// Invisible while the host runs; in a host's designer (UserMode False) a small box with its name.
#include "OleColor.h"
#include "SubclassRecords.h"
#include "Win32.h"
#include <QImage>
#include <QWidget>
#include <memory>

class QPainter;

namespace vex_sstab {

class CSubclass : public QWidget {
    Q_OBJECT
    // The host's ambient run mode: False in a designer, where nothing is repainted.
    Q_PROPERTY(bool UserMode READ UserMode WRITE setUserMode)

public:
    // A picture object: shared with the host, which keeps it alive while windows use it.
    using Picture = std::shared_ptr<const QImage>;
    enum Style { Solid = 0, PictureTiles = 1, Gradient = 2 };

    explicit CSubclass(QWidget* parent = nullptr);
    ~CSubclass() override;

    // The callback of the taken-over windows' procedures; hosts do not call it.
    void zSubclass_Proc(bool bBefore, bool& bHandled, qint32& lReturn, qint32& lng_hWnd, qint32& uMsg,
                        qint32& wParam, qint32& lParam);

    // Takes the window over with the given style; a second call replaces the first. Colours of 0
    // are not stored; system colours are stored at their value of the moment.
    Q_INVOKABLE void SubClassMe(Win32::WindowRef Window, qint32 Style, Picture Picture = nullptr,
                                Ui::OleColor SolidColor = 0, qint32 GradientDir = 0,
                                Ui::OleColor GradientColor1 = 0, Ui::OleColor GradientColor2 = 0);
    // Gives every window back ("ImSubClassed" 0; the other properties stay).
    Q_INVOKABLE void Subclass_StopAll();
    // Asks every window to repaint (only while the host runs).
    Q_INVOKABLE void Refresh_All();
    // One-pixel lines from lEndColor (line 0) towards lStartcolor (line N, N = X2 when bH, else Y2),
    // vertical lines when bH, horizontal otherwise; the end point of each line is not drawn. The
    // colours come back converted to RGB. N = 0 raises 11.
    void DrawGradient(Ui::OleColor& lEndColor, Ui::OleColor& lStartcolor, qint32 X, qint32 Y, qint32 X2, qint32 Y2,
                      Win32::HDC hdc, bool bH = false);
    void DrawGradient(Ui::OleColor& lEndColor, Ui::OleColor& lStartcolor, qint32 X, qint32 Y, qint32 X2, qint32 Y2,
                      QPainter& painter, bool bH = false);

    bool UserMode() const { return m_userMode; }
    void setUserMode(bool runMode);

    const SubclassRecords& records() const { return m_records; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void customPaint(Win32::HWND h, Win32::LPARAM lParam);
    bool fillBackground(Win32::HWND h, QImage& background);
    static bool isButton(Win32::HWND h);
    static bool cursorOver(Win32::HWND h);

    SubclassRecords m_records;
    bool m_userMode = true;
    bool m_hover = false;
};

} // namespace vex_sstab
