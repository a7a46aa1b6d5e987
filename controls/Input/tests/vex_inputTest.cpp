/*
 * The tests check vex_input from outside: they set properties, send real key and mouse events to
 * the box it shows, and compare texts, colours, signals and saved property bags. The control holds
 * three boxes, plain (0), multi-line (1) and password (2), of which the layout shows one, so a
 * change of Tipo_Campo needs a resize before it is seen. Tests of keys, focus and limits use the
 * Host window, whose active state and neighbouring fields make focus changes real. The others
 * build a control directly and work on layout, saving and property reports.
 */
#include "vex_input.h"
#include "ControlArray.h"
#include "Extender.h"
#include "OleColor.h"
#include "ScriptedServices.h"
#include "Services.h"
#include "TestSupport.h"
#include "Twips.h"
#include "Validation.h"
#include "vexBotao.h"
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

using namespace Vex_campo;

namespace {

// "name:type=value" of every entry, one a line, to compare bags readably.
std::string listing(const Ui::PropertyBag& bag) {
    // Entries keep their order, their repeats and their type names, so two equal listings mean
    // more than equal values: an int 0 and an int16 0 differ here.
    QStringList out;
    for (const auto& e : bag.entries()) {
        const QString value = e.value.isObject() ? Ui::FontOf(e.value)->toString() : VBA::DisplayText(e.value);
        out << QString("%1:%2=%3").arg(e.name, e.value.typeName(), value);
    }
    return out.join('\n').toStdString();
}

QColor baseOf(QWidget* box) { return box->palette().color(QPalette::Base); }

Qt::Alignment alignmentOf(QWidget* box) {
    // The vertical bits are masked off, because a QLineEdit's alignment carries those too.
    // Whatever is not a QLineEdit is taken to be a QPlainTextEdit, so only the control's boxes may
    // be passed.
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->alignment() & Qt::AlignHorizontal_Mask;
    return static_cast<QPlainTextEdit*>(box)->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask;
}

QString boxText(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
    return static_cast<QPlainTextEdit*>(box)->toPlainText();
}

// A host form: the field under test between two plain fields, and the record of its events.
struct Host : ::testing::Test {
    // The window owns the three fields. They are created in the order before, input, next, which
    // is also the order in which Tab visits them.
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    vex_input* input = new vex_input(&window);
    QLineEdit* next = new QLineEdit(&window);
    QList<short> keyPress, keyDown, keyUp;
    QStringList raised;
    QList<std::pair<double, double>> limits;
    int changes = 0;
    std::shared_ptr<Ui::ScriptedMessageBox> msg = std::make_shared<Ui::ScriptedMessageBox>();

    void SetUp() override {
        Ui::Services::install(msg);
        // Reading an empty bag gives the control its default property values, the starting point
        // of every Host test.
        input->ReadProperties(Ui::PropertyBag());
        before->setGeometry(10, 10, 150, 22);
        input->setGeometry(10, 40, 150, 22);
        next->setGeometry(10, 70, 150, 22);
        // The handler records the character and then sets it to 0. The typed text still appears in
        // the tests below, which shows that a host cannot cancel a key here as it can in KeyDown.
        QObject::connect(input, &vex_input::KeyPress, [this](short& k) { keyPress << k; k = 0; });
        QObject::connect(input, &vex_input::KeyDown, [this](short& c, short&) { keyDown << c; });
        QObject::connect(input, &vex_input::KeyUp, [this](short& c, short&) { keyUp << c; });
        QObject::connect(input, &vex_input::vexLista, [this] { raised << "vexLista"; });
        QObject::connect(input, &vex_input::vexManutencao, [this] { raised << "vexManutencao"; });
        QObject::connect(input, &vex_input::vexListagem, [this] { raised << "vexListagem"; });
        QObject::connect(input, &vex_input::ErroLimites, [this](double& t, double& v) { limits.append({t, v}); });
        QObject::connect(input, &vex_input::Change, [this] { ++changes; });
        window.resize(300, 200);
        window.show();
        // Widgets get the keyboard focus only in an active window. Without this wait the focus
        // checks would depend on the platform's timing.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Takes this test's message box out of the services, so that later tests do not write into its
    // record.
    void TearDown() override { Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>()); }

