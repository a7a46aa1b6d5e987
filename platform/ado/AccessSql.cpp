/*
 * Turns a statement in Access SQL into SQL that SQLite runs. translateAccessSql cuts the text into
 * tokens, lets a fixed series of passes edit that one token list in place, and joins what is left
 * back into text. Table definitions and written values are dealt with first, by column type; then
 * operators become vx_ calls from the tightest binding to the loosest, so that a later pass meets
 * earlier results as single operands. Passes leave notes for each other in the flags of Token, so
 * their order is part of the logic. Bad input leaves as a ProviderError thrown by syntax(), with
 * no partial result.
 */
#include "AccessSql.h"
#include "ConnectionImpl.h"
#include <QDate>
#include <QRegularExpression>
#include <QSet>

namespace ADODB::detail {

namespace {

// Ident covers keywords as well as bare names. String and Quoted hold text already quoted for
// SQLite, in single and in double quotes, so join can write them out unchanged.
enum class Tk { Ident, Quoted, String, Number, Param, Op };

// One piece of the statement. The flags start false: tokenize sets space, typeUpdate sets assign,
// and rewriteComparisons sets truth and done. A pass that replaces tokens must carry space over to
// the first new one.
struct Token {
    Tk kind;
    QString text;
    bool space = false;    // blank before it in the source
    bool assign = false;   // the "=" of an UPDATE's SET item, not a comparison
    bool truth = false;    // a "(" whose contents count only as true or false
    bool done = false;     // a comparison already given its value
};

using Tokens = QList<Token>;

// The copy of an outer SELECT holds its inner TOPs still untranslated, so nesting doubles the
// work: three nested levels count 1 + 2 * 3 = 7 and pass, four count 15 and are refused.
constexpr int kMaxPercentTops = 8;   // each copies its SELECT, nested ones included

// It does not return, which is why the search functions below can end with it instead of a return
// value. 42000 is the SQLSTATE for a syntax error.
[[noreturn]] void syntax(const QString& what)
{
    throw ProviderError(Provider::Syntax, what, QStringLiteral("42000"));
}

// The "@" lets @@identity come out as one Ident, the form rewriteLiterals looks for.
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_' || c == u'@'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'$'; }

// SQL's escape for a quote inside a string is to double it: it's becomes 'it''s'.
QString sqlQuote(const QString& s)
{
    QString v = s;
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
}

// #...# contents as "yyyy-mm-dd hh:nn:ss" (Access reads a/b/c as month/day/year).
std::optional<QString> dateLiteral(const QString& body)
{
    // Date and time are both optional here, so the pattern alone would accept an empty body; the
    // test after the match demands at least one of them.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{1,4})[/\-.](\d{1,2})[/\-.](\d{1,4}))?\s*(?:(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?)?\s*$)"));
    const auto m = re.match(body);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(4).isEmpty())) return std::nullopt;
    // A time without a date gets 1899-12-30, day zero of Access dates, so #10:30# becomes
    // 1899-12-30 10:30:00.
    int y = 1899, mo = 12, d = 30;
    if (!m.captured(1).isEmpty()) {
        const QString a = m.captured(1), b = m.captured(2), c = m.captured(3);
        // Four digits in front mean year first. Otherwise the month leads, as in 3/25/2020.
        if (a.size() == 4) { y = a.toInt(); mo = b.toInt(); d = c.toInt(); }
        else {
            mo = a.toInt(); d = b.toInt(); y = c.toInt();
            // A first number too big for a month is taken as the day if the second fits: 25/3/2020
            // is read as 25 March. 13/13/2020 is not swapped and fails the validity check below.
            if (mo > 12 && d <= 12) std::swap(mo, d);
            // Years of one or two digits fall in 1930 to 2029: 29 gives 2029, 30 gives 1930.
            // Longer ones are taken as written.
            if (c.size() <= 2) y += y < 30 ? 2000 : 1900;
        }
        if (!QDate(y, mo, d).isValid()) return std::nullopt;
    }
    int h = 0, mi = 0, s = 0;
    if (!m.captured(4).isEmpty()) {
        h = m.captured(4).toInt(); mi = m.captured(5).toInt(); s = m.captured(6).toInt();
        const QString ampm = m.captured(7).toUpper();
        // On the 12-hour clock 12 AM is hour 0 and 12 PM stays 12, while 1 PM to 11 PM gain 12
        // hours. An hour such as 13 PM makes the literal invalid.
        if (!ampm.isEmpty()) {
            if (h < 1 || h > 12) return std::nullopt;
            if (ampm == u"PM" && h < 12) h += 12;
            if (ampm == u"AM" && h == 12) h = 0;
        }
        if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    }
    // Zero padding gives each part a fixed width, so these texts sort in the order of time.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

// Reads left to right, one token per round, and translates literals and bracketed names on the
// way. The order of the tests matters: quotes, brackets and # must be seen before the fallback
// that takes a single character as an operator.
Tokens tokenize(const QString& sql)
{
    Tokens out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Remembers blanks until the next push, which stores the fact in that token and clears it.
    bool space = false;
    auto push = [&](Tk k, QString t) { out.append(Token{k, std::move(t), space}); space = false; };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) { space = true; ++i; continue; }
        // Access takes both quote marks for strings, whereas double quotes mean a name in SQLite;
        // so both kinds leave here in single quotes.
        if (c == u'\'' || c == u'"') {
            QString v;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql[j] == c) {
                    // The quote mark doubled inside a string stands for itself: "a""b" yields a"b.
                    // A single one ends the string.
                    if (j + 1 < n && sql[j + 1] == c) { v += c; j += 2; continue; }
                    closed = true;
                    break;
                }
                v += sql[j++];
            }
            if (!closed) syntax(QStringLiteral("Syntax error in string in query expression '%1'.").arg(sql.mid(i)));
            push(Tk::String, sqlQuote(v));
            i = j + 1;
            continue;
        }
        if (c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? u']' : u'`';
            const qsizetype j = sql.indexOf(close, i + 1);
            if (j < 0) syntax(QStringLiteral("Invalid bracketing of name '%1'.").arg(sql.mid(i)));
            QString name = sql.mid(i + 1, j - i - 1);
            // Names go out in double quotes, so one inside the name must be doubled. unquoteName
            // undoes this.
            name.replace(u'"', QStringLiteral("\"\""));
            push(Tk::Quoted, u'"' + name + u'"');
            i = j + 1;
            continue;
        }
        if (c == u'#') {
            const qsizetype j = sql.indexOf(u'#', i + 1);
            if (j < 0) syntax(QStringLiteral("Syntax error in date in query expression '%1'.").arg(sql.mid(i)));
            const auto lit = dateLiteral(sql.mid(i + 1, j - i - 1));
            if (!lit) syntax(QStringLiteral("Syntax error in date in query expression '%1'.").arg(sql.mid(i, j - i + 1)));
            push(Tk::String, sqlQuote(*lit));
            i = j + 1;
            continue;
        }
        // A leading dot belongs to a number only if a digit follows; otherwise it is the dot of a
        // qualified name. Signs are not taken in, so -5 is two tokens and the operator passes have
        // to deal with unary signs.
        if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && sql[j].isDigit()) ++j;
            if (j < n && sql[j] == u'.') { ++j; while (j < n && sql[j].isDigit()) ++j; }
            // The exponent counts only with a digit behind the optional sign. In 2e+ the number
            // stops at 2 and the rest becomes tokens of its own.
            if (j < n && (sql[j] == u'e' || sql[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (sql[k] == u'+' || sql[k] == u'-')) ++k;
                if (k < n && sql[k].isDigit()) { j = k; while (j < n && sql[j].isDigit()) ++j; }
            }
            push(Tk::Number, sql.mid(i, j - i));
            i = j;
            continue;
        }
        if (isIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(sql[j])) ++j;
            push(Tk::Ident, sql.mid(i, j - i));
            i = j;
            continue;
        }
        if (c == u'?') { push(Tk::Param, QStringLiteral("?")); ++i; continue; }
        static const QStringList two = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                        QStringLiteral("!="), QStringLiteral("||"), QStringLiteral("==")};
        // Pairs are tried before single characters, or <> would end up as two comparisons. At the
        // last character mid gives just one, which matches no pair.
        const QString pair = sql.mid(i, 2);
        if (two.contains(pair)) { push(Tk::Op, pair); i += 2; continue; }
        push(Tk::Op, QString(c));
        ++i;
    }
    return out;
}

// The kinds that would run together if written side by side; join puts a blank between two of
// these.
bool isWord(const Token& t) { return t.kind == Tk::Ident || t.kind == Tk::Number || t.kind == Tk::Quoted; }
// Only an Ident can match, so a column written [Order] is not mistaken for the keyword.
bool kw(const Token& t, const char* word) { return t.kind == Tk::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }
bool op(const Token& t, const char* o) { return t.kind == Tk::Op && t.text == QLatin1String(o); }
// An index outside the list simply gives false, which lets callers look at i - 1 or i + 1 without
// checking the ends.
bool kwAt(const Tokens& t, qsizetype i, const char* word) { return i >= 0 && i < t.size() && kw(t[i], word); }
bool opAt(const Tokens& t, qsizetype i, const char* o) { return i >= 0 && i < t.size() && op(t[i], o); }

