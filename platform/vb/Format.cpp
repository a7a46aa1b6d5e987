/*
 * Turns a value and a pattern into text. Format tries the remembered number patterns, then the
 * named formats, number patterns and date patterns, and the order decides what an ambiguous
 * pattern means. Numbers go through sections parsed once per thread, are rounded as decimal digits
 * rather than as doubles, and are then dressed with the locale's separators. Dates are cut into
 * tokens and written token by token.
 */
#include "Format.h"
#include "Locale.h"
#include "VbError.h"
#include <QLocale>
#include <array>
#include <cmath>
#include <vector>

namespace VBA {

namespace {

// ---- numbers -------------------------------------------------------------------------------

// Decimal digits of |v| with the position of the point: value = 0.d1d2d3... * 10^point.
struct Decimal {
    QString digits;
    int point = 0;
    bool negative = false;
};

// Starts from the value's shortest text, so rounding sees the decimals as written: 2.675 gives
// digits 2675 and point 1, and becomes 2.68 at two places although the double lies slightly below.
Decimal toDecimal(const Variant& v) {
    Decimal d;
    QString s;
    if (auto* c = std::get_if<Currency>(&v.raw())) s = c->toInvariant();
    else s = QString::number(CDbl(v), 'g', QLocale::FloatingPointShortest);
    if (s.startsWith('-')) { d.negative = true; s.remove(0, 1); }
    int exp = 0;
    if (int e = s.indexOf('e'); e >= 0) { exp = s.mid(e + 1).toInt(); s.truncate(e); }
    int pt = s.indexOf('.');
    if (pt < 0) pt = int(s.size()); else s.remove(pt, 1);
    int lead = 0;
    // Each leading zero removed moves the point: "0.05" becomes "005" with pt 1, then "5" with pt
    // -1. The last digit is kept so that zero still has one.
    while (lead < s.size() - 1 && s[lead] == '0') { ++lead; --pt; }
    s.remove(0, lead);
    d.digits = s;
    d.point = pt + exp;
    // Zero gets one fixed form, without a sign.
    if (d.digits == "0") { d.point = 1; d.negative = false; }
    return d;
}

// Rounds half away from zero to `decimals` places; gives integer and fraction digit strings.
void roundDecimal(const Decimal& d, int decimals, QString& intDigits, QString& fracDigits) {
    QString all = d.digits;
    int point = d.point;
    // A negative point means zeros right after the decimal point; writing them out lets the code
    // below index from 0.
    if (point < 0) { all = QString(-point, '0') + all; point = 0; }
    const int keep = point + decimals;
    while (all.size() < keep) all += '0';
    // For 2.675 at two places keep is 3, the digit there is 5, and "267" goes up to "268", split
    // into "2" and "68".
    bool up = keep < all.size() && all[keep] >= '5';
    all.truncate(keep);
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (all[i] == '9') all[i] = '0';
            else { all[i] = QChar(all[i].unicode() + 1); break; }
        }
        // The carry ran through every kept digit: 9.99 at one place turns "99" into "00", then
        // "100" with point 2, giving "10" and "0". With nothing kept, as for 0.5 at no places, it
        // gives "1".
        if (i < 0) { all.prepend('1'); ++point; }
    }
    intDigits = all.left(point);
    fracDigits = all.mid(point);
    while (intDigits.size() > 1 && intDigits.startsWith('0')) intDigits.remove(0, 1);
    // A zero integer part is left empty, so that "#.00" shows ".50"; formatNumberSection adds the
    // zeros that '0' placeholders ask for.
    if (intDigits == "0") intDigits.clear();
}

struct NumSection {
    QString prefix, suffix;      // literal text around the number
    int intZeros = 0;            // '0' placeholders before the point
    int intPlaceholders = 0;     // '0' and '#'
    int fracZeros = 0, fracHashes = 0;
    bool hasPoint = false;
    bool grouping = false;
    // Each '%' multiplies by 100 and also stays in the literal text.
    int percent = 0;
    int scaleCommas = 0;         // ',' right before the point or end: divide by 1000 each
};

