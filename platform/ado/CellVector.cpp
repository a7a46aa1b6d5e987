/*
 * Stores cells as a type tag plus 4 bytes of data, with three overflow places: a block's wide list
 * for values that don't pack into 4 bytes, shared text blocks, and a side list of whole Variants.
 * A value is encoded to tag and data, then written by append at the end or by put over an existing
 * cell; readers unpack by tag. Text goes through textRoom, a direct write, then commitText, in
 * that order. A side cell must be released before it is overwritten or dropped, or its slot is
 * lost. Shrinking gives back cell blocks and side values, but text only goes with clear.
 */
#include "ConnectionImpl.h"
#include <QStringDecoder>

namespace ADODB::detail {

CellVector& CellVector::operator=(CellVector&& o) noexcept
{
    if (this != &o) {
        m_blocks = std::move(o.m_blocks);
        // The counters must drop to zero with the vectors they describe: with a capacity left
        // over, the next append to the source would skip grow and use a block it no longer has.
        m_size = std::exchange(o.m_size, 0);
        m_capacity = std::exchange(o.m_capacity, 0);
        m_text = std::move(o.m_text);
        m_textUsed = std::exchange(o.m_textUsed, 0);
        m_textRoom = std::exchange(o.m_textRoom, 0);
        m_recent = std::move(o.m_recent);
        m_side = std::move(o.m_side);
        m_freeSide = std::move(o.m_freeSide);
    }
    return *this;
}

bool CellVector::orderAt(size_t i, OrderValue* out) const
{
    // Texts, booleans, empty, null and side cells return false and leave the output untouched.
    const uint8_t t = tag(i);
    const uint64_t d = data(i);
    switch (t) {
    // Narrowing undoes the sign extension made by encode, so a stored -1 comes back as -1.
    case TInt16: out->kind = OrderValue::Number; out->real = int16_t(d); return true;
    case TInt32: out->kind = OrderValue::Number; out->real = int32_t(d); return true;
    case TByte: out->kind = OrderValue::Number; out->real = double(uint8_t(d)); return true;
    case TSingle: { float f; const uint32_t x = uint32_t(d); std::memcpy(&f, &x, 4); out->kind = OrderValue::Number; out->real = f; return true; }
    case TDouble: case TDate: {
        std::memcpy(&out->real, &d, 8);
        out->kind = t == TDate ? OrderValue::Date : OrderValue::Number;
        return true;
    }
    case TCurrency: out->kind = OrderValue::Money; out->money = int64_t(d); return true;
    default: return false;
    }
}

int CellVector::varType(size_t i) const
{
    switch (tag(i)) {
    case TEmpty: return VBA::vbEmpty;
    case TNull: return VBA::vbNull;
    case TInt16: return VBA::vbInteger;
    case TInt32: return VBA::vbLong;
    case TSingle: return VBA::vbSingle;
    case TDouble: return VBA::vbDouble;
    case TCurrency: return VBA::vbCurrency;
    case TDate: return VBA::vbDate;
    case TText: return VBA::vbString;
    case TBool: return VBA::vbBoolean;
    case TByte: return VBA::vbByte;
    // A side cell's data is its index in the side list, so the kept Variant answers for itself.
    default: return m_side[size_t(data(i))].varType();
    }
}

bool CellVector::equals(size_t i, const VBA::Variant& v) const
{
    const uint8_t t = tag(i);
    if (t == TSide) return m_side[size_t(data(i))] == v;
    if (t == TText) return v.isString() && text(data(i)) == std::get<QString>(v.raw());
    // Tags up to TByte equal the Variant's own alternative index, which makes this a type check:
    // an Integer 1 does not equal a Long 1.
    if (v.raw().index() != t) return false;
    uint8_t vt;
    uint64_t vd;
    encode(v, &vt, &vd);
    if (t == TSingle || t == TDouble || t == TDate) return get(i) == v;   // 0.0 == -0.0, NaN
    return vd == data(i);
}

bool CellVector::sameOther(size_t i, const CellVector& o, size_t j) const
{
    const uint8_t t = tag(i);
    // Floating point can't be compared by bits, and side data is only an index into its own
    // vector, so both go through Variants.
    if (t == TSide || o.tag(j) == TSide || t == TSingle || t == TDouble || t == TDate) return get(i) == o.get(j);
    if (t != o.tag(j)) return false;
    if (t == TText) return text(data(i)) == o.text(o.data(j));
    return data(i) == o.data(j);
}

// The tag and data of a value that is not text; text and side values are left to the caller.
void CellVector::encode(const VBA::Variant& v, uint8_t* t, uint64_t* d)
{
    // The enum order of the tags must match the order of the Variant's alternatives; an index
    // without a case below becomes TSide.
    const auto& raw = v.raw();
    *t = uint8_t(raw.index());
    *d = 0;
    switch (raw.index()) {
    // Sign extension to 64 bits lets pack fold small negatives: -1 packs to 1 and 1 packs to 2,
    // both fitting in 4 bytes.
    case TInt16: *d = uint64_t(int64_t(std::get<int16_t>(raw))); break;
    case TInt32: *d = uint64_t(int64_t(std::get<int32_t>(raw))); break;
    case TSingle: { uint32_t x; const float f = std::get<float>(raw); std::memcpy(&x, &f, 4); *d = x; break; }
    case TDouble: std::memcpy(d, &std::get<double>(raw), 8); break;
    case TCurrency: *d = uint64_t(std::get<VBA::Currency>(raw).raw()); break;
    case TDate: std::memcpy(d, &std::get<VBA::Date>(raw).serial, 8); break;
    case TBool: *d = std::get<bool>(raw) ? 1 : 0; break;
    case TByte: *d = std::get<uint8_t>(raw); break;
    case TEmpty: case TNull: case TText: break;
    default: *t = TSide;
    }
}

CellVector::Cells* CellVector::Cells::make(size_t capacity)
{
    // Only the tags start cleared: a cell's data is written with its tag.
    void* at = ::operator new(sizeof(Cells) + capacity * (sizeof(uint32_t) + 1));
    auto* b = new (at) Cells{nullptr, nullptr, {}, capacity};
    // The 4-byte words come straight after the header and the single-byte tags last, so both are
    // aligned. A capacity of 64 takes 256 bytes of data and 64 of tags.
    b->data = reinterpret_cast<uint32_t*>(b + 1);
    b->tags = reinterpret_cast<uint8_t*>(b->data + capacity);
    std::memset(b->tags, 0, capacity);
    return b;
}

void CellVector::FreeCells::operator()(Cells* b) const
{
    // The header was built by placement new in raw memory, so its destructor, which frees the wide
    // list, is run by hand before the memory is returned.
    b->~Cells();
    ::operator delete(b);
}

void CellVector::grow()
{
    // The first block grows four times over up to a whole block, its cells copied; past it,
    // whole blocks are added.
    if (m_blocks.empty() || m_blocks.back()->capacity == Block) {
        // Capacities of the first block run 64, 256, 1024, 4096. Only a full-size block may be
        // followed by another, since a cell is found by dividing its index by Block.
        const size_t n = m_blocks.empty() ? FirstBlock : Block;
        m_blocks.emplace_back(Cells::make(n));
        m_capacity += n;
        return;
    }
    Cells& old = *m_blocks.back();
    const size_t n = std::min(Block, old.capacity * 4);
    std::unique_ptr<Cells, FreeCells> b(Cells::make(n));
    std::memcpy(b->data, old.data, old.capacity * sizeof(uint32_t));
    std::memcpy(b->tags, old.tags, old.capacity);
    // The list moves whole, so the indexes just copied into the data words stay valid.
    b->wide = std::move(old.wide);
    // This has to precede the replacement below, which frees the block that `old` refers to.
    m_capacity += n - old.capacity;
    m_blocks.back() = std::move(b);
}

// Overwrites a cell without looking at a side value it may hold; callers release that first.
void CellVector::put(size_t i, uint8_t t, uint64_t d)
{
    Cells& b = *m_blocks[i / Block];
    const size_t k = i % Block;
    // Packing swaps the halves of a double: 1.5 is 0x3FF8000000000000 and becomes 0x3FF80000,
    // which fits, while 0.1 has low bits set and goes wide.
    const uint64_t p = pack(t, d);
    if (p <= UINT32_MAX) {
        b.data[k] = uint32_t(p);
        b.tags[k] = t;
        return;
    }
    // A cell that is already wide keeps its slot, so repeated writes don't lengthen the list.
    if (b.tags[k] & Wide) {
        b.wide[b.data[k]] = p;
    } else {
        // This cell holds no slot, so at most 4095 others do; a list of 4096 entries therefore has
        // at least one to drop, and the rebuild makes room.
        if (b.wide.size() >= Block) {   // only cells that went small since hold the rest: drop them
            std::vector<uint64_t> live;
            const size_t used = std::min(Block, m_size - i / Block * Block);   // past them: unwritten or gone
            for (size_t j = 0; j < used; ++j) {
                if (!(b.tags[j] & Wide)) continue;
                live.push_back(b.wide[b.data[j]]);
                b.data[j] = uint32_t(live.size() - 1);
            }
            b.wide = std::move(live);
        }
        b.data[k] = uint32_t(b.wide.size());
        b.wide.push_back(p);
    }
    b.tags[k] = t | Wide;
}

// Sizes normally run 512, 4096, 32768 characters. Callers ask for at most LongText + 1, so no
// block exceeds TextBlock, which the address arithmetic in commitText and text() relies on. What
// is left of the previous block stays unused.
void CellVector::newTextBlock(qsizetype need)
{
    // Eight times the last one's size, up to TextBlock; never less than the text needs.
    const qsizetype n = std::max(need, m_text.empty() ? FirstTextBlock : std::min(TextBlock, m_textRoom * 8));
    m_text.emplace_back(new char16_t[size_t(n)]);
    m_textUsed = 0;
    m_textRoom = n;
}

namespace {
// A multiply-shift hash of a short text, 4 characters a step, its top bits the best mixed (Qt's
// seedless qHash is SipHash, many times slower for the few characters of a cell).
uint64_t shortTextHash(const char16_t* s, qsizetype n)
{
    constexpr uint64_t K = 0x9E3779B97F4A7C15ull;
    // Starting from the length separates texts that differ only in trailing zero characters.
    uint64_t h = uint64_t(n) * K;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        h = (h ^ w) * K;
        h ^= h >> 32;
    }
    uint64_t w = 0;
    // With 6 characters, the loop takes 0 to 3 and this load takes 2 to 5, overlapping instead of
    // reading past the end. Texts under 4 characters are packed one by one.
    if (i < n && n >= 4) std::memcpy(&w, s + n - 4, 8);   // the last 4, some hashed already
    else for (; i < n; ++i) w = w << 16 | s[i];
    h = (h ^ w) * K;
    return h;
}
} // namespace

