/*
 * Shows a small alert that slides up, waits and slides down again, driven by three timers that
 * hand over to one another. DisplayAlert fills the labels, works out the starting place and starts
 * tmrOpen; openStep grows the window until it is full and starts tmrAlert, whose timeout starts
 * tmrClose; closeStep shrinks the window and closes it. Place and size live in twips and reach the
 * screen through place(). The per-thread alertCount decides how high each alert stacks.
 */
#include "frmAlert.h"
#include "Extender.h"
#include "FitText.h"
#include "Services.h"
#include "Twips.h"
#include "UserRegistry.h"
#include "VbError.h"
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <cmath>
#include <optional>

namespace vex_msg {

namespace {

// Lowered only when the newest alert closes. With alerts 1 to 3 open, closing 1 leaves the count
// at 3 and the next alert is number 4; closing 3 sets it to 0 and the next starts at the bottom
// again.
thread_local int alertCount = 0;

constexpr int kCaptionAndBorderPx = 26;

// The background: a pale blue gradient, a title band above a body panel, both framed in blue.
QPixmap backgroundPicture() {
    QImage img(181, 116, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 116);
    g.setColorAt(0, QColor(236, 244, 255));
    g.setColorAt(1, QColor(190, 215, 245));
    p.fillRect(img.rect(), g);
    QLinearGradient band(0, 0, 0, 22);
    band.setColorAt(0, QColor(170, 200, 240));
    band.setColorAt(1, QColor(120, 160, 225));
    p.fillRect(QRect(0, 0, 181, 22), band);
    p.setPen(QColor(40, 80, 170));
    // drawRect with a one-pixel pen covers one pixel more than its width and height, so 180 x 115
    // frames the 181 x 116 picture exactly.
    p.drawRect(0, 0, 180, 115);
    p.drawLine(0, 22, 180, 22);
    p.drawRect(4, 26, 172, 85);
    return QPixmap::fromImage(img);
}

// An invalid back colour leaves the cross alone on a transparent ground; a valid one adds a
// filled, framed square.
QPixmap closePicture(int w, int h, QColor cross, QColor back) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    if (back.isValid()) {
        p.setPen(cross.darker());
        p.setBrush(back);
        p.drawRect(0, 0, w - 1, h - 1);
    }
    p.setPen(QPen(cross, 2));
    p.drawLine(3, 3, w - 4, h - 4);
    p.drawLine(w - 4, 3, 3, h - 4);
    return QPixmap::fromImage(img);
}

std::optional<Win32::RegistryKey> OpenUserKey(const QString& path) { return Win32::RegistryKey::openCurrentUser(path); }

// A key without a default value reads as an empty name, just as a missing key does.
QString ReadDefaultValue(const Win32::RegistryKey& key) { return frmAlert::TrimNull(key.value().value_or(QString())); }

int roundTwips(double v) { return int(std::nearbyint(v)); }

// Whether the label shows `text` whole in its box, also with the frame it gets under the mouse.
bool showsWhole(QLabel* label, const QString& text) {
    const int frame = label->frameStyle();
    // The frame shown under the mouse takes room from the text, so the text is measured with it
    // and the old frame is put back. The text itself stays in the label, which setFitted relies on
    // when it returns true.
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setText(text);
    const QSize need = Ui::TextBoxNeeded(label);
    label->setFrameStyle(frame);
    return need.width() <= label->width() && need.height() <= label->height();
}

// Sets the label's text, cut short and ended with "..." when its fixed box cannot show it all;
// false when it was cut. The cut falls between whole characters as the reader sees them (an
// emoji, a letter with its accents).
bool setFitted(QLabel* label, const QString& text) {
    if (showsWhole(label, text)) return true;
    QList<qsizetype> cuts;   // grapheme boundaries
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // The list starts with 0 and ends with the text's length, as toNextBoundary gives -1 past the
    // end.
    for (qsizetype at = 0; at >= 0; at = graphemes.toNextBoundary()) cuts << at;
    const QString dots = QStringLiteral("...");
    auto start = [&](qsizetype k) { return text.left(cuts[k]).trimmed() + dots; };
    qsizetype lo = 0, hi = cuts.size() - 1;   // start(lo) fits (or lo is 0), start(hi) does not
    // Halves the range until lo and hi are neighbours, so a text of 100 characters takes about
    // seven measurements. If 37 characters fit with the dots and 38 do not, it ends with lo at 37.
    while (hi - lo > 1) {
        const qsizetype mid = (lo + hi) / 2;
        (showsWhole(label, start(mid)) ? lo : hi) = mid;
    }
    // Set again because the last text measured may have been one that did not fit.
    label->setText(start(lo));
    return false;
}

} // namespace

