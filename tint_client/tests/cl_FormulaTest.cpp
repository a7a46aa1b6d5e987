// The formula calculation on a small database built here.
#include "BaseTeste.h"
#include "CDataAccess.h"
#include "ScriptedServices.h"
#include "Services.h"
#include "TestSupport.h"
#include "cl_Formula.h"
#include "Leituras.h"
#include "Locale.h"
#include <QLocale>
#include <gtest/gtest.h>

using cliMorvela::cl_Formula;
using VBA::Currency;

namespace {

// Component rows end with density and price per litre; formula rows end with the line number,
// component, percentage, running grams and the line's own grams. The key before them is colour,
// system, origin, nuance and varnish. Expected figures further down are worked from these rows, so
// changing a density, price or percentage here means working them out again. Example: 1 kg of F3
// takes 100 g of P1, which at density 1.25 is 80 ml and at price 40 sells for 3.2.
const QString kDados = QStringLiteral(R"SQL(
INSERT INTO TabelaSistema VALUES (1, 'Decorativo');
INSERT INTO SistemaOrigens VALUES (1, 'RAL');
INSERT INTO TabelaCor VALUES (1, 'F3', 'Três linhas', 1, 'RAL');
INSERT INTO TipoVerniz VALUES (0, 'Universal');
INSERT INTO TabelaComponentes VALUES ('P1', 'Pigmento Azul', 1.25, 40);
INSERT INTO TabelaComponentes VALUES ('P2', 'Pigmento Ocre', 2, 10);
INSERT INTO TabelaComponentes VALUES ('B1', 'Base Branca', 1, 5);
INSERT INTO TabelaComponentes VALUES ('U1', 'Base Unitária', 1, 5);
INSERT INTO TabelaComponentes VALUES ('M1', 'Base Mista', 1.2345, 8);
INSERT INTO TabelaComponentes VALUES ('Z0', 'Densidade Zero', 0, 1);
INSERT INTO TabelaComponentes VALUES ('ND', 'Sem Densidade', NULL, 3);
INSERT INTO TabelaComponentes VALUES ('NP', 'Sem Preço', 1.5, NULL);
-- F3: 10/20/70, stored out of order.
INSERT INTO Formulas VALUES ('F3', 1, 'RAL', '', 0, 3, 'B1', 70, 1000, 700);
INSERT INTO Formulas VALUES ('F3', 1, 'RAL', '', 0, 1, 'P1', 10, 100, 100);
INSERT INTO Formulas VALUES ('F3', 1, 'RAL', '', 0, 2, 'P2', 20, 300, 200);
-- The same colour with a nuance, which an empty nuance never reaches.
INSERT INTO Formulas VALUES ('F3', 1, 'RAL', 'C', 0, 1, 'B1', 100, 1000, 1000);
-- D3: 10/20/70 whose second-last running total is 1000.
INSERT INTO Formulas VALUES ('D3', 1, 'RAL', '', 0, 1, 'P1', 10, 333.3333, 333.3333);
INSERT INTO Formulas VALUES ('D3', 1, 'RAL', '', 0, 2, 'P2', 20, 1000, 666.6667);
INSERT INTO Formulas VALUES ('D3', 1, 'RAL', '', 0, 3, 'B1', 70, 3333.3333, 2333.3333);
-- R3: grams with five and six decimals, so each addition rounds.
INSERT INTO Formulas VALUES ('R3', 1, 'RAL', '', 0, 1, 'U1', 1.000007, 10.00007, 10.00007);
INSERT INTO Formulas VALUES ('R3', 1, 'RAL', '', 0, 2, 'U1', 1.000007, 20.00014, 10.00007);
INSERT INTO Formulas VALUES ('R3', 1, 'RAL', '', 0, 3, 'B1', 97.999986, 1000, 979.99986);
-- M1: one line; the mixture density is 1234.5 / 1000 = 1.2345.
INSERT INTO Formulas VALUES ('M1', 1, 'RAL', '', 0, 1, 'M1', 100, 1234.5, 1234.5);
-- Lines that cannot be calculated.
INSERT INTO Formulas VALUES ('FZ', 1, 'RAL', '', 0, 1, 'Z0', 100, 1000, 1000);
INSERT INTO Formulas VALUES ('FD', 1, 'RAL', '', 0, 1, 'ND', 100, 1000, 1000);
INSERT INTO Formulas VALUES ('FP', 1, 'RAL', '', 0, 1, 'NP', 100, 1000, 1000);
INSERT INTO Formulas VALUES ('FX', 1, 'RAL', '', 0, 1, 'XX', 100, 1000, 1000);
)SQL");

// Receives the five output arguments of CalculaFormula. It stays a plain aggregate so that a test
// can seed all five with a known value and see afterwards whether the call wrote to them.
struct Totais {
    Currency total, ml, custo, densidade, venda;
};

// Gives each test a fresh database, a scripted message box and a formula object whose key is
// complete except for the colour, which calcular fills in. Tests that need another nuance,
// dilution or system change just that property before calculating.
class CalculoTest : public ::testing::Test {
protected:
    // The message box goes in first, so that an error shown from here on is recorded in
    // msg->asked. The key set here matches the F3 rows with an empty nuance, and dilution "0"
    // means undiluted.
    void SetUp() override {
        Ui::Services::install(msg);
        formula.setBd(base.abrir());
        formula.setSistema_Id(QStringLiteral("1"));
        formula.setOrigem_Codigo(QStringLiteral("RAL"));
        formula.setNuance(QString());
        formula.setTipoDeVerniz(0);
        formula.setDiluicao(QStringLiteral("0"));
    }
    // Replaces the scripted box with an empty pointer, so the service does not keep this fixture's
    // box once the test is over.
    void TearDown() override { Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>()); }