// Expects the characters to be already at the place textRoom returned, one past the length word
// written here.
uint64_t CellVector::commitText(qsizetype length)
{
    char16_t* at = m_text.back().get() + m_textUsed;
    at[0] = char16_t(length);
    // The address is block number times TextBlock plus offset, plus 1 so that 0 can mean the empty
    // text. Offset 10 in the second block gives 32768 + 10 + 1 = 32779.
    const uint64_t d = uint64_t(m_text.size() - 1) * uint64_t(TextBlock) + uint64_t(m_textUsed) + 1;
    // Past the first block, a short text is looked for among those stored lately.
    if (length <= SharedText && m_size > Block) {
        if (m_recent.empty()) m_recent.assign(Recent, 0);
        const QStringView s(at + 1, length);
        // The top 12 bits of the hash pick one of 4096 slots. A different text in the slot is
        // simply replaced, so sharing is best effort and the full comparison below decides.
        uint64_t& seen = m_recent[size_t(shortTextHash(at + 1, length) >> (64 - RecentBits))];
        if (seen) {
            const QStringView o = text(seen);
            // On a match the used count doesn't advance, so the next text overwrites the copy just
            // written.
            if (o.size() == length && std::memcmp(o.data(), s.data(), size_t(length) * 2) == 0) return seen;
        }
        seen = d;
    }
    m_textUsed += length + 1;
    return d;
}

