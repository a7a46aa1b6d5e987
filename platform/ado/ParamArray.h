#pragma once
// Rows of parameter values sent to a driver in one execute (parameter arrays). Internal to
// platform/ado.
#include "CellVector.h"

namespace ADODB::detail {

// A cell of a CellVector.
struct CellRef {
    const CellVector* cells;
    size_t index;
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
        int64_t widest = 0;              // longest text or byte array
        bool isNull(size_t row) const { return !length.empty() && length[row] < 0; }
        int64_t lengthAt(size_t row) const { return length.empty() ? 0 : length[row]; }
    };
    // The column type of a value (Text up to 4000 characters, Bytes up to 8000 bytes; None for
    // arrays and objects).
    static Kind kindOf(const VBA::Variant& v);

    // No rows, `params` parameters; `rows` is how many rows are likely to come.
    void reset(size_t params, size_t rows = 0);
    void clear();                        // no rows, the same parameters
    size_t rows() const { return m_rows; }
    size_t params() const { return m_columns.size(); }
    const Column& column(size_t p) const { return m_columns[p]; }
    // Appends a row of cells; false (nothing added) when a value is not of its column's type or
    // the row would take the array past its limits. An empty array refuses only a value of no
    // column type.
    bool add(const std::vector<CellRef>& values);
    // The value of parameter `p` in row `row`, as it was added.
    VBA::Variant value(size_t row, size_t p) const;

    static constexpr size_t MaxRows = 16384;
    static constexpr size_t MaxBytes = size_t(4) << 20;   // of the buffers bound for one run

private:
    // A cell read for adding.
    struct Cell {
        Kind kind = Kind::Null;
        uint64_t data = 0;               // a number as CellVector keeps it
        QStringView text;
        QByteArray bytes;
        VBA::Variant side;               // keeps a value CellVector holds on the side
    };
    static void read(const CellRef& ref, Cell& out);
    bool addNumbers(const std::vector<CellRef>& values);
    static size_t width(Kind kind, int64_t widest);   // bytes a value takes in a bound buffer
    std::vector<Column> m_columns;
    std::vector<Cell> m_row;             // the row being added
    size_t m_rows = 0;
    size_t m_expected = 0;
};

enum class StatementKind { Query, Action };

} // namespace ADODB::detail
