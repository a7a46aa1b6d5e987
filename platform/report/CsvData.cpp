/*
 * Reads comma-separated text into a recordset, taking the column types from a table definition.
 * The first line names the columns; each later line that is not empty is split, converted value by
 * value and added as a row. CsvLines supplies the lines, counts them for the messages and stops
 * input that exceeds the limits. Splitting works on one line at a time, so a quoted value cannot
 * contain a line break.
 */
#include "CsvData.h"
#include "ReportErrors.h"
#include "VbError.h"
#include <QDateTime>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace ReportEngine {

namespace {

constexpr int kShownChars = 60;

// Quotes may open anywhere in a value, and inside them a comma is text and a doubled quote stands
// for one. The line a,"b ""c"", d", gives three values: a, then b "c", d, then an empty one. An
// empty line gives a single empty value.
QStringList parseCsvLine(const QString& line) {
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') { cur += '"'; ++i; }
            else if (c == '"') quoted = false;
            else cur += c;
        } else if (c == '"') quoted = true;
        else if (c == ',') { out << cur; cur.clear(); }
        else cur += c;
    }
    out << cur;
    return out;
}

// The value as a message shows it: quoted, control and unprintable characters (bytes that were
// not UTF-8 included) as escapes, cut after a few dozen characters.
QString shown(const QString& text) {
    QString out = QStringLiteral("'");
    int n = 0;
    for (const QChar c : text) {
        // Counts characters of the value, not of the output, whose escapes are longer. A cut value
        // ends in dots without a closing quote.
        if (++n > kShownChars) { out += QStringLiteral("..."); break; }
        // Backslashes are escaped as well, so one in the value cannot be mistaken for the start of
        // an escape.
        if (c == u'\\' || c == u'\'') out += u'\\';
        if (c.isPrint() && c != QChar::ReplacementCharacter) out += c;
        else if (c.unicode() < 0x100) out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    if (n <= kShownChars) out += u'\'';
    return out;
}

VBA::Variant csvValue(const QString& text, ColumnType type, qint64 line) {
    // Comes before the conversions, so an empty value is Null in every type, text included.
    if (text.isEmpty()) return VBA::Variant::Null();
    bool ok = true;
    VBA::Variant v;
    switch (type) {
    case ColumnType::Integer: case ColumnType::Long: v = text.toInt(&ok); break;
    case ColumnType::Number: {
        const double d = text.toDouble(&ok);
        ok = ok && std::isfinite(d);
        v = d;
        break;
    }
    case ColumnType::Currency:
        // Its own refusal (no text, or an overflow) becomes ours, which shows the value.
        try {
            v = VBA::Currency::fromInvariant(text);
        } catch (const VBA::Error&) {
            ok = false;
        }
        break;
    case ColumnType::Boolean: v = text == "true" || text == "1"; break;
    case ColumnType::Date: case ColumnType::DateTime: case ColumnType::Time: {
        // All three types take the same ISO forms, such as 2024-03-05T10:30:00, and text that is
        // neither a date-time nor a date is refused.
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (dt.isValid()) v = VBA::Date::fromQDateTime(dt);
        else if (d.isValid()) v = VBA::Date::fromQDate(d);
        else ok = false;
        break;
    }
    default: v = text;
    }
    if (!ok)
        VBA::Raise(VBA::errTypeMismatch, {}, QStringLiteral("valor %1 inválido na linha %2 do ficheiro de dados").arg(shown(text)).arg(line));
    return v;
}

ADODB::DataTypeEnum adoType(ColumnType t) {
    switch (t) {
    case ColumnType::Integer: return ADODB::adSmallInt;
    case ColumnType::Long: return ADODB::adInteger;
    case ColumnType::Number: return ADODB::adDouble;
    case ColumnType::Currency: return ADODB::adCurrency;
    case ColumnType::Boolean: return ADODB::adBoolean;
    case ColumnType::Date: return ADODB::adDBDate;
    case ColumnType::DateTime: return ADODB::adDate;
    case ColumnType::Time: return ADODB::adDBTime;
    case ColumnType::Memo: return ADODB::adLongVarWChar;
    case ColumnType::Binary: return ADODB::adLongVarBinary;
    default: return ADODB::adVarWChar;
    }
}

// The lines of a data file and their values, within CsvLimits.
class CsvLines {
public:
    explicit CsvLines(QIODevice& device) : m_in(&device) {}
    bool atEnd() const { return m_in.atEnd(); }
    QString next() {
        // Asks for one character more than allowed: a line exactly at the limit passes, and a
        // longer one is noticed without reading all of it.
        QString line = m_in.readLine(CsvLimits::MaxLineChars + 1);
        ++m_line;
        if (line.size() > CsvLimits::MaxLineChars)
            raise(errData, QStringLiteral("linha %1 do ficheiro de dados com mais de %2 caracteres").arg(m_line).arg(CsvLimits::MaxLineChars));
        // The extra 1 stands for the line break, so a long run of empty lines also reaches the
        // limit.
        m_chars += line.size() + 1;
        if (m_chars > CsvLimits::MaxChars)
            raise(errData, QStringLiteral("ficheiro de dados com mais de %1 caracteres").arg(CsvLimits::MaxChars));
        return line;
    }
    qint64 line() const { return m_line; }
    // The values of the line last read.
    QStringList values(const QString& line) const {
        QStringList out = parseCsvLine(line);
        for (const QString& v : out)
            if (v.size() > CsvLimits::MaxValueChars)
                raise(errData, QStringLiteral("valor com mais de %1 caracteres na linha %2 do ficheiro de dados").arg(CsvLimits::MaxValueChars).arg(m_line));
        return out;
    }

private:
    QTextStream m_in;
    qint64 m_line = 0, m_chars = 0;
};

} // namespace

