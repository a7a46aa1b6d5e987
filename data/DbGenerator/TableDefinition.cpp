/*
 * Reads Transact-SQL text into names, column shapes and constraints, and compares what two
 * descriptions ask for. The text of a CREATE TABLE is split by columnDefinitions, a definition is
 * read by columnShape, and two shapes meet in differsFrom. An ALTER TABLE ... ADD is cut into
 * tokens by addedConstraints, which hands each item to parseItem; the resulting constraints are
 * compared by sameAs and turned back into SQL by addSql. Tokens keep their offset in the source,
 * so expressions and items are cut from the original text with its spacing intact. No state
 * survives a call except constant patterns and word lists.
 */
#include "TableDefinition.h"
#include <QHash>
#include <QRegularExpression>

namespace vex_DBGenerator {

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$'; }

// Behind the run that `close` ends at `pos` or after (a doubled `close` stays inside).
qsizetype behindClosing(const QString& s, qsizetype pos, QChar close)
{
    // From behind the opening bracket of [a]]b] the doubled bracket is stepped over as a pair and
    // the result is the position after the last one. A run that is never closed ends at the end of
    // the text.
    while (pos < s.size()) {
        if (s[pos] == close) {
            if (pos + 1 < s.size() && s[pos + 1] == close) { pos += 2; continue; }
            return pos + 1;
        }
        ++pos;
    }
    return pos;
}

// Tokens of a statement: "[names]", 'strings' (N'' too), words and numbers, one-character marks.
struct Token {
    QString text;
    // Offset in the tokenised text; callers subtract offsets to cut a stretch of several tokens
    // out of the statement.
    qsizetype start = 0;
    bool word() const { return !text.isEmpty() && isNameChar(text[0]); }
    QString up() const { return text.toUpper(); }
};

// Blanks and "--" comments yield no token. Brackets and quotes stay in a token's text, so a
// bracketed [ADD] is never taken for the keyword ADD.
QList<Token> tokens(const QString& s)
{
    QList<Token> out;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        const qsizetype start = i;
        if (c.isSpace()) { ++i; continue; }
        if (c == u'-' && i + 1 < s.size() && s[i + 1] == u'-') {
            while (i < s.size() && s[i] != u'\n' && s[i] != u'\r') ++i;
            continue;
        }
        if (c == u'[') {
            // Called only to move i behind the name; the text is cut out below.
            identifierAt(s, i);
        } else if (c == u'\'' || ((c == u'N' || c == u'n') && i + 1 < s.size() && s[i + 1] == u'\'')) {
            // The search starts behind the opening quote, which is one character further on when
            // the N prefix is there.
            i = behindClosing(s, i + (c == u'\'' ? 1 : 2), u'\'');
        } else if (isNameChar(c)) {
            while (i < s.size() && isNameChar(s[i])) ++i;
            // Only a token that starts with a digit takes the point in, so 1.5 is one token while
            // dbo.T is three, as the reading of qualified names in parseItem expects.
            if (i < s.size() && s[i] == u'.' && c.isDigit()) {   // 1.5
                ++i;
                while (i < s.size() && s[i].isDigit()) ++i;
            }
        } else {
            ++i;
        }
        out.append({s.mid(start, i - start), start});
    }
    return out;
}

// Index behind the parenthesis that closes the one at `open`.
qsizetype closing(const QList<Token>& t, qsizetype open)
{
    // The token at `open` must be the opening parenthesis itself. Nested pairs are counted, and -1
    // means that the text ends before the pair is closed.
    int depth = 0;
    for (qsizetype i = open; i < t.size(); ++i) {
        if (t[i].text == u"(") ++depth;
        else if (t[i].text == u")" && --depth == 0) return i + 1;
    }
    return -1;
}

// The names in the parentheses at `open` ("([a] ASC, [b])" -> a, b); `end` behind them.
QStringList namesIn(const QList<Token>& t, qsizetype open, qsizetype& end)
{
    QStringList out;
    end = closing(t, open);
    if (end < 0) return out;
    // Only the first token after the parenthesis or a comma is a name; ASC or DESC behind it is
    // passed over.
    bool expectName = true;
    for (qsizetype i = open + 1; i < end - 1; ++i) {
        if (t[i].text == u",") expectName = true;
        else if (expectName) { out << unbracket(t[i].text); expectName = false; }
    }
    return out;
}

