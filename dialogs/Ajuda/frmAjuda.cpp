/*
 * Shows a rich text file in a top-level window, lets the user format it and writes it back. A
 * toolbar key goes by name to Toolbar_ButtonClick, which runs the matching command under
 * Ui::Guard. Loading sets m_file once the text has been read, and that path is the one the save
 * key writes to. Formatting commands merge a small character format into the selection, or set the
 * paragraph's alignment. There is no layout manager on the window: resizeEvent places toolbar,
 * text box and status bar, and the first showEvent docks the window.
 */
#include "frmAjuda.h"
#include "Placement.h"
#include "AtomicFile.h"
#include "RtfCodec.h"
#include "Services.h"
#include "Twips.h"
#include "VbError.h"
#include "frmLogin.h"
#include <QAction>
#include <QGuiApplication>
#include <QFile>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>

namespace Ajuda {

namespace {

const QString kSource = QStringLiteral("Ajuda.frmAjuda");
// Applies to width and height alike; at 15 twips to the pixel it comes to 333 pixels.
constexpr int MinTwips = 5000;

// The toolbar pictures, by their image-list keys.
QIcon picture(const QString& key) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(13);
    // The font is shared between calls, so bold, italic and underline are set afresh, on or off,
    // before drawing.
    auto letter = [&](const QString& t, bool bold, bool italic, bool underline) {
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, t);
    };
    auto lines = [&](int a) {
        p.setPen(Qt::black);
        const int widths[4] = {12, 8, 12, 6};
        for (int i = 0; i < 4; ++i) {
            const int w = widths[i];
            const int x = a == 0 ? 2 : a == 1 ? 14 - w : (16 - w) / 2;
            p.drawLine(x, 3 + 3 * i, x + w - 1, 3 + 3 * i);
        }
    };
    if (key == QLatin1String("save")) {
        p.fillRect(2, 2, 12, 12, QColor(40, 70, 150));
        p.fillRect(4, 3, 8, 4, Qt::white);
        p.fillRect(5, 10, 6, 4, QColor(200, 200, 200));
    } else if (key == QLatin1String("bold")) letter(QStringLiteral("B"), true, false, false);
    else if (key == QLatin1String("italico")) letter(QStringLiteral("I"), false, true, false);
    else if (key == QLatin1String("underline")) letter(QStringLiteral("U"), false, false, true);
    else if (key == QLatin1String("left")) lines(0);
    else if (key == QLatin1String("right")) lines(1);
    else if (key == QLatin1String("centro")) lines(2);
    else if (key == QLatin1String("fontes")) letter(QStringLiteral("A"), true, false, false);
    else if (key == QLatin1String("cores")) {
        // Index bit 0 picks the column and bit 1 the row: i = 3 is drawn at (8, 8).
        const QColor cs[4] = {Qt::red, QColor(0, 160, 0), Qt::blue, QColor(240, 200, 0)};
        for (int i = 0; i < 4; ++i) p.fillRect(2 + (i % 2) * 6, 2 + (i / 2) * 6, 6, 6, cs[i]);
    }
    return QIcon(pm);
}

struct Key { const char* key; const char* picture; };
// The order here is the order on the toolbar. The first string serves as caption, object name and
// command, so it must match a comparison in Toolbar_ButtonClick exactly; the second must match one
// in picture(), or the icon stays blank.
constexpr Key kButtons[] = {{"Gravar", "save"},   {"Bold", "bold"},   {"Italico", "italico"},
                            {"UnderLine", "underline"}, {"Left", "left"}, {"Centro", "centro"},
                            {"Right", "right"}, {"Fonte", "fontes"}, {"Cores", "cores"}};

} // namespace

frmAjuda::frmAjuda(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmAjuda"));
    setWindowTitle(QStringLiteral("vex_Ajuda"));
    // Closing deletes the window, so it has to live on the heap with no other owner by then;
    // Mostra_Ajuda gives up its pointer for this reason.
    setAttribute(Qt::WA_DeleteOnClose);
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setIconSize(QSize(16, 16));
    for (const Key& k : kButtons) {
        QAction* a = Toolbar->addAction(picture(QString::fromLatin1(k.picture)), QString::fromLatin1(k.key));
        a->setObjectName(QString::fromLatin1(k.key));
        const QString key = QString::fromLatin1(k.key);
        connect(a, &QAction::triggered, this, [this, key] { Toolbar_ButtonClick(key); });
    }
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusPanel1 = new QLabel(StatusBar);
    StatusPanel1->setObjectName(QStringLiteral("Panel1"));
    // The width of the text is ignored in the status bar's layout, so a long path cannot claim
    // more room than there is.
    StatusPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar->addWidget(StatusPanel1, 1);
    Texto = new QTextEdit(this);
    Texto->setObjectName(QStringLiteral("Texto"));
    Texto->setAcceptRichText(true);
    setMinimumSize(Ui::twipsToPx(MinTwips), Ui::twipsToPx(MinTwips));
    resize(Ui::twipsToPx(6585), Ui::twipsToPx(5115));
}

