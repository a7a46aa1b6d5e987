/*
 * Builds one input control from three child boxes (line, multi-line, password), of which
 * layoutBoxes shows the one m_tipoCampo selects. eventFilter sees the boxes' events first and
 * passes them to the box handlers, which emit the control's own signals, filter number keys and
 * switch colour and number format with the focus. Text for the hidden multi-line box may wait in
 * m_multiText until multi() delivers it, so its content is read through multi() or boxText().
 * InitProperties sets defaults and ReadProperties loads saved values, with m_loading keeping
 * PropertyChanged quiet meanwhile.
 */
#include "vex_input.h"
#include "Format.h"
#include "Locale.h"
#include "Services.h"
#include "Twips.h"
#include "Validation.h"
#include "Variant.h"
#include "Win32.h"
#include "VbError.h"
#include <QApplication>
#include <QScopedValueRollback>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaType>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QTextOption>

namespace Vex_campo {

namespace {

const QString AppTitle = QStringLiteral("vex_input");
// In twips, 1/1440 inch each, so it has to go through twipsToPx before Qt gets it; at 96 dpi it
// comes to about 16.7 pixels.
constexpr int MinHeightTwips = 250;
constexpr int NoLimit = 32767;      // a line edit's own "no limit"

// The password box shows "*" for every character.
class PasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// A single-line box that can also draw the flat one-line border.
class LineBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // The margins keep the text clear of the line that paintEvent draws along the edge; switching
    // off restores empty margins. A repaint is asked for because the border is no part of the line
    // edit's own state.
    void setFlatBorder(bool on) {
        m_flatBorder = on;
        setTextMargins(on ? QMargins(2, 1, 2, 1) : QMargins());
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        // The base class paints first, so the border ends up on top of the background.
        QLineEdit::paintEvent(e);
        if (!m_flatBorder) return;
        QPainter p(this);
        p.setPen(palette().color(QPalette::Dark));
        // A one-pixel pen covers one column and one row more than the rectangle's size. In a 100
        // by 20 box the rectangle is 99 by 19, which puts the right edge on column 99 and the
        // bottom on row 19, the last ones inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    bool m_flatBorder = false;
};

// Late-bound callers hand currency properties plain numbers and texts.
void registerCurrencyConversions() {
    // The static initialiser runs once per process, at the first control built; later controls
    // skip it. Each converter is still looked up first, because Qt refuses a second one for the
    // same pair of types.
    static const bool done = [] {
        const QMetaType cur = QMetaType::fromType<VBA::Currency>();
        if (!QMetaType::hasRegisteredConverterFunction(QMetaType::fromType<double>(), cur))
            QMetaType::registerConverter<double, VBA::Currency>(&VBA::Currency::fromDouble);
        if (!QMetaType::hasRegisteredConverterFunction(QMetaType::fromType<int>(), cur))
            QMetaType::registerConverter<int, VBA::Currency>([](int v) { return VBA::Currency::fromLong(v); });
        if (!QMetaType::hasRegisteredConverterFunction(QMetaType::fromType<QString>(), cur))
            QMetaType::registerConverter<QString, VBA::Currency>([](const QString& s) {
                // Text without a parse result converts to a default currency value instead of
                // failing the conversion.
                return VBA::Locale::parseCurrency(s).value_or(VBA::Currency());
            });
        if (!QMetaType::hasRegisteredConverterFunction(cur, QMetaType::fromType<double>()))
            QMetaType::registerConverter<VBA::Currency, double>(&VBA::Currency::toDouble);
        return true;
    }();
    (void)done;
}

// The platform's key codes and shift state of a Qt key event.
short keyCode(const QKeyEvent* e) {
    // Letters and digits have the same value in Qt as in the platform's table, so they pass as
    // they are. The ranges are computed: keypad 5 gives 96 + 5 = 101 and F5 gives 112 + 4 = 116.
    const int k = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return short(k);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return short(keypad ? 96 + (k - Qt::Key_0) : k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return short(112 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    // Symbols depend on where they were typed: keypad keys have codes of their own, while on the
    // main block the code is that of the physical key, so "*" reports 56, the same as the digit 8.
    case Qt::Key_Asterisk: return keypad ? 106 : 56;
    case Qt::Key_Plus: return keypad ? 107 : 187;
    case Qt::Key_Minus: return keypad ? 109 : 189;
    case Qt::Key_Period: return keypad ? 110 : 190;
    case Qt::Key_Slash: return keypad ? 111 : 191;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Semicolon: return 186;
    case Qt::Key_Equal: return 187;
    case Qt::Key_QuoteLeft: return 192;
    case Qt::Key_BracketLeft: return 219;
    case Qt::Key_Backslash: return 220;
    case Qt::Key_BracketRight: return 221;
    case Qt::Key_Apostrophe: return 222;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    // A key without an entry keeps its value when below 256 and otherwise becomes 0, which boxKey
    // treats as a key with no code.
    default: return short(k < 256 ? k : 0);
    }
}

// Shift counts 1, Ctrl 2 and Alt 4, added up: Ctrl with Shift gives 3. That is why boxKey tests
// for == 2 to mean Ctrl alone and for & 2 to mean Ctrl with anything.
short shiftState(Qt::KeyboardModifiers m) {
    return short((m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0));
}

// Left counts 1, right 2 and middle 4. It takes a set of buttons, so it serves both the one button
// of a press and all those held during a move: left and right together give 3. Other buttons give
// 0.
short mouseButton(Qt::MouseButtons b) {
    return short((b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0));
}

// The character a key types, as the platform gives it to KeyPress: printable text, backspace,
// Enter, Esc and the control characters of Ctrl with a letter; 0 when the key types nothing.
int typedCharacter(const QKeyEvent* e) {
    const auto m = e->modifiers();
    if (m & Qt::AltModifier) return 0;
    const int k = e->key();
    // Ctrl+A gives 1 and Ctrl+Z gives 26. This comes before the switch, so Ctrl with Enter,
    // Backspace or Esc types nothing.
    if (m & Qt::ControlModifier) return k >= Qt::Key_A && k <= Qt::Key_Z ? k - Qt::Key_A + 1 : 0;
    // These keys are answered from the key, not from the event's text: their text is a control
    // character, which the isPrint test below would turn into 0.
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    default: break;
    }
    const QString t = e->text();
    // Arrows, function keys and the like carry no printable text and end here.
    if (t.isEmpty() || !t.at(0).isPrint()) return 0;
    return t.at(0).unicode();
}

// One Tab keystroke to whatever has the focus when it is handled, as "{TAB}" sent to the
// active window does.
void sendTab() {
    // Queued, so the Tab goes out from the event loop after the key now being handled, and the
    // KeyPress signal that follows it, are finished. The focus is looked up then, not now.
    QMetaObject::invokeMethod(qApp, [] {
        QWidget* w = QApplication::focusWidget();
        if (!w) w = QApplication::activeWindow();
        if (!w) return;
        // Handling the press may delete the widget; the guarded pointer then turns null and the
        // release is not sent.
        QPointer<QWidget> target(w);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QCoreApplication::sendEvent(target, &press);
        if (!target) return;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QCoreApplication::sendEvent(target, &release);
    }, Qt::QueuedConnection);
}

// Gives nothing both for text that is no number and for a number out of range, so callers can test
// one result and fall back, as formatted() does with a double.
std::optional<VBA::Currency> toCurrency(const QString& text) {
    try {
        return VBA::Locale::parseCurrency(text);
    } catch (const VBA::Error&) {
        return std::nullopt;   // beyond the currency range
    }
}

} // namespace

vex_input::vex_input(QWidget* parent) : QWidget(parent) {
    registerCurrencyConversions();
    // Without this the Window colour that setBackColor puts in the palette would not be painted
    // behind the boxes.
    setAutoFillBackground(true);
    setMinimumHeight(Ui::twipsToPx(MinHeightTwips));
    setFocusPolicy(Qt::StrongFocus);

    m_single = new LineBox(this);
    m_multi = new QPlainTextEdit(this);
    m_password = new LineBox(this);
    auto* style = new PasswordStyle;
    // A widget does not own the style it is given; as a child of the box the style lives as long
    // as the box does.
    style->setParent(m_password);
    m_password->setStyle(style);
    m_password->setEchoMode(QLineEdit::Password);
    // Tab leaves the multi-line box instead of being written into it, in line with boxKey, which
    // lets Tab through unhandled.
    m_multi->setTabChangesFocus(true);
    m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The position in this list is the box number used everywhere and also the value of
    // Tipo_de_Campo: m_tipoCampo indexes it directly. Changing the order means changing the enum
    // and the tests for i == 1.
    m_boxes = {m_single, m_multi, m_password};
    const char* names[] = {"campo_0", "campo_1", "campo_2"};
    for (int i = 0; i < 3; ++i) {
        QWidget* box = m_boxes[i];
        box->setObjectName(QString::fromLatin1(names[i]));
        box->setProperty("Index", i);
        // Every box starts hidden; layoutBoxes or InitProperties brings out the chosen one.
        box->hide();
        box->installEventFilter(this);
        box->setMouseTracking(true);   // MouseMove while no button is down, too
        if (i == 1) {
            // A text edit receives its mouse events on the viewport, not on itself, so the filter
            // and the tracking are needed there as well.
            m_multi->viewport()->installEventFilter(this);
            m_multi->viewport()->setMouseTracking(true);
        }
        // All three boxes are connected, but the check applies just to the one in use at that
        // moment: the others hold a copy of the text and must not block anything. A refused value
        // sets cancel.
        connect(Ui::Validation::of(box), &Ui::Validation::Validate, this, [this, i](bool& cancel) {
            Ui::Guard([&] {
                if (i == int(m_tipoCampo) && !limitCheck(i)) cancel = true;
            });
        });
    }
    connect(m_single, &QLineEdit::textChanged, this, &vex_input::Change);
    connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
        // Set while multi() delivers a waiting text, whose Change signal setBoxText has already
        // emitted.
        if (m_givingMultiText) return;   // reported when it was set
        // A plain text edit has no length limit of its own, so the excess is cut here, off the end
        // of the text. With a limit of 10 and 13 characters, the cursor goes to the end, selects 3
        // back and removes them. A limit of 0 means none.
        if (m_boxMaxLength[1] > 0 && m_multi->toPlainText().size() > m_boxMaxLength[1]) {
            QTextCursor c = m_multi->textCursor();
            c.movePosition(QTextCursor::End);
            c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor,
                           int(m_multi->toPlainText().size()) - m_boxMaxLength[1]);
            c.removeSelectedText();
            return;   // the removal reports the change
        }
        emit Change();
    });
    connect(m_password, &QLineEdit::textChanged, this, &vex_input::Change);

    m_btLista = new QPushButton(QStringLiteral("..."), this);
    m_btLista->setObjectName(QStringLiteral("btLista"));
    // A click on the button must not pull the focus out of the box, which would set off the box's
    // focus-out handling.
    m_btLista->setFocusPolicy(Qt::NoFocus);
    // Otherwise Enter in a dialog could press this button.
    m_btLista->setAutoDefault(false);
    m_btLista->hide();
    connect(m_btLista, &QPushButton::clicked, this, [this] { Ui::Guard([this] { listButtonClicked(); }); });

    // Focus given to the control goes to this box until layoutBoxes puts the chosen one in its
    // place.
    setFocusProxy(m_single);
    // Puts the starting value of the member into the palette.
    setBackColor(m_backColor);
}

