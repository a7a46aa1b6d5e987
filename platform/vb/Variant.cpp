/*
 * Implements the Variant type's queries, conversions, arithmetic and comparison. Nearly every
 * function first turns the stored alternative into a Kind with kindOf and then branches on it; the
 * binary operators also rank the two kinds to choose the type of the result. Text is read and
 * printed through the current Locale profile, so results for strings depend on that shared
 * setting. Null is handled before any arithmetic, and bad input leaves through Raise instead of a
 * return value.
 */
#include "Variant.h"
#include "Locale.h"
#include "VbError.h"
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace VBA {

namespace {
// Gives null when another type is stored, so callers dereference the result only after kindOf has
// confirmed the type.
template <class T> const T* as(const Variant& v) { return std::get_if<T>(&v.raw()); }

// Integer sub-types as the arithmetic sees them.
enum class Kind { Empty, Null, Byte, Boolean, Integer, Long, Single, Double, Currency, Date, String, Other };

// The numbers are positions in the std::variant declared in Variant.h. Reordering or inserting an
// alternative there means changing this switch, varType and typeName together. Arrays, byte arrays
// and objects all fall into Other.
Kind kindOf(const Variant& v) {
    switch (v.raw().index()) {
    case 0: return Kind::Empty;
    case 1: return Kind::Null;
    case 2: return Kind::Integer;
    case 3: return Kind::Long;
    case 4: return Kind::Single;
    case 5: return Kind::Double;
    case 6: return Kind::Currency;
    case 7: return Kind::Date;
    case 8: return Kind::String;
    case 9: return Kind::Boolean;
    case 10: return Kind::Byte;
    default: return Kind::Other;
    }
}

// Orders the kinds for arith, where the higher rank decides the result. String shares the rank of
// Double because text operands are computed as Double. IntDiv and Mod rely on ranks up to 2
// meaning that a value fits in 16 bits.
int rank(Kind k) {
    switch (k) {
    case Kind::Empty: return 0;
    case Kind::Byte: return 1;
    case Kind::Boolean: case Kind::Integer: return 2;
    case Kind::Long: return 3;
    case Kind::Single: return 4;
    case Kind::Double: case Kind::String: return 5;
    case Kind::Currency: return 6;
    case Kind::Date: return 7;
    default: return 8;
    }
}

[[noreturn]] void mismatch() { Raise(errTypeMismatch); }

// Accepts date text as well as numbers, which CDbl does not. The number reading is tried first, so
// text valid as both counts as a number.
double textToDouble(const QString& s) {
    if (auto d = Locale::parseDouble(s)) return *d;
    if (auto dt = Locale::parseDate(s)) return dt->serial;
    mismatch();
}

// Smallest integer sub-type holding v at least as wide as `atLeast`, promoting on overflow
// as Variant arithmetic does (Integer -> Long -> Double).
Variant integerResult(long double v, Kind atLeast) {
    // A Byte sum of 200 + 100 fails this test and becomes Integer 300; 1 - 2 gives Integer -1,
    // since Byte has no negatives.
    if (atLeast == Kind::Byte && v >= 0 && v <= 255) return Variant(uint8_t(v));
    if ((atLeast == Kind::Byte || atLeast == Kind::Integer || atLeast == Kind::Boolean) && v >= -32768 && v <= 32767)
        return Variant(int16_t(v));
    // Integer 32767 + 1 ends here as Long 32768. A value outside 32 bits goes on to Double.
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        return Variant(int32_t(v));
    return Variant(double(v));
}

// The whole part of the serial is the day and the fraction is the time. Serial 0.5 prints a time
// alone, 1.5 a date and a time, and 2 a date alone; serial 0 has no fraction and so prints as a
// date.
QString dateText(Date d) {
    const LocaleProfile& p = Locale::current();
    const double ip = std::trunc(d.serial);
    const bool hasTime = d.serial != ip;
    const QDate date = d.toQDate();
    QString ds;
    const QString dd = QString::number(date.day()).rightJustified(2, '0');
    const QString mm = QString::number(date.month()).rightJustified(2, '0');
    const QString yy = QString::number(date.year()).rightJustified(4, '0');
    switch (p.dateOrder) {
    case LocaleProfile::DateOrder::DMY: ds = dd + p.dateSeparator + mm + p.dateSeparator + yy; break;
    case LocaleProfile::DateOrder::MDY: ds = mm + p.dateSeparator + dd + p.dateSeparator + yy; break;
    case LocaleProfile::DateOrder::YMD: ds = yy + p.dateSeparator + mm + p.dateSeparator + dd; break;
    }
    const QString ts = d.toQTime().toString(QStringLiteral("HH:mm:ss")).replace(':', p.timeSeparator);
    if (ip == 0 && hasTime) return ts;
    return hasTime ? ds + ' ' + ts : ds;
}

QString currencyText(Currency c) {
    QString s = c.toInvariant();
    s.replace('.', Locale::current().decimal);
    return s;
}
} // namespace

Variant::Variant(long v) : Variant((long long)v) {}
// The range is checked before the narrowing cast, which would otherwise silently change the value.
// The long constructor delegates here to share the check.
Variant::Variant(long long v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) Raise(errOverflow);
    m_v = int32_t(v);
}