    // Sets the colour, then calculates with whatever key, dilution and connection the formula
    // object holds at that moment. In tipo, 0 is kilograms and 1 is litres. A null result means
    // that there were no lines or that the calculation failed; msg->asked tells the two apart.
    ADODB::RecordsetPtr calcular(const QString& cor, int tipo, Currency quantidade, Totais& t) {
        formula.setCorRAl(cor);
        return formula.CalculaFormula(tipo, quantidade, t.total, t.ml, t.custo, t.densidade, t.venda);
    }
    // Finds the column by its name, so the caller does not depend on the field order; linha counts
    // from 0, unlike the Linha field, which starts at 1.
    static double campo(const ADODB::RecordsetPtr& rs, int linha, const char* nome) {
        return VBA::CDbl(rs->value(linha, rs->Fields()->indexOf(QString::fromUtf8(nome))));
    }
    // Builds the whole expected prompt from the number's default description and the name of the
    // function that reports it. It suits errors that carry that default text; where the wording
    // comes from the recordset or the database, the tests compare just the start and the end of
    // the prompt.
    static QString caixa(long numero, const QString& onde) {
        return Ui::ErrorText(numero, VBA::DefaultDescription(numero), QStringLiteral("Na função ") + onde + QStringLiteral(" do cl_Formula"));
    }

    // The box is shared with the service, which lets a test read what was asked. The order of
    // these members matters: formula is declared after base and so is destroyed before the
    // database whose connection it was given.
    std::shared_ptr<Ui::ScriptedMessageBox> msg = std::make_shared<Ui::ScriptedMessageBox>();
    BaseTeste base{kDados};
    cl_Formula formula;
};

// Fixes the shape of the result, since its readers use both field names and positions. Order,
// types and sizes are all part of what is checked.
TEST_F(CalculoTest, ResultRecordsetHasTwelveFieldsOnItsLastRow) {
    Totais t;
    auto rs = calcular(QStringLiteral("F3"), 0, Currency::fromLong(1), t);
    ASSERT_TRUE(rs);
    const struct { const char* nome; ADODB::DataTypeEnum tipo; long tamanho; } esperados[] = {
        {"Linha", ADODB::adInteger, 4},        {"Codigo", ADODB::adVarChar, 20},     {"Descricao", ADODB::adVarChar, 50},
        {"Qtd(g)", ADODB::adDouble, 8},        {"QtdAcu(g)", ADODB::adDouble, 8},    {"Vol(ml)", ADODB::adDouble, 8},
        {"VolAcu(ml)", ADODB::adDouble, 8},    {"Percentagem", ADODB::adDouble, 8},  {"Densidade", ADODB::adDouble, 8},
        {"Preco", ADODB::adDouble, 8},         {"Custo", ADODB::adDouble, 8},        {"Venda", ADODB::adDouble, 8}};
    // Stops the test on a different count, because the loop below asks for fields 0 to 11 by
    // position.
    ASSERT_EQ(rs->Fields()->Count(), 12);
    for (int i = 0; i < 12; ++i) {
        auto f = rs->Fields(i);
        EXPECT_EQ(f->Name(), QString::fromUtf8(esperados[i].nome));
        EXPECT_EQ(f->Type(), esperados[i].tipo) << esperados[i].nome;
        EXPECT_EQ(f->DefinedSize(), esperados[i].tamanho) << esperados[i].nome;
    }
    // The result is detached from the database: it holds its own rows and no connection.
    EXPECT_EQ(rs->ActiveConnection(), nullptr);
    EXPECT_EQ(rs->RecordCount(), 3);
    // Positions count from 1, so 3 is the row added last. A reader that wants the first line has
    // to move there itself.
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    EXPECT_TRUE(msg->asked.isEmpty());
}

