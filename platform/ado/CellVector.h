#pragma once
// The columns of a result and the cells of its rows, kept compact. Internal to platform/ado.
#include "FieldValues.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ADODB::detail {

struct ColumnInfo {
    QString name;
    DataTypeEnum type = adVariant;
    long definedSize = 0;
    long attributes = 0;
    int precision = 0;
    int scale = 0;
    QString baseTable;     // table the column was read from ("" for expressions)
    QString baseColumn;
    bool key = false;      // part of the base table's primary key
    bool autoIncrement = false;
};

// Values of many rows, row-major, kept in their own types: a type byte and 4 bytes per cell
// (values that need 8 go to their block's wide list), texts in UTF-16 in shared blocks, a text
// met again shortly after stored once. Byte arrays, arrays, objects and long texts are kept as
// Variants on the side. The first cell block and the first text blocks start small and grow
// with the values (a result of a few rows takes a few hundred bytes); growing never moves a
// text, and moves cells only while the first block grows. Reading a cell builds its Variant.
class CellVector {
public:
    CellVector() = default;
    CellVector(CellVector&& o) noexcept { *this = std::move(o); }
    CellVector& operator=(CellVector&& o) noexcept;
    CellVector(const CellVector&) = delete;
    CellVector& operator=(const CellVector&) = delete;
    ~CellVector() = default;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    VBA::Variant operator[](size_t i) const { return get(i); }
    VBA::Variant get(size_t i) const
    {
        return get(i, [](QStringView text) { return VBA::Variant(text.toString()); });
    }
    // The value of cell `i`, its block looked up once; a text is handed to `text` (a QStringView),
    // which makes its Variant.
    template <class F> VBA::Variant get(size_t i, F&& text) const
    {
        // One switch: each tag's case unpacks its own data.
        const Cells& b = *m_blocks[i / Block];
        const size_t k = i % Block;
        const uint8_t t = b.tags[k];
        const uint64_t p = t & Wide ? b.wide[b.data[k]] : b.data[k];
        auto real = [p] { double f; const uint64_t x = unpack(TDouble, p); std::memcpy(&f, &x, 8); return f; };
        switch (t & uint8_t(~Wide)) {
        case TEmpty: return VBA::Variant();
        case TNull: return VBA::Variant::Null();
        case TInt16: return VBA::Variant(int16_t(unpack(TInt16, p)));
        case TInt32: return VBA::Variant(int(int32_t(unpack(TInt32, p))));
        case TSingle: { float f; const uint32_t x = uint32_t(p); std::memcpy(&f, &x, 4); return VBA::Variant(f); }
        case TDouble: return VBA::Variant(real());
        case TCurrency: return VBA::Variant(VBA::Currency::fromRaw(int64_t(unpack(TCurrency, p))));
        case TDate: return VBA::Variant(VBA::Date{real()});
        case TText: return text(this->text(p));
        case TBool: return VBA::Variant(p != 0);
        case TByte: return VBA::Variant(uint8_t(p));
        default: return m_side[size_t(p)];
        }
    }
    void set(size_t i, const VBA::Variant& v);
    // Without building the Variant: the type it would have and strict equality with `v`.
    int varType(size_t i) const;
    bool isNullOrEmpty(size_t i) const { const uint8_t t = tag(i); return t == TEmpty || t == TNull; }
    bool equals(size_t i, const VBA::Variant& v) const;
    // Strict equality of cell `i` with cell `j` of `o`.
    bool same(size_t i, const CellVector& o, size_t j) const
    {
        constexpr uint32_t exact = (1u << TEmpty) | (1u << TNull) | (1u << TInt16) | (1u << TInt32) | (1u << TCurrency) |
                                   (1u << TBool) | (1u << TByte);
        uint64_t a, b;
        const uint8_t t = tagAndData(i, &a);
        if (t == o.tagAndData(j, &b) && (exact >> t & 1u)) return a == b;
        return sameOther(i, o, j);
    }
    // The text of a cell kept in the text blocks, else false.
    bool textAt(size_t i, QStringView* out) const
    {
        if (tag(i) != TText) return false;
        *out = text(data(i));
        return true;
    }

    // A number, money or date cell's value, else false.
    bool orderAt(size_t i, OrderValue* out) const;

    void push_back(const VBA::Variant& v);
    template <class... A> void emplace_back(A&&... args) { push_back(VBA::Variant(std::forward<A>(args)...)); }
    void appendNull() { append(TNull, 0); }
    void appendDouble(double d) { uint64_t x; std::memcpy(&x, &d, 8); append(TDouble, x); }
    void appendSingle(float f) { uint32_t x; std::memcpy(&x, &f, 4); append(TSingle, x); }
    void appendDate(VBA::Date d) { uint64_t x; std::memcpy(&x, &d.serial, 8); append(TDate, x); }
    void appendCurrency(VBA::Currency c) { append(TCurrency, uint64_t(c.raw())); }
    void appendInt16(int16_t v) { append(TInt16, uint64_t(int64_t(v))); }
    void appendByte(uint8_t v) { append(TByte, v); }
    void appendBool(bool v) { append(TBool, v ? 1 : 0); }
    // A Long when it fits, else a Double.
    void appendWhole(int64_t v)
    {
        if (v >= INT32_MIN && v <= INT32_MAX) append(TInt32, uint64_t(v));
        else appendDouble(double(v));
    }
    // Text straight from the driver's UTF-8 or UTF-16, with no QString in between.
    void appendUtf8(const char* text, qsizetype bytes);
    void appendUtf16(const char16_t* text, qsizetype length);

