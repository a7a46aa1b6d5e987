// Parameter arrays: rows of values built for one execute.
// Error texts, type helpers and value conversions shared by the ADODB objects.
#include "ConnectionImpl.h"
#include "Connection.h"
#include "RecordsetCore.h"
#include <QDate>
#include <cmath>

#include <type_traits>
#include <variant>

namespace ADODB::detail {

// Picks the column kind from the type the variant holds. Lengths decide between the short and long
// kinds: a text of 4000 UTF-16 units is still Text, one of 4001 is LongText. A type with no column
// kind gives None, which ends a run in fillColumn.
ParamArray::Kind ParamArray::kindOf(const VBA::Variant& v)
{
    return std::visit(
        [](const auto& x) -> Kind {
            using T = std::decay_t<decltype(x)>;
            // Empty and Null are bound alike, as a null of the column.
            if constexpr (std::is_same_v<T, VBA::Variant::EmptyT> || std::is_same_v<T, VBA::Variant::NullT>) return Kind::Null;
            else if constexpr (std::is_same_v<T, int16_t>) return Kind::Int16;
            else if constexpr (std::is_same_v<T, int32_t>) return Kind::Int32;
            else if constexpr (std::is_same_v<T, float>) return Kind::Single;
            else if constexpr (std::is_same_v<T, double>) return Kind::Double;
            else if constexpr (std::is_same_v<T, VBA::Currency>) return Kind::Currency;
            else if constexpr (std::is_same_v<T, VBA::Date>) return Kind::Date;
            else if constexpr (std::is_same_v<T, QString>) return x.size() > 4000 ? Kind::LongText : Kind::Text;
            else if constexpr (std::is_same_v<T, bool>) return Kind::Bool;
            else if constexpr (std::is_same_v<T, uint8_t>) return Kind::Byte;
            else if constexpr (std::is_same_v<T, QByteArray>) return x.size() > 8000 ? Kind::LongBytes : Kind::Bytes;
            else return Kind::None;
        },
        v.raw());
}

// Bytes one row of a column takes in a bound buffer, where every row is as wide as the widest
// value. Text counts one unit more than its length: 10 units give (10 + 1) * 2 = 22 bytes. Binary
// data takes at least one byte, even when all values are empty.
inline size_t ParamArray::width(Kind kind, int64_t widest)
{
    switch (kind) {
    case Kind::Text: case Kind::LongText: return size_t(widest + 1) * 2;
    case Kind::Bytes: case Kind::LongBytes: return size_t(std::max<int64_t>(widest, 1));
    case Kind::Currency: return 24;
    case Kind::Date: return 16;
    default: return 8;
    }
}

// Row number of the values as read within `originals`, or negative when the row has none there.
inline int RunRows::original(size_t k) const { return meta[size_t(row(k))].original; }

inline size_t RunRows::at(const RunSource& src, size_t k, const CellVector** v) const
{
    // A value as read is in the row itself while the row is unchanged.
    const int o = src.read ? original(k) : -1;
    *v = o >= 0 ? originals : cells;
    // Both vectors are laid out row after row, so one formula serves either: row 3 of 5 fields,
    // field 2, is cell 3 * 5 + 2 = 17. The index is only valid with the vector put in *v.
    return size_t(o >= 0 ? o : row(k)) * fields + size_t(src.field);
}

// Gives the first row in [from, to) that fails the condition, or `to` when all pass, so the result
// can serve directly as the new end of the run.
size_t ParamArray::check(const RunSource& src, const RunRows& rows, size_t from, size_t to)
{
    for (size_t k = from; k < to; ++k) {
        const CellVector* v;
        const size_t i = rows.at(src, k, &v);
        bool ok = true;
        switch (src.check) {
        case RunSource::Null: ok = v->isNullOrEmpty(i); break;
        case RunSource::NotNull: ok = !v->isNullOrEmpty(i); break;
        case RunSource::Changed: case RunSource::Unchanged: {
            // The same field is looked up again as read. For a row without an original both
            // lookups give the same cell, so the comparison is of a value with itself.
            const RunSource before{src.field, true, RunSource::Any};
            const CellVector* r;
            const size_t j = rows.at(before, k, &r);
            ok = v->same(i, *r, j) == (src.check == RunSource::Unchanged);
            break;
        }
        case RunSource::Any: break;
        }
        if (!ok) return k;
    }
    return to;
}

// Gives the number of rows kept, which may be less than `count`. The run ends before the first row
// that fails a check, does not fit a column's kind or would exceed MaxBytes.
size_t ParamArray::fill(const std::vector<RunSource>& params, const std::vector<RunSource>& checks, const RunRows& rows,
                        size_t count)
{
    const size_t n = params.size();
    m_columns.resize(n);
    // The buffers are kept for the next run.
    for (Column& c : m_columns) {
        c.kind = Kind::Null;
        c.narrow.clear();
        c.whole.clear();
        c.real.clear();
        c.length.clear();
        c.start.clear();
        c.chars.clear();
        c.bytes.clear();
        c.widest = 0;
    }
    m_rows = 0;
    // Column arrays are sized to this capacity when first needed and then written by row index, so
    // it must be set before fillColumn runs and stay fixed until truncate.
    m_capacity = std::min(count, MaxRows);
    // In chunks: a value that ends the run early wastes no more than a chunk of the other columns.
    constexpr size_t Chunk = 1024;
    size_t done = 0;
    while (done < m_capacity) {
        const size_t to = std::min(m_capacity, done + Chunk);
        size_t end = to;
        // Each check, and then each column, gets the end left by the one before, so no time goes
        // on rows already ruled out. The result never falls below `done`.
        for (const RunSource& src : checks) end = check(src, rows, done, end);
        for (size_t p = 0; p < n && end > done; ++p) end = fillColumn(p, params[p], rows, done, end);
        // Only possible in the first chunk, where the very first row was turned down; m_rows is
        // still 0 then.
        if (end == 0) return 0;
        size_t rowBytes = 0;
        // Each column adds 8 bytes to its width: an Int32 column and a text column whose widest
        // value has 10 units come to (8 + 8) + (22 + 8) = 46 bytes a row.
        for (const Column& c : m_columns) rowBytes += width(c.kind, c.widest) + 8;
        // fillColumn limits each text or binary column alone; this limits all columns together. A
        // wide value in this chunk widens the earlier rows too, so the end may drop below rows
        // already accepted, which truncate then cuts off. One row is always kept, however large,
        // so that the run is not empty.
        if (end * rowBytes > MaxBytes) end = std::max<size_t>(1, std::min(end, MaxBytes / rowBytes));
        done = end;
        if (end < to) break;
    }
    truncate(done);
    return m_rows;
}

// A number as CellVector keeps it, into row `k` of its column.
inline void ParamArray::storeNumber(Column& c, size_t k, uint64_t d)
{
    // The kinds share three arrays: narrow for Int32, real for Single, Double and Date, whole for
    // the rest. The resize in fillColumn, the store in fillNumbers and the read in value() must
    // keep to the same split.
    switch (c.kind) {
    case Kind::Int32: c.narrow[k] = int32_t(d); break;
    case Kind::Single: { float f; const uint32_t x = uint32_t(d); std::memcpy(&f, &x, 4); c.real[k] = f; break; }
    case Kind::Double: case Kind::Date: { double f; std::memcpy(&f, &d, 8); c.real[k] = f; break; }
    default: c.whole[k] = int64_t(d); break;
    }
}

// The usual cells: numbers of the column's kind (`Tag`) kept in 4 bytes, taken while they come
// (for a Changed source while each differs from its value as read in those 4 bytes). Gives the
// first row left to fillColumn.
template <uint8_t Tag>
size_t ParamArray::fillNumbers(Column& c, const RunSource& src, const RunRows& rows, size_t from, size_t to)
{
    constexpr size_t Block = CellVector::Block;
    const size_t field = size_t(src.field), fields = rows.fields;
    const auto& current = rows.cells->m_blocks;
    // Taken whatever the source is, so rows.originals must point to a vector even for a run that
    // reads current values only.
    const auto& read = rows.originals->m_blocks;
    auto store = [&c](size_t k, uint32_t raw) {
        const uint64_t d = CellVector::unpack(Tag, raw);
        if constexpr (Tag == CellVector::TInt32) {
            c.narrow[k] = int32_t(d);
        } else if constexpr (Tag == CellVector::TSingle) {
            float f;
            const uint32_t x = uint32_t(d);
            std::memcpy(&f, &x, 4);
            c.real[k] = f;
        } else if constexpr (Tag == CellVector::TDouble || Tag == CellVector::TDate) {
            std::memcpy(&c.real[k], &d, 8);
        } else {
            c.whole[k] = int64_t(d);
        }
    };
    size_t k = from;
    if (src.read) {
        for (; k < to; ++k) {
            const int o = rows.original(k);
            const size_t i = size_t(o >= 0 ? o : rows.row(k)) * fields + field;
            // Cells lie in blocks: i / Block finds the block and i % Block the slot within it.
            const CellVector::Cells& b = *(o >= 0 ? read : current)[i / Block];
            if (b.tags[i % Block] != Tag) break;
            store(k, b.data[i % Block]);
        }
    } else if (src.check == RunSource::Changed) {
        for (; k < to; ++k) {
            const int o = rows.original(k);
            const size_t i = size_t(rows.row(k)) * fields + field;
            const CellVector::Cells& b = *current[i / Block];
            // A row without an original is left to fillColumn, which takes its value without a
            // comparison.
            if (o < 0 || b.tags[i % Block] != Tag) break;
            const uint32_t raw = b.data[i % Block];
            const size_t j = size_t(o) * fields + field;
            const CellVector::Cells& before = *read[j / Block];
            // An unchanged value stops the loop here; fillColumn then meets the same row, finds it
            // equal and ends the run.
            if (before.tags[j % Block] == Tag && before.data[j % Block] == raw) break;
            store(k, raw);
        }
    } else {
        for (; k < to; ++k) {
            const size_t i = size_t(rows.row(k)) * fields + field;
            const CellVector::Cells& b = *current[i / Block];
            if (b.tags[i % Block] != Tag) break;
            store(k, b.data[i % Block]);
        }
    }
    return k;
}

// Turns the run-time tag into the matching template instance, so the loops compare against a
// constant. For a tag that is no number it gives back `from`: nothing was taken.
size_t ParamArray::fillNumbers(uint8_t tag, Column& c, const RunSource& src, const RunRows& rows, size_t from, size_t to)
{
    switch (tag) {
    case CellVector::TInt16: return fillNumbers<CellVector::TInt16>(c, src, rows, from, to);
    case CellVector::TInt32: return fillNumbers<CellVector::TInt32>(c, src, rows, from, to);
    case CellVector::TSingle: return fillNumbers<CellVector::TSingle>(c, src, rows, from, to);
    case CellVector::TDouble: return fillNumbers<CellVector::TDouble>(c, src, rows, from, to);
    case CellVector::TCurrency: return fillNumbers<CellVector::TCurrency>(c, src, rows, from, to);
    case CellVector::TDate: return fillNumbers<CellVector::TDate>(c, src, rows, from, to);
    case CellVector::TBool: return fillNumbers<CellVector::TBool>(c, src, rows, from, to);
    case CellVector::TByte: return fillNumbers<CellVector::TByte>(c, src, rows, from, to);
    default: return from;
    }
}

size_t ParamArray::fillColumn(size_t p, const RunSource& src, const RunRows& rows, size_t from, size_t to)
{
    // Indexed by cell tag, so the order must follow the tags of CellVector; the assertion below
    // checks only the length. The last entry, for side cells, is a placeholder that kindOf
    // replaces.
    static constexpr Kind kinds[] = {Kind::Null, Kind::Null, Kind::Int16, Kind::Int32, Kind::Single, Kind::Double,
                                     Kind::Currency, Kind::Date, Kind::Text, Kind::Bool, Kind::Byte, Kind::None};
    static_assert(std::size(kinds) == CellVector::TSide + 1);
    // The cell tag of a column of numbers.
    auto tagOf = [](Kind kind) -> uint8_t {
        // Null, text and binary kinds give 0xff, which no cell tag equals, so such columns skip
        // the fast loop.
        for (uint8_t t = CellVector::TInt16; t < CellVector::TSide; ++t)
            if (t != CellVector::TText && kinds[t] == kind) return t;
        return 0xff;
    };
    Column& c = m_columns[p];
    const size_t field = size_t(src.field);
    // The kind may come from an earlier chunk, so a column carries on where it stopped.
    uint8_t numberTag = tagOf(c.kind);
    const bool changed = src.check == RunSource::Changed;
    for (size_t k = from; k < to; ++k) {
        // Takes as many plain numbers as it can and leaves k at the first other row. With Int32 in
        // rows 0 to 9 except a Null in row 3, row 0 sets the kind below, the fast loop takes 1 and
        // 2, row 3 goes the long way, and the fast loop resumes at 4.
        if (numberTag != 0xff && (k = fillNumbers(numberTag, c, src, rows, k, to)) == to) break;
        const CellVector* at;
        const size_t i = rows.at(src, k, &at);
        const CellVector& v = *at;
        const int o = rows.original(k);
        uint64_t d;
        const uint8_t t = v.tagAndData(i, &d);
        if (changed && o >= 0) {
            // As CellVector::same, from the values already at hand when they compare exactly.
            constexpr uint32_t exact = (1u << CellVector::TEmpty) | (1u << CellVector::TNull) | (1u << CellVector::TInt16) |
                                       (1u << CellVector::TInt32) | (1u << CellVector::TCurrency) | (1u << CellVector::TBool) |
                                       (1u << CellVector::TByte);
            const size_t j = size_t(o) * rows.fields + field;
            uint64_t before;
            // Comparing the raw data is enough only if both cells have the same tag and that tag
            // is in `exact`. Single, Double, Date, text and side cells go through same().
            const bool quick = rows.originals->tagAndData(j, &before) == t && (exact >> t & 1u);
            if (quick ? d == before : v.same(i, *rows.originals, j)) return k;
        }
        if (t == numberTag) {   // the usual: a number of the column's kind
            storeNumber(c, k, d);
            continue;
        }
        Kind kind = kinds[t];
        QStringView text;
        const QByteArray* bytes = nullptr;
        if (t == CellVector::TText) {
            text = v.text(d);
            // A long text is a different kind, so it cannot join a column that already holds
            // shorter ones, nor they it.
            if (text.size() > 4000) kind = Kind::LongText;
        } else if (t == CellVector::TSide) {
            // The data of a side cell is an index into m_side. Binary values reach the column
            // through here.
            const VBA::Variant& side = v.m_side[size_t(d)];
            kind = kindOf(side);
            if (const auto* s = std::get_if<QString>(&side.raw())) text = *s;
            else if (const auto* b = std::get_if<QByteArray>(&side.raw())) bytes = b;
        }
        if (kind == Kind::Null) {
            if (src.check == RunSource::NotNull) return k;
            // The length array of a number column is made at its first Null. It starts as 0, so
            // the rows before this one still count as values; -1 marks a Null.
            if (c.length.empty()) c.length.assign(m_capacity, 0);
            c.length[k] = -1;
            // A Null takes no characters or bytes, but its start is set to the current end so that
            // the offset stays within the data.
            if (!c.start.empty()) c.start[k] = int64_t(c.kind == Kind::Bytes || c.kind == Kind::LongBytes ? c.bytes.size() : c.chars.size());
            continue;
        }
        if (kind != c.kind) {
            // A column has one kind for the whole run and nothing is converted: an Int16 after
            // Int32 values ends the run at this row. Only a column that has held nothing but Null
            // can still take a kind.
            if (c.kind != Kind::Null || kind == Kind::None) return k;
            // Earlier rows of this column were Null: their slots stay zero.
            c.kind = kind;
            // From the next row on, the fast loop can take over if this is a number kind.
            numberTag = tagOf(kind);
            switch (kind) {
            case Kind::Int32: c.narrow.resize(m_capacity); break;
            case Kind::Single: case Kind::Double: case Kind::Date: c.real.resize(m_capacity); break;
            case Kind::Text: case Kind::LongText: case Kind::Bytes: case Kind::LongBytes:
                c.start.resize(m_capacity);
                if (c.length.empty()) c.length.assign(m_capacity, 0);
                break;
            default: c.whole.resize(m_capacity); break;
            }
        }
        switch (kind) {
        case Kind::Text: case Kind::LongText: {
            // A bound buffer holds every row at the widest text's width.
            const int64_t widest = std::max<int64_t>(c.widest, text.size());
            // Tested before anything is appended, since one wide text widens all rows: ten rows of
            // 9 units need 10 * 20 = 200 bytes, but an eleventh of 999 units makes it 11 * 2000 =
            // 22000. Row 0 passes at any size, or the run could never start.
            if (k > 0 && (k + 1) * width(kind, widest) > MaxBytes) return k;
            c.start[k] = int64_t(c.chars.size());
            // Texts are joined without a terminator, so only start and length together find one
            // again.
            c.chars.append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
            c.length[k] = text.size();
            c.widest = widest;
            break;
        }
        case Kind::Bytes: case Kind::LongBytes: {
            const int64_t widest = std::max<int64_t>(c.widest, bytes->size());
            // The same limit as for text, with the width in bytes and no unit added for a
            // terminator.
            if (k > 0 && (k + 1) * width(kind, widest) > MaxBytes) return k;
            c.start[k] = int64_t(c.bytes.size());
            c.bytes.append(bytes->constData(), size_t(bytes->size()));
            c.length[k] = bytes->size();
            c.widest = widest;
            break;
        }
        default: storeNumber(c, k, d); break;
        }
    }
    return to;
}

// Keeps the first `rows` rows of every column (texts past them stay unused).
void ParamArray::truncate(size_t rows)
{
    for (Column& c : m_columns) {
        // Only shrinks: the arrays a column's kind does not use are empty and must stay so.
        auto cut = [&](auto& v) { if (v.size() > rows) v.resize(rows); };
        cut(c.narrow);
        cut(c.whole);
        cut(c.real);
        cut(c.length);
        cut(c.start);
    }
    m_rows = rows;
}

VBA::Variant ParamArray::value(size_t row, size_t p) const
{
    const Column& c = m_columns[p];
    const int64_t length = c.lengthAt(row);
    // Tested before the kind, because the slot of a Null row in a number column holds no value of
    // its own and would read as a number.
    if (length < 0) return VBA::Variant::Null();
    switch (c.kind) {
    case Kind::Null: case Kind::None: return VBA::Variant::Null();
    case Kind::Bool: return VBA::Variant(c.whole[row] != 0);
    case Kind::Int16: return VBA::Variant(int16_t(c.whole[row]));
    case Kind::Int32: return VBA::Variant(int(c.narrow[row]));
    case Kind::Byte: return VBA::Variant(uint8_t(c.whole[row]));
    case Kind::Currency: return VBA::Variant(VBA::Currency::fromRaw(c.whole[row]));
    case Kind::Single: return VBA::Variant(float(c.real[row]));
    case Kind::Double: return VBA::Variant(c.real[row]);
    case Kind::Date: return VBA::Variant(VBA::Date{c.real[row]});
    case Kind::Text: case Kind::LongText:
        // The offset counts UTF-16 units here and bytes in the binary case below. Both
        // constructors copy, so the result outlives the next fill.
        return VBA::Variant(QString(reinterpret_cast<const QChar*>(c.chars.data() + c.start[row]), qsizetype(length)));
    case Kind::Bytes: case Kind::LongBytes:
        return VBA::Variant(QByteArray(c.bytes.data() + c.start[row], qsizetype(length)));
    }
    return VBA::Variant::Null();
}

// Runs the statement once per row. An exception from one row leaves the loop at once, after the
// earlier rows have already been executed.
long long Driver::executeCachedArray(int statement, const ParamArray& values)
{
    long long total = 0;
    // One vector serves all rows, as every slot is overwritten before each call.
    std::vector<VBA::Variant> row(values.params());
    for (size_t r = 0; r < values.rows(); ++r) {
        for (size_t p = 0; p < row.size(); ++p) row[p] = values.value(r, p);
        // A negative count adds nothing instead of lowering the sum: results of 2, -1 and 3 give
        // 5.
        total += std::max(0LL, executeCached(statement, row));
    }
    return total;
}

} // namespace ADODB::detail
