// The VBA functions of Access SQL, registered on every SQLite connection of the "Access" provider.
#include "AccessFunctions.h"
#include "AccessSql.h"
#include "ConnectionImpl.h"
#include "AtomicFile.h"
#include "Format.h"
#include "Text1252.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace ADODB::detail {

namespace {

// --- values between SQLite and Variants

VBA::Variant wholeOrDouble(sqlite3_int64 v)
{
    // SQLite integers have 64 bits and a VBA Long has 32. A larger value goes on as a Double:
    // 2147483647 stays whole and 2147483648 becomes 2147483648.0. Beyond 2^53 a Double can no
    // longer hold every integer exactly.
    if (v >= INT32_MIN && v <= INT32_MAX) return VBA::Variant(int(v));
    return VBA::Variant(double(v));
}

// The type comes from the value itself and not from a declared column, since SQLite may store any
// type in an ordinary column. Text stays text here; use dateArg where it may stand for a date.
VBA::Variant dynamicValue(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return VBA::Variant::Null();
    case SQLITE_INTEGER: return wholeOrDouble(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return VBA::Variant(sqlite3_value_double(v));
    case SQLITE_BLOB:
        // The bytes are copied because SQLite's pointer is only good for the duration of the call.
        return VBA::Variant(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: {
        // The text must be fetched before its length. sqlite3_value_text may convert the value to
        // UTF-8, and only after that does sqlite3_value_bytes count the converted bytes.
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        return VBA::Variant(QString::fromUtf8(t, n));
    }
    }
}

// A value that may hold a date kept as text.
VBA::Variant dateArg(sqlite3_value* v)
{
    // Only text that sqlToDate accepts in full becomes a Date. Other text, and numbers that could
    // be date serials, keep their own type.
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        VBA::Date d;
        if (sqlToDate(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v), &d))
            return VBA::Variant(d);
    }
    return dynamicValue(v);
}

