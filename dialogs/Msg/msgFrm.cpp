/*
 * Builds one frameless window with three panels, of which each call shows one: F1[0] for a message
 * with buttons, F1[1] for text entry, F1[2] for a timed balloon. An entry method sets the texts,
 * lays out its panel downwards, fixes the height with sizeClient, and lets DrawBalloon place the
 * window and paint m_surface, which paintEvent copies out. The painters need the final size,
 * position and BalloonColor, so that order must hold. The modal paths then wait in runModal until
 * finishModal ends the loop; the timed path returns at once, leaving Timer1 or command1 to close
 * the window.
 */
#include "msgFrm.h"
#include "Placement.h"
#include "BalloonGeometry.h"
#include "Extender.h"
#include "FitText.h"
#include "IconStrip.h"
#include "Services.h"
#include "Twips.h"
#include "VbError.h"
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <memory>

namespace vex_msg {

namespace {

constexpr long errInvalidPropertyValue = 380;

// Automatic filling is turned on because a child widget otherwise leaves its background to its
// parent, and the colour would not show.
void setBack(QWidget* w, Ui::OleColor c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Ui::toQColor(c));
    pal.setColor(QPalette::Button, Ui::toQColor(c));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Positions and sizes are twips relative to the parent, which also owns the new label; the same
// holds for the three helpers below.
QLabel* label(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h, bool bold = false) {
    auto* lb = new QLabel(text, parent);
    lb->setObjectName(QString::fromLatin1(name));
    if (bold) {
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPointSizeF(8.25);
        f.setBold(true);
        lb->setFont(f);
    }
    Ui::Move(lb, l, t, w, h);
    return lb;
}

QLabel* picture(QWidget* parent, const char* name, int l, int t) {
    auto* p = new QLabel(parent);
    p->setObjectName(QString::fromLatin1(name));
    Ui::Move(p, l, t, 240, 240);
    return p;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, int l, int t, int w, int h) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    Ui::Move(b, l, t, w, h);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    Ui::Move(c, l, t, w, h);
    setBack(c, Balloon::PanelColor);
    // Stays hidden unless the caller passes a caption for it, so an unused box also remains
    // unticked and adds nothing to the result.
    c->hide();
    return c;
}

// `text` broken at its blanks into lines no wider than `width` pixels (a word longer than that
// keeps a line of its own).
QString brokenIntoLines(const QFontMetrics& fm, const QString& text, int width) {
    QStringList lines;
    QString line;
    // Runs of blanks collapse into one, since empty parts are skipped and words are joined again
    // with a single blank.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // An empty line accepts its first word whatever its width, so no blank line is produced.
        // With a width of 100, words of 60, 30 and 50 and blanks of 5, the first two make 95 and
        // stay together, while the third would make 150 and starts a new line. Measuring with
        // TextShowMnemonic leaves out the ampersand that marks a shortcut.
        if (!line.isEmpty() && fm.size(Qt::TextShowMnemonic, longer).width() > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty()) lines << line;
    return lines.join(QLatin1Char('\n'));
}

// `text` with every word wider than `width` pixels made breakable after each of its characters
// (a zero-width space), so that a wrapped label shows the whole word over several lines.
QString breakableWords(const QFontMetrics& fm, const QString& text, int width) {
    QString out;
    QString word;
    // Moves the collected word to the output, split up only if it is too wide, and empties it for
    // the next one.
    const auto flush = [&] {
        if (fm.horizontalAdvance(word) <= width) {
            out += word;
        } else {
            for (qsizetype i = 0; i < word.size(); ++i) {
                out += word[i];
                // No break goes between the two halves of a surrogate pair, which would destroy
                // the character, and none follows the last character. A wide word of four plain
                // characters thus gets three break points.
                if (!word[i].isHighSurrogate() && i + 1 < word.size()) out += QChar(0x200B);
            }
        }
        word.clear();
    };
    for (QChar c : text) {
        if (c.isSpace()) {
            flush();
            out += c;
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to trigger the flush, so it is written out here.
    flush();
    return out;
}

// Room kept between a panel's texts and its right edge, as the message labels keep it.
constexpr int kRightMarginTwips = 55;

// An OleColor holds red in its lowest byte and a QRgb holds blue there, so the shadow code must
// convert on the way in and out. For example 0x0000FF is pure red as an OleColor and becomes
// qRgb(255, 0, 0).
Ui::OleColor oleOf(QRgb px) { return Ui::RGB(qRed(px), qGreen(px), qBlue(px)); }
QRgb rgbOf(Ui::OleColor c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

void checkIntensity(int intensity) {
    if (!Balloon::intensityInRange(intensity)) VBA::Raise(VBA::errOverflow);
}

} // namespace

msgFrm::msgFrm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool) {
    setObjectName(QStringLiteral("msgFrm"));
    TwipsX = Ui::TwipsPerPixel;
    TwipsY = Ui::TwipsPerPixel;
    setFocusPolicy(Qt::StrongFocus);
    resize(Balloon::toPixels(Balloon::DesignWidth, TwipsX), Balloon::toPixels(Balloon::DesignHeight, TwipsY));
    m_surface = QImage(size(), QImage::Format_RGB32);
    m_surface.fill(Ui::toQColor(Balloon::BackColor));

    // Left, top, width and height in twips. Only the height lasts until a panel is used: prepare
    // sets the other three from the window's size.
    const int places[3][4] = {{90, 510, 4695, 2310}, {105, 495, 4680, 2310}, {105, 510, 4680, 2310}};
    for (int i = 0; i < 3; ++i) {
        F1[i] = new QFrame(this);
        F1[i]->setObjectName(QStringLiteral("F1_%1").arg(i));
        F1[i]->setFrameShape(QFrame::NoFrame);
        setBack(F1[i], Balloon::PanelColor);
        Ui::Move(F1[i], places[i][0], places[i][1], places[i][2], places[i][3]);
        F1[i]->hide();
    }

    P1 = picture(F1[0], "P1", 45, 30);
    LblTitle = label(F1[0], "LblTitle", QStringLiteral("This is the Title"), 375, 45, 4215, 225, true);
    lblmsg = label(F1[0], "lblmsg", QStringLiteral("This is the message box text. "), 75, 450, 4125, 195);
    Check1 = checkBox(F1[0], "Check1", QStringLiteral("Check1"), 90, 1635, 4470, 255);
    const int cmdPlaces[3][2] = {{0, 1920}, {1815, 1935}, {3495, 1935}};
    for (int i = 0; i < 3; ++i) {
        cmd1[i] = button(F1[0], QStringLiteral("cmd1_%1").arg(i), QString(), cmdPlaces[i][0], cmdPlaces[i][1], 1200, 375);
        cmd1[i]->hide();
        // The index is captured by value because the loop variable is gone when the click comes.
        // The code is read from the button's tag at that moment, so SetupButtons must have stored
        // it before the window is shown.
        connect(cmd1[i], &QPushButton::clicked, this, [this, i] {
            Ui::Guard([&] {
                ResultCode = qint16(Ui::Tag(cmd1[i]).toInt());
                finishModal();
            });
        });
    }

    iPic = picture(F1[1], "iPic", 45, 30);
    iTitle = label(F1[1], "iTitle", QStringLiteral("This is the Title"), 375, 45, 4215, 225, true);
    iMsg = label(F1[1], "iMsg", QStringLiteral("This is the message box text. "), 75, 465, 4530, 195);
    iTxt = new QLineEdit(QStringLiteral("Text1"), F1[1]);
    iTxt->setObjectName(QStringLiteral("iTxt"));
    Ui::Move(iTxt, 75, 1485, 4545, 315);
    iCmd[0] = button(F1[1], QStringLiteral("iCmd_0"), QStringLiteral("Cancel"), 2730, 1860, 915, 360);
    iCmd[1] = button(F1[1], QStringLiteral("iCmd_1"), QStringLiteral("OK"), 3690, 1860, 915, 360);
    connect(iCmd[0], &QPushButton::clicked, this, [this] {
        // Marks Cancel, which input_box turns into a null string; OK stores 0 instead.
        ResultCode = -1;
        finishModal();
    });
    connect(iCmd[1], &QPushButton::clicked, this, [this] {
        ResultCode = 0;
        if (!iTxt->text().isEmpty()) finishModal();
    });
    Check2 = checkBox(F1[1], "Check2", QStringLiteral("Check2"), 60, 1830, 2595, 465);

    aPic = picture(F1[2], "aPic", 45, 30);
    aTitle = label(F1[2], "aTitle", QStringLiteral("Auto Timed Msgbox"), 420, 45, 3855, 225, true);
    aMsg = label(F1[2], "aMsg", QStringLiteral("This message will automatcally close in "), 75, 465, 4530, 195);
    command1 = picture(F1[2], "command1", 4380, 45);
    // Without tracking, moves arrive only while a mouse button is held. The picture needs them to
    // show its highlight and the panel needs them to take it away again.
    command1->setMouseTracking(true);
    F1[2]->setMouseTracking(true);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, [this] {
        // A QTimer repeats by default, so it is stopped before the window goes.
        Timer1->stop();
        close();
    });

    // Watched only now that every control the filter looks at exists.
    for (QWidget* w : {cmd1[0], cmd1[1], cmd1[2], iCmd[0], iCmd[1]}) w->installEventFilter(this);
    iTxt->installEventFilter(this);
    for (QWidget* watched : {static_cast<QWidget*>(F1[0]), static_cast<QWidget*>(F1[1]), static_cast<QWidget*>(F1[2]),
                             static_cast<QWidget*>(lblmsg), static_cast<QWidget*>(iMsg), static_cast<QWidget*>(command1)})
        watched->installEventFilter(this);
}

msgFrm::~msgFrm() {
    // Destroying the window while runModal is waiting must end that loop, or its caller would
    // never get control back. runModal then notices through its QPointer that the object is gone.
    if (m_loop) m_loop->quit();
}

// Tests isHidden rather than visibility, so a picture counts as shown even before its window is. A
// hidden picture gives 0 although m_tiles may still hold its earlier tile.
int msgFrm::tileOf(const QLabel* picture) const { return picture->isHidden() ? 0 : m_tiles.value(picture, 0); }

void msgFrm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_surface);
}

