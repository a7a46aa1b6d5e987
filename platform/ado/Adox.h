#pragma once
// ADOX over the "Access" files (SQLite): a catalog creates a database and builds its tables,
// columns and indexes; a catalog with an active connection reads them back. A table reaches the
// file when it is appended to the catalog's tables, in one transaction with its indexes.
//
// Column types map onto declared types the provider reads back as the same ADO types:
// adVarWChar TEXT(n), adLongVarWChar MEMO, adInteger LONG (COUNTER when AutoIncrement),
// adSmallInt SHORT, adUnsignedTinyInt BYTE, adSingle SINGLE, adDouble DOUBLE, adCurrency
// CURRENCY, adDate DATETIME, adBoolean YESNO, adLongVarBinary LONGBINARY, adVarBinary BINARY(n),
// adGUID GUID, adNumeric DECIMAL(p,s). Access index names and column descriptions live in the
// file's own tables MSysVxIndexes and MSysVxColumns, since SQLite index names are database-wide.
//
// On an ODBC connection the catalog only reads: the base tables of the connection's database by
// name, and each table's columns (read when the table is first asked for) in the table's order,
// with the type, size and nullability a recordset on the table reports. Appending a table there
// raises adErrFeatureNotAvailable.
#include "Connection.h"
#include "Variant.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace ADOX {

using ADODB::DataTypeEnum;

enum ColumnAttributesEnum : int { adColFixed = 1, adColNullable = 2 };
enum AllowNullsEnum : int { adIndexNullsAllow = 0, adIndexNullsDisallow = 1, adIndexNullsIgnore = 2, adIndexNullsIgnoreAny = 4 };

class Catalog;
class Table;
class Column;
class Index;
using CatalogPtr = std::shared_ptr<Catalog>;
using TablePtr = std::shared_ptr<Table>;
using ColumnPtr = std::shared_ptr<Column>;
using IndexPtr = std::shared_ptr<Index>;

// One provider property of a column.
struct Property {
    QString Name;
    VBA::Variant Value;
};

// A column's provider properties: "Description", "Default", "Nullable", "AutoIncrement",
// "Jet OLEDB:Allow Zero Length" (names ignore case). Another name raises 3265.
class Properties {
public:
    Property& Item(const QString& name);
    const Property& Item(const QString& name) const;
    Property& operator()(const QString& name) { return Item(name); }
    int Count() const { return int(m_items.size()); }
    Property& at(int i) { return m_items[i]; }

private:
    friend class Column;
    Properties();
    QList<Property> m_items;
};

class Column {
public:
    static ColumnPtr create() { return ColumnPtr(new Column()); }
    QString Name;
    DataTypeEnum Type = ADODB::adVarWChar;
    long DefinedSize = 0;
    int Attributes = adColFixed;
    ADOX::Properties& properties() { return m_properties; }
    const ADOX::Properties& properties() const { return m_properties; }
    Property& Properties(const QString& name) { return m_properties.Item(name); }

    // What the properties say, with their defaults.
    QString description() const;
    QString defaultText() const;
    bool nullable() const;
    bool allowZeroLength() const;
    bool autoIncrement() const;

private:
    Column() = default;
    ADOX::Properties m_properties;
};

class Columns {
public:
    // Appends a new column (3367 when the name is taken, 3001 for an empty name).
    ColumnPtr Append(const QString& name, DataTypeEnum type = ADODB::adVarWChar, long definedSize = 0);
    void Append(const ColumnPtr& column);
    ColumnPtr Item(const QString& name) const;   // 3265 when absent
    ColumnPtr Item(int index) const;
    ColumnPtr operator()(const QString& name) const { return Item(name); }
    int Count() const { return int(m_items.size()); }
    void Delete(const QString& name);

private:
    friend class Table;
    friend class Tables;
    friend class Index;
    explicit Columns(bool locked = false) : m_locked(locked) {}
    QList<ColumnPtr> m_items;
    bool m_locked;
};