// Array codes combine the array flag with the element type: 8192 + 17 = 8209 for a byte array and
// 8192 + 12 = 8204 for a Variant array.
int Variant::varType() const {
    switch (m_v.index()) {
    case 0: return vbEmpty;
    case 1: return vbNull;
    case 2: return vbInteger;
    case 3: return vbLong;
    case 4: return vbSingle;
    case 5: return vbDouble;
    case 6: return vbCurrency;
    case 7: return vbDate;
    case 8: return vbString;
    case 9: return vbBoolean;
    case 10: return vbByte;
    case 11: return vbArray | vbByte;
    case 12: return vbArray | vbVariant;
    default: return vbObject;
    }
}

QString Variant::typeName() const {
    switch (m_v.index()) {
    case 0: return QStringLiteral("Empty");
    case 1: return QStringLiteral("Null");
    case 2: return QStringLiteral("Integer");
    case 3: return QStringLiteral("Long");
    case 4: return QStringLiteral("Single");
    case 5: return QStringLiteral("Double");
    case 6: return QStringLiteral("Currency");
    case 7: return QStringLiteral("Date");
    case 8: return QStringLiteral("String");
    case 9: return QStringLiteral("Boolean");
    case 10: return QStringLiteral("Byte");
    case 11: return QStringLiteral("Byte()");
    case 12: return QStringLiteral("Variant()");
    // Only the ObjectRef alternative is left at this point, so std::get cannot throw for a normal
    // value.
    default: return std::get<ObjectRef>(m_v).isNothing() ? QStringLiteral("Nothing") : QStringLiteral("Object");
    }
}

bool Variant::isNumeric() const {
    const Kind k = kindOf(*this);
    return k == Kind::Byte || k == Kind::Integer || k == Kind::Long || k == Kind::Single || k == Kind::Double || k == Kind::Currency;
}

// A String is accepted too and yields its UTF-16 storage, two bytes per unit, so a three-letter
// text gives six bytes. CStr does the reverse for byte arrays.
QByteArray Variant::bytes() const {
    if (auto* b = std::get_if<QByteArray>(&m_v)) return *b;
    if (auto* s = std::get_if<QString>(&m_v)) return QByteArray(reinterpret_cast<const char*>(s->utf16()), s->size() * 2);
    mismatch();
}

// The reference points into the shared array, so it stays valid only while some Variant still
// holds that array.
const VariantArray& Variant::array() const {
    if (auto* a = std::get_if<std::shared_ptr<VariantArray>>(&m_v)) return **a;
    mismatch();
}

