/*
 * Checks the navigation bar from outside, finding its buttons by object name. The cases cover the
 * layout in twips, the fixed size, the click signals, CausesValidation, painted pixels and the
 * trip through a property bag. Each case builds its own bars, so none depends on another. Cases
 * that click or grab pixels show the bar first and wait until it is exposed.
 */
#include "vex_Navegator.h"
#include "Extender.h"
#include "vexBotao.h"
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using vexBotoes::vexBotao;
using vexNavegator::vex_Navegator;

namespace {
// Looks the button up by the object name the bar's constructor gives it. The result is null when
// no child has that name; only the layout test checks for that.
vexBotao* button(vex_Navegator& bar, const char* name) { return bar.findChild<vexBotao*>(name); }
const char* const kButtons[] = {"vexBotaoPrimeiro", "vexBotaoAnterior", "vexBotaoSeguinte", "vexBotaoUltimo"};
} // namespace

TEST(vex_Navegator, FourButtonsAsDesigned) {
    vex_Navegator bar;
    struct Expect { const char* name; int left; const char* tip; };
    const Expect expected[] = {
        {"vexBotaoPrimeiro", 0, "Primeiro registo"},
        {"vexBotaoAnterior", 450, "Registo anterior"},
        {"vexBotaoSeguinte", 900, "Próximo registo"},
        {"vexBotaoUltimo", 1350, "Último registo"},
    };
    for (const Expect& e : expected) {
        vexBotao* b = button(bar, e.name);
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(Ui::Left(b), e.left) << e.name;
        EXPECT_EQ(Ui::Top(b), 0);
        // 400 twips are no whole number of pixels: at 15 twips to the pixel they give 26.67, so a
        // 27-pixel button reads back as 405. Hence the tolerance.
        EXPECT_NEAR(Ui::Width(b), 400, 15);
        EXPECT_NEAR(Ui::Height(b), 400, 15);
        EXPECT_EQ(b->ToolTipText(), QString::fromUtf8(e.tip));
        EXPECT_TRUE(b->Caption().isEmpty());
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_EQ(b->PictureAlign(), vexBotao::ImgAlone);
        EXPECT_EQ(b->BackColor(), Ui::OleColor(Ui::vbButtonFace));
        EXPECT_FALSE(b->CausesValidation());
        // Asks whether the button would be enabled if the bar were. A button disabled on its own
        // account would stay dead after the host enables the bar.
        EXPECT_TRUE(b->isEnabledTo(&bar));
    }
    // A freshly placed bar is disabled, on the window colour.
    EXPECT_FALSE(bar.Enabled());
    EXPECT_EQ(bar.BackColor(), Ui::OleColor(Ui::vbWindowBackground));
}

TEST(vex_Navegator, KeepsItsSize) {
    QWidget host;
    auto* bar = new vex_Navegator(&host);
    // Asks for more in both directions; the fixed size must win. The host owns the bar and deletes
    // it.
    Ui::Move(bar, 0, 0, 3000, 1000);
    EXPECT_EQ(Ui::Width(bar), 1800);
    EXPECT_EQ(Ui::Height(bar), 420);
}

TEST(vex_Navegator, EachButtonRaisesItsEventOnlyWhileEnabled) {
    vex_Navegator bar;
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy primeiro(&bar, &vex_Navegator::Primeiro), anterior(&bar, &vex_Navegator::Anterior),
        proximo(&bar, &vex_Navegator::Proximo), ultimo(&bar, &vex_Navegator::Ultimo);
    auto clickAll = [&] {
        for (const char* name : kButtons) QTest::mouseClick(button(bar, name), Qt::LeftButton);
    };
    // The bar is still disabled, which disables its children too, so no click may get through.
    clickAll();
    EXPECT_EQ(primeiro.count() + anterior.count() + proximo.count() + ultimo.count(), 0);

    bar.setEnabled(true);
    clickAll();
    EXPECT_EQ(primeiro.count(), 1);
    EXPECT_EQ(anterior.count(), 1);
    EXPECT_EQ(proximo.count(), 1);
    EXPECT_EQ(ultimo.count(), 1);
}

