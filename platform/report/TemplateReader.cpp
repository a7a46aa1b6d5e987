// Reading of ".rpt" templates: JSON to ReportDef, with every complaint naming file and place.
#include "Template.h"
#include "AtomicFile.h"
#include "FieldDefFile.h"
#include "ReportErrors.h"
#include "DateTime.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace ReportEngine {

// ---- names of types -------------------------------------------------------------------------

namespace {
// One row of a lookup table. nameIn and valueIn are templates that reach the members as `type` and
// `name`, so another enum can use them if its row struct has these two members.
struct ColumnTypeName { ColumnType type; const char* name; };
constexpr ColumnTypeName kColumnTypes[] = {
    {ColumnType::String, "String"}, {ColumnType::Memo, "Memo"}, {ColumnType::Integer, "Integer"},
    {ColumnType::Long, "Long"}, {ColumnType::Number, "Number"}, {ColumnType::Currency, "Currency"},
    {ColumnType::Boolean, "Boolean"}, {ColumnType::Date, "Date"}, {ColumnType::DateTime, "DateTime"},
    {ColumnType::Time, "Time"}, {ColumnType::Binary, "Binary"},
};
struct ValueTypeName { ValueType type; const char* name; };
// Besides the two name lookups, readParameters walks this table to match a type given as a number,
// so a value type left out here could be written neither by name nor by code.
constexpr ValueTypeName kValueTypes[] = {
    {ValueType::Number, "number"}, {ValueType::Currency, "currency"}, {ValueType::Boolean, "boolean"},
    {ValueType::Date, "date"}, {ValueType::Time, "time"}, {ValueType::String, "string"},
    {ValueType::DateTime, "datetime"},
};

// Linear search for the first row with this value. A value without a row gives a null string, not
// an error.
template <class Table, class T> QString nameIn(const Table& table, T value) {
    for (const auto& entry : table)
        if (entry.type == value) return QString::fromLatin1(entry.name);
    return {};
}
// Matches without regard to case. On failure *value is left untouched, so the caller keeps
// whatever it had there and must look at the result to tell a match from a miss.
template <class Table, class T> bool valueIn(const Table& table, const QString& name, T* value) {
    for (const auto& entry : table) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            *value = entry.type;
            return true;
        }
    }
    return false;
}
} // namespace

QString columnTypeName(ColumnType t) { return nameIn(kColumnTypes, t); }
bool columnTypeFromName(const QString& name, ColumnType* t) { return valueIn(kColumnTypes, name, t); }

// Several codes fold into one column type, and a code with no case of its own reads as String, so
// an unfamiliar data type gives a text column and not an error.
ColumnType columnTypeFromAdo(int adoType) {
    switch (adoType) {
    case 2: case 16: case 17: return ColumnType::Integer;                  // small/tiny int
    case 3: case 18: return ColumnType::Long;                              // int, unsigned small
    case 4: case 5: case 14: case 19: case 20: case 21: case 131: case 139: return ColumnType::Number;
    case 6: return ColumnType::Currency;
    case 11: return ColumnType::Boolean;
    case 133: return ColumnType::Date;
    case 7: case 135: case 64: return ColumnType::DateTime;
    case 134: return ColumnType::Time;
    case 128: case 204: case 205: return ColumnType::Binary;
    case 201: case 203: return ColumnType::Memo;
    default: return ColumnType::String;
    }
}

QString valueTypeName(ValueType t) { return nameIn(kValueTypes, t); }
bool valueTypeFromName(const QString& name, ValueType* t) { return valueIn(kValueTypes, name, t); }

// The VBA conversion functions do the work and their errors pass straight to the caller. Date and
// Time then drop the half of the serial that does not belong to the type. Unlike Reader::valueOf,
// which demands the matching JSON type, this accepts whatever the conversions accept.
VBA::Variant convertToValueType(const VBA::Variant& v, ValueType t) {
    switch (t) {
    case ValueType::Number: return VBA::CDbl(v);
    case ValueType::Currency: return VBA::CCur(v);
    case ValueType::Boolean: return VBA::CBool(v);
    case ValueType::Date: return dateOnly(VBA::CDate(v));
    case ValueType::Time: {
        const VBA::Date d = VBA::CDate(v);
        // The time is the fraction of the serial without its sign, because in negative serials the
        // fraction still counts forward from midnight. 45000.75 gives 0.75 (18:00), and -1.25
        // gives 0.25 (06:00), not -0.25.
        return VBA::Date{std::fabs(d.serial - std::trunc(d.serial))};
    }
    case ValueType::DateTime: return VBA::CDate(v);
    case ValueType::String: return VBA::CStr(v);
    }
    // Reached only by a number cast to ValueType that is none of its enumerators; the value then
    // goes back unconverted.
    return v;
}

// Cuts toward zero instead of rounding down, since the whole part alone names the day in negative
// serials too: -1.25 belongs to day -1, while floor would give -2.
VBA::Date dateOnly(VBA::Date d) { return VBA::Date{std::trunc(d.serial)}; }

// Takes the short and the long spellings, in any case: "avg" and "Average" both give Avg. *op is
// not written when the name is unknown.
bool summaryOpFromName(const QString& name, SummaryOp* op) {
    static const std::pair<const char*, SummaryOp> names[] = {
        {"sum", SummaryOp::Sum}, {"count", SummaryOp::Count}, {"avg", SummaryOp::Avg},
        {"average", SummaryOp::Avg}, {"min", SummaryOp::Min}, {"minimum", SummaryOp::Min},
        {"max", SummaryOp::Max}, {"maximum", SummaryOp::Max},
    };
    for (const auto& [n, o] : names) {
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
            *op = o;
            return true;
        }
    }
    return false;
}