bool Variant::operator==(const Variant& o) const {
    if (m_v.index() != o.m_v.index()) return false;
    // Compares the elements; the default comparison of shared pointers would only tell whether
    // both sides hold the same array.
    if (auto* a = std::get_if<std::shared_ptr<VariantArray>>(&m_v))
        return **a == *std::get<std::shared_ptr<VariantArray>>(o.m_v);
    if (auto* a = std::get_if<ObjectRef>(&m_v)) {
        const auto& b = std::get<ObjectRef>(o.m_v);
        return a->isNothing() && b.isNothing();
    }
    return m_v == o.m_v;
}

// Works on decimal digits instead of scaling the binary value. For 2.675 to 2 places the digits
// are 2675 with point 1, so keep is 3; the next digit is 5 with nothing after it and the last kept
// digit 7 is odd, so 267 becomes 268 and the result is 2.68.
double RoundHalfEven(double v, int decimals) {
    if (!std::isfinite(v) || v == 0) return v;
    // Decide on the shortest decimal text of the value, so 2.675 is a tie as written.
    char text[64];
    // Without a precision argument to_chars writes the shortest text that reads back to the same
    // double, at most 17 digits, so both buffers have room.
    const char* end = std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::scientific).ptr;
    const char* e = std::find(static_cast<const char*>(text), end, 'e');
    int exp = 0;
    // from_chars rejects a leading plus sign, so it is skipped; a minus sign is left for it to
    // read.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exp);
    // The digits, with the point after the first `point` of them.
    char digits[32];
    int n = 0;
    for (const char* p = text; p < e; ++p)
        if (*p != '.') digits[n++] = *p;
    int point = 1 + exp;
    const int keep = point + decimals;
    // No digit would be dropped, so the value is returned untouched.
    if (keep >= n) return v;
    // The first digit lies at least one place beyond the rounding digit, so the value is under a
    // tenth of a unit. For 0.04 to 0 places, keep is -1. Multiplying by zero keeps the sign.
    if (keep < 0) return 0.0 * v;
    const int next = digits[keep] - '0';
    bool rest = false;
    for (int k = keep + 1; k < n; ++k) rest = rest || digits[k] != '0';
    // With nothing kept the last digit counts as 0, which is even, so 0.5 rounds to 0 while 0.6
    // rounds to 1.
    const int last = keep > 0 ? digits[keep - 1] - '0' : 0;
    char kept[40];
    kept[0] = '0';
    std::copy(digits, digits + keep, kept + 1);   // one place ahead for a carry
    int first = 1;
    if (next > 5 || (next == 5 && (rest || last % 2 != 0))) {
        int i = keep;
        // Carries through trailing nines. For 9.96 to 1 place the kept 99 turns to 00, the spare
        // place ahead becomes 1 and point grows to 2, giving 100e-1, which is 10.
        for (; i >= 1 && kept[i] == '9'; --i) kept[i] = '0';
        if (i >= 1) ++kept[i];
        else { kept[0] = '1'; first = 0; ++point; }
    }
    const int count = keep + 1 - first;
    // Happens when no digit was kept and none was carried in, as for 0.5 to 0 places.
    if (count == 0) return 0.0 * v;
    // kept digits as 0.ddd x 10^point
    char* out = kept + keep + 1;
    *out++ = 'e';
    // The exponent turns the kept digits into a whole number times a power of ten: for 268 with
    // point 1 it is 1 - 3 = -2. Reading that text back gives the double nearest to the decimal
    // result.
    out = std::to_chars(out, kept + sizeof kept, point - count).ptr;
    double r = 0;
    std::from_chars(kept + first, out, r);
    return v < 0 ? -r : r;
}

// The common path to a number for most other conversions. True is -1, a Date gives its serial, and
// text must read as a number under the locale. Null raises its own error; arrays and objects are a
// type mismatch.
double CDbl(const Variant& v) {
    switch (kindOf(v)) {
    case Kind::Empty: return 0;
    case Kind::Null: Raise(errInvalidUseOfNull);
    case Kind::Byte: return *as<uint8_t>(v);
    case Kind::Boolean: return *as<bool>(v) ? -1 : 0;
    case Kind::Integer: return *as<int16_t>(v);
    case Kind::Long: return *as<int32_t>(v);
    case Kind::Single: return *as<float>(v);
    case Kind::Double: return *as<double>(v);
    case Kind::Currency: return as<Currency>(v)->toDouble();
    case Kind::Date: return as<Date>(v)->serial;
    case Kind::String: {
        if (auto d = Locale::parseDouble(*as<QString>(v))) return *d;
        mismatch();
    }
    default: mismatch();
    }
}

