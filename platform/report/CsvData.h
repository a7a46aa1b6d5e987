#pragma once
// Rows of a report table from a CSV file (the renderer's --data input): UTF-8, a header line of
// field names, values in invariant form (1234.5, 2024-03-31, true); an empty value is Null.
#include "ADODB.h"
#include "Template.h"
#include <QIODevice>

namespace ReportEngine {

// What one file may hold; beyond any of them the file is refused with errData, the message
// naming the limit (and the line, for a line or a value).
struct CsvLimits {
    static constexpr qint64 MaxChars = qint64(64) << 20;   // the whole file, line ends included
    static constexpr int MaxLineChars = 1 << 20;
    static constexpr int MaxValueChars = 65535;
    static constexpr int MaxColumns = 255;
    static constexpr int MaxRows = 1000000;
};

// An in-memory recordset of the rows, typed by the table's field list (a column the table does
// not name is text). A value its field's type does not take (NaN and infinities included) raises
// errTypeMismatch, as does a header name that is empty or not printable; the message shows the
// value (and its line) or name with control and unprintable characters escaped. A file beyond CsvLimits raises
// errData.
ADODB::RecordsetPtr readCsvData(const TableDef& table, QIODevice& in);

} // namespace ReportEngine
