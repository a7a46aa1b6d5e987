/*
 * Compiles formula text into a flat array of nodes and evaluates it against a context. The
 * compiler looks one token ahead, descends from the loosest operator to the tightest and resolves
 * names through the scope, so an unknown name fails before any evaluation. Operands are added
 * before the node that uses them and are referred to by index. The evaluator starts at a node,
 * works through its operands and asks the context for fields, parameters, totals and other
 * formulas. Both halves turn a node's text position into a line and column for errors. The value
 * helpers at the end serve display, sorting and grouping keys.
 */
#include "Formula.h"
#include "Format.h"
#include "ReportErrors.h"
#include <cmath>

namespace ReportEngine {

namespace {

// These ids travel in FormulaNode::op of a Call node, from the table below to Evaluator::call. The
// same member holds an operator code in a Binary node and a SummaryOp in an Aggregate, so read it
// only together with the node's kind.
enum Function {
    FnIIf, FnIsNull, FnToText, FnTrim, FnLTrim, FnRTrim, FnLeft, FnRight, FnMid, FnLen, FnUpper, FnLower,
    FnYear, FnMonth, FnDay, FnHour, FnMinute, FnSecond, FnDate, FnRound, FnAbs,
};

// Both argument counts are inclusive. The compiler enforces them, which is what lets
// Evaluator::call index its arguments without checking.
struct FunctionInfo { const char* name; int id; int minArgs; int maxArgs; };
// Several spellings may share an id, as UpperCase and UCase do. A new function needs an id, a row
// here and a case in Evaluator::call; without the case it would evaluate to a default value with
// no error.
constexpr FunctionInfo kFunctions[] = {
    {"IIf", FnIIf, 3, 3}, {"IsNull", FnIsNull, 1, 1}, {"ToText", FnToText, 1, 2},
    {"Trim", FnTrim, 1, 1}, {"LTrim", FnLTrim, 1, 1}, {"RTrim", FnRTrim, 1, 1},
    {"Left", FnLeft, 2, 2}, {"Right", FnRight, 2, 2}, {"Mid", FnMid, 2, 3}, {"Len", FnLen, 1, 1},
    {"UpperCase", FnUpper, 1, 1}, {"UCase", FnUpper, 1, 1}, {"LowerCase", FnLower, 1, 1}, {"LCase", FnLower, 1, 1},
    {"Year", FnYear, 1, 1}, {"Month", FnMonth, 1, 1}, {"Day", FnDay, 1, 1},
    {"Hour", FnHour, 1, 1}, {"Minute", FnMinute, 1, 1}, {"Second", FnSecond, 1, 1},
    {"Date", FnDate, 1, 3}, {"Round", FnRound, 1, 2}, {"Abs", FnAbs, 1, 1},
};

// This table is searched before kFunctions, so a name present in both would be taken as an
// aggregate.
struct AggregateInfo { const char* name; SummaryOp op; };
constexpr AggregateInfo kAggregates[] = {
    {"Sum", SummaryOp::Sum}, {"Count", SummaryOp::Count}, {"Avg", SummaryOp::Avg}, {"Average", SummaryOp::Avg},
    {"Min", SummaryOp::Min}, {"Minimum", SummaryOp::Min}, {"Max", SummaryOp::Max}, {"Maximum", SummaryOp::Max},
};

// A token holds its own copies of the text, so a caller can keep one after next() has replaced
// m_tok.
struct Token {
    enum Type { End, Number, String, Ident, Ref, Op, LParen, RParen, Comma, LBracket, RBracket };
    Type type = End;
    QString text;       // Ident, Op, String; Ref: the whole reference
    double number = 0;
    QChar refKind;      // Ref: '?', '@', '#' or 0 for a field
    QString a, b;       // Ref: table and field, or the name in a
    int pos = 0;
};

// Nodes of two operands whose left operand is evaluated first: a run of them down the left
// side is evaluated in a loop.
bool isChain(FormulaNode::Kind k) {
    return k == FormulaNode::Binary || k == FormulaNode::And || k == FormulaNode::Or || k == FormulaNode::In;
}

// Recursive descent over a single formula, with m_tok as the one token of lookahead. Each parse
// method starts on the first token of its construct, leaves m_tok on the first token after it and
// returns the index of the node built. The object serves for one run, since neither m_i nor m_e is
// reset, and the text, scope and place must outlive it because only references are kept.
class Compiler {
public:
    Compiler(const QString& text, const FormulaScope& scope, const QString& place)
        : m_text(text), m_scope(scope), m_place(place) {}

    Expression run() {
        // The text and place are copied into the result because the evaluator needs them later to
        // say where a failing node stands.
        m_e.text = m_text;
        m_e.place = m_place;
        next();
        if (m_tok.type == Token::End) return m_e;   // empty (or only comments)
        m_e.root = parseOr();
        // The grammar stops at the first token it can't use, so "1 2" yields a complete tree for 1
        // and is refused here at the 2.
        if (m_tok.type != Token::End) fail(m_tok.pos, QStringLiteral("texto a mais: '%1'").arg(tokenText()));
        return m_e;
    }

private:
    const QString& m_text;
    const FormulaScope& m_scope;
    const QString& m_place;
    Expression m_e;
    Token m_tok;
    // Index of the first character not yet read; it already lies past m_tok, so errors about the
    // current token use m_tok.pos instead.
    int m_i = 0;
    // Above zero while the arguments of Sum, Count and the like are read. Totals and page numbers
    // are refused in that state, so it doesn't go past 1.
    int m_aggregateDepth = 0;
    // Runs parallel to m_e.nodes: add() must push to both, or the lookups by node index would read
    // the wrong depth.
    std::vector<int> m_depths;   // per node: levels of its subtree

    // Levels being read on this thread, formulas that name formulas (compiled on the way) included.
    static inline thread_local int t_nesting = 0;

