// The appearance properties both controls share: defaults (each control's own BackColor), writes
// through the property system announced by name, the saved round trip without defaults, and a
// read of empty saved data giving the defaults back.
#include "Dialogo.h"
#include "RazarizTestSupport.h"
#include "Visualizador.h"
#include <QSignalSpy>

using namespace RazarizTeste;

namespace {

template <class C> qint32 corPorOmissao();
template <> qint32 corPorOmissao<RazarizUVI::Dialogo>() { return RazarizUVI::Dialogo::CorDeFundo; }
template <> qint32 corPorOmissao<RazarizUVI::Visualizador>() { return 0; }

template <class C> class AparenciaTest : public Base {};
using Controlos = ::testing::Types<RazarizUVI::Dialogo, RazarizUVI::Visualizador>;
TYPED_TEST_SUITE(AparenciaTest, Controlos);

TYPED_TEST(AparenciaTest, SavedRoundTripKeepsNoDefault) {
    QWidget anfitriao;
    QFont letra(QStringLiteral("DejaVu Sans"), 13);
    anfitriao.setFont(letra);
    TypeParam c(&anfitriao);
    EXPECT_EQ(c.BackColor(), corPorOmissao<TypeParam>());
    EXPECT_EQ(c.ForeColor(), 0);
    EXPECT_FALSE(c.Enabled());
    EXPECT_EQ(c.BackStyle(), 0);
    EXPECT_EQ(c.BorderStyle(), 0);
    ASSERT_TRUE(c.Font());
    EXPECT_EQ(c.Font()->pointSize(), 13);   // the host's font
    Ui::PropertyBag vazio;
    c.WriteProperties(vazio);
    EXPECT_TRUE(vazio.isEmpty());

    QSignalSpy mudou(&c, &TypeParam::PropertyChanged);
    // As a host sets them, by name.
    ASSERT_TRUE(c.setProperty("BackColor", qint32(255)));
    ASSERT_TRUE(c.setProperty("ForeColor", qint32(0x00FF00)));
    ASSERT_TRUE(c.setProperty("Enabled", true));
    ASSERT_TRUE(c.setProperty("BackStyle", short(1)));
    ASSERT_TRUE(c.setProperty("BorderStyle", short(1)));
    QFont negrito(QStringLiteral("DejaVu Sans"), 9);
    negrito.setBold(true);
    c.setFont(std::make_shared<QFont>(negrito));
    QStringList nomes;
    for (const auto& a : mudou) nomes << a.at(0).toString();
    const QStringList todas = {QStringLiteral("BackColor"), QStringLiteral("ForeColor"), QStringLiteral("Enabled"),
                               QStringLiteral("BackStyle"), QStringLiteral("BorderStyle"), QStringLiteral("Font")};
    EXPECT_EQ(nomes, todas);

    Ui::PropertyBag bag;
    c.WriteProperties(bag);
    QStringList gravadas;
    for (const auto& e : bag.entries()) gravadas << e.name;
    EXPECT_EQ(gravadas, (QStringList{QStringLiteral("BackColor"), QStringLiteral("ForeColor"), QStringLiteral("Enabled"),
                                     QStringLiteral("Font"), QStringLiteral("BackStyle"), QStringLiteral("BorderStyle")}));

    Ui::PropertyBag lido;
    lido.setContents(bag.Contents());
    TypeParam d(&anfitriao);
    d.ReadProperties(lido);
    EXPECT_EQ(d.BackColor(), 255);
    EXPECT_EQ(d.ForeColor(), 0x00FF00);
    EXPECT_TRUE(d.Enabled());
    EXPECT_EQ(d.BackStyle(), 1);
    EXPECT_EQ(d.BorderStyle(), 1);
    ASSERT_TRUE(d.Font());
    EXPECT_TRUE(d.Font()->bold());
    EXPECT_EQ(d.Font()->pointSize(), 9);

    // Empty saved data: every value back to its default, the host's font included.
    d.ReadProperties(vazio);
    EXPECT_EQ(d.BackColor(), corPorOmissao<TypeParam>());
    EXPECT_EQ(d.ForeColor(), 0);
    EXPECT_FALSE(d.Enabled());
    EXPECT_EQ(d.BackStyle(), 0);
    EXPECT_EQ(d.BorderStyle(), 0);
    EXPECT_EQ(d.Font()->pointSize(), 13);
    EXPECT_FALSE(d.Font()->bold());
}

} // namespace