// The counterpart of dynamicValue and dateArg. The alternatives are tried one by one, and Empty is
// stored as NULL just like Null.
void setResult(sqlite3_context* ctx, const VBA::Variant& v)
{
    const auto& raw = v.raw();
    if (v.isNull() || v.isEmpty()) { sqlite3_result_null(ctx); return; }
    // True is -1 in VBA, so arithmetic and comparisons on the result in SQL see -1 and not 1.
    if (auto* p = std::get_if<bool>(&raw)) { sqlite3_result_int(ctx, *p ? -1 : 0); return; }
    if (auto* p = std::get_if<int16_t>(&raw)) { sqlite3_result_int(ctx, *p); return; }
    if (auto* p = std::get_if<int32_t>(&raw)) { sqlite3_result_int(ctx, *p); return; }
    if (auto* p = std::get_if<uint8_t>(&raw)) { sqlite3_result_int(ctx, *p); return; }
    if (auto* p = std::get_if<float>(&raw)) { sqlite3_result_double(ctx, *p); return; }
    if (auto* p = std::get_if<double>(&raw)) { sqlite3_result_double(ctx, *p); return; }
    if (auto* p = std::get_if<VBA::Currency>(&raw)) { sqlite3_result_double(ctx, p->toDouble()); return; }
    if (auto* p = std::get_if<VBA::Date>(&raw)) {
        // Dates go back as the text form that dateArg can recognise, which lets one function's
        // result be the argument of another.
        const QByteArray t = dateToSql(*p).toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy; the byte array is destroyed on return.
        sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    if (auto* p = std::get_if<QString>(&raw)) {
        const QByteArray t = p->toUtf8();
        sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    if (auto* p = std::get_if<QByteArray>(&raw)) {
        sqlite3_result_blob(ctx, p->constData(), int(p->size()), SQLITE_TRANSIENT);
        return;
    }
    // A Variant holding anything else has no SQLite form. The message carries a number between
    // colons, the same layout that callFunction gives its errors.
    sqlite3_result_error(ctx, "vx:-2147217913:Data type mismatch in criteria expression.", -1);
}

// --- the VBA functions of Access SQL

using Args = std::vector<sqlite3_value*>;
using Fn = VBA::Variant (*)(const Args&);

// Most functions ask this before converting anything, so a Null argument gives Null even where
// another argument would raise an error.
bool anyNull(const Args& a)
{
    for (auto* v : a) if (sqlite3_value_type(v) == SQLITE_NULL) return true;
    return false;
}

// Going through dateArg means a stored date is seen as VBA shows it and not in its storage form,
// so Len, Left and the rest work on the displayed date.
QString text(sqlite3_value* v) { return VBA::CStr(dateArg(v)); }
// Numbers skip the date step: text that looks like a stored date is not turned into a date serial
// here.
long num(sqlite3_value* v) { return VBA::CLng(dynamicValue(v)); }
double dbl(sqlite3_value* v) { return VBA::CDbl(dynamicValue(v)); }
VBA::Date dateOf(sqlite3_value* v) { return VBA::CDate(dateArg(v)); }

QString midText(const QString& s, long start, long len)
{
    // Positions count from 1. With "abcdef", start 3 and length 2 this takes mid(2, 2), "cd". A
    // start past the end gives an empty text, and a negative length means up to the end, which is
    // how fnMid passes a missing length.
    if (start < 1) VBA::Raise(VBA::errInvalidProcedureCall);
    if (start > s.size()) return {};
    return len < 0 ? s.mid(start - 1) : s.mid(start - 1, len);
}

QChar chrOf(long code)
{
    // The code is one Windows-1252 byte, so only 0 to 255 is valid. If the decoder gives nothing
    // for it, the code itself is used as the character.
    if (code < 0 || code > 255) VBA::Raise(VBA::errInvalidProcedureCall);
    const QString s = VBA::Cp1252::decode(QByteArray(1, char(code)));
    return s.isEmpty() ? QChar(char16_t(code)) : s[0];
}

VBA::Variant fnDiv(const Args& a)
{
    // Null is tested before the divisor, so Null / 0 is Null and not a division error.
    if (anyNull(a)) return VBA::Variant::Null();
    const double d = dbl(a[1]);
    if (d == 0.0) VBA::Raise(VBA::errDivisionByZero, {}, QStringLiteral("Division by zero"));
    return VBA::Variant(dbl(a[0]) / d);
}
VBA::Variant fnIDiv(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    // The operands keep their own types, so the VBA helper decides on rounding and on a zero
    // divisor. fnMod works the same way.
    return VBA::IntDiv(dynamicValue(a[0]), dynamicValue(a[1]));
}
VBA::Variant fnMod(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    return VBA::Mod(dynamicValue(a[0]), dynamicValue(a[1]));
}
VBA::Variant fnCat(const Args& a)
{
    // There is no Null test here, unlike in the neighbouring functions: both values go to Concat
    // as they are, and it decides what a Null operand does.
    return VBA::Concat(dateArg(a[0]), dateArg(a[1]));
}
VBA::Variant fnNz(const Args& a)
{
    if (sqlite3_value_type(a[0]) != SQLITE_NULL) return dateArg(a[0]);
    // Without a second argument, Null becomes an empty text and not 0.
    return a.size() > 1 ? dateArg(a[1]) : VBA::Variant(QString());
}
VBA::Variant fnLen(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(int(text(a[0]).size())); }
VBA::Variant fnMid(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    return VBA::Variant(midText(text(a[0]), num(a[1]), a.size() > 2 ? num(a[2]) : -1));
}
VBA::Variant fnLeft(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    const long n = num(a[1]);
    // A negative count is an error, while one beyond the length simply returns the whole text.
    if (n < 0) VBA::Raise(VBA::errInvalidProcedureCall);
    return VBA::Variant(text(a[0]).left(n));
}
VBA::Variant fnRight(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    const long n = num(a[1]);
    if (n < 0) VBA::Raise(VBA::errInvalidProcedureCall);
    return VBA::Variant(text(a[0]).right(n));
}
VBA::Variant fnUCase(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(text(a[0]).toUpper()); }
VBA::Variant fnLCase(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(text(a[0]).toLower()); }
// Only the plain space counts; tabs and line breaks stay. The right-hand loop stops at b, so a
// text of spaces alone gives an empty one. For "  a " b ends at 2 and e at 3.
QString trimSpaces(const QString& s, bool left, bool right)
{
    qsizetype b = 0, e = s.size();
    if (left) while (b < e && s[b] == u' ') ++b;
    if (right) while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b);
}
VBA::Variant fnTrim(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(trimSpaces(text(a[0]), true, true)); }
VBA::Variant fnLTrim(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(trimSpaces(text(a[0]), true, false)); }
VBA::Variant fnRTrim(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(trimSpaces(text(a[0]), false, true)); }
VBA::Variant fnChr(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(QString(chrOf(num(a[0])))); }
VBA::Variant fnAsc(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    const QString s = text(a[0]);
    if (s.isEmpty()) VBA::Raise(VBA::errInvalidProcedureCall);
    // The result is the character's Windows-1252 code. The cast to uint8_t keeps codes above 127
    // positive: a byte of 0xE9 gives 233 and not -23.
    const QByteArray b = VBA::Cp1252::encode(s.left(1));
    return VBA::Variant(int(uint8_t(b.isEmpty() ? '?' : b[0])));
}
VBA::Variant fnNow(const Args&) { return VBA::Variant(VBA::Now()); }
VBA::Variant fnDate(const Args&) { return VBA::Variant(VBA::Today()); }
VBA::Variant fnTime(const Args&)
{
    const VBA::Date n = VBA::Now();
    // The whole part of the serial is the day and the fraction the time, so 0.75 is 18:00 with no
    // date.
    return VBA::Variant(VBA::Date{n.serial - std::floor(n.serial)});
}
VBA::Variant fnYear(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(VBA::Year(dateOf(a[0]))); }
VBA::Variant fnMonth(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(VBA::Month(dateOf(a[0]))); }
VBA::Variant fnDay(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(VBA::Day(dateOf(a[0]))); }
VBA::Variant fnHour(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(VBA::Hour(dateOf(a[0]))); }
VBA::Variant fnMinute(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(VBA::Minute(dateOf(a[0]))); }
VBA::Variant fnSecond(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(VBA::Second(dateOf(a[0]))); }
VBA::Variant fnWeekday(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    // The second argument names the first day of the week and defaults to 1, Sunday.
    return VBA::Variant(VBA::Weekday(dateOf(a[0]), a.size() > 1 ? int(num(a[1])) : 1));
}
VBA::Variant fnRound(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    const int places = a.size() > 1 ? int(num(a[1])) : 0;
    if (places < 0) VBA::Raise(VBA::errInvalidProcedureCall);
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return VBA::Variant(VBA::RoundHalfEven(dbl(a[0]), places));
}
// Int rounds down and Fix towards zero: -2.5 gives -3 here and -2 in fnFix. Both return a Double,
// so large values do not overflow a Long.
VBA::Variant fnInt(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(std::floor(dbl(a[0]))); }
VBA::Variant fnFix(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(std::trunc(dbl(a[0]))); }
VBA::Variant fnAbs(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(std::fabs(dbl(a[0]))); }
VBA::Variant fnSgn(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    const double d = dbl(a[0]);
    return VBA::Variant(d > 0 ? 1 : d < 0 ? -1 : 0);
}
// The conversion functions from here to fnCBool do not test for Null first; the VBA conversion
// itself decides what happens to it.
VBA::Variant fnCStr(const Args& a) { return VBA::Variant(VBA::CStr(dateArg(a[0]))); }
VBA::Variant fnCLng(const Args& a) { return VBA::Variant(int(VBA::CLng(dateArg(a[0])))); }
VBA::Variant fnCInt(const Args& a) { return VBA::Variant(VBA::CInt(dateArg(a[0]))); }
VBA::Variant fnCDbl(const Args& a) { return VBA::Variant(VBA::CDbl(dateArg(a[0]))); }
VBA::Variant fnCCur(const Args& a) { return VBA::Variant(VBA::CCur(dateArg(a[0]))); }
VBA::Variant fnCDate(const Args& a) { return VBA::Variant(VBA::CDate(dateArg(a[0]))); }
VBA::Variant fnCBool(const Args& a) { return VBA::Variant(VBA::CBool(dateArg(a[0]))); }
VBA::Variant fnVal(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(VBA::Val(text(a[0]))); }
VBA::Variant fnStr(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    const double d = dbl(a[0]);
    QString s = QString::number(d, 'g', 15);
    // Str keeps a place for the sign, so 5 becomes " 5" and -5 becomes "-5". fnCStr adds no such
    // blank.
    return VBA::Variant(d >= 0 ? u' ' + s : s);
}
VBA::Variant fnInStr(const Args& a)
{
    // InStr([start,] s1, s2): 1-based position, 0 when absent; text compare ignores case.
    const bool hasStart = a.size() >= 3;
    // Dropping the optional start leaves the two texts at indexes 0 and 1 in both forms of the
    // call.
    const Args rest(a.begin() + (hasStart ? 1 : 0), a.end());
    if (anyNull(rest) || (hasStart && sqlite3_value_type(a[0]) == SQLITE_NULL)) return VBA::Variant::Null();
    const long start = hasStart ? num(a[0]) : 1;
    if (start < 1) VBA::Raise(VBA::errInvalidProcedureCall);
    const QString s1 = text(rest[0]), s2 = text(rest[1]);
    // This test comes before the one for an empty search text, so looking for "" in "" gives 0,
    // while looking for "" in "abc" gives the start position.
    if (start > s1.size()) return VBA::Variant(0);
    if (s2.isEmpty()) return VBA::Variant(int(start));
    // indexOf counts from 0 and reports -1 when nothing is found, so adding 1 gives both the
    // position and the 0. InStr(3, "abcABC", "b") searches from index 2, finds index 4 and returns
    // 5.
    return VBA::Variant(int(s1.indexOf(s2, start - 1, Qt::CaseInsensitive) + 1));
}
VBA::Variant fnSpace(const Args& a) { return anyNull(a) ? VBA::Variant::Null() : VBA::Variant(QString(num(a[0]), u' ')); }
VBA::Variant fnString(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    const long n = num(a[0]);
    if (n < 0) VBA::Raise(VBA::errInvalidProcedureCall);
    QChar c;
    // The type of the second argument decides: text supplies its first character, anything else is
    // taken as a character code.
    if (sqlite3_value_type(a[1]) == SQLITE_TEXT) {
        const QString s = text(a[1]);
        if (s.isEmpty()) VBA::Raise(VBA::errInvalidProcedureCall);
        c = s[0];
    } else {
        // Codes wrap at 256, so 321 gives the character of 65. A negative remainder stays negative
        // in C++ and is refused by chrOf.
        c = chrOf(num(a[1]) % 256);
    }
    return VBA::Variant(QString(n, c));
}
VBA::Variant fnFormat(const Args& a)
{
    // Null formats as an empty text, not as Null, and only the value is tested.
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) return VBA::Variant(QString());
    return VBA::Variant(VBA::Format(dateArg(a[0]), a.size() > 1 ? text(a[1]) : QString()));
}
VBA::Variant fnIsNull(const Args& a) { return VBA::Variant(sqlite3_value_type(a[0]) == SQLITE_NULL); }
VBA::Variant fnDateAdd(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    return VBA::Variant(VBA::DateAdd(text(a[0]), dbl(a[1]), dateOf(a[2])));
}
VBA::Variant fnDateDiff(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    // A Double also holds differences beyond the 32-bit range, such as those in seconds over many
    // decades.
    return VBA::Variant(double(VBA::DateDiff(text(a[0]), dateOf(a[1]), dateOf(a[2]))));
}
VBA::Variant fnDateSerial(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    return VBA::Variant(VBA::DateSerial(int(num(a[0])), int(num(a[1])), int(num(a[2]))));
}
VBA::Variant fnReplace(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    QString s = text(a[0]);
    const QString find = text(a[1]);
    // QString::replace would insert the new text around every character if the search text were
    // empty, so the text is returned unchanged.
    if (find.isEmpty()) return VBA::Variant(s);
    return VBA::Variant(s.replace(find, text(a[2]), Qt::CaseInsensitive));
}