namespace {
// Shared body of CInt, CLng and CByte. Integer sources are range-checked as integers, floating
// values are rounded first and checked after, and Currency is rounded in fixed point.
template <class T> T toInteger(const Variant& v) {
    auto whole = [](long long n) {
        if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) Raise(errOverflow);
        return T(n);
    };
    switch (kindOf(v)) {
    case Kind::Empty: return T(0);
    case Kind::Integer: return whole(*as<int16_t>(v));
    case Kind::Long: return whole(*as<int32_t>(v));
    case Kind::Byte: return whole(*as<uint8_t>(v));
    case Kind::Boolean: return whole(*as<bool>(v) ? -1 : 0);
    case Kind::Double: case Kind::Single: case Kind::Date: {
        // Below 2^52 the nearest whole number, ties to even, is what the rounding of the
        // shortest text gives: a tie is exactly .5 there.
        const double x = CDbl(v);
        if (std::fabs(x) < 4503599627370496.0) {
            // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
            const double d = std::nearbyint(x);
            // Checked after rounding, so 32767.4 still fits an Integer while 32767.5 becomes 32768
            // and overflows.
            if (!(d >= double(std::numeric_limits<T>::min()) && d <= double(std::numeric_limits<T>::max()))) Raise(errOverflow);
            return T(d);
        }
        break;
    }
    default: break;
    }
    double d;
    if (kindOf(v) == Kind::Currency) {
        // Exact half-even from the fixed-point value.
        const int64_t raw = as<Currency>(v)->raw();
        // Division truncates toward zero and the remainder takes the sign of raw, hence the sign
        // flip below. For -3.5, q is -3 and odd with a remainder of exactly half, so it moves away
        // from zero to -4; -2.5 stays at -2.
        int64_t q = raw / Currency::Scale, r = raw % Currency::Scale;
        if (r < 0) r = -r;
        if (r * 2 > Currency::Scale || (r * 2 == Currency::Scale && q % 2 != 0)) q += raw < 0 ? -1 : 1;
        d = double(q);
    } else {
        // Text, Null, unsupported types and very large or non-finite values arrive here; CDbl
        // raises for those it cannot convert.
        d = RoundHalfEven(CDbl(v));
    }
    // Written as a negated range test so that NaN, for which every comparison is false, raises
    // overflow instead of reaching the cast.
    if (!(d >= double(std::numeric_limits<T>::min()) && d <= double(std::numeric_limits<T>::max()))) Raise(errOverflow);
    return T(d);
}
} // namespace

int16_t CInt(const Variant& v) { return toInteger<int16_t>(v); }
int32_t CLng(const Variant& v) { return toInteger<int32_t>(v); }
uint8_t CByte(const Variant& v) { return toInteger<uint8_t>(v); }

float CSng(const Variant& v) {
    const double d = CDbl(v);
    // Checked on the double, because converting a value outside the range of float has no defined
    // result.
    if (std::fabs(d) > std::numeric_limits<float>::max()) Raise(errOverflow);
    return float(d);
}

// Text and whole numbers go straight to Currency; passing them through a double could lose digits
// in large amounts. Only the remaining kinds take the CDbl route, which also raises for Null.
Currency CCur(const Variant& v) {
    switch (kindOf(v)) {
    case Kind::Currency: return *as<Currency>(v);
    case Kind::String: {
        if (auto c = Locale::parseCurrency(*as<QString>(v))) return *c;
        mismatch();
    }
    case Kind::Integer: return Currency::fromLong(*as<int16_t>(v));
    case Kind::Long: return Currency::fromLong(*as<int32_t>(v));
    case Kind::Byte: return Currency::fromLong(*as<uint8_t>(v));
    default: return Currency::fromDouble(CDbl(v));
    }
}

