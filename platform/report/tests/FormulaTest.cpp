// The formula language on one row: values, operators, functions, and the errors it gives.
#include "Formula.h"
#include "Locale.h"
#include "ReportErrors.h"
#include "TestSupport.h"
#include <map>

using namespace ReportEngine;

namespace {

// One table T with a few fields, two parameters, one formula and one group on {T.Nome}.
class TestScope : public FormulaScope {
public:
    // A field's place in this list is the column number that column() returns and
    // TestContext::field() switches on, so a new field goes at the end. "Nome" must stay at 0,
    // because groupLevel() knows it by the key "f:0". "Nulo", at 5, has no case of its own and
    // takes field()'s default, Null.
    QStringList fields = {"Nome", "Qtd(g)", "Propor  o", "Data", "Preco", "Nulo"};
    // The two negative results keep two errors apart: -1 for a table other than T, which the
    // compile error test sees as "tabela desconhecida" for {X.Nome}, and -2 for a field T lacks,
    // seen as "campo desconhecido" for {T.Nada}. Letter case is ignored, so {t.qtd(G)} finds
    // column 1.
    int column(const QString& table, const QString& field) const override {
        if (table.compare("T", Qt::CaseInsensitive) != 0) return -1;
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(field, Qt::CaseInsensitive) == 0) return i;
        return -2;
    }
    int parameter(const QString& name) const override {
        if (name.compare("P", Qt::CaseInsensitive) == 0) return 0;
        if (name.compare("Lista", Qt::CaseInsensitive) == 0) return 1;
        return -1;
    }
    int formula(const QString& name) const override { return name.compare("F", Qt::CaseInsensitive) == 0 ? 0 : -1; }
    int summary(const QString&) const override { return -1; }
    // The key has the form refKey() gives for a lone field. Grouping by {T.Nome} is therefore
    // level 1, while {T.Data} gives -1 and makes Sum({T.Qtd(g)}, {T.Data}) a compile error.
    int groupLevel(const QString& key) const override { return key == QStringLiteral("f:0") ? 1 : -1; }
    // Compiles F on the first call and keeps it, with an empty Expression as the sign that this is
    // still to be done. The reference returned points into this scope. On the test row F is 12.5 *
    // 2 = 25.
    const Expression& formulaExpression(int) const override {
        if (m_f.isEmpty()) m_f = compileFormula("{T.Qtd(g)} * 2", *this, "F");
        return m_f;
    }
    // Mutable because the const formulaExpression() fills it.
    mutable Expression m_f;
};

class TestContext : public FormulaContext {
public:
    explicit TestContext(const TestScope& s) : m_scope(s) {}
    // The one row, by the column numbers of TestScope::fields. Currency holds four decimals in its
    // raw integer, so 99000 is 9.90.
    VBA::Variant field(int c) const override {
        switch (c) {
        case 0: return QStringLiteral("Ana");
        case 1: return 12.5;
        case 2: return QStringLiteral("Propor  o 1-1");
        case 3: return VBA::DateSerial(2024, 3, 15);
        case 4: return VBA::Currency::fromRaw(99000);
        default: return VBA::Variant::Null();
        }
    }
    // Parameter 0 (P) is a single number and parameter 1 (Lista) an array, so the same operators
    // can be tried against one value and against several.
    VBA::Variant parameter(int i) const override {
        if (i == 0) return 3;
        return VBA::VariantArray{QStringLiteral("a"), QStringLiteral("b")};
    }
    // Evaluates the named formula in this same context, so it reads the same row as the formula
    // that names it.
    VBA::Variant formula(int) override { return evaluate(m_scope.formulaExpression(0), *this); }
    VBA::Variant summary(int) override { return {}; }
    // Totals nothing: it logs the operation and group level, then gives the first argument's value
    // on the one row. Sum({T.Qtd(g)}) and Max({T.Qtd(g)}, {T.Nome}) are thus 12.5 each, which is
    // why their sum in the table of cases is 25.
    VBA::Variant aggregate(const Expression& e, const FormulaNode& n) override {
        aggregates << QStringLiteral("%1@%2").arg(n.op).arg(n.level);
        return evaluateNode(e, n.args[0], *this);
    }
    int pageNumber() const override { return 4; }
    int totalPageCount() const override { return 9; }
    VBA::Date printDate() const override { return VBA::DateSerial(2025, 1, 2); }
    QString reportTitle() const override { return QStringLiteral("Título"); }
    QStringList aggregates;
private:
    // Only a reference is held, so the scope has to outlive the context; the tests declare the
    // scope first.
    const TestScope& m_scope;
};