// Takes the height in pixels. The surface is replaced by a blank one of the new size, which
// discards what was painted, so this must come before DrawBalloon and after the width is final.
void msgFrm::sizeClient(int heightPx) {
    resize(width(), heightPx);
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(Ui::toQColor(Balloon::BackColor));
    m_surface = grown;
}

void msgFrm::growLabel(QLabel* lb, int widthTwips) {
    lb->setWordWrap(true);
    const int w = Balloon::toPixels(widthTwips, TwipsX);
    // The label's own text is changed: over-wide words now contain zero-width spaces, so text() no
    // longer equals the prompt that was passed in.
    lb->setText(breakableWords(lb->fontMetrics(), lb->text(), w));
    int h = lb->heightForWidth(w);
    // heightForWidth gives a negative value when the height does not depend on the width; the size
    // hint then serves instead.
    if (h < 0) h = lb->sizeHint().height();
    lb->setGeometry(lb->x(), lb->y(), w, h);
}

// The test is against the label's present width, and a title that passes keeps its geometry and
// returns 0. The height can't shrink, so callers may add the result directly: a title growing from
// 15 to 28 pixels returns 13, which at 15 twips a pixel moves the message down by 195 twips.
int msgFrm::wrapTitle(QLabel* title, int widthPx) {
    if (title->sizeHint().width() <= title->width()) return 0;
    const int before = title->height();
    title->setWordWrap(true);
    title->setGeometry(title->x(), title->y(), widthPx, qMax(before, title->heightForWidth(widthPx)));
    return title->height() - before;
}