// "+": numbers add, texts join, Null gives Null (VBA rules; a whole-number overflow goes on in Double).
VBA::Variant fnAdd(const Args& a)
{
    const VBA::Variant x = dateArg(a[0]), y = dateArg(a[1]);
    try {
        return VBA::Add(x, y);
    } catch (const VBA::Error& e) {
        // Only the overflow of two numbers is recovered: 2147483647 + 1 gives 2147483648 as a
        // Double. With a text operand, or for any other error, the exception goes on to
        // callFunction.
        if (e.Number() != VBA::errOverflow || x.isString() || y.isString()) throw;
        return VBA::Variant(VBA::CDbl(x) + VBA::CDbl(y));
    }
}
// Rows that TOP n PERCENT keeps out of `count`: n percent, rounded up.
VBA::Variant fnTopPercent(const Args& a)
{
    // 10 percent of 25 rows is 2.5 and gives 3. The small amount taken off keeps a quotient that
    // floating point has put just above a whole number, say 2.0000000000000004, from becoming 3.
    const double rows = std::ceil(double(sqlite3_value_int64(a[0])) * sqlite3_value_double(a[1]) / 100.0 - 1e-9);
    return VBA::Variant(std::max(0.0, rows));
}
VBA::Variant fnPow(const Args& a)
{
    if (anyNull(a)) return VBA::Variant::Null();
    const double x = dbl(a[0]), y = dbl(a[1]);
    // pow would return infinity for this, which the last test would report as an overflow; here it
    // counts as an invalid call.
    if (x == 0.0 && y < 0.0) VBA::Raise(VBA::errInvalidProcedureCall);
    const double r = std::pow(x, y);
    // A negative base with a fractional exponent, such as (-8) ^ 0.5, has no real result and comes
    // back as NaN.
    if (std::isnan(r)) VBA::Raise(VBA::errInvalidProcedureCall);
    if (std::isinf(r)) VBA::Raise(VBA::errOverflow);
    return VBA::Variant(r);
}