// Turns a result into text the tables can compare. Null and Empty are settled before the stored
// type is looked at. Currency gets an "@" so that a sum that stayed Currency ("@19.8") can't pass
// for a Double.
QString show(const VBA::Variant& v) {
    if (v.isNull()) return "Null";
    if (v.isEmpty()) return "Empty";
    const auto& r = v.raw();
    if (auto b = std::get_if<bool>(&r)) return *b ? "True" : "False";
    if (auto s = std::get_if<QString>(&r)) return *s;
    if (auto d = std::get_if<VBA::Date>(&r)) return d->toQDate().toString(Qt::ISODate);
    if (auto c = std::get_if<VBA::Currency>(&r)) return "@" + c->toInvariant();
    // The remaining numeric types all pass through Double, so an integer 7 and a double 7 both
    // show as "7" and the tables don't tell them apart. Fifteen digits hide binary noise in the
    // last places.
    return QString::number(VBA::CDbl(v), 'g', 15);
}

} // namespace

TEST(Formula, EvaluatesTheLanguage) {
    // The expected texts depend on this profile: "." groups thousands, "," marks decimals and "-"
    // separates dates.
    VBA::ScopedLocale pt(VBA::LocaleProfile::portuguese());
    // Some expected values fix a rule. Round takes halves to the even neighbour, so Round(2.5) +
    // Round(3.5) is 2 + 4 = 6, where rounding up would give 7. Null joined with & counts as no
    // text, but + passes it on, and as an IIf condition it picks the last argument. IIf(False, 1 /
    // 0, 2) must not raise the division. Date(2024, 2, 30) runs on to 1 March.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 / 4", "2.5"},
        {"7 Mod 3", "1"},
        {"-{T.Qtd(g)} + 1", "-11.5"},
        {"{t.qtd(G)}", "12.5"},
        {"{T.Propor  o}", "Propor  o 1-1"},
        {"\"a\" & 1 & \"b\"", "a1b"},
        {"'it''s' & \" \"\"ok\"\"\"", "it's \"ok\""},
        {"\"x\" + \"y\"", "xy"},
        {"{T.Nulo} & \"z\"", "z"},
        {"{T.Nulo} + 1", "Null"},
        {"IsNull({T.Nulo})", "True"},
        {"IsNull({T.Nome})", "False"},
        {"IIf({T.Qtd(g)} > 10, \"grande\", \"pequeno\")", "grande"},
        {"IIf(False, 1 / 0, 2)", "2"},
        {"IIf({T.Nulo} = 1, \"sim\", \"não\")", "não"},
        {"Not (1 = 1) Or 2 >= 2 And \"a\" < \"b\"", "True"},
        {"{T.Nome} <> \"Ana\"", "False"},
        {"Trim(\"  ab  \") & \"|\"", "ab|"},
        {"LTrim(\"  ab \") & \"|\" & RTrim(\" ab  \") & \"|\"", "ab | ab|"},
        {"Left(\"abcdef\", 2) & Mid(\"abcdef\", 3, 2) & Right(\"abcdef\", 1)", "abcdf"},
        {"Mid(\"abcdef\", 4)", "def"},
        {"Len(\"abc\") + Len({T.Propor  o})", "16"},
        {"UpperCase(\"abç\") & LCase(\"AB\")", "ABÇab"},
        {"Year({T.Data}) * 10000 + Month({T.Data}) * 100 + Day({T.Data})", "20240315"},
        {"Hour(Date(2024, 1, 1))", "0"},
        {"ToText(1234.56)", "1.234,56"},
        {"ToText(1234.56, 1)", "1.234,6"},
        {"ToText(7, 0)", "7"},
        {"ToText({T.Data}, \"dd/mm/yyyy\")", "15-03-2024"},   // "/" is the locale's date separator
        {"ToText({T.Data}, \"yyyy.mm.dd\")", "2024.03.15"},
        {"ToText({T.Preco}, \"0.00\")", "9,90"},
        {"ToText({T.Nulo})", ""},
        {"{T.Preco} + {T.Preco}", "@19.8"},
        {"{?P} * 2", "6"},
        {"\"b\" In {?Lista}", "True"},
        {"\"c\" = {?Lista}", "False"},
        {"\"c\" <> {?Lista}", "True"},
        {"2 In [1, 2, 3]", "True"},
        {"{@F}", "25"},
        {"Date(2024, 2, 30)", "2024-03-01"},
        {"Round(2.5) + Round(3.5)", "6"},
        {"Round(2.345, 2)", "2.34"},
        {"Abs(-3)", "3"},
        {"// um comentário\n 5 // e outro", "5"},
        {"pagenumber", "4"},
        {"\"Página \" & ToText(PageNumber, 0) & \" de \" & ToText(TotalPageCount(), 0)", "Página 4 de 9"},
        {"PrintDate", "2025-01-02"},
        {"ReportTitle", "Título"},
        {"Sum({T.Qtd(g)}) + Max({T.Qtd(g)}, {T.Nome})", "25"},
        {"", "Empty"},
    };
    TestScope scope;
    for (const auto& [text, expected] : cases) {
        // All cases fail at the same source line, so the trace adds the formula's text to tell
        // them apart.
        SCOPED_TRACE(text);
        try {
            const Expression e = compileFormula(QString::fromUtf8(text), scope, "teste");
            TestContext ctx(scope);
            EXPECT_EQ(show(evaluate(e, ctx)), QString::fromUtf8(expected));
        } catch (const VBA::Error& e) {
            // Caught inside the loop so that one formula that raises is reported and the remaining
            // cases still run.
            ADD_FAILURE() << e.what();
        }
    }
}