void msgFrm::wrapCheckBox(QCheckBox* box, const QString& caption, int widthPx) {
    box->setText(caption);
    if (box->sizeHint().width() > widthPx) {
        // The indicator and its spacing are what the box needs beyond its text.
        const int indicator = box->sizeHint().width() - box->fontMetrics().size(Qt::TextShowMnemonic, caption).width();
        box->setText(brokenIntoLines(box->fontMetrics(), caption, widthPx - indicator));
    }
    const QSize need = box->sizeHint();
    // The width is cut back to widthPx unless the text itself needs more, as one long word can. A
    // box of 298 with a limit of 250 and a need of 240 becomes 250; with a need of 270 it becomes
    // 270. The height only grows.
    box->resize(qMin(qMax(box->width(), need.width()), qMax(widthPx, need.width())), qMax(box->height(), need.height()));
}

// Measuring writes the captions onto the buttons, so this changes cmd1 as well as returning a
// width. Places without a caption are skipped and don't count.
int msgFrm::buttonWidth(int flags, const QString& b1, const QString& b2, const QString& b3) {
    const Balloon::ButtonSet set = Balloon::buttonSet(flags, b1, b2, b3);
    int widest = Balloon::DesignButtonWidth;
    for (int i = 0; i < 3; ++i) {
        if (set.captions[i].isEmpty()) continue;
        cmd1[i]->setText(set.captions[i]);
        widest = qMax(widest, Ui::pxToTwips(Ui::TextBoxNeeded(cmd1[i]).width()));
    }
    return widest;
}

void msgFrm::widenForPanel(int panelTwips) {
    const int panelPx = Balloon::toPixels(panelTwips, TwipsX);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // The extra 30 pixels are those prepare leaves between the window's width and the panel's. The
    // screen's limit wins, so the panel can still end up narrower than asked, and SetupButtons has
    // to check the fit again.
    const int wanted = qMin(panelPx + 30, s->availableGeometry().width());
    if (wanted > width()) resize(wanted, height());
}

// Takes the panel's width from the window, so any widening must be done first. It also sets
// BalloonColor, which the painters and setStripIcon read later.
void msgFrm::prepare(Ui::OleColor color, int Intensity, int panel) {
    BalloonColor = color;
    // Kept for the repaint after a drag, which has no other access to the intensity. Zero is not
    // stored, since intensityFromTag reads an empty tag as 0.
    if (Intensity != 0) tagText = QString::number(Intensity);
    setBack(F1[panel], BalloonColor);
    F1[panel]->setGeometry(8, 30, width() - 30, F1[panel]->height());
    F1[panel]->show();
}

// ---- the timed balloon ----