// 2.5 kg are 2500 g, shared out by percentage: P1 gets 10 %, 250 g, which at density 1.25 make 200
// ml, and 200 ml at 40 a litre sell for 8. The two running columns add up the lines above, ending
// at 2500 g and 2200 ml.
TEST_F(CalculoTest, UndilutedKilogramsFollowTheStoredPercentagesInLineOrder) {
    Totais t;
    auto rs = calcular(QStringLiteral("F3"), 0, Currency::fromInvariant(QStringLiteral("2.5")), t);
    ASSERT_TRUE(rs);
    // Read in ascending Formula_Linha although stored out of order.
    const struct { int linha; const char* codigo; double g, acu, ml, mlAcu, perc, dens, venda; } linhas[] = {
        {1, "P1", 250, 250, 200, 200, 10, 1.25, 8},
        {2, "P2", 500, 750, 250, 450, 20, 2, 2.5},
        {3, "B1", 1750, 2500, 1750, 2200, 70, 1, 8.75}};
    for (int i = 0; i < 3; ++i) {
        const auto& l = linhas[i];
        // Positions 0, 1, 2 and 9 are Linha, Codigo, Descricao and Preco in the field order
        // checked by the first test.
        EXPECT_EQ(VBA::CLng(rs->value(i, 0)), l.linha);
        EXPECT_EQ(VBA::CStr(rs->value(i, 1)), QString::fromUtf8(l.codigo));
        EXPECT_DOUBLE_EQ(campo(rs, i, "Qtd(g)"), l.g);
        EXPECT_DOUBLE_EQ(campo(rs, i, "QtdAcu(g)"), l.acu);
        EXPECT_DOUBLE_EQ(campo(rs, i, "Vol(ml)"), l.ml);
        EXPECT_DOUBLE_EQ(campo(rs, i, "VolAcu(ml)"), l.mlAcu);
        EXPECT_DOUBLE_EQ(campo(rs, i, "Percentagem"), l.perc);
        EXPECT_DOUBLE_EQ(campo(rs, i, "Densidade"), l.dens);
        EXPECT_DOUBLE_EQ(campo(rs, i, "Venda"), l.venda);
        // The price column exists but carries no value. It is read raw and not through campo,
        // which would try to turn it into a number; either form of "no value" is accepted.
        EXPECT_TRUE(VBA::IsNull(rs->value(i, 9)) || VBA::IsEmpty(rs->value(i, 9)));   // Preco
    }
    EXPECT_EQ(rs->value(0, 2), VBA::Variant(QStringLiteral("Pigmento Azul")));
    EXPECT_EQ(t.total, Currency::fromLong(2500));
    EXPECT_EQ(t.ml, Currency::fromLong(2200));
    // The cost stays at zero although the sale value is filled: the component's price goes into
    // Venda alone, 8 + 2.5 + 8.75 = 19.25.
    EXPECT_EQ(t.custo, Currency());
    EXPECT_EQ(t.venda, Currency::fromInvariant(QStringLiteral("19.25")));
    EXPECT_EQ(t.densidade, Currency::fromInvariant(QStringLiteral("1.1364")));   // 2500 / 2200
}