// A referential action at `i` ("CASCADE", "NO ACTION", "SET NULL", ...), as the server names it.
QString action(const QList<Token>& t, qsizetype& i)
{
    // Leaves i behind the action. NO ACTION becomes NO_ACTION and SET NULL becomes SET_NULL, the
    // spelling of the defaults in ConstraintDef, so that sameAs can compare them as plain text.
    QString a = t[i].up();
    ++i;
    if ((a == u"NO" || a == u"SET") && i < t.size()) a += u'_' + t[i++].up();
    return a;
}

// One item of ADD: tokens [from, to) of `s`.
bool parseItem(const QString& s, const QList<Token>& t, qsizetype from, qsizetype to, ConstraintDef& c)
{
    // `to` is exclusive. A false result means the item is not understood, and c may then be partly
    // filled.
    qsizetype i = from;
    if (i < to && t[i].up() == u"CONSTRAINT") {
        if (i + 1 >= to) return false;
        c.name = unbracket(t[i + 1].text);
        i += 2;
    }
    if (i >= to) return false;
    // Runs from the first token to the end of the last, including CONSTRAINT and the name; addSql
    // returns it unchanged for keys.
    c.text = s.mid(t[from].start, t[to - 1].start + t[to - 1].text.size() - t[from].start);
    const QString kind = t[i].up();
    if (kind == u"DEFAULT") {
        c.kind = ConstraintDef::Default;
        // For DEFAULT (0) FOR [a] the tokens between DEFAULT and FOR give the definition "(0)",
        // and the column is a. An empty expression or a missing column name is refused.
        qsizetype f = i + 1;
        while (f < to && t[f].up() != u"FOR") ++f;
        if (f + 1 >= to || f == i + 1) return false;
        c.definition = s.mid(t[i + 1].start, t[f - 1].start + t[f - 1].text.size() - t[i + 1].start);
        c.column = unbracket(t[f + 1].text);
        // Anything behind the column name, such as WITH VALUES, makes the item not understood,
        // because addSql could not reproduce it from the fields.
        return f + 2 == to;
    }
    if (kind == u"CHECK") {
        c.kind = ConstraintDef::Check;
        qsizetype open = i + 1;
        while (open < to && t[open].text != u"(") ++open;   // NOT FOR REPLICATION
        if (open >= to) return false;
        // The outer parentheses stay in the definition, which addSql relies on when it writes
        // CHECK directly in front of it.
        c.definition = s.mid(t[open].start, t[to - 1].start + 1 - t[open].start);
        return true;
    }
    if (kind == u"PRIMARY" || kind == u"UNIQUE") {
        c.kind = ConstraintDef::Key;
        c.primary = kind == u"PRIMARY";
        qsizetype open = i + 1;
        while (open < to && t[open].text != u"(") ++open;   // KEY, CLUSTERED
        if (open >= to) return false;
        qsizetype end = 0;
        // Options behind the column list are accepted but reach no field; they live on only in
        // c.text.
        c.columns = namesIn(t, open, end);
        return end > 0 && end <= to && !c.columns.isEmpty();
    }
    if (kind != u"FOREIGN") return false;
    c.kind = ConstraintDef::ForeignKey;
    qsizetype open = i + 1;
    while (open < to && t[open].text != u"(") ++open;
    if (open >= to) return false;
    qsizetype end = 0;
    c.columns = namesIn(t, open, end);
    if (end < 0 || end >= to || t[end].up() != u"REFERENCES") return false;
    qsizetype n = end + 1;
    QString ref;
    // Walks a qualified name and keeps its last part: for [dbo].[T] ref is first dbo, then T. The
    // loop stops on that last part, and the step below moves behind it.
    while (n < to) {
        ref = unbracket(t[n].text);
        if (n + 2 < to && t[n + 1].text == u".") n += 2;
        else break;
    }
    c.refTable = ref;
    ++n;
    // The referenced columns are optional; an empty refColumns makes sameAs leave them out of the
    // comparison.
    if (n < to && t[n].text == u"(") {
        qsizetype e = 0;
        c.refColumns = namesIn(t, n, e);
        if (e < 0) return false;
        n = e;
    }
    while (n < to) {
        if (t[n].up() == u"ON" && n + 2 < to && (t[n + 1].up() == u"DELETE" || t[n + 1].up() == u"UPDATE")) {
            const bool del = t[n + 1].up() == u"DELETE";
            // Moves to the first word of the action; action() then moves n behind it, so the loop
            // always advances.
            n += 2;
            (del ? c.onDelete : c.onUpdate) = action(t, n);
        } else {
            ++n;   // NOT FOR REPLICATION
        }
    }
    return !c.columns.isEmpty();
}

} // namespace

