/*
 * Turns an in-memory description of tables, columns and indexes into database tables, and reads
 * existing tables back into the same objects. Appending a table builds the SQL, runs it in one
 * transaction along with rows in two side tables, then reloads the whole list from the database.
 * Reloading takes one of two paths: an Access connection is read in full at once from SQLite's
 * schema and the side tables, while other servers give only table names and fetch columns when a
 * table is first asked for. The catalog owns the connection that these steps share, so it must be
 * set and open first. Compacting a database file stands apart from this state.
 */
#include "Adox.h"
#include "AccessSql.h"
#include "ConnectionImpl.h"
#include "Command.h"
#include "Recordset.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ADOX {

using namespace ADODB;
using detail::BoundParam;
using detail::ProviderError;
using detail::ResultSet;

namespace {

const QString kAdox = QStringLiteral("ADOX.Catalog");
// The accessors further down look these names up as string literals, and Item raises for a name
// not listed here, so the two must stay in step.
const QStringList kPropertyNames = {QStringLiteral("Description"), QStringLiteral("Default"), QStringLiteral("Nullable"),
                                    QStringLiteral("Jet OLEDB:Allow Zero Length"), QStringLiteral("AutoIncrement")};

[[noreturn]] void raiseJet(const ProviderError& e)
{
    // Only the first record reaches the caller, so the error must carry at least one.
    VBA::Raise(e.records.first().number, detail::kJetSource, e.records.first().description);
}

[[noreturn]] void raiseJet(long number, const QString& text) { raiseJet(ProviderError(number, text)); }

// The access driver behind an open connection.
detail::Driver& accessDriver(const ConnectionPtr& c)
{
    // requireOpen comes first because the question of which driver it is needs an open connection.
    detail::Driver& d = c->impl().requireOpen();
    if (!d.isAccess()) detail::raiseAdo(adErrFeatureNotAvailable, kAdox,
                                        QStringLiteral("Object or provider is not capable of performing requested operation."));
    return d;
}

// Runs one native statement and turns a provider error into a Jet error. Cells come back as one
// flat list, row after row, so callers reach column k of row r in an n-column result at r * n + k.
ResultSet query(detail::Driver& d, const QString& sql, const QList<BoundParam>& params = {})
{
    ResultSet rs;
    try {
        detail::executeNativeAccess(d, sql, params, &rs);
    } catch (const ProviderError& e) {
        raiseJet(e);
    }
    return rs;
}

BoundParam param(const VBA::Variant& v)
{
    BoundParam p;
    p.value = v;
    return p;
}

// Empty and Null both give an empty string, so callers can test for a missing value with isEmpty
// alone.
QString text(const VBA::Variant& v) { return v.isEmpty() || v.isNull() ? QString() : VBA::CStr(v); }

// These tables hold what SQLite's own schema has no place for, such as descriptions, the
// zero-length flag and the index name the caller chose. IF NOT EXISTS lets the script run on every
// append. NOCASE makes "Orders" and "ORDERS" the same key, in line with the case-insensitive
// lookups in the collections. The MSys prefix keeps both tables out of the list that Refresh
// builds.
const char* kMetaSql =
    "CREATE TABLE IF NOT EXISTS MSysVxColumns (TableName TEXT NOT NULL COLLATE NOCASE, ColumnName TEXT NOT NULL COLLATE NOCASE, "
    "Description TEXT, DefaultText TEXT, AllowZeroLength INTEGER, PRIMARY KEY (TableName, ColumnName));"
    "CREATE TABLE IF NOT EXISTS MSysVxIndexes (TableName TEXT NOT NULL COLLATE NOCASE, IndexName TEXT NOT NULL COLLATE NOCASE, "
    "StoredName TEXT, PrimaryKey INTEGER, IsUnique INTEGER, IndexNulls INTEGER, ColumnNames TEXT, "
    "PRIMARY KEY (TableName, IndexName))";

// Access type words for the column types the catalog makes.
QString typeWord(const Column& c)
{
    switch (c.Type) {
    case adVarWChar: case adVarChar: case adWChar: case adChar:
        // A size of 50 gives TEXT(50), 0 means unspecified and gives TEXT(255), and 256 raises.
        if (c.DefinedSize < 0 || c.DefinedSize > 255)
            raiseJet(Provider::Unspecified, QStringLiteral("Size of field '%1' is too long.").arg(c.Name));
        return QStringLiteral("TEXT(%1)").arg(c.DefinedSize > 0 ? c.DefinedSize : 255);
    case adLongVarWChar: case adLongVarChar: return QStringLiteral("MEMO");
    // This is the one type for which the counter flag changes the word, which is why Append
    // refuses the flag on other types.
    case adInteger: return c.autoIncrement() ? QStringLiteral("COUNTER") : QStringLiteral("LONG");
    case adSmallInt: return QStringLiteral("SHORT");
    case adUnsignedTinyInt: return QStringLiteral("BYTE");
    case adSingle: return QStringLiteral("SINGLE");
    case adDouble: return QStringLiteral("DOUBLE");
    case adCurrency: return QStringLiteral("CURRENCY");
    case adDate: case adDBDate: case adDBTimeStamp: return QStringLiteral("DATETIME");
    case adBoolean: return QStringLiteral("YESNO");
    case adLongVarBinary: return QStringLiteral("LONGBINARY");
    // A size of zero or less falls back to 510.
    case adVarBinary: case adBinary: return QStringLiteral("BINARY(%1)").arg(c.DefinedSize > 0 ? c.DefinedSize : 510);
    case adGUID: return QStringLiteral("GUID");
    case adNumeric: case adDecimal: return QStringLiteral("DECIMAL(18,0)");
    default: raiseJet(Provider::Unspecified, QStringLiteral("Type is invalid."));
    }
}

// A default that is a plain literal goes as it is; any other expression in parentheses.
QString defaultClause(const QString& expr)
{
    // The pattern covers numbers, quoted strings with doubled quotes, #...# dates and the three
    // keywords. So -1.5 and 'it''s' pass unchanged, while Now() becomes (Now()), since SQLite
    // takes an expression as a default only inside parentheses.
    static const QRegularExpression literal(QStringLiteral(R"(^\s*(-?\d+(\.\d+)?|'([^']|'')*'|#[^#]*#|TRUE|FALSE|NULL)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return literal.match(expr).hasMatch() ? expr.trimmed() : u'(' + expr + u')';
}

} // namespace

// Brackets inside a name have no escape here, so a name holding one is refused rather than quoted.
// Also refused are empty names, those over 64 characters, a leading space, control characters,
// dots, exclamation marks and backticks. Append relies on these refusals, and in one place calls
// this for the check alone.
QString quoteAccessName(const QString& name)
{
    bool bad = name.isEmpty() || name.size() > 64 || name.startsWith(u' ');
    for (QChar ch : name)
        if (ch.unicode() < 32 || ch == u'.' || ch == u'!' || ch == u'`' || ch == u'[' || ch == u']') bad = true;
    if (bad) raiseJet(hresultNumber(0x80040E14u), QStringLiteral("'%1' is not a valid name. Make sure that it does not include "
                                                                 "invalid characters or punctuation and that it is not too long.").arg(name));
    return u'[' + name + u']';
}

// --- properties

Properties::Properties()
{
    // Each property starts Empty, which the column accessors read as "not set" and answer with
    // their own fallback.
    for (const QString& n : kPropertyNames) m_items.append({n, VBA::Variant()});
}

Property& Properties::Item(const QString& name)
{
    // Names match without regard to case. An unknown name raises instead of adding a property, so
    // the set stays fixed.
    for (Property& p : m_items)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) return p;
    detail::raiseAdo(adErrItemNotFound, kAdox);
}

// The cast lets both overloads share one search, which holds only as long as the non-const one
// changes nothing.
const Property& Properties::Item(const QString& name) const { return const_cast<Properties*>(this)->Item(name); }

QString Column::description() const { return text(m_properties.Item(QStringLiteral("Description")).Value); }
QString Column::defaultText() const { return text(m_properties.Item(QStringLiteral("Default")).Value); }
bool Column::nullable() const
{
    const VBA::Variant& v = m_properties.Item(QStringLiteral("Nullable")).Value;
    // An explicit Nullable property wins over the attribute bit: with adColNullable set and the
    // property False, the column is not nullable. The bit counts only while the property is Empty
    // or Null.
    return v.isEmpty() || v.isNull() ? (Attributes & adColNullable) != 0 : VBA::CBool(v);
}
bool Column::allowZeroLength() const
{
    const VBA::Variant& v = m_properties.Item(QStringLiteral("Jet OLEDB:Allow Zero Length")).Value;
    // Unset means False, so a text column refuses empty strings unless the caller asks otherwise.
    return v.isEmpty() || v.isNull() ? false : VBA::CBool(v);
}
bool Column::autoIncrement() const
{
    const VBA::Variant& v = m_properties.Item(QStringLiteral("AutoIncrement")).Value;
    return v.isEmpty() || v.isNull() ? false : VBA::CBool(v);
}

// --- collections

ColumnPtr Columns::Append(const QString& name, DataTypeEnum type, long definedSize)
{
    auto c = Column::create();
    c->Name = name;
    c->Type = type;
    c->DefinedSize = definedSize;
    // The checks are left to the other overload. The pointer returned is the one stored, so
    // properties the caller sets on it afterwards are seen when the table is appended.
    Append(c);
    return c;
}

void Columns::Append(const ColumnPtr& column)
{
    if (!column) detail::raiseAdo(adErrObjectNotSet, kAdox);
    if (column->Name.isEmpty()) detail::raiseAdo(adErrInvalidArgument, kAdox);
    // Names must be unique without regard to case, because Item returns the first match and could
    // not reach a second.
    for (const auto& c : std::as_const(m_items))
        if (c->Name.compare(column->Name, Qt::CaseInsensitive) == 0) detail::raiseAdo(adErrObjectInCollection, kAdox);
    m_items.append(column);
}

ColumnPtr Columns::Item(const QString& name) const
{
    for (const auto& c : m_items)
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0) return c;
    detail::raiseAdo(adErrItemNotFound, kAdox);
}