QString unquote(const QString& pat, int& i) {
    // pat[i] is '"' or '\\'; returns the literal and leaves i on its last character.
    if (pat[i] == '\\') { return i + 1 < pat.size() ? QString(pat[++i]) : QString(); }
    QString lit;
    // Without a closing quote the literal runs to the end of the pattern and i stops at its size,
    // which also ends the caller's loop.
    for (++i; i < pat.size() && pat[i] != '"'; ++i) lit += pat[i];
    return lit;
}

// Reads a section in three stages: text before the number, the number, and text after it. The
// first literal following a placeholder or the point closes the number, and later '0' or '#'
// characters are plain suffix text.
NumSection parseNumSection(const QString& pat) {
    NumSection s;
    bool inNumber = false, afterNumber = false, inFrac = false;
    // What a comma means shows only later: a digit placeholder after it makes it grouping, while
    // the point or the end of the section makes it a scale. "#,##0,.0" has one of each, so 1234567
    // becomes 1234.567 and prints as 1,234.6 with English separators.
    int pendingCommas = 0;
    for (int i = 0; i < pat.size(); ++i) {
        const QChar c = pat[i];
        if (c == '"' || c == '\\') {
            const QString lit = unquote(pat, i);
            (inNumber || afterNumber ? s.suffix : s.prefix) += lit;
            if (inNumber) afterNumber = true, inNumber = false;
            continue;
        }
        if ((c == '0' || c == '#') && !afterNumber) {
            inNumber = true;
            if (pendingCommas) { if (!inFrac) s.grouping = true; pendingCommas = 0; }
            if (inFrac) (c == '0' ? s.fracZeros : s.fracHashes)++;
            else { ++s.intPlaceholders; if (c == '0') ++s.intZeros; }
            continue;
        }
        if (c == '.' && !afterNumber && !inFrac) {
            inFrac = true; inNumber = true; s.hasPoint = true;
            s.scaleCommas += pendingCommas; pendingCommas = 0;
            continue;
        }
        if (c == ',' && inNumber && !inFrac) { ++pendingCommas; continue; }
        if (c == '%') ++s.percent;
        if (inNumber) { afterNumber = true; inNumber = false; }
        (afterNumber ? s.suffix : s.prefix) += c;
    }
    s.scaleCommas += pendingCommas;
    return s;
}

QString groupDigits(const QString& digits, QChar sep) {
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        // A separator follows a digit when the count still to come is a multiple of three, so
        // "1234567" breaks after 1 and after 4.
        const int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += sep;
    }
    return out;
}

// The rounded digits of a whole number or an amount straight from its value; false for other
// values and for scaled sections.
bool exactDigits(const Variant& value, const NumSection& s, int decimals, bool* negative, QString& ip, QString& fp) {
    // Percent signs and scale commas move the point, and a Currency has only four decimals, so
    // these cases go through toDecimal and roundDecimal.
    if (s.percent || s.scaleCommas || decimals > 4) return false;
    const auto& raw = value.raw();
    int64_t whole;
    int64_t frac = 0;   // in units of 10^-decimals
    if (const auto* c = std::get_if<Currency>(&raw)) {
        // The lowest value has no positive counterpart in 64 bits, so it takes the text route.
        if (c->raw() == INT64_MIN) return false;
        int64_t scale = 1;
        for (int i = decimals; i < 4; ++i) scale *= 10;
        const int64_t a = c->raw() < 0 ? -c->raw() : c->raw();
        // Rounds the magnitude half up: 2.675 is raw 26750, and at two places scale is 100, so 267
        // with remainder 50 becomes 268, later split into 2 and 68. Scale 1 drops nothing and is
        // excluded, because its half is 0 and every value would go up.
        const int64_t q = a / scale + (a % scale >= scale / 2 && scale > 1 ? 1 : 0);
        int64_t unit = 1;
        for (int i = 0; i < decimals; ++i) unit *= 10;
        whole = q / unit;
        frac = q % unit;
        *negative = c->raw() < 0;
    } else if (const auto* i = std::get_if<int32_t>(&raw)) {
        whole = *i < 0 ? -int64_t(*i) : *i;
        *negative = *i < 0;
    } else if (const auto* h = std::get_if<int16_t>(&raw)) {
        whole = *h < 0 ? -int64_t(*h) : *h;
        *negative = *h < 0;
    } else if (const auto* b = std::get_if<uint8_t>(&raw)) {
        whole = *b;
        *negative = false;
    } else {
        return false;
    }
    // A zero whole part leaves ip empty, matching roundDecimal, so both routes pad alike.
    if (whole) ip = QString::number(whole);
    if (decimals) fp = QString::number(frac).rightJustified(decimals, u'0');
    return true;
}