// One row per function: its name without the vx_ prefix, the smallest and largest argument count,
// and whether equal arguments give equal results.
struct FnDef { const char* name; int minArgs; int maxArgs; Fn fn; bool deterministic; };
// The argument counts are what keeps the functions' indexing within bounds, because they read
// a[0], a[1] and so on without checking; only optional arguments are tested by size. The clock
// functions are marked non-deterministic, so SQLite does not treat their calls as constant.
const FnDef kFunctions[] = {
    {"div", 2, 2, fnDiv, true}, {"idiv", 2, 2, fnIDiv, true}, {"mod", 2, 2, fnMod, true}, {"cat", 2, 2, fnCat, true},
    {"nz", 1, 2, fnNz, true}, {"len", 1, 1, fnLen, true}, {"mid", 2, 3, fnMid, true}, {"left", 2, 2, fnLeft, true},
    {"right", 2, 2, fnRight, true}, {"ucase", 1, 1, fnUCase, true}, {"lcase", 1, 1, fnLCase, true},
    {"trim", 1, 1, fnTrim, true}, {"ltrim", 1, 1, fnLTrim, true}, {"rtrim", 1, 1, fnRTrim, true},
    {"chr", 1, 1, fnChr, true}, {"asc", 1, 1, fnAsc, true}, {"now", 0, 0, fnNow, false}, {"date", 0, 0, fnDate, false},
    {"time", 0, 0, fnTime, false}, {"year", 1, 1, fnYear, true}, {"month", 1, 1, fnMonth, true},
    {"day", 1, 1, fnDay, true}, {"hour", 1, 1, fnHour, true}, {"minute", 1, 1, fnMinute, true},
    {"second", 1, 1, fnSecond, true}, {"weekday", 1, 2, fnWeekday, true}, {"round", 1, 2, fnRound, true},
    {"int", 1, 1, fnInt, true}, {"fix", 1, 1, fnFix, true}, {"abs", 1, 1, fnAbs, true}, {"sgn", 1, 1, fnSgn, true},
    {"cstr", 1, 1, fnCStr, true}, {"clng", 1, 1, fnCLng, true}, {"cint", 1, 1, fnCInt, true},
    {"cdbl", 1, 1, fnCDbl, true}, {"ccur", 1, 1, fnCCur, true}, {"cdate", 1, 1, fnCDate, true},
    {"cbool", 1, 1, fnCBool, true}, {"val", 1, 1, fnVal, true}, {"str", 1, 1, fnStr, true},
    {"instr", 2, 3, fnInStr, true}, {"space", 1, 1, fnSpace, true}, {"string", 2, 2, fnString, true},
    {"format", 1, 2, fnFormat, true}, {"isnull", 1, 1, fnIsNull, true}, {"dateadd", 3, 3, fnDateAdd, true},
    {"datediff", 3, 3, fnDateDiff, true}, {"dateserial", 3, 3, fnDateSerial, true},
    {"replace", 3, 3, fnReplace, true}, {"add", 2, 2, fnAdd, true}, {"pow", 2, 2, fnPow, true},
    {"toppct", 2, 2, fnTopPercent, true},
};