vex_input::~vex_input() = default;

// Valid indexes are 0 to 2; others raise error 340. The multi-line box is handed out through
// multi(), so a caller finds its text already in it.
QWidget* vex_input::campo(int index) const {
    if (index < 0 || index > 2)
        VBA::Raise(340, AppTitle, QStringLiteral("Control array element '%1' doesn't exist").arg(index));
    return index == 1 ? multi() : m_boxes[index];
}

// Returns the multi-line box after delivering any text still waiting for it. Code that needs the
// document, its cursor or its layout has to come through here; m_multi itself may still hold the
// older text.
QPlainTextEdit* vex_input::multi() const {
    if (m_multiText) {
        // The waiting text is taken out before it is set. Handlers run by setPlainText that call
        // boxText() or multi() then find nothing waiting and use the box.
        const QString t = *std::exchange(m_multiText, std::nullopt);
        const QScopedValueRollback giving(m_givingMultiText, true);
        m_multi->setPlainText(t);
    }
    return m_multi;
}

// Announces a property write, except during ReadProperties, which holds m_loading.
void vex_input::changed(const char* name) {
    if (!m_loading) emit PropertyChanged(QString::fromLatin1(name));
}

// The parent's font, or the application's for a control without a parent. Reading and writing both
// take it as the default for "Font", so the two must go on using the same source.
QFont vex_input::ambientFont() const {
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

// ---- properties ----

int vex_input::MaxLength() const { return boxMaxLength(0); }

// The limit goes to all three boxes, so it still holds after a change of Tipo_Campo. 0 means no
// limit and a negative length raises error 380.
void vex_input::setMaxLength(int length) {
    if (length < 0) VBA::Raise(380, AppTitle, QStringLiteral("Invalid property value"));
    for (int i = 0; i < 3; ++i) setBoxMaxLength(i, length);
    changed("MaxLength");
}

int vex_input::boxMaxLength(int i) const { return m_boxMaxLength[i]; }

// The cast gives null for the multi-line box, whose limit is enforced by the textChanged handler
// from the number stored here. Line edits need a real maximum, so 0 becomes NoLimit for them while
// the stored value stays 0.
void vex_input::setBoxMaxLength(int i, int length) {
    m_boxMaxLength[i] = length;
    if (auto* line = qobject_cast<QLineEdit*>(m_boxes[i])) line->setMaxLength(length > 0 ? length : NoLimit);
}

// These setters just store and announce. The limits take effect in the next limitCheck, the format
// the next time a text is formatted, and the colours when a box next gains or loses the focus.
void vex_input::setValorMaximo(VBA::Currency v) { m_valorMaximo = v; changed("ValorMaximo"); }
void vex_input::setValorMinimo(VBA::Currency v) { m_valorMinimo = v; changed("ValorMinimo"); }
void vex_input::setControlaLimites(bool v) { m_controlaLimites = v; changed("ControlaLimites"); }
void vex_input::setFormatoNumerico(const QString& v) { m_formatoNumerico = v; changed("FormatoNumerico"); }
void vex_input::setCorActiva(uint c) { m_corActiva = c; changed("CorActiva"); }
void vex_input::setCorInactiva(uint c) { m_corInactiva = c; changed("CorInactiva"); }

// The range is checked first because the value is used as an index into m_boxes.
void vex_input::setTipo_Campo(Tipo_de_Campo v) {
    if (int(v) < Normal || int(v) > Password)
        VBA::Raise(380, AppTitle, QStringLiteral("Invalid property value"));
    m_tipoCampo = v;
    // The box is about to be the one in use, so waiting text goes in now; setBoxText holds text
    // back just while another type is chosen.
    if (v == Multilinha) multi();
    changed("Tipo_Campo");
}

void vex_input::setFormato_Campo(Formato_do_Campo v) { m_formatoCampo = v; changed("Formato_Campo"); }
void vex_input::setFontSize(float v) { m_fontSize = v; changed("FontSize"); }
void vex_input::setFontBold(bool v) { m_fontBold = v; changed("FontBold"); }
void vex_input::setFontItalic(bool v) { m_fontItalic = v; changed("FontItalic"); }
void vex_input::setFontStrikethru(bool v) { m_fontStrikethru = v; changed("FontStrikethru"); }
void vex_input::setFontUnderline(bool v) { m_fontUnderline = v; changed("FontUnderline"); }
void vex_input::setFont(Ui::FontObject font) { m_font = std::move(font); changed("Font"); }
void vex_input::setFontName(const QString& v) { m_fontName = v; changed("FontName"); }
void vex_input::setBorderStyle(short v) { m_borderStyle = v; changed("BorderStyle"); }
void vex_input::setTem_Lista(bool v) { m_temLista = v; changed("Tem_Lista"); }

// Each box keeps its own border style and changes just the look, so a box without a border stays
// without one.
void vex_input::setAppearance(vex_aspecto v) {
    m_appearance = v;
    for (int i = 0; i < 3; ++i) setBoxFrame(i, m_boxBorderStyle[i], v);
    changed("Appearance");
}

void vex_input::setToolTipText(const QString& v) { m_toolTipText = v; changed("ToolTipText"); }
void vex_input::setSelStart(int v) { m_selStart = v; changed("SelStart"); }
void vex_input::setSelLength(int v) { m_selLength = v; changed("SelLength"); }
void vex_input::setSelText(const QString& v) { m_selText = v; changed("SelText"); }

// Colours the area around the boxes through the Window role. The fill of the boxes themselves is
// the Base role, set in setBoxBackColor.
void vex_input::setBackColor(uint c) {
    m_backColor = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Ui::toQColor(c));
    QWidget::setPalette(pal);
    changed("BackColor");
}