// dropSign is set for the negative and zero sections, which show the sign in their own way:
// "0;(0)" prints -5 as (5).
QString formatNumberSection(const Variant& value, const NumSection& s, bool dropSign) {
    const LocaleProfile& p = Locale::current();
    const int decimals = s.fracZeros + s.fracHashes;
    QString ip, fp;
    Decimal d;
    if (!exactDigits(value, s, decimals, &d.negative, ip, fp)) {
        d = toDecimal(value);
        // The point moves before rounding, so 0.125 with "0%" is rounded as 12.5 and gives 13%.
        d.point += 2 * s.percent;
        d.point -= 3 * s.scaleCommas;
        roundDecimal(d, decimals, ip, fp);
    }
    while (fp.size() > s.fracZeros && fp.endsWith('0')) fp.chop(1);
    while (ip.size() < s.intZeros) ip.prepend('0');
    // Grouping comes after the zero padding so that added zeros are separated too: 7 with "0,000"
    // gives 0,007 with English separators.
    if (s.grouping) ip = groupDigits(ip, p.grouping);
    QString out = s.prefix + ip;
    if (s.hasPoint && (!fp.isEmpty() || s.fracZeros > 0 || true)) {
        if (!fp.isEmpty() || s.fracZeros > 0) out += p.decimal + fp;
        else out += p.decimal;   // "#." keeps its point, as the runtime does
    }
    out += s.suffix;
    if (d.negative && !dropSign) out.prepend('-');
    return out;
}

// Splits at semicolons outside quotes and escapes. Quote marks and backslashes are copied along,
// since parseNumSection still has to interpret them. Even an empty pattern yields one part, which
// formatNumber relies on when it takes sections[0].
QStringList splitSections(const QString& pat) {
    QStringList parts;
    QString cur;
    for (int i = 0; i < pat.size(); ++i) {
        if (pat[i] == '"') { int j = pat.indexOf('"', i + 1); if (j < 0) j = int(pat.size()) - 1; cur += pat.mid(i, j - i + 1); i = j; continue; }
        if (pat[i] == '\\' && i + 1 < pat.size()) { cur += pat.mid(i, 2); ++i; continue; }
        if (pat[i] == ';') { parts << cur; cur.clear(); continue; }
        cur += pat[i];
    }
    parts << cur;
    return parts;
}

// A number pattern read into its sections, and whether Format found it to be one.
struct ParsedPattern {
    QString pattern;
    std::vector<NumSection> sections;   // absent sections left empty
    // Tells an empty section from a written one: in "0;;" the negative and zero sections are not
    // given, so such values use the first section.
    std::vector<bool> given;
    // Set only by Format, once the named formats are ruled out and the pattern has passed
    // isNumberPattern. Patterns that arrive by other routes stay false here and get the full set
    // of tests.
    bool number = false;
};

// The patterns used lately, read once (reports format column after column with a few).
thread_local std::array<ParsedPattern, 8> recentPatterns;
// Counts the slots filled; modulo the array size it picks the one filled longest ago. Both
// variables belong to the thread, so no lock is needed.
thread_local size_t nextPattern = 0;

ParsedPattern* knownPattern(const QString& pat) {
    // Unused slots have no sections. Without that test an empty pattern would match a blank slot.
    for (ParsedPattern& e : recentPatterns)
        if (!e.sections.empty() && e.pattern == pat) return &e;
    return nullptr;
}

