/*
 * Drives a button control and its helpers the way a host form would, with real clicks and keys in
 * a shown window. Moving the focus off a field first raises Validate on it; a refusal keeps the
 * focus there and stops the click, unless the target is set not to cause validation. Other tests
 * cover positions in twips, tab order, caption and picture, saving to a property bag and reading
 * back, and control arrays that load copies of their first element. The focus tests share the Form
 * fixture, whose refuse flag decides what the Validate handler answers.
 */
#include "ControlArray.h"
#include "Extender.h"
#include "TestSupport.h"
#include "Twips.h"
#include "Validation.h"
#include "vexBotao.h"
#include <QApplication>
#include <QBuffer>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

using vexBotoes::vexBotao;

namespace {

// Counts the focus events a widget really receives.
struct FocusCounter : QObject {
    int in = 0, out = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) ++in;
        if (e->type() == QEvent::FocusOut) ++out;
        // Returning false lets the event go on to the widget, so counting does not change the
        // behaviour under test.
        return false;
    }
};

// A host form: a field with a validation rule, a button that causes validation and a cancel
// button that does not.
struct Form : ::testing::Test {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
    vexBotao* confirm = new vexBotao(&window);
    vexBotao* cancel = new vexBotao(&window);
    FocusCounter fieldFocus;
    // The Validate handler copies this into its cancel argument: true holds the focus on the
    // field, false lets it go.
    bool refuse = true;
    int validations = 0, confirmed = 0, cancelled = 0;

    void SetUp() override {
        window.resize(400, 200);
        field->setGeometry(10, 10, 150, 22);
        other->setGeometry(10, 40, 150, 22);
        confirm->setCaption("&Confirmar");
        confirm->setGeometry(10, 80, 80, 30);
        cancel->setCaption("Ca&ncelar");
        cancel->setGeometry(100, 80, 80, 30);
        cancel->setCausesValidation(false);
        QObject::connect(Ui::Validation::of(field), &Ui::Validation::Validate, [this](bool& c) {
            ++validations;
            c = refuse;
        });
        QObject::connect(confirm, &vexBotao::Click, [this] { ++confirmed; });
        QObject::connect(cancel, &vexBotao::Click, [this] { ++cancelled; });
        window.show();
        QApplication::setActiveWindow(&window);
        // Qt gives a widget the keyboard focus only in the active window, so the tests cannot
        // start before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // The filter is installed after the field has the focus, so the counts start at zero with
        // the field already focused.
        field->installEventFilter(&fieldFocus);
        ASSERT_TRUE(field->hasFocus());
    }
};

TEST_F(Form, CancelledValidationKeepsTheFocusAndStopsTheClick) {
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(validations, 1);
    EXPECT_EQ(confirmed, 0);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(fieldFocus.out, 0);   // the field never saw the focus go
    EXPECT_EQ(fieldFocus.in, 0);

    refuse = false;
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(validations, 2);
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(confirm->hasFocus());
}

TEST_F(Form, HandlerThatOpensAWindowLeavesNoWidgetFocusedWrongly) {
    // A handler that asks in a window of its own (a message box) takes the focus away and
    // back: the target is handed the focus meanwhile and must then see it go again.
    FocusCounter otherFocus;
    other->installEventFilter(&otherFocus);
    QWidget box;
    // The handler from SetUp is taken off first, so that only the one below decides; it does not
    // count in validations.
    QObject::disconnect(Ui::Validation::of(field), nullptr, nullptr, nullptr);
    QObject::connect(Ui::Validation::of(field), &Ui::Validation::Validate, [&](bool& c) {
        // Showing and activating the box, then going back to the window, moves the focus while
        // validation is still running.
        box.show();
        QApplication::setActiveWindow(&box);
        box.hide();
        QApplication::setActiveWindow(&window);
        c = refuse;
    });
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(field->hasFocus());
    // Equal counts mean that any focus the target was handed in between was taken away again, so
    // it does not go on believing it has it.
    EXPECT_EQ(otherFocus.in, otherFocus.out);
    EXPECT_EQ(fieldFocus.in, fieldFocus.out);
    refuse = false;
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(other->hasFocus());
    // The field was focused before counting began, so once it has finally lost the focus it has
    // seen one more loss than gains.
    EXPECT_EQ(fieldFocus.out, fieldFocus.in + 1);
}