QString msgFrm::MsgAuto_box(const QString& mPrompt, int mFlags, const QString& mCaption, int nTime, bool NoPointer,
                            Ui::OleColor mColor, double x, double y, int Intensity) {
    checkIntensity(Intensity);
    // 32 seconds give 32000 and pass, 33 give 33000 and do not. This check comes before the one
    // for negative values, so -33 raises the overflow error and -5 the invalid value error.
    if (nTime * 1000 > 32767 || nTime * 1000 < -32768) VBA::Raise(VBA::errOverflow);
    if (nTime < 0) VBA::Raise(errInvalidPropertyValue);
    aTitle->setText(mCaption);
    aMsg->setText(mPrompt);
    prepare(mColor, Intensity, 2);
    QFrame* panel = F1[2];
    // The close picture is moved to the panel's right edge first, because the title's wrapping
    // width is measured up to it.
    Ui::setTop(command1, Ui::Top(aPic));
    Ui::setLeft(command1, TwipsX * panel->width() - Ui::Width(command1) - 50);
    // A long title takes the room up to the close button and wraps there, the message moving
    // down by the lines it added.
    const int titleGrew = wrapTitle(aTitle, command1->x() - aTitle->x() - 4);
    Ui::setTop(aMsg, Ui::Top(aMsg) + titleGrew * TwipsY);
    growLabel(aMsg, TwipsX * panel->width() - 130);
    const int panelH = Balloon::toPixels(Ui::Top(aMsg) + aMsg->height() * TwipsY + 300, TwipsY);
    panel->resize(panel->width(), panelH);
    // The panel starts 30 pixels down and the body ends about 33 above the window's bottom. A
    // panel of 100 gives a window of 170 with the body ending near 137, just below the panel's end
    // at 130.
    sizeClient(panel->y() + panelH + 40);
    DrawBalloon(NoPointer, x, y, Intensity);
    SetDisplayIcon(mFlags, 2);
    setStripIcon(command1, 9);
    // Changing a window flag hides a window that is already visible, so this comes before show().
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Closing destroys the object, so a window used for this method must have been created with
    // new and have no other owner. The modal methods do not set this.
    setAttribute(Qt::WA_DeleteOnClose);
    show();
    Timer1->setInterval(nTime * 1000);
    // A zero interval would fire as soon as the event loop runs, so for 0 the timer is left
    // stopped.
    if (nTime > 0) Timer1->start();
    return QString();
}

void msgFrm::onCloseButtonEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        // The tag "1" records that the highlighted tile is showing, so a stream of move events
        // does not build the same pixmap again. The panel's branch in eventFilter clears it.
        if (Ui::Tag(command1) != QLatin1String("1")) {
            setStripIcon(command1, 10);
            Ui::setTag(command1, QStringLiteral("1"));
        }
        break;
    case QEvent::MouseButtonPress: setStripIcon(command1, 11); break;
    case QEvent::MouseButtonRelease: {
        setStripIcon(command1, 10);
        const auto* me = static_cast<QMouseEvent*>(e);
        // The picture keeps receiving the mouse while the button is down, even outside its bounds,
        // so the position is tested: dragging off before releasing cancels the close.
        if (me->button() == Qt::LeftButton && command1->rect().contains(me->position().toPoint())) {
            Timer1->stop();
            close();
        }
        break;
    }
    default: break;
    }
}

// ---- message box and input box ----

int msgFrm::msg_Box(const QString& mPrompt, int mFlags, const QString& mCaption, bool NoPointer,
                    const QString& CheckboxTxt, const QString& Btn1, const QString& Btn2, const QString& Btn3,
                    Ui::OleColor mColor, double x, double y, int Intensity) {
    checkIntensity(Intensity);
    LblTitle->setText(mCaption);
    lblmsg->setText(mPrompt);
    // Buttons too wide for their places widen the window first: everything else follows its width.
    {
        const Balloon::ButtonSet set = Balloon::buttonSet(mFlags, Btn1, Btn2, Btn3);
        const int w = buttonWidth(mFlags, Btn1, Btn2, Btn3);
        const int panelTwips = TwipsX * (width() - 30);
        // A scratch copy for testing the fit. The buttons themselves are placed by SetupButtons,
        // once the panel has its final size.
        int lefts[3] = {Ui::Left(cmd1[0]), Ui::Left(cmd1[1]), Ui::Left(cmd1[2])};
        Balloon::placeButtons(set.count, panelTwips, w, lefts);
        if (!Balloon::placesFit(set.count, panelTwips, w, lefts)) widenForPanel(Balloon::rowWidth(set.count, w));
    }
    // A colour of 0 means the default here and in input_box, so pure black can't be asked for.
    prepare(mColor ? mColor : Balloon::DefaultColor, Intensity, 0);
    QFrame* panel = F1[0];
    const int textRight = panel->width() - Balloon::toPixels(kRightMarginTwips, TwipsX);
    const int titleGrew = wrapTitle(LblTitle, textRight - LblTitle->x());
    Ui::setTop(lblmsg, Ui::Top(lblmsg) + titleGrew * TwipsY);
    growLabel(lblmsg, TwipsX * panel->width() - 130);
    int checkGrew = 0;
    if (!CheckboxTxt.isEmpty()) {
        // The constructor gave the box the standard panel colour; it has to match the colour
        // chosen for this call.
        setBack(Check1, BalloonColor);
        Ui::setTop(Check1, Ui::Top(lblmsg) + lblmsg->height() * TwipsY + 70);
        Ui::setLeft(Check1, Ui::Left(lblmsg));
        const int designHeight = Check1->height();
        wrapCheckBox(Check1, CheckboxTxt, textRight - Check1->x());
        checkGrew = Check1->height() - designHeight;
        Check1->show();
    }
    // The 900 twips below the message hold a check box of the designed height (from 70 to 325) and
    // the buttons (from 425 to 800, with 100 left beneath). Only what the check box grew beyond
    // that height is added, and it is already in pixels.
    const int panelH = Balloon::toPixels(lblmsg->height() * TwipsY + Ui::Top(lblmsg) + 900, TwipsY) + checkGrew;
    panel->resize(panel->width(), panelH);
    sizeClient(panelH + 65);
    DrawBalloon(NoPointer, x, y, Intensity);
    SetupButtons(mFlags, Btn1, Btn2, Btn3);
    SetDisplayIcon(mFlags, 0);
    SetDefaultButton(mFlags);
    // False means this object no longer exists, so the method must return without touching any
    // member.
    if (!runModal()) return 0;
    // A ticked box turns a code of 6 into 106, so the caller has to take off 100 before comparing
    // codes.
    if (Check1->isChecked()) ResultCode += 100;
    hide();
    return ResultCode;
}

