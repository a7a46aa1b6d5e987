// Error texts, type helpers and value conversions shared by the ADODB objects.
#include "AdoInternal.h"
#include "Connection.h"
#include <QDate>
#include <cmath>

namespace ADODB::detail {

// Gives the standard wording for ADO's own error numbers. An unlisted number gives an empty
// string, so raiseAdo then raises with no description unless its caller passed one.
QString adoText(long number)
{
    switch (number) {
    case adErrInvalidArgument:
        return QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
    case adErrNoCurrentRecord:
        return QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
    case adErrIllegalOperation: return QStringLiteral("Operation is not allowed in this context.");
    case adErrFeatureNotAvailable:
        return QStringLiteral("Current Recordset does not support updating. This may be a limitation of the provider, or of the selected locktype.");
    case adErrItemNotFound:
        return QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.");
    case adErrObjectInCollection: return QStringLiteral("Object is already in collection. Cannot append.");
    case adErrDataConversion: return QStringLiteral("Application uses a value of the wrong type for the current operation.");
    case adErrObjectClosed: return QStringLiteral("Operation is not allowed when the object is closed.");
    case adErrObjectOpen: return QStringLiteral("Operation is not allowed when the object is open.");
    case adErrProviderNotFound: return QStringLiteral("Provider cannot be found. It may not be properly installed.");
    case adErrInvalidConnection:
        return QStringLiteral("The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
    case adErrInvalidTransaction: return QStringLiteral("No transaction is active.");
    default: return {};
    }
}

// An empty description means "use the standard text for this number"; a text passed in replaces it
// completely.
void raiseAdo(long number, const QString& source, const QString& description)
{
    VBA::Raise(number, source, description.isEmpty() ? adoText(number) : description);
}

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

// The long wide type holds half as many characters as the long narrow one because each UTF-16 unit
// takes two bytes. Types without a fixed size here, such as adVarChar or adBinary, give 0, so
// callers must take their size from elsewhere.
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
    case adLongVarChar: case adLongVarBinary: return 2147483647;
    case adLongVarWChar: return 1073741823;
    default: return 0;
    }
}

namespace {
// Throws a ProviderError rather than a VBA error, so that ConnectionImpl::call can fill the error
// list before raising it.
[[noreturn]] void cantConvert(const VBA::Variant& v, DataTypeEnum type, const QString& why)
{
    throw ProviderError(Provider::ErrorsOccurred,
                        QStringLiteral("Multiple-step operation generated errors. Check each status value. "
                                       "(%1 value cannot be stored as type %2: %3)")
                            .arg(v.typeName()).arg(int(type)).arg(why));
}

// Gives an int only for a whole value within plus or minus 2147483647. Fractions, larger values,
// NaN and also -2147483648 stay Doubles.
VBA::Variant wholeNumber(double d)
{
    if (std::fabs(d) <= 2147483647.0 && d == std::floor(d)) return VBA::Variant(int(d));
    return VBA::Variant(d);
}
} // namespace