// Litres are first turned into grams with the mixture density, already rounded to four decimals,
// and then shared out by percentage. For F3, 2 litres become 2 x 1000 x 1.1364 = 2272.8 g.
TEST_F(CalculoTest, LitresUseTheDensityOfTheProduct) {
    Totais t;
    // Mixture density of F3: 1000 g over 80 + 100 + 700 ml = 1.136363... -> 1.1364.
    auto rs = calcular(QStringLiteral("F3"), 1, Currency::fromLong(2), t);
    ASSERT_TRUE(rs);
    EXPECT_DOUBLE_EQ(campo(rs, 0, "Qtd(g)"), 227.28);
    EXPECT_DOUBLE_EQ(campo(rs, 0, "Vol(ml)"), 181.824);
    EXPECT_DOUBLE_EQ(campo(rs, 2, "Qtd(g)"), 1590.96);
    EXPECT_EQ(t.total, Currency::fromInvariant(QStringLiteral("2272.8")));
    // The total is not exactly 2000 ml because the grams came from the rounded density: 181.824 +
    // 227.28 + 1590.96 = 2000.064. M1 below has a density that fits in four decimals, so it comes
    // back to exactly 2000.
    EXPECT_EQ(t.ml, Currency::fromInvariant(QStringLiteral("2000.064")));
    EXPECT_EQ(t.densidade, Currency::fromInvariant(QStringLiteral("1.1364")));

    // One line of density 1.2345: 2 litres are 2469 grams, which make 2000 ml.
    auto m1 = calcular(QStringLiteral("M1"), 1, Currency::fromLong(2), t);
    ASSERT_TRUE(m1);
    EXPECT_EQ(t.total, Currency::fromLong(2469));
    EXPECT_DOUBLE_EQ(campo(m1, 0, "Vol(ml)"), 2000);
    EXPECT_EQ(t.densidade, Currency::fromInvariant(QStringLiteral("1.2345")));
}

// The formula's lines are read once per calculation; the density of litres comes from the same
// rows. A density that cannot be worked out (its box shown) leaves the calculation its own read.
TEST_F(CalculoTest, TheLinesAreReadOncePerCalculation) {
    // leituras is the number of reads expected and resultado tells whether a recordset comes back.
    // F3 in litres needs one read undiluted and two with dilution "1".
    const struct {
        const char* cor;
        int tipo;
        const char* diluicao;
        long leituras;
        bool resultado;
    } casos[] = {
        {"F3", 0, "0", 1, true},  {"F3", 1, "0", 1, true}, {"F3", 1, "1", 2, true},
        {"M1", 1, "0", 1, true},  {"XY", 1, "0", 1, false},   // no lines: density 1, nothing to show
        {"FD", 1, "0", 2, false},                            // the density's box, then the calculation's
    };
    for (const auto& c : casos) {
        // The FD case leaves boxes behind, and the box object is shared by all the rounds.
        msg->asked.clear();
        formula.setDiluicao(QString::fromLatin1(c.diluicao));
        Totais t;
        // The counter is not reset between calculations, so the difference around the call is what
        // counts.
        const long antes = cliMorvela::Leituras::LeiturasFeitas();
        const bool deu = calcular(QString::fromLatin1(c.cor), c.tipo, Currency::fromLong(2), t) != nullptr;
        EXPECT_EQ(cliMorvela::Leituras::LeiturasFeitas() - antes, c.leituras) << c.cor << " " << c.tipo << " " << c.diluicao;
        EXPECT_EQ(deu, c.resultado) << c.cor;
    }
    // The rows handed on are calculated from the first: the same figures as a fresh read gives.
    formula.setDiluicao(QStringLiteral("0"));
    Totais t;
    auto rs = calcular(QStringLiteral("F3"), 1, Currency::fromLong(2), t);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_DOUBLE_EQ(campo(rs, 0, "Qtd(g)"), 227.28);
    EXPECT_EQ(t.total, Currency::fromInvariant(QStringLiteral("2272.8")));
}

