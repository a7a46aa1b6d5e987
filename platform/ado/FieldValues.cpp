// Field types, conversions to a field's type, dates and decimals as the providers keep them.
// Error texts, type helpers and value conversions shared by the ADODB objects.
#include "ConnectionImpl.h"
#include "Connection.h"
#include <QDate>
#include <algorithm>
#include <cmath>

namespace ADODB::detail {

bool isTextType(DataTypeEnum t)
{
    switch (t) {
    case adBSTR: case adChar: case adVarChar: case adLongVarChar: case adWChar: case adVarWChar:
    case adLongVarWChar: return true;
    default: return false;
    }
}

bool isLongType(DataTypeEnum t)
{
    return t == adLongVarChar || t == adLongVarWChar || t == adLongVarBinary;
}

bool isBinaryType(DataTypeEnum t)
{
    return t == adBinary || t == adVarBinary || t == adLongVarBinary;
}

long defaultSize(DataTypeEnum t)
{
    switch (t) {
    case adTinyInt: case adUnsignedTinyInt: return 1;
    case adSmallInt: case adUnsignedSmallInt: case adBoolean: return 2;
    case adInteger: case adUnsignedInt: case adSingle: return 4;
    case adDouble: case adCurrency: case adDate: case adBigInt: case adUnsignedBigInt: case adFileTime: return 8;
    case adDBDate: return 6;
    case adDBTime: return 6;
    case adDBTimeStamp: return 16;
    case adGUID: return 16;
    case adDecimal: case adNumeric: case adVarNumeric: return 19;
    case adVariant: return 16;
    // 2^31 - 1 bytes; for the wide type below, 2^30 - 1 characters.
    case adLongVarChar: case adLongVarBinary: return 2147483647;
    case adLongVarWChar: return 1073741823;
    // Variable-length types have no size of their own. Fields::Append stores this 0 when the
    // caller gives no size, and Field::setValue reads it as no limit.
    default: return 0;
    }
}

namespace {
// Throws a ProviderError rather than raising, so that callers such as Field::setValue can catch it
// and choose the source.
[[noreturn]] void cantConvert(const VBA::Variant& v, DataTypeEnum type, const QString& why)
{
    throw ProviderError(Provider::ErrorsOccurred,
                        QStringLiteral("Multiple-step operation generated errors. Check each status value. "
                                       "(%1 value cannot be stored as type %2: %3)")
                            .arg(v.typeName()).arg(int(type)).arg(why));
}

VBA::Variant wholeNumber(double d)
{
    // -2147483648 stays a Double, as the test is on the absolute value. So do NaN and numbers with
    // a fraction.
    if (std::fabs(d) <= 2147483647.0 && d == std::floor(d)) return VBA::Variant(int(d));
    return VBA::Variant(d);
}
} // namespace

VBA::Variant coerce(const VBA::Variant& v, DataTypeEnum type, int scale)
{
    // Null and Empty pass unconverted; whether a field accepts Null is for Field::setValue to
    // decide.
    if (v.isNull() || v.isEmpty()) return v;
    try {
        switch (type) {
        // An unsigned 16-bit value reaches 65535, which the signed 16-bit type used for adSmallInt
        // cannot hold.
        case adInteger: case adUnsignedSmallInt: return VBA::Variant(int(VBA::CLng(v)));
        case adSmallInt: return VBA::Variant(VBA::CInt(v));
        case adTinyInt: {
            const int16_t i = VBA::CInt(v);
            // Caught at the end of this function and reported as a failed conversion, like the
            // overflows of the VBA conversions.
            if (i < -128 || i > 127) VBA::Raise(VBA::errOverflow);
            return VBA::Variant(i);
        }
        case adUnsignedTinyInt: return VBA::Variant(VBA::CByte(v));
        case adBigInt: case adUnsignedInt: case adUnsignedBigInt: {
            const double d = VBA::CDbl(v);
            // Rounds to a whole number first, halves to the even one in the default rounding mode:
            // 2.5 gives 2. Results beyond the int range stay Doubles, which are exact for whole
            // numbers up to 2^53.
            return wholeNumber(std::nearbyint(d));
        }
        case adSingle: return VBA::Variant(VBA::CSng(v));
        case adDouble: return VBA::Variant(VBA::CDbl(v));
        case adCurrency: return VBA::Variant(VBA::CCur(v));
        case adDecimal: case adNumeric: case adVarNumeric:
            // Currency holds four decimals, so scales 1 to 4 fit it. Scale 0 gives a whole number,
            // and a larger or negative scale a Double.
            if (scale >= 1 && scale <= 4) return VBA::Variant(VBA::CCur(v));
            if (scale == 0) return wholeNumber(VBA::RoundHalfEven(VBA::CDbl(v)));
            return VBA::Variant(VBA::CDbl(v));
        case adDate: case adDBDate: case adDBTime: case adDBTimeStamp: case adFileTime:
            return VBA::Variant(VBA::CDate(v));
        case adBoolean: return VBA::Variant(VBA::CBool(v));
        case adBSTR: case adChar: case adVarChar: case adLongVarChar: case adWChar: case adVarWChar:
        case adLongVarWChar: case adGUID:
            if (v.isByteArray()) cantConvert(v, type, QStringLiteral("binary data"));
            return VBA::Variant(VBA::CStr(v));
        case adBinary: case adVarBinary: case adLongVarBinary:
            if (!v.isByteArray()) cantConvert(v, type, QStringLiteral("not binary data"));
            return v;
        default: return v;
        }
    } catch (const VBA::Error& e) {
        cantConvert(v, type, e.Description());
    }
}


VBA::Currency currencyFromDouble(double d)
{
    const double x = d * 10000.0;
    // Below this bound neighbouring doubles are at most 0.125 apart, so x still has a fraction to
    // judge. Larger values and NaN take the slower way at the end.
    if (std::fabs(x) < 9.0e14) {
        const double r = std::nearbyint(x);
        // 1.23456 gives x = 12345.6 and r = 12346, a distance of 0.4, so the raw value is 12346,
        // or 1.2346. Near a distance of 0.5 the error in d * 10000 could tip the rounding, so
        // fromDouble decides.
        if (std::fabs(std::fabs(x - r) - 0.5) > 1e-6) return VBA::Currency::fromRaw(static_cast<int64_t>(r));
    }
    return VBA::Currency::fromDouble(d);
}

QString dateToSql(VBA::Date d)
{
    // Day and time apart: no time-zone work.
    int y, mo, da;
    d.toQDate().getDate(&y, &mo, &da);
    // Fractions of a second are cut off, not rounded.
    const int secs = d.toQTime().msecsSinceStartOfDay() / 1000;
    // The fixed 19-character layout below has room for four year digits and no sign.
    if (y < 0 || y > 9999) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, da, secs / 3600, secs / 60 % 60, secs % 60);
        return QString::fromLatin1(buf);
    }
    const int h = secs / 3600, mi = secs / 60 % 60, se = secs % 60;
    const char16_t text[19] = {char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10), u'-', char16_t(u'0' + mo / 10), char16_t(u'0' + mo % 10), u'-',
                               char16_t(u'0' + da / 10), char16_t(u'0' + da % 10), u' ', char16_t(u'0' + h / 10),
                               char16_t(u'0' + h % 10), u':', char16_t(u'0' + mi / 10), char16_t(u'0' + mi % 10), u':',
                               char16_t(u'0' + se / 10), char16_t(u'0' + se % 10)};
    // The constructor copies the characters, so the local array may go.
    return QString(reinterpret_cast<const QChar*>(text), 19);
}