QString msgFrm::input_box(const QString& mPrompt, int mFlags, const QString& mCaption, const QString& DefaultText,
                          bool NoPointer, const QString& CheckboxTxt, Ui::OleColor mColor, double x, double y,
                          int Intensity) {
    checkIntensity(Intensity);
    iTitle->setText(mCaption);
    iMsg->setText(mPrompt);
    prepare(mColor ? mColor : Balloon::DefaultColor, Intensity, 1);
    QFrame* panel = F1[1];
    const int titleGrew = wrapTitle(iTitle, panel->width() - Balloon::toPixels(kRightMarginTwips, TwipsX) - iTitle->x());
    Ui::setTop(iMsg, Ui::Top(iMsg) + titleGrew * TwipsY);
    growLabel(iMsg, TwipsX * panel->width() - 130);
    const int msgBottom = Ui::Top(iMsg) + iMsg->height() * TwipsY;
    Ui::Move(iTxt, Ui::Left(iMsg), msgBottom + 300, iMsg->width() * TwipsX);
    const int cmdTop = Ui::Top(iTxt) + Ui::Height(iTxt) + 70;
    // Unlike the message box, each button gets its own width. The widths must be settled first, as
    // the row is built from the right: OK against the text box's right edge, then Cancel 70 twips
    // to its left.
    for (QPushButton* b : iCmd) Ui::setWidth(b, qMax(Ui::Width(b), Ui::pxToTwips(Ui::TextBoxNeeded(b).width())));
    Ui::Move(iCmd[1], Ui::Left(iTxt) + Ui::Width(iTxt) - Ui::Width(iCmd[1]), cmdTop);
    Ui::Move(iCmd[0], Ui::Left(iCmd[1]) - Ui::Width(iCmd[0]) - 70, cmdTop);
    int bottom = Ui::Top(iCmd[0]) + Ui::Height(iCmd[0]);
    if (!CheckboxTxt.isEmpty()) {
        // Left of the buttons, on as many lines as its caption needs there.
        setBack(Check2, BalloonColor);
        Ui::Move(Check2, Ui::Left(iTxt), Ui::Top(iTxt) + Ui::Height(iTxt) + 70,
                 Ui::Left(iCmd[0]) - Ui::Left(Check2) - 10, Ui::Height(Check2));
        wrapCheckBox(Check2, CheckboxTxt, Check2->width());
        Check2->show();
        // The panel must reach below whichever ends lower, the buttons or a check box whose
        // caption took several lines.
        bottom = qMax(bottom, Ui::Top(Check2) + Ui::Height(Check2));
    }
    const int panelH = Balloon::toPixels(bottom + 115, TwipsY);
    panel->resize(panel->width(), panelH);
    sizeClient(panelH + 65);
    iTxt->setText(DefaultText);
    DrawBalloon(NoPointer, x, y, Intensity);
    SetDisplayIcon(mFlags, 1);
    if (!runModal()) return QString();
    if (Check2->isChecked()) iTxt->setText(iTxt->text() + QChar(0x00AC));
    hide();
    return ResultCode == -1 ? QString() : iTxt->text();
}

int msgFrm::MsgBox(const QString& mPrompt, int mFlags, const QString& mCaption, bool NoPointer,
                   const QString& CheckboxTxt, const QString& Btn1, const QString& Btn2, const QString& Btn3,
                   Ui::OleColor mColor, double x, double y, int Intensity) {
    auto w = std::make_unique<msgFrm>();
    return w->msg_Box(mPrompt, mFlags, mCaption, NoPointer, CheckboxTxt, Btn1, Btn2, Btn3, mColor, x, y, Intensity);
}