ColumnPtr Columns::Item(int index) const
{
    // Indexes are zero-based.
    if (index < 0 || index >= m_items.size()) detail::raiseAdo(adErrItemNotFound, kAdox);
    return m_items[index];
}

void Columns::Delete(const QString& name)
{
    // Returning right after the removal keeps the loop from going on over a shifted list. Only the
    // list in memory changes; no SQL is run.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Name.compare(name, Qt::CaseInsensitive) == 0) { m_items.removeAt(i); return; }
    detail::raiseAdo(adErrItemNotFound, kAdox);
}

void Indexes::Append(const IndexPtr& index)
{
    if (!index) detail::raiseAdo(adErrObjectNotSet, kAdox);
    if (index->Name.isEmpty()) detail::raiseAdo(adErrInvalidArgument, kAdox);
    for (const auto& i : std::as_const(m_items))
        if (i->Name.compare(index->Name, Qt::CaseInsensitive) == 0) detail::raiseAdo(adErrObjectInCollection, kAdox);
    m_items.append(index);
}

IndexPtr Indexes::Item(const QString& name) const
{
    for (const auto& i : m_items)
        if (i->Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    detail::raiseAdo(adErrItemNotFound, kAdox);
}

IndexPtr Indexes::Item(int index) const
{
    if (index < 0 || index >= m_items.size()) detail::raiseAdo(adErrItemNotFound, kAdox);
    return m_items[index];
}

TablePtr Tables::Item(const QString& name) const
{
    // Both lookups pass through withColumns, so a server table has its columns loaded before the
    // caller sees it.
    for (const auto& t : m_items)
        if (t->Name.compare(name, Qt::CaseInsensitive) == 0) return withColumns(t);
    detail::raiseAdo(adErrItemNotFound, kAdox);
}

TablePtr Tables::Item(int index) const
{
    if (index < 0 || index >= m_items.size()) detail::raiseAdo(adErrItemNotFound, kAdox);
    return withColumns(m_items[index]);
}

// --- building a table

void Tables::Append(const TablePtr& table)
{
    // Names, column types and index fields are all checked before the transaction starts, so a bad
    // definition raises without touching the database.
    if (!table) detail::raiseAdo(adErrObjectNotSet, kAdox);
    const ConnectionPtr conn = m_catalog->requireConnection();
    detail::Driver& d = accessDriver(conn);
    const Table& t = *table;
    const QString tableSql = quoteAccessName(t.Name);
    if (t.Columns().Count() == 0)
        raiseJet(Provider::Syntax, QStringLiteral("Table '%1' must have at least one field.").arg(t.Name));

    // Checks that an index has fields and that each one names a column of the table, then returns
    // the quoted names for use in SQL. It runs once in the checking pass and again when the
    // indexes are created.
    auto checkColumns = [&](const Index& ix) {
        if (ix.Columns().Count() == 0)
            raiseJet(Provider::Syntax, QStringLiteral("Index '%1' has no fields.").arg(ix.Name));
        QStringList names;
        for (int k = 0; k < ix.Columns().Count(); ++k) {
            const QString n = ix.Columns().Item(k)->Name;
            bool found = false;
            for (int c = 0; c < t.Columns().Count() && !found; ++c)
                found = t.Columns().Item(c)->Name.compare(n, Qt::CaseInsensitive) == 0;
            if (!found)
                raiseJet(Provider::Syntax, QStringLiteral("Invalid field definition '%1' in definition of index or relationship.").arg(n));
            names << quoteAccessName(n);
        }
        return names;
    };

    QStringList items;
    for (int c = 0; c < t.Columns().Count(); ++c) {
        const Column& col = *t.Columns().Item(c);
        const QString name = quoteAccessName(col.Name);
        // typeWord would ignore the flag on another type and create an ordinary column, so the
        // mismatch is raised here.
        if (col.autoIncrement() && col.Type != adInteger)
            raiseJet(Provider::Unspecified, QStringLiteral("Invalid field data type for an AutoNumber field '%1'.").arg(col.Name));
        // The clauses are added in a fixed order. A required text column City of size 50 with
        // default 'x' becomes [City] TEXT(50) NOT NULL DEFAULT 'x' CHECK ([City] <> '').
        QString def = name + u' ' + typeWord(col);
        // A counter that is not the key is numbered after the row is written: it takes no NOT NULL.
        if (!col.nullable() && !col.autoIncrement()) def += QStringLiteral(" NOT NULL");
        if (!col.defaultText().isEmpty() && !col.autoIncrement()) def += QStringLiteral(" DEFAULT ") + defaultClause(col.defaultText());
        // A CHECK that evaluates to NULL passes in SQL, so a nullable column still takes NULL
        // while refusing the empty string.
        if (detail::isTextType(col.Type) && !col.allowZeroLength()) def += QStringLiteral(" CHECK (%1 <> '')").arg(name);
        items << def;
    }
    IndexPtr primary;
    for (int i = 0; i < t.Indexes().Count(); ++i) {
        const IndexPtr ix = t.Indexes().Item(i);
        // The result is dropped: the call is made so that an invalid index name raises before
        // anything is created.
        quoteAccessName(ix->Name);
        const QStringList cols = checkColumns(*ix);
        // Other indexes need the table to exist and are created after it. The primary key goes
        // into CREATE TABLE itself, since SQLite cannot add one to an existing table.
        if (!ix->PrimaryKey) continue;
        if (primary) raiseJet(Provider::Unspecified, QStringLiteral("Primary key already exists."));
        primary = ix;
        items << QStringLiteral("CONSTRAINT [vx_pk] PRIMARY KEY (%1)").arg(cols.join(u", "));
    }

    try {
        // begin stands outside the inner try, so a transaction that never started is not rolled
        // back. The inner handler undoes the work on any exception and rethrows; the outer one
        // then turns provider errors into Jet errors.
        d.begin();
        try {
            long long affected = 0;
            // This statement uses Access type words and goes through the driver's execute, while
            // those that follow are written for SQLite and take the native path.
            d.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(tableSql, items.join(u", ")), {}, 0, nullptr, &affected, 0);
            detail::executeNativeAccess(d, QString::fromLatin1(kMetaSql), {}, nullptr);
            for (int c = 0; c < t.Columns().Count(); ++c) {
                const Column& col = *t.Columns().Item(c);
                // REPLACE overwrites a row already stored for the same table and column name.
                // Empty descriptions and defaults are stored as NULL, which Refresh takes as
                // nothing to apply.
                detail::executeNativeAccess(
                    d, QStringLiteral("INSERT OR REPLACE INTO MSysVxColumns VALUES (?, ?, ?, ?, ?)"),
                    {param(t.Name), param(col.Name), param(col.description().isEmpty() ? VBA::Variant::Null() : VBA::Variant(col.description())),
                     param(col.defaultText().isEmpty() ? VBA::Variant::Null() : VBA::Variant(col.defaultText())),
                     param(int(col.allowZeroLength()))},
                    nullptr);
            }
            for (int i = 0; i < t.Indexes().Count(); ++i) {
                const Index& ix = *t.Indexes().Item(i);
                const QStringList cols = checkColumns(ix);
                QStringList plain;
                for (int k = 0; k < ix.Columns().Count(); ++k) plain << ix.Columns().Item(k)->Name;
                QString stored;
                if (!ix.PrimaryKey) {
                    // SQLite index names are unique across the whole database, but here two tables
                    // may each have an index of the same name, so the stored name gets 12 random
                    // hex digits. The prefix takes 16 characters (3 + 12 + 1), leaving 48 for the
                    // caller's name within the limit of 64. With the random part in front, cutting
                    // the end cannot remove it.
                    stored = QStringLiteral("vx_%1_%2").arg(QUuid::createUuid().toString(QUuid::Id128).left(12), ix.Name);
                    detail::executeNativeAccess(d, QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                                       .arg(ix.Unique ? QStringLiteral("UNIQUE ") : QString(),
                                                            quoteAccessName(stored.left(64)), tableSql, cols.join(u", ")),
                                                {}, nullptr);
                }
                // A primary key is recorded as unique whatever its Unique flag says. Field names
                // are joined with tabs, which cannot occur inside them because quoteAccessName
                // refuses characters below 32.
                detail::executeNativeAccess(d, QStringLiteral("INSERT INTO MSysVxIndexes VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                            {param(t.Name), param(ix.Name), param(stored.left(64)), param(int(ix.PrimaryKey)),
                                             param(int(ix.Unique || ix.PrimaryKey)), param(int(ix.IndexNulls)),
                                             param(plain.join(u'\t'))},
                                            nullptr);
            }
            // The commit is inside the inner try, so a failed commit is rolled back too.
            d.commit();
        } catch (...) {
            d.rollback();
            throw;
        }
    } catch (const ProviderError& e) {
        raiseJet(e);
    }
    // The list is rebuilt from the database, so the object now in the collection is a new one, not
    // the table passed in.
    Refresh();
}