frmAlert::frmAlert(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmAlert"));
    resize(Ui::twipsToPx(5970), Ui::twipsToPx(4080));

    picBackground = new QLabel(this);
    picBackground->setObjectName(QStringLiteral("picBackground"));
    picBackground->setFrameStyle(QFrame::Box | QFrame::Plain);
    picBackground->setLineWidth(2);
    picBackground->setPixmap(backgroundPicture());
    picBackground->setGeometry(0, 0, 181 + 4, 116 + 4);   // the picture plus its 2-pixel border
    // Without tracking, a label gets mouse moves only while a button is held, and the effects in
    // eventFilter would miss plain movement.
    picBackground->setMouseTracking(true);

    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPointSizeF(8.25);
    bold.setBold(true);
    Titulo = new QLabel(QStringLiteral("Titulo"), picBackground);
    Titulo->setObjectName(QStringLiteral("Titulo"));
    Titulo->setFont(bold);
    Titulo->setAlignment(Qt::AlignCenter);
    Ui::Move(Titulo, 120, 120, 2175, 255);

    lblAlert = new QLabel(QStringLiteral("Alert Message"), picBackground);
    lblAlert->setObjectName(QStringLiteral("lblAlert"));
    lblAlert->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblAlert->setWordWrap(true);
    Ui::Move(lblAlert, 90, 480, 2535, 1215);
    lblAlert->setMouseTracking(true);

    Image2[0] = closePicture(13, 12, QColor(40, 80, 170), QColor());
    Image2[1] = closePicture(12, 12, Qt::white, QColor(220, 60, 40));
    Image1 = new QLabel(picBackground);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Image2[0]);
    Image1->setCursor(Qt::PointingHandCursor);
    Ui::Move(Image1, 2400, 100, 195, 180);
    Image1->setMouseTracking(true);
    // Watched only now that every control the filter looks at exists.
    for (QWidget* watched : {picBackground, lblAlert, Image1}) watched->installEventFilter(this);

    tmrOpen = new QTimer(this);
    tmrOpen->setInterval(10);
    tmrAlert = new QTimer(this);
    // A starting value only; DisplayAlert replaces it with its Duration.
    tmrAlert->setInterval(5000);
    tmrClose = new QTimer(this);
    tmrClose->setInterval(10);
    connect(tmrOpen, &QTimer::timeout, this, [this] { Ui::Guard([this] { openStep(); }); });
    // The timer repeats by default, so it is stopped to make the display time run once.
    connect(tmrAlert, &QTimer::timeout, this, [this] {
        tmrAlert->stop();
        tmrClose->start();
    });
    connect(tmrClose, &QTimer::timeout, this, [this] { Ui::Guard([this] { closeStep(); }); });
    // closeStep's close() deletes the alert, so one that runs its course must have been created
    // with new.
    setAttribute(Qt::WA_DeleteOnClose);
}

int frmAlert::AlertCount() { return alertCount; }
void frmAlert::setAlertCount(int n) { alertCount = n; }

QString frmAlert::TrimNull(const QString& startstr) {
    const qsizetype nul = startstr.indexOf(QChar(0));
    return nul < 0 ? startstr : startstr.left(nul);
}