void CellVector::push_back(const VBA::Variant& v)
{
    uint8_t t;
    uint64_t d;
    encode(v, &t, &d);
    if (t == TText || t == TSide) {
        // set needs an existing cell, so an empty one is added first and then filled.
        append(TEmpty, 0);
        set(m_size - 1, v);
    } else {
        append(t, d);
    }
}

void CellVector::set(size_t i, const VBA::Variant& v)
{
    // Releasing first puts an old side slot on the free list, where the new value can take it at
    // once.
    release(i);
    uint8_t t;
    uint64_t d;
    encode(v, &t, &d);
    if (t == TText) {
        const QString& s = std::get<QString>(v.raw());
        if (s.isEmpty()) {
            // Empty text is data 0 and takes no room in the text blocks.
            d = 0;
        } else if (s.size() <= LongText) {
            std::memcpy(textRoom(s.size()), s.utf16(), size_t(s.size()) * 2);
            d = commitText(s.size());
        } else {
            t = TSide;
        }
    }
    if (t == TSide) {
        if (m_freeSide.empty()) {
            d = m_side.size();
            m_side.push_back(v);
        } else {
            d = m_freeSide.back();
            m_freeSide.pop_back();
            m_side[size_t(d)] = v;
        }
    }
    put(i, t, d);
}

void CellVector::release(size_t i)
{
    if (tag(i) != TSide) return;
    const uint64_t d = data(i);
    // Assigning an empty Variant lets go of the value now, though the slot stays for reuse.
    m_side[size_t(d)] = VBA::Variant();
    m_freeSide.push_back(uint32_t(d));
    // Marking the cell empty keeps a second release from listing the same slot twice.
    put(i, TEmpty, 0);
}

namespace {
// Widens the N bytes at `s` to `out` when they are all ASCII.
template <int N> bool widenAscii(const char* s, char16_t* out)
{
    uint64_t w = 0;
    std::memcpy(&w, s, N);
    // One test covers every byte's top bit; for N = 4 the upper half of the word is zero. On
    // failure nothing has been written.
    if (w & 0x8080808080808080ull) return false;
    for (int j = 0; j < N; ++j) out[j] = char16_t(uchar(s[j]));
    return true;
}
} // namespace

