#pragma once
// Table sources over ADODB: a caller's recordset, or a table or command read through a
// connection.
#include "ADODB.h"
#include "Run.h"
#include <QHash>

namespace ReportEngine {

// The connections of one computation, shared by the tables with the same logon.
class AdoConnections {
public:
    ADODB::ConnectionPtr get(const QString& connectionString);
    ~AdoConnections();
private:
    QHash<QString, ADODB::ConnectionPtr> m_open;
};

// Every row the recordset shows (its filter applies), whatever its cursor position; the
// cursor is not moved.
class RecordsetTableSource : public TableSource {
public:
    explicit RecordsetTableSource(ADODB::RecordsetPtr rs) : m_rs(std::move(rs)) {}
    RowSet fetch(const FetchRequest& request) override;
private:
    ADODB::RecordsetPtr m_rs;
};

class AdoTableSource : public TableSource {
public:
    AdoTableSource(std::shared_ptr<AdoConnections> pool, QString connectionString)
        : m_pool(std::move(pool)), m_connectionString(std::move(connectionString)) {}
    RowSet fetch(const FetchRequest& request) override;
private:
    std::shared_ptr<AdoConnections> m_pool;
    QString m_connectionString;
};

// An input parameter for a value, typed after the value.
ADODB::ParameterPtr adoParameter(const VBA::Variant& value);

// Column names of an open recordset, and its rows read in place (it stays open while they are
// in use).
RowSet readRecordset(const ADODB::RecordsetPtr& rs);
// The field list of an open recordset (names, types, sizes).
QList<FieldDef> recordsetFields(const ADODB::Recordset& rs);

} // namespace ReportEngine