QString unbracket(const QString& name)
{
    if (name.size() >= 2 && name.startsWith(u'[') && name.endsWith(u']'))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("]]"), QStringLiteral("]"));
    return name;
}

// The result keeps its brackets. A point ends a plain word, which lets objectNameAt walk a
// qualified name part by part. At the end of the text, or on a mark such as a comma, the result is
// empty and pos stays there.
QString identifierAt(const QString& s, qsizetype& pos)
{
    while (pos < s.size() && s[pos].isSpace()) ++pos;
    const qsizetype start = pos;
    if (pos < s.size() && s[pos] == u'[') {
        pos = behindClosing(s, pos + 1, u']');
    } else {
        while (pos < s.size() && !s[pos].isSpace() && s[pos] != u'(' && s[pos] != u',' && s[pos] != u')' && s[pos] != u'.' &&
               s[pos] != u'[')
            ++pos;
    }
    return s.mid(start, pos - start);
}

QString objectNameAt(const QString& s, qsizetype& pos)
{
    // Each further part overwrites the one before, so only the object's own name is left. A blank
    // in front of a point ends the name, while blanks behind it are skipped by identifierAt.
    QString name = unbracket(identifierAt(s, pos));
    while (pos < s.size() && s[pos] == u'.') {
        ++pos;
        name = unbracket(identifierAt(s, pos));
    }
    return name;
}