// The reference points into the shared slots and holds good only until enough new patterns on this
// thread have reused its slot, so it must not be kept.
ParsedPattern& parsedPattern(const QString& pat) {
    if (ParsedPattern* known = knownPattern(pat)) return *known;
    ParsedPattern& e = recentPatterns[nextPattern++ % recentPatterns.size()];
    e.pattern = pat;
    e.sections.clear();
    e.given.clear();
    e.number = false;
    for (const QString& section : splitSections(pat)) {
        e.sections.push_back(parseNumSection(section));
        e.given.push_back(!section.isEmpty());
    }
    return e;
}

QString formatNumber(const Variant& value, const QString& pat) {
    const ParsedPattern& e = parsedPattern(pat);
    // The section is chosen by the value before rounding: -0.001 with "0.00;(0.00)" takes the
    // second and prints (0.00) with an English decimal point.
    const double x = CDbl(value);
    if (x < 0 && e.sections.size() >= 2 && e.given[1]) return formatNumberSection(value, e.sections[1], true);
    if (x == 0 && e.sections.size() >= 3 && e.given[2]) return formatNumberSection(value, e.sections[2], true);
    return formatNumberSection(value, e.sections[0], false);
}

// ---- dates ---------------------------------------------------------------------------------

const char* kMonthsEn[] = {"January", "February", "March", "April", "May", "June", "July",
                           "August", "September", "October", "November", "December"};
const char* kDaysEn[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The profile's own names; English when it has none.
QString monthName(int m) {
    const QStringList& own = Locale::current().monthNames;
    return own.size() == 12 ? own[m - 1] : QString::fromUtf8(kMonthsEn[m - 1]);
}
// dow0 counts from Sunday = 0, so a profile's dayNames must start with Sunday, as kDaysEn does.
QString dayName(int dow0) {
    const QStringList& own = Locale::current().dayNames;
    return own.size() == 7 ? own[dow0] : QString::fromUtf8(kDaysEn[dow0]);
}

// A token that is not literal is a run of one letter or an AM/PM mark and is never empty, so
// formatDate may read its first character. A literal can be empty, from "".
struct DateToken { QString text; bool literal; };

QList<DateToken> tokenizeDate(const QString& pat) {
    QList<DateToken> out;
    for (int i = 0; i < pat.size();) {
        const QChar c = pat[i];
        if (c == '"' || c == '\\') { int j = i; out.append({unquote(pat, j), true}); i = j + 1; continue; }
        // Must come before the letter runs, or the M in the mark would be read as a month.
        if (pat.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) { out.append({pat.mid(i, 5), false}); i += 5; continue; }
        if (pat.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) { out.append({pat.mid(i, 3), false}); i += 3; continue; }
        const QChar l = c.toLower();
        // A run of the same letter in either case is one token, and its length later picks the
        // form.
        if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 'n' || l == 's' || l == 'w' || l == 'q') {
            int j = i;
            while (j < pat.size() && pat[j].toLower() == l) ++j;
            out.append({pat.mid(i, j - i), false});
            i = j;
            continue;
        }
        out.append({QString(c), true});
        ++i;
    }
    return out;
}

// The short date in the profile's order ("/" stands for its separator).
QString shortDatePattern(const LocaleProfile& p) {
    switch (p.dateOrder) {
    case LocaleProfile::DateOrder::MDY: return QStringLiteral("mm/dd/yyyy");
    case LocaleProfile::DateOrder::YMD: return QStringLiteral("yyyy/mm/dd");
    default: return QStringLiteral("dd/mm/yyyy");
    }
}