// Needed before a save that asks for the password: while unset, the digest is an empty array,
// which equals no SHA-256 result, so no entry would be accepted.
void frmAjuda::setPassword(const QString& password) { m_passwordDigest = frmLogin::digest(password); }

void frmAjuda::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The inner resize brings its own resize event, which does the placing, hence the early
    // return. It raises just the side that is short: 600 x 200 becomes 600 x 333.
    if (width() < Ui::twipsToPx(MinTwips) || height() < Ui::twipsToPx(MinTwips)) {
        resize(qMax(width(), Ui::twipsToPx(MinTwips)), qMax(height(), Ui::twipsToPx(MinTwips)));
        return;
    }
    // 28 and 23 pixels are the least heights; a style that asks for more gets it, and the text box
    // takes what remains between the bars.
    const int toolbarH = qMax(Ui::twipsToPx(420), Toolbar->sizeHint().height());
    const int statusH = qMax(Ui::twipsToPx(345), StatusBar->sizeHint().height());
    Toolbar->setGeometry(0, 0, width(), toolbarH);
    StatusBar->setGeometry(0, height() - statusH, width(), statusH);
    Texto->setGeometry(0, toolbarH, width(), height() - statusH - toolbarH);
    showPanelText();
}

void frmAjuda::showPanelText() {
    // Shortens the stored name, not the label's present text, so that widening the window brings
    // back the letters dropped earlier.
    const int room = qMax(20, width() - 16);
    StatusPanel1->setText(StatusPanel1->fontMetrics().elidedText(m_panelText, Qt::ElideMiddle, room));
}

void frmAjuda::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A window shown again after being hidden or minimised stays where the user put it.
    if (m_placed) return;
    m_placed = true;
    // At the screen's top right corner, frame included.
    const QRect s = Ui::AvailableArea(*this);
    // PlaceOnScreen is given the corner of the frame, so both side margins count in the width. The
    // sum uses x plus width because QRect::right() is one pixel less.
    const int frameW = width() + Ui::FrameMargins(*this).left() + Ui::FrameMargins(*this).right();
    Ui::PlaceOnScreen(*this, QPoint(s.x() + s.width() - frameW, s.y()));
}

void frmAjuda::AbrirFicheiro(const QString& NomeFicheiro) {
    // Leaves the window as it was, without an error; in a new window m_file stays empty and a
    // later save does nothing.
    if (NomeFicheiro.isEmpty() || !VBA::isRegularFile(NomeFicheiro)) return;
    QFile f(NomeFicheiro);
    if (!f.open(QIODevice::ReadOnly))
        VBA::Raise(VBA::errPermissionDenied, kSource, QStringLiteral("%1: %2").arg(NomeFicheiro, f.errorString()));
    if (f.size() > RtfLimits::MaxBytes) VBA::Raise(errInvalidFileFormat, kSource, QStringLiteral("Invalid file format (file too large)"));
    // The extra byte lets readRtf refuse a file that has grown past the limit since its size was
    // checked.
    const QByteArray bytes = f.read(RtfLimits::MaxBytes + 1);
    QTextDocument* doc = Texto->document();
    readRtf(bytes, *doc);   // leaves nothing to undo and the document unchanged
    // Set after readRtf, which may raise: a refused file never becomes the target of a save.
    m_panelText = NomeFicheiro;
    StatusPanel1->setToolTip(NomeFicheiro);
    showPanelText();
    m_file = NomeFicheiro;
    // Text without attributes of its own falls back on this font; family and size are kept.
    QFont base = Texto->document()->defaultFont();
    base.setBold(false);
    base.setItalic(false);
    base.setUnderline(false);
    doc->setDefaultFont(base);
}