int vex_input::hWnd() const { return Win32::HandleOf(this); }

void vex_input::setLocked(bool v) { m_locked = v; changed("Locked"); }
void vex_input::setSeparadorDecimal(const QString& v) { m_separadorDecimal = v; changed("SeparadorDecimal"); }

// Taken from the box in use, so it is what the user has typed there, which the other two boxes do
// not follow.
QString vex_input::Text() const { return boxText(m_tipoCampo); }

// The text is formatted once and then given to all three boxes, so a later change of type finds
// the same text. Numbers stand at the right, other text at the left.
void vex_input::setText(const QString& t) {
    const bool numeric = isNumeric();
    const QString text = numeric ? formatted(t) : t;
    for (int i = 0; i < 3; ++i) {
        setBoxAlignment(i, numeric ? Qt::AlignRight : Qt::AlignLeft);
        setBoxText(i, text);
    }
    changed("Text");
}

// ---- inner boxes ----

QString vex_input::boxText(int i) const {
    // A waiting text is answered as it is, without delivering it, so reading the property costs no
    // layout.
    if (i == 1) return m_multiText ? *m_multiText : m_multi->toPlainText();
    return static_cast<QLineEdit*>(m_boxes[i])->text();
}

namespace {
// A text the multi-line box keeps as given: no line or paragraph breaks it would turn into
// others, no characters it shows otherwise.
bool keptAsGiven(const QString& t) {
    // boxText must give the same answer before and after delivery. The box would give back a
    // carriage return as a line feed and a non-breaking space as a plain one, so a text with such
    // characters is not held back but set at once. Line feed and tab are kept by the box and may
    // wait.
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == 0xA0 || u == 0x2028 || u == 0x2029 || u == 0xFFFC || (u >= 0xFDD0 && u <= 0xFDEF) ||
            c.isSurrogate() || (u < 0x20 && u != u'\n' && u != u'\t'))
            return false;
    }
    return true;
}
} // namespace

