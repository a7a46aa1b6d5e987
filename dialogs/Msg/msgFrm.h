#pragma once
// The balloon window: one frameless window class that is the timed balloon (panel F1(2)), the
// library's message box (panel F1(0)) and its input box (panel F1(1)).
//
// Its outline is the union of a rounded body, a soft shadow along the right and bottom edges and
// a pointer triangle at one corner aimed at a screen point (BalloonGeometry.h). Everything is
// painted on a back buffer (the window's persistent surface) before the window is shown. The
// shadow darkens what lies beneath the window: the screen's pixels where the platform lets them
// be read (X11), else the window's back colour.
//
// Controls are placed in twips inside their panels; panels and the window in pixels.
//
// Errors: an intensity outside -20 to 75 (the shadow's colour would leave a byte) and a display
// time above 32 seconds (the timer's 16-bit interval would overflow) raise 6 before anything is
// shown; a negative display time raises 380.
#include "OleColor.h"
#include <QCheckBox>
#include <QEventLoop>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QTimer>
#include <QWidget>

namespace vex_msg {

class msgFrm : public QWidget {
    Q_OBJECT
public:
    explicit msgFrm(QWidget* parent = nullptr);
    ~msgFrm() override;

    // The timed balloon: shown modeless and topmost; closes itself after nTime seconds (0: never)
    // or by its close button, and is then destroyed. Always returns "".
    QString MsgAuto_box(const QString& mPrompt, int mFlags, const QString& mCaption, int nTime,
                        bool NoPointer = false, Ui::OleColor mColor = 0, double x = 0, double y = 0,
                        int Intensity = 0);

    // The message box, modal: the code of the button pressed, plus 100 when the check box was
    // ticked. The window stays (hidden) for the caller to destroy.
    int msg_Box(const QString& mPrompt, int mFlags, const QString& mCaption, bool NoPointer = false,
                const QString& CheckboxTxt = {}, const QString& Btn1 = {}, const QString& Btn2 = {},
                const QString& Btn3 = {}, Ui::OleColor mColor = 0, double x = 0, double y = 0,
                int Intensity = 0);
    // The input box, modal: the text typed ("" on Cancel), with "¬" appended when the check box
    // was ticked. OK on an empty text box keeps it open.
    QString input_box(const QString& mPrompt, int mFlags, const QString& mCaption, const QString& DefaultText = {},
                      bool NoPointer = false, const QString& CheckboxTxt = {}, Ui::OleColor mColor = 0,
                      double x = 0, double y = 0, int Intensity = 0);

    // Each on a new window that is destroyed before the call returns.
    static int MsgBox(const QString& mPrompt, int mFlags, const QString& mCaption, bool NoPointer = false,
                      const QString& CheckboxTxt = {}, const QString& Btn1 = {}, const QString& Btn2 = {},
                      const QString& Btn3 = {}, Ui::OleColor mColor = 0, double x = 0, double y = 0,
                      int Intensity = 0);
    static QString InputBox(const QString& mPrompt, int mFlags, const QString& mCaption,
                            const QString& DefaultText = {}, bool NoPointer = false,
                            const QString& CheckboxTxt = {}, Ui::OleColor mColor = 0, double x = 0,
                            double y = 0, int Intensity = 0);

    // Places the window (centred without a pointer, else beside the point) and shapes it.
    void DrawBalloon(bool NoPointer, double x = 0, double y = 0, int Inty = 0);
    // Style 1 to 4 for the point (screen pixels; x or y 0: the mouse cursor); moves the window.
    int GetPointerStyle(double x = 0, double y = 0);
    QRegion n_GetMainRect();
    QRegion n_GetShadowRect(int Inty = 0);
    QRegion n_SetPointer(int idx);
    // Shadow and body again, without the pointer (after a drag).
    void n_RefreshShadow(int Inty);
    void SetDisplayIcon(int flags, int ID);
    void SetupButtons(int flags, const QString& b1 = {}, const QString& b2 = {}, const QString& b3 = {});
    void SetDefaultButton(int flags);

    int TwipsX = 15, TwipsY = 15;
    Ui::OleColor BalloonColor = 0;
    int ResultCode = 0;
    int DefaultButton = 0;
    QRegion MainRgn, PointerRgn;
    QString tagText;

    // The persistent surface (client pixels) and the strip tile each picture shows (0: none).
    const QImage& surface() const { return m_surface; }
    int tileOf(const QLabel* picture) const;
    int pointerStyle() const { return m_style; }

    QFrame* F1[3] = {};
    QLabel *P1 = nullptr, *LblTitle = nullptr, *lblmsg = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* cmd1[3] = {};
    QLabel *iPic = nullptr, *iTitle = nullptr, *iMsg = nullptr;
    QLineEdit* iTxt = nullptr;
    QPushButton* iCmd[2] = {};
    QCheckBox* Check2 = nullptr;
    QLabel *aPic = nullptr, *aTitle = nullptr, *aMsg = nullptr, *command1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void prepare(Ui::OleColor mColor, int Intensity, int panel);
    void setStripIcon(QLabel* control, int tile);
    void growLabel(QLabel* label, int widthTwips);
    // A title that does not fit `widthPx` wraps there and grows downwards; the pixels it grew by.
    int wrapTitle(QLabel* title, int widthPx);
    // The caption goes on as many lines (broken at its blanks) as `widthPx` needs; the box grows
    // downwards to hold them.
    void wrapCheckBox(QCheckBox* box, const QString& caption, int widthPx);
    // The width (twips) that every button of the message box takes: its widest caption's, at
    // least the designed width.
    int buttonWidth(int flags, const QString& b1, const QString& b2, const QString& b3);
    // Widens the window (at most to the screen) so that a panel is `panelTwips` wide.
    void widenForPanel(int panelTwips);
    void sizeClient(int heightTwips);
    QImage beneath(const QRect& screenRect) const;
    // Shows the window modally until a button hides it; false when it was destroyed meanwhile.
    bool runModal();
    void finishModal();
    void focusDefault();
    // The button Enter presses (the focused one; the input box's OK while its text has the
    // focus), or none; it is drawn as the default button.
    QPushButton* enterButton() const;
    void showEnterButton();
    void beginDrag(const QPoint& globalPos);
    void dragTo(const QPoint& globalPos);
    void endDrag();
    void onCloseButtonEvent(QEvent* e);
    int intensityFromTag() const;

    QImage m_surface;
    int m_style = 0;
    QEventLoop* m_loop = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QHash<const QLabel*, int> m_tiles;
};

} // namespace vex_msg
