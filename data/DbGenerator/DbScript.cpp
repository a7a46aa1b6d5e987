#include "DbScript.h"
#include "AtomicFile.h"
#include "Text1252.h"
#include "VbError.h"
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace vex_DBGenerator {

namespace {

const QString kSource = QStringLiteral("DbScript");
const QString kCrLf = QStringLiteral("\r\n");
const QString kDbo = QStringLiteral("[dbo].");

// Lines of the text, cleaned, one at a time. A line is a view of the text itself unless cleaning
// changed a character inside it; it holds until the next line is read.
class LineReader {
public:
    explicit LineReader(const QString& text) : m_text(text) {}

    bool next(QStringView& line)
    {
        const qsizetype n = m_text.size();
        if (m_pos >= n) return false;
        const QChar* s = m_text.constData();
        qsizetype end = m_pos;
        bool control = false;   // a control character other than the line's end
        for (; end < n; ++end) {
            const char16_t c = s[end].unicode();
            if (c < 0x20) {
                if (c == u'\r' || c == u'\n') break;
                control = true;
            }
        }
        if (end - m_pos > DbScript::MaxLine) VBA::Raise(VBA::errOverflow, kSource);
        line = clean(QStringView(s + m_pos, end - m_pos), control);
        m_pos = end;
        if (m_pos < n && s[m_pos] == u'\r') {
            ++m_pos;
            if (m_pos < n && s[m_pos] == u'\n') ++m_pos;
        } else if (m_pos < n) {
            ++m_pos;   // a bare LF
        }
        return true;
    }

private:
    // Control characters become blanks; blanks at either end go.
    QStringView clean(QStringView raw, bool control)
    {
        qsizetype b = 0, e = raw.size();
        while (b < e && raw[b].unicode() <= 0x20) ++b;
        while (e > b && raw[e - 1].unicode() <= 0x20) --e;
        raw = raw.mid(b, e - b);
        if (!control) return raw;
        m_cleaned = raw.toString();
        for (QChar& c : m_cleaned)
            if (c.unicode() < 0x20) c = u' ';
        return m_cleaned;
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    QString m_cleaned;
};

enum class Kind { Table, Procedure, AlterTable, ExtendedProperty, Index };

bool takePrefix(QStringView& s, QLatin1StringView prefix)
{
    if (!s.startsWith(prefix)) return false;
    s = s.mid(prefix.size());
    while (!s.isEmpty() && s.front() == u' ') s = s.mid(1);
    return true;
}

// The kind of statement a cleaned first line opens, with the text behind its keywords (`rest`)
// and, for an index, the words between CREATE and INDEX.
bool sortLine(QStringView line, Kind& kind, QString& rest, QString& qualifier)
{
    QStringView s = line;
    if (takePrefix(s, QLatin1StringView("CREATE"))) {
        if (takePrefix(s, QLatin1StringView("TABLE"))) kind = Kind::Table;
        else if (takePrefix(s, QLatin1StringView("PROCEDURE"))) kind = Kind::Procedure;
        else {
            // The plain form and the generator's qualified forms of an index.
            QStringList words;
            if (takePrefix(s, QLatin1StringView("UNIQUE "))) words << QStringLiteral("UNIQUE");
            if (takePrefix(s, QLatin1StringView("CLUSTERED "))) words << QStringLiteral("CLUSTERED");
            else if (takePrefix(s, QLatin1StringView("NONCLUSTERED "))) words << QStringLiteral("NONCLUSTERED");
            if (!takePrefix(s, QLatin1StringView("INDEX"))) return false;
            kind = Kind::Index;
            qualifier = words.join(u' ');
        }
    } else if (takePrefix(s, QLatin1StringView("ALTER"))) {
        if (!takePrefix(s, QLatin1StringView("TABLE"))) return false;
        kind = Kind::AlterTable;
    } else if (s.size() >= 4 && s.left(4).compare(QLatin1StringView("EXEC"), Qt::CaseInsensitive) == 0) {
        s = s.mid(std::min<qsizetype>(5, s.size()));
        while (!s.isEmpty() && s.front() == u' ') s = s.mid(1);
        if (!takePrefix(s, QLatin1StringView("sp_addextendedproperty")) &&
            !takePrefix(s, QLatin1StringView("sys.sp_addextendedproperty")))
            return false;
        kind = Kind::ExtendedProperty;
    } else {
        return false;
    }
    rest = s.toString();
    return true;
}

// A generator's guard line, "if exists (...)" or "if not exists (...)" whole on one line, that
// makes the statement on the next line conditional.
bool isGuard(QStringView line)
{
    if (line.size() < 2 || (line[0] != u'I' && line[0] != u'i') || (line[1] != u'F' && line[1] != u'f')) return false;
    static const QRegularExpression re(QStringLiteral(R"(^IF\s+(NOT\s+)?EXISTS\s*\()"), QRegularExpression::CaseInsensitiveOption);
    if (!re.match(line).hasMatch()) return false;
    int depth = 0;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == u'\'') quoted = !quoted;
        else if (!quoted && c == u'(') ++depth;
        else if (!quoted && c == u')' && --depth < 0) return false;
    }
    return depth == 0 && !quoted && line.endsWith(u')');
}

// "[name]" up to the first "]" (empty when there is none).
QString nameOf(const QString& r)
{
    const qsizetype close = r.indexOf(u']');
    return close < 0 ? QString() : r.left(close + 1);
}

QString trimEnd(QString s)
{
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == u' ') --e;
    s.truncate(e);
    return s;
}

