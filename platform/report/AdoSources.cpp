/*
 * Supplies report tables with rows from ADO, either from a recordset the caller already opened or
 * from a table or command run over a connection. AdoTableSource takes its connection from the
 * AdoConnections pool, so tables with the same connection string share one. Both sources end in
 * readRecordset, which hands the engine the column names and the recordset itself. Failures reach
 * the caller as errors that name the table.
 */
#include "AdoSources.h"
#include "ReportErrors.h"

namespace ReportEngine {

// The key is the exact text, so strings that differ only in case or in the order of their parts
// open separate connections. The connection is stored after Open succeeds; a failed logon leaves
// no entry, and the next call tries again.
ADODB::ConnectionPtr AdoConnections::get(const QString& connectionString) {
    auto it = m_open.constFind(connectionString);
    if (it != m_open.constEnd()) return *it;
    ADODB::ConnectionPtr c = ADODB::Connection::create();
    c->Open(connectionString);
    m_open.insert(connectionString, c);
    return c;
}

// Each close has its own try, so one failure neither leaves the destructor nor keeps the remaining
// connections open.
AdoConnections::~AdoConnections() {
    for (const auto& c : std::as_const(m_open)) {
        try {
            if (c->State() == ADODB::adStateOpen) c->Close();
        } catch (const VBA::Error&) {
            // a connection that fails to close has nothing left to give
        }
    }
}

// Copies no rows: the result shares ownership of the recordset, which keeps it alive while rows
// are read. Position c in columns is field c of the recordset, counted from 0.
RowSet readRecordset(const ADODB::RecordsetPtr& rs) {
    RowSet out;
    const ADODB::FieldsPtr fields = rs->Fields();
    const int columns = int(fields->Count());
    for (int c = 0; c < columns; ++c) out.columns << fields->Item(c)->Name();
    out.recordset = rs;
    return out;
}

QList<FieldDef> recordsetFields(const ADODB::Recordset& rs) {
    QList<FieldDef> list;
    const ADODB::FieldsPtr fields = rs.Fields();
    for (long c = 0; c < fields->Count(); ++c) {
        const ADODB::FieldPtr f = fields->Item(int(c));
        list.append({f->Name(), columnTypeFromAdo(f->Type()), int(f->DefinedSize())});
    }
    return list;
}

RowSet RecordsetTableSource::fetch(const FetchRequest& request) {
    // Checked at fetch time, because the caller still holds the recordset and may have closed it
    // since handing it over.
    if (!m_rs || m_rs->State() != ADODB::adStateOpen)
        raise(errData, QStringLiteral("O recordset da tabela '%1' não está aberto").arg(request.table->name));
    return readRecordset(m_rs);
}

namespace {

// Chooses the ADO type from the alternative the Variant holds. A Single is widened to adDouble,
// and whatever has no case here, such as text or Null, goes as adVarWChar.
ADODB::DataTypeEnum parameterType(const VBA::Variant& v) {
    const auto& r = v.raw();
    if (std::holds_alternative<int16_t>(r)) return ADODB::adSmallInt;
    if (std::holds_alternative<int32_t>(r)) return ADODB::adInteger;
    if (std::holds_alternative<double>(r) || std::holds_alternative<float>(r)) return ADODB::adDouble;
    if (std::holds_alternative<VBA::Currency>(r)) return ADODB::adCurrency;
    if (std::holds_alternative<VBA::Date>(r)) return ADODB::adDate;
    if (std::holds_alternative<bool>(r)) return ADODB::adBoolean;
    if (std::holds_alternative<uint8_t>(r)) return ADODB::adUnsignedTinyInt;
    return ADODB::adVarWChar;
}

} // namespace

ADODB::ParameterPtr adoParameter(const VBA::Variant& value) {
    const ADODB::DataTypeEnum type = parameterType(value);
    long size = 0;
    // A variable-length parameter needs a size above zero, so "abc" gives 3 while empty text and
    // Null give 1. NullTo serves this measurement alone, as CStr raises on Null; the parameter
    // itself still receives the Null.
    if (type == ADODB::adVarWChar) size = std::max<long>(1, long(VBA::CStr(VBA::NullTo(value, QString())).size()));
    return ADODB::Command::CreateParameter({}, type, ADODB::adParamInput, size, value);
}

RowSet AdoTableSource::fetch(const FetchRequest& request) {
    const TableDef& table = *request.table;
    if (m_connectionString.isEmpty())
        raise(errData, QStringLiteral("A tabela '%1' não tem ligação a uma base de dados").arg(table.name));
    try {
        ADODB::ConnectionPtr conn = m_pool->get(m_connectionString);
        ADODB::RecordsetPtr rs;
        if (table.source == TableDef::Source::Command) {
            ADODB::CommandPtr cmd = ADODB::Command::create();
            cmd->setActiveConnection(conn);
            cmd->setCommandText(request.sql);
            cmd->setCommandType(ADODB::adCmdText);
            // Parameters are appended in the order of request.arguments, which therefore has to
            // match the order in which request.sql uses them.
            for (const VBA::Variant& v : request.arguments) cmd->Parameters()->Append(adoParameter(v));
            rs = cmd->Execute();
        } else {
            rs = ADODB::Recordset::create();
            // adCmdTable makes ADO take the text as a table name and not as a statement.
            rs->Open(VBA::Variant(table.sourceTable), conn, ADODB::adOpenStatic, ADODB::adLockReadOnly, ADODB::adCmdTable);
        }
        if (!rs) raise(errData, QStringLiteral("O comando da tabela '%1' não devolveu registos").arg(table.name));
        return readRecordset(rs);
    } catch (const VBA::Error& e) {
        // errData messages raised above already name the table and pass unchanged. Other errors
        // keep their number and source and get the table name in front of the description.
        if (e.Number() == errData) throw;
        VBA::Raise(e.Number(), e.Source(), QStringLiteral("Tabela '%1': %2").arg(table.name, e.Description()));
    }
}

} // namespace ReportEngine