// --- reading the tables back

void Tables::Refresh()
{
    // Cleared before the connection is checked, so a failure leaves no entries from an earlier
    // state.
    m_items.clear();
    const ConnectionPtr conn = m_catalog->requireConnection();
    if (!conn->impl().requireOpen().isAccess()) return refreshServer(conn);
    detail::Driver& d = accessDriver(conn);
    // An underscore is a wildcard in LIKE, so it is escaped to match the literal sqlite_ prefix of
    // SQLite's internal tables.
    const ResultSet names = query(d, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' "
                                                    "ESCAPE '!' AND name NOT LIKE 'MSys%' ORDER BY name"));
    // A database that has never had a table appended here may lack the side tables, and querying
    // them would then raise.
    const bool haveMeta = query(d, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'MSysVxIndexes'")).rows > 0;
    for (long long r = 0; r < names.rows; ++r) {
        auto table = Table::create();
        table->Name = text(names.cells[size_t(r * 2)]);
        table->setParentCatalog(m_catalog->shared_from_this());
        const QString createSql = text(names.cells[size_t(r * 2 + 1)]);
        const ResultSet info = query(d, QStringLiteral("PRAGMA table_info(%1)").arg(u'"' + QString(table->Name).replace(u'"', QStringLiteral("\"\"")) + u'"'));
        int pkCount = 0;
        // The key cell is 0 outside the primary key and counts from 1 inside it, so a two-column
        // key gives 1 and 2, and a count of 2.
        for (long long c = 0; c < info.rows; ++c) pkCount += VBA::CLng(info.cells[size_t(c * 6 + 5)]) > 0;
        for (long long c = 0; c < info.rows; ++c) {
            auto col = Column::create();
            col->Name = text(info.cells[size_t(c * 6 + 1)]);
            const QString decl = text(info.cells[size_t(c * 6 + 2)]);
            const detail::DeclaredType dt = detail::parseDeclaredType(decl);
            const bool notNull = VBA::CLng(info.cells[size_t(c * 6 + 3)]) != 0;
            const bool pk = VBA::CLng(info.cells[size_t(c * 6 + 5)]) > 0;
            // A column counts as a counter if its declared type says so, or if it is the sole key
            // column, declared INTEGER, in a table whose SQL mentions AUTOINCREMENT. The key count
            // matters because SQLite allows AUTOINCREMENT only on a single-column key.
            const bool counter = dt.autoIncrement || (pk && pkCount == 1 && decl.compare(u"INTEGER", Qt::CaseInsensitive) == 0 &&
                                                      createSql.contains(u"AUTOINCREMENT", Qt::CaseInsensitive));
            col->Type = dt.known ? DataTypeEnum(dt.type) : (counter ? adInteger : adVarWChar);
            col->DefinedSize = dt.known && detail::isTextType(col->Type) && !dt.isLong ? dt.size : 0;
            // Key and counter columns are reported as not nullable even when the schema has no NOT
            // NULL on them.
            col->Attributes = (dt.fixed || !dt.known ? adColFixed : 0) | (!notNull && !counter && !pk ? adColNullable : 0);
            col->Properties(QStringLiteral("Nullable")).Value = VBA::Variant(!notNull && !counter && !pk);
            col->Properties(QStringLiteral("AutoIncrement")).Value = VBA::Variant(counter);
            // This is the default as SQLite reports it; the side table's text, if there is one,
            // replaces it below.
            col->Properties(QStringLiteral("Default")).Value = info.cells[size_t(c * 6 + 4)];
            col->Properties(QStringLiteral("Jet OLEDB:Allow Zero Length")).Value = VBA::Variant(false);
            table->m_columns.m_items.append(col);
        }
        if (haveMeta) {
            const ResultSet meta = query(d, QStringLiteral("SELECT ColumnName, Description, DefaultText, AllowZeroLength FROM MSysVxColumns "
                                                           "WHERE TableName = ?"), {param(table->Name)});
            for (long long m = 0; m < meta.rows; ++m) {
                // Rows are matched to columns by name without regard to case, and a row whose
                // column no longer exists is passed over.
                for (auto& col : table->m_columns.m_items) {
                    if (col->Name.compare(text(meta.cells[size_t(m * 4)]), Qt::CaseInsensitive) != 0) continue;
                    if (!meta.cells[size_t(m * 4 + 1)].isNull())
                        col->Properties(QStringLiteral("Description")).Value = meta.cells[size_t(m * 4 + 1)];
                    if (!meta.cells[size_t(m * 4 + 2)].isNull())
                        col->Properties(QStringLiteral("Default")).Value = meta.cells[size_t(m * 4 + 2)];
                    col->Properties(QStringLiteral("Jet OLEDB:Allow Zero Length")).Value =
                        VBA::Variant(VBA::CLng(meta.cells[size_t(m * 4 + 3)]) != 0);
                }
            }
            // Row order is insertion order here, so the indexes come back in the order they were
            // appended. The name read is the caller's, not the stored one with random digits.
            const ResultSet ixs = query(d, QStringLiteral("SELECT IndexName, PrimaryKey, IsUnique, IndexNulls, ColumnNames FROM MSysVxIndexes "
                                                          "WHERE TableName = ? ORDER BY rowid"), {param(table->Name)});
            for (long long m = 0; m < ixs.rows; ++m) {
                auto ix = Index::create();
                ix->Name = text(ixs.cells[size_t(m * 5)]);
                ix->PrimaryKey = VBA::CLng(ixs.cells[size_t(m * 5 + 1)]) != 0;
                ix->Unique = VBA::CLng(ixs.cells[size_t(m * 5 + 2)]) != 0;
                ix->IndexNulls = AllowNullsEnum(VBA::CLng(ixs.cells[size_t(m * 5 + 3)]));
                for (const QString& n : text(ixs.cells[size_t(m * 5 + 4)]).split(u'\t', Qt::SkipEmptyParts)) ix->Columns().Append(n);
                table->m_indexes.m_items.append(ix);
            }
        }
        m_items.append(table);
    }
}