Token ident(const QString& s, bool space = false) { return Token{Tk::Ident, s, space}; }
Token opTok(const QString& s) { return Token{Tk::Op, s, false}; }

// Writes blanks where the source had them and between two words. Tokens added by the passes
// therefore need no flag to stay readable for SQLite, as in THEN 1.
QString join(const Tokens& t)
{
    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (i > 0 && (t[i].space || (isWord(t[i - 1]) && isWord(t[i])))) out += u' ';
        out += t[i].text;
    }
    return out;
}

// Words that cannot be an operand and so stop the operand searches. "left" and "right" are here
// for the joins, so calls of Left and Right must already have become vx_left and vx_right when
// those searches run. "null" is left out because it is an operand.
const QSet<QString>& keywords()
{
    static const QSet<QString> k = {
        "and", "or", "not", "xor", "eqv", "imp", "select", "where", "on", "having", "when", "then", "else",
        "as", "by", "from", "like", "between", "in", "is", "set", "values", "distinct", "all", "order",
        "group", "union", "except", "intersect", "case", "into", "limit", "join", "inner", "left", "right",
        "outer", "cross", "asc", "desc", "escape", "end", "update", "delete", "insert", "top",
        "exists", "offset"};
    return k;
}
bool isKeyword(const Token& t) { return t.kind == Tk::Ident && keywords().contains(t.text.toLower()); }
bool isComparison(const Token& t)
{
    return t.kind == Tk::Op && (t.text == u"=" || t.text == u"<>" || t.text == u"<" || t.text == u">" ||
                                t.text == u"<=" || t.text == u">=" || t.text == u"!=" || t.text == u"==");
}

// t[open] must be the "(". Returns the index of the ")" that closes it, with nested pairs counted,
// or throws if the list ends first.
qsizetype matchForward(const Tokens& t, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < t.size(); ++i) {
        if (op(t[i], "(")) ++depth;
        else if (op(t[i], ")") && --depth == 0) return i;
    }
    syntax(QStringLiteral("Missing ), ], or Item in query expression."));
}

// The mirror of matchForward: t[close] must be the ")", and the result is the index of its "(".
qsizetype matchBackward(const Tokens& t, qsizetype close)
{
    int depth = 0;
    for (qsizetype i = close; i >= 0; --i) {
        if (op(t[i], ")")) ++depth;
        else if (op(t[i], "(") && --depth == 0) return i;
    }
    syntax(QStringLiteral("Extra ) in query expression."));
}

// Starts on a CASE and returns its END. Nested CASEs are counted by depth and parentheses are
// jumped over whole, so an unbalanced pair inside also throws.
qsizetype caseForward(const Tokens& t, qsizetype start)
{
    int depth = 0;
    for (qsizetype i = start; i < t.size(); ++i) {
        if (kw(t[i], "CASE")) ++depth;
        else if (kw(t[i], "END") && --depth == 0) return i;
        else if (op(t[i], "(")) i = matchForward(t, i);
    }
    syntax(QStringLiteral("Missing END in CASE expression."));
}

// Starts on an END and returns its CASE, by the same counting backwards.
qsizetype caseBackward(const Tokens& t, qsizetype end)
{
    int depth = 0;
    for (qsizetype i = end; i >= 0; --i) {
        if (kw(t[i], "END")) ++depth;
        else if (kw(t[i], "CASE") && --depth == 0) return i;
        else if (op(t[i], ")")) i = matchBackward(t, i);
    }
    syntax(QStringLiteral("Missing CASE for END."));
}

// Literals, parameters and non-keyword names; parentheses and CASE are handled separately by the
// two functions below.
bool isOperand(const Token& t) { return (t.kind != Tk::Op && !isKeyword(t)); }

// Start of the primary that ends at j, or -1.
qsizetype primaryStart(const Tokens& t, qsizetype j)
{
    if (j < 0) return -1;
    if (op(t[j], ")")) {
        const qsizetype k = matchBackward(t, j);
        // A name before the "(" makes it a call, and the call is the operand: for f(x) the start
        // is f. After a keyword, as in AND (x), the parenthesis itself is the start.
        if (k > 0 && t[k - 1].kind == Tk::Ident && !isKeyword(t[k - 1])) return k - 1;
        return k;
    }
    if (kw(t[j], "END")) return caseBackward(t, j);
    if (!isOperand(t[j])) return -1;
    // Steps back over a qualified name two tokens at a time, dot and part, so that t.c counts as
    // one operand.
    qsizetype s = j;
    while (s >= 2 && op(t[s - 1], ".") && (t[s - 2].kind == Tk::Ident || t[s - 2].kind == Tk::Quoted)) s -= 2;
    return s;
}

// End of the primary that starts at j, or -1.
qsizetype primaryEnd(const Tokens& t, qsizetype j)
{
    if (j >= t.size()) return -1;
    if (op(t[j], "(")) return matchForward(t, j);
    if (kw(t[j], "CASE")) return caseForward(t, j);
    if (!isOperand(t[j])) return -1;
    // A call ends at its closing parenthesis, not at its name.
    if (t[j].kind == Tk::Ident && opAt(t, j + 1, "(")) return matchForward(t, j + 1);
    qsizetype e = j;
    while (e + 2 < t.size() && op(t[e + 1], ".") && (t[e + 2].kind == Tk::Ident || t[e + 2].kind == Tk::Quoted)) e += 2;
    return e;
}

// A sign is unary at the start, after an operator other than ")" and after a keyword. In a - b it
// is binary because a name stands before it.
bool isUnarySign(const Tokens& t, qsizetype i)
{
    if (!(op(t[i], "-") || op(t[i], "+"))) return false;
    return i == 0 || (t[i - 1].kind == Tk::Op && !op(t[i - 1], ")")) || isKeyword(t[i - 1]);
}

// Replaces t[s] to t[e], both included, by fn(left, right), where the operator at opIndex falls
// away. Afterwards fn stands at s, so callers set i = s and go on scanning inside the new call,
// which reaches operators nested in the right operand. The blank before the expression moves to
// fn.
void wrapCall(Tokens& t, qsizetype s, qsizetype opIndex, qsizetype e, const QString& fn)
{
    Tokens left = t.mid(s, opIndex - s);
    Tokens right = t.mid(opIndex + 1, e - opIndex);
    Tokens call;
    call << ident(fn, t[s].space) << opTok(QStringLiteral("("));
    if (!left.isEmpty()) left[0].space = false;
    if (!right.isEmpty()) right[0].space = false;
    call << left << opTok(QStringLiteral(",")) << right << opTok(QStringLiteral(")"));
    t.remove(s, e - s + 1);
    for (qsizetype k = 0; k < call.size(); ++k) t.insert(s + k, call[k]);
}

// a / b, a \ b, a Mod b as calls that refuse a zero divisor.
void rewriteDivisions(Tokens& t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        QString fn;
        if (op(t[i], "/")) fn = QStringLiteral("vx_div");
        else if (op(t[i], "\\")) fn = QStringLiteral("vx_idiv");
        else if (kw(t[i], "MOD") && i > 0 && !opAt(t, i + 1, "(")) fn = QStringLiteral("vx_mod");
        else continue;
        // Left operand: a chain of primaries joined by "*" or "%" (same precedence).
        qsizetype j = i - 1, s = -1;
        // Collects everything multiplied before the operator: in 2 * 3 / 4 the search goes from 3
        // over "*" to 2 and gives vx_div(2 * 3, 4). An earlier division is already a call and
        // counts as one primary, so a / b / c becomes vx_div(vx_div(a, b), c).
        for (;;) {
            const qsizetype ps = primaryStart(t, j);
            if (ps < 0) break;
            s = ps;
            while (s > 0 && isUnarySign(t, s - 1)) --s;
            if (s >= 2 && (op(t[s - 1], "*") || op(t[s - 1], "%"))) { j = s - 2; continue; }
            break;
        }
        // The right operand is a single primary with its signs: 6 / -2 * 3 becomes vx_div(6, -2) *
        // 3.
        qsizetype r = i + 1;
        while (r < t.size() && (op(t[r], "-") || op(t[r], "+"))) ++r;
        const qsizetype e = primaryEnd(t, r);
        if (s < 0 || e < 0) syntax(QStringLiteral("Syntax error (missing operator) in query expression."));
        wrapCall(t, s, i, e, fn);
        i = s;
    }
}