TEST_F(Form, ButtonThatCausesNoValidationClicksAtOnce) {
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(validations, 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(cancel->hasFocus());
}

TEST_F(Form, TabAndAccessKeysAreValidatedToo) {
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());
    // Alt+C is the access key of &Confirmar. It asks for validation as a mouse click does, so the
    // refusal stops it.
    QTest::keyClick(field, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(confirmed, 0);
    EXPECT_TRUE(field->hasFocus());
    // Alt+N is the access key of Ca&ncelar, which causes no validation. The total of 2 below comes
    // from Tab and Alt+C alone.
    QTest::keyClick(field, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(validations, 2);

    // The cancel button was reached by its access key, so the field needs the focus again before
    // the accepted round.
    field->setFocus();
    refuse = false;
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    QTest::keyClick(other, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(confirmed, 1);
}

TEST_F(Form, HostSettingsInTwips) {
    // The arguments are left, top, width and height in twips, 15 to the pixel: 120 gives 8, 4440
    // gives 296, 1200 gives 80 and 585 gives 39.
    Ui::Move(confirm, 120, 4440, 1200, 585);
    EXPECT_EQ(confirm->geometry(), QRect(8, 296, 80, 39));
    EXPECT_EQ(confirm->Top(), 4440);
    EXPECT_EQ(confirm->Width(), 1200);
    EXPECT_EQ(confirm->Height(), 585);
    confirm->setTag("SELECT 1");
    EXPECT_EQ(Ui::ExtenderProperty(confirm, "Tag").toString(), "SELECT 1");
    EXPECT_EQ(confirm->property("Top").toInt(), 4440);
    auto* label = new QLabel("x", &window);
    // A plain Qt label has no such members of its own, so the free functions supply them; 300
    // twips put it at y = 20.
    Ui::setExtenderProperty(label, "Top", 300);
    Ui::setExtenderProperty(label, "Tag", "t");
    EXPECT_EQ(label->y(), 20);
    EXPECT_EQ(Ui::Tag(label), "t");
    confirm->setVisible(false);
    EXPECT_FALSE(confirm->Visible());
    window.hide();
    // Visible reports the control's own setting and not whether it can be seen now, unlike
    // isVisible in Qt, which is false in a hidden window.
    EXPECT_TRUE(cancel->Visible());   // hidden only through its window
}

TEST_F(Form, TabIndexOrdersTheTabKey) {
    // Order: other, cancel, field, confirm.
    cancel->setTabIndex(0);
    // Setting an index moves the control there and shifts the others. From field, other, confirm,
    // cancel, the first call gives cancel, field, other, confirm; this one gives other, cancel,
    // field, confirm.
    Ui::setTabIndex(other, 0);
    Ui::setTabIndex(confirm, 3);
    EXPECT_EQ(Ui::TabIndex(other), 0);
    EXPECT_EQ(cancel->TabIndex(), 1);
    EXPECT_EQ(Ui::TabIndex(field), 2);
    EXPECT_EQ(confirm->TabIndex(), 3);
    // Tab out of the field is validated as well, so a refusal would hold the focus there and hide
    // the order.
    refuse = false;
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(confirm->hasFocus());
    // The confirm button is last, so Tab wraps round to the first control.
    QTest::keyClick(confirm, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_TRUE(cancel->hasFocus());
}

TEST(vexBotao, CaptionAccessKeyAndPicture) {
    vexBotao b;
    b.setCaption("&Confirmar");
    EXPECT_EQ(b.Caption(), "&Confirmar");
    EXPECT_EQ(b.text(), "&Confirmar");
    QPixmap px(24, 24);
    px.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    px.save(&buf, "PNG");
    // The picture is handed over as encoded file bytes, not as a pixmap, which is why it is saved
    // to PNG in memory first.
    b.setPicture(png);
    EXPECT_FALSE(b.icon().isNull());
    b.setPictureAlign(vexBotao::ImgAlone);
    EXPECT_TRUE(b.text().isEmpty());
    // Emptying the text of a Qt button also clears its shortcut, so the access key has to be set
    // from the caption separately.
    EXPECT_EQ(b.shortcut(), QKeySequence::mnemonic("&Confirmar"));
    // With no picture left to show alone, the caption returns although the alignment is still
    // ImgAlone.
    b.setPicture({});
    EXPECT_EQ(b.text(), "&Confirmar");
}

TEST(vexBotao, SavedPropertiesInTheirOrder) {
    vexBotao b;
    b.InitProperties();
    // The size is 80 by 31 pixels, from 1200 / 15 and 465 / 15.
    b.resize(Ui::twipsToPx(1200), Ui::twipsToPx(465));
    b.setCaption("&Confirmar");
    Ui::PropertyBag bag;
    b.WriteProperties(bag);
    QStringList names;
    for (const auto& e : bag.entries()) names << e.name;
    EXPECT_EQ(names, QStringList({"_extentx", "_extenty", "caption", "capalign", "backstyle", "font",
                                  "cgradient", "mode", "value", "cback"}));
    // Extents are saved in hundredths of a millimetre, 2540 to the 1440 twips of an inch: 1200
    // twips give 2116.7, rounded to 2117, and 465 give 820.2, rounded to 820.
    EXPECT_EQ(VBA::CLng(bag.ReadProperty("_extentx")), 2117);
    EXPECT_EQ(VBA::CLng(bag.ReadProperty("_extenty")), 820);
    // This is 0x8000000F read as a signed 32-bit number.
    EXPECT_EQ(VBA::CLng(bag.ReadProperty("cback")), -2147483633);
    auto font = Ui::FontOf(bag.ReadProperty("font"));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->family(), "MS Sans Serif");
    EXPECT_DOUBLE_EQ(font->pointSizeF(), 8.25);

    // Disabled, with a picture: those entries join, and a second button reads the same button.
    b.setEnabled(false);
    // The bytes need not decode as an image: the button keeps them as given, and they are what is
    // saved and read back.
    b.setPicture(QByteArray("GIF89a-not-really"));
    b.setPictureAlign(vexBotao::ImgAlone);
    b.setPictureSize(32);
    // A new bag is needed because writing into the first one would add a second set of entries to
    // it.
    Ui::PropertyBag bag2;
    b.WriteProperties(bag2);
    names.clear();
    for (const auto& e : bag2.entries()) names << e.name;
    // The new entries stand at their own places between the others, not at the end, so the order
    // of the writes matters.
    EXPECT_EQ(names, QStringList({"_extentx", "_extenty", "caption", "capalign", "backstyle", "font",
                                  "cgradient", "mode", "value", "imgalign", "image", "imgsize",
                                  "enabled", "cback"}));
    Ui::PropertyBag copy;
    // Going through the bytes makes the second button read what would really be stored, not the
    // values still in memory.
    copy.setContents(bag2.Contents());
    vexBotao c;
    c.ReadProperties(copy);
    EXPECT_EQ(c.size(), b.size());
    EXPECT_EQ(c.Caption(), "&Confirmar");
    EXPECT_FALSE(c.isEnabled());
    EXPECT_EQ(c.Picture(), b.Picture());
    EXPECT_EQ(c.PictureAlign(), int(vexBotao::ImgAlone));
    EXPECT_EQ(c.PictureSize(), 32);
    Ui::PropertyBag again;
    c.WriteProperties(again);
    // Equal bytes show that reading lost or changed none of the saved properties, including those
    // not compared one by one above.
    EXPECT_EQ(again.Contents(), bag2.Contents());
}

TEST(ControlArray, LoadsCopiesOfTheFirstElement) {
    QWidget form;
    Ui::ControlArray<vexBotao> lista("Lista", &form);
    // Element 0 is made by the caller and added; the later ones are created by Load, which copies
    // its settings.
    auto* first = lista.Add(0, new vexBotao(&form));
    first->setCaption("...");
    first->setGeometry(360, 16, 20, 20);
    first->setTag("template");
    first->setCausesValidation(false);
    first->setVisible(false);
    QList<int> clicked;
    // The handler is attached while only element 0 exists, so Load has to connect it to each new
    // element too.
    lista.on(&vexBotao::Click, &form, [&](int index) { clicked << index; });

    vexBotao* second = lista.Load(1);
    vexBotao* third = lista.Load(2);
    // The object name carries the index, while the Name property below is the one name that the
    // whole array shares.
    EXPECT_EQ(second->objectName(), "Lista_1");
    EXPECT_EQ(Ui::ControlIndex(third), 2);
    EXPECT_EQ(Ui::ExtenderProperty(third, "Name").toString(), "Lista");
    EXPECT_EQ(second->parentWidget(), &form);
    EXPECT_EQ(second->geometry(), first->geometry());
    EXPECT_EQ(second->Caption(), "...");
    EXPECT_EQ(second->Tag(), "template");
    EXPECT_FALSE(second->CausesValidation());
    EXPECT_FALSE(second->Visible());
    EXPECT_EQ(lista.Count(), 3);
    EXPECT_EQ(lista.UBound(), 2);
    EXPECT_EQ(lista[2], third);

    // The handler gets the index of the element clicked, so the list holds 2 and then 0.
    third->click();
    first->click();
    EXPECT_EQ(clicked, QList<int>({2, 0}));

    // The errors tell three cases apart: 360 for loading an index in use, 362 for unloading an
    // element that Load did not create, and 340 for an index that does not exist.
    EXPECT_VB_ERROR(lista.Load(2), 360);
    EXPECT_VB_ERROR(lista.Unload(0), 362);
    EXPECT_VB_ERROR(lista[7], 340);
    lista.Unload(2);
    EXPECT_FALSE(lista.exists(2));
    EXPECT_EQ(lista.indexes(), QList<int>({0, 1}));
    // A freed index can be loaded again, and the new element gets the handler that was attached at
    // the start.
    lista.Load(2)->click();
    EXPECT_EQ(clicked.last(), 2);
}

TEST(ControlArray, PlainWidgetsCopyTheirOwnSettings) {
    QWidget form;
    Ui::ControlArray<QLabel> labels("lblCampo", &form);
    auto* first = labels.Add(0, new QLabel("Label1", &form));
    first->setAlignment(Qt::AlignRight);
    first->setGeometry(0, 0, 145, 17);
    Ui::setTag(first, "x");
    // A label has no saved properties as the button has, so its text, alignment, tag and size must
    // be copied by other means.
    QLabel* l = labels.Load(1);
    EXPECT_EQ(l->text(), "Label1");
    EXPECT_EQ(l->alignment(), Qt::AlignRight);
    EXPECT_EQ(Ui::Tag(l), "x");
    EXPECT_EQ(l->size(), first->size());
}

} // namespace