// Appends to `out` the lines up to the next "GO" line (dropped), each followed by `sep`.
void bodyLines(LineReader& lines, QStringView sep, QString& out)
{
    QStringView line;
    while (lines.next(line)) {
        if (line == QLatin1StringView("GO")) break;
        out += line;
        out += sep;
    }
}

// Drops the END line that closes a guard's block (the last line of the body, which starts at
// `from` in `text`).
void dropBlockEnd(QString& text, qsizetype from, QStringView sep)
{
    const QStringView body = QStringView(text).mid(from);
    const qsizetype endSize = 3 + sep.size();
    const auto isEnd = [&](QStringView tail) {
        return tail.size() == endSize && tail.startsWith(QLatin1StringView("END"), Qt::CaseInsensitive) && tail.endsWith(sep);
    };
    if (body.size() == endSize ? isEnd(body)
                               : body.size() >= endSize + sep.size() && isEnd(body.right(endSize)) &&
                                     body.chopped(endSize).endsWith(sep))
        text.chop(endSize);
}

} // namespace

oProcPtr colProcs::Add(const QString& Nome, const QString& Parametros, const QString& Comando, const QString& sKey)
{
    if (!sKey.isEmpty() && indexOfKey(sKey) >= 0) VBA::Raise(VBA::errKeyAlreadyAssociated, kSource);
    auto p = std::make_shared<oProc>();
    p->setNome(Nome);
    p->setParametros(Parametros);
    p->setComando(Comando);
    m_items.append(p);
    m_keys.append(sKey);
    return p;
}