// Guards the rounding at each step: 10.0001 + 10.00007 = 20.00017 is kept as 20.0002, and adding
// 979.99986 gives 1000.00006, kept as 1000.0001. Adding everything first and rounding once would
// give 1000.
TEST_F(CalculoTest, EachAdditionRoundsToFourDecimals) {
    Totais t;
    auto rs = calcular(QStringLiteral("R3"), 0, Currency::fromLong(1), t);
    ASSERT_TRUE(rs);
    // Grams 10.00007, 10.00007, 979.99986: the running total rounds at every line
    // (10.0001, 20.0002, 1000.0001) where the exact sum is 1000.
    EXPECT_DOUBLE_EQ(campo(rs, 0, "QtdAcu(g)"), 10.0001);
    EXPECT_DOUBLE_EQ(campo(rs, 1, "QtdAcu(g)"), 20.0002);
    EXPECT_DOUBLE_EQ(campo(rs, 2, "QtdAcu(g)"), 1000.0001);
    EXPECT_EQ(t.total, Currency::fromInvariant(QStringLiteral("1000.0001")));
    // The millilitres are rounded per line and their totals add the rounded values.
    EXPECT_DOUBLE_EQ(campo(rs, 0, "Vol(ml)"), 10.0001);
    EXPECT_DOUBLE_EQ(campo(rs, 2, "Vol(ml)"), 979.9999);
    double soma = 0;
    for (int i = 0; i < 3; ++i) soma += campo(rs, i, "Vol(ml)");
    // The sum of doubles may be off in its last binary digits; turning it into Currency brings it
    // back to four decimals before the comparison.
    EXPECT_EQ(t.ml, Currency::fromDouble(soma));
    EXPECT_DOUBLE_EQ(campo(rs, 2, "VolAcu(ml)"), t.ml.toDouble());
}

// The factor is 333.33 divided by the running grams of the second-last line, here 1000, so
// 0.33333. The lines before the last are multiplied by it, 10 to 3.3333 and 20 to 6.6666, and the
// last takes what is missing to 100, that is 90.0001. The total weight therefore stays at 1000 g.
TEST_F(CalculoTest, DilutionScalesAllButTheLastLine) {
    Totais t;
    formula.setDiluicao(QStringLiteral("1"));
    auto rs = calcular(QStringLiteral("D3"), 0, Currency::fromLong(1), t);
    ASSERT_TRUE(rs);
    EXPECT_NEAR(campo(rs, 0, "Percentagem"), 3.3333, 1e-12);
    EXPECT_NEAR(campo(rs, 1, "Percentagem"), 6.6666, 1e-12);
    EXPECT_NEAR(campo(rs, 2, "Percentagem"), 90.0001, 1e-12);
    EXPECT_NEAR(campo(rs, 0, "Qtd(g)"), 33.333, 1e-9);
    EXPECT_NEAR(campo(rs, 2, "Qtd(g)"), 900.001, 1e-9);
    EXPECT_EQ(t.total, Currency::fromLong(1000));

    double factor = 0;
    formula.setCorRAl(QStringLiteral("D3"));
    // The factor can also be asked for on its own; it depends on the key and colour already set in
    // the formula object.
    formula.LerFactorDiluicao(factor);
    EXPECT_DOUBLE_EQ(factor, 333.33 / 1000);
}

// A dilution text other than "0" whose value is 0 ("0.0", written in the user's notation).
TEST_F(CalculoTest, DilutionValueZeroKeepsTheStoredPercentages) {
    struct Case { const char* locale; const char* zero; };
    for (const Case& c : {Case{"pt_PT", "0,0"}, Case{"C", "0.0"}}) {
        // Lives for one round, so each text is read under its own locale. "0,0" and "0.0" both
        // differ from the text "0" and still have to come to the value 0, with no scaling and no
        // error box.
        VBA::ScopedLocale scoped(VBA::LocaleProfile::fromLocale(QLocale(QString::fromLatin1(c.locale))));
        Totais t;
        formula.setDiluicao(QString::fromLatin1(c.zero));
        auto rs = calcular(QStringLiteral("D3"), 0, Currency::fromLong(1), t);
        ASSERT_TRUE(rs) << c.locale;
        EXPECT_DOUBLE_EQ(campo(rs, 0, "Percentagem"), 10) << c.locale;
        EXPECT_DOUBLE_EQ(campo(rs, 2, "Percentagem"), 70) << c.locale;
        EXPECT_TRUE(msg->asked.isEmpty()) << c.locale;
    }
}