bool sqlToDate(const char* s, int len, VBA::Date* out)
{
    // "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss" (a "T" separator and fractions of a second accepted).
    if (len != 10 && len < 19) return false;
    // Two digits at `pos`, else -1.
    auto two = [s](int pos) {
        // A character below "0" wraps round to a huge unsigned number, so one comparison rejects
        // both sides of the digit range.
        const unsigned a = unsigned(s[pos] - '0'), b = unsigned(s[pos + 1] - '0');
        return a < 10 && b < 10 ? int(a * 10 + b) : -1;
    };
    const int century = two(0), year = two(2), mo = two(5), d = two(8);
    if (century < 0 || year < 0 || s[4] != '-' || mo < 0 || s[7] != '-' || d < 0) return false;
    int h = 0, mi = 0, se = 0;
    if (len >= 19) {
        h = two(11);
        mi = two(14);
        se = two(17);
        if ((s[10] != ' ' && s[10] != 'T') || h < 0 || s[13] != ':' || mi < 0 || s[16] != ':' || se < 0) return false;
        // What follows the "." is neither read nor checked; the fraction is dropped.
        if (len > 19 && s[19] != '.') return false;
    }
    // Only digits and separators were checked so far; partsToDate refuses a month 13 or an hour
    // 24.
    return partsToDate(century * 100 + year, mo, d, h, mi, se, out);
}

namespace {
// Days from 1899-12-30 (the day numbered 0) to a date of the proleptic Gregorian calendar of
// the years 1 to 9999.
constexpr int serialDay(int y, int m, int d)
{
    constexpr int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int p = y - 1;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Whole years before y with their leap days, then the days of this year, less the 693593 days
    // from 0001-01-01 to the epoch. For 1900-01-01, p is 1899: 693135 + 474 - 18 + 4 = 693595,
    // which leaves 2. The leap day of y itself counts only after February.
    return p * 365 + p / 4 - p / 100 + p / 400 + before[m - 1] + (m > 2 && leap) + d - 1 - 693593;
}
static_assert(serialDay(1899, 12, 30) == 0 && serialDay(1900, 1, 1) == 2 && serialDay(1970, 1, 1) == 25569 &&
              serialDay(2000, 3, 1) == 36586 && serialDay(1, 1, 1) == -693593 && serialDay(9999, 12, 31) == 2958465);
} // namespace