void vex_input::setBoxText(int i, const QString& t) {
    // An equal text is left alone: no Change signal, no new layout, and the cursor and selection
    // stay where they are.
    if (boxText(i) == t) return;
    if (i == 1) {
        // Hidden behind the shown box: the text is laid out when the box is wanted; the change
        // is reported now, once, as the box reports it.
        if (m_tipoCampo != Multilinha && keptAsGiven(t) && (m_boxMaxLength[1] <= 0 || t.size() <= m_boxMaxLength[1])) {
            // The conditions above let a text wait just when the box would not alter it; one over
            // the limit goes straight into the box, where the textChanged handler cuts it.
            m_multiText = t;
            emit Change();
            return;
        }
        // Going through multi() also clears any waiting text, which boxText would otherwise go on
        // returning in place of the new one.
        multi()->setPlainText(t);
    } else {
        static_cast<QLineEdit*>(m_boxes[i])->setText(t);
    }
}

// Only a change of alignment: the multi-line box lays its whole text out again for any new option.
void vex_input::setBoxAlignment(int i, Qt::Alignment a) {
    if (i == 1) {
        // m_multi is used directly: an alignment can be set without delivering a waiting text.
        QTextOption opt = m_multi->document()->defaultTextOption();
        if (opt.alignment() == a) return;
        opt.setAlignment(a);
        m_multi->document()->setDefaultTextOption(opt);
    } else {
        auto* box = static_cast<QLineEdit*>(m_boxes[i]);
        // A line edit's alignment includes the vertical part, so it is compared and set together
        // with AlignVCenter; the horizontal part alone would not match.
        if (box->alignment() != (a | Qt::AlignVCenter)) box->setAlignment(a | Qt::AlignVCenter);
    }
}

void vex_input::setBoxBackColor(int i, Ui::OleColor c) {
    QWidget* box = m_boxes[i];
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, Ui::toQColor(c));
    box->setPalette(pal);
}

// Records and applies one of three looks: no border, a flat single line, or the sunken frame. The
// recorded values are what setAppearance and WriteProperties work from.
void vex_input::setBoxFrame(int i, short borderStyle, vex_aspecto appearance) {
    m_boxBorderStyle[i] = borderStyle;
    m_boxAppearance[i] = appearance;
    const bool border = borderStyle != 0;
    if (i == 1) {
        if (!border) m_multi->setFrameStyle(QFrame::NoFrame);
        else if (appearance == Flat) m_multi->setFrameStyle(QFrame::Box | QFrame::Plain);
        else m_multi->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_multi->setLineWidth(1);
        return;
    }
    auto* line = static_cast<LineBox*>(m_boxes[i]);
    // A line edit has no flat frame, so for that look its own frame goes off and LineBox draws the
    // line. With a border exactly one of the two is on, without one neither.
    line->setFrame(border && appearance != Flat);
    line->setFlatBorder(border && appearance == Flat);
}

void vex_input::setBoxLocked(int i, bool locked) {
    m_boxLocked[i] = locked;
    if (i == 1) m_multi->setReadOnly(locked);
    else static_cast<QLineEdit*>(m_boxes[i])->setReadOnly(locked);
}

// The text written with FormatoNumerico; text that is not a number comes back unchanged.
QString vex_input::formatted(const QString& t) const {
    // Currency is tried first; a number beyond its range comes back empty from toCurrency and gets
    // a second chance as a double.
    if (m_formatoNumerico.isEmpty() || t.isEmpty()) return t;
    if (auto c = toCurrency(t)) return VBA::Format(VBA::Variant(*c), m_formatoNumerico);
    if (auto d = VBA::Locale::parseDouble(t)) return VBA::Format(VBA::Variant(*d), m_formatoNumerico);
    return t;
}

// ---- layout ----

void vex_input::resizeEvent(QResizeEvent*) { Ui::Guard([this] { layoutBoxes(); }); }

