// Recordset.Filter criteria and Recordset.Sort keys.
#include "RecordsetFilter.h"
#include <QRegularExpression>

namespace ADODB::detail {

namespace {

// Turns the text of a filter into a tree of FilterNode, tests store rows against that tree, and
// splits the text of a sort into keys. parseFilter runs the recursive descent in Parser, where
// expr, term, factor, comparison and literal call one another and share one read position, and a
// text that cannot be read leaves by the exception raised here. Names become column indexes while
// parsing, so trees and keys fit only the column list they were parsed with. compareValues gives
// evalFilter its ordering and also serves the sort in RecordsetCore::rebuildView.
[[noreturn]] void badCriteria(const QString& why)
{
    raiseAdo(adErrInvalidArgument, QStringLiteral("ADODB.Recordset"), adoText(adErrInvalidArgument) + QStringLiteral(" (") + why + u')');
}

// The first column of that name wins. -1 is left to the caller to report, since filter and sort
// raise different errors for it.
int fieldIndex(const QList<ColumnInfo>& cols, const QString& name)
{
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Refers to the caller's text and columns without owning them, so it must not outlive either.
struct Parser {
    const QString& s;
    const QList<ColumnInfo>& cols;
    qsizetype i = 0;
    int depth = 0;

    void blanks() { while (i < s.size() && s[i].isSpace()) ++i; }
    // Takes the word only when it stands whole: at "ORDER" the first two letters match OR, but the
    // D after them makes this false. Blanks before the word are skipped even then.
    bool word(const char* w)
    {
        blanks();
        const QLatin1String lw(w);
        if (QStringView(s).mid(i, lw.size()).compare(lw, Qt::CaseInsensitive) != 0) return false;
        const qsizetype e = i + lw.size();
        if (e < s.size() && (s[e].isLetterOrNumber() || s[e] == u'_')) return false;
        i = e;
        return true;
    }

    // OR is the outer level and so binds loosest: "A=1 OR B=2 AND C=3" gives Or{A=1, And{B=2,
    // C=3}}.
    FilterNode expr() { return chain(FilterNode::Or, "OR"); }
    FilterNode term() { return chain(FilterNode::And, "AND"); }
    // Terms joined by `op`, gathered in one node however many there are.
    FilterNode chain(FilterNode::Kind kind, const char* op)
    {
        FilterNode first = kind == FilterNode::Or ? term() : factor();
        // A lone term is returned as it is, so And and Or nodes hold two terms or more.
        if (!word(op)) return first;
        FilterNode n;
        n.kind = kind;
        n.terms.push_back(std::move(first));
        do {
            n.terms.push_back(kind == FilterNode::Or ? term() : factor());
        } while (word(op));
        return n;
    }
    FilterNode factor()
    {
        blanks();
        if (i < s.size() && s[i] == u'(') {
            // Each open parenthesis adds a round of recursion, so the 65th nested one is refused.
            // The count drops again once the inner expression is read, so groups side by side do
            // not add up.
            if (++depth > 64) badCriteria(QStringLiteral("too many parentheses"));
            ++i;
            FilterNode e = expr();
            --depth;
            blanks();
            if (i >= s.size() || s[i] != u')') badCriteria(QStringLiteral("missing )"));
            ++i;
            return e;
        }
        return comparison();
    }
    FilterNode comparison()
    {
        blanks();
        QString name;
        if (i < s.size() && s[i] == u'[') {
            // Between brackets the name runs to the next ], whatever blanks or operators it holds.
            const qsizetype e = s.indexOf(u']', i);
            if (e < 0) badCriteria(QStringLiteral("missing ]"));
            name = s.mid(i + 1, e - i - 1);
            i = e + 1;
        } else {
            const qsizetype b = i;
            // Parentheses may belong to a name, as in Sum(Qty). A ) counts as part of it only
            // after a ( was read in the same name; otherwise it closes a group opened in factor().
            while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == u'_' || s[i] == u'.' || s[i] == u'(' || s[i] == u')' ||
                                    s[i] == u'$' || s[i] == u'#') &&
                   !(s[i] == u')' && !QStringView(s).mid(b, i - b).contains(u'(')))
                ++i;
            name = s.mid(b, i - b);
        }
        FilterNode n;
        n.kind = FilterNode::Compare;
        n.field = fieldIndex(cols, name);
        if (n.field < 0) badCriteria(QStringLiteral("no field '%1'").arg(name));
        blanks();
        // The two-character operators come first: with "<" ahead of "<=", "A<=5" would leave "=5"
        // to be read as the value.
        static const QString ops[] = {QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>"),
                                      QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral(">")};
        bool found = false;
        for (const QString& o : ops) {
            if (QStringView(s).mid(i, o.size()) == o) { n.op = o; i += o.size(); found = true; break; }
        }
        if (!found) {
            if (word("LIKE")) n.op = QStringLiteral("LIKE");
            else badCriteria(QStringLiteral("no operator after '%1'").arg(name));
        }
        blanks();
        n.value = literal();
        if (n.op == u"LIKE") {
            // evalFilter takes the QString out of the value without asking, so another type must
            // be stopped here.
            if (!n.value.isString()) badCriteria(QStringLiteral("LIKE needs a text"));
        } else if (n.value.isNull() && n.op != u"=" && n.op != u"<>") {
            // evalFilter reads any operator other than = as <> when the value is Null, which holds
            // because the rest are refused here.
            badCriteria(QStringLiteral("Null compares only with = or <>"));
        } else if (!n.value.isNull()) {
            // Compare as the field's type.
            const ColumnInfo& c = cols[n.field];
            // Converted once here, not per row, so a value that does not suit the field fails
            // before any row is tested.
            if (c.type != adVariant && !isTextType(c.type) && !isBinaryType(c.type)) {
                try {
                    n.value = coerce(n.value, c.type, c.scale);
                } catch (const ProviderError&) {
                    badCriteria(QStringLiteral("value does not suit field '%1'").arg(c.name));
                }
            }
        }
        return n;
    }
    // Reads a quoted text, a #date# or a bare word; blanks before it must already be skipped.
    VBA::Variant literal()
    {
        if (i >= s.size()) badCriteria(QStringLiteral("missing value"));
        const QChar q = s[i];
        if (q == u'\'' || q == u'"' || q == u'#') {
            QString v;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == q) {
                    // A doubled quote stands for one: 'it''s' gives it's. Dates have no such
                    // escape.
                    if (q != u'#' && i + 1 < s.size() && s[i + 1] == q) { v += q; i += 2; continue; }
                    ++i;
                    closed = true;
                    break;
                }
                v += s[i++];
            }
            if (!closed) badCriteria(QStringLiteral("unterminated value"));
            if (q == u'#') {
                static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,4})[/\-](\d{1,2})[/\-](\d{1,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
                const auto m = re.match(v);
                if (!m.hasMatch()) badCriteria(QStringLiteral("bad date #%1#").arg(v));
                int y, mo, d;
                // Four digits in front mean year, month, day; otherwise the order is month, day,
                // year. #2020-01-31# and #1/31/2020# are the same day.
                if (m.captured(1).size() == 4) { y = m.captured(1).toInt(); mo = m.captured(2).toInt(); d = m.captured(3).toInt(); }
                else { mo = m.captured(1).toInt(); d = m.captured(2).toInt(); y = m.captured(3).toInt(); }
                // Checked first because DateSerial would carry 2/30 over into March instead of
                // failing.
                if (!QDate(y, mo, d).isValid()) badCriteria(QStringLiteral("bad date #%1#").arg(v));
                VBA::Date date = VBA::DateSerial(y, mo, d);
                // The time is a fraction of a day: 18:30 adds 66600 / 86400 = 0.7708. Parts left
                // out read as 0.
                date.serial += (m.captured(4).toInt() * 3600 + m.captured(5).toInt() * 60 + m.captured(6).toInt()) / 86400.0;
                return VBA::Variant(date);
            }
            return VBA::Variant(v);
        }
        // A ) ends the word as a blank does, so in "(A=1)" it is left for factor() to find.
        const qsizetype b = i;
        while (i < s.size() && !s[i].isSpace() && s[i] != u')') ++i;
        const QString tok = s.mid(b, i - b);
        if (tok.compare(QStringLiteral("Null"), Qt::CaseInsensitive) == 0) return VBA::Variant::Null();
        if (tok.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return VBA::Variant(true);
        if (tok.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return VBA::Variant(false);
        bool ok = false;
        const double d = tok.toDouble(&ok);
        if (!ok) badCriteria(QStringLiteral("bad value '%1'").arg(tok));
        // Whole numbers within int range become int, so 3.0 is the int 3; 2147483648 no longer
        // fits and stays a double.
        if (d == std::floor(d) && std::fabs(d) < 2147483648.0) return VBA::Variant(int(d));
        return VBA::Variant(d);
    }
};

double numberOf(const VBA::Variant& v)
{
    const auto& raw = v.raw();
    if (auto* p = std::get_if<VBA::Date>(&raw)) return p->serial;
    // True counts as -1, as in VB, so it equals the number -1 and not 1.
    if (auto* p = std::get_if<bool>(&raw)) return *p ? -1 : 0;
    return VBA::CDbl(v);
}

bool isNumberLike(const VBA::Variant& v)
{
    const int t = v.varType();
    return v.isNumeric() || t == VBA::vbDate || t == VBA::vbBoolean;
}

} // namespace