Date CDate(const Variant& v) {
    switch (kindOf(v)) {
    case Kind::Date: return *as<Date>(v);
    case Kind::Null: Raise(errInvalidUseOfNull);
    case Kind::String: {
        // Date text is tried before a number, the opposite order to textToDouble, so text readable
        // both ways becomes a date here.
        if (auto d = Locale::parseDate(*as<QString>(v))) return *d;
        if (auto n = Locale::parseDouble(*as<QString>(v))) return Date{*n};
        mismatch();
    }
    default: {
        const double d = CDbl(v);
        // The upper bound is exclusive so that a time on the last day, such as 2958465.75, is
        // still accepted.
        if (d < -657434.0 || d >= 2958466.0) Raise(errOverflow);
        return Date{d};
    }
    }
}

QString CStr(const Variant& v) {
    switch (kindOf(v)) {
    case Kind::Empty: return {};
    case Kind::Null: Raise(errInvalidUseOfNull);
    case Kind::Byte: return QString::number(*as<uint8_t>(v));
    // The words are fixed English whatever the locale; DisplayText is the function that uses the
    // profile's words.
    case Kind::Boolean: return *as<bool>(v) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Integer: return QString::number(*as<int16_t>(v));
    case Kind::Long: return QString::number(*as<int32_t>(v));
    case Kind::Single: {
        // Seven significant digits hide the noise of widening to double: a Single 0.1 prints as
        // 0.1, not 0.100000001490116.
        QString s = QString::number(double(*as<float>(v)), 'g', 7);
        s.replace('.', Locale::current().decimal);
        return s;
    }
    case Kind::Double: return Locale::formatDouble(*as<double>(v));
    case Kind::Currency: return currencyText(*as<Currency>(v));
    case Kind::Date: return dateText(*as<Date>(v));
    case Kind::String: return *as<QString>(v);
    default:
        if (v.isByteArray()) {
            // The copy keeps the bytes alive while QString copies the characters out. Two bytes
            // make one character, and an odd last byte is dropped.
            const QByteArray b = v.bytes();
            return QString(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2);
        }
        mismatch();
    }
}

QString DisplayText(const Variant& v) {
    // Has to come first, since CStr raises for Null.
    if (v.isNull() || v.isEmpty()) return {};
    if (auto* b = as<bool>(v)) return *b ? Locale::current().trueText : Locale::current().falseText;
    return CStr(v);
}

// Text may be the English words or the profile's own, in any letter case and with outer spaces, or
// else a number, where nonzero is true. Other text is a type mismatch.
bool CBool(const Variant& v) {
    switch (kindOf(v)) {
    case Kind::Boolean: return *as<bool>(v);
    case Kind::Null: Raise(errInvalidUseOfNull);
    case Kind::String: {
        const QString s = as<QString>(v)->trimmed();
        const LocaleProfile& p = Locale::current();
        if (!s.compare(QLatin1String("True"), Qt::CaseInsensitive) || !s.compare(p.trueText, Qt::CaseInsensitive)) return true;
        if (!s.compare(QLatin1String("False"), Qt::CaseInsensitive) || !s.compare(p.falseText, Qt::CaseInsensitive)) return false;
        if (auto d = Locale::parseDouble(s)) return *d != 0;
        mismatch();
    }
    default: return CDbl(v) != 0;
    }
}