void frmAlert::DisplayAlert(const QString& Cab, const QString& MessageText, int Duration) {
    if (alertCount >= 32767) VBA::Raise(VBA::errOverflow);
    ++alertCount;
    AlertNumber = alertCount;
    // The background has a fixed size: a text too long for it ends in "...", and the whole of
    // both texts is the alert's tip.
    const bool titleWhole = setFitted(Titulo, Cab);
    const bool textWhole = setFitted(lblAlert, MessageText);
    setToolTip(titleWhole && textWhole ? QString() : Cab + QLatin1Char('\n') + MessageText);
    tmrAlert->setInterval(Duration);

    const QScreen* s = QGuiApplication::primaryScreen();
    ScreenCX = s->availableGeometry().width();
    ScreenCY = s->availableGeometry().height() - kCaptionAndBorderPx;
    BorderW = 0;   // no border: the outer and inner sizes are the same
    BorderH = 0;
    const int picW = Ui::pxToTwips(picBackground->width()), picH = Ui::pxToTwips(picBackground->height());
    m_height = 90;
    m_width = picW + BorderW;
    // The extra tenth of the width is the gap at the right: a width of 2775 twips leaves about
    // 277.
    m_left = roundTwips(Ui::TwipsPerPixel * ScreenCX - m_width * 1.1);
    // At 15 twips per pixel the first alert starts 300 below ScreenCY and is 90 high, so its
    // bottom lies 390 twips, or 26 pixels, below it: the work area's bottom edge. Each further
    // alert starts one picture height higher.
    m_top = Ui::TwipsPerPixel * ScreenCY - (picH + BorderH) * (alertCount - 1) + 300;
    place();

    show();
    picBackground->update();
    tmrOpen->start();
    update();
    Ui::Services::sound().play(GetAlertSoundFile());
}

QString frmAlert::GetAlertSoundFile() {
    auto key = OpenUserKey(QStringLiteral("AppEvents\\Schemes\\Apps\\MSNMSGR\\MSNMSGR_ContactOnline\\.Current"));
    // Tried only when the first key cannot be opened; a first key with an empty value still counts
    // as found.
    if (!key) key = OpenUserKey(QStringLiteral("AppEvents\\Schemes\\Apps\\MSMSGS\\MSMSGS_ContactOnline\\.Current"));
    if (!key) return QString();
    return ReadDefaultValue(*key);
}

void frmAlert::place() {
    // The work area need not begin at (0, 0), for instance with a taskbar at the top or left, and
    // m_left and m_top are relative to it.
    const QPoint origin = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
    setGeometry(origin.x() + Ui::twipsToPx(m_left), origin.y() + Ui::twipsToPx(m_top), Ui::twipsToPx(m_width),
                Ui::twipsToPx(m_height));
}

void frmAlert::openStep() {
    const int full = Ui::pxToTwips(picBackground->height()) + BorderH;
    const int h = m_height;
    if (full <= h) {
        tmrOpen->stop();
        // A Duration of 0 starts no timer, so the alert stays open.
        if (tmrAlert->interval() > 0) tmrAlert->start();
        return;
    }
    // The last step is cut to what is missing. Height and top change by the same amount, so the
    // bottom edge stands still: from 90 to 1800 twips takes 57 steps.
    const int d = full < h + 30 ? full : h + 30;
    m_height += d - h;
    m_top -= d - h;
    place();
}

void frmAlert::closeStep() {
    const int h = m_height;
    if (h <= 120) {
        tmrClose->stop();
        // Compares with this alert's own number, so an older alert that closes does not reset the
        // stack under newer ones.
        if (alertCount == AlertNumber) alertCount = 0;
        close();
        return;
    }
    m_height = h - 30;
    m_top += 30;
    place();
}

// Gives the text and the close picture their look under the mouse, and takes it back when the
// pointer reaches the background around them. It returns false throughout, so the labels still
// receive their events.
bool frmAlert::eventFilter(QObject* watched, QEvent* e) {
    const bool move = e->type() == QEvent::MouseMove || e->type() == QEvent::Enter;
    if (watched == lblAlert && move) {
        QFont f = lblAlert->font();
        // Mouse moves come in numbers; the underline serves as the mark that font and colour are
        // already set, so they are not applied again each time.
        if (!f.underline()) {
            f.setUnderline(true);
            lblAlert->setFont(f);
            lblAlert->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
        }
        lblAlert->setFrameStyle(QFrame::Box | QFrame::Plain);
    } else if (watched == picBackground && move) {
        QFont f = lblAlert->font();
        if (f.underline()) {
            f.setUnderline(false);
            lblAlert->setFont(f);
            lblAlert->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);"));
        }
        Image1->setPixmap(Image2[0]);
        lblAlert->setFrameStyle(QFrame::NoFrame);
    } else if (watched == Image1 && move) {
        Image1->setPixmap(Image2[1]);
    } else if (watched == Image1 && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        // The release must fall inside the picture, so dragging off it cancels the click. hide()
        // leaves the timers running, so with a positive Duration closeStep still settles the count
        // later.
        if (me->button() == Qt::LeftButton && Image1->rect().contains(me->position().toPoint())) hide();
    }
    return false;
}

} // namespace vex_msg
