#pragma once
// Writes a recordset's changed rows back to their table: statements of one shape built and prepared
// once, runs of rows sent with parameter arrays, and the written rows settled.
#include "RecordsetCore.h"
#include <map>
#include <string>
#include <unordered_map>

namespace ADODB::detail {

// The values the database filled in (autoincrement fields), by position in the rows written.
using GeneratedByRow = std::map<size_t, std::vector<std::pair<int, VBA::Variant>>>;

// Writes rows back to their table. Statements of the same shape (which columns are set, which
// originals are Null) are built once per writer and prepared once by the driver.
struct RowWriter {
    RowWriter(Driver& d, RowStore& st, int timeout);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Writes one row; false when the row was not found (changed or deleted meanwhile).
    // `generated` gets the value of an autoincrement field filled by the database.
    bool write(long long r, std::vector<std::pair<int, VBA::Variant>>& generated);

    // Writes the rows in runs (below) inside the open transaction. When that is not sure of every
    // row it is rolled back and begun again, `generated` is emptied, and false is returned: the
    // rows are then written one by one, which finds each conflict.
    bool writeInRuns(const RowList& rows, GeneratedByRow& generated);

private:
    // Writes the rows in order, a run of rows with statements of one shape in one execute with
    // parameter arrays, filled a column at a time straight from the rows. The driver gives only the rows the whole run affected, so this is sure of
    // every row only when each statement can touch one row at most (the table has a key): false
    // when some statement did not touch exactly one row (which one is not known) or the table has
    // no key. Rows whose key is read back go alone.
    bool writeRuns(const RowList& rows, GeneratedByRow& generated);

    // Plans the statement row `r` needs: its shape (below), false when it needs none.
    // `autoField` gets the autoincrement field of a new row the database fills.
    bool plan(long long r, int* autoField);
    // The shape of the planned row spelled out: its kind ('I', 'U', 'D'), then per field 's' when
    // set, then (not for 'I') per field 'n' or 'v' when compared in WHERE with Null or a value.
    void spell();

    // The values of the parameters of row `r` in a statement of `shape`, for a statement of its own.
    const std::vector<VBA::Variant>& params(long long r, const std::string& shape);

    VBA::Variant insertedId();

    // The driver's statement for `shape`.
    int statement();

    Driver& drv;
    RowStore& s;
    QString table;
    std::vector<QString> quoted;
    std::vector<bool> belongs;
    enum : uint8_t { Settable = 1, WhereAlways = 2, WhereIfSet = 4 };
    std::vector<uint8_t> use;
    // The same as bits, for tables of up to MaskedFields fields (the edited masks give a bit of
    // its own to each of these).
    static constexpr int MaskedFields = 63;
    uint64_t settableMask = 0, whereAlwaysMask = 0, whereIfSetMask = 0;
    std::unordered_map<std::string, int> cache;
    // The planned row's shape as bits (tables of up to MaskedFields fields): what `spell` writes out.
    struct Key {
        char kind = 0;
        uint64_t set = 0, nulls = 0;   // the fields set; the WHERE fields compared with Null
    };
    // Reused from row to row.
    Key key;
    int planned = -1;                   // the planned row's row of values as read
    std::string shape, lastShape;
    int lastStatement = -1;
    std::vector<VBA::Variant> variants;
    std::vector<RunSource> paramSources, checkSources;   // a run's parameters; what its rows must hold
    ParamArray values;                  // rows of one shape sent together
};

[[noreturn]] void raiseConflict(ConnectionImpl& ci, int count);

// Marks a written row as read again.
void settle(RowStore& s, long long r, const std::vector<std::pair<int, VBA::Variant>>& generated);

// Settles written rows (ascending, with the values read back for each, or none): the deleted
// ones go in one pass.
void settleRows(RowStore& s, const RowList& rows, const GeneratedByRow& generated);

} // namespace ADODB::detail