// Null and Empty pass through unchanged for every type. Otherwise the VBA conversion functions do
// the work, and a VBA::Error they raise leaves as a ProviderError naming the value's type and the
// target type. The result may be wider than the field's type: big integers come back as an int or
// a Double.
VBA::Variant coerce(const VBA::Variant& v, DataTypeEnum type, int scale)
{
    if (v.isNull() || v.isEmpty()) return v;
    try {
        switch (type) {
        // adUnsignedSmallInt goes through CLng because its upper half, such as 65535, does not fit
        // the 16 bits CInt gives.
        case adInteger: case adUnsignedSmallInt: return VBA::Variant(int(VBA::CLng(v)));
        case adSmallInt: return VBA::Variant(VBA::CInt(v));
        case adTinyInt: {
            const int16_t i = VBA::CInt(v);
            // CInt checks only the 16-bit range, so the 8-bit range needs its own test: 200 passes
            // CInt but is refused here. The overflow goes through the catch below like any other
            // failed conversion.
            if (i < -128 || i > 127) VBA::Raise(VBA::errOverflow);
            return VBA::Variant(i);
        }
        case adUnsignedTinyInt: return VBA::Variant(VBA::CByte(v));
        case adBigInt: case adUnsignedInt: case adUnsignedBigInt: {
            const double d = VBA::CDbl(v);
            return wholeNumber(std::nearbyint(d));
        }
        case adSingle: return VBA::Variant(VBA::CSng(v));
        case adDouble: return VBA::Variant(VBA::CDbl(v));
        case adCurrency: return VBA::Variant(VBA::CCur(v));
        case adDecimal: case adNumeric: case adVarNumeric:
            // Currency holds exactly four decimals, so scales 1 to 4 fit it. Scale 0 becomes a
            // whole number with halves rounded to even (2.5 gives 2), and any other scale falls
            // back to a Double.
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
        // Only VBA errors are caught. The ProviderError that cantConvert throws inside the try
        // block passes through untouched, so it is not wrapped twice.
        cantConvert(v, type, e.Description());
    }
}

// LIKE with both wildcard sets ("%"/"*" any run, "_"/"?" one character), ignoring case.
bool likeMatch(QStringView p, QStringView s, QChar esc)
{
    // Greedy matching with one point of return: starP is the pattern position just after the last
    // run wildcard, starS the text position up to which that wildcard has swallowed characters.
    // Only the latest wildcard needs retrying, so no recursion is needed. starP is -1 until a
    // wildcard is met.
    qsizetype pi = 0, si = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            QChar pc = p[pi];
            bool literal = false;
            // The character after the escape is compared as itself, even when it is a wildcard. An
            // escape that ends the pattern has nothing to protect and is treated as an ordinary
            // character.
            if (!esc.isNull() && pc == esc && pi + 1 < p.size()) { pc = p[++pi]; literal = true; }
            // The wildcard starts by matching nothing; it grows only when a later comparison
            // fails.
            if (!literal && (pc == u'%' || pc == u'*')) { starP = ++pi; starS = si; continue; }
            if ((!literal && (pc == u'_' || pc == u'?')) ||
                QString(pc).compare(QString(s[si]), Qt::CaseInsensitive) == 0) { ++pi; ++si; continue; }
        }
        if (starP < 0) return false;
        // Lets the last wildcard take one more character and tries the rest of the pattern again.
        // For "a*b" on "axbyb" the first "b" matches but text is left over, so the wildcard grows
        // until the final "b" ends both.
        pi = starP;
        si = ++starS;
    }
    while (pi < p.size() && (p[pi] == u'%' || p[pi] == u'*')) ++pi;
    // The text is used up here, so the pattern matches only if nothing but run wildcards was left
    // in it. An empty text therefore matches "" and "%" but not "_".
    return pi == p.size();
}