// --- reading a server's catalog (ODBC)

void Tables::refreshServer(const ConnectionPtr& conn)
{
    auto cmd = Command::create();
    cmd->setActiveConnection(conn);
    cmd->setCommandType(adCmdText);
    // Some servers, such as MySQL, report the database as the schema and others, such as SQL
    // Server, as the catalog, so the same name is tried against both.
    cmd->setCommandText(QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' "
                                       "AND (TABLE_SCHEMA = ? OR TABLE_CATALOG = ?) ORDER BY TABLE_NAME"));
    const QString database = conn->DefaultDatabase();
    // The markers are positional, so the database name is bound twice. The declared size is kept
    // at 1 or more even when the name is empty.
    for (int i = 0; i < 2; ++i)
        cmd->Parameters()->Append(Command::CreateParameter(QString(), adVarWChar, adParamInput,
                                                           long(std::max<qsizetype>(1, database.size())), database));
    const RecordsetPtr names = cmd->Execute();
    for (; names && !names->EOF_(); names->MoveNext()) {
        auto table = Table::create();
        table->Name = text(names->Fields()->Item(0)->Value());
        table->setParentCatalog(m_catalog->shared_from_this());
        // Reading columns takes a query per table, so it is put off until Item hands the table
        // out.
        table->m_columnsPending = true;
        m_items.append(table);
    }
}