void vex_input::layoutBoxes() {
    // campo() rather than m_boxes, so the multi-line box has its text before it is shown.
    QWidget* box = campo(m_tipoCampo);
    const int h = height();
    if (m_temLista) {
        m_btLista->setGeometry(width() - h, 0, h, h);
        // The button is a square as high as the control, and the box ends one such square before
        // it. At 200 by 20 the button starts at 180 and the box is 160 wide. A control narrower
        // than two heights gives the box a width of 0 instead of a negative one.
        box->setGeometry(0, 0, qMax(0, width() - 2 * h), h);
        m_btLista->show();
    } else {
        box->setGeometry(0, 0, width(), h);
        m_btLista->hide();
    }
    // Only the shown box may stay visible: a box left behind it could still take the focus.
    for (QWidget* other : m_boxes) {
        if (other != box) other->hide();
    }
    if (focusProxy() != box) {
        const bool hadFocus = focusProxy() && focusProxy()->hasFocus();
        setFocusProxy(box);
        if (hadFocus) box->setFocus(Qt::OtherFocusReason);
    }
    box->show();
    box->setEnabled(isEnabled());
}

QSize vex_input::sizeHint() const {
    // The height follows the font through the line edit's own hint, but never falls below the
    // control's minimum height.
    return QSize(Ui::twipsToPx(1500), qMax(m_single->sizeHint().height(), Ui::twipsToPx(MinHeightTwips)));
}

QSize vex_input::minimumSizeHint() const { return QSize(Ui::twipsToPx(MinHeightTwips), Ui::twipsToPx(MinHeightTwips)); }

void vex_input::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        m_boxes[m_tipoCampo]->setEnabled(isEnabled());
        // Only the control's own setting is a property write; a parent's follows from the parent.
        const bool own = !testAttribute(Qt::WA_ForceDisabled);
        // When the parent is disabled, isEnabled() turns false but the control's own flag stays
        // true, equal to m_ownEnabled, so nothing is announced. A setEnabled(false) on the control
        // itself makes them differ and reports "Enabled" once.
        if (own != m_ownEnabled) {
            m_ownEnabled = own;
            changed("Enabled");
        }
    }
}

void vex_input::focusInEvent(QFocusEvent* e) {
    // The original reason is passed on, so the box can tell a Tab from a click.
    if (isEnabled()) m_boxes[m_tipoCampo]->setFocus(e->reason());
}

// ---- saved properties ----

void vex_input::InitProperties() {
    m_tipoCampo = Normal;
    m_formatoCampo = texto;
    m_corActiva = 0xC0FFC0;
    m_corInactiva = 0xFFFFFF;
    m_formatoNumerico.clear();
    m_controlaLimites = false;
    m_valorMinimo = VBA::Currency();
    m_valorMaximo = VBA::Currency();
    m_locked = false;
    m_separadorDecimal.clear();
    m_appearance = _3D;
    m_temLista = false;
    m_borderStyle = 1;
    m_fontName = QStringLiteral("Arial");
    m_fontSize = 0;
    m_fontBold = m_fontItalic = m_fontStrikethru = m_fontUnderline = false;
    // A copy of the font as it is now; later changes of the parent's font do not reach it.
    m_font = std::make_shared<QFont>(ambientFont());
    m_toolTipText.clear();
    m_selStart = m_selLength = 0;
    m_selText.clear();
    setBackColor(m_backColor);
    QWidget* box = campo(m_tipoCampo);
    box->move(0, 0);
    setBoxFrame(m_tipoCampo, m_boxBorderStyle[m_tipoCampo], m_appearance);
    box->setEnabled(isEnabled());
    box->show();
}