// a ^ b as vx_pow(a, b): above the signs and "*", left to right (-2 ^ 2 is -4, 2 ^ 3 ^ 2 is 64).
void rewritePower(Tokens& t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!op(t[i], "^")) continue;
        // The signs before the base are left outside, so -2 ^ 2 turns into -vx_pow(2, 2). With 2 ^
        // 3 ^ 2 the first round gives vx_pow(2, 3), which is then the base of the second: 8 ^ 2 =
        // 64.
        const qsizetype s = primaryStart(t, i - 1);
        // A sign after "^" belongs to the exponent: 2 ^ -1 is vx_pow(2, -1).
        qsizetype r = i + 1;
        while (r < t.size() && (op(t[r], "-") || op(t[r], "+"))) ++r;
        const qsizetype e = primaryEnd(t, r);
        if (s < 0 || e < 0) syntax(QStringLiteral("Syntax error (missing operator) in query expression."));
        wrapCall(t, s, i, e, QStringLiteral("vx_pow"));
        i = s;
    }
}

// Start of the multiplicative term (primaries joined by "*" or "%", signs before) that ends at j.
qsizetype termStart(const Tokens& t, qsizetype j)
{
    // Stays -1 if no operand ends at j. If a "*" has nothing usable before it, the part found so
    // far is returned.
    qsizetype s = -1;
    for (;;) {
        const qsizetype ps = primaryStart(t, j);
        if (ps < 0) return s;
        s = ps;
        while (s > 0 && isUnarySign(t, s - 1)) --s;
        // Jumps over the "*" or "%" to the factor before it. Divisions are calls by now, so they
        // need no case here.
        if (s >= 2 && (op(t[s - 1], "*") || op(t[s - 1], "%"))) { j = s - 2; continue; }
        return s;
    }
}

// End of the multiplicative term that starts at j.
qsizetype termEnd(const Tokens& t, qsizetype j)
{
    while (j < t.size() && (op(t[j], "-") || op(t[j], "+"))) ++j;
    qsizetype e = primaryEnd(t, j);
    // Takes in one more factor per round, with its signs. When no primary follows the operator,
    // the term ends before it.
    while (e >= 0 && e + 1 < t.size() && (op(t[e + 1], "*") || op(t[e + 1], "%"))) {
        qsizetype r = e + 2;
        while (r < t.size() && (op(t[r], "-") || op(t[r], "+"))) ++r;
        const qsizetype next = primaryEnd(t, r);
        if (next < 0) break;
        e = next;
    }
    return e;
}

// a + b as vx_add(a, b): numbers add, texts join (Access "+"); left to right with "-".
void rewritePlus(Tokens& t)
{
    // A "+" at index 0 can only be a sign, so the scan starts behind it.
    for (qsizetype i = 1; i < t.size(); ++i) {
        if (!op(t[i], "+") || isUnarySign(t, i)) continue;
        // Left operand: terms joined by "-" (earlier "+" are calls by now).
        qsizetype s = termStart(t, i - 1);
        // Without this the minus would apply to the whole sum: 10 - 3 + 2 must become vx_add(10 -
        // 3, 2) = 9, not 10 - vx_add(3, 2) = 5.
        while (s >= 2 && op(t[s - 1], "-") && !isUnarySign(t, s - 1)) {
            const qsizetype before = termStart(t, s - 2);
            if (before < 0) break;
            s = before;
        }
        const qsizetype e = termEnd(t, i + 1);
        if (s < 0 || e < 0) syntax(QStringLiteral("Syntax error (missing operand) in query expression."));
        wrapCall(t, s, i, e, QStringLiteral("vx_add"));
        i = s;
    }
}

// Comparisons are worth -1 (true) or 0 (false) where their value is used; where only their truth
// counts (WHERE, ON, HAVING, WHEN and the AND/OR chains there) they stay as they are, so that
// indexes still serve them.
bool isClauseStart(const Token& t) { return kw(t, "WHERE") || kw(t, "ON") || kw(t, "HAVING") || kw(t, "WHEN"); }
// The words that link conditions. A comparison next to one of them is part of a larger condition.
bool isChainWord(const Token& t) { return kw(t, "AND") || kw(t, "OR") || kw(t, "NOT"); }
// What may follow a finished condition in a clause. onlyTruthCounts takes a comparison followed by
// something else, such as an arithmetic operator, as a value in use.
bool endsCondition(const Token& t)
{
    return kw(t, "AND") || kw(t, "OR") || kw(t, "THEN") || kw(t, "ORDER") || kw(t, "GROUP") || kw(t, "HAVING") ||
           kw(t, "UNION") || kw(t, "EXCEPT") || kw(t, "INTERSECT") || kw(t, "LIMIT") || kw(t, "INNER") ||
           kw(t, "LEFT") || kw(t, "RIGHT") || kw(t, "JOIN") || kw(t, "CROSS") || kw(t, "WHERE") || op(t, ";");
}

// Tells whether the expression from s to e, both included, stands where just its truth matters. It
// strips parentheses around it, checks both neighbours, walks back to whatever opened the
// condition, and repeats the question for an enclosing parenthesis if that is where the walk
// ended.
bool onlyTruthCounts(const Tokens& t, qsizetype s, qsizetype e)
{
    // Each round moves s further left, so the loop ends by itself; the bound merely caps the
    // nesting, and beyond it the answer is false.
    for (int guard = 0; guard < 10000; ++guard) {
        // (x = y) is x = y.
        while (opAt(t, s - 1, "(") && opAt(t, e + 1, ")") && matchForward(t, s - 1) == e + 1) {
            if (t[s - 1].truth) return true;
            // Parentheses after a function name or IN hold values, not a grouped condition: in f(x
            // = 1) the function receives the result of the comparison.
            if (s - 2 >= 0 && (kw(t[s - 2], "IN") || (t[s - 2].kind == Tk::Ident && !isKeyword(t[s - 2])))) return false;
            --s;
            ++e;
        }
        const bool leftOk = s == 0 || isClauseStart(t[s - 1]) || isChainWord(t[s - 1]) || op(t[s - 1], "(");
        const bool rightOk = e + 1 >= t.size() || endsCondition(t[e + 1]) || op(t[e + 1], ")");
        if (!leftOk || !rightOk) return false;
        // Back along the AND/OR chain to the clause or to the parenthesis that holds it.
        qsizetype j = s - 1;
        // In WHERE a = 1 AND b = 2 the walk from b goes back over a = 1 to WHERE, and the answer
        // is true. In SELECT a = 1 AND b = 2 it meets SELECT and the answer is false. Nested
        // parentheses and CASEs are skipped whole because their clauses say nothing about this
        // one.
        for (; j >= 0; --j) {
            if (op(t[j], ")")) { j = matchBackward(t, j); continue; }
            if (kw(t[j], "END")) { j = caseBackward(t, j); continue; }
            // rewriteComparisons has already given this parenthesis its value as a whole, so what
            // it holds counts as conditions.
            if (op(t[j], "(") && t[j].truth) return true;
            if (isClauseStart(t[j]) || op(t[j], "(")) break;
            if (op(t[j], ",") || kw(t[j], "SELECT") || kw(t[j], "SET") || kw(t[j], "BY") || kw(t[j], "THEN") ||
                kw(t[j], "ELSE") || kw(t[j], "FROM") || kw(t[j], "VALUES") || t[j].assign)
                return false;
        }
        if (j < 0) return false;
        if (isClauseStart(t[j])) return true;
        // A parenthesised condition: it counts as its parenthesis does.
        if (j - 1 >= 0 && (kw(t[j - 1], "IN") || (t[j - 1].kind == Tk::Ident && !isKeyword(t[j - 1])))) return false;
        if (kwAt(t, j + 1, "SELECT")) return false;
        // Carries on with the parenthesis as the expression. In WHERE (a = 1 OR b = 2) AND c = 3
        // the first round stops at "(", the second finds WHERE before it and returns true.
        s = j;
        e = matchForward(t, j);
    }
    return false;
}

// Where an AND/OR chain used as a value can begin: a separator, an opening parenthesis, an
// assignment or a word that introduces an expression. The token itself is outside the chain.
bool endsChainLeft(const Token& t)
{
    return op(t, ",") || op(t, "(") || op(t, ";") || t.assign || kw(t, "SELECT") || kw(t, "DISTINCT") || kw(t, "SET") ||
           kw(t, "BY") || kw(t, "THEN") || kw(t, "ELSE") || kw(t, "WHEN") || kw(t, "FROM") || kw(t, "VALUES") ||
           kw(t, "WHERE") || kw(t, "ON") || kw(t, "HAVING");
}
// The counterpart on the right, which also lists words that can follow a value, such as AS or
// FROM.
bool endsChainRight(const Token& t)
{
    return op(t, ",") || op(t, ")") || op(t, ";") || kw(t, "AS") || kw(t, "FROM") || kw(t, "ORDER") || kw(t, "GROUP") ||
           kw(t, "HAVING") || kw(t, "WHERE") || kw(t, "THEN") || kw(t, "ELSE") || kw(t, "END") || kw(t, "WHEN") ||
           kw(t, "UNION") || kw(t, "EXCEPT") || kw(t, "INTERSECT") || kw(t, "LIMIT") || kw(t, "INTO");
}