// A key that finds nothing is not an error: the result is null, no box appears and the five
// outputs keep the 7 they came with. Kilograms and litres are both tried, since litres go through
// the density step first.
TEST_F(CalculoTest, AKeyWithoutLinesGivesNothingAndLeavesTheOutputs) {
    const Currency sete = Currency::fromLong(7);
    Totais t{sete, sete, sete, sete, sete};
    EXPECT_FALSE(calcular(QStringLiteral("NAO"), 0, Currency::fromLong(1), t));
    formula.setNuance(QStringLiteral("X"));
    EXPECT_FALSE(calcular(QStringLiteral("F3"), 1, Currency::fromLong(1), t));
    for (Currency c : {t.total, t.ml, t.custo, t.densidade, t.venda}) EXPECT_EQ(c, sete);
    EXPECT_TRUE(msg->asked.isEmpty());

    // The nuance is part of the key and compared exactly.
    formula.setNuance(QStringLiteral("C"));
    auto rs = calcular(QStringLiteral("F3"), 0, Currency::fromLong(1), t);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 1);
}

// When there are lines, the outputs are cleared before adding. Without that the sale value would
// be 999 + 7.7; the 7.7 comes from 3.2 + 1 + 3.5 for the three lines of 1 kg.
TEST_F(CalculoTest, OutputsStartFromZeroOnEveryCall) {
    const Currency nove = Currency::fromLong(999);
    Totais t{nove, nove, nove, nove, nove};
    ASSERT_TRUE(calcular(QStringLiteral("F3"), 0, Currency::fromLong(1), t));
    EXPECT_EQ(t.venda, Currency::fromInvariant(QStringLiteral("7.7")));
    EXPECT_EQ(t.custo, Currency());
}

// One way for a calculation to fail; nome becomes the last part of the test's name.
struct Falha {
    const char* nome;
    const char* cor;
    const char* diluicao;
    int tipo;
    long numero;   // 0: the number is the recordset's own
};

// Inherits the fixture, so each failure case runs with its own database, formula object and
// message box.
class FalhaTest : public CalculoTest, public ::testing::WithParamInterface<Falha> {};

TEST_P(FalhaTest, ShowsTheErrorBoxAndGivesNoResult) {
    const Falha& f = GetParam();
    formula.setDiluicao(QString::fromLatin1(f.diluicao));
    Totais t;
    EXPECT_FALSE(calcular(QString::fromLatin1(f.cor), f.tipo, Currency::fromLong(1), t));
    ASSERT_FALSE(msg->asked.isEmpty());
    // Looks at the last box, because an earlier step may have shown its own before the calculation
    // reported. The check above keeps last() from being called on an empty list.
    const Ui::AskedMessage& m = msg->asked.last();
    if (f.numero != 0) EXPECT_EQ(m.prompt, caixa(f.numero, QStringLiteral("CalculaFormula"))) << m.prompt.toStdString();
    else EXPECT_TRUE(m.prompt.endsWith(QStringLiteral("\r\nNa função CalculaFormula do cl_Formula")));
    EXPECT_TRUE(m.prompt.startsWith(QStringLiteral("Erro ")));
    EXPECT_EQ(m.style, Ui::vbOKOnly);
    EXPECT_EQ(m.title, Ui::AppTitle());
}