// The columns of a server table, as a recordset on it reports them, read once.
const TablePtr& Tables::withColumns(const TablePtr& table) const
{
    if (!table->m_columnsPending) return table;
    const ConnectionPtr conn = m_catalog->requireConnection();
    const QString quoted = conn->impl().requireOpen().quoteIdentifier(table->Name);
    // The false condition returns no rows but still describes every field.
    const RecordsetPtr shape = conn->Execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(quoted));
    // The pending flag is cleared only at the end, so a load that raised midway is repeated;
    // clearing the list first keeps the columns from doubling.
    table->m_columns.m_items.clear();
    for (long i = 0; i < shape->Fields()->Count(); ++i) {
        const FieldPtr f = shape->Fields()->Item(int(i));
        auto col = Column::create();
        col->Name = f->Name();
        col->Type = f->Type();
        col->DefinedSize = f->DefinedSize();
        // Either bit is enough to call the column nullable. The result goes into both the
        // attributes and the property, as the property is what nullable() looks at first.
        const bool nullable = (f->Attributes() & (adFldIsNullable | adFldMayBeNull)) != 0;
        col->Attributes = ((f->Attributes() & adFldFixed) ? adColFixed : 0) | (nullable ? adColNullable : 0);
        col->Properties(QStringLiteral("Nullable")).Value = VBA::Variant(nullable);
        col->Properties(QStringLiteral("AutoIncrement")).Value = VBA::Variant(false);
        table->m_columns.m_items.append(col);
    }
    table->m_columnsPending = false;
    return table;
}

