#pragma once
// The report formula language.
//
//   {Table.Field}   a field (names may hold blanks and parentheses: {Mapa.Qtd(g)})
//   {?Name}         a parameter (a list of values when it takes several)
//   {@Name}         another formula
//   {#Name}         a summary declared in the template
//   123  1.5  "text"  'text'  True  False  [a, b, c]
//   + - * / Mod     arithmetic; & joins texts; + joins two texts as well
//   = <> < <= > >=  comparisons (= and <> against a list test membership); x In list
//   And Or Not
//   IIf(c, a, b)  IsNull(x)  ToText(x [, decimals | "format"])
//   Trim LTrim RTrim Left Right Mid Len UpperCase LowerCase
//   Year Month Day Hour Minute Second  Date(y, m, d)  Round(x [, n])  Abs(x)
//   Sum Count Avg Min Max (x [, {group field}]): over the current group, or the whole report
//   PageNumber  TotalPageCount  PrintDate  ReportTitle
//   // a comment to the end of the line
// Names of functions and keywords ignore letter case.
#include "Template.h"
#include "Variant.h"
#include <QString>
#include <vector>

namespace ReportEngine {

struct FormulaNode {
    enum Kind : uint8_t {
        Const, Field, Param, FormulaRef, SummaryRef, Aggregate, List, Neg, Not, Binary, And, Or, In, Call,
        PageNumber, TotalPageCount, PrintDate, ReportTitle,
    };
    Kind kind = Const;
    int op = 0;          // Binary: operator; Call: function; Aggregate: SummaryOp
    int index = 0;       // Field: column; Param/FormulaRef/SummaryRef: their index
    int level = 0;       // Aggregate: group level, 0 for the whole report
    int pos = 0;         // offset in the text
    VBA::Variant value;  // Const
    std::vector<int> args;
};

enum BinaryOp { OpAdd, OpSub, OpMul, OpDiv, OpMod, OpConcat, OpEq, OpNe, OpLt, OpLe, OpGt, OpGe };

class Expression {
public:
    bool isEmpty() const { return root < 0; }
    std::vector<FormulaNode> nodes;
    int root = -1;
    QString text;
    QString place;             // "file: place" for messages
    // What it uses, also through the formulas it names.
    bool usesPage = false;         // PageNumber or TotalPageCount
    bool usesTotalPages = false;   // TotalPageCount
    bool usesAggregates = false;
    std::vector<int> formulaRefs;
    int depth = 0;   // levels of nesting, with those of the formulas it names
    // The key of a plain reference ({Table.Field} or {@Formula}); empty for anything else.
    QString refKey() const;
};

// What the compiler resolves names against.
class FormulaScope {
public:
    virtual ~FormulaScope() = default;
    // Column of {Table.Field}; -1 for an unknown table, -2 for an unknown field.
    virtual int column(const QString& table, const QString& field) const = 0;
    virtual int parameter(const QString& name) const = 0;   // -1 when unknown
    virtual int formula(const QString& name) const = 0;     // -1 when unknown
    virtual int summary(const QString& name) const = 0;     // -1 when unknown
    // Group level of a reference key (Expression::refKey), -1 when no group uses it.
    virtual int groupLevel(const QString& key) const = 0;
    // Formula `index`, compiled first when needed (a cycle of formulas raises errTemplateInvalid).
    virtual const class Expression& formulaExpression(int index) const = 0;
};

// Limits that keep compiling and evaluating within the stack: nesting of brackets and
// operators while reading, levels of nesting an evaluation goes down (formulas named included;
// a flat run of operators, a + b + c ..., counts as one level whatever its length) and the
// size of the tree (terms and signs).
constexpr int MaxFormulaNesting = 200;
constexpr int MaxFormulaDepth = 400;
constexpr int MaxFormulaTerms = 50000;
constexpr int MaxFormulaChain = 50;   // formulas naming formulas

// Compiles `text`. Raises errTemplateInvalid with `place` (file and place) and the line and
// column of the fault; a formula beyond the limits above is such a fault.
Expression compileFormula(const QString& text, const FormulaScope& scope, const QString& place);

// What an evaluation reads.
class FormulaContext {
public:
    virtual ~FormulaContext() = default;
    virtual VBA::Variant field(int column) const = 0;
    virtual VBA::Variant parameter(int index) const = 0;
    virtual VBA::Variant formula(int index) = 0;
    virtual VBA::Variant summary(int index) = 0;
    virtual VBA::Variant aggregate(const Expression& e, const FormulaNode& node) = 0;
    virtual int pageNumber() const = 0;
    virtual int totalPageCount() const = 0;
    virtual VBA::Date printDate() const = 0;
    virtual QString reportTitle() const = 0;
};

// Evaluates the whole expression (Empty for an empty one) or one of its nodes. A failure
// raises errFormula naming the expression's place, with the cause's description.
VBA::Variant evaluate(const Expression& e, FormulaContext& ctx);
VBA::Variant evaluateNode(const Expression& e, int node, FormulaContext& ctx);

// The truth of a condition result: Null and Empty are False.
bool isTrue(const VBA::Variant& v);
// The text a field shows for a value, with an optional display format.
QString displayText(const VBA::Variant& v, const QString& format = {});
// Equality for grouping and links: same value, Null equal to Null.
bool sameValue(const VBA::Variant& a, const VBA::Variant& b);
// Order for sorting: Null first, then numbers, dates, texts (ignoring case, then exact).
int sortCompare(const VBA::Variant& a, const VBA::Variant& b);
// Two texts in that order (`sorting`: ignoring case first) or, not sorting, exactly: -1, 0 or 1.
int compareTexts(QStringView x, QStringView y, bool sorting);
// A hashable key of a value (numbers of any sub-type with the same value give the same key).
QString valueKey(const VBA::Variant& v);

} // namespace ReportEngine