// SQLite gives 1 for true and Access -1, so a comparison used as a value is negated: SELECT a = b
// becomes SELECT (-(a = b)). The outer parentheses keep the minus from binding to what stands
// around it.
void rewriteComparisons(Tokens& t)
{
    for (qsizetype i = 1; i < t.size(); ++i) {
        const bool like = kw(t[i], "LIKE");
        if ((!isComparison(t[i]) && !like) || t[i].assign || t[i].done) continue;
        // Operands: back and forward to what stops an expression.
        auto stops = [&](const Token& k) { return isKeyword(k) || isComparison(k) || op(k, ",") || op(k, ";"); };
        // With NOT LIKE the left operand ends before the NOT. Starting at LIKE itself, the search
        // would stop at NOT at once and find no operand.
        const qsizetype from = like && kwAt(t, i - 1, "NOT") ? i - 1 : i;
        qsizetype s = from;
        // Moves s back to the first token of the left operand. Jumping over whole parentheses and
        // CASEs keeps the commas and keywords inside them from ending it early.
        for (qsizetype j = from - 1; j >= 0; --j) {
            if (op(t[j], ")")) { j = matchBackward(t, j); s = j; continue; }
            if (kw(t[j], "END")) { j = caseBackward(t, j); s = j; continue; }
            if (op(t[j], "(") || stops(t[j])) break;
            s = j;
        }
        qsizetype e = i;
        for (qsizetype j = i + 1; j < t.size(); ++j) {
            if (op(t[j], "(")) { j = matchForward(t, j); e = j; continue; }
            if (kw(t[j], "CASE")) { j = caseForward(t, j); e = j; continue; }
            // ESCAPE is a keyword but still part of a LIKE, so its operand is taken in as well.
            if (op(t[j], ")") || (stops(t[j]) && !(like && kw(t[j], "ESCAPE")))) break;
            e = j;
        }
        // With an operand missing, or just the truth needed, the text stays as it was; done keeps
        // a later round from looking at it again.
        if (s == from || e == i || onlyTruthCounts(t, s, e)) {
            t[i].done = true;
            continue;
        }
        // In an AND/OR/NOT chain the whole chain takes the value; its parts count as true or false.
        qsizetype ss = s, se = e;
        // In (a = 1) AND b = 2 the AND stands outside the parentheses, so these must be included
        // before looking for a chain word. Parentheses of a call or of IN are not crossed.
        while (opAt(t, ss - 1, "(") && opAt(t, se + 1, ")") && matchForward(t, ss - 1) == se + 1 &&
               !(ss - 2 >= 0 && (kw(t[ss - 2], "IN") || (t[ss - 2].kind == Tk::Ident && !isKeyword(t[ss - 2]))))) {
            --ss;
            ++se;
        }
        const bool chain = (ss > 0 && isChainWord(t[ss - 1])) || kwAt(t, se + 1, "AND") || kwAt(t, se + 1, "OR");
        // The chain is negated once as a whole: SELECT a = 1 AND b = 2 becomes SELECT (-(a = 1 AND
        // b = 2)). Negating the parts instead would leave AND to return 1, not -1.
        if (chain) {
            s = ss;
            e = se;
            for (qsizetype j = s - 1; j >= 0 && !endsChainLeft(t[j]); --j) {
                if (op(t[j], ")")) j = matchBackward(t, j);
                else if (kw(t[j], "END")) j = caseBackward(t, j);
                s = j;
            }
            for (qsizetype j = e + 1; j < t.size() && !endsChainRight(t[j]); ++j) {
                if (op(t[j], "(")) j = matchForward(t, j);
                else if (kw(t[j], "CASE")) j = caseForward(t, j);
                e = j;
            }
            // Its own comparisons count as true or false now.
            for (qsizetype j = s; j <= e; ++j) {
                // Comparisons inside parentheses are not marked here. The scan reaches them later,
                // and the truth flag of the new parenthesis tells onlyTruthCounts about them.
                if (op(t[j], "(")) j = matchForward(t, j);
                else if (kw(t[j], "CASE")) j = caseForward(t, j);
                else if (isComparison(t[j]) || kw(t[j], "LIKE")) t[j].done = true;
            }
        }
        t[i].done = true;
        const bool space = t[s].space;
        t[s].space = false;
        Token inner = opTok(QStringLiteral("("));
        inner.truth = chain;
        // The closing parentheses go in before the opening tokens, because an insertion at s would
        // move e.
        t.insert(e + 1, opTok(QStringLiteral(")")));
        t.insert(e + 1, opTok(QStringLiteral(")")));
        t.insert(s, inner);
        t.insert(s, opTok(QStringLiteral("-")));
        t.insert(s, Token{Tk::Op, QStringLiteral("("), space});
        // Three tokens now stand before the expression and two behind it. For a single comparison
        // e + 5 is the last added ")", so the scan continues after it. For a chain s + 2 is the
        // inner "(", so the scan continues inside.
        i = chain ? s + 2 : e + 5;
    }
}

bool stopsConcat(const Token& t) { return isKeyword(t) || isComparison(t) || op(t, ",") || op(t, ";"); }

// a & b as vx_cat(a, b): "&" binds looser than arithmetic and tighter than comparisons.
void rewriteConcat(Tokens& t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!op(t[i], "&")) continue;
        qsizetype s = i;
        // An earlier "&" is already a call here, so the left side runs back over everything up to
        // a stop. The right side ends at the next "&", which makes a & b & c come out as
        // vx_cat(vx_cat(a, b), c).
        for (qsizetype j = i - 1; j >= 0; --j) {
            if (op(t[j], ")")) { j = matchBackward(t, j); s = j; continue; }
            if (kw(t[j], "END")) { j = caseBackward(t, j); s = j; continue; }
            if (op(t[j], "(") || stopsConcat(t[j])) break;
            s = j;
        }
        qsizetype e = i;
        for (qsizetype j = i + 1; j < t.size(); ++j) {
            if (op(t[j], "(")) { j = matchForward(t, j); e = j; continue; }
            if (kw(t[j], "CASE")) { j = caseForward(t, j); e = j; continue; }
            if (op(t[j], ")") || op(t[j], "&") || stopsConcat(t[j])) break;
            e = j;
        }
        if (s == i || e == i) syntax(QStringLiteral("Syntax error (missing operand) in query expression."));
        wrapCall(t, s, i, e, QStringLiteral("vx_cat"));
        i = s;
    }
}

// The arguments of a call whose parentheses are at `open` and `close`.
QList<Tokens> callArguments(const Tokens& t, qsizetype open, qsizetype close)
{
    // Parenthesised parts are copied whole, so commas in nested calls do not split. An empty list
    // f() gives one empty argument, not none, and callers have to test for it.
    QList<Tokens> args;
    Tokens cur;
    for (qsizetype j = open + 1; j < close; ++j) {
        if (op(t[j], "(")) {
            const qsizetype m = matchForward(t, j);
            cur << t.mid(j, m - j + 1);
            j = m;
            continue;
        }
        if (op(t[j], ",")) { args << cur; cur.clear(); continue; }
        cur << t[j];
    }
    args << cur;
    return args;
}

// IIf(c, a, b) as CASE WHEN c THEN a ELSE b END (only the chosen branch is evaluated).
void rewriteIIf(Tokens& t)
{
    // From the end to the front, an inner IIf is rewritten before the outer one copies it, and the
    // positions still to be visited do not move.
    for (qsizetype i = t.size() - 1; i >= 0; --i) {
        if (!kw(t[i], "IIF") || !opAt(t, i + 1, "(")) continue;
        const qsizetype close = matchForward(t, i + 1);
        const QList<Tokens> args = callArguments(t, i + 1, close);
        if (args.size() != 3 || args[0].isEmpty() || args[1].isEmpty() || args[2].isEmpty())
            syntax(QStringLiteral("Wrong number of arguments used with function in query expression 'IIf'."));
        Tokens out;
        // The condition goes into parentheses after WHEN, where onlyTruthCounts finds it and
        // leaves its comparisons bare. IIf(a = 1, 'x', 'y') becomes CASE WHEN (a = 1) THEN 'x'
        // ELSE 'y' END.
        out << ident(QStringLiteral("CASE"), t[i].space) << ident(QStringLiteral("WHEN"), true)
            << opTok(QStringLiteral("(")) << args[0] << opTok(QStringLiteral(")"))
            << ident(QStringLiteral("THEN"), true) << args[1] << ident(QStringLiteral("ELSE"), true) << args[2]
            << ident(QStringLiteral("END"), true);
        t.remove(i, close - i + 1);
        for (qsizetype k = 0; k < out.size(); ++k) t.insert(i + k, out[k]);
    }
}

