// Parameter arrays: rows of values built for one execute.
// Error texts, type helpers and value conversions shared by the ADODB objects.
#include "ConnectionImpl.h"
#include "Connection.h"
#include <QDate>
#include <cmath>

#include <type_traits>
#include <variant>

namespace ADODB::detail {

ParamArray::Kind ParamArray::kindOf(const VBA::Variant& v)
{
    return std::visit(
        [](const auto& x) -> Kind {
            using T = std::decay_t<decltype(x)>;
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

void ParamArray::reset(size_t params, size_t rows)
{
    m_columns.resize(params);
    clear();
    m_expected = std::min(rows, MaxRows);
}

void ParamArray::clear()
{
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
}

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

inline void ParamArray::read(const CellRef& ref, Cell& out)
{
    const CellVector& v = *ref.cells;
    const size_t i = ref.index;
    out.data = v.data(i);
    switch (v.tag(i)) {
    case CellVector::TEmpty: case CellVector::TNull: out.kind = Kind::Null; return;
    case CellVector::TInt16: out.kind = Kind::Int16; return;
    case CellVector::TInt32: out.kind = Kind::Int32; return;
    case CellVector::TSingle: out.kind = Kind::Single; return;
    case CellVector::TDouble: out.kind = Kind::Double; return;
    case CellVector::TCurrency: out.kind = Kind::Currency; return;
    case CellVector::TDate: out.kind = Kind::Date; return;
    case CellVector::TBool: out.kind = Kind::Bool; return;
    case CellVector::TByte: out.kind = Kind::Byte; return;
    case CellVector::TText:
        out.text = v.text(out.data);
        out.kind = out.text.size() > 4000 ? Kind::LongText : Kind::Text;
        return;
    default:
        out.side = v.m_side[size_t(out.data)];
        out.kind = kindOf(out.side);
        if (const auto* t = std::get_if<QString>(&out.side.raw())) out.text = *t;
        else if (const auto* b = std::get_if<QByteArray>(&out.side.raw())) out.bytes = *b;
    }
}

// Numbers going to columns of their kind (the usual row after the first): straight from the cells.
bool ParamArray::addNumbers(const std::vector<CellRef>& values)
{
    static constexpr Kind kinds[] = {Kind::None, Kind::None, Kind::Int16, Kind::Int32, Kind::Single, Kind::Double,
                                     Kind::Currency, Kind::Date, Kind::None, Kind::Bool, Kind::Byte, Kind::None};
    const size_t n = values.size();
    if (m_rows == 0 || m_rows >= MaxRows || (m_rows + 1) * n * 32 > MaxBytes) return false;
    uint64_t data[8];
    if (n > std::size(data)) return false;
    for (size_t p = 0; p < n; ++p) {
        const uint8_t t = values[p].cells->tagAndData(values[p].index, &data[p]);
        if (t >= std::size(kinds) || kinds[t] != m_columns[p].kind) return false;
    }
    for (size_t p = 0; p < n; ++p) {
        Column& c = m_columns[p];
        const uint64_t d = data[p];
        switch (c.kind) {
        case Kind::Int32: c.narrow.push_back(int32_t(d)); break;
        case Kind::Single: { float f; const uint32_t x = uint32_t(d); std::memcpy(&f, &x, 4); c.real.push_back(f); break; }
        case Kind::Double: case Kind::Date: { double f; std::memcpy(&f, &d, 8); c.real.push_back(f); break; }
        default: c.whole.push_back(int64_t(d)); break;
        }
        if (!c.length.empty()) c.length.push_back(0);
    }
    ++m_rows;
    return true;
}

bool ParamArray::add(const std::vector<CellRef>& values)
{
    const size_t n = values.size();
    if (n != m_columns.size()) return false;
    if (addNumbers(values)) return true;
    if (m_row.size() < n) m_row.resize(n);
    size_t bytes = 0;
    for (size_t p = 0; p < n; ++p) {
        const Column& c = m_columns[p];
        Cell& cell = m_row[p];
        read(values[p], cell);
        const Kind k = cell.kind;
        if (k == Kind::None) return false;
        if (k != Kind::Null && c.kind != Kind::Null && k != c.kind) return false;
        const int64_t length = std::max<int64_t>(cell.text.size(), cell.bytes.size());
        bytes += width(k == Kind::Null ? c.kind : k, std::max(c.widest, length)) + 8;
    }
    if (m_rows > 0 && (m_rows >= MaxRows || (m_rows + 1) * bytes > MaxBytes)) return false;
    for (size_t p = 0; p < n; ++p) {
        Column& c = m_columns[p];
        Cell& cell = m_row[p];
        const Kind k = cell.kind;
        if (c.kind == Kind::Null && k != Kind::Null) {
            // Earlier rows of this column were Null: their slots stay zero.
            c.kind = k;
            // The column's arrays are sized once for the rows the run expects.
            auto prepare = [&](auto& v) { v.reserve(std::max(m_expected, m_rows + 1)); v.resize(m_rows); };
            switch (k) {
            case Kind::Int32: prepare(c.narrow); break;
            case Kind::Single: case Kind::Double: case Kind::Date: prepare(c.real); break;
            case Kind::Text: case Kind::LongText: case Kind::Bytes: case Kind::LongBytes:
                prepare(c.start);
                c.length.reserve(std::max(m_expected, m_rows + 1));
                break;
            default: prepare(c.whole); break;
            }
        }
        const bool null = k == Kind::Null;
        int64_t length = null ? -1 : 0;
        const uint64_t d = null ? 0 : cell.data;
        bool keepsLength = true;         // numbers keep lengths only once one of them is Null
        switch (c.kind) {
        case Kind::Null: break;
        case Kind::Int32: c.narrow.push_back(int32_t(d)); keepsLength = false; break;
        case Kind::Single: { float f; const uint32_t x = uint32_t(d); std::memcpy(&f, &x, 4); c.real.push_back(f); keepsLength = false; break; }
        case Kind::Double: case Kind::Date: { double f; std::memcpy(&f, &d, 8); c.real.push_back(f); keepsLength = false; break; }
        case Kind::Text: case Kind::LongText:
            c.start.push_back(int64_t(c.chars.size()));
            if (!null) {
                c.chars.append(reinterpret_cast<const char16_t*>(cell.text.utf16()), size_t(cell.text.size()));
                length = cell.text.size();
            }
            break;
        case Kind::Bytes: case Kind::LongBytes:
            c.start.push_back(int64_t(c.bytes.size()));
            if (!null) {
                c.bytes.append(cell.bytes.constData(), size_t(cell.bytes.size()));
                length = cell.bytes.size();
            }
            break;
        default: c.whole.push_back(int64_t(d)); keepsLength = false; break;
        }
        c.widest = std::max(c.widest, length);
        if (!keepsLength && c.length.empty() && null) c.length.assign(m_rows, 0);
        if (keepsLength || !c.length.empty()) c.length.push_back(length);
        if (!cell.side.isEmpty()) {
            cell.side = VBA::Variant();
            cell.bytes.clear();
        }
        cell.text = {};
    }
    ++m_rows;
    return true;
}

VBA::Variant ParamArray::value(size_t row, size_t p) const
{
    const Column& c = m_columns[p];
    const int64_t length = c.lengthAt(row);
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
        return VBA::Variant(QString(reinterpret_cast<const QChar*>(c.chars.data() + c.start[row]), qsizetype(length)));
    case Kind::Bytes: case Kind::LongBytes:
        return VBA::Variant(QByteArray(c.bytes.data() + c.start[row], qsizetype(length)));
    }
    return VBA::Variant::Null();
}

long long Driver::executeCachedArray(int statement, const ParamArray& values)
{
    long long total = 0;
    std::vector<VBA::Variant> row(values.params());
    for (size_t r = 0; r < values.rows(); ++r) {
        for (size_t p = 0; p < row.size(); ++p) row[p] = values.value(r, p);
        total += std::max(0LL, executeCached(statement, row));
    }
    return total;
}

} // namespace ADODB::detail