// The usage flags are read straight after compiling, before anything is evaluated; only the log of
// aggregates needs a run.
TEST(Formula, RecordsWhatAnExpressionUses) {
    TestScope scope;
    // TotalPageCount sets both flags, and works here without the parentheses that the table of
    // cases gives it.
    const Expression page = compileFormula("\"x\" & ToText(TotalPageCount, 0)", scope, "p");
    EXPECT_TRUE(page.usesPage);
    EXPECT_TRUE(page.usesTotalPages);
    const Expression sum = compileFormula("Sum({@F}, {T.Nome}) / 2", scope, "s");
    EXPECT_TRUE(sum.usesAggregates);
    EXPECT_FALSE(sum.usesPage);
    TestContext ctx(scope);
    evaluate(sum, ctx);
    // One entry means the aggregate was asked for once: operation 0, which is Sum, at level 1, the
    // level groupLevel() gives for {T.Nome}.
    EXPECT_EQ(ctx.aggregates, QStringList{"0@1"});
    // Only an expression that is nothing but a reference has a key. Joining any text to the field
    // makes it a computed value, and the key is then empty.
    EXPECT_EQ(compileFormula("{T.Nome}", scope, "k").refKey(), QStringLiteral("f:0"));
    EXPECT_EQ(compileFormula("{T.Nome} & \"\"", scope, "k").refKey(), QString());
}