QString msgFrm::InputBox(const QString& mPrompt, int mFlags, const QString& mCaption, const QString& DefaultText,
                         bool NoPointer, const QString& CheckboxTxt, Ui::OleColor mColor, double x, double y,
                         int Intensity) {
    auto w = std::make_unique<msgFrm>();
    return w->input_box(mPrompt, mFlags, mCaption, DefaultText, NoPointer, CheckboxTxt, mColor, x, y, Intensity);
}

// The loop lives on this method's stack, so m_loop must be cleared before returning, or a later
// close would call quit on a dead object. The QPointer is tested first because after destruction
// even m_loop may not be written.
bool msgFrm::runModal() {
    QEventLoop loop;
    m_loop = &loop;
    QPointer<msgFrm> alive(this);
    // Modality has to be set before the window is shown to take effect.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    focusDefault();
    loop.exec();
    if (!alive) return false;   // destroyed while open
    m_loop = nullptr;
    return true;
}

// Hides rather than closes, so the window and its controls survive for the caller to read the
// ticked box and the text. The click handlers store ResultCode before calling this.
void msgFrm::finishModal() {
    hide();
    if (m_loop) m_loop->quit();
}

void msgFrm::SetupButtons(int flags, const QString& b1, const QString& b2, const QString& b3) {
    // The buttons hang from the panel's bottom edge, 100 twips above it, so the panel must already
    // have its final height.
    for (QPushButton* b : cmd1) Ui::setTop(b, TwipsY * F1[0]->height() - Ui::Height(b) - 100);
    const Balloon::ButtonSet set = Balloon::buttonSet(flags, b1, b2, b3);
    for (int i = 0; i < 3; ++i) {
        if (set.captions[i].isEmpty()) continue;
        cmd1[i]->setText(set.captions[i]);
        cmd1[i]->show();
        // The click handler turns this tag back into ResultCode.
        Ui::setTag(cmd1[i], QString::number(set.codes[i]));
    }
    // Long captions make every button as wide as the widest; the designed places hold while
    // they keep the buttons apart, else the buttons stand in a centred row.
    const int w = buttonWidth(flags, b1, b2, b3);
    for (QPushButton* b : cmd1) Ui::setWidth(b, w);
    const int panelWidth = TwipsX * F1[0]->width();
    int lefts[3] = {Ui::Left(cmd1[0]), Ui::Left(cmd1[1]), Ui::Left(cmd1[2])};
    Balloon::placeButtons(set.count, panelWidth, w, lefts);
    if (!Balloon::placesFit(set.count, panelWidth, w, lefts)) Balloon::placeRow(set.count, panelWidth, w, lefts);
    for (int i = 0; i < 3; ++i) Ui::setLeft(cmd1[i], lefts[i]);
}

// Counts from 1, so 2 stands for cmd1[1]; focusDefault gives the focus to the window itself when
// it is 0.
void msgFrm::SetDefaultButton(int flags) { DefaultButton = Balloon::defaultButton(flags, DefaultButton); }

// ---- shape and paint ----

void msgFrm::DrawBalloon(bool NoPointer, double x, double y, int Inty) {
    checkIntensity(Inty);
    QRegion shadow, body, pointer;
    if (NoPointer) {
        Ui::CentreOnScreen(*this);
        m_style = 0;
        shadow = n_GetShadowRect(Inty);
        body = n_GetMainRect();
    } else {
        const int style = GetPointerStyle(x, y);
        shadow = n_GetShadowRect(Inty);
        body = n_GetMainRect();
        pointer = n_SetPointer(style);
    }
    setMask(body.united(shadow).united(pointer));
    update();
}

int msgFrm::GetPointerStyle(double x, double y) {
    // One zero replaces both coordinates: (300, 0) uses the cursor's position and drops the 300.
    if (x == 0 || y == 0) {
        const QPoint c = QCursor::pos();
        x = c.x();
        y = c.y();
    }
    const QScreen* s = QGuiApplication::primaryScreen();
    const Balloon::Placement p = Balloon::placeFor(x, y, s->size(), size());
    move(p.topLeft);
    m_style = p.style;
    return p.style;
}

// Takes screen coordinates and returns an image as large as the rectangle. Whatever is off the
// screen or can't be read keeps the back colour, so callers may index every pixel without
// checking.
QImage msgFrm::beneath(const QRect& r) const {
    QImage img(r.size(), QImage::Format_RGB32);
    img.fill(Ui::toQColor(Balloon::BackColor));
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return img;
    QScreen* s = QGuiApplication::screenAt(r.center());
    if (!s) s = QGuiApplication::primaryScreen();
    const QRect visible = r.intersected(s->geometry());
    if (visible.isEmpty()) return img;
    // The grab counts from the screen's own corner: on a screen starting at x 1920, a visible part
    // at 2000 is read from 80.
    const QPixmap shot = s->grabWindow(0, visible.x() - s->geometry().x(), visible.y() - s->geometry().y(),
                                       visible.width(), visible.height());
    if (shot.isNull()) return img;
    QPainter p(&img);
    // Shifts the grab to its place in the rectangle: if that starts at -20 and the visible part at
    // 0, the pixels go to x 20.
    p.drawPixmap(visible.topLeft() - r.topLeft(), shot);
    return img;
}