// Only the sign of the result has meaning: the text comparisons may return other values than -1
// and 1.
int compareValues(const VBA::Variant& a, const VBA::Variant& b)
{
    if (a.isNull() || a.isEmpty()) return (b.isNull() || b.isEmpty()) ? 0 : -1;
    if (b.isNull() || b.isEmpty()) return 1;
    if (isNumberLike(a) && isNumberLike(b)) {
        const double x = numberOf(a), y = numberOf(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.isString() && b.isString())
        return std::get<QString>(a.raw()).compare(std::get<QString>(b.raw()), Qt::CaseInsensitive);
    try {
        const VBA::Variant r = VBA::Compare(a, b, true);
        // A Null result, where no order is known, counts as equal.
        return r.isNull() ? 0 : int(VBA::CLng(r));
    } catch (const VBA::Error&) {
        return VBA::CStr(a).compare(VBA::CStr(b), Qt::CaseInsensitive);
    }
}

// Blank text is no empty filter here, so rebuildView tests for it before calling.
std::shared_ptr<const FilterNode> parseFilter(const QString& criteria, const QList<ColumnInfo>& cols)
{
    Parser p{criteria, cols};
    auto n = std::make_shared<FilterNode>(p.expr());
    p.blanks();
    // expr() stops at the first thing it cannot join: "A=1 B=2" ends before B, and the rest is an
    // error rather than ignored.
    if (p.i != criteria.size()) badCriteria(QStringLiteral("unexpected '%1'").arg(criteria.mid(p.i)));
    return n;
}

bool evalFilter(const FilterNode& n, const RowStore& store, long long row)
{
    switch (n.kind) {
    case FilterNode::And:
        for (const FilterNode& t : n.terms)
            if (!evalFilter(t, store, row)) return false;
        return true;
    case FilterNode::Or:
        for (const FilterNode& t : n.terms)
            if (evalFilter(t, store, row)) return true;
        return false;
    case FilterNode::Compare: break;
    }
    const VBA::Variant& v = store.at(row, n.field);
    // With = the row passes when the field is Null or Empty, with <> when it is neither.
    if (n.value.isNull()) return (n.op == u"=") == (v.isNull() || v.isEmpty());
    // A Null field fails even <>, so "A <> 1" leaves it out. Without this line compareValues would
    // put Null below every value and let it pass <.
    if (v.isNull() || v.isEmpty()) return false;
    if (n.op == u"LIKE") {
        QString text;
        try { text = VBA::CStr(v); } catch (const VBA::Error&) { return false; }
        return likeMatch(std::get<QString>(n.value.raw()), text);
    }
    const int c = compareValues(v, n.value);
    if (n.op == u"=") return c == 0;
    if (n.op == u"<>") return c != 0;
    if (n.op == u"<") return c < 0;
    if (n.op == u">") return c > 0;
    if (n.op == u"<=") return c <= 0;
    return c >= 0;
}

std::vector<SortKey> parseSort(const QString& text, const QList<ColumnInfo>& cols)
{
    std::vector<SortKey> keys;
    for (QString part : text.split(u',', Qt::SkipEmptyParts)) {
        part = part.trimmed();
        bool desc = false;
        // The suffix goes before the brackets are looked at, since "[Unit Price] DESC" does not
        // end in ]. The blank in front keeps a name that merely ends in these letters whole.
        if (part.endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive)) { desc = true; part.chop(5); }
        else if (part.endsWith(QStringLiteral(" ASC"), Qt::CaseInsensitive)) part.chop(4);
        part = part.trimmed();
        if (part.startsWith(u'[') && part.endsWith(u']')) part = part.mid(1, part.size() - 2);
        const int f = fieldIndex(cols, part);
        if (f < 0)
            raiseAdo(adErrItemNotFound, QStringLiteral("ADODB.Recordset"));
        keys.push_back({f, desc});
    }
    return keys;
}

} // namespace ADODB::detail