QString formatDate(Date d, const QString& pat) {
    const LocaleProfile& p = Locale::current();
    const QDate date = d.toQDate();
    const QTime time = d.toQTime();
    const QList<DateToken> toks = tokenizeDate(pat);
    QString out;
    bool hasAmPm = false;
    // Looked up in advance, because the hour usually stands before the mark that switches it to
    // twelve hours. Among tokens that are not literal only these marks contain a slash.
    for (const auto& t : toks) if (!t.literal && t.text.contains('/')) hasAmPm = true;
    // prevKind and nextKind skip literals to find the neighbouring field, which settles whether
    // "m" means months or minutes.
    auto prevKind = [&](int i) -> QChar {
        for (int k = i - 1; k >= 0; --k) if (!toks[k].literal) return toks[k].text[0].toLower();
        return QChar();
    };
    auto nextKind = [&](int i) -> QChar {
        for (int k = i + 1; k < toks.size(); ++k) if (!toks[k].literal) return toks[k].text[0].toLower();
        return QChar();
    };
    for (int i = 0; i < toks.size(); ++i) {
        const DateToken& t = toks[i];
        if (t.literal) {
            if (t.text == "/") out += p.dateSeparator;
            else if (t.text == ":") out += p.timeSeparator;
            else out += t.text;
            continue;
        }
        const QChar k = t.text[0].toLower();
        const int n = int(t.text.size());
        auto two = [](int v) { return QString::number(v).rightJustified(2, '0'); };
        if (t.text.contains('/')) {
            const bool pm = time.hour() >= 12;
            // The first letter of the mark sets the case: "am/pm" gives "pm", "AM/PM" gives "PM".
            if (n == 5) out += pm ? (t.text[0].isUpper() ? "PM" : "pm") : (t.text[0].isUpper() ? "AM" : "am");
            else out += pm ? (t.text[0].isUpper() ? "P" : "p") : (t.text[0].isUpper() ? "A" : "a");
            continue;
        }
        switch (k.unicode()) {
        // Six or more letters hand over to the profile's longDatePattern through a nested call, so
        // that pattern must not hold such a run itself or the calls would never end.
        case 'd':
            if (n == 1) out += QString::number(date.day());
            else if (n == 2) out += two(date.day());
            else if (n == 3) out += dayName(date.dayOfWeek() % 7).left(3);
            else if (n == 4) out += dayName(date.dayOfWeek() % 7);
            else out += formatDate(d, n == 5 ? QStringLiteral("dd/mm/yyyy") : p.longDatePattern);
            break;
        case 'm': {
            // One or two letters mean minutes after an hour or before seconds, as in "hh:mm" and
            // "mm:ss"; in "mm/dd" they are the month. Three or more are always a month name.
            const QChar pk = prevKind(i), nk = nextKind(i);
            if (n <= 2 && (pk == 'h' || nk == 's')) { out += n == 1 ? QString::number(time.minute()) : two(time.minute()); break; }
            if (n == 1) out += QString::number(date.month());
            else if (n == 2) out += two(date.month());
            else if (n == 3) out += monthName(date.month()).left(3);
            else out += monthName(date.month());
            break;
        }
        case 'y':
            // A single "y" is the day of the year, so 1 Feb gives 32.
            if (n == 1) out += QString::number(date.dayOfYear());
            else if (n == 2) out += two(date.year() % 100);
            else out += QString::number(date.year()).rightJustified(4, '0');
            break;
        case 'h': {
            int h = time.hour();
            // Midnight and noon both leave 0 here and are shown as 12.
            if (hasAmPm) { h %= 12; if (h == 0) h = 12; }
            out += n == 1 ? QString::number(h) : two(h);
            break;
        }
        case 'n': out += n == 1 ? QString::number(time.minute()) : two(time.minute()); break;
        case 's': out += n == 1 ? QString::number(time.second()) : two(time.second()); break;
        case 'w':
            // Weeks start on Sunday and the one holding 1 Jan is week 1. 1 Jan 2024 was a Monday,
            // so the 6th gives (6 + 1 - 1) / 7 + 1 = 1 and the 7th, a Sunday, gives 2.
            if (n == 1) out += QString::number(date.dayOfWeek() % 7 + 1);
            else out += QString::number((date.dayOfYear() + QDate(date.year(), 1, 1).dayOfWeek() % 7 - 1) / 7 + 1);
            break;
        case 'q': out += QString::number((date.month() - 1) / 3 + 1); break;
        default: out += t.text;
        }
    }
    return out;
}

bool isDatePattern(const QString& pat) {
    for (const auto& t : tokenizeDate(pat)) if (!t.literal) return true;
    return false;
}

bool isNumberPattern(const QString& pat) {
    bool inQuote = false;
    for (int i = 0; i < pat.size(); ++i) {
        if (pat[i] == '"') inQuote = !inQuote;
        else if (pat[i] == '\\') ++i;
        else if (!inQuote && (pat[i] == '0' || pat[i] == '#')) return true;
    }
    return false;
}