QRegion msgFrm::n_GetShadowRect(int Inty) {
    const int W = width(), H = height();
    const QImage under = beneath(QRect(pos(), size()));
    int level = 0;
    for (int i = Balloon::ShadowSteps - 1; i >= 0; --i) {
        if (i % 2 == 1) level += 20;
        auto shade = [&](int px, int py) {
            if (px < 0 || py < 0 || px >= W || py >= H) return;
            // Shades the untouched screen pixel, not the surface, so the corner that both strokes
            // of a line cross is not darkened twice.
            m_surface.setPixel(px, py, rgbOf(Balloon::ShadeColor(oleOf(under.pixel(px, py)), 0, level, Inty)));
        };
        for (int px = i + 5; px <= W - 5 - i; ++px) shade(px, H - 23 - i);
        for (int py = i + 23; py <= H - 23 - i; ++py) shade(W - 5 - i, py);
    }
    return Balloon::shadowRegion(size());
}

QRegion msgFrm::n_GetMainRect() {
    const int W = width(), H = height();
    MainRgn = Balloon::bodyRegion(size());
    QPainter p(&m_surface);
    p.setClipRegion(MainRgn);
    // Fills the whole mask region first, so edge pixels that the rounded rectangle misses come out
    // dark grey and not as leftovers of the surface.
    p.fillRect(m_surface.rect(), QColor(70, 70, 70));
    p.setClipping(false);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.setBrush(Ui::toQColor(BalloonColor));
    p.drawRoundedRect(QRect(0, 20, W - 15 - 1, H - 33 - 20 - 1), 12, 12);
    return MainRgn;
}

QRegion msgFrm::n_SetPointer(int idx) {
    const QPolygon outer = Balloon::pointerOuter(idx, size());
    // With no outline for the style, nothing is painted and the empty region adds nothing to the
    // mask.
    if (outer.isEmpty()) return PointerRgn = QRegion();
    QPainter p(&m_surface);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(outer, Qt::OddEvenFill);
    PointerRgn = QRegion(outer, Qt::OddEvenFill);
    // The smaller inner triangle is painted over the black one, which leaves a black edge around
    // the pointer.
    p.setBrush(Ui::toQColor(BalloonColor));
    p.drawPolygon(Balloon::pointerInner(idx, size()), Qt::OddEvenFill);
    return PointerRgn;
}

void msgFrm::n_RefreshShadow(int Inty) {
    checkIntensity(Inty);
    const QRegion shadow = n_GetShadowRect(Inty);
    const QRegion body = n_GetMainRect();
    setMask(shadow.united(body));
    update();
}

void msgFrm::SetDisplayIcon(int flags, int ID) {
    QLabel* pics[3] = {P1, iPic, aPic};
    QLabel* titles[3] = {LblTitle, iTitle, aTitle};
    QLabel* msgs[3] = {lblmsg, iMsg, aMsg};
    QLabel* pic = pics[ID];
    const int tile = Balloon::tileForFlags(flags);
    if (tile) {
        setStripIcon(pic, tile);
        pic->show();
    } else {
        pic->hide();
        // Without an icon the title moves left to line up with the message, for example from 375
        // to 75 twips in the message box. It was wrapped for the narrower room beside an icon, so
        // it still fits.
        titles[ID]->move(msgs[ID]->x(), titles[ID]->y());
    }
}

// The tile is made with BalloonColor, so prepare must have set that first.
void msgFrm::setStripIcon(QLabel* control, int tile) {
    control->setPixmap(stripTile(tile, BalloonColor));
    m_tiles[control] = tile;
}

int msgFrm::intensityFromTag() const { return tagText.isEmpty() ? 0 : tagText.toInt(); }

// ---- focus, dragging, closing ----

void msgFrm::focusDefault() {
    if (!F1[1]->isHidden()) iTxt->setFocus(Qt::ActiveWindowFocusReason);
    if (!F1[0]->isHidden()) {
        // DefaultButton counts from 1 while cmd1 counts from 0.
        if (DefaultButton > 0) cmd1[DefaultButton - 1]->setFocus(Qt::ActiveWindowFocusReason);
        else setFocus(Qt::ActiveWindowFocusReason);
    }
    // Also while the window is not yet active (no focus event comes then).
    showEnterButton();
}

bool msgFrm::event(QEvent* e) {
    const bool r = QWidget::event(e);
    // Each activation puts the focus back on the default control, even if the user had moved it
    // before switching away.
    if (e->type() == QEvent::WindowActivate) focusDefault();
    return r;
}