    // Asked anew at each use, since a layout after a change of Tipo_Campo can put another box in
    // place.
    QWidget* box() const { return input->shownBox(); }
    // The focus is sent to the field before first, so that the control gets a new focus-in with
    // its colours, selection and lock. The records are emptied last, leaving only what the test
    // does afterwards.
    void enter() {
        before->setFocus();
        input->setFocus();
        ASSERT_TRUE(box()->hasFocus());
        keyPress.clear();
        keyDown.clear();
        keyUp.clear();
        changes = 0;
    }
    void type(const QString& keys) {
        // The focused widget is looked up for every key, so the rest of the text follows the focus
        // if it moves.
        for (QChar c : keys) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    // Leaves the field by Tab; true when the focus went.
    bool leave() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return next->hasFocus();
    }
};

// The same six keys are typed in every case. KeyPress reports 0 for a refused character and the
// replacement for a changed one: with "," as separator a typed point, 46, arrives as 44, while
// with no separator it stays 46. KeyDown and KeyUp report key codes and are the same for every
// format.
TEST_F(Host, KeyFilterOfEachFormat) {
    struct Case { Formato_do_Campo format; QString separator; QString shown; QList<short> keyAscii; };
    const Case cases[] = {
        {texto, "", "a1.,-2", {97, 49, 46, 44, 45, 50}},
        {Inteiro, ",", "1-2", {0, 49, 0, 0, 45, 50}},
        {Currency, ",", "1,,-2", {0, 49, 44, 44, 45, 50}},
        {Currency, "", "1.,-2", {0, 49, 46, 44, 45, 50}},
        {Currency, ".", "1..-2", {0, 49, 46, 46, 45, 50}},
        {Percentagem, ",", "1.,-2", {0, 49, 46, 44, 45, 50}},
    };
    for (const Case& c : cases) {
        input->setFormato_Campo(c.format);
        input->setSeparadorDecimal(c.separator);
        // Emptied before entering, so that the previous case's text does not mix with the new one.
        input->setText("");
        enter();
        type("a1.,-2");
        EXPECT_EQ(input->Text(), c.shown) << int(c.format) << c.separator.toStdString();
        EXPECT_EQ(keyPress, c.keyAscii) << int(c.format) << c.separator.toStdString();
        EXPECT_EQ(keyDown, QList<short>({65, 49, 190, 188, 189, 50}));
        EXPECT_EQ(keyUp, keyDown);
    }
}

// Backspace (8) and Esc (27) pass the number filter although they are not digits. Ctrl+V arrives
// as character 22, so a number field refuses the paste, while a text field accepts it.
TEST_F(Host, BackspaceEscAndControlCharactersInNumbers) {
    input->setFormato_Campo(Inteiro);
    enter();
    type("12");
    QTest::keyClick(box(), Qt::Key_Backspace);
    QTest::keyClick(box(), Qt::Key_Escape);
    EXPECT_EQ(input->Text(), "1");
    EXPECT_EQ(keyPress, QList<short>({49, 50, 8, 27}));

    QApplication::clipboard()->setText("99");
    keyPress.clear();
    QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input->Text(), "1");          // Ctrl+V's character is not a digit
    EXPECT_EQ(keyPress, QList<short>({0}));

    input->setFormato_Campo(texto);
    keyPress.clear();
    QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
    // The cursor stood after the "1", so the pasted "99" follows it.
    EXPECT_EQ(input->Text(), "199");
    EXPECT_EQ(keyPress, QList<short>({22}));
}

TEST_F(Host, HostCancelsAKeyInKeyDown) {
    input->setText("abc");
    enter();
    // Handlers run in the order they were connected, so the Host's recorder sees the key code
    // before this one sets it to 0 and cancels the key.
    QObject::connect(input, &vex_input::KeyDown, [](short& code, short&) {
        if (code == 46) code = 0;   // Delete
    });
    static_cast<QLineEdit*>(box())->setCursorPosition(0);
    QTest::keyClick(box(), Qt::Key_Delete);
    EXPECT_EQ(input->Text(), "abc");
    // With the cursor at the start this Backspace has nothing to remove. The one after End takes
    // away the "c".
    QTest::keyClick(box(), Qt::Key_Backspace);   // other keys still work
    QTest::keyClick(box(), Qt::Key_End);
    QTest::keyClick(box(), Qt::Key_Backspace);
    EXPECT_EQ(input->Text(), "ab");
}