// Linear search that returns the first match. Reader::readTables also calls it on the half-built
// list to refuse a repeated field, and linkEnd calls it to resolve link ends.
int TableDef::fieldIndex(const QString& n) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(n, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Both kind and group must match: group areas are numbered from 1 and the others carry 0. The
// pointer goes into `areas`, so it lasts only until that list changes. In a template that was
// read, the areas without a group are found even when the file leaves them out, because readBody
// adds them empty.
const AreaDef* ReportDef::area(AreaKind kind, int group) const {
    for (const auto& a : areas)
        if (a.kind == kind && a.group == group) return &a;
    return nullptr;
}

// ---- the reader ------------------------------------------------------------------------------

namespace {

// Walks the JSON tree from top to bottom and fills a ReportDef. Each helper receives a value
// together with its place, a path such as "tables[0].name", so that a complaint can point at it.
// The first problem raises an error and ends the reading. The default connection and the current
// font are kept as state, because tables, objects and subreports deeper in the tree inherit them.
class Reader {
public:
    // m_dir is worked out from m_file, not from `file`, which has been moved from by then. This
    // relies on m_file being declared before m_dir, as members are initialised in declaration
    // order.
    explicit Reader(QString file) : m_file(std::move(file)), m_dir(QFileInfo(m_file).absolutePath()) {}

    // Reads what only a main report may have (format, version, page, export) and leaves the rest
    // to readBody, which subreports share.
    std::shared_ptr<ReportDef> readMain(const QJsonObject& root) {
        checkKeys(root, {"format", "version", "summary", "page", "font", "connection", "tables", "links",
                         "parameters", "selection", "formulas", "sort", "groups", "summaries", "sections",
                         "export"}, {});
        // The format key may be missing, but if present it must match exactly. A value that is not
        // text fails too, as toString() gives an empty string for it.
        if (root.contains("format") && root.value("format").toString() != "veltrix-report")
            fail("format", QStringLiteral("formato desconhecido '%1' (esperado 'veltrix-report')")
                               .arg(root.value("format").toVariant().toString()));
        if (!root.contains("version")) fail({}, QStringLiteral("falta a versão do formato ('version')"));
        // The version is required and checked before the contents are read, so a template of a
        // later format is reported by its version and not by the first new value inside it. New
        // top-level keys are still caught earlier, by checkKeys.
        const int version = intOf(root.value("version"), "version");
        if (version < 1 || version > TemplateVersion)
            fail("version", QStringLiteral("versão %1 do formato não suportada (esta versão lê até %2)")
                                .arg(version).arg(TemplateVersion));
        auto def = std::make_shared<ReportDef>();
        def->file = m_file;
        def->name = QFileInfo(m_file).fileName();
        // Must come before readBody: readTables copies this connection into each table that has
        // none of its own, and a later assignment would not reach those copies.
        if (root.contains("connection")) m_defaultConnection = connectionOf(root.value("connection"), "connection");
        readBody(*def, root, {});
        if (root.contains("page")) readPage(def->page, root.value("page"), "page");
        if (root.contains("export")) readExport(def->exportDefaults, root.value("export"), "export");
        return def;
    }

private:
    QString m_file;
    QString m_dir;
    // Connection given to tables without their own. Its kind is None until a "connection" key sets
    // it, and a subreport can replace it for the length of its own body.
    ConnectionDef m_defaultConnection;

    // Being noreturn, it lets callers carry on without an else or a return, as linkEnd does on its
    // last line. The message reads "file: place: message", and the place is left out when empty.
    [[noreturn]] void fail(const QString& place, const QString& message) const {
        raise(errTemplateInvalid, place.isEmpty() ? QStringLiteral("%1: %2").arg(m_file, message)
                                                  : QStringLiteral("%1: %2: %3").arg(m_file, place, message));
    }

    // The two overloads build the places used in messages. Starting from an empty base, "tables",
    // then 0, then "name" gives "tables[0].name"; an empty base adds no leading dot.
    static QString at(const QString& base, const QString& key) { return base.isEmpty() ? key : base + '.' + key; }
    static QString at(const QString& base, int index) { return QStringLiteral("%1[%2]").arg(base, QString::number(index)); }

    // Refuses a key that is not in the list, comparing case exactly. Without this a misspelt
    // optional key would be ignored and its default used with no notice.
    void checkKeys(const QJsonObject& o, std::initializer_list<const char*> allowed, const QString& place) const {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool ok = false;
            for (const char* k : allowed) ok = ok || it.key() == QLatin1String(k);
            if (!ok) fail(place, QStringLiteral("chave desconhecida '%1'").arg(it.key()));
        }
    }

    // A missing key arrives here as an undefined value and fails like a wrong type, so callers
    // test contains() first wherever a key is optional or deserves a clearer message.
    QJsonObject objectOf(const QJsonValue& v, const QString& place) const {
        if (!v.isObject()) fail(place, QStringLiteral("esperava-se um objeto"));
        return v.toObject();
    }
    QJsonArray arrayOf(const QJsonValue& v, const QString& place) const {
        if (!v.isArray()) fail(place, QStringLiteral("esperava-se uma lista"));
        return v.toArray();
    }
    QString stringOf(const QJsonValue& v, const QString& place) const {
        if (!v.isString()) fail(place, QStringLiteral("esperava-se um texto"));
        return v.toString();
    }
    // JSON has one number type, so whole numbers are picked out here: 20 and 20.0 pass, 20.5
    // fails. The range check comes before the cast because converting a double outside the range
    // of int is undefined behaviour; -2147483648 is refused along with the values beyond it.
    int intOf(const QJsonValue& v, const QString& place) const {
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || d != std::floor(d) || std::fabs(d) > 2147483647.0)
            fail(place, QStringLiteral("esperava-se um número inteiro"));
        return int(d);
    }
    double numberOf(const QJsonValue& v, const QString& place) const {
        if (!v.isDouble()) fail(place, QStringLiteral("esperava-se um número"));
        return v.toDouble();
    }
    bool boolOf(const QJsonValue& v, const QString& place) const {
        if (!v.isBool()) fail(place, QStringLiteral("esperava-se true ou false"));
        return v.toBool();
    }
    // Gives `def`, unchecked, when the key is missing. A key that is present must hold a whole
    // number, and one of zero or more unless nonNegative is false. Also used for plain counts,
    // such as the size of a field.
    int twipsOf(const QJsonObject& o, const char* key, const QString& place, int def = 0, bool nonNegative = true) const {
        if (!o.contains(key)) return def;
        const int v = intOf(o.value(key), at(place, key));
        if (nonNegative && v < 0) fail(at(place, key), QStringLiteral("o valor não pode ser negativo"));
        return v;
    }
    // Only a missing key takes the default. A key with the value null counts as present and fails
    // in stringOf; boolKey works the same way.
    QString stringKey(const QJsonObject& o, const char* key, const QString& place, const QString& def = {}) const {
        return o.contains(key) ? stringOf(o.value(key), at(place, key)) : def;
    }
    bool boolKey(const QJsonObject& o, const char* key, const QString& place, bool def = false) const {
        return o.contains(key) ? boolOf(o.value(key), at(place, key)) : def;
    }
    QColor colorOf(const QJsonValue& v, const QString& place) const {
        const QString s = stringOf(v, place);
        // The pattern is narrower than what QColor accepts: QColor would also take names such as
        // "red" and short forms such as "#F00".
        static const QRegularExpression re(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!re.match(s).hasMatch()) fail(place, QStringLiteral("cor inválida '%1' (esperado #RRGGBB)").arg(s));
        return QColor(s);
    }
    // Makes a relative name start from the template's folder, not from the process's current
    // directory. With the template in /maps, "img\logo.png" becomes "/maps/img/logo.png". Whether
    // the file exists is not checked here.
    QString pathOf(const QJsonValue& v, const QString& place) const {
        QString s = stringOf(v, place);
        s.replace('\\', '/');
        // Empty stays empty and means that no file was given; joined to the folder it would become
        // the path of the folder itself.
        if (s.isEmpty()) return s;
        return QDir::isAbsolutePath(s) ? s : QDir(m_dir).filePath(s);
    }

    // Fills what main reports and subreports have in common; `base` is the place of the body,
    // empty for the main report. The order matters: the font before the sections whose objects
    // copy it, tables before links, and groups before the area list is put together. It leaves
    // m_font changed, so the caller that reads a subreport has to restore it.
    void readBody(ReportDef& def, const QJsonObject& root, const QString& base) {
        if (root.contains("summary")) {
            const QString p = at(base, "summary");
            const QJsonObject s = objectOf(root.value("summary"), p);
            checkKeys(s, {"title", "author", "comments", "subject"}, p);
            def.summary.title = stringKey(s, "title", p);
            def.summary.author = stringKey(s, "author", p);
            def.summary.comments = stringKey(s, "comments", p);
            def.summary.subject = stringKey(s, "subject", p);
        }
        // The current font is the base, so a subreport that gives only a size keeps the family,
        // style and color of the report around it.
        if (root.contains("font")) m_font = fontOf(root.value("font"), at(base, "font"), m_font);
        def.defaultFont = m_font;
        // Tables go first because each link end is looked up in def.tables.
        readTables(def, root, base);
        readLinks(def, root, base);
        readParameters(def, root, base);
        // Kept as text. Formula texts, here and in the fields below, are not parsed while reading;
        // definitions that carry a `place` keep it so that a later complaint can still point into
        // the template.
        def.selection = stringKey(root, "selection", base);
        if (root.contains("formulas")) {
            const QString p = at(base, "formulas");
            const QJsonObject f = objectOf(root.value("formulas"), p);
            // QJsonObject keeps its keys sorted, so formulas come out in key order and not in the
            // order of the file.
            for (auto it = f.begin(); it != f.end(); ++it) {
                // Braces are refused because a formula is referenced as {@Name}, where a brace
                // inside the name would break the reference. The plus sign refuses an empty name.
                static const QRegularExpression nameRe(QStringLiteral("^[^{}]+$"));
                if (!nameRe.match(it.key()).hasMatch()) fail(p, QStringLiteral("nome de fórmula inválido '%1'").arg(it.key()));
                def.formulas.append({it.key(), stringOf(it.value(), at(p, it.key())), at(p, it.key())});
            }
        }
        if (root.contains("sort")) {
            const QString p = at(base, "sort");
            const QJsonArray a = arrayOf(root.value("sort"), p);
            // The entries keep the order of the list.
            for (int i = 0; i < a.size(); ++i) {
                const QString q = at(p, i);
                const QJsonObject s = objectOf(a[i], q);
                checkKeys(s, {"field", "descending"}, q);
                if (!s.contains("field")) fail(q, QStringLiteral("falta o campo de ordenação ('field')"));
                def.sort.append({stringOf(s.value("field"), at(q, "field")), boolKey(s, "descending", q), at(q, "field")});
            }
        }
        // Level 0 stands for the whole report. Group summaries are read further down with their
        // group's number and join the same list.
        if (root.contains("summaries")) readSummaries(def, root.value("summaries"), at(base, "summaries"), 0);

        // Areas in print order; group areas come from the groups list.
        QJsonObject sections;
        const QString sp = at(base, "sections");
        if (root.contains("sections")) {
            sections = objectOf(root.value("sections"), sp);
            // Group headers and footers are not accepted here, since they are written inside the
            // entries of "groups".
            checkKeys(sections, {"reportHeader", "pageHeader", "details", "reportFooter", "pageFooter"}, sp);
        }
        // Collected apart because the group list gives header and footer together, while the print
        // order puts the details between them. Headers are appended and footers prepended, so two
        // groups give RH, PH, GH1, GH2, D, GF2, GF1, RF, PF.
        QList<AreaDef> headers, footers;
        if (root.contains("groups")) {
            const QString p = at(base, "groups");
            const QJsonArray a = arrayOf(root.value("groups"), p);
            for (int i = 0; i < a.size(); ++i) {
                const QString q = at(p, i);
                const QJsonObject g = objectOf(a[i], q);
                checkKeys(g, {"field", "descending", "repeatHeader", "header", "footer", "summaries"}, q);
                if (!g.contains("field")) fail(q, QStringLiteral("falta o campo do grupo ('field')"));
                GroupDef gd;
                gd.field = stringOf(g.value("field"), at(q, "field"));
                gd.descending = boolKey(g, "descending", q);
                gd.repeatHeader = boolKey(g, "repeatHeader", q);
                gd.place = at(q, "field");
                def.groups.append(gd);
                // Groups are numbered from 1, because 0 means "no group" in AreaDef and "whole
                // report" in SummaryDef. The entry groups[0] therefore gets areas and summaries
                // with number 1.
                const int n = i + 1;
                // A group without a "header" or "footer" key still gets both areas, empty, so
                // headers and footers stay paired.
                headers.append(areaOf(AreaKind::GroupHeader, n, g.value("header"), at(q, "header")));
                footers.prepend(areaOf(AreaKind::GroupFooter, n, g.value("footer"), at(q, "footer")));
                if (g.contains("summaries")) readSummaries(def, g.value("summaries"), at(q, "summaries"), n);
            }
        }
        def.areas.append(areaOf(AreaKind::ReportHeader, 0, sections.value("reportHeader"), at(sp, "reportHeader")));
        def.areas.append(areaOf(AreaKind::PageHeader, 0, sections.value("pageHeader"), at(sp, "pageHeader")));
        def.areas.append(headers);
        def.areas.append(areaOf(AreaKind::Details, 0, sections.value("details"), at(sp, "details")));
        def.areas.append(footers);
        def.areas.append(areaOf(AreaKind::ReportFooter, 0, sections.value("reportFooter"), at(sp, "reportFooter")));
        def.areas.append(areaOf(AreaKind::PageFooter, 0, sections.value("pageFooter"), at(sp, "pageFooter")));
        // Comes last because the default names depend on the group number and on how many sections
        // each area ended up with.
        nameSections(def);
    }

    // Adds the summaries of one list to def.summaries with the given level: 0 for the report, or
    // the group's number counted from 1.
    void readSummaries(ReportDef& def, const QJsonValue& v, const QString& p, int level) {
        const QJsonArray a = arrayOf(v, p);
        for (int i = 0; i < a.size(); ++i) {
            const QString q = at(p, i);
            const QJsonObject s = objectOf(a[i], q);
            checkKeys(s, {"name", "function", "field"}, q);
            SummaryDef sd;
            sd.name = stringKey(s, "name", q);
            if (sd.name.isEmpty()) fail(q, QStringLiteral("falta o nome do resumo ('name')"));
            // Names are compared over the summaries read so far at all levels, not just this list,
            // because a {#Name} reference says nothing about the level. A group total may
            // therefore not share its name with a report total, even in different case.
            for (const auto& other : def.summaries)
                if (other.name.compare(sd.name, Qt::CaseInsensitive) == 0)
                    fail(at(q, "name"), QStringLiteral("resumo repetido '%1'").arg(sd.name));
            // Without "function" the summary is a sum.
            const QString fn = stringKey(s, "function", q, QStringLiteral("sum"));
            if (!summaryOpFromName(fn, &sd.op)) fail(at(q, "function"), QStringLiteral("função de resumo desconhecida '%1'").arg(fn));
            if (!s.contains("field")) fail(q, QStringLiteral("falta o campo resumido ('field')"));
            sd.field = stringOf(s.value("field"), at(q, "field"));
            sd.groupLevel = level;
            sd.place = at(q, "field");
            def.summaries.append(sd);
        }
    }

    // Reads the default connection as well as a table's own one. The kinds are matched in lower
    // case exactly, and a missing "kind" fails as an unknown one.
    ConnectionDef connectionOf(const QJsonValue& v, const QString& p) const {
        const QJsonObject c = objectOf(v, p);
        // Tested before checkKeys so that the message explains that passwords are given when the
        // connection is opened, instead of calling the key unknown.
        for (const char* secret : {"password", "Password", "pwd", "PWD", "databasePassword"})
            if (c.contains(secret))
                fail(at(p, secret), QStringLiteral("as palavras-passe não se guardam no mapa; dão-se ao abrir a ligação"));
        checkKeys(c, {"kind", "file", "connect", "server", "database", "user"}, p);
        ConnectionDef cd;
        const QString kind = stringKey(c, "kind", p);
        if (kind == "access") {
            cd.kind = ConnectionDef::Kind::Access;
            if (c.contains("file")) cd.file = pathOf(c.value("file"), at(p, "file"));
        } else if (kind == "odbc") {
            cd.kind = ConnectionDef::Kind::Odbc;
            cd.connect = stringKey(c, "connect", p);
            // Finds the key at the start of the text or after a semicolon, with spaces allowed
            // around it and in any case: "DSN=a; Pwd = b" matches, while "DSN=a;MyPwd=b" does not,
            // since the name there does not begin right after the separator.
            static const QRegularExpression pwd(QStringLiteral("(^|;)\\s*(pwd|password)\\s*="),
                                                QRegularExpression::CaseInsensitiveOption);
            if (pwd.match(cd.connect).hasMatch())
                fail(at(p, "connect"), QStringLiteral("as palavras-passe não se guardam no mapa; dão-se ao abrir a ligação"));
        } else if (kind == "sqlserver") {
            cd.kind = ConnectionDef::Kind::SqlServer;
            cd.server = stringKey(c, "server", p);
            cd.database = stringKey(c, "database", p);
            cd.user = stringKey(c, "user", p);
        } else if (kind != "none") {
            fail(at(p, "kind"), QStringLiteral("tipo de ligação desconhecido '%1' (access, odbc, sqlserver ou none)").arg(kind));
        }
        return cd;
    }

    // Builds each table in a local TableDef and appends it only after its checks have passed, so
    // the search for repeated names sees just the earlier tables.
    void readTables(ReportDef& def, const QJsonObject& root, const QString& base) {
        if (!root.contains("tables")) return;
        const QString p = at(base, "tables");
        const QJsonArray a = arrayOf(root.value("tables"), p);
        for (int i = 0; i < a.size(); ++i) {
            const QString q = at(p, i);
            const QJsonObject t = objectOf(a[i], q);
            checkKeys(t, {"name", "source", "connection", "fields"}, q);
            TableDef td;
            td.place = q;
            td.name = stringKey(t, "name", q).trimmed();
            if (td.name.isEmpty()) fail(q, QStringLiteral("falta o nome da tabela ('name')"));
            // A dot would make Table.Field ambiguous, as linkEnd takes the part before the first
            // dot as the table, and braces delimit references such as {Table.Field}.
            if (td.name.contains('.') || td.name.contains('{') || td.name.contains('}'))
                fail(at(q, "name"), QStringLiteral("nome de tabela inválido '%1'").arg(td.name));
            for (const auto& other : def.tables)
                if (other.name.compare(td.name, Qt::CaseInsensitive) == 0)
                    fail(at(q, "name"), QStringLiteral("tabela repetida '%1'").arg(td.name));
            // The table's own name is the default for its name in the database. "source.table"
            // replaces it, which lets the report use an alias, or the same database table twice
            // under two names.
            td.sourceTable = td.name;
            if (t.contains("source")) {
                const QString sp = at(q, "source");
                const QJsonObject s = objectOf(t.value("source"), sp);
                checkKeys(s, {"table", "command", "recordset", "fieldDefFile"}, sp);
                // Exactly one origin must be given. An empty "source" object fails, and so does
                // one that holds only "fieldDefFile", which is not an origin and is not counted.
                const int kinds = int(s.contains("table")) + int(s.contains("command")) + int(s.contains("recordset"));
                if (kinds != 1) fail(sp, QStringLiteral("indique uma só origem: 'table', 'command' ou 'recordset'"));
                if (s.contains("table")) {
                    td.source = TableDef::Source::Table;
                    td.sourceTable = stringOf(s.value("table"), at(sp, "table"));
                } else if (s.contains("command")) {
                    td.source = TableDef::Source::Command;
                    td.command = stringOf(s.value("command"), at(sp, "command"));
                } else {
                    // The key works as a marker, so false is refused: it would rule out one origin
                    // without naming another.
                    if (!boolOf(s.value("recordset"), at(sp, "recordset")))
                        fail(at(sp, "recordset"), QStringLiteral("use true ou indique outra origem"));
                    td.source = TableDef::Source::Recordset;
                }
                if (s.contains("fieldDefFile")) {
                    if (td.source != TableDef::Source::Recordset)
                        fail(at(sp, "fieldDefFile"), QStringLiteral("só uma tabela alimentada por recordset lê um ficheiro de campos"));
                    td.fieldDefFile = pathOf(s.value("fieldDefFile"), at(sp, "fieldDefFile"));
                }
            }
            // A table's own connection replaces the default as a whole; keys missing from it are
            // not filled in from the default.
            td.connection = t.contains("connection") ? connectionOf(t.value("connection"), at(q, "connection"))
                                                     : m_defaultConnection;
            if (t.contains("fields")) {
                const QString fp = at(q, "fields");
                const QJsonArray fa = arrayOf(t.value("fields"), fp);
                for (int k = 0; k < fa.size(); ++k) {
                    const QString r = at(fp, k);
                    const QJsonObject f = objectOf(fa[k], r);
                    checkKeys(f, {"name", "type", "size"}, r);
                    FieldDef fd;
                    fd.name = stringKey(f, "name", r);
                    // A closing brace would end a {Table.Field} reference too early. A dot is
                    // allowed, because references in links are split at the first one.
                    if (fd.name.isEmpty() || fd.name.contains('}') || fd.name.contains('\t'))
                        fail(at(r, "name"), QStringLiteral("nome de campo inválido '%1'").arg(fd.name));
                    // td.fields holds just the earlier fields at this point, so a hit means a
                    // repeat, in any case of letters.
                    if (td.fieldIndex(fd.name) >= 0) fail(at(r, "name"), QStringLiteral("campo repetido '%1'").arg(fd.name));
                    const QString type = stringKey(f, "type", r, QStringLiteral("String"));
                    if (!columnTypeFromName(type, &fd.type))
                        fail(at(r, "type"), QStringLiteral("tipo de campo desconhecido '%1'").arg(type));
                    // twipsOf serves here for its check on whole, non-negative numbers; the size
                    // of a field is not a measure in twips. 0 when not given.
                    fd.size = twipsOf(f, "size", r);
                    td.fields.append(fd);
                }
            }
            if (!td.fieldDefFile.isEmpty()) {
                // The fields come from one place only, so that two lists cannot disagree. An empty
                // "fields" list passes, as it repeats nothing.
                if (!td.fields.isEmpty())
                    fail(at(q, "fields"), QStringLiteral("a lista de campos vem do ficheiro de campos; não a repita"));
                // The definition file is read now, together with the template, because links need
                // the table's fields. Its errors are raised again as template errors, which adds
                // the template's name and the place of the key to the original description.
                try {
                    td.fields = readFieldDefFile(td.fieldDefFile);
                } catch (const VBA::Error& e) {
                    fail(at(q, "source.fieldDefFile"), e.Description());
                }
            }
            def.tables.append(td);
        }
    }

    // "Table.Field" of a link end.
    std::pair<QString, QString> linkEnd(const ReportDef& def, const QJsonObject& o, const char* key, const QString& q) const {
        const QString p = at(q, key);
        if (!o.contains(key)) fail(q, QStringLiteral("falta '%1'").arg(QLatin1String(key)));
        const QString s = stringOf(o.value(key), p);
        // Splits at the first dot: "Orders.Ship.Date" gives table "Orders" and field "Ship.Date".
        // A position of -1 (no dot) and of 0 (no table name) both fail.
        const int dot = s.indexOf('.');
        if (dot <= 0) fail(p, QStringLiteral("esperava-se Tabela.Campo em '%1'").arg(s));
        const QString table = s.left(dot), field = s.mid(dot + 1);
        for (const auto& t : def.tables) {
            if (t.name.compare(table, Qt::CaseInsensitive) == 0) {
                if (t.fieldIndex(field) < 0) fail(p, QStringLiteral("campo desconhecido {%1.%2}").arg(t.name, field));
                // Gives back the names as the table definition spells them, so a link written
                // "orders.id" is stored as "Orders.Id" if that is how they were defined.
                return {t.name, t.fields[t.fieldIndex(field)].name};
            }
        }
        fail(p, QStringLiteral("tabela desconhecida '%1'").arg(table));
    }

    // Needs def.tables complete with fields: a link to a table whose field list is empty fails as
    // an unknown field.
    void readLinks(ReportDef& def, const QJsonObject& root, const QString& base) {
        if (!root.contains("links")) return;
        const QString p = at(base, "links");
        const QJsonArray a = arrayOf(root.value("links"), p);
        for (int i = 0; i < a.size(); ++i) {
            const QString q = at(p, i);
            const QJsonObject l = objectOf(a[i], q);
            checkKeys(l, {"from", "to", "join"}, q);
            LinkDef ld;
            std::tie(ld.fromTable, ld.fromField) = linkEnd(def, l, "from", q);
            std::tie(ld.toTable, ld.toField) = linkEnd(def, l, "to", q);
            // Inner unless stated otherwise. The names are matched exactly, so "leftouter" is
            // refused rather than read as an inner join.
            const QString join = stringKey(l, "join", q, QStringLiteral("inner"));
            if (join == "leftOuter") ld.leftOuter = true;
            else if (join != "inner") fail(at(q, "join"), QStringLiteral("junção desconhecida '%1' (inner ou leftOuter)").arg(join));
            def.links.append(ld);
        }
    }

    // Turns a default value into a Variant of the parameter's type. It converts nothing loosely:
    // the text "5" is no number and the number 1 is no boolean, so a slip in the template shows
    // while it is read.
    VBA::Variant valueOf(const QJsonValue& v, ValueType type, const QString& p) const {
        // Shows the value as JSON. A QJsonDocument takes only an object or a list at its top, so
        // the value is wrapped in a list and the brackets are cut off again: ["abc"] becomes "abc"
        // with its quotes. The lambda ends in fail and so does not return, but the compiler is not
        // told this, hence the returns after some of the calls.
        auto bad = [&]() {
            fail(p, QStringLiteral("valor %1 não é do tipo %2")
                        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                             valueTypeName(type)));
        };
        switch (type) {
        case ValueType::Number:
            if (!v.isDouble()) bad();
            return v.toDouble();
        case ValueType::Currency:
            // An amount may be a number or a text. The text form hands the digits to Currency
            // without a binary double in between.
            if (v.isDouble()) return VBA::Currency::fromDouble(v.toDouble());
            if (v.isString()) {
                try { return VBA::Currency::fromInvariant(v.toString()); } catch (const VBA::Error&) { bad(); }
            }
            bad();
            return {};
        case ValueType::Boolean:
            if (!v.isBool()) bad();
            return v.toBool();
        case ValueType::String:
            if (!v.isString()) bad();
            return v.toString();
        case ValueType::Date: case ValueType::DateTime: case ValueType::Time: {
            if (!v.isString()) bad();
            const QString s = v.toString();
            if (type == ValueType::Date) {
                const QDate d = QDate::fromString(s, Qt::ISODate);
                // The length check holds the text to the form 2024-01-31, with nothing after the
                // day.
                if (!d.isValid() || s.size() != 10) bad();
                return VBA::Date::fromQDate(d);
            }
            if (type == ValueType::Time) {
                const QTime t = QTime::fromString(s, Qt::ISODate);
                if (!t.isValid()) bad();
                // The time becomes a fraction of a day. The integer division drops the
                // milliseconds first: "18:30:00" is 66600 seconds and gives about 0.7708.
                return VBA::Date{(t.msecsSinceStartOfDay() / 1000) / 86400.0};
            }
            const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
            if (!dt.isValid()) bad();
            return VBA::Date::fromQDateTime(dt);
        }
        }
        bad();
        return {};
    }

    // Reads the parameters in list order, which is also the order in which RunInput gives their
    // values.
    void readParameters(ReportDef& def, const QJsonObject& root, const QString& base) {
        if (!root.contains("parameters")) return;
        const QString p = at(base, "parameters");
        const QJsonArray a = arrayOf(root.value("parameters"), p);
        for (int i = 0; i < a.size(); ++i) {
            const QString q = at(p, i);
            const QJsonObject o = objectOf(a[i], q);
            checkKeys(o, {"name", "prompt", "type", "defaults", "multipleValues"}, q);
            ParameterDef pd;
            pd.name = stringKey(o, "name", q).trimmed();
            if (pd.name.isEmpty() || pd.name.contains('}')) fail(q, QStringLiteral("falta o nome do parâmetro ('name')"));
            for (const auto& other : def.parameters)
                if (other.name.compare(pd.name, Qt::CaseInsensitive) == 0)
                    fail(at(q, "name"), QStringLiteral("parâmetro repetido '%1'").arg(pd.name));
            // A missing prompt falls back to the name; an empty one that is written out stays
            // empty.
            pd.prompt = stringKey(o, "prompt", q, pd.name);
            // The type may be a name or one of the engine's codes, so "string" and 12 mean the
            // same. Without the key the type is String.
            if (o.contains("type")) {
                const QJsonValue tv = o.value("type");
                bool ok = false;
                if (tv.isString()) ok = valueTypeFromName(tv.toString(), &pd.type);
                else if (tv.isDouble()) {
                    const int code = tv.toInt();
                    // Compares the code both as int and as double, so a number with a fraction,
                    // such as 12.5, cannot pass for a code.
                    for (const auto& vt : kValueTypes)
                        if (int(vt.type) == code && tv.toDouble() == code) { pd.type = vt.type; ok = true; }
                }
                if (!ok)
                    fail(at(q, "type"), QStringLiteral("tipo de valor desconhecido '%1' (number, currency, boolean, date, time, string, datetime)")
                                            .arg(tv.toVariant().toString()));
            }
            pd.multipleValues = boolKey(o, "multipleValues", q);
            if (o.contains("defaults")) {
                const QString dp = at(q, "defaults");
                const QJsonArray d = arrayOf(o.value("defaults"), dp);
                // Uses pd.type, so the type has to be settled before this point; read earlier, the
                // values would be checked against String.
                for (int k = 0; k < d.size(); ++k) pd.defaults.append(valueOf(d[k], pd.type, at(dp, k)));
            }
            def.parameters.append(pd);
        }
    }

    // Starts from `base` and replaces only what the object names: over Arial 10 bold, {"size": 12}
    // gives Arial 12 bold.
    FontDef fontOf(const QJsonValue& v, const QString& p, const FontDef& base) const {
        const QJsonObject o = objectOf(v, p);
        checkKeys(o, {"name", "size", "bold", "italic", "underline", "color"}, p);
        FontDef f = base;
        f.family = stringKey(o, "name", p, f.family);
        if (o.contains("size")) {
            f.size = numberOf(o.value("size"), at(p, "size"));
            if (f.size <= 0 || f.size > 500) fail(at(p, "size"), QStringLiteral("tamanho de letra inválido"));
        }
        f.bold = boolKey(o, "bold", p, f.bold);
        f.italic = boolKey(o, "italic", p, f.italic);
        f.underline = boolKey(o, "underline", p, f.underline);
        if (o.contains("color")) f.color = colorOf(o.value("color"), at(p, "color"));
        return f;
    }

    // A missing key and an explicit null both give an area without sections. Not const, because an
    // object inside may be a subreport, whose reading changes the connection and font state for a
    // while.
    AreaDef areaOf(AreaKind kind, int group, const QJsonValue& v, const QString& p) {
        AreaDef a;
        a.kind = kind;
        a.group = group;
        if (v.isUndefined() || v.isNull()) return a;
        const QJsonArray list = arrayOf(v, p);
        for (int i = 0; i < list.size(); ++i) a.sections.append(sectionOf(list[i], at(p, i)));
        return a;
    }

    // Reads one section with its objects, which keep the order of the list. The name may stay
    // empty here; nameSections fills it in at the end.
    SectionDef sectionOf(const QJsonValue& v, const QString& p) {
        const QJsonObject o = objectOf(v, p);
        checkKeys(o, {"name", "height", "suppress", "suppressWhen", "newPageBefore", "newPageAfter", "objects"}, p);
        SectionDef s;
        s.place = p;
        s.name = stringKey(o, "name", p);
        s.height = twipsOf(o, "height", p);
        s.suppress = boolKey(o, "suppress", p);
        s.suppressWhen = stringKey(o, "suppressWhen", p);
        s.newPageBefore = boolKey(o, "newPageBefore", p);
        s.newPageAfter = boolKey(o, "newPageAfter", p);
        if (o.contains("objects")) {
            const QString op = at(p, "objects");
            const QJsonArray a = arrayOf(o.value("objects"), op);
            for (int i = 0; i < a.size(); ++i) s.objects.append(objectDefOf(a[i], at(op, i)));
        }
        return s;
    }

    Align alignOf(const QJsonObject& o, const QString& p) const {
        // A missing key and "default" mean the same. The other names are matched exactly, in lower
        // case.
        const QString a = stringKey(o, "align", p, QStringLiteral("default"));
        if (a == "left") return Align::Left;
        if (a == "center") return Align::Center;
        if (a == "right") return Align::Right;
        if (a != "default") fail(at(p, "align"), QStringLiteral("alinhamento desconhecido '%1' (left, center, right)").arg(a));
        return Align::Default;
    }

    // The type is read first because it decides which keys are allowed. After that check the later
    // steps can read keys without asking about the kind, since a key that does not fit has already
    // been refused.
    ObjectDef objectDefOf(const QJsonValue& v, const QString& p) {
        const QJsonObject o = objectOf(v, p);
        ObjectDef d;
        d.place = p;
        const QString type = stringKey(o, "type", p);
        // Keys common to all kinds; each branch adds its own. The list is built at run time, so
        // the check below repeats the loop of checkKeys, which takes a fixed list, and can name
        // the object type in its message.
        QList<const char*> keys = {"type", "name", "left", "top", "width", "height", "suppress", "suppressWhen"};
        if (type == "field") {
            d.kind = ObjectKind::Field;
            keys << "value" << "font" << "align" << "format" << "canGrow";
        } else if (type == "text") {
            d.kind = ObjectKind::Text;
            keys << "text" << "font" << "align" << "canGrow";
        } else if (type == "line") {
            d.kind = ObjectKind::Line;
            keys << "lineWidth" << "color";
        } else if (type == "box") {
            d.kind = ObjectKind::Box;
            keys << "lineWidth" << "color" << "fill";
        } else if (type == "picture") {
            d.kind = ObjectKind::Picture;
            keys << "file" << "value" << "keepAspect";
        } else if (type == "subreport") {
            d.kind = ObjectKind::Subreport;
            keys << "report" << "links";
        } else {
            fail(at(p, "type"), QStringLiteral("tipo de objeto desconhecido '%1' (field, text, line, box, picture, subreport)").arg(type));
        }
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool ok = false;
            for (const char* k : keys) ok = ok || it.key() == QLatin1String(k);
            if (!ok) fail(p, QStringLiteral("chave desconhecida '%1' num objeto '%2'").arg(it.key(), type));
        }
        d.name = stringKey(o, "name", p);
        d.left = twipsOf(o, "left", p);
        d.top = twipsOf(o, "top", p);
        const bool line = d.kind == ObjectKind::Line;
        // Width and height may be negative for a line but for no other kind; left and top may not
        // be negative for any.
        d.width = twipsOf(o, "width", p, 0, !line);
        d.height = twipsOf(o, "height", p, 0, !line);
        d.suppress = boolKey(o, "suppress", p);
        d.suppressWhen = stringKey(o, "suppressWhen", p);
        // Each object gets a complete font of its own, either the report's font with the object's
        // changes over it or a plain copy, so nothing has to be looked up later.
        if (o.contains("font")) d.font = fontOf(o.value("font"), at(p, "font"), m_font);
        else d.font = m_font;
        d.align = alignOf(o, p);
        d.canGrow = boolKey(o, "canGrow", p);
        switch (d.kind) {
        case ObjectKind::Field:
            if (!o.contains("value")) fail(p, QStringLiteral("falta o valor do campo ('value')"));
            d.value = stringOf(o.value("value"), at(p, "value"));
            d.format = stringKey(o, "format", p);
            break;
        case ObjectKind::Text:
            d.text = stringKey(o, "text", p);
            break;
        // Both kinds share this branch. "fill" was accepted only for a box, so a line never gets
        // here with one, and without it fillColor stays invalid, which means no fill.
        case ObjectKind::Line: case ObjectKind::Box:
            d.lineWidth = twipsOf(o, "lineWidth", p, 20);
            if (o.contains("color")) d.lineColor = colorOf(o.value("color"), at(p, "color"));
            if (o.contains("fill")) d.fillColor = colorOf(o.value("fill"), at(p, "fill"));
            break;
        // BlobPicture cannot come from "type"; it is set below when the picture is taken from a
        // field. Changing d.kind inside the switch does not matter, as the branch has already been
        // chosen.
        case ObjectKind::Picture: case ObjectKind::BlobPicture:
            // The two tests are equal when both keys are present or both are missing, so exactly
            // one of them has to be given.
            if (o.contains("file") == o.contains("value"))
                fail(p, QStringLiteral("uma imagem tem 'file' (ficheiro) ou 'value' (campo binário)"));
            if (o.contains("file")) d.pictureFile = pathOf(o.value("file"), at(p, "file"));
            else {
                d.kind = ObjectKind::BlobPicture;
                d.value = stringOf(o.value("value"), at(p, "value"));
            }
            d.keepAspect = boolKey(o, "keepAspect", p, true);
            break;
        case ObjectKind::Subreport: {
            // Other kinds may go unnamed, but the inputs of a subreport are found by its name in
            // RunInput::subreports.
            if (d.name.isEmpty()) fail(p, QStringLiteral("um sub-mapa precisa de nome ('name')"));
            if (!o.contains("report")) fail(p, QStringLiteral("falta o sub-mapa ('report')"));
            const QString rp = at(p, "report");
            const QJsonObject r = objectOf(o.value("report"), rp);
            // The keys of a main report without format, version, page and export, which belong to
            // the file as a whole.
            checkKeys(r, {"summary", "font", "connection", "tables", "links", "parameters", "selection", "formulas",
                          "sort", "groups", "summaries", "sections"}, rp);
            auto sub = std::make_shared<ReportDef>();
            sub->file = m_file;
            sub->name = d.name;
            sub->isSubreport = true;
            // The subreport starts from the connection and font of its parent and may change both.
            // The copies are local to this call, so subreports within subreports unwind correctly,
            // and the parent's next objects get the parent's font again. An error skips the
            // restoring, but it also ends the whole reading.
            const ConnectionDef savedConnection = m_defaultConnection;
            const FontDef savedFont = m_font;
            if (r.contains("connection")) m_defaultConnection = connectionOf(r.value("connection"), at(rp, "connection"));
            // Recursion into the shared body. With rp as the base, places inside the subreport
            // carry the full path, such as "sections.details[0].objects[2].report.tables[0]".
            readBody(*sub, r, rp);
            m_defaultConnection = savedConnection;
            m_font = savedFont;
            d.subreport = sub;
            if (o.contains("links")) {
                const QString lp = at(p, "links");
                const QJsonArray a = arrayOf(o.value("links"), lp);
                for (int i = 0; i < a.size(); ++i) {
                    const QString q = at(lp, i);
                    const QJsonObject l = objectOf(a[i], q);
                    checkKeys(l, {"main", "sub"}, q);
                    if (!l.contains("main") || !l.contains("sub")) fail(q, QStringLiteral("uma ligação tem 'main' e 'sub'"));
                    // Both ends are kept as texts and not looked up here; the main end belongs to
                    // the parent, whose reading is still under way.
                    d.links.append({stringOf(l.value("main"), at(q, "main")), stringOf(l.value("sub"), at(q, "sub"))});
                }
            }
            break;
        }
        }
        return d;
    }

    // `page` comes in with its defaults, and each key that is present replaces one of them.
    void readPage(PageSetupDef& page, const QJsonValue& v, const QString& p) const {
        const QJsonObject o = objectOf(v, p);
        checkKeys(o, {"paperSize", "orientation", "margins", "paperSource", "printer"}, p);
        if (o.contains("paperSize")) {
            const QJsonValue s = o.value("paperSize");
            // The names go with the engine's codes, and either may be written: "a4" and 9 both
            // give 9. A code as text, such as "9", is not accepted, because texts are compared
            // with the names alone.
            static const std::pair<const char*, int> names[] = {{"Letter", 1}, {"Legal", 5}, {"A3", 8}, {"A4", 9}, {"A5", 11}};
            bool ok = false;
            if (s.isString()) {
                for (const auto& [n, c] : names)
                    if (s.toString().compare(QLatin1String(n), Qt::CaseInsensitive) == 0) { page.paperSize = c; ok = true; }
            } else if (s.isDouble()) {
                for (const auto& [n, c] : names)
                    if (s.toDouble() == c) { page.paperSize = c; ok = true; }
            }
            if (!ok) fail(at(p, "paperSize"), QStringLiteral("tamanho de papel desconhecido '%1' (Letter, Legal, A3, A4, A5 ou 1, 5, 8, 9, 11)")
                                                 .arg(s.toVariant().toString()));
        }
        if (o.contains("orientation")) {
            const QJsonValue s = o.value("orientation");
            // QJsonValue compares type and value together, so the text must match exactly, unlike
            // the paper names, and "1" as text is refused.
            if (s == QJsonValue("portrait") || s == QJsonValue(1)) page.orientation = 1;
            else if (s == QJsonValue("landscape") || s == QJsonValue(2)) page.orientation = 2;
            else fail(at(p, "orientation"), QStringLiteral("orientação desconhecida (portrait ou landscape)"));
        }
        if (o.contains("margins")) {
            const QString mp = at(p, "margins");
            const QJsonObject m = objectOf(o.value("margins"), mp);
            checkKeys(m, {"top", "bottom", "left", "right"}, mp);
            // The present margin serves as the default, so giving only "top" leaves the other
            // three at 567.
            page.topMargin = twipsOf(m, "top", mp, page.topMargin);
            page.bottomMargin = twipsOf(m, "bottom", mp, page.bottomMargin);
            page.leftMargin = twipsOf(m, "left", mp, page.leftMargin);
            page.rightMargin = twipsOf(m, "right", mp, page.rightMargin);
        }
        if (o.contains("paperSource")) page.paperSource = intOf(o.value("paperSource"), at(p, "paperSource"));
        if (o.contains("printer")) {
            const QString pp = at(p, "printer");
            const QJsonObject pr = objectOf(o.value("printer"), pp);
            checkKeys(pr, {"name", "driver", "port"}, pp);
            page.printerName = stringKey(pr, "name", pp);
            page.driverName = stringKey(pr, "driver", pp);
            page.portName = stringKey(pr, "port", pp);
        }
    }

    // The two codes are taken as any whole number, without a check on their meaning. diskFileName
    // stays as written: unlike the paths read through pathOf, it is not resolved against the
    // template's folder.
    void readExport(ExportDef& e, const QJsonValue& v, const QString& p) const {
        const QJsonObject o = objectOf(v, p);
        checkKeys(o, {"formatType", "destinationType", "diskFileName", "mailToList", "mailSubject", "mailMessage"}, p);
        if (o.contains("formatType")) e.formatType = intOf(o.value("formatType"), at(p, "formatType"));
        if (o.contains("destinationType")) e.destinationType = intOf(o.value("destinationType"), at(p, "destinationType"));
        e.diskFileName = stringKey(o, "diskFileName", p);
        e.mailToList = stringKey(o, "mailToList", p);
        e.mailSubject = stringKey(o, "mailSubject", p);
        e.mailMessage = stringKey(o, "mailMessage", p);
    }

    // The runtime's usual names for areas and sections that have none.
    static void nameSections(ReportDef& def) {
        // Runs over the finished area list of one report. Area names are set here in each case, as
        // the format has no key for them, while a section keeps the name the template gave it.
        for (auto& a : def.areas) {
            QString base;
            switch (a.kind) {
            case AreaKind::ReportHeader: base = "ReportHeader"; break;
            case AreaKind::PageHeader: base = "PageHeader"; break;
            case AreaKind::GroupHeader: base = "GroupHeader"; break;
            case AreaKind::Details: base = "Detail"; break;
            case AreaKind::GroupFooter: base = "GroupFooter"; break;
            case AreaKind::ReportFooter: base = "ReportFooter"; break;
            case AreaKind::PageFooter: base = "PageFooter"; break;
            }
            // The number is the group's, or 1 for areas without a group: "GroupHeaderArea2",
            // "DetailArea1".
            a.name = base + "Area" + QString::number(a.group > 0 ? a.group : 1);
            for (int i = 0; i < a.sections.size(); ++i) {
                if (a.sections[i].name.isEmpty()) {
                    a.sections[i].name = base + "Section" + QString::number(a.group > 0 ? a.group : 1);
                    // A letter tells sections of the same area apart. It follows the position
                    // among all of them, named ones included, so an unnamed third details section
                    // is "DetailSection1c". A single section gets no letter, and the letters stop
                    // at "z".
                    if (a.sections.size() > 1) a.sections[i].name += QChar('a' + std::min(i, 25));
                }
            }
        }
    }

    // Font of the report being read: FontDef's own default (Arial 10) at first, then whatever a
    // "font" key changes. Objects copy it when they are read.
    FontDef m_font;
};

} // namespace