// --- catalog

ADODB::ConnectionPtr Catalog::requireConnection() const
{
    if (!m_connection || m_connection->State() == adStateClosed) detail::raiseAdo(adErrInvalidConnection, kAdox);
    return m_connection;
}

void Catalog::setActiveConnection(const ADODB::ConnectionPtr& c)
{
    // The connection is stored before Refresh, which fetches it through requireConnection. Passing
    // null just detaches the catalog and empties the list.
    m_connection = c;
    m_tables.m_items.clear();
    if (c) m_tables.Refresh();
}

ADODB::ConnectionPtr Catalog::Create(const QString& connectionString)
{
    const ConnectionStringParts parts = ConnectionStringParts::parse(connectionString);
    const QString provider = parts.value(QStringLiteral("Provider")).toLower();
    // Only the start of the name is compared, in lower case, so Microsoft.Jet.OLEDB.4.0 passes
    // whatever its version suffix. A missing provider is refused.
    if (!provider.startsWith(u"microsoft.jet.oledb") && !provider.startsWith(u"microsoft.ace.oledb"))
        detail::raiseAdo(adErrFeatureNotAvailable, kAdox,
                         QStringLiteral("Object or provider is not capable of performing requested operation."));
    try {
        // The file has to exist before the connection below can open it.
        detail::createAccessFile(parts.value(QStringLiteral("Data Source")),
                                 parts.value(QStringLiteral("Jet OLEDB:Database Password")));
    } catch (const ProviderError& e) {
        raiseJet(e);
    }
    auto c = Connection::create();
    c->Open(connectionString);
    // Stored only once Open has succeeded, so if opening raises, the catalog keeps its earlier
    // connection and list.
    m_connection = c;
    m_tables.m_items.clear();
    return c;
}

} // namespace ADOX