// Switch(c1, v1, c2, v2, ...) as CASE WHEN c1 THEN v1 WHEN c2 THEN v2 ... END (Null when no
// condition holds).
void rewriteSwitch(Tokens& t)
{
    for (qsizetype i = t.size() - 1; i >= 0; --i) {
        // After a dot it is a member name and not the function.
        if (!kw(t[i], "SWITCH") || !opAt(t, i + 1, "(") || opAt(t, i - 1, ".")) continue;
        const qsizetype close = matchForward(t, i + 1);
        const QList<Tokens> args = callArguments(t, i + 1, close);
        bool empty = false;
        for (const Tokens& a : args) empty = empty || a.isEmpty();
        // Conditions and values must pair up. Switch() is refused too, since its one empty
        // argument makes an odd count.
        if (args.size() % 2 != 0 || empty)
            syntax(QStringLiteral("Wrong number of arguments used with function in query expression 'Switch'."));
        Tokens out;
        out << ident(QStringLiteral("CASE"), t[i].space);
        for (qsizetype k = 0; k < args.size(); k += 2)
            out << ident(QStringLiteral("WHEN"), true) << opTok(QStringLiteral("(")) << args[k] << opTok(QStringLiteral(")"))
                << ident(QStringLiteral("THEN"), true) << args[k + 1];
        out << ident(QStringLiteral("END"), true);
        t.remove(i, close - i + 1);
        for (qsizetype k = 0; k < out.size(); ++k) t.insert(i + k, out[k]);
    }
}

// SELECT TOP n ... as ... LIMIT n at the end of that SELECT.
void rewriteTop(Tokens& t)
{
    int percentTops = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // TOP has its meaning only straight after SELECT, SELECT DISTINCT or SELECT ALL, so a
        // column called Top is left alone.
        if (!kw(t[i], "TOP")) continue;
        qsizetype sel = i - 1;
        if (kwAt(t, sel, "DISTINCT") || kwAt(t, sel, "ALL")) --sel;
        if (!kwAt(t, sel, "SELECT")) continue;
        if (i + 1 >= t.size() || t[i + 1].kind != Tk::Number)
            syntax(QStringLiteral("The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the punctuation is incorrect."));
        const QString count = t[i + 1].text;
        const bool percent = kwAt(t, i + 2, "PERCENT");
        // Once the count is gone, i stands on the first token of the select list, and the search
        // for the end of this SELECT starts there.
        t.remove(i, percent ? 3 : 2);
        qsizetype end = i;
        qsizetype orderBy = -1;
        int depth = 0;
        // The SELECT ends at a ")" it did not open, at a set operator on its own level, or at the
        // end of the list. ORDER BY is noted on that level only, so one in a subquery does not
        // count.
        for (; end < t.size(); ++end) {
            if (op(t[end], "(")) ++depth;
            else if (op(t[end], ")")) { if (depth == 0) break; --depth; }
            else if (depth == 0 && (kw(t[end], "UNION") || kw(t[end], "EXCEPT") || kw(t[end], "INTERSECT"))) break;
            else if (depth == 0 && kw(t[end], "ORDER") && kwAt(t, end + 1, "BY")) orderBy = end;
        }
        Tokens limit;
        limit << ident(QStringLiteral("LIMIT"), true);
        if (!percent) {
            limit << Token{Tk::Number, count, true};
        } else {
            // n percent of the rows the same SELECT gives, rounded up.
            const double n = count.toDouble();
            if (n < 0 || n > 100)
                syntax(QStringLiteral("The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the punctuation is incorrect."));
            // The sort order has no effect on the number of rows, so ORDER BY is left out of the
            // copy that is counted.
            Tokens rows = t.mid(sel, (orderBy >= 0 ? orderBy : end) - sel);
            if (++percentTops > kMaxPercentTops) syntax(QStringLiteral("Query is too complex."));
            // Copying a "?" would add a parameter for which the caller has no value, and would
            // shift those behind it.
            for (const Token& k : rows)
                if (k.kind == Tk::Param) syntax(QStringLiteral("TOP n PERCENT cannot be used with parameters."));
            // TOP 10 PERCENT ends up as LIMIT (SELECT vx_toppct(count(*), 10) FROM (SELECT ...)).
            limit << opTok(QStringLiteral("(")) << ident(QStringLiteral("SELECT")) << ident(QStringLiteral("vx_toppct"), true)
                  << opTok(QStringLiteral("(")) << ident(QStringLiteral("count")) << opTok(QStringLiteral("("))
                  << opTok(QStringLiteral("*")) << opTok(QStringLiteral(")")) << opTok(QStringLiteral(","))
                  << Token{Tk::Number, count} << opTok(QStringLiteral(")")) << ident(QStringLiteral("FROM"), true)
                  << opTok(QStringLiteral("(")) << rows << opTok(QStringLiteral(")")) << opTok(QStringLiteral(")"));
        }
        for (qsizetype k = 0; k < limit.size(); ++k) t.insert(end + k, limit[k]);
    }
}

void rewriteLiterals(Tokens& t)
{
    const QStringList& fns = accessFunctionNames();
    for (qsizetype i = 0; i < t.size(); ++i) {
        Token& k = t[i];
        // A word after a dot is a column, so t.Date keeps its name.
        if (k.kind != Tk::Ident || opAt(t, i - 1, ".")) continue;
        const QString low = k.text.toLower();
        if ((low == u"true" || low == u"false") && !opAt(t, i + 1, "(")) {
            k.kind = Tk::Number;
            k.text = low == u"true" ? QStringLiteral("-1") : QStringLiteral("0");
        } else if (low == u"distinctrow") {
            // Stepping back makes the loop look at the token that moved into the gap.
            t.removeAt(i--);
        } else if (low == u"@@identity") {
            // The text is set before the insertions because these may move the tokens in memory,
            // after which k must not be used.
            k.text = QStringLiteral("last_insert_rowid");
            t.insert(i + 1, opTok(QStringLiteral(")")));
            t.insert(i + 1, opTok(QStringLiteral("(")));
        } else if (opAt(t, i + 1, "(") && (fns.contains(low) || low == u"first" || low == u"last")) {
            // The "(" tells the function from the keyword: Left(x, 2) becomes vx_left(x, 2), while
            // LEFT JOIN stays. first and last are not in accessFunctionNames and so are named
            // here.
            k.text = QStringLiteral("vx_") + low;
        }
    }
}

// --- DDL

const QSet<QString>& columnConstraintWords()
{
    // The words that end the type in a column definition: in LONG INTEGER NOT NULL the type stops
    // before NOT.
    static const QSet<QString> k = {"not", "null", "primary", "unique", "constraint", "default", "references",
                                     "check", "collate", "with", "generated", "as"};
    return k;
}

// Gives the name as the user wrote it, for lookups and for building new names. Tokens of other
// kinds come back unchanged.
QString unquoteName(const Token& t)
{
    if (t.kind == Tk::Quoted) {
        QString s = t.text.mid(1, t.text.size() - 2);
        s.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return s;
    }
    return t.text;
}

QString quoteName(const QString& s)
{
    QString v = s;
    v.replace(u'"', QStringLiteral("\"\""));
    return u'"' + v + u'"';
}

// Looks through the whole list, nested parentheses included.
bool hasWord(const Tokens& t, const char* w)
{
    for (const auto& k : t) if (kw(k, w)) return true;
    return false;
}

// --- writes

// [from, to) split at the commas outside parentheses.
QList<std::pair<qsizetype, qsizetype>> splitAtCommas(const Tokens& t, qsizetype from, qsizetype to)
{
    // Each pair is a start and an end, with the end not included. There is at least one pair, and
    // an empty item gives a pair of equal numbers.
    QList<std::pair<qsizetype, qsizetype>> out;
    qsizetype start = from;
    for (qsizetype j = from; j < to; ++j) {
        if (op(t[j], "(")) { j = matchForward(t, j); continue; }
        if (op(t[j], ",")) { out.append({start, j}); start = j + 1; }
    }
    out.append({start, to});
    return out;
}

bool isName(const Token& t) { return t.kind == Tk::Ident || t.kind == Tk::Quoted; }