// Parses the bytes and hands the root object to a new Reader, so no connection or font carries
// over from one template to the next. Text that is not JSON raises errTemplateSyntax; well-formed
// JSON with wrong contents raises errTemplateInvalid from the Reader.
std::shared_ptr<ReportDef> readTemplate(const QByteArray& json, const QString& path) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) {
        int line = 1, column = 1;
        for (int i = 0; i < err.offset && i < json.size(); ++i) {
            // UTF-8 continuation bytes have 10 as their top bits and are not counted, so an
            // accented letter of two bytes moves the column by one, as it does in an editor.
            if (json[i] == '\n') { ++line; column = 1; }
            else if ((uchar(json[i]) & 0xC0) != 0x80) ++column;
        }
        raise(errTemplateSyntax, QStringLiteral("%1: linha %2, coluna %3: documento mal formado (%4)")
                                     .arg(path, QString::number(line), QString::number(column), err.errorString()));
    }
    // A list at the top is valid JSON but has no keys to read, so it is refused here before the
    // Reader starts.
    if (!doc.isObject()) raise(errTemplateSyntax, QStringLiteral("%1: o mapa não é um objeto JSON").arg(path));
    Reader reader(path);
    return reader.readMain(doc.object());
}

// Sorts out what can go wrong with the path before opening it: a blank path, a missing file or a
// folder counts as not found, while something that exists but cannot be read raises
// errTemplateRead.
std::shared_ptr<ReportDef> readTemplateFile(const QString& path) {
    QFileInfo info(path);
    if (path.trimmed().isEmpty() || !info.exists() || info.isDir())
        raise(errTemplateNotFound, QStringLiteral("Ficheiro do mapa não encontrado: %1").arg(path));
    // A FIFO or a device would block or never end.
    if (!VBA::isRegularFile(path))
        raise(errTemplateRead, QStringLiteral("%1: não é um ficheiro normal").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        raise(errTemplateRead, QStringLiteral("%1: não foi possível ler o ficheiro (%2)").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    // The absolute path is passed on, so messages name the full file and relative names inside the
    // template do not depend on the current directory.
    return readTemplate(bytes, info.absoluteFilePath());
}

} // namespace ReportEngine