// The single entry point for all the table's functions; the one to run comes from the user data
// set at registration. Exceptions must end here, as they may not pass through SQLite's C code, so
// each is turned into an SQLite error.
void callFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const auto fn = reinterpret_cast<Fn>(sqlite3_user_data(ctx));
    try {
        setResult(ctx, fn(Args(argv, argv + argc)));
    } catch (const VBA::Error& e) {
        // A type mismatch gets the data conversion number and every other VBA error the syntax
        // number, a division by zero included. The description is what still tells them apart.
        long number = Provider::Syntax;
        if (e.Number() == VBA::errTypeMismatch) number = Provider::DataConversion;
        const QByteArray msg = QStringLiteral("vx:%1:%2").arg(number).arg(e.Description()).toUtf8();
        sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
    } catch (const std::exception& e) {
        // These errors carry only their own text, without the vx: prefix and number.
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// SQLite turns "x LIKE y" into like(y, x), which is why the pattern comes first. Null in any
// argument gives Null.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // like(pattern, text[, escape])
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
    const QString subject = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]));
    QChar esc;
    if (argc == 3) {
        const QString e = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])));
        // The length is counted in UTF-16 units, so a character that needs a surrogate pair is
        // refused as an escape too.
        if (e.size() != 1) { sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1); return; }
        esc = e[0];
    }
    try {
        // A plain 1 or 0 is returned, as from SQLite's own LIKE, and not the -1 that setResult
        // writes for True.
        sqlite3_result_int(ctx, accessLikeMatch(pattern, subject, esc) ? 1 : 0);
    } catch (const ProviderError& e) {
        const QByteArray msg = QStringLiteral("vx:%1:%2").arg(e.records.first().number).arg(e.records.first().description).toUtf8();
        sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
    }
}