// The pointer refers into cols, so it holds only while that list lives unchanged. Null means that
// no column has the name, and converts accepts that.
const StoredColumn* findColumn(const QList<StoredColumn>& cols, const QString& name)
{
    for (const auto& c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Binary columns keep what SQL gives them; every other known type converts.
bool converts(const StoredColumn* c)
{
    return c && c->type.known && !isBinaryType(DataTypeEnum(c->type.type));
}

// Builds vx_put(value, type, scale, 'column'). The value's own tokens stay inside, so the later
// passes still translate them.
Tokens putCall(Tokens value, const StoredColumn& c)
{
    const bool space = value.isEmpty() ? true : value[0].space;
    if (!value.isEmpty()) value[0].space = false;
    Tokens out;
    out << ident(QStringLiteral("vx_put"), space) << opTok(QStringLiteral("(")) << value << opTok(QStringLiteral(","))
        << Token{Tk::Number, QString::number(c.type.type)} << opTok(QStringLiteral(","))
        << Token{Tk::Number, QString::number(c.type.scale)} << opTok(QStringLiteral(","))
        << Token{Tk::String, sqlQuote(c.name)} << opTok(QStringLiteral(")"));
    return out;
}

// Replaces from up to but not including to. Positions behind the range shift, so callers work
// through several ranges from the last to the first.
void replaceRange(Tokens& t, qsizetype from, qsizetype to, const Tokens& with)
{
    t.remove(from, to - from);
    for (qsizetype k = 0; k < with.size(); ++k) t.insert(from + k, with[k]);
}

// INSERT INTO t [(cols)] VALUES (...) | SELECT ...: each value through vx_put by its column.
void typeInsert(Tokens& t, const ColumnsOf& columnsOf)
{
    // The statement stays untouched if the table name is qualified or columnsOf knows no columns
    // for it.
    if (!kwAt(t, 1, "INTO") || t.size() < 4 || !isName(t[2]) || opAt(t, 3, ".")) return;
    const QList<StoredColumn> cols = columnsOf(unquoteName(t[2]));
    if (cols.isEmpty()) return;
    QList<const StoredColumn*> targets;
    qsizetype p = 3;
    // A parenthesis here can also open the query itself; it is a column list unless SELECT
    // follows.
    if (opAt(t, p, "(") && !kwAt(t, p + 1, "SELECT")) {
        const qsizetype q = matchForward(t, p);
        for (const auto& [a, b] : splitAtCommas(t, p + 1, q))
            targets.append(b > a && isName(t[b - 1]) ? findColumn(cols, unquoteName(t[b - 1])) : nullptr);
        p = q + 1;
    } else {
        // Without a column list the values belong to the columns in the order columnsOf gives
        // them.
        for (const auto& c : cols) targets.append(&c);
    }
    bool any = false;
    for (const auto* c : targets) any = any || converts(c);
    if (!any) return;
    if (kwAt(t, p, "VALUES")) {
        // One round for each row of values, as in VALUES (1, 'a'), (2, 'b').
        for (qsizetype i = p + 1; opAt(t, i, "(");) {
            const auto items = splitAtCommas(t, i + 1, matchForward(t, i));
            for (qsizetype k = items.size() - 1; k >= 0; --k) {
                const auto [a, b] = items[k];
                // A value beyond the known columns, or for a column that needs no conversion,
                // passes as it is.
                if (k < targets.size() && converts(targets[k]) && b > a) replaceRange(t, a, b, putCall(t.mid(a, b - a), *targets[k]));
            }
            // The closing parenthesis is searched again because the calls just put in have moved
            // it.
            i = matchForward(t, i) + 1;
            if (!opAt(t, i, ",")) break;
            ++i;
        }
        return;
    }
    if (!kwAt(t, p, "SELECT") && !(opAt(t, p, "(") && kwAt(t, p + 1, "SELECT"))) return;
    // WITH vx_src(c1, ...) AS (the query) INSERT INTO t (cols) SELECT vx_put(c1, ...), ... FROM vx_src
    Tokens with;
    with << ident(QStringLiteral("WITH")) << ident(QStringLiteral("vx_src"), true) << opTok(QStringLiteral("("));
    Tokens select;
    select << ident(QStringLiteral("SELECT"), true);
    for (qsizetype k = 0; k < targets.size(); ++k) {
        // Numbered names replace those of the query, so expressions without a name and duplicate
        // names can still be addressed.
        const Token name = ident(QStringLiteral("vx_c%1").arg(k + 1), k > 0);
        if (k) { with << opTok(QStringLiteral(",")); select << opTok(QStringLiteral(",")); }
        with << name;
        select << (converts(targets[k]) ? putCall({name}, *targets[k]) : Tokens{name});
    }
    // The query keeps its place before the INSERT part, and that part holds only names, so the
    // order of the "?" marks does not change.
    with << opTok(QStringLiteral(")")) << ident(QStringLiteral("AS"), true) << opTok(QStringLiteral("(")) << t.mid(p)
         << opTok(QStringLiteral(")"));
    select << ident(QStringLiteral("FROM"), true) << ident(QStringLiteral("vx_src"), true);
    Tokens head = t.mid(0, p);
    head[0].space = true;
    t = with;
    t << head << select;
}

// UPDATE t SET c = v, ...: each value through vx_put by its column.
void typeUpdate(Tokens& t, const ColumnsOf& columnsOf)
{
    if (t.size() < 4 || !isName(t[1]) || opAt(t, 2, ".")) return;
    qsizetype set = -1;
    // SET is searched outside parentheses, which skips a subquery before it.
    for (qsizetype j = 2; j < t.size() && set < 0; ++j) {
        if (op(t[j], "(")) j = matchForward(t, j);
        else if (kw(t[j], "SET")) set = j;
    }
    if (set < 0) return;
    qsizetype end = set + 1;
    for (; end < t.size(); ++end) {
        if (op(t[end], "(")) end = matchForward(t, end);
        else if (kw(t[end], "WHERE") || kw(t[end], "FROM")) break;
    }
    const QList<StoredColumn> cols = columnsOf(unquoteName(t[1]));
    const auto items = splitAtCommas(t, set + 1, end);
    for (qsizetype k = items.size() - 1; k >= 0; --k) {
        const auto [a, b] = items[k];
        // The first "=" of an item assigns and later ones compare: in SET a = b = c column a
        // receives the result of b = c. The flag set below keeps rewriteComparisons from wrapping
        // the assignment.
        qsizetype eq = a;
        while (eq < b && !op(t[eq], "=")) ++eq;
        if (eq >= b || eq == a) continue;
        t[eq].assign = true;
        // The token before "=" is the column even when it is qualified, as in t.c = 1. An unknown
        // column keeps its plain value.
        const StoredColumn* c = isName(t[eq - 1]) ? findColumn(cols, unquoteName(t[eq - 1])) : nullptr;
        if (converts(c) && b > eq + 1) replaceRange(t, eq + 1, b, putCall(t.mid(eq + 1, b - eq - 1), *c));
    }
}

// Translates one column definition; `inlinePk` asks for PRIMARY KEY to be added (a table
// constraint on this counter column was dropped). Returns extra statements (counter triggers).
QStringList translateColumn(Tokens& item, const QString& table, bool inlinePk)
{
    QStringList extra;
    if (item.isEmpty()) return extra;
    const QString col = unquoteName(item[0]);
    // Type words and an optional (n[, m]).
    qsizetype j = 1;
    QStringList words;
    // Type names can have several words, such as LONG INTEGER, so all are gathered up to a
    // constraint word or the size.
    while (j < item.size() && item[j].kind == Tk::Ident && !columnConstraintWords().contains(item[j].text.toLower()))
        words << item[j++].text;
    Tokens sizeToks;
    if (j < item.size() && op(item[j], "(")) {
        const qsizetype m = matchForward(item, j);
        sizeToks = item.mid(j, m - j + 1);
        j = m + 1;
    }
    Tokens rest = item.mid(j);
    // Access storage options that SQLite does not have.
    for (qsizetype k = 0; k + 1 < rest.size(); ++k) {
        // Removes the pair and steps back, so the tokens that move up are checked too.
        if (kw(rest[k], "WITH") && (kw(rest[k + 1], "COMPRESSION") || kw(rest[k + 1], "COMP"))) { rest.remove(k, 2); --k; }
    }
    const QString typeName = words.join(u' ');
    const DeclaredType dt = parseDeclaredType(typeName + join(sizeToks));
    Tokens out;
    out << item[0];
    if (dt.autoIncrement) {
        // SQLite allows AUTOINCREMENT only on a column declared INTEGER PRIMARY KEY, so a counter
        // that is the key takes exactly that type and a different counter has to be numbered
        // otherwise.
        const bool pk = hasWord(rest, "PRIMARY") || inlinePk;
        if (pk) {
            out << ident(QStringLiteral("INTEGER"), true);
            // Prepended in reverse, so the result reads PRIMARY KEY.
            if (inlinePk) rest.prepend(ident(QStringLiteral("KEY"), true)), rest.prepend(ident(QStringLiteral("PRIMARY"), true));
            for (qsizetype k = 0; k + 1 < rest.size(); ++k)
                if (kw(rest[k], "PRIMARY") && kw(rest[k + 1], "KEY")) {
                    rest.insert(k + 2, ident(QStringLiteral("AUTOINCREMENT"), true));
                    break;
                }
        } else {
            // A counter that is not the key: numbered by a trigger.
            out << ident(QStringLiteral("COUNTER"), true);
            const QString trig = quoteName(QStringLiteral("vx_counter_%1_%2").arg(table, col));
            // The row is already stored with Null when the trigger runs, and MAX ignores Null:
            // after 1, 2 and 7 the new row gets 8, in an empty table 1. A value given by the
            // INSERT is kept.
            extra << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN NEW.%3 IS NULL BEGIN "
                                    "UPDATE %2 SET %3 = (SELECT IFNULL(MAX(%3), 0) + 1 FROM %2) WHERE rowid = NEW.rowid; END")
                         .arg(trig, quoteName(table), quoteName(col));
            // Numbered once, it never becomes Null again (Access refuses a Null AutoNumber).
            const QString refusal = QStringLiteral("vx:%1:The field '%2.%3' cannot contain a Null value because the Required property "
                                                   "for this field is set to True. Enter a value in this field.")
                                        .arg(Provider::Integrity)
                                        .arg(table, col);
            // The message becomes an SQL string inside the trigger, so its quotes are doubled. It
            // starts with "vx:" and the code Provider::Integrity, which travel with the text of
            // SQLite's error.
            extra << QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %3 ON %2 WHEN NEW.%3 IS NULL BEGIN SELECT RAISE(ABORT, %4); END")
                         .arg(quoteName(QStringLiteral("vx_counter_null_%1_%2").arg(table, col)), quoteName(table), quoteName(col),
                              u'\'' + QString(refusal).replace(u'\'', QStringLiteral("''")) + u'\'');
        }
        out << rest;
        item = out;
        return extra;
    }
    for (const QString& w : words) out << ident(w, true);
    out << sizeToks << rest;
    if (dt.known && isTextType(DataTypeEnum(dt.type))) {
        // NOCASE makes comparisons and indexes on the column ignore the case of ASCII letters; a
        // COLLATE in the definition takes precedence.
        if (!hasWord(rest, "COLLATE")) out << ident(QStringLiteral("COLLATE"), true) << ident(QStringLiteral("NOCASE"), true);
        // SQLite does not enforce the n of TEXT(n), so a CHECK does: TEXT(50) gets
        // length("c")<=50, and plain TEXT gets the 255 from parseDeclaredType. Null passes, as a
        // CHECK fails only on a false result.
        if (!dt.isLong && dt.size > 0) {
            out << ident(QStringLiteral("CONSTRAINT"), true)
                << Token{Tk::Quoted, quoteName(QStringLiteral("vx_size_") + col), true}
                << ident(QStringLiteral("CHECK"), true) << opTok(QStringLiteral("("))
                << ident(QStringLiteral("length")) << opTok(QStringLiteral("(")) << Token{Tk::Quoted, quoteName(col), false}
                << opTok(QStringLiteral(")")) << opTok(QStringLiteral("<=")) << Token{Tk::Number, QString::number(dt.size), false}
                << opTok(QStringLiteral(")"));
        }
    }
    // Without it, a row inserted with no value for the column would hold Null rather than false.
    if (dt.known && dt.type == adBoolean && !hasWord(rest, "DEFAULT"))
        out << ident(QStringLiteral("DEFAULT"), true) << Token{Tk::Number, QStringLiteral("0"), true};
    item = out;
    return extra;
}

QStringList translateCreateTable(Tokens& t)
{
    // The name is the token just before the first "(", whatever stands between TABLE and it. With
    // no "(" there is no column list and nothing is changed.
    qsizetype p = 2;
    while (p < t.size() && !op(t[p], "(")) ++p;
    if (p >= t.size()) return {};
    const QString table = unquoteName(t[p - 1]);
    const qsizetype q = matchForward(t, p);
    QList<Tokens> items;
    Tokens cur;
    for (qsizetype j = p + 1; j < q; ++j) {
        if (op(t[j], "(")) { const qsizetype m = matchForward(t, j); cur << t.mid(j, m - j + 1); j = m; continue; }
        if (op(t[j], ",")) { items << cur; cur.clear(); continue; }
        cur << t[j];
    }
    items << cur;
    auto isTableConstraint = [](const Tokens& it) {
        return !it.isEmpty() && (kw(it[0], "CONSTRAINT") || kw(it[0], "PRIMARY") || kw(it[0], "UNIQUE") ||
                                 kw(it[0], "FOREIGN") || kw(it[0], "CHECK"));
    };
    // A table PRIMARY KEY over one counter column becomes the column's own key.
    QString pkColumn;
    // Stays -1 unless a key over exactly one column is found. In PRIMARY KEY (a, b) a comma stands
    // where the ")" is expected, so a composite key does not match.
    qsizetype pkItem = -1;
    for (qsizetype k = 0; k < items.size(); ++k) {
        const Tokens& it = items[k];
        if (!isTableConstraint(it)) continue;
        for (qsizetype j = 0; j + 1 < it.size(); ++j)
            if (kw(it[j], "PRIMARY") && kw(it[j + 1], "KEY") && opAt(it, j + 2, "(") && opAt(it, j + 4, ")")) {
                pkColumn = unquoteName(it[j + 3]);
                pkItem = k;
            }
    }
    QStringList extra;
    bool dropPk = false;
    for (auto& it : items) {
        if (isTableConstraint(it) || it.isEmpty()) continue;
        Tokens probe = it;
        QStringList words;
        for (qsizetype j = 1; j < probe.size() && probe[j].kind == Tk::Ident &&
                              !columnConstraintWords().contains(probe[j].text.toLower()); ++j)
            words << probe[j].text;
        const bool counter = parseDeclaredType(words.join(u' ')).autoIncrement;
        // The key must move into the column because AUTOINCREMENT is not possible in a table
        // constraint: (id COUNTER, PRIMARY KEY (id)) becomes (id INTEGER PRIMARY KEY
        // AUTOINCREMENT). A column that already says PRIMARY is left out.
        const bool inlinePk = counter && pkItem >= 0 && unquoteName(it[0]).compare(pkColumn, Qt::CaseInsensitive) == 0 &&
                              !hasWord(it, "PRIMARY");
        if (inlinePk) dropPk = true;
        extra << translateColumn(it, table, inlinePk);
    }
    // Removed after the loop, since taking it out earlier would disturb the iteration; leaving it
    // in would declare the key twice.
    if (dropPk) items.removeAt(pkItem);
    Tokens body;
    for (qsizetype k = 0; k < items.size(); ++k) {
        if (k) body << opTok(QStringLiteral(","));
        body << items[k];
    }
    Tokens rebuilt = t.mid(0, p + 1);
    rebuilt << body << t.mid(q);
    t = rebuilt;
    return extra;
}

} // namespace