    // Counts one level of nesting while it is read.
    class Nest {
    public:
        // The limit is tested before counting. When fail() throws from a constructor the
        // destructor does not run, so counting first would leave t_nesting one too high for later
        // formulas on this thread.
        explicit Nest(Compiler& c) {
            if (t_nesting >= MaxFormulaNesting)
                c.fail(c.m_tok.pos, QStringLiteral("fórmula com demasiados níveis de parênteses ou operadores (o máximo é %1)")
                                        .arg(MaxFormulaNesting));
            ++t_nesting;
        }
        // Also runs while an error unwinds, so a formula that fails to compile gives back the
        // levels it had taken.
        ~Nest() { --t_nesting; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
    };

    [[noreturn]] void fail(int pos, const QString& why) const {
        int line = 1, column = 1;
        for (int i = 0; i < pos && i < m_text.size(); ++i) {
            if (m_text[i] == '\n') { ++line; column = 1; } else ++column;
        }
        raise(errTemplateInvalid, QStringLiteral("%1: linha %2, coluna %3 da fórmula: %4").arg(m_place, QString::number(line), QString::number(column), why));
    }

    QString tokenText() const {
        if (m_tok.type == Token::End) return QStringLiteral("fim da fórmula");
        if (m_tok.type == Token::Number) return QString::number(m_tok.number);
        return m_tok.text;
    }

    void next() {
        const int n = m_text.size();
        // Blanks may be followed by a comment and a comment by more blanks, so both are skipped
        // until neither is found.
        for (;;) {
            while (m_i < n && m_text[m_i].isSpace()) ++m_i;
            if (m_i + 1 < n && m_text[m_i] == '/' && m_text[m_i + 1] == '/') {
                while (m_i < n && m_text[m_i] != '\n') ++m_i;
                continue;
            }
            break;
        }
        // Starting from a fresh token clears refKind, a and b of the previous one. At the end of
        // the text the type stays End, and further calls give End again.
        m_tok = Token{};
        m_tok.pos = m_i;
        if (m_i >= n) return;
        const QChar c = m_text[m_i];
        if (c == '{') {
            // The reference ends at the first "}", so a name can't contain one. Blanks inside the
            // braces stay part of the name.
            const int close = m_text.indexOf('}', m_i + 1);
            if (close < 0) fail(m_i, QStringLiteral("falta '}'"));
            const QString inner = m_text.mid(m_i + 1, close - m_i - 1);
            m_tok.type = Token::Ref;
            m_tok.text = m_text.mid(m_i, close - m_i + 1);
            m_i = close + 1;
            if (inner.isEmpty()) fail(m_tok.pos, QStringLiteral("referência vazia {}"));
            if (inner[0] == '?' || inner[0] == '@' || inner[0] == '#') {
                m_tok.refKind = inner[0];
                m_tok.a = inner.mid(1);
                if (m_tok.a.trimmed().isEmpty()) fail(m_tok.pos, QStringLiteral("nome em falta em %1").arg(m_tok.text));
            } else {
                // The first dot separates table from field, so {Vendas.Total.Geral} means table
                // "Vendas" and field "Total.Geral". A dot in first or last place would leave one
                // of them empty and is refused.
                const int dot = inner.indexOf('.');
                if (dot <= 0 || dot == inner.size() - 1)
                    fail(m_tok.pos, QStringLiteral("esperava-se {Tabela.Campo} em %1").arg(m_tok.text));
                m_tok.a = inner.left(dot);
                m_tok.b = inner.mid(dot + 1);
            }
            return;
        }
        // A sign is not part of the number; parseUnary deals with it. Only one dot is taken, so
        // "1.5.2" gives the numbers 1.5 and .2, and the second is then refused as extra text.
        if (c.isDigit() || (c == '.' && m_i + 1 < n && m_text[m_i + 1].isDigit())) {
            int j = m_i;
            while (j < n && m_text[j].isDigit()) ++j;
            if (j < n && m_text[j] == '.') {
                ++j;
                while (j < n && m_text[j].isDigit()) ++j;
            }
            m_tok.type = Token::Number;
            m_tok.number = m_text.mid(m_i, j - m_i).toDouble();
            m_tok.text = m_text.mid(m_i, j - m_i);
            m_i = j;
            return;
        }
        if (c == '"' || c == '\'') {
            QString s;
            int j = m_i + 1;
            for (;;) {
                // m_i has not moved yet, so the error points at the opening quote and not at the
                // end of the text.
                if (j >= n) fail(m_i, QStringLiteral("texto sem fim"));
                if (m_text[j] == c) {
                    // A doubled quote stands for one: 'D''Ouro' gives D'Ouro. The other kind of
                    // quote needs no doubling.
                    if (j + 1 < n && m_text[j + 1] == c) { s += c; j += 2; continue; }
                    break;
                }
                s += m_text[j++];
            }
            m_tok.type = Token::String;
            m_tok.text = s;
            m_i = j + 1;
            return;
        }
        if (c.isLetter() || c == '_') {
            int j = m_i;
            while (j < n && (m_text[j].isLetterOrNumber() || m_text[j] == '_')) ++j;
            m_tok.type = Token::Ident;
            m_tok.text = m_text.mid(m_i, j - m_i);
            m_i = j;
            return;
        }
        // The longer operators are tried first; otherwise "<=" would come out as "<" followed by
        // "=".
        static const char* twoChar[] = {"<>", "<=", ">="};
        for (const char* op : twoChar) {
            if (m_text.mid(m_i, 2) == QLatin1String(op)) {
                m_tok.type = Token::Op;
                m_tok.text = QLatin1String(op);
                m_i += 2;
                return;
            }
        }
        m_i++;
        switch (c.unicode()) {
        case '(': m_tok.type = Token::LParen; m_tok.text = "("; return;
        case ')': m_tok.type = Token::RParen; m_tok.text = ")"; return;
        case ',': m_tok.type = Token::Comma; m_tok.text = ","; return;
        case '[': m_tok.type = Token::LBracket; m_tok.text = "["; return;
        case ']': m_tok.type = Token::RBracket; m_tok.text = "]"; return;
        case '+': case '-': case '*': case '/': case '&': case '=': case '<': case '>':
            m_tok.type = Token::Op;
            m_tok.text = c;
            return;
        default:
            fail(m_tok.pos, QStringLiteral("carácter inesperado '%1'").arg(c));
        }
    }