TEST(Formula, CompileErrorsNameThePlaceAndPosition) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"1 +", "linha 1, coluna 4 da fórmula: esperava-se um valor em vez de 'fim da fórmula'"},
        {"1 + )", "linha 1, coluna 5 da fórmula: esperava-se um valor em vez de ')'"},
        {"{T.Nada}", "campo desconhecido {T.Nada}"},
        {"{X.Nome}", "tabela desconhecida em {X.Nome}"},
        {"{Nome}", "esperava-se {Tabela.Campo} em {Nome}"},
        {"{T.Nome", "falta '}'"},
        {"{?Nada}", "parâmetro desconhecido {?Nada}"},
        {"{@Nada}", "fórmula desconhecida {@Nada}"},
        {"{#Nada}", "resumo desconhecido {#Nada}"},
        {"Foo(1)", "nome desconhecido 'Foo'"},
        {"Left(\"a\")", "Left leva 2 argumentos"},
        {"Mid(\"a\")", "Mid leva 2 a 3 argumentos"},
        {"\"abc", "texto sem fim"},
        {"1 2", "texto a mais: '2'"},
        {"1 ; 2", "carácter inesperado ';'"},
        {"Sum({T.Qtd(g)}, {T.Data})", "o mapa não tem nenhum grupo desse campo"},
        {"Sum({T.Qtd(g)}, 1)", "o segundo valor de Sum tem de ser o campo de um grupo"},
        {"Sum(Sum({T.Qtd(g)}))", "não se pode resumir um resumo"},
        {"Max(PageNumber)", "não se pode resumir PageNumber"},
        {"1 +\n\n  *", "linha 3, coluna 3"},
    };
    TestScope scope;
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        try {
            compileFormula(QString::fromUtf8(text), scope, "mapa.rpt: formulas.X");
            // Reached only when a bad formula compiles; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const VBA::Error& e) {
            EXPECT_EQ(e.Number(), errTemplateInvalid);
            // The third argument of compileFormula() must open the message, as it tells the user
            // which formula of which template is wrong.
            EXPECT_TRUE(e.Description().startsWith("mapa.rpt: formulas.X: ")) << e.what();
            EXPECT_TRUE(e.Description().contains(QString::fromUtf8(expected))) << e.what();
        }
    }
}

// Formulas nested or long beyond the limits are template errors naming the place, never a
// crash of the reader or of the run.
TEST(Formula, DeepOrLongFormulasAreTemplateErrors) {
    auto repeat = [](const char* s, int n) { return QString::fromUtf8(s).repeated(n); };
    // Each pass doubles the text and adds three characters: 1, 5, 13 and so on, up to 131069 after
    // 15 passes. The brackets are then only 15 deep, so it is the size limit that must stop this
    // one.
    QString balanced = "1";
    while (balanced.size() < 100000) balanced = "(" + balanced + "+" + balanced + ")";
    // The mixed case has seven operators before each bracket: 60 repeats make 60 brackets, below
    // the limit of 200, but 420 nested operators, above 400. The flat sum has 30000 terms and
    // 29999 signs, 59999 in all, above 50000.
    const std::vector<std::pair<QString, const char*>> cases = {
        {repeat("(", 5000) + "1" + repeat(")", 5000), "demasiados níveis de parênteses ou operadores (o máximo é 200)"},
        {repeat("[", 5000) + "1" + repeat("]", 5000), "demasiados níveis"},
        {repeat("Abs(", 5000) + "1" + repeat(")", 5000), "demasiados níveis"},
        {repeat("-", 5000) + "1", "demasiados níveis"},
        {repeat("Not ", 5000) + "True", "demasiados níveis"},
        // Nesting that stays within the brackets allowed but goes down too many levels.
        {repeat("1 Or 1 And 1 = 1 & 1 + 1 Mod 1 * (", 60) + "1" + repeat(")", 60),
         "fórmula demasiado complexa (mais de 400 níveis de operações)"},
        // Flat runs are limited by their size only.
        {"1" + repeat(" + 1", 29999), "fórmula demasiado longa (o máximo é 50000 termos e sinais)"},
        {"\"a\"" + repeat(" & \"a\"", 29999), "demasiado longa"},
        {balanced, "fórmula demasiado longa (o máximo é 50000 termos e sinais)"},
    };
    TestScope scope;
    for (const auto& [text, expected] : cases) {
        // Cut to 20 characters, since some of these formulas are longer than 100,000.
        SCOPED_TRACE(text.left(20).toStdString());
        try {
            compileFormula(text, scope, "mapa.rpt: formulas.Funda");
            ADD_FAILURE() << "no error";
        } catch (const VBA::Error& e) {
            EXPECT_EQ(e.Number(), errTemplateInvalid);
            // Errors about the limits must carry a position too, not just the formula's name.
            EXPECT_TRUE(e.Description().startsWith("mapa.rpt: formulas.Funda: linha 1, coluna ")) << e.what();
            EXPECT_TRUE(e.Description().contains(QString::fromUtf8(expected))) << e.what();
        }
    }
    // Within the limits the same shapes compile and run.
    TestContext ctx(scope);
    // 150 brackets stay under the limit of 200.
    EXPECT_EQ(show(evaluate(compileFormula(repeat("(", 150) + "1" + repeat(")", 150), scope, "p"), ctx)), "1");
    EXPECT_EQ(show(evaluate(compileFormula("1" + repeat(" + 1", 399), scope, "s"), ctx)), "400");
    // 40 repeats give 280 nested operators, under the 400 that 60 repeats go beyond.
    EXPECT_EQ(show(evaluate(compileFormula(repeat("1 Or 1 And 1 = 1 & 1 + 1 Mod 1 * (", 40) + "1" + repeat(")", 40), scope, "m"), ctx)),
              "True");
    // An even number of minus signs cancels out, leaving 1.
    EXPECT_EQ(show(evaluate(compileFormula(repeat("-", 150) + "1", scope, "n"), ctx)), "1");
}