// Lower case, as rewriteLiterals looks words up in that form. A function not listed here keeps its
// name and goes to SQLite's own.
const QStringList& accessFunctionNames()
{
    static const QStringList names = {
        "nz", "len", "mid", "left", "right", "ucase", "lcase", "trim", "ltrim", "rtrim", "chr", "asc",
        "now", "date", "time", "year", "month", "day", "hour", "minute", "second", "weekday", "round", "int",
        "fix", "cstr", "clng", "cint", "cdbl", "ccur", "cdate", "cbool", "val", "instr", "space", "format",
        "isnull", "dateadd", "datediff", "dateserial", "sgn", "str", "string", "replace", "abs"};
    return names;
}

// Gives the ADO type, size and flags for a declared type such as VARCHAR(50) or DECIMAL(10, 2). An
// unknown name or unreadable text gives a result that is not marked known.
DeclaredType parseDeclaredType(const QString& declIn)
{
    DeclaredType d;
    static const QRegularExpression re(QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_ ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"));
    const auto m = re.match(declIn);
    if (!m.hasMatch()) return d;
    // Upper case and single blanks, so "long   integer" matches LONG INTEGER.
    const QString name = m.captured(1).toUpper().simplified();
    // Tells a missing size from a given one: TEXT means 255 and TEXT(50) means 50, BINARY means
    // 510.
    const bool hasSize = !m.captured(2).isEmpty();
    const long n = m.captured(2).toLong();
    const int sc = m.captured(3).toInt();
    // Set in advance; the last branch below takes it back when no name matches.
    d.known = true;
    auto set = [&](DataTypeEnum t, long size, bool fixed) { d.type = t; d.size = size; d.fixed = fixed; };
    if (name == u"TEXT" || name == u"VARCHAR" || name == u"NVARCHAR" || name == u"CHARACTER VARYING" ||
        name == u"ALPHANUMERIC" || name == u"STRING" || name == u"NATIONAL CHARACTER VARYING" || name == u"VARCHAR2")
        set(adVarWChar, hasSize ? n : 255, false);
    else if (name == u"CHAR" || name == u"NCHAR" || name == u"CHARACTER")
        set(adWChar, hasSize ? n : 255, true);
    else if (name == u"MEMO" || name == u"LONGTEXT" || name == u"LONGCHAR" || name == u"NOTE" || name == u"NTEXT" ||
             name == u"CLOB")
        set(adLongVarWChar, 536870910, false), d.isLong = true;
    else if (name == u"COUNTER" || name == u"AUTOINCREMENT" || name == u"IDENTITY" || name == u"AUTONUMBER")
        set(adInteger, 4, true), d.autoIncrement = true;
    else if (name == u"LONG" || name == u"INTEGER" || name == u"INT" || name == u"INTEGER4" || name == u"LONG INTEGER" ||
             name == u"MEDIUMINT")
        set(adInteger, 4, true);
    else if (name == u"SHORT" || name == u"SMALLINT" || name == u"INTEGER2")
        set(adSmallInt, 2, true);
    else if (name == u"BYTE" || name == u"TINYINT" || name == u"INTEGER1")
        set(adUnsignedTinyInt, 1, true);
    else if (name == u"BIGINT")
        set(adBigInt, 8, true);
    else if (name == u"SINGLE" || name == u"REAL4" || name == u"FLOAT4" || name == u"IEEESINGLE")
        set(adSingle, 4, true);
    else if (name == u"DOUBLE" || name == u"FLOAT" || name == u"REAL" || name == u"NUMBER" || name == u"FLOAT8" ||
             name == u"IEEEDOUBLE" || name == u"DOUBLE PRECISION")
        set(adDouble, 8, true);
    else if (name == u"CURRENCY" || name == u"MONEY" || name == u"SMALLMONEY")
        set(adCurrency, 8, true);
    else if (name == u"DATETIME" || name == u"DATE" || name == u"TIME" || name == u"TIMESTAMP" || name == u"SMALLDATETIME")
        set(adDate, 8, true);
    else if (name == u"YESNO" || name == u"BIT" || name == u"BOOLEAN" || name == u"LOGICAL" || name == u"LOGICAL1")
        set(adBoolean, 2, true);
    else if (name == u"DECIMAL" || name == u"NUMERIC" || name == u"DEC") {
        set(adNumeric, 19, true);
        // DECIMAL(10, 2) gives precision 10 and scale 2; plain DECIMAL gives 18 and 0, since an
        // absent scale reads as 0.
        d.precision = hasSize ? int(n) : 18;
        d.scale = sc;
    } else if (name == u"GUID" || name == u"UNIQUEIDENTIFIER")
        set(adGUID, 16, true);
    else if (name == u"BINARY" || name == u"VARBINARY")
        set(adVarBinary, hasSize ? n : 510, false);
    else if (name == u"LONGBINARY" || name == u"OLEOBJECT" || name == u"GENERAL" || name == u"IMAGE" || name == u"BLOB")
        set(adLongVarBinary, 1073741823, false), d.isLong = true;
    else
        d.known = false;
    return d;
}

namespace {
bool beyondAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 127) return true;
    return false;
}