// Splits at commas outside nested parentheses, strings and brackets. From ([a] int, [b] decimal(9,
// 2), PRIMARY KEY ([a])) come "[a] int" and "[b] decimal(9, 2)": the comma in the size is at depth
// 1, and the key is dropped by its first word. Text without an opening parenthesis gives an empty
// list.
QStringList columnDefinitions(const QString& cmd)
{
    QStringList out;
    qsizetype i = cmd.indexOf(u'(');
    if (i < 0) return out;
    int depth = 0;
    bool quoted = false, bracketed = false;
    QString cur;
    for (++i; i < cmd.size(); ++i) {
        const QChar c = cmd[i];
        // A doubled quote inside a string closes it and reopens it at the next character, so the
        // state is right again without a special case.
        if (quoted) { cur += c; if (c == u'\'') quoted = false; continue; }
        if (bracketed) { cur += c; if (c == u']') bracketed = false; continue; }
        if (c == u'\'') quoted = true;
        else if (c == u'[') bracketed = true;
        else if (c == u'(') ++depth;
        else if (c == u')') {
            // The parenthesis that closes the list ends the scan, so a filegroup clause behind it
            // is never read.
            if (depth == 0) { out << cur.trimmed(); break; }
            --depth;
        } else if (c == u',' && depth == 0) {
            out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    static const QStringList constraintWords = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"), QStringLiteral("UNIQUE"),
                                                QStringLiteral("FOREIGN"), QStringLiteral("CHECK"), QStringLiteral("INDEX")};
    QStringList cols;
    for (const QString& d : out) {
        if (d.isEmpty()) continue;
        // The word is cut at a blank or a parenthesis, so CHECK(...) is recognised too. A column
        // called [INDEX] keeps its brackets here and therefore stays a column.
        const QString first = d.section(QRegularExpression(QStringLiteral("[\\s(]")), 0, 0).toUpper();
        if (!constraintWords.contains(first)) cols << d;
    }
    return cols;
}

ColumnShape columnShape(const QString& def, qsizetype afterName)
{
    ColumnShape c;
    const QString rest = def.mid(afterName).trimmed();
    // The type: a bracketed name, one of the names of several words, or a word; then its size.
    static const QRegularExpression typeRe(
        QStringLiteral(R"(^(?:\[(\w+)\]|(national\s+char(?:acter)?(?:\s+varying)?|national\s+text|char(?:acter)?\s+varying|)"
                       R"(nchar\s+varying|binary\s+varying|double\s+precision|\w+))\s*(\(\s*(\d+|max)\s*(,\s*(\d+)\s*)?\))?)"),
        QRegularExpression::CaseInsensitiveOption);
    // These columns are returned with known still false, which makes differsFrom answer no, so
    // they are never reported as needing a change. AS counts only at the start, where a computed
    // column has it in place of a type.
    static const QRegularExpression skipRe(QStringLiteral(R"(\bIDENTITY\b|\bROWGUIDCOL\b|^AS\b)"), QRegularExpression::CaseInsensitiveOption);
    // The optional first group tells the three uses apart: NOT NULL, a NULL that is a default's
    // value, and a plain NULL. Without it, "int NOT NULL DEFAULT NULL" would yield a plain NULL as
    // well.
    static const QRegularExpression nullRe(QStringLiteral(R"(\b(NOT\s+|DEFAULT\s+)?NULL\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression defaultRe(QStringLiteral(R"(\bDEFAULT\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression collateRe(QStringLiteral(R"(\bCOLLATE\s+\w+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    const auto m = typeRe.match(rest);
    if (!m.hasMatch() || skipRe.match(rest).hasMatch()) return c;
    c.known = true;
    // Runs of blanks shrink to one so that a type of several words matches its key in the
    // synonyms.
    c.type = (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toLower().replace(blanks, QStringLiteral(" "));
    const QString size = m.captured(4);
    // Names the server keeps under another: the shape it reports for them.
    static const QHash<QString, QString> synonyms = {
        {QStringLiteral("integer"), QStringLiteral("int")},
        {QStringLiteral("dec"), QStringLiteral("decimal")},
        {QStringLiteral("double precision"), QStringLiteral("float")},
        {QStringLiteral("character"), QStringLiteral("char")},
        {QStringLiteral("char varying"), QStringLiteral("varchar")},
        {QStringLiteral("character varying"), QStringLiteral("varchar")},
        {QStringLiteral("national char"), QStringLiteral("nchar")},
        {QStringLiteral("national character"), QStringLiteral("nchar")},
        {QStringLiteral("national char varying"), QStringLiteral("nvarchar")},
        {QStringLiteral("national character varying"), QStringLiteral("nvarchar")},
        {QStringLiteral("nchar varying"), QStringLiteral("nvarchar")},
        {QStringLiteral("national text"), QStringLiteral("ntext")},
        {QStringLiteral("binary varying"), QStringLiteral("varbinary")},
        {QStringLiteral("rowversion"), QStringLiteral("timestamp")},
        {QStringLiteral("sysname"), QStringLiteral("nvarchar")},
    };
    // Noted before the synonym replaces the name, because sysname differs from a plain nvarchar in
    // both length and default nullability.
    const bool sysname = c.type == u"sysname";
    c.type = synonyms.value(c.type, c.type);
    // The server keeps a float of up to 24 bits as real: float(24) becomes real, while float(53)
    // and a bare float stay float.
    if (c.type == u"float" && !size.isEmpty() && size.toInt() <= 24) c.type = QStringLiteral("real");
    static const QStringList sized = {QStringLiteral("char"), QStringLiteral("varchar"), QStringLiteral("nchar"),
                                      QStringLiteral("nvarchar"), QStringLiteral("binary"), QStringLiteral("varbinary")};
    // So varchar(50) gives 50, varchar(max) gives -1 and a bare varchar gives 1, the length a
    // definition without a size means. Types outside the list keep 0, which differsFrom takes as
    // not given.
    if (sysname)
        c.length = 128;
    else if (sized.contains(c.type))
        c.length = size.isEmpty() ? 1 : size.compare(QStringLiteral("max"), Qt::CaseInsensitive) == 0 ? -1 : size.toInt();
    if (c.type == u"decimal" || c.type == u"numeric") {
        // decimal(9, 2) gives 9 and 2. Without a scale the capture is empty and converts to 0, so
        // decimal(9) gives 9 and 0.
        c.precision = size.isEmpty() ? 18 : size.toInt();
        c.scale = m.captured(6).toInt();
    }
    // Without NULL or NOT NULL a column may hold nulls, but for the two types that never do.
    bool notNull = false, null = false;
    // A NULL that follows DEFAULT sets neither flag, since it says nothing about whether the
    // column takes nulls.
    for (auto it = nullRe.globalMatch(rest); it.hasNext();) {
        const QString before = it.next().captured(1).trimmed();
        if (before.isEmpty()) null = true;
        else if (before.compare(QStringLiteral("NOT"), Qt::CaseInsensitive) == 0) notNull = true;
    }
    c.nullable = !notNull && (null || (!sysname && c.type != u"timestamp"));
    c.hasDefault = defaultRe.match(rest).hasMatch();
    // ALTER COLUMN without COLLATE would give the column the database's collation.
    const auto collation = collateRe.match(rest);
    // Takes the type as written, not its synonym, and leaves the default out, since ALTER COLUMN
    // accepts none: "[varchar] (50) NOT NULL DEFAULT (0)" becomes "[varchar] (50) NOT NULL".
    // Nullability is always spelled out, so the result does not hang on a session setting.
    c.sql = m.captured(0).trimmed() + (collation.hasMatch() ? u' ' + collation.captured(0) : QString()) +
            (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    return c;
}

// Call it on the wanted shape. A length or precision of 0 on either side means not given and is no
// difference; the scale counts only when both precisions are given. Defaults and collation are not
// compared.
bool ColumnShape::differsFrom(const ColumnShape& have) const
{
    if (!known) return false;
    if (type != have.type || nullable != have.nullable) return true;
    if (length != 0 && have.length != 0 && length != have.length) return true;
    return precision != 0 && have.precision != 0 && (precision != have.precision || scale != have.scale);
}

// The constraint's name and its written text take no part, so two equal definitions under
// different names are the same.
bool ConstraintDef::sameAs(const ConstraintDef& o) const
{
    if (kind != o.kind) return false;
    const auto same = [](const QStringList& a, const QStringList& b) {
        if (a.size() != b.size()) return false;
        // Order matters: a key on (a, b) is not the same as one on (b, a).
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].compare(b[i], Qt::CaseInsensitive) != 0) return false;
        return true;
    };
    switch (kind) {
    case Default:
        return column.compare(o.column, Qt::CaseInsensitive) == 0 && normalisedExpression(definition) == normalisedExpression(o.definition);
    case Check: return normalisedExpression(definition) == normalisedExpression(o.definition);
    case ForeignKey:
        // References written without columns name the key of the referenced table.
        return same(columns, o.columns) && refTable.compare(o.refTable, Qt::CaseInsensitive) == 0 &&
               (refColumns.isEmpty() || o.refColumns.isEmpty() || same(refColumns, o.refColumns)) &&
               onDelete.compare(o.onDelete, Qt::CaseInsensitive) == 0 && onUpdate.compare(o.onUpdate, Qt::CaseInsensitive) == 0;
    case Key: return primary == o.primary && same(columns, o.columns);
    }
    return false;
}

bool ConstraintDef::holds(const QString& col) const
{
    switch (kind) {
    case Default: return column.compare(col, Qt::CaseInsensitive) == 0;
    case Check: {
        // Escaped because a column name may hold characters that mean something in a pattern. The
        // bracketed form also finds names that end in a mark such as #, where a word boundary
        // would fail. Whole names are matched, so column a is not found in [ab] > 0.
        const QString word = QRegularExpression::escape(col);
        return QRegularExpression(QStringLiteral(R"((\[%1\])|(\b%1\b))").arg(word), QRegularExpression::CaseInsensitiveOption)
            .match(definition)
            .hasMatch();
    }
    case ForeignKey:
    case Key: return columns.contains(col, Qt::CaseInsensitive);
    }
    return false;
}

QString ConstraintDef::addSql() const
{
    // The reverse of unbracket: a closing bracket inside the name is doubled, so a]b becomes
    // [a]]b].
    const auto quoted = [](const QString& n) { return u'[' + QString(n).replace(u']', QStringLiteral("]]")) + u']'; };
    const auto list = [&](const QStringList& names) {
        QStringList q;
        for (const QString& n : names) q << quoted(n);
        return u'(' + q.join(QStringLiteral(", ")) + u')';
    };
    QString sql = name.isEmpty() ? QString() : QStringLiteral("CONSTRAINT ") + quoted(name) + u' ';
    switch (kind) {
    case Default: return sql + QStringLiteral("DEFAULT ") + definition + QStringLiteral(" FOR ") + quoted(column);
    case Check: return sql + QStringLiteral("CHECK ") + definition;
    case ForeignKey:
        // Only the table's own name is written, since refTable holds no schema.
        sql += QStringLiteral("FOREIGN KEY ") + list(columns) + QStringLiteral(" REFERENCES ") + quoted(refTable);
        if (!refColumns.isEmpty()) sql += u' ' + list(refColumns);
        // Both actions are always written, with the underscore turned back into a blank: NO_ACTION
        // gives ON DELETE NO ACTION.
        return sql + QStringLiteral(" ON DELETE ") + QString(onDelete).replace(u'_', u' ') + QStringLiteral(" ON UPDATE ") +
               QString(onUpdate).replace(u'_', u' ');
    // The written text comes first because it holds options, such as CLUSTERED, that have no
    // field; it already includes any CONSTRAINT name, so the prefix in sql is not added to it.
    case Key:
        // As written in the script, else from the catalog's fields.
        if (!text.isEmpty()) return text;
        return sql + (primary ? QStringLiteral("PRIMARY KEY ") : QStringLiteral("UNIQUE ")) + list(columns);
    }
    return text;
}

// ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [DF_a] DEFAULT (0) FOR [a], CHECK ([b] > 0)
// gives the table T, a head that ends at ADD, and two items. The outputs count only when the
// result is true: a failure may come after table, head and some items are already filled.
bool addedConstraints(const QString& statement, QString& table, QString& head, QList<ConstraintDef>& items)
{
    items.clear();
    const QList<Token> t = tokens(statement);
    if (t.size() < 4 || t[0].up() != u"ALTER" || t[1].up() != u"TABLE") return false;
    // The name is read from the text because it may span several tokens; the loop below then moves
    // i to the first token behind it.
    qsizetype pos = t[2].start;
    table = objectNameAt(statement, pos);
    qsizetype i = 2;
    while (i < t.size() && t[i].start < pos) ++i;
    if (i + 1 < t.size() && t[i].up() == u"WITH" && (t[i + 1].up() == u"CHECK" || t[i + 1].up() == u"NOCHECK")) i += 2;
    if (i >= t.size() || t[i].up() != u"ADD") return false;
    // The 3 is the length of ADD. The head keeps WITH NOCHECK, so a statement made from the head
    // and one item checks existing rows as the script asked.
    head = statement.left(t[i].start + 3);
    qsizetype from = ++i;
    int depth = 0;
    // Runs one step past the last token so that the final item, which no comma ends, goes through
    // the same branch; the end is tested first, so t[i] is not read there. Commas inside
    // parentheses, as in PRIMARY KEY ([a], [b]), do not split.
    for (; i <= t.size(); ++i) {
        if (i == t.size() || (depth == 0 && t[i].text == u",")) {
            ConstraintDef c;
            // One item that is not understood fails the whole statement, as does an empty item
            // from a doubled or trailing comma.
            if (from >= i || !parseItem(statement, t, from, i, c)) return false;
            items << c;
            from = i + 1;
            continue;
        }
        if (t[i].text == u"(") ++depth;
        else if (t[i].text == u")") --depth;
    }
    return !items.isEmpty() && depth == 0;
}

// The result is meant for comparison, not for running. Both "([a] > N'X y')" and "[a]>'X y'"
// become "a>'X y'".
QString normalisedExpression(const QString& e)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < e.size(); ++i) {
        const QChar c = e[i];
        // Inside a string everything is copied as it stands, because blanks, brackets and case
        // there are part of the value.
        if (quoted) {
            out += c;
            if (c == u'\'') quoted = false;
            continue;
        }
        if (c == u'\'') {
            // N'x' and 'x' are the same text
            if (out.endsWith(u'n') && (out.size() == 1 || !isNameChar(out[out.size() - 2]))) out.chop(1);
            quoted = true;
            out += c;
            continue;
        }
        if (c.isSpace() || c == u'(' || c == u')' || c == u'[' || c == u']') continue;
        out += c.toLower();
    }
    return out;
}

} // namespace vex_DBGenerator