TEST(vex_Navegator, CausesValidationSetsAllReadsThePreviousButton) {
    vex_Navegator bar;
    bar.setCausesValidation(true);
    for (const char* name : kButtons) EXPECT_TRUE(button(bar, name)->CausesValidation()) << name;
    EXPECT_TRUE(bar.CausesValidation());
    // The bar's getter reads this button alone, so changing it flips the answer, while changing
    // the first button below does not.
    button(bar, "vexBotaoAnterior")->setCausesValidation(false);
    EXPECT_FALSE(bar.CausesValidation());
    button(bar, "vexBotaoAnterior")->setCausesValidation(true);
    button(bar, "vexBotaoPrimeiro")->setCausesValidation(false);
    EXPECT_TRUE(bar.CausesValidation());
}

TEST(vex_Navegator, BackColorShowsOnlyAroundTheButtons) {
    vex_Navegator bar;
    bar.setEnabled(true);
    bar.setBackColor(Ui::RGB(0, 0, 200));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    const QImage img = bar.grab().toImage();
    // At 15 twips to the pixel the first button fills about columns 0 to 26 and the second starts
    // at 30, so the column after first.right() lies in the gap.
    const QRect first = button(bar, "vexBotaoPrimeiro")->geometry();
    const QRect second = button(bar, "vexBotaoAnterior")->geometry();
    EXPECT_EQ(QColor(img.pixel(first.right() + 1, 5)), QColor(0, 0, 200));          // the gap
    EXPECT_EQ(QColor(img.pixel(5, img.height() - 1)), QColor(0, 0, 200));          // the strip below
    EXPECT_EQ(QColor(img.pixel(img.width() - 1, 5)), QColor(0, 0, 200));          // the strip on the right
    EXPECT_NE(QColor(img.pixel(second.center())), QColor(0, 0, 200));               // the buttons keep theirs
    EXPECT_EQ(button(bar, "vexBotaoAnterior")->BackColor(), Ui::OleColor(Ui::vbButtonFace));
}

TEST(vex_Navegator, SavedProperties) {
    vex_Navegator fresh;
    fresh.InitProperties();
    Ui::PropertyBag bag;
    fresh.WriteProperties(bag);
    // Only values that differ from their defaults are written: Enabled and CausesValidation are
    // false against a default of true, while the window background is the default colour and is
    // left out.
    ASSERT_EQ(bag.entries().size(), 2);
    EXPECT_EQ(bag.entries()[0].name, "Enabled");
    EXPECT_EQ(bag.entries()[0].value, VBA::Variant(false));
    EXPECT_EQ(bag.entries()[1].name, "CausesValidation");
    EXPECT_EQ(bag.entries()[1].value, VBA::Variant(false));

    vex_Navegator loaded;
    // Set to true first, so that the false read from the bag has something to change.
    loaded.setCausesValidation(true);
    loaded.ReadProperties(bag);
    EXPECT_FALSE(loaded.Enabled());
    for (const char* name : kButtons) EXPECT_FALSE(button(loaded, name)->CausesValidation()) << name;

    vex_Navegator defaults;
    // An empty bag gives each property its default, so this bar comes out enabled, unlike one just
    // built.
    defaults.ReadProperties(Ui::PropertyBag());
    EXPECT_TRUE(defaults.Enabled());
    EXPECT_EQ(defaults.BackColor(), Ui::OleColor(Ui::vbWindowBackground));
    for (const char* name : kButtons) EXPECT_TRUE(button(defaults, name)->CausesValidation()) << name;

    defaults.setBackColor(Ui::RGB(1, 2, 3));
    Ui::PropertyBag bag2;
    defaults.WriteProperties(bag2);
    // Enabled and CausesValidation now hold their default of true, so the changed colour is the
    // only entry.
    ASSERT_EQ(bag2.entries().size(), 1);
    EXPECT_EQ(bag2.entries()[0].name, "BackColor");
    EXPECT_EQ(VBA::CLng(bag2.entries()[0].value), qint32(Ui::RGB(1, 2, 3)));
}