void vex_input::ReadProperties(const Ui::PropertyBag& bag) {
    using VBA::Variant;
    // Loading what was saved writes no property.
    const QScopedValueRollback<bool> loading(m_loading, true);
    auto read = [&bag](const char* name, const Variant& def) { return bag.ReadProperty(QString::fromLatin1(name), def); };

    // Checked before it is stored, since the rest of the class uses it as an index.
    const int tipo = VBA::CLng(read("Tipo_Campo", 0));
    if (tipo < Normal || tipo > Password) VBA::Raise(380, AppTitle, QStringLiteral("Invalid property value"));
    m_tipoCampo = Tipo_de_Campo(tipo);
    if (m_tipoCampo == Multilinha) multi();
    m_formatoCampo = Formato_do_Campo(VBA::CLng(read("Formato_Campo", 0)));
    m_corActiva = uint(VBA::CLng(read("CorActiva", int(0xC0FFC0))));
    m_corInactiva = uint(VBA::CLng(read("CorInactiva", int(0xFFFFFF))));
    m_formatoNumerico = VBA::CStr(read("FormatoNumerico", QString()));
    m_controlaLimites = VBA::CBool(read("ControlaLimites", false));
    m_valorMinimo = VBA::CCur(read("ValorMinimo", VBA::Currency()));
    m_valorMaximo = VBA::CCur(read("ValorMaximo", VBA::Currency()));
    m_temLista = VBA::CBool(read("Tem_Lista", false));
    m_appearance = vex_aspecto(VBA::CLng(read("Appearance", 1)));

    const Variant ambient = Ui::FontValue(ambientFont());
    // The same saved values go to all three boxes, so the control keeps its text and look
    // whichever type is chosen later.
    for (int i = 0; i < 3; ++i) {
        const QString text = VBA::CStr(read("Text", QString()));
        setBoxText(i, m_formatoNumerico.isEmpty() || m_formatoCampo == texto ? text : formatted(text));
        setBoxAlignment(i, m_formatoCampo != texto ? Qt::AlignRight : Qt::AlignLeft);

        QFont f = ambientFont();
        // The saved font is the base and the single settings then override it one by one, with
        // their defaults where the bag has none.
        if (auto font = Ui::FontOf(read("Font", ambient))) f = *font;
        f.setBold(VBA::CBool(read("FontBold", false)));
        f.setItalic(VBA::CBool(read("FontItalic", false)));
        f.setFamily(VBA::CStr(read("FontName", QStringLiteral("ARIAL"))));
        const float size = VBA::CSng(read("FontSize", 8.0f));
        // A size of 0 is no valid point size; the one from the font above then stays.
        if (size > 0) f.setPointSizeF(size);
        f.setStrikeOut(VBA::CBool(read("FontStrikethru", false)));
        f.setUnderline(VBA::CBool(read("FontUnderline", false)));
        m_boxes[i]->setFont(f);

        setBoxMaxLength(i, VBA::CLng(read("MaxLength", 0)));
        const short border = VBA::CInt(read("BorderStyle", int16_t(1)));
        setBoxFrame(i, border, vex_aspecto(VBA::CInt(read("Appearance", int16_t(1)))));
        m_boxes[i]->setToolTip(VBA::CStr(read("ToolTipText", QString())));
        // Selection length, then start (which drops the selection), then the text put in there.
        (void)read("SelLength", 0);
        const int selStart = VBA::CLng(read("SelStart", 0));
        const QString selText = VBA::CStr(read("SelText", QString()));
        if (i == 1) {
            // Placing a cursor needs the text in the document, so a text left waiting by
            // setBoxText is delivered here.
            QTextCursor c = multi()->textCursor();
            // A saved position beyond the text is pulled back to its end and a negative one to 0.
            c.setPosition(qBound(0, selStart, int(m_multi->toPlainText().size())));
            if (!selText.isEmpty()) c.insertText(selText);
            // textCursor() returns a copy, so the box's own cursor moves just when the copy is set
            // back.
            m_multi->setTextCursor(c);
        } else {
            auto* line = static_cast<QLineEdit*>(m_boxes[i]);
            line->setCursorPosition(selStart);
            if (!selText.isEmpty()) line->insert(selText);
        }
    }

    // This runs through changeEvent, which updates m_ownEnabled while m_loading still suppresses
    // the signal.
    setEnabled(VBA::CBool(read("Enabled", true)));
    m_toolTipText = VBA::CStr(read("ToolTipText", QString()));
    m_selStart = VBA::CLng(read("SelStart", 0));
    m_selLength = VBA::CLng(read("SelLength", 0));
    m_selText = VBA::CStr(read("SelText", QString()));
    setBackColor(uint(VBA::CLng(read("BackColor", int(0xFFFFFF)))));
    for (int i = 0; i < 3; ++i) setBoxLocked(i, VBA::CBool(read("Locked", false)));
    for (int i = 0; i < 3; ++i) setBoxFrame(i, VBA::CInt(read("BorderStyle", int16_t(1))), m_boxAppearance[i]);
    m_borderStyle = VBA::CInt(read("BorderStyle", int16_t(1)));
    m_locked = VBA::CBool(read("Locked", false));
    m_separadorDecimal = VBA::CStr(read("SeparadorDecimal", QString()));

    // What a loaded control keeps of its own font settings: nothing (the boxes show the font).
    m_fontName.clear();
    m_fontSize = 0;
    m_fontBold = m_fontItalic = m_fontStrikethru = m_fontUnderline = false;
    m_font.reset();
}

void vex_input::WriteProperties(Ui::PropertyBag& bag) const {
    using VBA::Variant;
    auto write = [&bag](const char* name, const Variant& value, const Variant& def) {
        bag.WriteProperty(QString::fromLatin1(name), value, def);
    };
    const Variant ambient = Ui::FontValue(ambientFont());
    // The first box stands for all three, which got the same font in ReadProperties.
    const QFont box0 = m_single->font();
    const int shown = m_tipoCampo;

    write("Tipo_Campo", int(m_tipoCampo), 0);
    write("Formato_Campo", int(m_formatoCampo), 0);
    write("CorActiva", int(m_corActiva), int(0xC0FFC0));
    write("CorInactiva", int(m_corInactiva), int(0xFFFFFF));
    write("FormatoNumerico", m_formatoNumerico, QString());
    write("ControlaLimites", m_controlaLimites, false);
    write("ValorMinimo", m_valorMinimo, VBA::Currency());
    write("ValorMaximo", m_valorMaximo, VBA::Currency());
    write("Text", Text(), QString());
    write("Font", Ui::FontValue(box0), ambient);
    write("FontBold", box0.bold(), false);
    write("FontItalic", box0.italic(), false);
    write("FontName", box0.family(), QString());
    write("FontSize", float(box0.pointSizeF()), 0.0f);
    write("FontStrikethru", box0.strikeOut(), false);
    write("FontUnderline", box0.underline(), false);
    write("MaxLength", boxMaxLength(0), 0);
    write("FontSize", m_fontSize, 8.0f);
    write("FontBold", m_fontBold, false);
    write("FontItalic", m_fontItalic, false);
    write("FontStrikethru", m_fontStrikethru, false);
    write("FontUnderline", m_fontUnderline, false);
    write("Font", Ui::FontValue(m_font), ambient);
    write("FontName", m_fontName, QStringLiteral("Arial"));
    write("Enabled", isEnabled(), true);
    write("BorderStyle", m_boxBorderStyle[0], int16_t(1));
    write("Appearance", int16_t(m_boxAppearance[0]), int16_t(1));
    write("BorderStyle", m_borderStyle, int16_t(1));
    write("Appearance", int16_t(m_boxAppearance[0]), int16_t(1));
    write("Tem_Lista", m_temLista, false);
    write("Appearance", int(m_appearance), 1);
    write("ToolTipText", m_single->toolTip(), QString());
    int selStart = 0, selLength = 0;
    QString selText;
    if (shown == 1) {
        // Selection positions count within the delivered text, hence multi().
        const QTextCursor c = multi()->textCursor();
        selStart = c.selectionStart();
        selLength = c.selectionEnd() - c.selectionStart();
        // Line breaks in a cursor's selected text come as U+2029, not as line feeds; insertText in
        // ReadProperties accepts both as breaks.
        selText = c.selectedText();
    } else {
        const auto* line = static_cast<const QLineEdit*>(m_boxes[shown]);
        // Without a selection selectionStart() is -1, so the cursor position is saved instead.
        selStart = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        selLength = line->hasSelectedText() ? int(line->selectedText().size()) : 0;
        selText = line->selectedText();
    }
    write("SelLength", selLength, 0);
    write("SelStart", selStart, 0);
    write("SelText", selText, QString());
    write("ToolTipText", m_toolTipText, QString());
    write("SelStart", m_selStart, 0);
    write("SelLength", m_selLength, 0);
    write("SelText", m_selText, QString());
    write("BackColor", int(m_backColor), int(Ui::vbButtonFace));
    write("Locked", m_boxLocked[0], false);
    write("Locked", m_locked, false);
    write("SeparadorDecimal", m_separadorDecimal, QString());
}