// Reads as much of the start of the text as forms a number and ignores the rest, without the
// locale and without raising. Blanks are removed throughout first, so "1 2 3" gives 123; text with
// no number gives 0.
double Val(const QString& text) {
    QString t;
    t.reserve(text.size());
    for (QChar c : text) if (c != ' ' && c != '\t' && c != '\n' && c != '\r') t += c;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        const int base = t[1].toUpper() == 'H' ? 16 : 8;
        qint64 n = 0; int i = 2;
        for (; i < t.size(); ++i) {
            const int d = t[i].isDigit() ? t[i].digitValue() : (base == 16 && t[i].toLower() >= 'a' && t[i].toLower() <= 'f' ? t[i].toLower().unicode() - 'a' + 10 : -1);
            // The first character that is no digit of the base ends the number, so "&O78" gives 7.
            if (d < 0 || d >= base) break;
            n = n * base + d;
        }
        // Up to four hex digits are read as a signed 16-bit value: "&HFFFF" is 65535 - 65536 = -1,
        // while "&H1FFFF" has five digits and stays 131071.
        if (base == 16 && i - 2 <= 4 && n > 0x7FFF) n -= 0x10000;
        return double(n);
    }
    int i = 0;
    QString num;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) num += t[i++];
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i].isDigit()) num += t[i];
        else if (t[i] == '.' && !point) { point = true; num += '.'; }
        else break;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
        // The exponent is collected apart and joined only if it has digits, so "5 eggs" still
        // gives 5. A d marker is rewritten as e, which makes "1d3" 1000.
        QString exp = "e"; int j = i + 1;
        if (j < t.size() && (t[j] == '-' || t[j] == '+')) exp += t[j++];
        int digits = 0;
        for (; j < t.size() && t[j].isDigit(); ++j, ++digits) exp += t[j];
        if (digits) num += exp;
    }
    // A whole number of up to 15 ASCII digits is exact as it is read here.
    const qsizetype signs = !num.isEmpty() && (num[0] == u'-' || num[0] == u'+') ? 1 : 0;
    if (num.size() > signs && num.size() - signs <= 15) {
        qint64 whole = 0;
        qsizetype k = signs;
        for (; k < num.size() && num[k] >= u'0' && num[k] <= u'9'; ++k) whole = whole * 10 + (num[k].unicode() - u'0');
        // The sign is applied after the conversion to double, so "-0" keeps its negative zero.
        if (k == num.size()) return num[0] == u'-' ? -double(whole) : double(whole);
    }
    bool ok = false;
    // Fractions, exponents and longer numbers are left for this call, which always uses the C
    // locale's point. An empty text or a lone sign fails and gives 0.
    const double d = num.toDouble(&ok);
    return ok ? d : 0.0;
}

Variant CVar(const Variant& v) { return v; }

bool IsNull(const Variant& v) { return v.isNull(); }
bool IsEmpty(const Variant& v) { return v.isEmpty(); }
// Differs from the member isNumeric by also accepting Empty, Boolean and text that parses as a
// number. A Date is not numeric in either.
bool IsNumeric(const Variant& v) {
    switch (kindOf(v)) {
    case Kind::Empty: case Kind::Boolean: return true;
    case Kind::String: return Locale::parseDouble(*as<QString>(v)).has_value();
    default: return v.isNumeric();
    }
}
// A plain number is not a date here, even though CDate would convert it.
bool IsDate(const Variant& v) {
    if (kindOf(v) == Kind::Date) return true;
    if (auto* s = as<QString>(v)) return Locale::parseDate(*s).has_value();
    return false;
}
int VarType(const Variant& v) { return v.varType(); }
QString TypeName(const Variant& v) { return v.typeName(); }
// A zero-length string is neither Null nor Empty and is returned unchanged.
Variant NullTo(const Variant& v, const Variant& def) { return (v.isNull() || v.isEmpty()) ? def : v; }