QString generalText(const Variant& v) { return DisplayText(v); }

} // namespace

QString FormatNumber(const Variant& value, int decimals, bool groupDigits) {
    if (value.isNull()) return {};
    // A negative count stands for the default of two places.
    if (decimals < 0) decimals = 2;
    QString pat = groupDigits ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0) pat += '.' + QString(decimals, '0');
    return formatNumber(value, pat);
}

QString Format(const Variant& value, const QString& pattern) {
    if (value.isNull()) return {};
    // An Empty value gives empty text only without a pattern; under a number pattern it counts as
    // 0.
    if (value.isEmpty() && pattern.isEmpty()) return {};
    // A number pattern: text that is not a number comes back unchanged.
    auto number = [&] {
        if (value.isString() && !Locale::parseDouble(CStr(value))) return CStr(value);
        if (std::holds_alternative<Date>(value.raw())) return formatNumber(Variant(CDbl(value)), pattern);
        return formatNumber(value.isEmpty() ? Variant(0) : value, pattern);
    };
    // Skips the named formats and pattern tests for a pattern already known to be numeric.
    if (const ParsedPattern* known = knownPattern(pattern); known && known->number) return number();
    const QString named = pattern.trimmed().toLower();
    const LocaleProfile& p = Locale::current();
    if (pattern.isEmpty() || named == "general number") {
        if (named == "general number") return Locale::formatDouble(CDbl(value));
        return generalText(value);
    }
    if (named == "currency") {
        QString n = formatNumber(value, QStringLiteral("#,##0.00"));
        const bool neg = n.startsWith('-');
        // The sign comes off before the symbol is added and then goes in front of everything, so a
        // leading symbol gives -$5.00, not $-5.00.
        if (neg) n.remove(0, 1);
        n = p.currencySymbolAfter ? n + ' ' + p.currencySymbol : p.currencySymbol + n;
        return neg ? '-' + n : n;
    }
    if (named == "fixed") return formatNumber(value, QStringLiteral("0.00"));
    if (named == "standard") return formatNumber(value, QStringLiteral("#,##0.00"));
    if (named == "percent") return formatNumber(value, QStringLiteral("0.00%"));
    if (named == "scientific") {
        QString s = QString::number(CDbl(value), 'E', 2);
        return s.replace('.', p.decimal);
    }
    if (named == "yes/no") return CBool(value) ? QStringLiteral("Yes") : QStringLiteral("No");
    if (named == "true/false") return CBool(value) ? p.trueText : p.falseText;
    if (named == "on/off") return CBool(value) ? QStringLiteral("On") : QStringLiteral("Off");
    if (named == "short date") return formatDate(CDate(value), shortDatePattern(p));
    // Six letters select the profile's long date pattern in formatDate.
    if (named == "long date") return formatDate(CDate(value), QStringLiteral("dddddd"));
    if (named == "medium date") return formatDate(CDate(value), QStringLiteral("dd-mmm-yy"));
    if (named == "short time") return formatDate(CDate(value), QStringLiteral("hh:nn"));
    if (named == "medium time") return formatDate(CDate(value), QStringLiteral("hh:nn AM/PM"));
    if (named == "long time") return formatDate(CDate(value), QStringLiteral("hh:nn:ss"));
    if (named == "general date") return generalText(Variant(CDate(value)));

    // Tested before dates, so a pattern with an unquoted 0 or # is numeric even if it holds date
    // letters: "0 days" prints 3 as "3 days".
    if (isNumberPattern(pattern)) {
        parsedPattern(pattern).number = true;
        return number();
    }
    if (isDatePattern(pattern)) {
        // Text passes if it reads as a date or as a number, the latter taken as a serial; other
        // text comes back unchanged.
        if (value.isString() && !IsDate(value) && !Locale::parseDouble(CStr(value))) return CStr(value);
        return formatDate(CDate(value), pattern);
    }
    // Only literals: "@"-style text patterns give the text itself.
    if (pattern.contains('@') || pattern.contains('&')) return CStr(value);
    return pattern;
}

} // namespace VBA