void CellVector::appendUtf8(const char* s, qsizetype n)
{
    if (n == 0) { append(TText, 0); return; }
    if (n > LongText) {
        QString text = QString::fromUtf8(s, n);
        // The limit counts characters, not bytes: 5000 bytes of two-byte letters are 2500
        // characters and still go to the text blocks.
        if (text.size() > LongText) {
            append(TEmpty, 0);
            set(m_size - 1, VBA::Variant(std::move(text)));
        } else {
            appendUtf16(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
        }
        return;
    }
    // UTF-8 never takes fewer bytes than UTF-16 takes characters.
    char16_t* out = textRoom(n);
    qsizetype k = 0;
    // ASCII 8 bytes a step (the last 8 when fewer are left; 4 and 4 for a short text), then
    // byte by byte up to the first other one.
    if (n >= 8) {
        while (k + 8 <= n && widenAscii<8>(s + k, out + k)) k += 8;
        // For 13 bytes, the loop widens 0 to 7 and this step 5 to 12, rewriting three characters
        // with the same values.
        if (k < n && n - k < 8 && widenAscii<8>(s + n - 8, out + n - 8)) k = n;
    } else if (n >= 4 && widenAscii<4>(s, out) && widenAscii<4>(s + n - 4, out + n - 4)) {
        k = n;
    }
    while (k < n && uchar(s[k]) < 0x80) { out[k] = char16_t(uchar(s[k])); ++k; }
    qsizetype length = k;
    if (k < n) {
        // Decoding may start in mid-text, so a byte order mark found there is kept as a character
        // instead of being skipped as an initial one.
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QChar* end = dec.appendToBuffer(reinterpret_cast<QChar*>(out + k), QByteArrayView(s + k, n - k));
        length = qsizetype(reinterpret_cast<char16_t*>(end) - out);
    }
    // commitText runs before append, so its size test counts only the cells before this one.
    append(TText, commitText(length));
}

void CellVector::appendUtf16(const char16_t* s, qsizetype n)
{
    if (n == 0) { append(TText, 0); return; }
    if (n > LongText) {
        append(TEmpty, 0);
        set(m_size - 1, VBA::Variant(QString(reinterpret_cast<const QChar*>(s), n)));
        return;
    }
    std::memcpy(textRoom(n), s, size_t(n) * 2);
    append(TText, commitText(n));
}

void CellVector::resize(size_t n, const VBA::Variant& fill)
{
    while (m_size < n) push_back(fill);
    if (m_size <= n) return;
    // Side values are released while the cells are still within the size; other cells need no
    // cleanup.
    for (size_t i = n; i < m_size; ++i) release(i);
    m_size = n;
    dropEmptyBlocks();
}

// Group numbers must ascend without repeats, because `gone` advances only on an exact match. With
// width 3, 15 values and groups 1 and 3, group 2 moves to cells 3 to 5 and group 4 to 6 to 8,
// leaving 9 values.
void CellVector::eraseGroups(size_t width, const std::vector<long long>& groups)
{
    if (groups.empty() || width == 0) return;
    for (long long g : groups)
        for (size_t i = size_t(g) * width; i < size_t(g + 1) * width; ++i) release(i);
    const size_t first = size_t(groups.front()) * width;
    size_t to = first;
    auto gone = groups.begin();
    for (size_t from = first; from < m_size; from += width) {
        if (gone != groups.end() && from == size_t(*gone) * width) { ++gone; continue; }
        // A moved side cell takes its index along, so the source must not be released: the slot
        // now belongs to the target.
        for (size_t k = 0; k < width; ++k) put(to + k, tag(from + k), data(from + k));
        to += width;
    }
    s_moved.fetch_add(to - first, std::memory_order_relaxed);
    m_size = to;
    dropEmptyBlocks();
}

void CellVector::dropEmptyBlocks()
{
    // Rounds up, so 4097 cells keep two blocks and 0 keep none.
    const size_t keep = (m_size + Block - 1) / Block;
    // Capacity is taken off before the blocks are destroyed; append compares it with the size to
    // know when to grow.
    for (size_t k = keep; k < m_blocks.size(); ++k) m_capacity -= m_blocks[k]->capacity;
    m_blocks.resize(keep);
}

void CellVector::clear()
{
    m_blocks.clear();
    m_size = 0;
    m_capacity = 0;
    m_text.clear();
    m_textUsed = 0;
    m_textRoom = 0;
    // The remembered addresses point into the text blocks freed above, so they must go with them.
    m_recent.clear();
    m_side.clear();
    m_freeSide.clear();
}

} // namespace ADODB::detail