    void resize(size_t n, const VBA::Variant& fill);
    // Removes the groups of `width` values numbered in `groups` (ascending), moving the rest down
    // in one pass.
    void eraseGroups(size_t width, const std::vector<long long>& groups);
    void clear();
    // Values moved down by eraseGroups in this process (for tests).
    static uint64_t moved() { return s_moved.load(std::memory_order_relaxed); }

private:
    friend class ParamArray;
    enum Tag : uint8_t { TEmpty, TNull, TInt16, TInt32, TSingle, TDouble, TCurrency, TDate, TText, TBool, TByte, TSide };
    static constexpr uint8_t Wide = 0x80;             // tag flag: the data is an index into `wide`
    static constexpr size_t Block = 4096;             // cells a block
    static constexpr size_t FirstBlock = 64;          // cells the first block starts with
    static constexpr qsizetype TextBlock = 32768;     // characters a text block, at most
    static constexpr qsizetype FirstTextBlock = 512;  // characters the first text block holds
    static constexpr qsizetype LongText = 4096;       // longer texts are kept on the side
    static constexpr qsizetype SharedText = 256;      // texts up to this length are looked up again
    static constexpr int RecentBits = 12;
    static constexpr size_t Recent = size_t(1) << RecentBits;   // texts remembered for that
    // A block's header and its cells in one allocation: `capacity` data words, then as many tags.
    struct Cells {
        uint32_t* data;
        uint8_t* tags;
        std::vector<uint64_t> wide;
        size_t capacity;
        static Cells* make(size_t capacity);
    };
    struct FreeCells { void operator()(Cells* b) const; };

    // The 8 bytes of a value made small when the value is: whole numbers near zero and doubles
    // with a short mantissa fit in 4.
    static uint64_t pack(uint8_t t, uint64_t d)
    {
        switch (t) {
        case TDouble: case TDate: return (d << 32) | (d >> 32);
        case TInt16: case TInt32: case TCurrency: return (d << 1) ^ uint64_t(int64_t(d) >> 63);
        default: return d;
        }
    }
    static uint64_t unpack(uint8_t t, uint64_t p)
    {
        switch (t) {
        case TDouble: case TDate: return (p << 32) | (p >> 32);
        case TInt16: case TInt32: case TCurrency: return (p >> 1) ^ (0 - (p & 1));
        default: return p;
        }
    }
    uint8_t tag(size_t i) const { return m_blocks[i / Block]->tags[i % Block] & uint8_t(~Wide); }
    uint64_t data(size_t i) const
    {
        uint64_t d;
        tagAndData(i, &d);
        return d;
    }
    // The tag and the data of a cell, its block looked up once.
    uint8_t tagAndData(size_t i, uint64_t* d) const
    {
        const Cells& b = *m_blocks[i / Block];
        const size_t k = i % Block;
        const uint8_t t = b.tags[k];
        const uint8_t plain = t & uint8_t(~Wide);
        *d = unpack(plain, t & Wide ? b.wide[b.data[k]] : b.data[k]);
        return plain;
    }
    void put(size_t i, uint8_t t, uint64_t d);        // over the cell's current value
    // Every block but the last is full, so a cell goes to the last one (a new or larger one when
    // it is full).
    void append(uint8_t t, uint64_t d)
    {
        if (m_size == m_capacity) [[unlikely]] grow();
        const size_t k = m_size % Block;
        Cells& b = *m_blocks.back();
        const uint64_t p = pack(t, d);
        ++m_size;
        if (p <= UINT32_MAX) [[likely]] {
            b.data[k] = uint32_t(p);
            b.tags[k] = t;
        } else {
            b.tags[k] = TEmpty;
            put(m_size - 1, t, d);
        }
    }
    void grow();
    void dropEmptyBlocks();                           // past the last cell
    bool sameOther(size_t i, const CellVector& o, size_t j) const;   // texts, floating point, side values
    static void encode(const VBA::Variant& v, uint8_t* t, uint64_t* d);
    void release(size_t i);                           // frees a side value
    char16_t* textRoom(qsizetype length)              // room in the current text block
    {
        if (m_textRoom - m_textUsed < length + 1) [[unlikely]] newTextBlock(length + 1);
        return m_text.back().get() + m_textUsed + 1;
    }
    void newTextBlock(qsizetype need);
    uint64_t commitText(qsizetype length);            // the cell data of the text just written
    QStringView text(uint64_t d) const
    {
        if (d == 0) return QStringView(u"");
        const char16_t* at = m_text[size_t((d - 1) / TextBlock)].get() + (d - 1) % TextBlock;
        return QStringView(at + 1, qsizetype(at[0]));
    }

    std::vector<std::unique_ptr<Cells, FreeCells>> m_blocks;
    size_t m_size = 0;
    size_t m_capacity = 0;                            // cells the blocks hold
    std::vector<std::unique_ptr<char16_t[]>> m_text;  // each text is its length, then its characters
    qsizetype m_textUsed = 0;                         // in the last text block
    qsizetype m_textRoom = 0;                         // the last text block's size
    std::vector<uint64_t> m_recent;                   // by hash: the data of a text stored lately
    std::vector<VBA::Variant> m_side;
    std::vector<uint32_t> m_freeSide;
    static inline std::atomic<uint64_t> s_moved{0};
};

} // namespace ADODB::detail