// Names with letters beyond ASCII in their stored spelling (SQLite folds the case of ASCII only).
void spellStoredNames(Tokens& t, const StoredNameOf& storedName)
{
    // If a table is stored as Länder, SQLite would not find it as LÄNDER. The name is looked up
    // through storedName and replaced by the stored spelling in quotes. Purely ASCII names need
    // none of this.
    for (qsizetype k = 0; k < t.size(); ++k) {
        Token& tok = t[k];
        const bool bare = tok.kind == Tk::Ident && !isKeyword(tok) && !opAt(t, k + 1, "(");
        if ((!bare && tok.kind != Tk::Quoted) || !beyondAscii(tok.text)) continue;
        const QString name = unquoteName(tok);
        const QString stored = storedName(name);
        // An empty answer means there is no such stored name, as with an alias, and the token
        // stays as written.
        if (stored.isEmpty() || stored == name) continue;
        QString quoted = stored;
        quoted.replace(u'"', QStringLiteral("\"\""));
        tok.kind = Tk::Quoted;
        tok.text = u'"' + quoted + u'"';
    }
}
} // namespace

// Entry point for one statement. The result is either SQL text or, for a password change, the kind
// SetPassword with both passwords. columnsOf and storedName may be empty functions; then values
// are not converted and names are not respelled.
AccessStatement translateAccessSql(const QString& text, const ColumnsOf& columnsOf, const StoredNameOf& storedName)
{
    Tokens t = tokenize(text);
    // One statement only; trailing semicolons are allowed.
    while (!t.isEmpty() && op(t.back(), ";")) t.removeLast();
    // A semicolon inside a string or a bracketed name is part of that token and does not count
    // here.
    for (const auto& k : t)
        if (op(k, ";")) syntax(QStringLiteral("Characters found after end of SQL statement."));
    if (t.isEmpty()) syntax(QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."));

    AccessStatement st;
    // Handled before the passes because it produces no SQL: the caller gets the passwords as
    // values.
    if (kwAt(t, 0, "ALTER") && kwAt(t, 1, "DATABASE") && kwAt(t, 2, "PASSWORD")) {
        // NULL or a missing token means no password. A string is turned back from its quoted form,
        // so the value is what the user typed.
        auto pw = [&](qsizetype i) -> std::optional<QString> {
            if (i >= t.size() || kw(t[i], "NULL")) return std::nullopt;
            if (t[i].kind == Tk::String) {
                QString s = t[i].text.mid(1, t[i].text.size() - 2);
                return s.replace(QStringLiteral("''"), QStringLiteral("'"));
            }
            return unquoteName(t[i]);
        };
        // Four tokens name the new password alone; a fifth is the old one.
        if (t.size() < 4 || t.size() > 5) syntax(QStringLiteral("Syntax error in ALTER DATABASE statement."));
        st.kind = AccessStatement::Kind::SetPassword;
        st.newPassword = pw(3);
        st.oldPassword = pw(4);
        return st;
    }

    QStringList extra;
    if (kwAt(t, 0, "CREATE") && kwAt(t, 1, "TABLE")) {
        extra = translateCreateTable(t);
    } else if (kwAt(t, 0, "ALTER") && kwAt(t, 1, "TABLE") && t.size() > 4) {
        qsizetype a = 3;
        if (kwAt(t, a, "ADD")) {
            // The word COLUMN is optional, so the definition starts one or two tokens after ADD.
            qsizetype c = kwAt(t, a + 1, "COLUMN") ? a + 2 : a + 1;
            if (c < t.size() && !kw(t[c], "CONSTRAINT") && !kw(t[c], "PRIMARY")) {
                Tokens item = t.mid(c);
                // No table constraint is at hand here, so the counter is a key only if its own
                // definition says so.
                extra = translateColumn(item, unquoteName(t[2]), false);
                t = t.mid(0, c) << item;
            }
        }
    } else if (kwAt(t, 0, "CREATE") && (kwAt(t, 1, "INDEX") || (kwAt(t, 1, "UNIQUE") && kwAt(t, 2, "INDEX")))) {
        // Access index options: WITH PRIMARY / DISALLOW NULL / IGNORE NULL.
        for (qsizetype k = 0; k < t.size(); ++k) {
            if (!kw(t[k], "WITH")) continue;
            // SQLite has no such options, so the text from WITH on is cut off. PRIMARY still has
            // an effect: the index becomes UNIQUE if it was not already.
            const bool primary = hasWord(t.mid(k), "PRIMARY");
            t = t.mid(0, k);
            if (primary && kwAt(t, 1, "INDEX")) t.insert(1, ident(QStringLiteral("UNIQUE"), true));
            break;
        }
    }
    // Decided before typeInsert, which can put a WITH in front of an INSERT. For other statements
    // Switch, "^", "+" and comparisons are left as they are.
    const bool dml = kwAt(t, 0, "SELECT") || kwAt(t, 0, "INSERT") || kwAt(t, 0, "UPDATE") || kwAt(t, 0, "DELETE") ||
                     kwAt(t, 0, "WITH") || opAt(t, 0, "(");
    if (kwAt(t, 0, "DELETE")) {
        // DELETE * FROM t, DELETE t.* FROM t
        if (opAt(t, 1, "*")) t.removeAt(1);
        else if (t.size() > 4 && isName(t[1]) && opAt(t, 2, ".") && opAt(t, 3, "*") && kwAt(t, 4, "FROM")) t.remove(1, 3);
    }
    if (columnsOf && kwAt(t, 0, "INSERT")) typeInsert(t, columnsOf);
    if (kwAt(t, 0, "UPDATE")) typeUpdate(t, columnsOf ? columnsOf : ColumnsOf([](const QString&) { return QList<StoredColumn>(); }));
    // First of the passes, so that Left( and Right( stop looking like join keywords before
    // operands are searched.
    rewriteLiterals(t);
    rewriteTop(t);
    // IIf and Switch come before the operators: as CASE ... END each is a single operand, and its
    // conditions stand behind a WHEN where the comparison pass can recognise them.
    rewriteIIf(t);
    if (dml) rewriteSwitch(t);
    // From here on the order is that of precedence. In a + b / c the division must already be
    // vx_div(b, c) when rewritePlus looks for the right operand.
    if (dml) rewritePower(t);
    rewriteDivisions(t);
    if (dml) rewritePlus(t);
    rewriteConcat(t);
    if (dml) rewriteComparisons(t);
    // CREATE TABLE is left out because it introduces names, and these keep the spelling the user
    // gave them.
    if (storedName && !(kwAt(t, 0, "CREATE") && kwAt(t, 1, "TABLE"))) spellStoredNames(t, storedName);
    st.sql = join(t);
    // The counter triggers follow as separate statements, so the text can hold more than one and
    // the caller has to run them all, in this order, since the triggers need the table or column.
    if (!extra.isEmpty()) st.sql += QStringLiteral(";\n") + extra.join(QStringLiteral(";\n"));
    return st;
}

} // namespace ADODB::detail