// Long flat formulas run whatever their length: a run of one operator is evaluated in a loop, so
// 10,000 added terms, 10,000 joined texts or a chain of 10,000 conditions give their value; a
// failure inside the run still names the operator's place.
TEST(Formula, LongFlatFormulasRun) {
    auto repeat = [](const char* s, int n) { return QString::fromUtf8(s).repeated(n); };
    TestScope scope;
    TestContext ctx(scope);
    // Some results show the grouping as well as the length. 10000 less 9999 ones is 1 only when
    // taken from left to right. In the last case the products come first: 2 * 1 * 1 ... is 2, and
    // 5000 times 2 * 3 adds 30000, giving 30002.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"1" + repeat(" + 1", 9999), "10000"},
        {"\"a\"" + repeat(" & \"a\"", 9999), QString(10000, QLatin1Char('a'))},
        {"True" + repeat(" And True", 9999), "True"},
        {"False" + repeat(" Or False", 9999), "False"},
        {"10000" + repeat(" - 1", 9999) + " = 1", "True"},
        {"2" + repeat(" * 1", 4999) + repeat(" + 2 * 3", 5000), "30002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(30).toStdString());
        EXPECT_EQ(show(evaluate(compileFormula(c.text, scope, "mapa.rpt: formulas.Longa"), ctx)), c.expected);
    }
    try {
        // This compiles and fails only when run. Column 7 is the second "+", the one that meets
        // "x"; the first had already given 3.
        evaluate(compileFormula("1 + 2 + \"x\" + 4", scope, "mapa.rpt: formulas.Longa"), ctx);
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), errFormula);
        EXPECT_TRUE(e.Description().contains("linha 1, coluna 7")) << e.what();
    }
}

// A formula that names a formula that names a formula ... is refused before the stack runs out.
TEST(Formula, LongChainsOfFormulasAreTemplateErrors) {
    struct ChainScope : TestScope {
        // Any number after the first letter is a formula: "F12" gives 12. No name is unknown here,
        // so the chain can go on as far as F99999.
        int formula(const QString& name) const override { return name.mid(1).toInt(); }
        const Expression& formulaExpression(int i) const override {
            // The reference is held while compileFormula() comes back here for the next formula
            // and adds entries. A std::map keeps references valid through that; a container that
            // moves its elements would leave this one dangling.
            auto& e = compiled[i];
            if (e.isEmpty())
                e = compileFormula(i == 99999 ? QStringLiteral("1") : QStringLiteral("{@F%1} + 1").arg(i + 1), *this,
                                   QStringLiteral("formulas.F%1").arg(i));
            return e;
        }
        mutable std::map<int, Expression> compiled;
    } scope;
    try {
        compileFormula("{@F0}", scope, "mapa.rpt: formulas.Topo");
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), errTemplateInvalid);
        EXPECT_TRUE(e.Description().contains("demasiadas fórmulas encadeadas")) << e.what();
    }
    // A short chain adds up the levels of the formulas it names.
    scope.compiled.clear();
    // formulaExpression() returns a filled entry as it is, so F5 ends the chain here instead of
    // naming F6.
    scope.compiled[5] = compileFormula("1", scope, "F5");
    const Expression top = compileFormula("{@F0}", scope, "Topo");
    // The count works out as 1 for F5's constant, 2 for each of F4 to F0 (the reference and its
    // "+"), which makes 11, and 1 for the reference in Topo.
    EXPECT_EQ(top.depth, 12);
}