// Each case breaks one thing: a Null density, a Null price, a component with no row, a diluted
// formula with no second-last line to divide by, a dilution text that is no number, and a unit
// that is neither 0 nor 1. GoogleTest accepts only letters, digits and underscores in the names,
// and they must differ.
INSTANTIATE_TEST_SUITE_P(
    Falhas, FalhaTest,
    ::testing::Values(Falha{"NoDensity", "FD", "0", 0, VBA::errInvalidUseOfNull},
                      Falha{"NoPrice", "FP", "0", 0, VBA::errInvalidUseOfNull},
                      // The code field of the result takes no Null: the recordset refuses it.
                      Falha{"MissingComponent", "FX", "0", 0, 0},
                      Falha{"OneLineDiluted", "M1", "1", 0, VBA::errDivisionByZero},
                      Falha{"DilutionNotANumber", "F3", "abc", 0, VBA::errTypeMismatch},
                      Falha{"UnknownUnit", "F3", "0", 2, VBA::errOverflow}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(CalculoTest, ADensityOfZeroFailsTheReadAndTheCalculation) {
    // The database refuses the division by zero of Formula_Volume, so the lines never arrive.
    Totais t;
    EXPECT_FALSE(calcular(QStringLiteral("FZ"), 0, Currency::fromLong(1), t));
    ASSERT_EQ(msg->asked.size(), 2);
    // The wording of this box comes from the failed read, so only its opening and the function
    // that reports it are compared. The second box follows because the calculation finds no
    // recordset to work on.
    EXPECT_TRUE(msg->asked[0].prompt.startsWith(QStringLiteral("Erro ")));
    EXPECT_TRUE(msg->asked[0].prompt.endsWith(QStringLiteral("\r\nNa função Ler_Recordset do cl_Formula")));
    EXPECT_EQ(msg->asked[1].prompt, caixa(VBA::errObjectVariableNotSet, QStringLiteral("CalculaFormula")));
}

// The result's Codigo holds 20 characters and Descricao 50. The code of FL has 21 and the name of
// N51 has 51, so both must fail and not be cut short; F50, with exactly 50, marks the limit that
// still fits.
TEST_F(CalculoTest, TextsLongerThanTheirFieldsFailTheCalculation) {
    // A database whose component columns are wider than the result's fields.
    QString esquema = BaseTeste::esquema();
    // These texts must match the schema letter for letter: replace changes nothing when it finds
    // no match, and the columns would then keep their usual widths.
    esquema.replace(QStringLiteral("Componentes_Id VARCHAR(20)"), QStringLiteral("Componentes_Id VARCHAR(30)"));
    esquema.replace(QStringLiteral("Componentes_Nome VARCHAR(50)"), QStringLiteral("Componentes_Nome VARCHAR(60)"));
    // The text already contains the altered schema, hence the false, as with the complete sample
    // database further down.
    BaseTeste larga(esquema + QStringLiteral(R"SQL(
INSERT INTO TabelaComponentes VALUES ('ABCDEFGHIJKLMNOPQRSTU', 'Código Longo', 1, 1);
INSERT INTO TabelaComponentes VALUES ('N51', '123456789012345678901234567890123456789012345678901', 1, 1);
INSERT INTO TabelaComponentes VALUES ('N50', '12345678901234567890123456789012345678901234567890', 1, 1);
INSERT INTO Formulas VALUES ('FL', 1, 'RAL', '', 0, 1, 'ABCDEFGHIJKLMNOPQRSTU', 100, 1000, 1000);
INSERT INTO Formulas VALUES ('FN', 1, 'RAL', '', 0, 1, 'N51', 100, 1000, 1000);
INSERT INTO Formulas VALUES ('F50', 1, 'RAL', '', 0, 1, 'N50', 100, 1000, 1000);
)SQL"), false);
    // Only the connection changes; the system, origin, nuance, varnish and dilution from SetUp
    // still form the key of the new rows.
    formula.setBd(larga.abrir());
    for (const char* cor : {"FL", "FN"}) {
        msg->asked.clear();
        Totais t;
        EXPECT_FALSE(calcular(QString::fromLatin1(cor), 0, Currency::fromLong(1), t)) << cor;
        // A single box shows that the read itself went well and that the failure came while
        // filling the result.
        ASSERT_EQ(msg->asked.size(), 1) << cor;
        EXPECT_TRUE(msg->asked[0].prompt.startsWith(QStringLiteral("Erro ")));
        EXPECT_TRUE(msg->asked[0].prompt.endsWith(QStringLiteral("\r\nNa função CalculaFormula do cl_Formula")));
    }
    Totais t;
    EXPECT_TRUE(calcular(QStringLiteral("F50"), 0, Currency::fromLong(1), t));
}

// A failure while reading is reported by the read and does not stop the caller, which then fails
// for lack of a recordset. That is why one wrong system number gives two boxes in kilograms.
TEST_F(CalculoTest, AFailedReadShowsItsBoxThenTheCalculationsBox) {
    formula.setSistema_Id(QStringLiteral("um"));   // not a whole number
    Totais t;
    EXPECT_FALSE(calcular(QStringLiteral("F3"), 0, Currency::fromLong(1), t));
    ASSERT_EQ(msg->asked.size(), 2);
    EXPECT_EQ(msg->asked[0].prompt, caixa(VBA::errTypeMismatch, QStringLiteral("Ler_Recordset")));
    EXPECT_EQ(msg->asked[1].prompt, caixa(VBA::errObjectVariableNotSet, QStringLiteral("CalculaFormula")));

    // In litres the density's own box comes first; the calculation then fails as above.
    msg->asked.clear();
    EXPECT_FALSE(calcular(QStringLiteral("F3"), 1, Currency::fromLong(1), t));
    // Two boxes come from the density step, its read and then itself, and two more from the
    // calculation, which tries the read again.
    ASSERT_EQ(msg->asked.size(), 4);
    EXPECT_EQ(msg->asked[1].prompt, caixa(VBA::errObjectVariableNotSet, QStringLiteral("CalculaDensidadeProduto")));
}

// Totals of formulas of the shipped sample database, against numbers worked out apart from this
// code: tests/data/totais_da_amostra.py reads the rows of dados/Dados.Morvela.sql with Python's
// sqlite3 and adds them up in exact decimals, rounding half-even to 4 places where the program
// keeps money-typed values (python3 tests/data/totais_da_amostra.py dados/Dados.Morvela.sql).
TEST(CalculoDaAmostra, TotalsMatchNumbersWorkedOutApart) {
    struct Caso {
        const char* cor; int sistema; const char* origem; const char* nuance; int verniz;
        cl_Formula::Unidade unidade; const char* quantidade; bool diluida;
        const char* gramas; const char* ml; const char* densidade; const char* venda;
    };
    // Density is grams over millilitres to four decimals, for instance 2500 / 1730.8417 = 1.4444.
    // In the last case 1 litre weighs 1406.9 g but the diluted mixture has density 1.3579, so the
    // volume comes to 1036.0963 ml and not 1000.
    const Caso casos[] = {
        {"TD-01", 1, "Tendências 2024", "", 0, cl_Formula::Quilos, "2.5", false, "2500.0000", "1730.8417", "1.4444", "21.0690"},
        {"5010", 1, "RAL", "75", 0, cl_Formula::Litros, "4", false, "5716.4000", "3999.9371", "1.4291", "44.3188"},
        {"6005", 1, "RAL", "", 2, cl_Formula::Quilos, "0.75", false, "750.0000", "531.2528", "1.4118", "6.6587"},
        {"TD-01", 1, "Tendências 2024", "", 0, cl_Formula::Quilos, "1", true, "1000.0001", "663.9932", "1.5060", "11.9822"},
        {"5010", 1, "RAL", "", 0, cl_Formula::Litros, "1", true, "1406.9000", "1036.0963", "1.3579", "25.5300"},
    };
    // This test does not use the fixture, so it installs its own box, opens its own database and
    // puts the service back to empty at the end.
    auto msg = std::make_shared<Ui::ScriptedMessageBox>();
    Ui::Services::install(msg);
    BaseTeste amostra(BaseTeste::sqlDaAmostra(), false);
    cl_Formula formula;
    formula.setBd(amostra.abrir());
    // Amounts are written as text and parsed straight into Currency, so the expected four decimals
    // never pass through a double.
    auto cur = [](const char* t) { return Currency::fromInvariant(QString::fromLatin1(t)); };
    for (const Caso& c : casos) {
        const std::string onde = std::string(c.cor) + (c.diluida ? " diluida" : "");
        // One formula object serves all the cases, so every part of the key and the dilution is
        // set in each round; anything left out would carry over from the case before.
        formula.setSistema_Id(QString::number(c.sistema));
        formula.setOrigem_Codigo(QString::fromUtf8(c.origem));
        formula.setNuance(QString::fromUtf8(c.nuance));
        formula.setTipoDeVerniz(c.verniz);
        formula.setDiluicao(c.diluida ? QStringLiteral("1") : QStringLiteral("0"));
        formula.setCorRAl(QString::fromUtf8(c.cor));
        Totais t;
        auto rs = formula.CalculaFormula(c.unidade, cur(c.quantidade), t.total, t.ml, t.custo, t.densidade, t.venda);
        ASSERT_TRUE(rs) << onde;
        EXPECT_EQ(t.total, cur(c.gramas)) << onde << ": " << t.total.toInvariant().toStdString();
        EXPECT_EQ(t.ml, cur(c.ml)) << onde << ": " << t.ml.toInvariant().toStdString();
        EXPECT_EQ(t.densidade, cur(c.densidade)) << onde << ": " << t.densidade.toInvariant().toStdString();
        EXPECT_EQ(t.venda, cur(c.venda)) << onde << ": " << t.venda.toInvariant().toStdString();
        EXPECT_EQ(t.custo, Currency()) << onde;
    }
    EXPECT_TRUE(msg->asked.isEmpty());
    Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>());
}

} // namespace
