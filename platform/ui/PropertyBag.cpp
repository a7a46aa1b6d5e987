/*
 * Keeps named values in memory and turns them into bytes and back. Values equal to their default
 * are dropped on writing, so a reader has to pass the same default to get them back. The bytes
 * hold a header (magic, version, entry count) and then, per entry, the name, a type tag and the
 * value. writeValue and readValue must mirror each other tag by tag, or the reads that follow go
 * out of step.
 */
#include "PropertyBag.h"
#include "VbError.h"
#include <QDataStream>
#include <QIODevice>

namespace Ui {

namespace {

constexpr quint32 Magic = 0x56585042;   // "VXPB"
constexpr quint16 Version = 1;
// Tags are the runtime's type codes; the object code stands for a font, the one kind of object
// that is written.
constexpr qint32 TagFont = VBA::vbObject;
constexpr qint32 TagBytes = VBA::vbArray | VBA::vbByte;

// Family names match in any letter case, while the size must be exactly equal.
bool sameFont(const QFont& a, const QFont& b) {
    return a.family().compare(b.family(), Qt::CaseInsensitive) == 0 && a.pointSizeF() == b.pointSizeF()
        && a.weight() == b.weight() && a.italic() == b.italic() && a.underline() == b.underline()
        && a.strikeOut() == b.strikeOut();
}

[[noreturn]] void badContents() {
    VBA::Raise(321, QStringLiteral("PropertyBag"), QStringLiteral("Invalid file format"));
}

// Fonts are tested first because they are stored as six attributes, not as the object itself. For
// other values the casts fix the stored width: a vbInteger takes a 4-byte tag and 2 bytes of
// value.
void writeValue(QDataStream& out, const VBA::Variant& v) {
    if (auto font = FontOf(v)) {
        out << TagFont << font->family() << font->pointSizeF() << qint32(font->weight())
            << font->italic() << font->underline() << font->strikeOut();
        return;
    }
    const qint32 tag = v.isByteArray() ? TagBytes : v.varType();
    out << tag;
    const auto& raw = v.raw();
    switch (tag) {
    case VBA::vbEmpty: case VBA::vbNull: break;
    case VBA::vbInteger: out << qint16(std::get<int16_t>(raw)); break;
    case VBA::vbLong: out << qint32(std::get<int32_t>(raw)); break;
    case VBA::vbSingle: out << std::get<float>(raw); break;
    case VBA::vbDouble: out << std::get<double>(raw); break;
    case VBA::vbCurrency: out << qint64(std::get<VBA::Currency>(raw).raw()); break;
    case VBA::vbDate: out << std::get<VBA::Date>(raw).serial; break;
    case VBA::vbString: out << std::get<QString>(raw); break;
    case VBA::vbBoolean: out << std::get<bool>(raw); break;
    case VBA::vbByte: out << quint8(std::get<uint8_t>(raw)); break;
    case TagBytes: out << std::get<QByteArray>(raw); break;
    default:
        VBA::Raise(VBA::errTypeMismatch, QStringLiteral("PropertyBag"),
                   QStringLiteral("A value of type %1 cannot be saved").arg(v.typeName()));
    }
}

// Input that ends too early is not reported here: the reads yield zero or empty values, and
// setContents checks the stream's status after each call.
VBA::Variant readValue(QDataStream& in) {
    qint32 tag = -1;
    in >> tag;
    switch (tag) {
    case VBA::vbEmpty: return {};
    case VBA::vbNull: return VBA::Variant::Null();
    case VBA::vbInteger: { qint16 x = 0; in >> x; return VBA::Variant(int16_t(x)); }
    case VBA::vbLong: { qint32 x = 0; in >> x; return VBA::Variant(int(x)); }
    case VBA::vbSingle: { float x = 0; in >> x; return VBA::Variant(x); }
    case VBA::vbDouble: { double x = 0; in >> x; return VBA::Variant(x); }
    case VBA::vbCurrency: { qint64 x = 0; in >> x; return VBA::Variant(VBA::Currency::fromRaw(x)); }
    case VBA::vbDate: { VBA::Date d; in >> d.serial; return VBA::Variant(d); }
    case VBA::vbString: { QString s; in >> s; return VBA::Variant(s); }
    case VBA::vbBoolean: { bool b = false; in >> b; return VBA::Variant(b); }
    case VBA::vbByte: { quint8 x = 0; in >> x; return VBA::Variant(uint8_t(x)); }
    case TagBytes: { QByteArray b; in >> b; return VBA::Variant(b); }
    case TagFont: {
        QString family; double size = 0; qint32 weight = 0; bool italic = false, underline = false, strike = false;
        in >> family >> size >> weight >> italic >> underline >> strike;
        if (size <= 0 || weight < 1 || weight > 1000) badContents();
        QFont f(family);
        f.setPointSizeF(size);
        f.setWeight(QFont::Weight(weight));
        f.setItalic(italic);
        f.setUnderline(underline);
        f.setStrikeOut(strike);
        return FontValue(f);
    }
    default: badContents();
    }
}

} // namespace

VBA::Variant FontValue(const FontObject& font) {
    // A null pointer becomes Nothing instead of an object value that holds no font.
    if (!font) return VBA::Variant::Nothing();
    return VBA::Variant::fromObject(font);
}
VBA::Variant FontValue(const QFont& font) { return FontValue(std::make_shared<QFont>(font)); }

FontObject FontOf(const VBA::Variant& value) { return value.object<QFont>(); }

bool PropertyBag::sameValue(const VBA::Variant& a, const VBA::Variant& b) {
    // Two fonts compare by attributes and two Nothings are equal; an object paired with anything
    // else is different.
    if (a.isObject() || b.isObject()) {
        auto fa = FontOf(a), fb = FontOf(b);
        if (fa && fb) return sameFont(*fa, *fb);
        auto nothing = [](const VBA::Variant& v) {
            return v.isObject() && std::get<VBA::ObjectRef>(v.raw()).isNothing();
        };
        return nothing(a) && nothing(b);
    }
    if (a.isByteArray() || b.isByteArray())
        return a.isByteArray() && b.isByteArray() && a.bytes() == b.bytes();
    // Text never equals a number here, so "5" and 5 differ without reaching Equals. Empty is let
    // through to be compared by the runtime's rules.
    if (a.isString() != b.isString() && !a.isEmpty() && !b.isEmpty()) return false;
    try {
        return VBA::Equals(a, b);
    } catch (const VBA::Error&) {
        return false;
    }
}

VBA::Variant PropertyBag::ReadProperty(const QString& name, const VBA::Variant& defaultValue) const {
    for (const Entry& e : m_entries) {
        if (e.name.compare(name, Qt::CaseInsensitive) != 0) continue;
        // Dereferencing selects the QFont overload, which makes a new object; changing the result
        // leaves the bag's font alone.
        if (auto font = FontOf(e.value)) return FontValue(*font);   // a font of the reader's own
        return e.value;
    }
    return defaultValue;
}

void PropertyBag::WriteProperty(const QString& name, const VBA::Variant& value,
                                const std::optional<VBA::Variant>& defaultValue) {
    if (value.isObject() && !FontOf(value)) return;   // Nothing, or an object a bag cannot keep
    if (defaultValue && sameValue(value, *defaultValue)) return;
    // The bag stores its own copy of a font, so later changes to the caller's object do not reach
    // the saved entry.
    if (auto font = FontOf(value)) m_entries.append({name, FontValue(*font)});
    else m_entries.append({name, value});
}

QByteArray PropertyBag::Contents() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The fixed stream version keeps the encoding the same whichever Qt release runs; setContents
    // must use the same one.
    out.setVersion(QDataStream::Qt_6_0);
    out << Magic << Version << qint32(m_entries.size());
    for (const Entry& e : m_entries) {
        out << e.name;
        writeValue(out, e.value);
    }
    return bytes;
}

void PropertyBag::setContents(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 count = -1;
    in >> magic >> version >> count;
    // An entry takes more than one byte, so a count above the total size is impossible. A count of
    // 500 in 100 bytes is refused before the loop starts.
    if (in.status() != QDataStream::Ok || magic != Magic || version != Version || count < 0
        || count > bytes.size())
        badContents();
    QList<Entry> entries;
    for (qint32 i = 0; i < count; ++i) {
        Entry e;
        in >> e.name;
        e.value = readValue(in);
        if (in.status() != QDataStream::Ok) badContents();
        entries.append(std::move(e));
    }
    // Bytes left over after the last entry mean the count and the data disagree.
    if (!in.atEnd()) badContents();
    // The entries are replaced last, once everything has been read, so an error raised above
    // leaves the old ones in place.
    m_entries = std::move(entries);
}

} // namespace Ui