class Index {
public:
    static IndexPtr create() { return IndexPtr(new Index()); }
    QString Name;
    bool PrimaryKey = false;
    bool Unique = false;
    AllowNullsEnum IndexNulls = adIndexNullsDisallow;
    ADOX::Columns& Columns() { return m_columns; }
    const ADOX::Columns& Columns() const { return m_columns; }

private:
    Index() = default;
    ADOX::Columns m_columns;
};

class Indexes {
public:
    void Append(const IndexPtr& index);
    IndexPtr Item(const QString& name) const;
    IndexPtr Item(int index) const;
    int Count() const { return int(m_items.size()); }

private:
    friend class Table;
    friend class Tables;
    Indexes() = default;
    QList<IndexPtr> m_items;
};

class Table {
public:
    static TablePtr create() { return TablePtr(new Table()); }
    QString Name;
    CatalogPtr ParentCatalog() const { return m_catalog.lock(); }
    void setParentCatalog(const CatalogPtr& c) { m_catalog = c; }
    ADOX::Columns& Columns() { return m_columns; }
    const ADOX::Columns& Columns() const { return m_columns; }
    ADOX::Indexes& Indexes() { return m_indexes; }
    const ADOX::Indexes& Indexes() const { return m_indexes; }

private:
    friend class Tables;
    Table() = default;
    std::weak_ptr<Catalog> m_catalog;
    ADOX::Columns m_columns;
    ADOX::Indexes m_indexes;
    bool m_columnsPending = false;   // a server table whose columns are read on first use
};

class Tables {
public:
    // Creates the table in the catalog's database: columns, primary key, indexes, properties.
    // Nothing of it stays when a step fails.
    void Append(const TablePtr& table);
    TablePtr Item(const QString& name) const;    // 3265 when absent
    TablePtr Item(int index) const;
    TablePtr operator()(const QString& name) const { return Item(name); }
    int Count() const { return int(m_items.size()); }
    // Reads the tables of the database again.
    void Refresh();

private:
    friend class Catalog;
    explicit Tables(Catalog* c) : m_catalog(c) {}
    void refreshServer(const ADODB::ConnectionPtr& conn);
    const TablePtr& withColumns(const TablePtr& table) const;
    Catalog* m_catalog;
    QList<TablePtr> m_items;
};

class Catalog : public std::enable_shared_from_this<Catalog> {
public:
    static CatalogPtr create() { return CatalogPtr(new Catalog()); }
    // Creates the database the connection string names and returns its open connection
    // (also the catalog's ActiveConnection). An existing file fails with 0x80040E17.
    ADODB::ConnectionPtr Create(const QString& connectionString);
    ADODB::ConnectionPtr ActiveConnection() const { return m_connection; }
    // Setting it reads the database's tables.
    void setActiveConnection(const ADODB::ConnectionPtr& c);
    ADOX::Tables& Tables() { return m_tables; }

private:
    friend class ADOX::Tables;
    Catalog() : m_tables(this) {}
    ADODB::ConnectionPtr requireConnection() const;   // 3709 without an open Access connection
    ADODB::ConnectionPtr m_connection;
    ADOX::Tables m_tables;
};

// The one quoting of table, column and index names in the statements ADOX writes: "[name]".
// Names Access refuses (empty, longer than 64, with ".", "!", "`", "[", "]", a leading blank or
// a control character) raise 0x80040E14 "Invalid name".
QString quoteAccessName(const QString& name);

} // namespace ADOX

namespace JRO {

class JetEngine;
using JetEnginePtr = std::shared_ptr<JetEngine>;

class JetEngine {
public:
    static JetEnginePtr create() { return JetEnginePtr(new JetEngine()); }
    // Writes a compacted copy of the source database at the destination (SQLite VACUUM INTO):
    // the source is opened for sole use (refused when open elsewhere) and never changed; the
    // destination must not exist, gets the destination string's password (the source's when
    // it gives none) and appears whole or not at all.
    void CompactDatabase(const QString& sourceConnection, const QString& destConnection);

private:
    JetEngine() = default;
};

} // namespace JRO