bool partsToDate(int y, int mo, int d, int h, int mi, int se, VBA::Date* out)
{
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) return false;
    double days;
    if (y >= 1 && y <= 9999) {
        static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] + (mo == 2 && leap)) return false;
        days = double(serialDay(y, mo, d));
    } else {
        // serialDay holds only for the years 1 to 9999; QDate judges and counts the others.
        static const QDate epoch(1899, 12, 30);
        const QDate day(y, mo, d);
        if (!day.isValid()) return false;
        days = double(epoch.daysTo(day));
    }
    const double frac = (h * 3600 + mi * 60 + se) / 86400.0;
    // Before the epoch the time of day is counted away from zero: 1899-12-29 06:00 is day -1 and a
    // quarter, stored as -1.25, not -0.75. `out` is written only on success.
    out->serial = days >= 0 ? days + frac : days - frac;
    return true;
}

bool plainDecimal(const char* s, int len, int scale, int64_t* out, bool* money)
{
    if (scale < 0 || scale > 4) return false;
    int i = 0;
    const bool negative = len > 0 && s[0] == '-';
    if (len > 0 && (s[0] == '-' || s[0] == '+')) ++i;
    int point = i;
    while (point < len && s[point] != '.') ++point;
    const int wholeDigits = point - i, decimalDigits = point < len ? len - point - 1 : 0;
    // At most 18 digits, leading zeros included, so the sums below cannot overflow an int64_t. No
    // digits at all is refused as well.
    if (wholeDigits + decimalDigits == 0 || wholeDigits + decimalDigits > 18) return false;
    int64_t whole = 0;
    for (; i < point; ++i) {
        const unsigned c = unsigned(s[i] - '0');
        if (c >= 10) return false;
        whole = whole * 10 + c;
    }
    // Up to 4 decimals count; zeros may follow them.
    const int decimals = std::min(decimalDigits, 4);
    for (int k = 0; k < decimalDigits; ++k) {
        const unsigned c = unsigned(s[point + 1 + k] - '0');
        // "1.23450" passes because its fifth decimal is 0; "1.23456" is refused and left to the
        // longer way in decimalValue.
        if (c >= 10 || (k >= 4 && c != 0)) return false;
        if (k < 4) whole = whole * 10 + c;
    }
    if (scale == 0) {
        // Even "5.0" is refused at scale 0; decimalValue then reads it as the Double 5.
        if (decimals > 0) return false;
        *out = negative ? -whole : whole;
        *money = false;
        return true;
    }
    static constexpr int64_t tens[] = {10000, 1000, 100, 10, 1};
    // Brings the number to four decimals, Currency's raw form: "-123.45" gives 12345 with 2
    // decimals, times 100 is 1234500, and the sign is put on last. The limit is tested before
    // multiplying, as signed overflow is undefined.
    if (whole > INT64_MAX / tens[decimals]) return false;
    whole *= tens[decimals];
    *out = negative ? -whole : whole;
    *money = true;
    return true;
}

VBA::Variant decimalValue(const char* s, int len, int scale)
{
    int64_t v;
    bool money;
    // The usual text is read without making a QString. An exponent, too many digits or a scale
    // outside 0 to 4 goes on to the conversions below.
    if (plainDecimal(s, len, scale, &v, &money)) {
        if (money) return VBA::Variant(VBA::Currency::fromRaw(v));
        if (v >= INT32_MIN && v <= INT32_MAX) return VBA::Variant(int(v));
        return VBA::Variant(double(v));
    }
    const QString t = QString::fromLatin1(s, len);
    if (scale >= 1 && scale <= 4) return VBA::Variant(VBA::Currency::fromInvariant(t));
    if (scale == 0) {
        bool okLong = false;
        const qlonglong l = t.toLongLong(&okLong);
        if (okLong) return l >= INT32_MIN && l <= INT32_MAX ? VBA::Variant(int(l)) : VBA::Variant(double(l));
    }
    return VBA::Variant(t.toDouble());
}

bool sqlToDate(const QString& text, VBA::Date* out)
{
    // Longer text is refused before the Latin-1 copy is made, even if it begins with a date.
    if (text.size() > 40) return false;
    const QByteArray l1 = text.toLatin1();
    return sqlToDate(l1.constData(), int(l1.size()), out);
}

} // namespace ADODB::detail
