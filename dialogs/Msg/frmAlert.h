#pragma once
// The sliding alert: a small picture window at the lower right of the screen that grows upwards
// out of its bottom edge in steps of 30 twips every 10 ms, stays for its display time (0: for
// good), shrinks back down and destroys itself. Alerts opened while others still show stack one
// alert height higher each; AlertCount (per thread) numbers them and drops to 0 when the newest
// one closes. Opening plays the user's contact-online sound, named by the current user's
// registry, through the sound service (an empty name when neither key is there). A title or
// text too long for the fixed background ends in "..." and the alert's tip shows both whole.
//
// Sizes and places are kept in twips; the window is placed from them. ScreenCX and ScreenCY are
// the work area's width and its height less 26 pixels (what Windows keeps for a caption and
// border in its full-screen client size), so that the first alert's bottom meets the work area's.
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace vex_msg {

class frmAlert : public QWidget {
    Q_OBJECT
public:
    explicit frmAlert(QWidget* parent = nullptr);

    // Fills, places and starts the alert; raises 6 before anything shows when AlertCount is full.
    void DisplayAlert(const QString& Cab, const QString& MessageText, int Duration);
    static QString TrimNull(const QString& startstr);

    // The number of the newest alert of this thread (0 when it has closed).
    static int AlertCount();
    static void setAlertCount(int n);   // for tests

    int AlertNumber = 0;
    int ScreenCX = 0, ScreenCY = 0;
    int BorderW = 0, BorderH = 0;
    // Place and size in twips, as the timers move them.
    int leftTwips() const { return m_left; }
    int topTwips() const { return m_top; }
    int widthTwips() const { return m_width; }
    int heightTwips() const { return m_height; }

    // One tick of the opening and closing timers.
    void openStep();
    void closeStep();

    QLabel *picBackground = nullptr, *Titulo = nullptr, *lblAlert = nullptr, *Image1 = nullptr;
    QPixmap Image2[2];
    QTimer *tmrOpen = nullptr, *tmrAlert = nullptr, *tmrClose = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString GetAlertSoundFile();
    void place();

    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
};

} // namespace vex_msg