namespace {

// One element of an Access LIKE pattern; every element but AnyRun matches one character.
struct LikeItem {
    enum Kind { AnyRun, One, Digit, Literal, Set };
    Kind kind = AnyRun;
    // Set for Literal only, already folded to lower case.
    QChar c;
    QString ranges;   // Set: pairs of (first, last), already folded to lower case
    bool negated = false;
};

LikeItem likeItem(LikeItem::Kind kind, QChar c = {})
{
    LikeItem it;
    it.kind = kind;
    it.c = c;
    return it;
}

// Pattern and text must both go through this same folding; changing it on one side only would
// break matches that ignore case.
QChar folded(QChar c) { return c.toLower(); }

// Turns the pattern into items before any text is looked at, so a "[" without its "]" throws even
// when the text is empty or would have failed earlier.
QList<LikeItem> compileLike(QStringView p, QChar esc)
{
    QList<LikeItem> out;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        // Comes before the wildcard and bracket tests, so an escaped "[" or "*" becomes a literal.
        // A trailing escape falls through and keeps whatever meaning the character has by itself.
        if (!esc.isNull() && c == esc && i + 1 < p.size()) { out.append(likeItem(LikeItem::Literal, folded(p[++i]))); continue; }
        if (c == u'*' || c == u'%') {
            // Neighbouring run wildcards are merged: "a**b" gives the same items as "a*b".
            if (out.isEmpty() || out.back().kind != LikeItem::AnyRun) out.append(likeItem(LikeItem::AnyRun));
            continue;
        }
        if (c == u'?' || c == u'_') { out.append(likeItem(LikeItem::One)); continue; }
        if (c == u'#') { out.append(likeItem(LikeItem::Digit)); continue; }
        if (c != u'[') { out.append(likeItem(LikeItem::Literal, folded(c))); continue; }
        // The search skips the first character inside the brackets, so a set needs at least one
        // member, and "[]" alone counts as unclosed.
        const qsizetype close = p.indexOf(u']', i + 2);   // "[]]" holds a "]"
        if (close < 0)
            throw ProviderError(Provider::Syntax, QStringLiteral("Invalid pattern string."), QStringLiteral("42000"));
        LikeItem set = likeItem(LikeItem::Set);
        qsizetype j = i + 1;
        // "!" negates only when something follows it inside the brackets; "[!]" is a set holding
        // the exclamation mark itself.
        if (p[j] == u'!' && j + 1 < close) { set.negated = true; ++j; }
        for (; j < close; ++j) {
            QChar first = folded(p[j]), last = first;
            // A "-" makes a range only with a character on both sides before the "]". In "[a-]"
            // the "a" and the "-" are two separate members.
            if (j + 2 < close && p[j + 1] == u'-') { last = folded(p[j + 2]); j += 2; }
            // A range written backwards, such as "[z-a]", is turned round instead of matching
            // nothing.
            if (last < first) std::swap(first, last);
            // A single member is stored as a range that starts and ends with it, so matchesOne has
            // only pairs to check.
            set.ranges += first;
            set.ranges += last;
        }
        out.append(set);
        // Continues at the "]"; the loop's own step then moves past it.
        i = close;
    }
    return out;
}

// Tests one text character against one item, folding the character here because the items were
// folded when compiled.
bool matchesOne(const LikeItem& it, QChar raw)
{
    const QChar c = folded(raw);
    switch (it.kind) {
    case LikeItem::One: return true;
    // Tests the character against 0 to 9 directly, so digits of other scripts do not match "#".
    case LikeItem::Digit: return raw >= u'0' && raw <= u'9';
    case LikeItem::Literal: return c == it.c;
    case LikeItem::Set: {
        bool in = false;
        for (qsizetype k = 0; k + 1 < it.ranges.size() && !in; k += 2) in = c >= it.ranges[k] && c <= it.ranges[k + 1];
        // Membership and negation are combined in one comparison. For "[!a-c]" and "B", the folded
        // "b" is in the set and the set is negated, so the result is false.
        return in != it.negated;
    }
    // accessLikeMatch handles runs itself, before calling this function; a run never matches as a
    // single character.
    case LikeItem::AnyRun: break;
    }
    return false;
}

} // namespace

// Uses the same one-point backtracking as likeMatch, but over compiled items. This works because
// every item other than AnyRun consumes exactly one character, so pi and si always advance
// together on a match.
bool accessLikeMatch(QStringView pattern, QStringView s, QChar esc)
{
    const QList<LikeItem> p = compileLike(pattern, esc);
    qsizetype pi = 0, si = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            if (p[pi].kind == LikeItem::AnyRun) { starP = ++pi; starS = si; continue; }
            if (matchesOne(p[pi], s[si])) { ++pi; ++si; continue; }
        }
        if (starP < 0) return false;
        // Goes back to the item after the last run and lets that run swallow one more character.
        pi = starP;
        si = ++starS;
    }
    while (pi < p.size() && p[pi].kind == LikeItem::AnyRun) ++pi;
    return pi == p.size();
}