    // And, Or, Not, Mod and In are not reserved by the tokenizer: they arrive as Ident and count
    // as operators only where a parse method asks for them. Anywhere else they reach identifier()
    // and fail as unknown names.
    bool isKeyword(const char* k) const {
        return m_tok.type == Token::Ident && m_tok.text.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char* o) const { return m_tok.type == Token::Op && m_tok.text == QLatin1String(o); }

    void expect(Token::Type t, const char* what) {
        if (m_tok.type != t) fail(m_tok.pos, QStringLiteral("esperava-se '%1' em vez de '%2'").arg(QLatin1String(what), tokenText()));
        next();
    }

    // Every node passes through here, so the limits on size and depth hold for the whole tree. The
    // operands must have been added already, because their depths are looked up by index.
    int add(FormulaNode node) {
        if (int(m_e.nodes.size()) >= MaxFormulaTerms)
            fail(node.pos, QStringLiteral("fórmula demasiado longa (o máximo é %1 termos e sinais)").arg(MaxFormulaTerms));
        // The levels an evaluation goes down. A chain of operators (a + b + c ...) is walked
        // along its left side without going down, so only its right sides add a level.
        int depth = 0;
        // In "a + b + c" the leaves have depth 1 and "a + b" has 2; the outer sum takes its left
        // side without an extra level, so it stays at 2. Written "a + (b + c)", the right side
        // adds a level and gives 3.
        for (size_t i = 0; i < node.args.size(); ++i) {
            const int a = node.args[i];
            const bool chained = i == 0 && isChain(node.kind) && isChain(m_e.nodes[size_t(a)].kind);
            depth = std::max(depth, m_depths[size_t(a)] + (chained ? 0 : 1));
        }
        // A named formula counts as if its tree hung below this node, so splitting a deep formula
        // into several doesn't get round the limit.
        if (node.kind == FormulaNode::FormulaRef) depth = std::max(depth, m_scope.formulaExpression(node.index).depth + 1);
        depth = std::max(depth, 1);
        if (depth > MaxFormulaDepth)
            fail(node.pos, QStringLiteral("fórmula demasiado complexa (mais de %1 níveis de operações)").arg(MaxFormulaDepth));
        // The index returned is the node's place in both arrays. The expression's own depth is the
        // largest of its nodes, which is what a formula naming it reads above.
        m_depths.push_back(depth);
        m_e.depth = std::max(m_e.depth, depth);
        m_e.nodes.push_back(std::move(node));
        return int(m_e.nodes.size()) - 1;
    }
    int make(FormulaNode::Kind k, int pos, std::vector<int> args = {}, int op = 0) {
        FormulaNode node;
        node.kind = k;
        node.pos = pos;
        node.op = op;
        node.args = std::move(args);
        return add(std::move(node));
    }

    // Brackets, list items and arguments come back in through this method, so its Nest is what
    // counts their levels.
    int parseOr() {
        const Nest nest(*this);
        int left = parseAnd();
        while (isKeyword("Or")) {
            const int pos = m_tok.pos;
            next();
            left = make(FormulaNode::Or, pos, {left, parseAnd()});
        }
        return left;
    }
    // And binds tighter than Or: "a Or b And c" is read as a Or (b And c). No Nest is needed
    // because this level is entered only from parseOr.
    int parseAnd() {
        int left = parseNot();
        while (isKeyword("And")) {
            const int pos = m_tok.pos;
            next();
            left = make(FormulaNode::And, pos, {left, parseNot()});
        }
        return left;
    }
    // Not covers a whole comparison, so "Not a = b" means Not (a = b). It stands above the
    // comparisons, hence "a = Not b" is refused unless the Not is put in brackets.
    int parseNot() {
        if (isKeyword("Not")) {
            const Nest nest(*this);
            const int pos = m_tok.pos;
            next();
            return make(FormulaNode::Not, pos, {parseNot()});
        }
        return parseComparison();
    }
    // Comparisons and In share one level and group from the left: "1 < 2 = True" compares the
    // result of 1 < 2 with True. The right side is an arithmetic expression, which includes a list
    // in square brackets.
    int parseComparison() {
        int left = parseArithmetic();
        for (;;) {
            static const std::pair<const char*, int> ops[] = {{"=", OpEq}, {"<>", OpNe}, {"<", OpLt}, {"<=", OpLe}, {">", OpGt}, {">=", OpGe}};
            const int pos = m_tok.pos;
            if (isKeyword("In")) {
                next();
                left = make(FormulaNode::In, pos, {left, parseArithmetic()});
                continue;
            }
            int op = -1;
            // Operators are compared as whole tokens, so at most one entry matches and the order
            // of the table doesn't matter.
            for (const auto& [t, o] : ops) if (isOp(t)) op = o;
            if (op < 0) return left;
            next();
            left = make(FormulaNode::Binary, pos, {left, parseArithmetic()}, op);
        }
    }
    // The left-associative levels below the comparisons, loosest first: &, + -, Mod, * /.
    int parseArithmetic(size_t level = 0) {
        // Each level reads its operands from the next tighter one, so "7 Mod 2 * 2" is 7 Mod 4,
        // giving 3. The loop groups from the left: "10 - 4 - 3" is 6 - 3, not 10 - 1. Changing the
        // order of the rows changes what existing formulas mean.
        static const std::vector<std::vector<std::pair<const char*, int>>> levels = {
            {{"&", OpConcat}}, {{"+", OpAdd}, {"-", OpSub}}, {{"Mod", OpMod}}, {{"*", OpMul}, {"/", OpDiv}}};
        if (level == levels.size()) return parseUnary();
        int left = parseArithmetic(level + 1);
        for (;;) {
            int op = -1;
            for (const auto& [t, o] : levels[level])
                if (isOp(t) || isKeyword(t)) op = o;
            if (op < 0) return left;
            const int pos = m_tok.pos;
            next();
            left = make(FormulaNode::Binary, pos, {left, parseArithmetic(level + 1)}, op);
        }
    }
    // A sign binds tighter than any operator of two operands: "-2 * 3" is (-2) * 3. Signs may be
    // repeated, and each takes a Nest because this method calls itself for the next one.
    int parseUnary() {
        if (isOp("-")) {
            const Nest nest(*this);
            const int pos = m_tok.pos;
            next();
            return make(FormulaNode::Neg, pos, {parseUnary()});
        }
        // A plus sign leaves no node behind; the operand is returned as it is, without being
        // turned into a number.
        if (isOp("+")) {
            const Nest nest(*this);
            next();
            return parseUnary();
        }
        return parsePrimary();
    }

