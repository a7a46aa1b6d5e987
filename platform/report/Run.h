#pragma once
// Running a compiled report: parameters resolved, rows fetched, joined, selected, sorted and
// grouped, then laid out into pages.
#include "ADODB.h"
#include "Compiled.h"
#include "Pages.h"
#include <QHash>
#include <memory>
#include <vector>

namespace ReportEngine {

// Rows as a table source delivers them; columns are matched to the template's fields by name.
// The values are given as they are (`rows`) or read in place from the visible rows of an open
// recordset (`recordset`, kept open while the rows are in use).
struct RowSet {
    QStringList columns;
    std::vector<std::vector<VBA::Variant>> rows;
    ADODB::RecordsetPtr recordset;

    int rowCount() const;
    // Null for a column the row does not have.
    VBA::Variant value(int row, int column) const;
    // The text of a cell without a copy; false when the cell holds no text.
    bool textAt(int row, int column, QStringView* out) const;
    // The number, money or date of a cell without a copy; false when it holds none of these.
    bool orderAt(int row, int column, ADODB::OrderValue* out) const;
};

// What a table source is asked for.
struct FetchRequest {
    const TableDef* table = nullptr;
    // Command sources: the SQL text with one "?" per argument, and the arguments in order
    // (a parameter with several values gives one argument per value).
    QString sql;
    std::vector<VBA::Variant> arguments;
};

class TableSource {
public:
    virtual ~TableSource() = default;
    virtual RowSet fetch(const FetchRequest& request) = 0;
};

// Rows given as they are (tests, the command-line renderer).
class StaticTableSource : public TableSource {
public:
    explicit StaticTableSource(RowSet rows) : m_rows(std::move(rows)) {}
    RowSet fetch(const FetchRequest&) override { return m_rows; }
private:
    RowSet m_rows;
};

struct RunInput {
    // Current values of each parameter, in the report's order (empty: the first default).
    std::vector<std::vector<VBA::Variant>> parameterValues;
    // One source per table, in the report's order.
    std::vector<std::shared_ptr<TableSource>> tables;
    // Inputs of the subreports, by lower-case name.
    QHash<QString, std::shared_ptr<RunInput>> subreports;
    PageSetupDef page;
    SummaryInfo summary;           // title, author... as the report holds them now
    VBA::Date printDate;           // 0: today
};

// Raises errParameterValue, errData or errFormula (or the data source's own errors).
std::shared_ptr<const RenderedReport> runReport(const CompiledReport& report, const RunInput& input);

// Lays the report out and hands each page to `sink` as soon as it is complete, keeping no page
// after that (a report that prints its page count is laid out twice, the first time only to
// count). Gives the number of pages. Raises as runReport does.
int streamReport(const CompiledReport& report, const RunInput& input, PageSink& sink);

} // namespace ReportEngine