// Works in ten-thousandths, the raw unit of Currency. 1.23456 becomes 12345.6, is rounded to 12346
// and gives 1.2346.
VBA::Currency currencyFromDouble(double d)
{
    const double x = d * 10000.0;
    // Below this bound neighbouring doubles are at most 0.125 apart, so the fraction still shows
    // which way to round. Larger values, infinities and NaN go to fromDouble.
    if (std::fabs(x) < 9.0e14) {
        const double r = std::nearbyint(x);
        // Near a half, the error of the multiplication could tip the rounding either way, so such
        // values are left to fromDouble. 0.00005 is one: it scales to about 0.5.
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
    // The fixed layout below has room for exactly four year digits and no sign, so years outside 0
    // to 9999 take the slower formatting.
    if (y < 0 || y > 9999) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, da, secs / 3600, secs / 60 % 60, secs % 60);
        return QString::fromLatin1(buf);
    }
    const int h = secs / 3600, mi = secs / 60 % 60, se = secs % 60;
    // Each digit is computed by its position: 2024 gives 2024/1000 = 2, 2024/100%10 = 0,
    // 2024/10%10 = 2 and 2024%10 = 4.
    const char16_t text[19] = {char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10), u'-', char16_t(u'0' + mo / 10), char16_t(u'0' + mo % 10), u'-',
                               char16_t(u'0' + da / 10), char16_t(u'0' + da % 10), u' ', char16_t(u'0' + h / 10),
                               char16_t(u'0' + h % 10), u':', char16_t(u'0' + mi / 10), char16_t(u'0' + mi % 10), u':',
                               char16_t(u'0' + se / 10), char16_t(u'0' + se % 10)};
    // The array has no terminating zero, so the length must be passed. The QString makes its own
    // copy of the local buffer.
    return QString(reinterpret_cast<const QChar*>(text), 19);
}