TEST(Formula, RunTimeErrorsNameTheFormula) {
    TestScope scope;
    TestContext ctx(scope);
    // The position reported is the operator's: on the second line a space and the ten characters
    // of {T.Qtd(g)} fill columns 1 to 11, so the "/" is at 13.
    const Expression e = compileFormula("1 +\n {T.Qtd(g)} / 0", scope, "mapa.rpt: formulas.Divide");
    try {
        evaluate(e, ctx);
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& err) {
        EXPECT_EQ(err.Number(), errFormula);
        EXPECT_TRUE(err.Description().contains("mapa.rpt: formulas.Divide: erro ao calcular a fórmula (linha 2, coluna 13)")) << err.what();
        // The error number is errFormula whatever went wrong inside; the original one, 11 for a
        // division by zero, survives only in the text.
        EXPECT_TRUE(err.Description().contains("[Erro nº 11]")) << err.what();
    }
    // Mid counts characters from 1. The compiler accepts a start of 0 as a number, and only
    // evaluating it fails.
    const Expression mid = compileFormula("Mid(\"abc\", 0)", scope, "m");
    EXPECT_VB_ERROR(evaluate(mid, ctx), errFormula);
    // A parameter with several values can be compared with =, <> and In, but has no order, so >
    // fails when run.
    const Expression cmp = compileFormula("{?Lista} > 1", scope, "c");
    EXPECT_VB_ERROR(evaluate(cmp, ctx), errFormula);
}

TEST(Formula, ValueHelpers) {
    VBA::ScopedLocale pt(VBA::LocaleProfile::portuguese());
    // Numbers are the same across types and Null equals Null, unlike in a formula, where an
    // operation on Null gives Null. Text must match in case.
    EXPECT_TRUE(sameValue(VBA::Variant(3), VBA::Variant(3.0)));
    EXPECT_TRUE(sameValue(VBA::Variant::Null(), VBA::Variant::Null()));
    EXPECT_FALSE(sameValue(VBA::Variant("a"), VBA::Variant("A")));
    EXPECT_LT(sortCompare(VBA::Variant::Null(), VBA::Variant(1)), 0);
    // In plain character order "B" comes before "a", so this holds only if letters are compared
    // first without case. Case then decides between equals, with "A" before "a".
    EXPECT_LT(sortCompare(VBA::Variant("a"), VBA::Variant("B")), 0);
    EXPECT_LT(sortCompare(VBA::Variant("A"), VBA::Variant("a")), 0);
    // Keys must agree with sameValue(): the same number held as int16_t or double has to give one
    // key.
    EXPECT_EQ(valueKey(VBA::Variant(int16_t(5))), valueKey(VBA::Variant(5.0)));
    // With no format given, a Double shows two decimals and an integer none, both with grouped
    // thousands. The mask "0.0" below asks for no grouping, so the separator goes.
    EXPECT_EQ(displayText(VBA::Variant(1234.5)), QStringLiteral("1.234,50"));
    EXPECT_EQ(displayText(VBA::Variant(1234)), QStringLiteral("1.234"));
    EXPECT_EQ(displayText(VBA::Variant(1234.5), "0.0"), QStringLiteral("1234,5"));
    EXPECT_EQ(displayText(VBA::Variant::Null()), QString());
}
