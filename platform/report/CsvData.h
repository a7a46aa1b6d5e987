#pragma once
// Rows of a report table from a CSV file (the renderer's --data input): UTF-8, a header line of
// field names, values in invariant form (1234.5, 2024-03-31, true); an empty value is Null.
#include "ADODB.h"
#include "Template.h"
#include <QIODevice>

namespace ReportEngine {

// An in-memory recordset of the rows, typed by the table's field list (a column the table does
// not name is text). A value its field's type does not take (NaN and infinities included) raises
// errTypeMismatch, as does a header name that is empty or not printable; the message shows the
// value or name with control and unprintable characters escaped.
ADODB::RecordsetPtr readCsvData(const TableDef& table, QIODevice& in);

} // namespace ReportEngine
