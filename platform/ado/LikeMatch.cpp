// LIKE matching, with the wildcards of both dialects.
// Error texts, type helpers and value conversions shared by the ADODB objects.
#include "ConnectionImpl.h"
#include "Connection.h"
#include <QDate>
#include <cmath>

namespace ADODB::detail {

// LIKE with both wildcard sets ("%"/"*" any run, "_"/"?" one character), ignoring case.
bool likeMatch(QStringView p, QStringView s, QChar esc)
{
    // On a mismatch the last run wildcard swallows one more character and matching resumes just
    // after it, at starP. With pattern "a*bc" and text "abbc", "c" fails against the second "b",
    // so pi returns to 2, si to 2, and the rest then matches.
    qsizetype pi = 0, si = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            QChar pc = p[pi];
            bool literal = false;
            // The bounds test makes an escape character that ends the pattern stand for itself.
            // Otherwise pi moves on to the escaped character, so the later ++pi passes the whole
            // pair.
            if (!esc.isNull() && pc == esc && pi + 1 < p.size()) { pc = p[++pi]; literal = true; }
            if (!literal && (pc == u'%' || pc == u'*')) { starP = ++pi; starS = si; continue; }
            if ((!literal && (pc == u'_' || pc == u'?')) ||
                QString(pc).compare(QString(s[si]), Qt::CaseInsensitive) == 0) { ++pi; ++si; continue; }
        }
        if (starP < 0) return false;
        pi = starP;
        si = ++starS;
    }
    while (pi < p.size() && (p[pi] == u'%' || p[pi] == u'*')) ++pi;
    return pi == p.size();
}

namespace {

// One element of an Access LIKE pattern; every element but AnyRun matches one character.
struct LikeItem {
    enum Kind { AnyRun, One, Digit, Literal, Set };
    Kind kind = AnyRun;
    QChar c;
    QString ranges;   // Set: pairs of (first, last), already folded to lower case
    bool negated = false;
};

LikeItem likeItem(LikeItem::Kind kind, QChar c = {})
{
    LikeItem it;
    it.kind = kind;
    it.c = c;
    return it;
}

QChar folded(QChar c) { return c.toLower(); }

// Literals and set bounds are folded once here, so matchesOne folds just the text. Neighbouring
// run wildcards become one item, and a "[" without a closing "]" raises a syntax error.
QList<LikeItem> compileLike(QStringView p, QChar esc)
{
    QList<LikeItem> out;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (!esc.isNull() && c == esc && i + 1 < p.size()) { out.append(likeItem(LikeItem::Literal, folded(p[++i]))); continue; }
        if (c == u'*' || c == u'%') {
            if (out.isEmpty() || out.back().kind != LikeItem::AnyRun) out.append(likeItem(LikeItem::AnyRun));
            continue;
        }
        if (c == u'?' || c == u'_') { out.append(likeItem(LikeItem::One)); continue; }
        if (c == u'#') { out.append(likeItem(LikeItem::Digit)); continue; }
        if (c != u'[') { out.append(likeItem(LikeItem::Literal, folded(c))); continue; }
        const qsizetype close = p.indexOf(u']', i + 2);   // "[]]" holds a "]"
        if (close < 0)
            throw ProviderError(Provider::Syntax, QStringLiteral("Invalid pattern string."), QStringLiteral("42000"));
        LikeItem set = likeItem(LikeItem::Set);
        qsizetype j = i + 1;
        // "!" negates the set when something follows it before the bracket closes; "[!]" is
        // therefore a set holding "!" itself.
        if (p[j] == u'!' && j + 1 < close) { set.negated = true; ++j; }
        for (; j < close; ++j) {
            QChar first = folded(p[j]), last = first;
            // "[a-c]" stores the pair a,c and a single character is stored as a pair with itself.
            // In "[a-]" the test 3 < 3 fails, so "-" is an ordinary member.
            if (j + 2 < close && p[j + 1] == u'-') { last = folded(p[j + 2]); j += 2; }
            if (last < first) std::swap(first, last);
            set.ranges += first;
            set.ranges += last;
        }
        out.append(set);
        i = close;
    }
    return out;
}

bool matchesOne(const LikeItem& it, QChar raw)
{
    const QChar c = folded(raw);
    switch (it.kind) {
    case LikeItem::One: return true;
    case LikeItem::Digit: return raw >= u'0' && raw <= u'9';
    case LikeItem::Literal: return c == it.c;
    case LikeItem::Set: {
        bool in = false;
        for (qsizetype k = 0; k + 1 < it.ranges.size() && !in; k += 2) in = c >= it.ranges[k] && c <= it.ranges[k + 1];
        // The inequality flips the result for a negated set, so an empty hit in "[!a-c]" counts as
        // a match.
        return in != it.negated;
    }
    case LikeItem::AnyRun: break;
    }
    return false;
}

} // namespace

// The pattern is compiled before any text is looked at, so a malformed one raises even when the
// text is empty. The matching loop then backtracks to the last AnyRun item as likeMatch does.
bool accessLikeMatch(QStringView pattern, QStringView s, QChar esc)
{
    const QList<LikeItem> p = compileLike(pattern, esc);
    qsizetype pi = 0, si = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            if (p[pi].kind == LikeItem::AnyRun) { starP = ++pi; starS = si; continue; }
            if (matchesOne(p[pi], s[si])) { ++pi; ++si; continue; }
        }
        if (starP < 0) return false;
        pi = starP;
        si = ++starS;
    }
    while (pi < p.size() && p[pi].kind == LikeItem::AnyRun) ++pi;
    return pi == p.size();
}

} // namespace ADODB::detail