// Enter in a one-line box is turned into a Tab that is posted, not sent. The focus must therefore
// still be in the box straight after the key and move only once events are processed.
TEST_F(Host, EnterMovesToTheNextField) {
    for (Tipo_de_Campo tipo : {Normal, Password}) {
        input->setTipo_Campo(tipo);
        input->resize(input->width() + 1, input->height());   // the next layout shows that box
        input->setText("ab");
        enter();
        QTest::keyClick(box(), Qt::Key_Return);
        EXPECT_TRUE(box()->hasFocus());        // the Tab keystroke is queued
        QApplication::processEvents();
        EXPECT_TRUE(next->hasFocus()) << int(tipo);
        EXPECT_EQ(input->Text(), "ab");
        EXPECT_EQ(keyPress, QList<short>({13}));
    }
    // The multi-line box keeps Enter for itself: it inserts a line break and the focus stays.
    input->setTipo_Campo(Multilinha);
    input->resize(input->width(), 60);
    input->setText("ab");
    enter();
    static_cast<QPlainTextEdit*>(box())->moveCursor(QTextCursor::End);
    QTest::keyClick(box(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(box()->hasFocus());
    EXPECT_EQ(input->Text(), "ab\n");
    EXPECT_EQ(keyPress, QList<short>({13}));
}

// Ctrl+F raises vexManutencao, Ctrl+M raises vexListagem and Ctrl+L raises vexLista. With Shift or
// Alt held as well nothing is raised, so the count stays at 3. The letter reaches neither the
// host's KeyDown and KeyPress nor the text.
TEST_F(Host, ControlShortcutsRaiseRequests) {
    enter();
    QTest::keyClick(box(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(box(), Qt::Key_M, Qt::ControlModifier);
    QTest::keyClick(box(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(raised, QStringList({"vexManutencao", "vexListagem", "vexLista"}));
    QTest::keyClick(box(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(box(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(raised.size(), 3);
    // QTest sends the modifier keys as key presses of their own, with codes 16 to 18. They are
    // dropped so that only the letters are judged.
    keyDown.removeIf([](short c) { return c >= 16 && c <= 18; });   // Shift, Ctrl, Alt themselves
    EXPECT_TRUE(keyDown.isEmpty());
    EXPECT_TRUE(keyPress.isEmpty());
    EXPECT_EQ(input->Text(), "");
    EXPECT_TRUE(box()->hasFocus());

    // The letter alone types itself: KeyPress and KeyUp, no KeyDown.
    keyUp.clear();
    QTest::keyClick(box(), Qt::Key_L);
    EXPECT_EQ(input->Text(), "l");
    EXPECT_EQ(keyPress, QList<short>({108}));
    EXPECT_EQ(keyUp, QList<short>({76}));
    keyDown.removeIf([](short c) { return c >= 16 && c <= 18; });
    EXPECT_TRUE(keyDown.isEmpty());
}

TEST_F(Host, FocusLooksAndNumberFormatting) {
    input->setFormato_Campo(Currency);
    input->setFormatoNumerico("##0.00");
    // Reset here so that only the changes from setText are counted.
    changes = 0;
    input->setText("3");
    EXPECT_EQ(changes, 3);   // once for each box
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(boxText(input->campo(i)), "3,00");
        EXPECT_EQ(alignmentOf(input->campo(i)), Qt::AlignRight);
    }
    // The point is read as a thousands separator and the comma as the decimal one, and the format
    // "##0.00" then writes the number without grouping.
    input->setText("1.234,50");
    EXPECT_EQ(input->Text(), "1234,50");
    // Written straight into the box, past the control's own formatting, to show that entering the
    // field rewrites the text as a plain number: "1.234,50" becomes "1234,5". Leaving formats it
    // again as "1234,50".
    static_cast<QLineEdit*>(box())->setText("1.234,50");
    enter();
    EXPECT_EQ(input->Text(), "1234,5");
    EXPECT_EQ(static_cast<QLineEdit*>(box())->selectedText(), "1234,5");
    EXPECT_EQ(alignmentOf(box()), Qt::AlignLeft);
    EXPECT_EQ(baseOf(box()), Ui::toQColor(0xC0FFC0));
    ASSERT_TRUE(leave());
    EXPECT_EQ(input->Text(), "1234,50");
    EXPECT_EQ(alignmentOf(box()), Qt::AlignRight);
    EXPECT_EQ(baseOf(box()), QColor(Qt::white));

    // Text that is no number stays as typed; an empty write empties every box.
    enter();
    // Entering selected the whole text, so typing replaces it instead of adding to it.
    type("1-2");
    ASSERT_TRUE(leave());
    EXPECT_EQ(input->Text(), "1-2");
    input->setText("");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(boxText(input->campo(i)), "");

    // Locked reaches the box when it takes the focus.
    input->setLocked(true);
    // setLocked only stores the value at first. The box becomes read-only at the next focus-in,
    // which is why the test enters again before typing.
    EXPECT_FALSE(static_cast<QLineEdit*>(box())->isReadOnly());
    enter();
    EXPECT_TRUE(static_cast<QLineEdit*>(box())->isReadOnly());
    type("7");
    EXPECT_EQ(input->Text(), "");
    ASSERT_TRUE(leave());
    input->setLocked(false);

    // Colours are read at each focus change.
    input->setCorActiva(Ui::RGB(255, 255, 0));
    input->setCorInactiva(Ui::RGB(0, 0, 255));
    enter();
    EXPECT_EQ(baseOf(box()), QColor(255, 255, 0));
    ASSERT_TRUE(leave());
    EXPECT_EQ(baseOf(box()), QColor(0, 0, 255));
}

// The multi-line box behind the shown one lays its text out only when it is wanted (the total
// of a form is set at every calculation), and only again when its text or alignment changes;
// the changes are reported as they were, one for each box whose text changes.
TEST_F(Host, TheHiddenMultiLineBoxLaysOutItsTextWhenWanted) {
    input->setFormato_Campo(Currency);
    input->setFormatoNumerico("#,##0.00");
    input->setText("1");   // aligned to the right from now on
    // Looked at without asking the control for it.
    auto* multi = input->findChild<QPlainTextEdit*>("campo_1");
    ASSERT_TRUE(multi);
    // Three signals are counted because layout work can show itself through any of them. The tests
    // rely only on zero or more than zero, not on the exact number.
    int layouts = 0;
    QAbstractTextDocumentLayout* layout = multi->document()->documentLayout();
    QObject::connect(layout, &QAbstractTextDocumentLayout::update, [&] { ++layouts; });
    QObject::connect(layout, &QAbstractTextDocumentLayout::updateBlock, [&] { ++layouts; });
    QObject::connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, [&] { ++layouts; });
    const struct {
        const char* text;
        int changes;
    } steps[] = {{"12", 3}, {"12", 0}, {"7", 3}, {"7", 0}};
    for (const auto& step : steps) {
        layouts = changes = 0;
        input->setText(step.text);
        EXPECT_EQ(layouts, 0) << step.text;
        EXPECT_EQ(changes, step.changes) << step.text;
    }
    // Wanted: its text, laid out once, right aligned; set again unchanged, nothing more.
    EXPECT_EQ(boxText(input->campo(1)), input->Text());
    EXPECT_GT(layouts, 0);
    EXPECT_EQ(alignmentOf(multi), Qt::AlignRight);
    layouts = changes = 0;
    input->setText("7");
    EXPECT_EQ(layouts + changes, 0);

    // Texts the box keeps otherwise, and texts cut to the boxes' length, are what the box holds.
    input->setFormato_Campo(texto);
    // A MaxLength of 0 sets no limit; the 3 used further down cuts the text to its first three
    // characters in each box.
    input->setMaxLength(0);
    QPlainTextEdit plain;
    for (const QString& text : {QStringLiteral("linha\r\noutra"), QStringLiteral("a\u00A0b"), QStringLiteral("fim\n")}) {
        changes = 0;
        input->setText(text);
        // An ordinary QPlainTextEdit gives the expected value, because Qt itself rewrites some
        // texts: a "\r\n" pair, for instance, comes back as one "\n".
        plain.setPlainText(text);
        EXPECT_EQ(boxText(input->campo(1)), plain.toPlainText());
        EXPECT_EQ(changes, 3);
    }
    input->setMaxLength(3);
    changes = 0;
    input->setText("abcdef");
    EXPECT_EQ(changes, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(boxText(input->campo(i)), "abc") << i;

    // Shown as the multi-line box: the text it was given.
    input->setMaxLength(0);
    input->setText("visto");
    input->setTipo_Campo(Multilinha);
    // The resize brings the layout that swaps the boxes. The text set while the multi-line box was
    // hidden must be there when it appears.
    input->resize(input->width() + 1, input->height());
    EXPECT_EQ(box(), multi);
    EXPECT_EQ(boxText(multi), "visto");
    EXPECT_EQ(input->Text(), "visto");
}

// On entry the password box takes the active colour like the others, but its text is not selected.
// The mask character is read through the box's style, which must answer with an asterisk.
TEST_F(Host, PasswordFieldIsColouredButNotSelected) {
    input->setTipo_Campo(Password);
    input->resize(input->width() + 1, input->height());
    input->setText("segredo");
    enter();
    auto* line = static_cast<QLineEdit*>(box());
    EXPECT_EQ(line, input->campo(2));
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    EXPECT_EQ(line->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, line), int('*'));
    EXPECT_FALSE(line->hasSelectedText());
    EXPECT_EQ(baseOf(line), Ui::toQColor(0xC0FFC0));
}

// ErroLimites carries the limit that was broken and then the value: 0 against a minimum of 1 gives
// (1, 0), and 11 against a maximum of 10 gives (10, 11). The limits themselves are allowed, and an
// empty field may be left.
TEST_F(Host, LimitCheck) {
    input->setFormato_Campo(Inteiro);
    input->setControlaLimites(true);
    input->setValorMinimo(VBA::Currency::fromLong(1));
    input->setValorMaximo(VBA::Currency::fromLong(10));
    struct Case { QString text; bool leaves; std::optional<std::pair<double, double>> error; };
    const Case cases[] = {
        {"0", false, std::pair{1.0, 0.0}}, {"11", false, std::pair{10.0, 11.0}},
        {"10", true, {}}, {"1", true, {}}, {"", true, {}},
    };
    for (const Case& c : cases) {
        input->setText(c.text);
        enter();
        // Emptied after entering, so that only the attempt to leave is recorded.
        limits.clear();
        EXPECT_EQ(leave(), c.leaves) << c.text.toStdString();
        EXPECT_EQ(box()->hasFocus(), !c.leaves);
        const QList<std::pair<double, double>> expected =
            c.error ? QList<std::pair<double, double>>{*c.error} : QList<std::pair<double, double>>{};
        EXPECT_EQ(limits, expected) << c.text.toStdString();
    }

    // Without ControlaLimites (or in a text field) any value leaves.
    input->setControlaLimites(false);
    input->setText("11");
    enter();
    EXPECT_TRUE(leave());
    input->setControlaLimites(true);
    input->setFormato_Campo(texto);
    enter();
    EXPECT_TRUE(leave());

    // Both limits 0: only 0 leaves.
    input->setFormato_Campo(Currency);
    // An empty Currency is zero, so the range shrinks to the single value 0; it does not switch
    // the check off.
    input->setValorMinimo({});
    input->setValorMaximo({});
    input->setText("0");
    enter();
    EXPECT_TRUE(leave());
    input->setText("1");
    enter();
    EXPECT_FALSE(leave());
}

// The key filter lets a lone "-" through, but it cannot be read as a number. The focus stays and
// one message box appears, while ErroLimites is not raised because there is no value to report.
TEST_F(Host, TextThatIsNoNumberFailsTheLimitCheckQuietly) {
    input->setFormato_Campo(Currency);
    input->setControlaLimites(true);
    input->setValorMinimo(VBA::Currency::fromLong(-10));
    input->setValorMaximo(VBA::Currency::fromLong(10));
    enter();
    type("-");
    limits.clear();
    EXPECT_FALSE(leave());
    EXPECT_TRUE(box()->hasFocus());
    EXPECT_TRUE(limits.isEmpty());
    ASSERT_EQ(msg->asked.size(), 1);
    EXPECT_EQ(msg->asked[0].title, "vex_input");
    // The field kept the focus and its text, so the 5 follows the "-" and gives -5, which lies
    // within the limits.
    type("5");
    EXPECT_TRUE(leave());
    EXPECT_EQ(input->Text(), "-5");
}

TEST_F(Host, FailedLimitStopsAButtonThatCausesValidation) {
    auto* ok = new vexBotoes::vexBotao(&window);
    auto* cancel = new vexBotoes::vexBotao(&window);
    ok->setGeometry(10, 100, 80, 30);
    cancel->setGeometry(100, 100, 80, 30);
    cancel->setCausesValidation(false);
    ok->show();
    cancel->show();
    int clicks = 0;
    // The two buttons add different amounts, so one counter tells them apart: 10 means only cancel
    // was clicked, and 11 means ok was clicked after it.
    QObject::connect(ok, &vexBotoes::vexBotao::Click, [&] { ++clicks; });
    QObject::connect(cancel, &vexBotoes::vexBotao::Click, [&] { clicks += 10; });
    input->setFormato_Campo(Inteiro);
    input->setControlaLimites(true);
    input->setValorMaximo(VBA::Currency::fromLong(10));
    input->setText("50");
    enter();
    // The click asks the field to validate before the button acts. 50 is above the maximum of 10,
    // so the button raises no Click and the focus stays where it was.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(box()->hasFocus());
    EXPECT_EQ(input->Text(), "50");
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(clicks, 10);

    // The host's own rule on the control works the same way.
    input->setControlaLimites(false);
    bool refuse = true;
    // The limits are off now, so only this handler decides. `refuse` is captured by reference, and
    // changing it later lets the same button through.
    QObject::connect(Ui::Validation::of(input), &Ui::Validation::Validate, [&](bool& c) { c = refuse; });
    enter();
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(clicks, 10);
    refuse = false;
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(clicks, 11);
}

TEST_F(Host, ListButton) {
    input->setTem_Lista(true);
    // The button is a square as high as the control: with 3000 by 285 it starts at 3000 - 285 =
    // 2715. The box is 2430 wide, another 285 less, which leaves a strip between the two.
    Ui::Move(input, 150, 600, 3000, 285);
    EXPECT_EQ(input->btLista()->geometry(), QRect(Ui::twipsToPx(2715), 0, Ui::twipsToPx(285), Ui::twipsToPx(285)));
    EXPECT_TRUE(input->btLista()->isVisible());
    EXPECT_EQ(box()->width(), Ui::twipsToPx(2430));
    EXPECT_EQ(input->btLista()->text(), "...");

    bool focusedFirst = false;
    // The state is read inside the handler, because what matters is the moment vexLista is raised:
    // the box must already have the focus and the active colour.
    QObject::connect(input, &vex_input::vexLista, [&] { focusedFirst = box()->hasFocus() && baseOf(box()) == Ui::toQColor(0xC0FFC0); });
    next->setFocus();
    QTest::mouseClick(input->btLista(), Qt::LeftButton);
    EXPECT_EQ(raised, QStringList({"vexLista"}));
    EXPECT_TRUE(focusedFirst);

    input->setTem_Lista(false);
    // Switching Tem_Lista off takes effect at the next layout, which this resize causes.
    input->resize(input->width() + 1, input->height());
    EXPECT_FALSE(input->btLista()->isVisible());
    EXPECT_EQ(box()->width(), input->width());
}

TEST_F(Host, MouseEventsOfTheBox) {
    QStringList mouse;
    // Positions reach the host in twips: 10 pixels at 15 twips each are reported as 150.
    QObject::connect(input, &vex_input::MouseDown, [&](short& b, short&, float& x, float&) { mouse << QString("down %1 %2").arg(b).arg(x); });
    QObject::connect(input, &vex_input::MouseUp, [&](short& b, short&, float&, float&) { mouse << QString("up %1").arg(b); });
    QObject::connect(input, &vex_input::Click, [&] { mouse << "click"; });
    QObject::connect(input, &vex_input::DblClick, [&] { mouse << "dblclick"; });
    QTest::mouseClick(box(), Qt::LeftButton, {}, QPoint(10, 5));
    QTest::mouseDClick(box(), Qt::LeftButton, {}, QPoint(10, 5));
    // The first three events are compared in exact order. For the double-click it is enough that
    // it was reported somewhere.
    EXPECT_EQ(mouse.mid(0, 3), QStringList({"down 1 150", "up 1", "click"}));
    EXPECT_TRUE(mouse.contains("dblclick"));
}

// Asking for a height of 100 gives 250 twips, the least the control accepts. A new Tipo_Campo only
// changes the visible box at the next layout, and a value past the last type raises error 380.
TEST(vex_input, LayoutRules) {
    QWidget host;
    vex_input input(&host);
    input.InitProperties();
    Ui::Move(&input, 0, 0, 3000, 100);
    EXPECT_EQ(input.height(), Ui::twipsToPx(250));
    // isVisible is true only once the parent window is shown, so the visibility checks have to
    // come after this.
    host.show();
    EXPECT_TRUE(input.campo(0)->isVisible());
    EXPECT_EQ(input.campo(0)->geometry(), QRect(0, 0, input.width(), input.height()));
    EXPECT_FALSE(input.campo(1)->isVisible());
    EXPECT_FALSE(input.btLista()->isVisible());

    input.setTipo_Campo(Password);
    EXPECT_TRUE(input.campo(0)->isVisible());     // until the next layout
    input.resize(input.width(), 30);
    EXPECT_TRUE(input.campo(2)->isVisible());
    EXPECT_FALSE(input.campo(0)->isVisible());
    EXPECT_EQ(input.campo(2)->height(), 30);
    EXPECT_VB_ERROR(input.setTipo_Campo(Tipo_de_Campo(3)), 380);

    input.setEnabled(false);
    EXPECT_FALSE(input.campo(2)->isEnabled());
    input.setEnabled(true);
    EXPECT_TRUE(input.campo(2)->isEnabled());
}

// A new control takes its font from the host, yet FontName answers "Arial": the stored font
// properties and the font the boxes really use are separate things. BackColor is the one property
// reported during InitProperties.
TEST(vex_input, NewControl) {
    QWidget host;
    host.setFont(QFont("DejaVu Sans", 11));
    vex_input input(&host);
    QStringList changed;
    QObject::connect(&input, &vex_input::PropertyChanged, [&](const QString& n) { changed << n; });
    input.InitProperties();
    EXPECT_EQ(changed, QStringList({"BackColor"}));
    EXPECT_EQ(input.FontName(), "Arial");
    ASSERT_TRUE(input.Font());
    EXPECT_EQ(*input.Font(), host.font());
    EXPECT_EQ(input.BackColor(), uint(Ui::vbButtonFace));
    EXPECT_EQ(input.Appearance(), _3D);
    EXPECT_EQ(input.CorActiva(), 0xC0FFC0u);
    EXPECT_EQ(input.campo(0)->font(), host.font());

    // Stored-only values change nothing on screen.
    input.setFontBold(true);
    input.setToolTipText("dica");
    input.setSelStart(3);
    EXPECT_FALSE(input.campo(0)->font().bold());
    EXPECT_TRUE(input.campo(0)->toolTip().isEmpty());
    EXPECT_EQ(input.SelStart(), 3);
}

TEST(vex_input, TypicalSavedHostControl) {
    QWidget host;
    host.setFont(QFont("DejaVu Sans", 11));
    QFont ms("MS Sans Serif");
    ms.setPointSizeF(8.25);
    // The bag repeats several names on purpose. Entries with the same name belong to different
    // owners and are told apart by their order, so a first FontSize of 8.25 reaches the box while
    // the later 0 is what FontSize returns.
    Ui::PropertyBag bag;
    bag.WriteProperty("Formato_Campo", 2);
    bag.WriteProperty("FormatoNumerico", "##0.00");
    bag.WriteProperty("Font", Ui::FontValue(ms));
    bag.WriteProperty("FontName", "MS Sans Serif");
    bag.WriteProperty("FontSize", 8.25f);
    bag.WriteProperty("FontSize", 0.0f);
    bag.WriteProperty("FontName", "");
    bag.WriteProperty("Appearance", int16_t(0));   // the box's, twice, then the control's own
    bag.WriteProperty("Appearance", int16_t(0));
    bag.WriteProperty("Appearance", 0);
    bag.WriteProperty("BackColor", int(0xFFFFFF));

    vex_input input(&host);
    input.ReadProperties(bag);
    EXPECT_EQ(input.campo(0)->font().family(), "MS Sans Serif");
    EXPECT_DOUBLE_EQ(input.campo(0)->font().pointSizeF(), 8.25);
    EXPECT_FLOAT_EQ(input.FontSize(), 0);
    EXPECT_EQ(input.FontName(), "");
    EXPECT_FALSE(input.Font());
    EXPECT_EQ(input.BackColor(), 0xFFFFFFu);
    EXPECT_EQ(input.Appearance(), Flat);
    EXPECT_EQ(input.Formato_Campo(), Currency);

    Ui::PropertyBag saved;
    input.WriteProperties(saved);
    QStringList names;
    // The font value is an object, so a plain word takes its place in the readable list. The
    // comparison of listings below covers the font itself and the types.
    for (const auto& e : saved.entries()) names << e.name + "=" + VBA::DisplayText(e.value.isObject() ? VBA::Variant("font") : e.value);
    EXPECT_EQ(names, QStringList({"Formato_Campo=2", "FormatoNumerico=##0.00", "Font=font", "FontName=MS Sans Serif",
                                  "FontSize=8,25", "FontSize=0", "FontName=", "Appearance=0", "Appearance=0",
                                  "Appearance=0", "BackColor=16777215"}));
    EXPECT_EQ(listing(saved), listing(bag));
}

// setFontBold leaves the box alone, but saving and reading carries the value into the box, while
// FontBold then answers False. Setting it to False afterwards does not undo the box, which stays
// bold through a second save.
TEST(vex_input, SavedFontBoldStaysOnceTheBoxIsBold) {
    QWidget host;
    vex_input designed(&host);
    designed.InitProperties();
    designed.setFontBold(true);
    Ui::PropertyBag first;
    designed.WriteProperties(first);

    vex_input loaded(&host);
    loaded.ReadProperties(first);
    EXPECT_TRUE(loaded.campo(0)->font().bold());
    EXPECT_FALSE(loaded.FontBold());
    loaded.setFontBold(false);
    Ui::PropertyBag second;
    loaded.WriteProperties(second);
    vex_input again(&host);
    again.ReadProperties(second);
    EXPECT_TRUE(again.campo(0)->font().bold());
}

TEST(vex_input, BagWrittenByOneControlGivesTheSameControl) {
    QWidget host;
    vex_input a(&host);
    a.ReadProperties(Ui::PropertyBag());
    a.setTipo_Campo(Password);
    a.setFormato_Campo(Currency);
    a.setFormatoNumerico("##0.00");
    a.setControlaLimites(true);
    a.setValorMinimo(VBA::Currency::fromRaw(-12345));
    a.setValorMaximo(VBA::Currency::fromLong(1000));
    a.setCorActiva(Ui::RGB(1, 2, 3));
    a.setCorInactiva(Ui::RGB(4, 5, 6));
    a.setSeparadorDecimal(",");
    a.setTem_Lista(true);
    a.setMaxLength(5);
    a.setLocked(true);
    a.setAppearance(Flat);
    a.setBorderStyle(0);
    a.setBackColor(Ui::RGB(7, 8, 9));
    a.setToolTipText("dica");
    // The text comes after the format and the length limit. "3" becomes "3,00", four characters,
    // and fits the limit of 5.
    a.setText("3");
    a.setEnabled(false);
    Ui::PropertyBag bag;
    a.WriteProperties(bag);

    Ui::PropertyBag copy;
    // The copy goes through the bag's serialised contents, so the test covers the stored form as
    // well as the values in memory.
    copy.setContents(bag.Contents());
    vex_input b(&host);
    b.ReadProperties(copy);
    for (const char* name : {"Tipo_Campo", "Formato_Campo", "FormatoNumerico", "ControlaLimites", "ValorMinimo",
                             "ValorMaximo", "CorActiva", "CorInactiva", "SeparadorDecimal", "Tem_Lista", "MaxLength",
                             "Locked", "Appearance", "BorderStyle", "BackColor", "ToolTipText", "Text",
                             "Enabled"}) {
        // Comparing through the property names checks the declared Qt properties together with the
        // values behind them.
        EXPECT_EQ(b.property(name), a.property(name)) << name;
    }
    EXPECT_EQ(boxText(b.campo(1)), "3,00");
    EXPECT_EQ(b.campo(0)->toolTip(), "dica");   // stored-only values reach the boxes when read

    // From then on the boxes hold what the bag holds: saving and loading again changes nothing.
    Ui::PropertyBag second, third;
    b.WriteProperties(second);
    vex_input c(&host);
    c.ReadProperties(second);
    c.WriteProperties(third);
    // The second and third bags are compared, not the first, because `a` had values that were
    // stored without reaching its boxes. Only after one reading do the boxes and the properties
    // agree.
    EXPECT_EQ(listing(third), listing(second));
}

TEST(vex_input, ControlArrayElementsLoadAsCopies) {
    QWidget host;
    Ui::ControlArray<vex_input> txtCampo("txtCampo", &host);
    vex_input* first = txtCampo.Add(0, new vex_input(&host));
    first->ReadProperties(Ui::PropertyBag());
    first->setFormato_Campo(Currency);
    first->setFormatoNumerico("##0.00");
    Ui::Move(first, 2400, 360, 1935, 285);
    // Load makes the new element from the existing one, with its properties and its geometry. The
    // later setText shows that the copied number format really works: "2" becomes "2,00".
    vex_input* second = txtCampo.Load(1);
    EXPECT_EQ(second->objectName(), "txtCampo_1");
    EXPECT_EQ(second->Formato_Campo(), Currency);
    EXPECT_EQ(second->geometry(), first->geometry());
    second->setText("2");
    EXPECT_EQ(second->Text(), "2,00");
}

TEST(vex_input, PropertiesByName) {
    QWidget host;
    vex_input input(&host);
    QStringList changed;
    QObject::connect(&input, &vex_input::PropertyChanged, [&](const QString& n) { changed << n; });
    // setProperty returns true only for a declared property that accepted the value, so each check
    // covers the name and the conversion, such as an int 10 becoming a Currency.
    EXPECT_TRUE(input.setProperty("Formato_Campo", 2));
    EXPECT_TRUE(input.setProperty("FormatoNumerico", "##0.00"));
    EXPECT_TRUE(input.setProperty("ValorMaximo", 10));
    EXPECT_TRUE(input.setProperty("Text", "7"));
    EXPECT_EQ(input.property("Text").toString(), "7,00");
    EXPECT_EQ(input.ValorMaximo(), VBA::Currency::fromLong(10));
    EXPECT_EQ(input.property("Tipo_Campo").toInt(), 0);
    EXPECT_NE(input.property("hWnd").toInt(), 0);
    // Reading the handle twice must give the same value.
    EXPECT_EQ(input.hWnd(), input.hWnd());
    // Each write is reported once, in order. Reading properties adds nothing to the list.
    EXPECT_EQ(changed, QStringList({"Formato_Campo", "FormatoNumerico", "ValorMaximo", "Text"}));
}

} // namespace

namespace {

// A small host window with the three kinds of input and two buttons. With
// VELTRIX_SCREENSHOT_DIR set it is saved there as "vex_input_host.png" (run it under Xvfb to
// see the real platform's drawing).
TEST(vex_input, HostWindowLooksNormal) {
    QWidget window;
    window.setWindowTitle("vex_input");
    QFont ms("MS Sans Serif");
    ms.setPointSizeF(8.25);
    window.setFont(ms);
    Ui::Move(&window, 0, 0, 6000, 3300);
    auto label = [&](const QString& text, int top) {
        auto* l = new QLabel(text, &window);
        Ui::Move(l, 120, top + 30, 1335, 255);
    };
    auto field = [&](Tipo_de_Campo tipo, int top, int height) {
        auto* f = new vex_input(&window);
        f->ReadProperties(Ui::PropertyBag());
        f->setTipo_Campo(tipo);
        f->setFont(ms);
        // The move comes after the type is set, since it is the layout that brings the right box
        // into view.
        Ui::Move(f, 1560, top, 4215, height);
        return f;
    };
    label("Nome", 120);
    vex_input* nome = field(Normal, 120, 285);
    nome->setText("Tintas Morvela, Lda.");
    label("Palavra-passe", 525);
    vex_input* senha = field(Password, 525, 285);
    senha->setText("segredo");
    senha->setAppearance(Flat);
    label("Quantidade", 930);
    vex_input* quantidade = field(Normal, 930, 285);
    quantidade->setFormato_Campo(Currency);
    quantidade->setFormatoNumerico("##0.00");
    quantidade->setTem_Lista(true);
    quantidade->setBackColor(Ui::vbButtonFace);
    quantidade->setText("1234,5");
    // Moved again to a narrower width than the other fields, with the list button already switched
    // on.
    Ui::Move(quantidade, 1560, 930, 2000, 285);
    label("Observações", 1335);
    field(Multilinha, 1335, 1005)->setText("Primeira linha\nSegunda linha");
    auto* ok = new vexBotoes::vexBotao(&window);
    ok->InitProperties();
    ok->setCaption("&Confirmar");
    Ui::Move(ok, 3240, 2520, 1200, 465);
    auto* cancel = new vexBotoes::vexBotao(&window);
    cancel->InitProperties();
    cancel->setCaption("Ca&ncelar");
    cancel->setCausesValidation(false);
    Ui::Move(cancel, 4575, 2520, 1200, 465);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The focus change colours the field, and the pending events are processed before the window
    // is grabbed.
    nome->setFocus();
    QApplication::processEvents();

    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The focused field shows the pale green, the others white; the strip beside the list
    // button shows the control's own back colour.
    auto at = [&](QWidget* w, int x, int y) { return shot.pixelColor(w->mapTo(&window, QPoint(x, y))); };
    // The points are chosen where no text is drawn: near the right end of the name, and near the
    // left end of the right-aligned number.
    EXPECT_EQ(at(nome, nome->width() - 20, nome->height() / 2), Ui::toQColor(0xC0FFC0));
    EXPECT_EQ(at(quantidade, 5, quantidade->height() / 2), QColor(Qt::white));
    const int h = quantidade->height();
    // The button takes the last h pixels and the strip the h before them, so width - h - h / 2 is
    // the middle of the strip.
    EXPECT_EQ(at(quantidade, quantidade->width() - h - h / 2, h / 2), Ui::toQColor(quantidade->BackColor()));
    const QString dir = qEnvironmentVariable("VELTRIX_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(dir + "/vex_input_host.png"));
    }
}

} // namespace

namespace {

// Opening a saved form, or enabling the form around the control, writes no property: only
// the host's own property writes are reported.
TEST(vex_input, ReportsOnlyRealPropertyWrites) {
    QWidget host;
    vex_input input(&host);
    QStringList changed;
    QObject::connect(&input, &vex_input::PropertyChanged, [&](const QString& n) { changed << n; });

    Ui::PropertyBag bag;
    bag.WriteProperty("Formato_Campo", 2);
    bag.WriteProperty("Text", "5");
    bag.WriteProperty("BackColor", int(0xC0C0C0));
    bag.WriteProperty("Enabled", false);
    input.ReadProperties(bag);
    // Checked to show that the saved value did take effect, although reading it reported nothing.
    EXPECT_FALSE(input.isEnabled());
    EXPECT_EQ(changed, QStringList());

    input.setEnabled(true);
    // Switching the parent off and on changes the control's effective state and sends it
    // enabled-change events, but only the direct setEnabled above may be reported.
    host.setEnabled(false);
    host.setEnabled(true);
    EXPECT_EQ(changed, QStringList({"Enabled"}));
    changed.clear();
    input.setEnabled(false);
    input.setBackColor(0xFFFFFF);
    EXPECT_EQ(changed, QStringList({"Enabled", "BackColor"}));
}

} // namespace