// ---- editing ----

bool vex_input::eventFilter(QObject* watched, QEvent* e) {
    int i = -1;
    for (int k = 0; k < 3; ++k) {
        // The viewport counts as the multi-line box. The focus and key cases still ask for the box
        // itself, so they ignore such events from the viewport.
        if (watched == m_boxes[k] || (k == 1 && watched == m_multi->viewport())) i = k;
    }
    // While boxCharacter resends a mapped key, the event goes straight to the box; handled again,
    // it would emit KeyDown and KeyPress a second time.
    if (i < 0 || m_forwarding) return false;
    // Just boxKey can set this; after the other events the box goes on with its normal handling.
    bool handled = false;
    Ui::Guard([&] {
        switch (e->type()) {
        case QEvent::FocusIn:
            if (watched == m_boxes[i]) boxFocusIn(i);
            break;
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            // Another window or a popup menu taking the focus for a while is no leaving.
            if (watched == m_boxes[i] && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                boxFocusOut(i);
            break;
        }
        case QEvent::KeyPress:
            if (watched == m_boxes[i]) handled = boxKey(i, static_cast<QKeyEvent*>(e));
            break;
        case QEvent::KeyRelease:
            if (watched == m_boxes[i]) {
                auto* ke = static_cast<QKeyEvent*>(e);
                // Qt reports a release between the repeats of a held key, and those are dropped,
                // so KeyUp comes once, at the real release. Tab is left out here as it is in
                // boxKey.
                if (ke->isAutoRepeat() || ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) break;
                short code = keyCode(ke), shift = shiftState(ke->modifiers());
                emit KeyUp(code, shift);
            }
            break;
        case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: case QEvent::MouseMove:
            if (watched == m_boxes[i] || i == 1) boxMouse(i, static_cast<QMouseEvent*>(e));
            break;
        default:
            break;
        }
    });
    return handled;
}

void vex_input::boxFocusIn(int i) {
    // A focus loss to another window or a popup does not run boxFocusOut, so on return the flag is
    // still set: the text is not converted again and the user's selection survives.
    if (m_focusLook[i]) return;
    m_focusLook[i] = true;
    // Each step runs even when the one before failed.
    Ui::Guard([&] { setBoxLocked(i, m_locked); });
    Ui::Guard([&] { setBoxBackColor(i, m_corActiva); });
    Ui::Guard([&] { setBoxAlignment(i, Qt::AlignLeft); });
    Ui::Guard([&] {
        const QString text = boxText(i);
        if (m_formatoCampo > texto && !text.trimmed().isEmpty()) {
            // The formatted number becomes a plain one for editing, and boxFocusOut formats it
            // again. Text that is not a currency value stays as typed.
            if (auto c = toCurrency(text)) setBoxText(i, VBA::CStr(VBA::Variant(*c)));
            setBoxAlignment(i, Qt::AlignLeft);
        }
    });
    Ui::Guard([&] {
        const int length = int(boxText(i).size());
        // Just the plain line selects its whole text, so that typing replaces it; the multi-line
        // and password boxes keep their cursor.
        if (i == Normal && length > 0) m_single->setSelection(0, length);
    });
}

void vex_input::boxFocusOut(int i) {
    // Lets the next boxFocusIn do its work again.
    m_focusLook[i] = false;
    setBoxBackColor(i, m_corInactiva);
    if (!isNumeric()) {
        setBoxAlignment(i, Qt::AlignLeft);
        return;
    }
    setBoxAlignment(i, Qt::AlignRight);
    const QString text = boxText(i);
    // When formatting alters the text, setBoxText reports it with a Change signal like an edit by
    // the user.
    if (!m_formatoNumerico.isEmpty() && !text.isEmpty()) setBoxText(i, formatted(text));
}

// A key goes down in a box; true when the box must not see it.
bool vex_input::boxKey(int i, QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;   // the form moves the focus
    short code = keyCode(e);
    short shift = shiftState(e->modifiers());
    // The codes of F, M and L. These three letters emit no KeyDown, with or without Ctrl; a plain
    // "f" goes directly to the character step below.
    if (code == 70 || code == 77 || code == 76) {
        // Ctrl alone triggers the command and the box does not see the key. Ctrl+Shift+F has state
        // 3 and falls to the test further down, which swallows it without a signal.
        if (shift == 2) {
            if (code == 70) emit vexManutencao();
            else if (code == 77) emit vexListagem();
            else emit vexLista();
            return true;
        }
        // Ctrl with other keys on these letters does nothing at all.
        if (shift & 2) return true;
    } else {
        emit KeyDown(code, shift);
        // Tested after the signal. A key that types a character goes on to KeyPress even with code
        // 0.
        if (code == 0 && typedCharacter(e) == 0) return true;   // the host cancelled the key
    }
    const int k = typedCharacter(e);
    // Arrows, function keys and others that type nothing go to the box as they came.
    if (k == 0) return false;
    return boxCharacter(i, e, k);
}