namespace {
// Numeric kind of an operand in arithmetic: strings become Double, Empty becomes Integer 0.
Kind arithKind(const Variant& v) {
    const Kind k = kindOf(v);
    // Called only for the mismatch it raises on unreadable text; arith parses the text again for
    // the value.
    if (k == Kind::String) { textToDouble(*as<QString>(v)); return Kind::Double; }
    if (k == Kind::Empty) return Kind::Integer;
    if (k == Kind::Other) mismatch();
    return k;
}

// Add, Sub, Mul and Neg meet here. The kind with the higher rank picks the branch, and each branch
// computes in its own number type. Null has to be answered first, because arithKind passes it
// through as a kind.
Variant arith(const Variant& a, const Variant& b, char op) {
    if (a.isNull() || b.isNull()) return Variant::Null();
    const Kind ka = arithKind(a), kb = arithKind(b);
    const Kind wide = rank(ka) >= rank(kb) ? ka : kb;
    const Kind lo = rank(ka) >= rank(kb) ? kb : ka;
    auto num = [](const Variant& v) { return v.isString() ? textToDouble(*std::get_if<QString>(&v.raw())) : CDbl(v); };
    if (wide == Kind::Date) {
        if (op == '*') return Variant(num(a) * num(b));
        const double r = op == '+' ? num(a) + num(b) : num(a) - num(b);
        // The difference of two dates is a plain number of days, such as 45000.5 - 45000 = 0.5; a
        // date plus or minus a number remains a Date.
        if (op == '-' && ka == Kind::Date && kb == Kind::Date) return Variant(r);
        return Variant(Date{r});
    }
    if (wide == Kind::Currency) {
        // Currency outranks Double, but mixing it with a floating operand or text gives a Double
        // result.
        if (lo == Kind::Single || lo == Kind::Double) {
            const double x = num(a), y = num(b);
            return Variant(op == '+' ? x + y : op == '-' ? x - y : x * y);
        }
        const Currency x = CCur(a.isString() ? Variant(num(a)) : a), y = CCur(b.isString() ? Variant(num(b)) : b);
        return Variant(op == '+' ? x + y : op == '-' ? x - y : x * y);
    }
    if (wide == Kind::Single || wide == Kind::Double) {
        const double x = num(a), y = num(b);
        const double r = op == '+' ? x + y : op == '-' ? x - y : x * y;
        if (!std::isfinite(r)) Raise(errOverflow);
        // A Single result too large for float is kept as Double; overflow is raised only when even
        // the double is not finite.
        if (wide == Kind::Single && std::fabs(r) <= std::numeric_limits<float>::max()) return Variant(float(r));
        return Variant(r);
    }
    // Computed in floating point so that a product beyond 32 bits does not wrap: Long 50000 *
    // 50000 is 2500000000, which integerResult returns as Double. True + True gives Integer -2.
    const long double x = num(a), y = num(b);
    const long double r = op == '+' ? x + y : op == '-' ? x - y : x * y;
    return integerResult(r, wide == Kind::Boolean && lo == Kind::Boolean ? Kind::Boolean : wide);
}
} // namespace

Variant Add(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) return Variant::Null();
    // Two strings are joined, so "1" + "2" is "12", while "1" + 2 goes to arith and gives Double
    // 3. This must precede arith, which would add the two texts as numbers.
    if (a.isString() && b.isString()) return Variant(*as<QString>(a) + *as<QString>(b));
    if (a.isString() && b.isEmpty()) return a;
    if (b.isString() && a.isEmpty()) return b;
    if (a.isEmpty() && b.isEmpty()) return Variant(int16_t(0));
    return arith(a, b, '+');
}
Variant Sub(const Variant& a, const Variant& b) { return arith(a, b, '-'); }
Variant Mul(const Variant& a, const Variant& b) { return arith(a, b, '*'); }

Variant Div(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) return Variant::Null();
    const double x = CDbl(a.isString() ? Variant(textToDouble(*as<QString>(a))) : a);
    const double y = CDbl(b.isString() ? Variant(textToDouble(*as<QString>(b))) : b);
    // Zero divided by zero reports overflow; any other value divided by zero reports division by
    // zero.
    if (y == 0) Raise(x == 0 ? errOverflow : errDivisionByZero);
    const double r = x / y;
    if (!std::isfinite(r)) Raise(errOverflow);
    const Kind ka = kindOf(a), kb = kindOf(b);
    auto small = [](Kind k) { return k == Kind::Byte || k == Kind::Integer || k == Kind::Single || k == Kind::Boolean; };
    // Integer 7 / 2 gives Single 3.5. A Long, Double, Currency, Date or text operand makes the
    // result Double.
    if (small(ka) && small(kb) && std::fabs(r) <= std::numeric_limits<float>::max()) return Variant(float(r));
    return Variant(r);
}