// vx_put(value, type, scale, column): a value written into a column, converted, rounded or
// refused by the column's type as a recordset field does it.
void putFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto type = DataTypeEnum(sqlite3_value_int(argv[1]));
    try {
        // dateArg comes first so that text holding a stored date reaches coerce as a Date.
        setResult(ctx, coerce(dateArg(argv[0]), type, sqlite3_value_int(argv[2])));
    } catch (const ProviderError& e) {
        const QString column = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[3])));
        // The description and the column go in with one arg call, so a percent sign and digit
        // inside the description are not taken for a placeholder.
        const QByteArray msg = QStringLiteral("vx:%1:%2 (field '%3')")
                                   .arg(e.records.first().number).arg(e.records.first().description, column).toUtf8();
        sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
    }
}

// First and Last: the value of the group's first or last row.
void firstStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // SQLite hands out zeroed memory on the first row of a group and the same memory after that,
    // so a null pointer in it means that no row has been seen.
    auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, sizeof(sqlite3_value*)));
    if (!slot) { sqlite3_result_error_nomem(ctx); return; }
    // The argument is only valid during this step, hence the copy. A NULL value also gives a
    // non-null copy, so a first row holding NULL is kept and not passed over for the next one.
    if (!*slot) *slot = sqlite3_value_dup(argv[0]);
}
void lastStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, sizeof(sqlite3_value*)));
    if (!slot) { sqlite3_result_error_nomem(ctx); return; }
    // Frees the copy of the previous row; on the first row the pointer is null and the call does
    // nothing.
    sqlite3_value_free(*slot);
    *slot = sqlite3_value_dup(argv[0]);
}
void firstLastFinal(sqlite3_context* ctx)
{
    // Asking for 0 bytes allocates nothing, so a group without rows gives a null pointer here and
    // a NULL result.
    auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, 0));
    if (!slot || !*slot) { sqlite3_result_null(ctx); return; }
    sqlite3_result_value(ctx, *slot);
    // The result has been copied by now, so the duplicate that the step functions made is released
    // here, its only owner being this slot.
    sqlite3_value_free(*slot);
    *slot = nullptr;
}

