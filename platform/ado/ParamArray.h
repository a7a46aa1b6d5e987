#pragma once
// Rows of parameter values sent to a driver in one execute (parameter arrays). Internal to
// platform/ado.
#include "CellVector.h"

namespace ADODB::detail {

struct RowMeta;

// A field of a run's rows, as they are or as read, and what each row's value must be for the
// row to share the run's statement.
struct RunSource {
    enum Check : uint8_t { Any, Changed, NotNull, Unchanged, Null };
    int field;
    bool read;
    Check check;                         // Changed, Unchanged: against the value as read
};

// The rows of a run: store rows `list[k]` (or `first + k` without a list), `fields` fields a
// row, with their states in `meta` (values as read in `originals` for a changed row).
struct RunRows {
    const long long* list;
    long long first;
    long long row(size_t k) const { return list ? list[k] : first + (long long)k; }
    const RowMeta* meta;
    size_t fields;
    const CellVector* cells;
    const CellVector* originals;
    int original(size_t k) const;        // row k's row of values as read, -1 when unchanged
    // Where the cell of `src` in row k is.
    size_t at(const RunSource& src, size_t k, const CellVector** v) const;
};

// Parameter values of many runs of one statement, a column per parameter holding values of one
// type (and Nulls), as parameter arrays send them.
class ParamArray {
public:
    enum class Kind : uint8_t { Null, Bool, Int16, Int32, Byte, Single, Double, Currency, Date, Text, LongText, Bytes, LongBytes, None };
    // The values are kept as the driver takes them (Int32 as 4 bytes, no lengths for numbers
    // while none is Null), so that a driver binds most columns as they are.
    struct Column {
        Kind kind = Kind::Null;
        std::vector<int32_t> narrow;     // Int32
        std::vector<int64_t> whole;      // Bool, Int16, Byte; the raw value of Currency
        std::vector<double> real;        // Single, Double; the serial of Date
        // Per row -1 for Null, else the characters of a text, the bytes of a byte array, 0 for a
        // number. Empty in a column of numbers none of which is Null.
        std::vector<int64_t> length;
        std::vector<int64_t> start;      // where a text or byte array begins in `chars`/`bytes`
        std::u16string chars;
        std::string bytes;
        int64_t widest = 0;              // longest text or byte array (of those filled, maybe past rows())
        bool isNull(size_t row) const { return !length.empty() && length[row] < 0; }
        int64_t lengthAt(size_t row) const { return length.empty() ? 0 : length[row]; }
    };
    // The column type of a value (Text up to 4000 characters, Bytes up to 8000 bytes; None for
    // arrays and objects).
    static Kind kindOf(const VBA::Variant& v);

    size_t rows() const { return m_rows; }
    size_t params() const { return m_columns.size(); }
    const Column& column(size_t p) const { return m_columns[p]; }
    // Fills a column per source in `params` from the first `count` of `rows`, a column at a time; gives the rows taken: the
    // rows before the first that fails a check (of `checks` or `params`), has a value not of its
    // column's type, or passes the limits; 0 when the first row has a value of no column type.
    size_t fill(const std::vector<RunSource>& params, const std::vector<RunSource>& checks, const RunRows& rows,
                size_t count);
    // The value of parameter `p` in row `row`, as it was filled.
    VBA::Variant value(size_t row, size_t p) const;

    // Rows of one execute. A run's columns keep their buffers for the next run, so the
    // arrays of a batch of any size take the memory of this many rows.
    static constexpr size_t MaxRows = 2048;
    static constexpr size_t MaxBytes = size_t(4) << 20;   // of the buffers bound for one run

private:
    // Fills column `p` for rows [from, to) of the run; gives the first row whose value does not fit.
    size_t fillColumn(size_t p, const RunSource& src, const RunRows& rows, size_t from, size_t to);
    // The first row of [from, to) that fails the check of `src`, else `to`.
    static size_t check(const RunSource& src, const RunRows& rows, size_t from, size_t to);
    static void storeNumber(Column& c, size_t k, uint64_t d);
    template <uint8_t Tag>
    static size_t fillNumbers(Column& c, const RunSource& src, const RunRows& rows, size_t from, size_t to);
    static size_t fillNumbers(uint8_t tag, Column& c, const RunSource& src, const RunRows& rows, size_t from, size_t to);
    void truncate(size_t rows);
    static size_t width(Kind kind, int64_t widest);   // bytes a value takes in a bound buffer
    std::vector<Column> m_columns;
    size_t m_rows = 0;
    size_t m_capacity = 0;               // rows the columns are sized for
};

enum class StatementKind { Query, Action };

} // namespace ADODB::detail