    // Returns the node indices in the order written. "()" gives an empty list and the callers
    // check the count; a trailing comma fails because parseOr then meets the ")".
    std::vector<int> parseArguments() {
        std::vector<int> args;
        expect(Token::LParen, "(");
        if (m_tok.type == Token::RParen) { next(); return args; }
        for (;;) {
            args.push_back(parseOr());
            if (m_tok.type == Token::Comma) { next(); continue; }
            expect(Token::RParen, ")");
            return args;
        }
    }

    int parsePrimary() {
        // A copy, because next() overwrites m_tok before the token's position and text are used.
        const Token t = m_tok;
        switch (t.type) {
        case Token::Number: {
            next();
            FormulaNode node;
            node.kind = FormulaNode::Const;
            node.pos = t.pos;
            node.value = t.number;
            return add(std::move(node));
        }
        case Token::String: {
            next();
            FormulaNode node;
            node.kind = FormulaNode::Const;
            node.pos = t.pos;
            node.value = t.text;
            return add(std::move(node));
        }
        // Brackets leave no node of their own: "(a + b) + c" builds the same tree as "a + b + c".
        case Token::LParen: {
            next();
            const int inner = parseOr();
            expect(Token::RParen, ")");
            return inner;
        }
        // Items may be any expressions, not just constants, and "[]" is a valid empty list.
        case Token::LBracket: {
            next();
            std::vector<int> items;
            if (m_tok.type != Token::RBracket) {
                for (;;) {
                    items.push_back(parseOr());
                    if (m_tok.type == Token::Comma) { next(); continue; }
                    break;
                }
            }
            expect(Token::RBracket, "]");
            return make(FormulaNode::List, t.pos, std::move(items));
        }
        case Token::Ref: next(); return reference(t);
        case Token::Ident: return identifier();
        default: fail(t.pos, QStringLiteral("esperava-se um valor em vez de '%1'").arg(tokenText()));
        }
    }

    // Turns a written name into an index, so that evaluation has no names to look up, and passes
    // on what the reference implies for the formula as a whole.
    int reference(const Token& t) {
        FormulaNode node;
        node.pos = t.pos;
        if (t.refKind == QChar()) {
            const int col = m_scope.column(t.a, t.b);
            // The scope answers -1 for an unknown table and another negative number for an unknown
            // field, hence two messages.
            if (col == -1) fail(t.pos, QStringLiteral("tabela desconhecida em %1").arg(t.text));
            if (col < 0) fail(t.pos, QStringLiteral("campo desconhecido %1").arg(t.text));
            node.kind = FormulaNode::Field;
            node.index = col;
        } else if (t.refKind == '?') {
            node.kind = FormulaNode::Param;
            node.index = m_scope.parameter(t.a);
            if (node.index < 0) fail(t.pos, QStringLiteral("parâmetro desconhecido %1").arg(t.text));
        } else if (t.refKind == '@') {
            node.kind = FormulaNode::FormulaRef;
            node.index = m_scope.formula(t.a);
            if (node.index < 0) fail(t.pos, QStringLiteral("fórmula desconhecida %1").arg(t.text));
            const Expression& other = formulaNamed(t, node.index);
            // One look at the other formula's flags is enough: they are merged into each formula
            // that names it just below, so they also cover whatever that formula reaches through
            // further formulas.
            if (m_aggregateDepth > 0 && (other.usesPage || other.usesAggregates))
                fail(t.pos, QStringLiteral("não se pode resumir %1: usa resumos ou números de página").arg(t.text));
            m_e.usesPage = m_e.usesPage || other.usesPage;
            m_e.usesTotalPages = m_e.usesTotalPages || other.usesTotalPages;
            m_e.usesAggregates = m_e.usesAggregates || other.usesAggregates;
            // One entry per mention, so a formula named twice is listed twice.
            m_e.formulaRefs.push_back(node.index);
        } else {
            node.kind = FormulaNode::SummaryRef;
            node.index = m_scope.summary(t.a);
            if (node.index < 0) fail(t.pos, QStringLiteral("resumo desconhecido %1").arg(t.text));
            if (m_aggregateDepth > 0) fail(t.pos, QStringLiteral("não se pode resumir um resumo (%1)").arg(t.text));
            m_e.usesAggregates = true;
        }
        return add(std::move(node));
    }

    // A formula named here, compiled first when needed; a long chain of formulas naming formulas
    // is refused before it exhausts the stack.
    const Expression& formulaNamed(const Token& t, int index) {
        // Shared by all compilers on this thread, since asking the scope for a formula may start
        // another compiler. If A names B and B names C, the count is 2 while C is being compiled.
        static thread_local int chain = 0;
        if (chain >= MaxFormulaChain)
            fail(t.pos, QStringLiteral("demasiadas fórmulas encadeadas em %1 (o máximo é %2)").arg(t.text, QString::number(MaxFormulaChain)));
        const Nest nest(*this);
        ++chain;
        // Restores the count on both return and error. It is declared after the increment, so a
        // refusal by Nest above leaves the count alone.
        struct Leave { ~Leave() { --chain; } } leave;
        return m_scope.formulaExpression(index);
    }