namespace JRO {

using namespace ADODB;
using detail::ProviderError;

void JetEngine::CompactDatabase(const QString& sourceConnection, const QString& destConnection)
{
    const QString password = QStringLiteral("Jet OLEDB:Database Password");
    const ConnectionStringParts src = ConnectionStringParts::parse(sourceConnection);
    const ConnectionStringParts dst = ConnectionStringParts::parse(destConnection);
    for (const auto* p : {&src, &dst}) {
        const QString provider = p->value(QStringLiteral("Provider")).toLower();
        // Unlike Catalog::Create, this accepts a string with no provider; one that is given must
        // still be Jet or ACE, for source and destination alike.
        if (!provider.isEmpty() && !provider.startsWith(u"microsoft.jet.oledb") && !provider.startsWith(u"microsoft.ace.oledb"))
            detail::raiseAdo(adErrProviderNotFound, QStringLiteral("JRO.JetEngine"));
    }
    try {
        // If the destination string has a password key, its value is used as given; if not, the
        // source's password carries over to the compacted file.
        detail::compactAccessFile(src.value(QStringLiteral("Data Source")), src.value(password),
                                  dst.value(QStringLiteral("Data Source")),
                                  dst.contains(password) ? dst.value(password) : src.value(password));
    } catch (const ProviderError& e) {
        VBA::Raise(e.records.first().number, detail::kJetSource, e.records.first().description);
    }
}

} // namespace JRO