// Text compares and sorts ignore case (Unicode-aware), as Access does. Registered for UTF-8 so
// that it replaces SQLite's own NOCASE for the columns declared with it.
int noCaseCollation(void*, int n1, const void* s1, int n2, const void* s2)
{
    const auto* a = static_cast<const unsigned char*>(s1);
    const auto* b = static_cast<const unsigned char*>(s2);
    const int n = std::min(n1, n2);
    for (int i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        // All bytes before i were ASCII in both texts, so i is the start of a character in each
        // and decoding from there cannot split one.
        if ((x | y) & 0x80) {
            // Not plain ASCII from here: compare the rest as text.
            const QString qa = QString::fromUtf8(reinterpret_cast<const char*>(a + i), n1 - i);
            const QString qb = QString::fromUtf8(reinterpret_cast<const char*>(b + i), n2 - i);
            const int c = qa.compare(qb, Qt::CaseInsensitive);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        // Letters are folded to lower case, which also settles their place among the signs: "_"
        // (95) sorts before "a" (97) and so before "A" as well.
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter comes first: "ab" sorts before
    // "ABC".
    return n1 < n2 ? -1 : n1 > n2 ? 1 : 0;
}

} // namespace

// Every function here only computes from its arguments (innocuous): views, triggers and checks
// of the file may use them with the schema untrusted.
void registerFunctions(sqlite3* db)
{
    constexpr int pure = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    for (const auto& f : kFunctions) {
        const QByteArray name = QByteArray("vx_") + f.name;
        // SQLite looks a function up by name and argument count, so an optional argument needs one
        // registration per count: vx_mid is registered for 2 and for 3. Any other count is
        // rejected when the statement is prepared.
        for (int n = f.minArgs; n <= f.maxArgs; ++n)
            sqlite3_create_function_v2(db, name.constData(), n, pure | (f.deterministic ? SQLITE_DETERMINISTIC : 0),
                                       reinterpret_cast<void*>(f.fn), callFunction, nullptr, nullptr, nullptr);
    }
    // Registering under the built-in name makes the LIKE operator itself use Access matching on
    // this connection, with and without ESCAPE.
    sqlite3_create_function_v2(db, "like", 2, pure | SQLITE_DETERMINISTIC, nullptr, likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, pure | SQLITE_DETERMINISTIC, nullptr, likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vx_put", 4, pure | SQLITE_DETERMINISTIC, nullptr, putFunction, nullptr, nullptr, nullptr);
    // These are aggregates: the plain function slot stays null and a step and a final function are
    // given. Both share the final function, as they differ only in which row they keep.
    sqlite3_create_function_v2(db, "vx_first", 1, pure, nullptr, nullptr, firstStep, firstLastFinal, nullptr);
    sqlite3_create_function_v2(db, "vx_last", 1, pure, nullptr, nullptr, lastStep, firstLastFinal, nullptr);
    // Indexes on NOCASE columns are stored in this order. A connection without this registration,
    // or a change to the comparison, could miss rows in an existing file until its indexes are
    // rebuilt.
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, noCaseCollation, nullptr);
}

} // namespace ADODB::detail