bool sqlToDate(const char* s, int len, VBA::Date* out)
{
    // "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss" (a "T" separator and fractions of a second accepted).
    auto digits = [&](int pos, int n, int& v) {
        // Reads without checking the bounds, so the length test below must come before any call.
        // Any character that is not a digit, a sign or space included, fails the field.
        v = 0;
        for (int i = 0; i < n; ++i) {
            const char c = s[pos + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    // Only a bare date or a date with full seconds is accepted: "2024-01-02 10:30" has 16
    // characters and is refused.
    if (len != 10 && len < 19) return false;
    int y, mo, d, h = 0, mi = 0, se = 0;
    if (!digits(0, 4, y) || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' || !digits(8, 2, d)) return false;
    // A bare date skips this block and keeps the zeros set above, which is midnight.
    if (len >= 19) {
        if ((s[10] != ' ' && s[10] != 'T') || !digits(11, 2, h) || s[13] != ':' || !digits(14, 2, mi) ||
            s[16] != ':' || !digits(17, 2, se))
            return false;
        // A longer text must go on with a point. The fraction is dropped, not rounded, so
        // 10:30:00.987 gives 10:30:00.
        if (len > 19 && s[19] != '.') return false;
    }
    // partsToDate checks the ranges and writes the result; on every failure `out` is left as it
    // was.
    return partsToDate(y, mo, d, h, mi, se, out);
}

namespace {
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr int64_t daysFromCivil(int64_t y, int m, int d)
{
    // Counts years from March, so January and February belong to the year before and a leap day
    // falls at the year's end.
    y -= m <= 2;
    // Splits off whole 400-year cycles. The adjustment for negative years makes the division round
    // down, which keeps `yoe` between 0 and 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: 0 for 1 March itself and 306 for 1 January.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // A cycle has 146097 days. 1970-01-01 counts as year 1969, so era is 4, yoe 369 and doy 306:
    // 584388 + 134685 + 92 - 3 + 306 = 719468, and subtracting 719468 gives 0.
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}
} // namespace

bool partsToDate(int y, int mo, int d, int h, int mi, int se, VBA::Date* out)
{
    // Hour 24 and a leap second of 60 are refused, not carried over.
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) return false;
    double days;
    if (y >= 1 && y <= 9999) {
        static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        // The month is tested first because it indexes the table. 29 February passes only in a
        // leap year: 2024 but not 2023.
        if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] + (mo == 2 && leap)) return false;
        // Serial 0 is 1899-12-30, so 1899-12-31 becomes 1.
        days = double(daysFromCivil(y, mo, d) - daysFromCivil(1899, 12, 30));
    } else {
        // Years outside 1 to 9999 are left to QDate, whose calendar has no year 0, so a year of
        // 0000 is refused here.
        static const QDate epoch(1899, 12, 30);
        const QDate day(y, mo, d);
        if (!day.isValid()) return false;
        days = double(epoch.daysTo(day));
    }
    const double frac = (h * 3600 + mi * 60 + se) / 86400.0;
    // The time of day is the size of the fraction whatever the sign of the day, so before the
    // epoch it is subtracted: 1899-12-29 06:00 is day -1 and becomes -1.25, not -0.75.
    out->serial = days >= 0 ? days + frac : days - frac;
    return true;
}

VBA::Variant decimalValue(const char* s, int len, int scale)
{
    // The fast path avoids building a QString. Whatever it cannot take exactly falls through to
    // the conversions from text at the end.
    if (scale >= 0 && scale <= 4) {
        // Plain digits with an optional sign and point, read straight into a whole number.
        int i = 0;
        const bool negative = len > 0 && s[0] == '-';
        if (len > 0 && (s[0] == '-' || s[0] == '+')) ++i;
        int64_t whole = 0;
        // `decimals` is -1 until a point is seen, which also makes a second point fail the digit
        // test.
        int decimals = -1, digits = 0;
        bool plain = i < len;
        for (; i < len && plain; ++i) {
            const char c = s[i];
            if (c == '.' && decimals < 0) { decimals = 0; continue; }
            // Eighteen digits always fit in 64 bits, so `whole` cannot overflow; longer texts take
            // the slow path.
            if (c < '0' || c > '9' || ++digits > 18) { plain = false; break; }
            if (decimals >= 0) {
                // Past the fourth decimal only zeros are accepted, and they are skipped: "1.23450"
                // stays 12345 with four decimals, while "1.23456" needs rounding and goes to the
                // text conversion.
                if (++decimals > 4) { if (c != '0') plain = false; --decimals; continue; }
            }
            whole = whole * 10 + (c - '0');
        }
        if (plain && digits > 0) {
            if (decimals < 0) decimals = 0;
            if (scale == 0 && decimals == 0) {
                const int64_t v = negative ? -whole : whole;
                if (v >= INT32_MIN && v <= INT32_MAX) return VBA::Variant(int(v));
                return VBA::Variant(double(v));
            }
            if (scale >= 1) {
                // 128 bits are needed because 18 digits times 10000 can exceed 64; a raw value too
                // big for Currency falls through.
                __int128 raw = whole;
                // Scales up to ten-thousandths: "-12.5" has whole 125 and one decimal, so it is
                // multiplied by 1000 and negated to -125000.
                for (int k = decimals; k < 4; ++k) raw *= 10;
                if (raw <= INT64_MAX) return VBA::Variant(VBA::Currency::fromRaw(negative ? -int64_t(raw) : int64_t(raw)));
            }
        }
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
    // Refuses long texts before converting them.
    if (text.size() > 40) return false;
    const QByteArray l1 = text.toLatin1();
    return sqlToDate(l1.constData(), int(l1.size()), out);
}

// --- ConnectionImpl

Driver& ConnectionImpl::requireOpen() const
{
    if (!driver) raiseAdo(adErrInvalidConnection, QStringLiteral("ADODB.Connection"));
    return *driver;
}

void ConnectionImpl::raise(const ProviderError& e)
{
    // Without a driver there is nobody to name the source, so the ODBC provider's name is used.
    const QString source = driver ? driver->errorSource() : QStringLiteral("Microsoft OLE DB Provider for ODBC Drivers");
    raiseWithSource(e, source);
}

void ConnectionImpl::raiseWithSource(const ProviderError& e, const QString& source)
{
    // The list is replaced, not extended. Every record goes into it, but only the first is raised,
    // so the order in which a driver fills the records matters.
    errors->Clear();
    for (const auto& r : e.records)
        errors->add(std::make_shared<ADODB::Error>(r.number, source, r.description, r.sqlState, r.nativeError));
    const DiagRecord first = e.records.isEmpty() ? DiagRecord{Provider::Unspecified, QStringLiteral("Unspecified error"), {}, 0}
                                                 : e.records.first();
    VBA::Raise(first.number, source, first.description);
}

void ConnectionImpl::publishInfo()
{
    if (!driver || driver->info.isEmpty()) return;
    // Taking the messages out first means each is published once, and a handler that runs another
    // statement cannot change the list being walked.
    const auto info = std::exchange(driver->info, {});
    // Warnings and the server's messages stay in the error list until the next call, as well.
    for (const auto& r : info) {
        auto e = std::make_shared<ADODB::Error>(r.number, driver->errorSource(), r.description, r.sqlState, r.nativeError);
        // Added before the signal, so a handler already finds the message in the error list.
        errors->add(e);
        emit owner->InfoMessage(e);
    }
}

ParamArray::Kind ParamArray::kindOf(const VBA::Variant& v)
{
    // The case numbers are positions in the Variant's list of alternatives and must change with
    // it.
    const auto& raw = v.raw();
    switch (raw.index()) {
    case 0: case 1: return Kind::Null;
    case 2: return Kind::Int16;
    case 3: return Kind::Int32;
    case 4: return Kind::Single;
    case 5: return Kind::Double;
    case 6: return Kind::Currency;
    case 7: return Kind::Date;
    // Long texts are a kind of their own, so a column cannot mix them with short ones; add refuses
    // the row where the kind changes.
    case 8: return std::get<QString>(raw).size() > 4000 ? Kind::LongText : Kind::Text;
    case 9: return Kind::Bool;
    case 10: return Kind::Byte;
    case 11: return std::get<QByteArray>(raw).size() > 8000 ? Kind::LongBytes : Kind::Bytes;
    default: return Kind::None;
    }
}

void ParamArray::reset(size_t params, size_t rows)
{
    m_columns.resize(params);
    clear();
    // The hint is capped so that a large estimate does not reserve more than an array can hold.
    m_expected = std::min(rows, MaxRows);
}

void ParamArray::clear()
{
    // The buffers are kept for the next run.
    for (Column& c : m_columns) {
        // Back to untyped: the first value that is not Null in the next run chooses the column's
        // type again.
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
    // One extra character for the terminator at two bytes each: a widest text of 10 takes 22
    // bytes.
    case Kind::Text: case Kind::LongText: return size_t(widest + 1) * 2;
    case Kind::Bytes: case Kind::LongBytes: return size_t(std::max<int64_t>(widest, 1));
    case Kind::Currency: return 24;
    case Kind::Date: return 16;
    default: return 8;
    }
}

// Sorts a cell by its tag without building a Variant, except for values kept on the side. `data`
// is the number's bits, or for texts and side values the place where they are stored.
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
        // The copy has to live in the cell because `text` is only a view, which would otherwise
        // point into a value that is gone.
        out.side = v.m_side[size_t(out.data)];
        out.kind = kindOf(out.side);
        if (const auto* t = std::get_if<QString>(&out.side.raw())) out.text = *t;
        else if (const auto* b = std::get_if<QByteArray>(&out.side.raw())) out.bytes = *b;
    }
}