QPushButton* msgFrm::enterButton() const {
    // focusWidget remembers the child chosen in this window even while another window is active,
    // so the result is right before activation too.
    QWidget* f = focusWidget();
    if (!f || !isAncestorOf(f)) return nullptr;
    if (f == iTxt) return iCmd[1];
    for (QPushButton* b : {cmd1[0], cmd1[1], cmd1[2], iCmd[0], iCmd[1]})
        if (b == f) return b;
    return nullptr;
}

void msgFrm::showEnterButton() {
    QPushButton* chosen = enterButton();
    // Clearing the others leaves at most one button drawn as default.
    for (QPushButton* b : {cmd1[0], cmd1[1], cmd1[2], iCmd[0], iCmd[1]}) b->setDefault(b == chosen);
}

void msgFrm::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    showEnterButton();
}

void msgFrm::keyPressEvent(QKeyEvent* e) {
    if (!F1[2]->isHidden()) return QWidget::keyPressEvent(e);
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button presses itself; the input box's text presses OK.
        if (QPushButton* b = enterButton()) b->click();
        return;
    case Qt::Key_Escape:
        if (!F1[1]->isHidden()) {
            iCmd[0]->click();
            return;
        }
        for (QPushButton* b : cmd1) {
            // Cancel is recognised by its exact caption, so a changed or translated caption stops
            // Escape from working. Without such a button the key is swallowed and the box stays
            // open.
            if (!b->isHidden() && b->text() == QLatin1String("Cancel")) {
                b->click();
                return;
            }
        }
        return;
    default: QWidget::keyPressEvent(e);
    }
}

// Returns false on every path: it only observes, and the watched widget still handles the event
// itself.
bool msgFrm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn) {
        showEnterButton();
        if (watched != F1[0] && watched != F1[1] && watched != F1[2] && watched != lblmsg && watched != iMsg &&
            watched != command1)
            return false;
    }
    if (watched == command1) {
        onCloseButtonEvent(e);
        return false;
    }
    if (watched == F1[2] && e->type() == QEvent::MouseMove && Ui::Tag(command1) == QLatin1String("1")) {
        setStripIcon(command1, 9);
        Ui::setTag(command1, QString());
        return false;
    }
    // The timed balloon can't be dragged, so its events end here.
    if (!F1[2]->isHidden()) return false;
    if (watched == F1[0] || watched == F1[1] || watched == lblmsg || watched == iMsg) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            const auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) beginDrag(me->globalPosition().toPoint());
            break;
        }
        case QEvent::MouseMove: {
            const auto* me = static_cast<QMouseEvent*>(e);
            if (me->buttons() & Qt::LeftButton) {
                // Starts the drag here if the press was not seen, since dragTo needs the offset
                // that beginDrag stores.
                if (!m_dragging) beginDrag(me->globalPosition().toPoint());
                dragTo(me->globalPosition().toPoint());
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (m_dragging) endDrag();
            break;
        default: break;
        }
    }
    return false;
}

void msgFrm::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && F1[2]->isHidden()) beginDrag(e->globalPosition().toPoint());
}

void msgFrm::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging && (e->buttons() & Qt::LeftButton)) dragTo(e->globalPosition().toPoint());
}

void msgFrm::mouseReleaseEvent(QMouseEvent*) {
    if (m_dragging) endDrag();
}

void msgFrm::beginDrag(const QPoint& globalPos) {
    Ui::Guard([&] {
        const int W = width(), H = height();
        // Drops shadow and pointer from the mask while dragging. The shadow was shaded from the
        // screen at the old place and would be wrong elsewhere.
        setMask(n_GetMainRect());
        QPainter p(&m_surface);
        p.setPen(Qt::black);
        p.drawLine(5, 20, W - 5, 20);
        p.drawLine(5, H - 25, W - 5, H - 25);
        p.end();
        update();
        m_dragging = true;
        // Keeps the grabbed point under the mouse: a press at (510, 320) on a window at (400, 300)
        // stores (110, 20), and moving to (610, 320) puts the window at (500, 300).
        m_dragOffset = globalPos - pos();
    });
}

void msgFrm::dragTo(const QPoint& globalPos) { move(globalPos - m_dragOffset); }

void msgFrm::endDrag() {
    // Cleared first, so that the same release passed on to a parent widget, or events handled
    // below, can't end the drag a second time.
    m_dragging = false;
    Ui::Guard([&] {
        // Lets pending moves and repaints happen before the screen is read again for the shadow at
        // the new position.
        QCoreApplication::processEvents();
        n_RefreshShadow(intensityFromTag());
    });
}

void msgFrm::closeEvent(QCloseEvent* e) {
    // Covers a modal window closed without one of its buttons: the waiting call returns with
    // ResultCode as it stood.
    if (m_loop) m_loop->quit();
    e->accept();
}

} // namespace vex_msg