void frmAjuda::SalvarFicheiro(const QString& NomeFicheiro) {
    if (NomeFicheiro.isEmpty()) return;   // nothing was loaded, so there is nowhere to save
    if (NecessitaPassword) {
        frmLogin login(this);
        login.setWindowModality(Qt::ApplicationModal);
        login.setDigest(m_passwordDigest);
        login.exec();
        // Cancelling and closing the prompt both end here, before the file is touched.
        if (!login.LoginSucceeded) return;
    }
    QString why;
    if (!VBA::writeFileAtomically(NomeFicheiro, writeRtf(*Texto->document()), &why))
        VBA::Raise(75, kSource, QStringLiteral("%1: %2").arg(NomeFicheiro, why));
}

// Switches an attribute on unless the whole selection has it already. With "Ajuda do" selected and
// just "do" bold, the first press makes the eight characters bold and the second clears them.
// Without a selection the format at the cursor decides, and the change applies to what is typed
// next.
template <class Test, class Set> void frmAjuda::toggle(Test isOn, Set set) {
    QTextCursor c = Texto->textCursor();
    bool allOn = true;
    if (!c.hasSelection()) {
        allOn = isOn(c.charFormat());
    } else {
        const int start = c.selectionStart(), end = c.selectionEnd();
        for (QTextBlock b = Texto->document()->findBlock(start); b.isValid() && b.position() <= end && allOn; b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Both ranges exclude their end, so fragments that merely touch the selection do
                // not count: for 6..8, a fragment covering 0..6 is skipped.
                if (f.position() + f.length() <= start || f.position() >= end) continue;
                if (!isOn(f.charFormat())) {
                    allOn = false;
                    break;
                }
            }
    }
    // Holds the one property being switched, so the merge leaves font, colour and the other
    // attributes alone.
    QTextCharFormat fmt;
    set(fmt, !allOn);
    Texto->mergeCurrentCharFormat(fmt);
}

void frmAjuda::TextoBold() {
    // Weights heavier than Bold count as bold too, and are switched off to Normal.
    toggle([](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; },
           [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
}
void frmAjuda::TextoItalico() {
    toggle([](const QTextCharFormat& f) { return f.fontItalic(); }, [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
}
void frmAjuda::textoUnderline() {
    toggle([](const QTextCharFormat& f) { return f.fontUnderline(); },
           [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
}

void frmAjuda::setAlignment(Qt::Alignment a) { Texto->setAlignment(a); }
void frmAjuda::textoLeft() { setAlignment(Qt::AlignLeft); }
void frmAjuda::textoRight() { setAlignment(Qt::AlignRight); }
void frmAjuda::textoCentro() { setAlignment(Qt::AlignHCenter); }

int frmAjuda::SelAlignment() const {
    // Tested by bits, since the value is a set of flags; justified text falls through to 0.
    const Qt::Alignment a = Texto->alignment();
    if (a & Qt::AlignRight) return 1;
    if (a & Qt::AlignHCenter) return 2;
    return 0;
}

void frmAjuda::TExtoFontes() {
    const auto chosen = Ui::Services::fontDialog().chooseFont(Texto->currentFont());
    if (!chosen) return;
    QTextCharFormat fmt;
    // Family and size are the parts taken from the dialog; its weight and slant are not. A font
    // sized in pixels reports a point size of -1, and then the text keeps its size.
    fmt.setFontFamilies({chosen->family()});
    if (chosen->pointSizeF() > 0) fmt.setFontPointSize(chosen->pointSizeF());
    Texto->mergeCurrentCharFormat(fmt);
}

void frmAjuda::textoCores() {
    const auto chosen = Ui::Services::colorDialog().chooseColor(Texto->textColor());
    if (!chosen) return;
    QTextCharFormat fmt;
    fmt.setForeground(*chosen);
    Texto->mergeCurrentCharFormat(fmt);
}

void frmAjuda::Toolbar_ButtonClick(const QString& key) {
    // Errors raised by a command, such as 75 from a failed save, end in a message box here instead
    // of passing through Qt's event loop. A key that matches nothing does nothing.
    Ui::Guard([&] {
        if (key == QLatin1String("Gravar")) SalvarFicheiro(m_file);
        else if (key == QLatin1String("Bold")) TextoBold();
        else if (key == QLatin1String("Italico")) TextoItalico();
        else if (key == QLatin1String("UnderLine")) textoUnderline();
        else if (key == QLatin1String("Left")) textoLeft();
        else if (key == QLatin1String("Centro")) textoCentro();
        else if (key == QLatin1String("Right")) textoRight();
        else if (key == QLatin1String("Fonte")) TExtoFontes();
        else if (key == QLatin1String("Cores")) textoCores();
    });
}

} // namespace Ajuda