// Numbers going to columns of their kind (the usual row after the first): straight from the cells.
bool ParamArray::addNumbers(const std::vector<CellRef>& values)
{
    // Indexed by CellVector's tag, so the order must follow that enum. None marks tags this path
    // does not take: Null, Empty, text and side values match no column and send the row to the
    // general path.
    static constexpr Kind kinds[] = {Kind::None, Kind::None, Kind::Int16, Kind::Int32, Kind::Single, Kind::Double,
                                     Kind::Currency, Kind::Date, Kind::None, Kind::Bool, Kind::Byte, Kind::None};
    const size_t n = values.size();
    // The first row has no column types yet. 32 bytes is the most a number can count for in add
    // (24 + 8), so this test is never looser than the one there; a row failing it is simply judged
    // again with the real widths.
    if (m_rows == 0 || m_rows >= MaxRows || (m_rows + 1) * n * 32 > MaxBytes) return false;
    uint64_t data[8];
    if (n > std::size(data)) return false;
    // All cells are checked before anything is appended, so a false return leaves the columns as
    // they were.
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
        // A column that has met a Null keeps a length for every row, so numbers must add their 0.
        if (!c.length.empty()) c.length.push_back(0);
    }
    ++m_rows;
    return true;
}

// Works in two passes: the first reads and checks the whole row, the second appends it. Refusal is
// decided before the columns change, so the caller can send the rows collected so far, clear the
// array and add the same row again.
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
        // A Null fits any column, and a column that has held only Nulls takes any type.
        if (k != Kind::Null && c.kind != Kind::Null && k != c.kind) return false;
        const int64_t length = std::max<int64_t>(cell.text.size(), cell.bytes.size());
        // Counts the widest value so far, not this row's, since all rows of a column are sized
        // alike. One long text therefore raises the cost of every earlier row.
        bytes += width(k == Kind::Null ? c.kind : k, std::max(c.widest, length)) + 8;
    }
    // The first row is accepted whatever its size, so one huge value can still be sent. With a
    // single text column whose widest value is 1000 characters a row counts 1001 * 2 + 8 = 2010
    // bytes, so the array stops at 2086 rows.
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
                // Lengths are only reserved, not filled, because each earlier Null has already
                // stored its -1.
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
        // Switches on the column's type, not the cell's: a Null in a typed column still needs its
        // zero slot so that row numbers keep matching positions.
        switch (c.kind) {
        case Kind::Null: break;
        case Kind::Int32: c.narrow.push_back(int32_t(d)); keepsLength = false; break;
        case Kind::Single: { float f; const uint32_t x = uint32_t(d); std::memcpy(&f, &x, 4); c.real.push_back(f); keepsLength = false; break; }
        case Kind::Double: case Kind::Date: { double f; std::memcpy(&f, &d, 8); c.real.push_back(f); keepsLength = false; break; }
        case Kind::Text: case Kind::LongText:
            // The start is stored for Nulls as well, which keeps one entry per row.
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
        // The first Null in a column of numbers gives all earlier rows a length of 0: after three
        // numbers the list becomes 0, 0, 0 and then -1.
        if (!keepsLength && c.length.empty() && null) c.length.assign(m_rows, 0);
        if (keepsLength || !c.length.empty()) c.length.push_back(length);
        if (!cell.side.isEmpty()) {
            cell.side = VBA::Variant();
            cell.bytes.clear();
        }
        // read sets the view only for texts, so an old one left here would count towards the
        // length of the next row's value.
        cell.text = {};
    }
    // Raised last, because the steps above use it as the number of earlier rows.
    ++m_rows;
    return true;
}

// Rebuilds a Variant from the column's arrays. Empty and Null were stored alike, so both come back
// as Null.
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
    // Singles are stored widened to double; narrowing gives back the same value.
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

// Runs the rows one by one through executeCached, for drivers that do not override it. If a row
// throws, the loop ends there and nothing here undoes the rows already run.
long long Driver::executeCachedArray(int statement, const ParamArray& values)
{
    long long total = 0;
    std::vector<VBA::Variant> row(values.params());
    for (size_t r = 0; r < values.rows(); ++r) {
        for (size_t p = 0; p < row.size(); ++p) row[p] = values.value(r, p);
        // A negative count adds nothing instead of lowering the total: 3, -1 and 2 give 5.
        total += std::max(0LL, executeCached(statement, row));
    }
    return total;
}

} // namespace ADODB::detail