// A character is typed in a box; true when the box must not see the key as it came.
bool vex_input::boxCharacter(int i, QKeyEvent* e, int k) {
    // copy is what KeyPress carries, while typed decides what happens: equal to k the key passes,
    // 0 drops it, and another value replaces it.
    short copy = short(k);
    int typed = k;
    if (k == 13) {
        if (i != Multilinha) {
            // In the single-line boxes Enter acts as Tab and is swallowed, though KeyPress still
            // reports 13. In the multi-line box it passes and breaks the line.
            sendTab();
            typed = 0;
        }
    } else if (k == 27) {
        // passes untouched
    } else if (isNumeric()) {
        static const QString integerKeys = QStringLiteral("-0123456789");
        static const QString numberKeys = QStringLiteral("0123456789-.,");
        const QString& allowed = m_formatoCampo == Inteiro ? integerKeys : numberKeys;
        // Just the character is judged, not its place in the text. Ctrl with a letter arrives here
        // as a control character, so Ctrl+C, as 3, is dropped too; 8, the backspace, passes.
        const bool permitted = k == 8 || (k < 0x10000 && allowed.contains(QChar(k)));
        if (!permitted) typed = 0;
        if (m_formatoCampo == Currency) {
            // With "," as the separator a typed "." becomes ",", which makes the keypad's dot
            // usable, and the other way round. Any other value of m_separadorDecimal maps nothing.
            if (m_separadorDecimal == QLatin1String(",") && typed == '.') typed = ',';
            else if (m_separadorDecimal == QLatin1String(".") && typed == ',') typed = '.';
        }
        // KeyPress reports the result: the mapped separator, or 0 for a dropped character.
        copy = short(typed);
    }
    emit KeyPress(copy);
    if (typed == k) return false;
    if (typed == 0) return true;
    // The character was mapped: the box gets the mapped one instead.
    const QString text = QChar(typed);
    // The mapping above yields nothing but "," or ".", so two key codes are enough.
    QKeyEvent mapped(QEvent::KeyPress, typed == ',' ? Qt::Key_Comma : Qt::Key_Period, e->modifiers(), text);
    // sendEvent returns after the box has handled the key, so the flag covers exactly this one
    // event.
    m_forwarding = true;
    QCoreApplication::sendEvent(m_boxes[i], &mapped);
    m_forwarding = false;
    return true;
}

void vex_input::boxMouse(int i, QMouseEvent* e) {
    QWidget* box = m_boxes[i];
    // The event may come from the viewport, whose origin is not the box's; going through the
    // global position makes both count from the box's corner.
    const QPointF p = box->mapFromGlobal(e->globalPosition());
    // The position is scaled by the twips of one pixel, which keeps its fraction. At 15 twips to
    // the pixel, x = 10 is reported as 150.
    float x = float(Ui::pxToTwips(1) * p.x()), y = float(Ui::pxToTwips(1) * p.y());
    short shift = shiftState(e->modifiers());
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        short button = mouseButton(e->button());
        emit MouseDown(button, shift, x, y);
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Qt sends press, release, double click, release. The flag stops the last release from
        // emitting a second Click after DblClick.
        m_afterDblClick = true;
        emit DblClick();
        break;
    case QEvent::MouseButtonRelease: {
        short button = mouseButton(e->button());
        emit MouseUp(button, shift, x, y);
        // A click needs the left button to come up inside the box; dragging out before letting go
        // cancels it.
        if (e->button() == Qt::LeftButton && !m_afterDblClick && box->rect().contains(p.toPoint())) emit Click();
        m_afterDblClick = false;
        break;
    }
    case QEvent::MouseMove: {
        // A move has no button of its own, so the buttons held down are reported.
        short buttons = mouseButton(e->buttons());
        emit MouseMove(buttons, shift, x, y);
        break;
    }
    default:
        break;
    }
}

// The box is about to lose the focus: true when it may.
bool vex_input::limitCheck(int i) {
    // Applies from Inteiro upwards in the enum's order, and just with the limit control switched
    // on.
    if (m_formatoCampo < Inteiro || !m_controlaLimites) return true;
    const QString text = boxText(i);
    // An empty box passes whatever the limits are.
    if (text.trimmed().isEmpty()) return true;
    const std::optional<double> v = VBA::Locale::parseDouble(text);
    if (!v) {
        // Not a number (a lone "-", pasted text): it cannot be within the limits.
        Ui::MsgBox(QStringLiteral("O valor indicado não é um número."), Ui::vbExclamation, AppTitle);
        return false;
    }
    double introduzido = *v;
    // Both limits are allowed values: with a maximum of 100, 100 passes and 100.01 is refused. If
    // both are still at their default of zero, 0 is the one number accepted.
    if (m_valorMaximo.toDouble() < *v) {
        double testado = m_valorMaximo.toDouble();
        // The signal carries the limit that was broken, then the value entered.
        emit ErroLimites(testado, introduzido);
        return false;
    }
    if (m_valorMinimo.toDouble() > *v) {
        double testado = m_valorMinimo.toDouble();
        emit ErroLimites(testado, introduzido);
        return false;
    }
    return true;
}

void vex_input::listButtonClicked() {
    QWidget* box = m_boxes[m_tipoCampo];
    // The button takes no focus itself, so a click may come while the focus is elsewhere. The box
    // gets it first, and the vexLista handler then finds the same state as after Ctrl+L.
    if (!box->hasFocus()) box->setFocus(Qt::OtherFocusReason);
    emit vexLista();
}

} // namespace Vex_campo