Variant IntDiv(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) return Variant::Null();
    const qint64 x = CLng(a), y = CLng(b);
    if (y == 0) Raise(errDivisionByZero);
    const Kind ka = arithKind(a), kb = arithKind(b);
    const bool small = rank(ka) <= 2 && rank(kb) <= 2;
    return integerResult((long double)(x / y), small ? Kind::Integer : Kind::Long);
}

Variant Mod(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) return Variant::Null();
    const qint64 x = CLng(a), y = CLng(b);
    if (y == 0) Raise(errDivisionByZero);
    const Kind ka = arithKind(a), kb = arithKind(b);
    const bool small = rank(ka) <= 2 && rank(kb) <= 2;
    // The remainder takes the sign of the left operand: -7 Mod 3 is -1. Operands are rounded
    // first, as in IntDiv.
    return integerResult((long double)(x % y), small ? Kind::Integer : Kind::Long);
}

// Subtracts from an Integer 0, so the usual promotion applies: Byte 5 becomes Integer -5, and
// Integer -32768 becomes Long 32768.
Variant Neg(const Variant& a) {
    if (a.isNull()) return a;
    return arith(Variant(int16_t(0)), a, '-');
}

// Operands are turned to text by CStr, so 1 & 2 is "12". A single Null counts as empty text.
Variant Concat(const Variant& a, const Variant& b) {
    if (a.isNull() && b.isNull()) return Variant::Null();
    const QString x = a.isNull() ? QString() : CStr(a);
    const QString y = b.isNull() ? QString() : CStr(b);
    return Variant(x + y);
}

Variant Compare(const Variant& a, const Variant& b, bool textCompare) {
    if (a.isNull() || b.isNull()) return Variant::Null();
    auto sign = [](auto d) { return Variant(int16_t(d < 0 ? -1 : d > 0 ? 1 : 0)); };
    const Kind ka = kindOf(a), kb = kindOf(b);
    // Empty beside a string is compared as empty text; beside a number it counts as 0 further
    // down.
    const bool sa = ka == Kind::String || (ka == Kind::Empty && kb == Kind::String);
    const bool sb = kb == Kind::String || (kb == Kind::Empty && ka == Kind::String);
    if (sa && sb) {
        const QString x = CStr(a), y = CStr(b);
        return sign(x.compare(y, textCompare ? Qt::CaseInsensitive : Qt::CaseSensitive));
    }
    if (sa != sb) {
        // A number is less than a string that does not read as a number.
        const Variant& s = sa ? a : b;
        // Text that reads as a number is compared by value, so "10" is greater than 9 although it
        // sorts before it as text.
        const auto d = Locale::parseDouble(*as<QString>(s));
        if (!d) return Variant(int16_t(sa ? 1 : -1));
        const double x = sa ? *d : CDbl(a), y = sa ? CDbl(b) : *d;
        return sign(x - y);
    }
    // Compared in fixed point, because large amounts that differ only in the last digits could
    // become equal as doubles.
    if (ka == Kind::Currency && kb == Kind::Currency) {
        const Currency x = *as<Currency>(a), y = *as<Currency>(b);
        return Variant(int16_t(x < y ? -1 : x > y ? 1 : 0));
    }
    // Other pairs compare by numeric value regardless of sub-type, so True equals Integer -1 and a
    // Date equals its serial.
    const double x = CDbl(a), y = CDbl(b);
    return Variant(int16_t(x < y ? -1 : x > y ? 1 : 0));
}

bool Equals(const Variant& a, const Variant& b, bool textCompare) {
    const Variant c = Compare(a, b, textCompare);
    // A Null result is tested first because CInt would raise on it; so Null does not even equal
    // Null.
    return !c.isNull() && CInt(c) == 0;
}

} // namespace VBA