ADODB::RecordsetPtr readCsvData(const TableDef& table, QIODevice& device) {
    CsvLines in(device);
    // An empty file gives one empty column name, which the check below refuses.
    const QStringList header = in.values(in.next());
    if (header.size() > CsvLimits::MaxColumns)
        raise(errData, QStringLiteral("ficheiro de dados com mais de %1 colunas").arg(CsvLimits::MaxColumns));
    std::vector<ColumnType> types;
    ADODB::RecordsetPtr rs = ADODB::Recordset::create();
    // Every column takes Null: an empty value is one.
    for (const QString& name : header) {
        // Named in later messages: only printable names.
        if (name.isEmpty() || !std::all_of(name.begin(), name.end(), [](QChar c) { return c.isPrint() && c != QChar::ReplacementCharacter; }))
            VBA::Raise(VBA::errTypeMismatch, {}, QStringLiteral("nome de campo %1 inválido no ficheiro de dados").arg(shown(name)));
        // A column the table does not define is still read, as text of up to 255 characters.
        const int fi = table.fieldIndex(name);
        const auto type = fi >= 0 ? table.fields[fi].type : ColumnType::String;
        const int size = fi >= 0 && table.fields[fi].size > 0 ? table.fields[fi].size : 255;
        types.push_back(type);
        rs->Fields()->Append(name, adoType(type), type == ColumnType::String ? size : 0,
                             ADODB::adFldIsNullable | ADODB::adFldMayBeNull);
    }
    rs->Open();
    int rows = 0;
    while (!in.atEnd()) {
        const QString line = in.next();
        // Skipped lines still count in the line numbers of messages, but not towards the row
        // limit.
        if (line.isEmpty()) continue;
        const QStringList cells = in.values(line);
        if (++rows > CsvLimits::MaxRows)
            raise(errData, QStringLiteral("ficheiro de dados com mais de %1 linhas").arg(CsvLimits::MaxRows));
        VBA::VariantArray values;
        // The values must match the header in number: with three columns, the line a,b gives a, b
        // and Null, and a fourth value is dropped.
        for (int c = 0; c < header.size(); ++c) values.append(csvValue(c < cells.size() ? cells[c] : QString(), types[size_t(c)], in.line()));
        rs->AddNew(header, values);
    }
    // Adding rows leaves the last one current, so the reader is put back at the start; an empty
    // recordset has no first row to move to.
    if (rs->RecordCount() > 0) rs->MoveFirst();
    return rs;
}

} // namespace ReportEngine