int colProcs::indexOfKey(const QString& key) const
{
    for (int i = 0; i < m_keys.size(); ++i)
        if (!m_keys[i].isEmpty() && m_keys[i].compare(key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

oProcPtr colProcs::Item(int index) const
{
    if (index < 1 || index > m_items.size()) VBA::Raise(VBA::errInvalidProcedureCall, kSource);
    return m_items[index - 1];
}

oProcPtr colProcs::Item(const QString& key) const
{
    const int i = indexOfKey(key);
    if (i < 0) VBA::Raise(VBA::errInvalidProcedureCall, kSource);
    return m_items[i];
}

void colProcs::Remove(int index)
{
    if (index < 1 || index > m_items.size()) VBA::Raise(VBA::errInvalidProcedureCall, kSource);
    m_items.removeAt(index - 1);
    m_keys.removeAt(index - 1);
}

void colProcs::Remove(const QString& key)
{
    const int i = indexOfKey(key);
    if (i < 0) VBA::Raise(VBA::errInvalidProcedureCall, kSource);
    m_items.removeAt(i);
    m_keys.removeAt(i);
}

QString DbScript::decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return d.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    return VBA::Cp1252::decode(bytes);
}

void DbScript::newLists()
{
    m_procedures = std::make_shared<colProcs>();
    m_alterTables = std::make_shared<colProcs>();
    m_index = std::make_shared<colProcs>();
    m_tabelas = std::make_shared<colProcs>();
}

void DbScript::Load(const QString& sNome, ADODB::ConnectionPtr oConn)
{
    newLists();
    m_conn = std::move(oConn);
    QFile f(sNome);
    if (!f.exists()) VBA::Raise(VBA::errFileNotFound, kSource);
    if (!VBA::isRegularFile(sNome)) VBA::Raise(75, kSource, QStringLiteral("Path/File access error"));
    if (!f.open(QIODevice::ReadOnly)) VBA::Raise(VBA::errPermissionDenied, kSource);
    if (f.size() > MaxFileBytes) VBA::Raise(VBA::errOutOfMemory, kSource);
    // Read by the file's size (a read of the largest size allowed would reserve that much), then
    // what a file still growing has added, up to the limit.
    QByteArray bytes = f.read(f.size());
    while (bytes.size() <= MaxFileBytes) {
        const QByteArray more = f.read(qMin<qint64>(64 * 1024, MaxFileBytes + 1 - bytes.size()));
        if (more.isEmpty()) break;
        bytes += more;
    }
    if (bytes.size() > MaxFileBytes) VBA::Raise(VBA::errOutOfMemory, kSource);
    LoadBytes(bytes);
}

void DbScript::LoadBytes(const QByteArray& bytes)
{
    newLists();
    const QString text = decode(bytes);
    LineReader lines(text);
    QStringView line;
    QString r, qualifier, guard;
    bool block = false;   // the guard opened a BEGIN ... END block (its END closes the batch's text)
    Kind kind;
    while (lines.next(line)) {
        // A guard holds for the statement that opens on the very next line only, or on the line
        // after its BEGIN.
        QString condition = std::exchange(guard, QString());
        const bool inBlock = std::exchange(block, false);
        if (!sortLine(line, kind, r, qualifier)) {
            if (isGuard(line)) {
                guard = line.toString();
            } else if (!condition.isEmpty() && !inBlock && line.compare(QLatin1StringView("BEGIN"), Qt::CaseInsensitive) == 0) {
                guard = condition;
                block = true;
            }
            continue;
        }
        if (inBlock) condition += kCrLf + QStringLiteral("BEGIN");
        // A table is brought to the script whether it exists or not, and a procedure is dropped
        // and made again (the server takes it only as the first statement of its batch): their
        // guards add nothing, and the END of a block around them goes too.
        const bool dropEnd = inBlock && (kind == Kind::Table || kind == Kind::Procedure);
        if (kind == Kind::Table || kind == Kind::Procedure) condition.clear();
        if (!condition.isEmpty()) condition += kCrLf;
        switch (kind) {
        case Kind::Table:
        case Kind::Procedure:
        case Kind::AlterTable: {
            r.remove(kDbo);
            const QString n = nameOf(r);
            QString cmd = condition;
            cmd += kind == Kind::Table       ? QStringLiteral("CREATE TABLE ")
                   : kind == Kind::Procedure ? QStringLiteral("CREATE PROCEDURE ")
                                             : QStringLiteral("ALTER TABLE ");
            cmd += n + trimEnd(r.mid(n.size()));
            // A procedure's header line and its next line stay apart ("sp_X" + "AS").
            if (kind != Kind::Table) cmd += kCrLf;
            const qsizetype bodyFrom = cmd.size();
            bodyLines(lines, kCrLf, cmd);
            if (dropEnd) dropBlockEnd(cmd, bodyFrom, kCrLf);
            colProcs& list = kind == Kind::Table ? *m_tabelas : kind == Kind::Procedure ? *m_procedures : *m_alterTables;
            list.Add(n, {}, cmd);
            break;
        }
        case Kind::ExtendedProperty: {
            r.remove(kDbo);
            QString cmd = condition + QStringLiteral("exec sp_addextendedproperty ");
            if (r != QLatin1StringView("GO")) {
                cmd += r + kCrLf;
                bodyLines(lines, kCrLf, cmd);
            }
            m_procedures->Add({}, {}, cmd);
            break;
        }
        case Kind::Index: {
            const QString n = nameOf(r);
            QString cmd = condition + QStringLiteral("CREATE ");
            if (!qualifier.isEmpty()) cmd += qualifier + u' ';
            cmd += QStringLiteral("INDEX ") + n;
            // A first line that is itself "GO" ends the statement there.
            if (r != QLatin1StringView("GO")) {
                cmd += r.mid(n.size()) + u' ';
                bodyLines(lines, u" ", cmd);
            }
            m_index->Add(n, {}, cmd);
            break;
        }
        }
    }
}

void DbScript::Unload()
{
    m_procedures.reset();
    m_alterTables.reset();
    m_index.reset();
    m_tabelas.reset();
    m_conn.reset();
}

} // namespace vex_DBGenerator
