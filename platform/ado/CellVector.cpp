#include "ConnectionImpl.h"
#include <QHashFunctions>
#include <QStringDecoder>

namespace ADODB::detail {

CellVector& CellVector::operator=(CellVector&& o) noexcept
{
    if (this != &o) {
        m_blocks = std::move(o.m_blocks);
        m_size = std::exchange(o.m_size, 0);
        m_text = std::move(o.m_text);
        m_textUsed = std::exchange(o.m_textUsed, TextBlock);
        m_recent = std::move(o.m_recent);
        m_side = std::move(o.m_side);
        m_freeSide = std::move(o.m_freeSide);
    }
    return *this;
}

VBA::Variant CellVector::get(size_t i) const
{
    const uint64_t d = data(i);
    switch (tag(i)) {
    case TEmpty: return VBA::Variant();
    case TNull: return VBA::Variant::Null();
    case TInt16: return VBA::Variant(int16_t(d));
    case TInt32: return VBA::Variant(int(int32_t(d)));
    case TSingle: { float f; const uint32_t x = uint32_t(d); std::memcpy(&f, &x, 4); return VBA::Variant(f); }
    case TDouble: { double f; std::memcpy(&f, &d, 8); return VBA::Variant(f); }
    case TCurrency: return VBA::Variant(VBA::Currency::fromRaw(int64_t(d)));
    case TDate: { double f; std::memcpy(&f, &d, 8); return VBA::Variant(VBA::Date{f}); }
    case TText: return VBA::Variant(text(d).toString());
    case TBool: return VBA::Variant(d != 0);
    case TByte: return VBA::Variant(uint8_t(d));
    default: return m_side[size_t(d)];
    }
}

bool CellVector::orderAt(size_t i, OrderValue* out) const
{
    const uint8_t t = tag(i);
    const uint64_t d = data(i);
    switch (t) {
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
    default: return m_side[size_t(data(i))].varType();
    }
}

bool CellVector::equals(size_t i, const VBA::Variant& v) const
{
    const uint8_t t = tag(i);
    if (t == TSide) return m_side[size_t(data(i))] == v;
    if (t == TText) return v.isString() && text(data(i)) == std::get<QString>(v.raw());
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
    if (t == TSide || o.tag(j) == TSide || t == TSingle || t == TDouble || t == TDate) return get(i) == o.get(j);
    if (t != o.tag(j)) return false;
    if (t == TText) return text(data(i)) == o.text(o.data(j));
    return data(i) == o.data(j);
}

// The tag and data of a value that is not text; text and side values are left to the caller.
void CellVector::encode(const VBA::Variant& v, uint8_t* t, uint64_t* d)
{
    const auto& raw = v.raw();
    *t = uint8_t(raw.index());
    *d = 0;
    switch (raw.index()) {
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

// Cells are written as they are appended: a new block is not cleared.
void CellVector::grow() { m_blocks.emplace_back(new Cells); }

void CellVector::put(size_t i, uint8_t t, uint64_t d)
{
    Cells& b = *m_blocks[i / Block];
    const size_t k = i % Block;
    const uint64_t p = pack(t, d);
    if (p <= UINT32_MAX) {
        b.data[k] = uint32_t(p);
        b.tags[k] = t;
        return;
    }
    if (b.tags[k] & Wide) {
        b.wide[b.data[k]] = p;
    } else {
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

char16_t* CellVector::textRoom(qsizetype length)
{
    if (TextBlock - m_textUsed < length + 1) {
        m_text.emplace_back(new char16_t[size_t(TextBlock)]);
        m_textUsed = 0;
    }
    return m_text.back().get() + m_textUsed + 1;
}

uint64_t CellVector::commitText(qsizetype length)
{
    char16_t* at = m_text.back().get() + m_textUsed;
    at[0] = char16_t(length);
    const uint64_t d = uint64_t(m_text.size() - 1) * uint64_t(TextBlock) + uint64_t(m_textUsed) + 1;
    // Past the first block, a short text is looked for among those stored lately.
    if (length <= SharedText && m_size > Block) {
        if (m_recent.empty()) m_recent.assign(Recent, 0);
        const QStringView s(at + 1, length);
        uint64_t& seen = m_recent[qHash(s) & (Recent - 1)];
        if (seen && text(seen) == s) return seen;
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
        append(TEmpty, 0);
        set(m_size - 1, v);
    } else {
        append(t, d);
    }
}

void CellVector::set(size_t i, const VBA::Variant& v)
{
    release(i);
    uint8_t t;
    uint64_t d;
    encode(v, &t, &d);
    if (t == TText) {
        const QString& s = std::get<QString>(v.raw());
        if (s.isEmpty()) {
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
    m_side[size_t(d)] = VBA::Variant();
    m_freeSide.push_back(uint32_t(d));
    put(i, TEmpty, 0);
}

void CellVector::appendUtf8(const char* s, qsizetype n)
{
    if (n == 0) { append(TText, 0); return; }
    if (n > LongText) {
        QString text = QString::fromUtf8(s, n);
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
    while (k < n && uchar(s[k]) < 0x80) { out[k] = char16_t(uchar(s[k])); ++k; }
    qsizetype length = k;
    if (k < n) {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QChar* end = dec.appendToBuffer(reinterpret_cast<QChar*>(out + k), QByteArrayView(s + k, n - k));
        length = qsizetype(reinterpret_cast<char16_t*>(end) - out);
    }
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
    for (size_t i = n; i < m_size; ++i) release(i);
    m_size = n;
    m_blocks.resize((m_size + Block - 1) / Block);
}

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
        for (size_t k = 0; k < width; ++k) put(to + k, tag(from + k), data(from + k));
        to += width;
    }
    s_moved.fetch_add(to - first, std::memory_order_relaxed);
    m_size = to;
    m_blocks.resize((m_size + Block - 1) / Block);
}

void CellVector::clear()
{
    m_blocks.clear();
    m_size = 0;
    m_text.clear();
    m_textUsed = TextBlock;
    m_recent.clear();
    m_side.clear();
    m_freeSide.clear();
}

} // namespace ADODB::detail