    // Handles a word in the place of a value: constants first, then page and report values,
    // aggregates and functions. Letter case is ignored throughout, and a word matching none of
    // them is an error.
    int identifier() {
        const Token t = m_tok;
        next();
        const QString& name = t.text;
        auto is = [&](const char* k) { return name.compare(QLatin1String(k), Qt::CaseInsensitive) == 0; };
        // Lets words without arguments be written either way, as PageNumber or PageNumber().
        auto optionalParens = [&]() {
            if (m_tok.type == Token::LParen) {
                next();
                expect(Token::RParen, ")");
            }
        };
        if (is("True") || is("False")) {
            FormulaNode node;
            node.kind = FormulaNode::Const;
            node.pos = t.pos;
            node.value = is("True");
            return add(std::move(node));
        }
        if (is("PageNumber") || is("TotalPageCount")) {
            optionalParens();
            if (m_aggregateDepth > 0) fail(t.pos, QStringLiteral("não se pode resumir %1").arg(name));
            // TotalPageCount sets both flags, so a test of usesPage alone covers the two words.
            m_e.usesPage = true;
            if (is("TotalPageCount")) m_e.usesTotalPages = true;
            return make(is("PageNumber") ? FormulaNode::PageNumber : FormulaNode::TotalPageCount, t.pos);
        }
        if (is("PrintDate")) { optionalParens(); return make(FormulaNode::PrintDate, t.pos); }
        if (is("ReportTitle")) { optionalParens(); return make(FormulaNode::ReportTitle, t.pos); }
        for (const auto& a : kAggregates) {
            if (!is(a.name)) continue;
            if (m_tok.type != Token::LParen) fail(m_tok.pos, QStringLiteral("esperava-se '(' depois de %1").arg(name));
            if (m_aggregateDepth > 0) fail(t.pos, QStringLiteral("não se pode resumir um resumo (%1)").arg(name));
            // Raised only while the arguments are read. An error in between leaves it raised,
            // which doesn't matter because the compiler object is abandoned with the error.
            ++m_aggregateDepth;
            std::vector<int> args = parseArguments();
            --m_aggregateDepth;
            if (args.empty() || args.size() > 2)
                fail(t.pos, QStringLiteral("%1 leva um valor e, opcionalmente, o campo de um grupo").arg(name));
            // Level 0 means that no group was named; groups count from 1.
            int level = 0;
            if (args.size() == 2) {
                // A copy of the nodes rooted at the second argument, so that refKey() can tell
                // whether it is a bare field or formula. Something like {T.A} & "x" gives an empty
                // key and is refused.
                Expression probe;
                probe.nodes = m_e.nodes;
                probe.root = args[1];
                const QString key = probe.refKey();
                if (key.isEmpty()) fail(m_e.nodes[args[1]].pos, QStringLiteral("o segundo valor de %1 tem de ser o campo de um grupo").arg(name));
                level = m_scope.groupLevel(key);
                if (level < 1) fail(m_e.nodes[args[1]].pos, QStringLiteral("o mapa não tem nenhum grupo desse campo"));
                // Only the value to summarize stays as an operand. The node of the group field
                // remains in the array with nothing referring to it, because removing it would
                // upset the indices and m_depths.
                args.pop_back();
            }
            FormulaNode node;
            node.kind = FormulaNode::Aggregate;
            node.pos = t.pos;
            node.op = int(a.op);
            node.level = level;
            node.args = std::move(args);
            m_e.usesAggregates = true;
            return add(std::move(node));
        }
        for (const auto& f : kFunctions) {
            if (!is(f.name)) continue;
            if (m_tok.type != Token::LParen) fail(m_tok.pos, QStringLiteral("esperava-se '(' depois de %1").arg(name));
            std::vector<int> args = parseArguments();
            if (int(args.size()) < f.minArgs || int(args.size()) > f.maxArgs) {
                const QString count = f.minArgs == f.maxArgs ? QString::number(f.minArgs)
                                                             : QStringLiteral("%1 a %2").arg(f.minArgs).arg(f.maxArgs);
                fail(t.pos, QStringLiteral("%1 leva %2 argumentos").arg(QLatin1String(f.name), count));
            }
            // The table can only state a range, and 1 to 3 would let two arguments through.
            if (f.id == FnDate && args.size() == 2) fail(t.pos, QStringLiteral("Date leva 1 ou 3 argumentos"));
            return make(FormulaNode::Call, t.pos, std::move(args), f.id);
        }
        fail(t.pos, QStringLiteral("nome desconhecido '%1'").arg(name));
    }
};

// ---- values ---------------------------------------------------------------------------------

bool numberOf(const VBA::Variant& v, double* out) {
    // Booleans, dates and text are not numbers here, not even the text "12". When the result is
    // false, *out is left unchanged.
    const auto& r = v.raw();
    if (auto p = std::get_if<int16_t>(&r)) { *out = *p; return true; }
    if (auto p = std::get_if<int32_t>(&r)) { *out = *p; return true; }
    if (auto p = std::get_if<double>(&r)) { *out = *p; return true; }
    if (auto p = std::get_if<float>(&r)) { *out = *p; return true; }
    if (auto p = std::get_if<VBA::Currency>(&r)) { *out = p->toDouble(); return true; }
    if (auto p = std::get_if<uint8_t>(&r)) { *out = *p; return true; }
    return false;
}

// Rank of a value's kind in sort order.
int rankOf(const VBA::Variant& v) {
    // Null and empty come first, then booleans, numbers, dates, text and everything else. All
    // numeric types share one rank, so an integer can be compared with a currency amount.
    const auto& r = v.raw();
    if (v.isNull() || v.isEmpty()) return 0;
    if (std::holds_alternative<bool>(r)) return 1;
    double d;
    if (numberOf(v, &d)) return 2;
    if (std::holds_alternative<VBA::Date>(r)) return 3;
    if (std::holds_alternative<QString>(r)) return 4;
    return 5;
}

// Orders any two values without raising for mixed kinds. Different ranks decide at once with no
// conversion, so the number 10 comes before the text "9"; two Nulls are equal.
int compareValues(const VBA::Variant& a, const VBA::Variant& b, bool ignoreCase) {
    const int ra = rankOf(a), rb = rankOf(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
    case 0: return 0;
    case 1: return int(std::get<bool>(a.raw())) - int(std::get<bool>(b.raw()));
    case 2: {
        const auto* ca = std::get_if<VBA::Currency>(&a.raw());
        const auto* cb = std::get_if<VBA::Currency>(&b.raw());
        // Two currency amounts are compared as such, with no detour through double; a currency
        // amount against another numeric type goes through double.
        if (ca && cb) return *ca < *cb ? -1 : (*cb < *ca ? 1 : 0);
        double x = 0, y = 0;
        numberOf(a, &x);
        numberOf(b, &y);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 3: {
        const double x = std::get<VBA::Date>(a.raw()).serial, y = std::get<VBA::Date>(b.raw()).serial;
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 4: {
        return compareTexts(std::get<QString>(a.raw()), std::get<QString>(b.raw()), ignoreCase);
    }
    // Binary values are ordered byte by byte. Other values of this rank, lists among them, count
    // as equal, so a sort does not tell them apart.
    default: {
        if (a.isByteArray() && b.isByteArray()) {
            const int c = a.bytes().compare(b.bytes());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return 0;
    }
    }
}

// Common frame of the text functions: Null stays Null, and other values are turned into text
// before f sees them, so a number can be trimmed or cut too.
VBA::Variant textArg(const VBA::Variant& v, const std::function<QString(const QString&)>& f) {
    if (v.isNull()) return VBA::Variant::Null();
    return f(VBA::CStr(v));
}

VBA::Variant datePart(const VBA::Variant& v, int (*part)(VBA::Date)) {
    if (v.isNull() || v.isEmpty()) return VBA::Variant::Null();
    return part(VBA::CDate(v));
}

// The type of the second argument decides its meaning: text is a format pattern, anything else a
// number of decimals. A null pointer means that no second argument was given.
QString toText(const VBA::Variant& v, const VBA::Variant* how) {
    if (v.isNull() || v.isEmpty()) return {};
    if (!how) return displayText(v);
    if (how->isString()) return VBA::Format(v, std::get<QString>(how->raw()));
    const int decimals = VBA::CInt(*how);
    // Tested before looking at the value, so a negative count is an error even where the value is
    // not a number and the decimals would be ignored.
    if (decimals < 0) VBA::Raise(VBA::errInvalidProcedureCall, ErrorSource, QStringLiteral("ToText: número de casas decimais negativo"));
    double d;
    if (!numberOf(v, &d)) return displayText(v);
    return VBA::FormatNumber(v, decimals, true);
}

// Membership of `v` in a list value (or equality with a single value).
bool contains(const VBA::Variant& list, const VBA::Variant& v) {
    // An empty list contains nothing. Equality is that of VBA::Equals, not the kind-by-kind
    // comparison of compareValues.
    if (list.isArray()) {
        for (const auto& item : list.array())
            if (VBA::Equals(v, item)) return true;
        return false;
    }
    return VBA::Equals(v, list);
}

// Evaluates nodes of one compiled expression. It keeps no results between calls and holds only
// references, so the expression and the context must outlive it.
class Evaluator {
public:
    Evaluator(const Expression& e, FormulaContext& ctx) : m_e(e), m_ctx(ctx) {}

    // Evaluates node `index`; a failure is reported at the innermost node that failed.
    VBA::Variant eval(int index) {
        VBA::Variant v;
        located(index, [&] { v = evalNode(index); });
        return v;
    }

    // Runs `f`; an error of its own (not one already placed) is raised again naming node `index`.
    template <class F> void located(int index, F&& f) {
        try {
            f();
        } catch (const VBA::Error& err) {
            // Errors with these numbers pass unchanged. An inner node's failure has already become
            // errFormula on its way up, so the outer nodes don't wrap it again and the innermost
            // position is the one reported.
            if (err.Number() == errFormula || err.Number() == errParameterValue || err.Number() == errData) throw;
            int line = 1, column = 1;
            const int pos = m_e.nodes[size_t(index)].pos;
            for (int i = 0; i < pos && i < m_e.text.size(); ++i) {
                if (m_e.text[i] == '\n') { ++line; column = 1; } else ++column;
            }
            raise(errFormula, QStringLiteral("%1: erro ao calcular a fórmula (linha %2, coluna %3): %4 [Erro nº %5]")
                                  .arg(m_e.place, QString::number(line), QString::number(column), err.Description(), QString::number(err.Number())));
        }
    }

private:
    VBA::Variant evalNode(int index) {
        const FormulaNode& n = m_e.nodes[index];
        if (isChain(n.kind)) return chain(index);
        switch (n.kind) {
        case FormulaNode::Const: return n.value;
        case FormulaNode::Field: return m_ctx.field(n.index);
        case FormulaNode::Param: return m_ctx.parameter(n.index);
        case FormulaNode::FormulaRef: return m_ctx.formula(n.index);
        case FormulaNode::SummaryRef: return m_ctx.summary(n.index);
        case FormulaNode::Aggregate: return m_ctx.aggregate(m_e, n);
        case FormulaNode::List: {
            VBA::VariantArray items;
            for (int a : n.args) items.append(eval(a));
            return items;
        }
        case FormulaNode::Neg: return VBA::Neg(eval(n.args[0]));
        // Null counts as false in isTrue, so Not of a Null value is true.
        case FormulaNode::Not: return !isTrue(eval(n.args[0]));
        // The test for chains above has already taken these kinds; they are listed to keep the
        // switch complete.
        case FormulaNode::And: case FormulaNode::Or: case FormulaNode::In: case FormulaNode::Binary: break;
        case FormulaNode::Call: return call(n);
        case FormulaNode::PageNumber: return int(m_ctx.pageNumber());
        case FormulaNode::TotalPageCount: return int(m_ctx.totalPageCount());
        case FormulaNode::PrintDate: return m_ctx.printDate();
        case FormulaNode::ReportTitle: return m_ctx.reportTitle();
        }
        return {};
    }

    const Expression& m_e;
    FormulaContext& m_ctx;

    // A run of operators down the left side (a + b + c ... of any length), evaluated in a loop
    // from its innermost left operand out; each right operand is evaluated as a whole. A failure
    // of one operator names that operator's place.
    VBA::Variant chain(int top) {
        // For "1 + 2 + 3" the walk down the left collects the outer sum, then the inner one, and
        // stops at the leaf 1. Going through the run backwards gives 1 + 2 = 3, then 3 + 3 = 6.
        std::vector<int> run;
        int leaf = top;
        while (isChain(m_e.nodes[size_t(leaf)].kind)) {
            run.push_back(leaf);
            leaf = m_e.nodes[size_t(leaf)].args[0];
        }
        VBA::Variant value = eval(leaf);
        for (auto it = run.rbegin(); it != run.rend(); ++it) {
            const int index = *it;
            // The top node was entered through eval(), which already wraps it in located(); only
            // the inner operators need a wrapper of their own.
            if (index == top) {
                value = step(m_e.nodes[size_t(index)], value);
                continue;
            }
            located(index, [&] { value = step(m_e.nodes[size_t(index)], value); });
        }
        return value;
    }

    // The right operand is evaluated only when it is needed, so "{T.Q} <> 0 And {T.V} / {T.Q} > 1"
    // does not divide when T.Q is 0. And, Or and In yield true or false, not Null: a Null operand
    // of And or Or counts as false.
    VBA::Variant step(const FormulaNode& n, const VBA::Variant& left) {
        switch (n.kind) {
        case FormulaNode::And: return isTrue(left) && isTrue(eval(n.args[1]));
        case FormulaNode::Or: return isTrue(left) || isTrue(eval(n.args[1]));
        case FormulaNode::In:
            if (left.isNull()) return false;
            return contains(eval(n.args[1]), left);
        default: return binary(n, left, eval(n.args[1]));
        }
    }

    VBA::Variant binary(const FormulaNode& n, const VBA::Variant& a, const VBA::Variant& b) {
        switch (n.op) {
        case OpAdd: return VBA::Add(a, b);
        case OpSub: return VBA::Sub(a, b);
        case OpMul: return VBA::Mul(a, b);
        case OpDiv: return VBA::Div(a, b);
        case OpMod: return VBA::Mod(a, b);
        case OpConcat: {
            // The result is Null only if both sides are; with a single Null the joining is left to
            // VBA::Concat.
            if (a.isNull() && b.isNull()) return VBA::Variant::Null();
            return VBA::Concat(a, b);
        }
        default: break;
        }
        // Comparing with a list tests membership, whichever side the list is on: if {T.X} is 2,
        // "{T.X} = [1, 2, 3]" is true and "<>" is false. A Null value gives Null here, whereas In
        // gives false.
        if (a.isArray() || b.isArray()) {
            if (n.op != OpEq && n.op != OpNe)
                VBA::Raise(VBA::errTypeMismatch, ErrorSource, QStringLiteral("uma lista de valores só se compara com = ou <>"));
            const VBA::Variant& list = a.isArray() ? a : b;
            const VBA::Variant& value = a.isArray() ? b : a;
            if (value.isNull()) return VBA::Variant::Null();
            const bool in = contains(list, value);
            return n.op == OpEq ? in : !in;
        }
        const VBA::Variant c = VBA::Compare(a, b);
        // Null is passed on, and isTrue later takes it as false; a condition can therefore fail
        // with both "=" and "<>".
        if (c.isNull()) return VBA::Variant::Null();
        const int r = VBA::CInt(c);
        switch (n.op) {
        case OpEq: return r == 0;
        case OpNe: return r != 0;
        case OpLt: return r < 0;
        case OpLe: return r <= 0;
        case OpGt: return r > 0;
        default: return r >= 0;
        }
    }

    VBA::Variant call(const FormulaNode& n) {
        // Handled before the arguments are evaluated, so only the chosen branch runs: IIf({T.Q} =
        // 0, 0, {T.V} / {T.Q}) does not divide when T.Q is 0.
        if (n.op == FnIIf) return isTrue(eval(n.args[0])) ? eval(n.args[1]) : eval(n.args[2]);
        std::vector<VBA::Variant> a;
        a.reserve(n.args.size());
        for (int i : n.args) a.push_back(eval(i));
        switch (n.op) {
        case FnIsNull: return a[0].isNull() || a[0].isEmpty();
        case FnToText: return toText(a[0], a.size() > 1 ? &a[1] : nullptr);
        // trimmed() strips every kind of white space, tabs and line breaks included, while LTrim
        // and RTrim below remove only blanks.
        case FnTrim: return textArg(a[0], [](const QString& s) { return s.trimmed(); });
        case FnLTrim: return textArg(a[0], [](const QString& s) {
            int i = 0;
            while (i < s.size() && s[i] == ' ') ++i;
            return s.mid(i);
        });
        case FnRTrim: return textArg(a[0], [](const QString& s) {
            int i = s.size();
            while (i > 0 && s[i - 1] == ' ') --i;
            return s.left(i);
        });
        case FnUpper: return textArg(a[0], [](const QString& s) { return s.toUpper(); });
        case FnLower: return textArg(a[0], [](const QString& s) { return s.toLower(); });
        case FnLen: return a[0].isNull() ? VBA::Variant::Null() : VBA::Variant(int(VBA::CStr(a[0]).size()));
        case FnLeft: case FnRight: {
            const int count = VBA::CLng(a[1]);
            // Qt's left() and right() take a negative count as the whole text, so it has to be
            // refused first. A count beyond the length gives the whole text.
            if (count < 0) VBA::Raise(VBA::errInvalidProcedureCall, ErrorSource, QStringLiteral("comprimento negativo"));
            return textArg(a[0], [&](const QString& s) { return n.op == FnLeft ? s.left(count) : s.right(count); });
        }
        case FnMid: {
            // Positions count from 1 in formulas and from 0 in Qt: Mid("abcdef", 2, 3) becomes
            // mid(1, 3) and gives "bcd". Without a third argument the count is -1, which Qt reads
            // as "to the end"; a written negative count is refused.
            const int start = VBA::CLng(a[1]);
            const int count = a.size() > 2 ? VBA::CLng(a[2]) : -1;
            if (start < 1 || (a.size() > 2 && count < 0))
                VBA::Raise(VBA::errInvalidProcedureCall, ErrorSource, QStringLiteral("Mid: posição ou comprimento inválido"));
            return textArg(a[0], [&](const QString& s) { return s.mid(start - 1, count); });
        }
        case FnYear: return datePart(a[0], VBA::Year);
        case FnMonth: return datePart(a[0], VBA::Month);
        case FnDay: return datePart(a[0], VBA::Day);
        case FnHour: return datePart(a[0], VBA::Hour);
        case FnMinute: return datePart(a[0], VBA::Minute);
        case FnSecond: return datePart(a[0], VBA::Second);
        // Three arguments are year, month and day; a single one is converted to a date and passed
        // through dateOnly.
        case FnDate: {
            if (a.size() == 3) return VBA::DateSerial(VBA::CLng(a[0]), VBA::CLng(a[1]), VBA::CLng(a[2]));
            if (a[0].isNull()) return VBA::Variant::Null();
            return dateOnly(VBA::CDate(a[0]));
        }
        case FnRound: {
            if (a[0].isNull()) return VBA::Variant::Null();
            return VBA::RoundHalfEven(VBA::CDbl(a[0]), a.size() > 1 ? VBA::CInt(a[1]) : 0);
        }
        case FnAbs: {
            if (a[0].isNull()) return VBA::Variant::Null();
            // Currency stays currency. Other numbers come back as double, so the result for an
            // integer field is shown by displayText with two decimals instead of none.
            if (auto c = std::get_if<VBA::Currency>(&a[0].raw())) return c->raw() < 0 ? -*c : *c;
            return std::fabs(VBA::CDbl(a[0]));
        }
        }
        return {};
    }
};

} // namespace

// Gives a key only if the whole expression is one field or one formula, and an empty text
// otherwise. The prefix keeps field 3 ("f:3") apart from formula 3 ("@:3").
QString Expression::refKey() const {
    if (root < 0) return {};
    const FormulaNode& n = nodes[root];
    if (n.kind == FormulaNode::Field) return QStringLiteral("f:%1").arg(n.index);
    if (n.kind == FormulaNode::FormulaRef) return QStringLiteral("@:%1").arg(n.index);
    return {};
}

Expression compileFormula(const QString& text, const FormulaScope& scope, const QString& place) {
    return Compiler(text, scope, place).run();
}

// Can start at any node, such as the operand of an aggregate; error positions still refer to the
// full formula text.
VBA::Variant evaluateNode(const Expression& e, int node, FormulaContext& ctx) { return Evaluator(e, ctx).eval(node); }

VBA::Variant evaluate(const Expression& e, FormulaContext& ctx) {
    if (e.root < 0) return {};
    return evaluateNode(e, e.root, ctx);
}

// The one rule for conditions, used by Not, And, Or and IIf alike: Null and empty count as false,
// and values other than booleans go through CBool.
bool isTrue(const VBA::Variant& v) {
    if (v.isNull() || v.isEmpty()) return false;
    if (auto b = std::get_if<bool>(&v.raw())) return *b;
    return VBA::CBool(v);
}

QString displayText(const VBA::Variant& v, const QString& format) {
    // Tested before the format, so an empty value shows nothing even when a format is given.
    if (v.isNull() || v.isEmpty() || v.isByteArray() || v.isObject()) return {};
    if (!format.isEmpty()) return VBA::Format(v, format);
    const auto& r = v.raw();
    if (auto s = std::get_if<QString>(&r)) return *s;
    // Decimals depend on the type, not on the value: an integer 3 is shown with none, a double 3
    // with two.
    if (std::holds_alternative<int16_t>(r) || std::holds_alternative<int32_t>(r) || std::holds_alternative<uint8_t>(r))
        return VBA::FormatNumber(v, 0, true);
    double d;
    if (numberOf(v, &d)) return VBA::FormatNumber(v, 2, true);
    return VBA::DisplayText(v);
}

// Letter case matters here, so "Ana" and "ANA" are different values; two Nulls are the same.
bool sameValue(const VBA::Variant& a, const VBA::Variant& b) { return compareValues(a, b, false) == 0; }

int sortCompare(const VBA::Variant& a, const VBA::Variant& b) { return compareValues(a, b, true); }

// When sorting, case is ignored first and serves only to break ties: "Ana", "ana", "Bruno".
// Without sorting the comparison is by character code, which puts "Bruno" before "ana". Either way
// the result is 0 only for identical texts, and is otherwise -1 or 1.
int compareTexts(QStringView x, QStringView y, bool sorting) {
    if (x.size() == y.size() && (x.data() == y.data() || x == y)) return 0;
    int c = sorting ? x.compare(y, Qt::CaseInsensitive) : 0;
    if (c == 0) c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The leading letter keeps kinds apart: the number 1 gives "n1", the text "1" gives "s1" and true
// gives "b1". Numeric types share the "n", so an integer 5 and a currency 5 have the same key.
// Seventeen digits are enough to tell any two doubles apart.
QString valueKey(const VBA::Variant& v) {
    double d;
    const auto& r = v.raw();
    if (v.isNull() || v.isEmpty()) return QStringLiteral("0");
    if (auto b = std::get_if<bool>(&r)) return *b ? QStringLiteral("b1") : QStringLiteral("b0");
    if (numberOf(v, &d)) return QStringLiteral("n") + QString::number(d, 'g', 17);
    if (auto t = std::get_if<VBA::Date>(&r)) return QStringLiteral("d") + QString::number(t->serial, 'g', 17);
    if (auto s = std::get_if<QString>(&r)) return QStringLiteral("s") + *s;
    if (v.isByteArray()) return QStringLiteral("x") + QString::fromLatin1(v.bytes().toBase64());
    return QStringLiteral("?");
}

} // namespace ReportEngine
