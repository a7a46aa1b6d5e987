/*
 * Builds profiles of regional settings, and reads and prints numbers, currency and dates under the
 * profile in force. That profile is shared state: it starts from the system's settings on first
 * use, and Locale::set replaces it for later calls. Number text is first brought to an invariant
 * form, from which both the double and the currency value are read. Date text is matched against
 * fixed patterns, and the profile's order decides which field is the day, month or year. Text that
 * cannot be read gives an empty optional, while a currency overflow raises an error instead.
 */
#include "Locale.h"
#include "Currency.h"
#include "DateTime.h"
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <cstdlib>

namespace VBA {

LocaleProfile LocaleProfile::portuguese() {
    LocaleProfile p;
    p.name = QStringLiteral("pt-PT");
    p.decimal = ',';
    p.grouping = '.';
    p.dateSeparator = '-';
    p.dateOrder = DateOrder::DMY;
    p.timeSeparator = ':';
    p.currencySymbol = QStringLiteral("€");
    p.currencySymbolAfter = true;
    p.currencyDigits = 2;
    p.trueText = QStringLiteral("Verdadeiro");
    p.falseText = QStringLiteral("Falso");
    p.monthNames = QStringList{"janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho",
                               "agosto", "setembro", "outubro", "novembro", "dezembro"};
    p.dayNames = QStringList{"domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"};
    // "de" is quoted because a bare d would be read as the day token.
    p.longDatePattern = QStringLiteral("dddd, d \"de\" mmmm \"de\" yyyy");
    return p;
}

// Sets the name alone; the rest comes from the member defaults of LocaleProfile, so changing a
// default there changes English too.
LocaleProfile LocaleProfile::english() {
    LocaleProfile p;
    p.name = QStringLiteral("en-US");
    return p;
}

QString LocaleProfile::shortDatePattern() const {
    const QString s = dateSeparator;
    switch (dateOrder) {
    case DateOrder::DMY: return QStringLiteral("dd") + s + QStringLiteral("MM") + s + QStringLiteral("yyyy");
    case DateOrder::MDY: return QStringLiteral("M") + s + QStringLiteral("d") + s + QStringLiteral("yyyy");
    case DateOrder::YMD: return QStringLiteral("yyyy") + s + QStringLiteral("MM") + s + QStringLiteral("dd");
    }
    // Reached only when dateOrder holds a value outside the enumeration.
    return QString();
}

namespace {

// Qt's date format letters turned into the runtime's: quoted text stays literal, M becomes m.
QString runtimeDatePattern(const QString& qt) {
    // Example: dddd, d 'de' MMMM yyyy becomes dddd, d "de" mmmm yyyy.
    QString out;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        if (c == u'\'') {
            QString literal;
            qsizetype j = i + 1;
            for (; j < qt.size(); ++j) {
                if (qt[j] == u'\'' && j + 1 < qt.size() && qt[j + 1] == u'\'') { literal += u'\''; ++j; continue; }
                if (qt[j] == u'\'') break;
                literal += qt[j];
            }
            // Leaves i on the closing quote, which the loop's own increment then passes. An empty
            // literal, two quotes in a row, stands for one apostrophe.
            i = j;
            if (!literal.isEmpty()) out += u'"' + literal + u'"';
            else out += u'\'';
            continue;
        }
        if (c == u'M') out += u'm';
        else if (c == u'd' || c == u'y') out += c;
        else if (c.isLetter() || c == u'"') out += QStringLiteral("\\") + c;   // any other letter is text
        else out += c;
    }
    return out;
}

// The locale's own names and long date, when its month names can be written and read back: Latin
// letters, their first three letters telling every month apart (also from the Portuguese and
// English ones the reader knows). Otherwise the English names and long date stay.
void localNames(const QLocale& l, LocaleProfile& p) {
    static const char* known[2][12] = {{"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"},
                                       {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"}};
    // The same letters and minimum length that parseDate accepts for a month name; keep the two
    // patterns in step, or names written here could not be read back.
    static const QRegularExpression latin(QStringLiteral("^[A-Za-zÀ-ÿ]{3,}$"));
    // Names are collected aside and the profile is touched only after all twelve pass, so an early
    // return never leaves it half changed. French stops at July: "juin" and "juillet" both shorten
    // to "jui".
    QStringList months;
    for (int m = 1; m <= 12; ++m) {
        const QString name = l.monthName(m, QLocale::LongFormat);
        const QString abbr = name.left(3).toLower();
        if (!latin.match(name).hasMatch()) return;
        // monthOf in parseDate tries the Portuguese and English names first, so a name that begins
        // like another month there would be read as that month. A match with the same month does
        // no harm.
        for (int i = 0; i < 12; ++i) {
            if (i + 1 == m) continue;
            if (abbr == QLatin1String(known[0][i]) || abbr == QLatin1String(known[1][i])) return;
        }
        for (const QString& before : months)
            if (before.left(3).toLower() == abbr) return;
        months << name;
    }
    QStringList days;
    // Qt numbers days from Monday = 1 to Sunday = 7, while the profile's list starts with Sunday,
    // so index 0 asks for day 7.
    for (int d = 0; d < 7; ++d) days << l.dayName(d == 0 ? 7 : d, QLocale::LongFormat);
    p.monthNames = months;
    p.dayNames = days;
    p.longDatePattern = runtimeDatePattern(l.dateFormat(QLocale::LongFormat));
}

} // namespace

LocaleProfile LocaleProfile::fromSystem() { return fromLocale(QLocale::system()); }

LocaleProfile LocaleProfile::fromLocale(const QLocale& l) {
    if (l.language() == QLocale::Portuguese) return portuguese();
    // Whatever is not set below keeps the English defaults, among them the Boolean texts, the time
    // separator and the two currency digits.
    LocaleProfile p;
    p.name = l.name();
    p.decimal = l.decimalPoint().size() == 1 ? l.decimalPoint().at(0) : QChar('.');
    p.grouping = l.groupSeparator().size() == 1 ? l.groupSeparator().at(0) : QChar(',');
    // The two must differ: normaliseNumber tests the decimal separator first, so with "," for
    // both, "1,234" would be read as 1.234.
    if (p.grouping == p.decimal) p.grouping = p.decimal == QLatin1Char(',') ? QChar('.') : QChar(',');
    // Order and separator of the numeric short date; a format that writes the month as a name
    // or separates with blanks (the C locale's "d MMM yyyy") gets "/" ("-" for year first),
    // the separators dates are read back with.
    const QString fmt = l.dateFormat(QLocale::ShortFormat);
    // The first position of each letter gives the order: "yyyy/M/d" has y at 0, M at 5 and d at 7,
    // so it is year first. A letter that is absent gives -1.
    const qsizetype dpos = fmt.indexOf('d'), mpos = fmt.indexOf('M'), ypos = fmt.indexOf('y');
    if (ypos >= 0 && ypos < mpos && ypos < dpos) p.dateOrder = DateOrder::YMD;
    else if (dpos >= 0 && dpos < mpos) p.dateOrder = DateOrder::DMY;
    else p.dateOrder = DateOrder::MDY;
    p.dateSeparator = p.dateOrder == DateOrder::YMD ? QChar('-') : QChar('/');
    static const QString readable = QStringLiteral("/-.");
    // Takes the first readable separator standing directly between two letters: "dd.MM.yy" gives
    // ".", while "d. M. yyyy" has a blank after the dot and keeps the default.
    for (qsizetype i = 0; i + 1 < fmt.size(); ++i) {
        if (fmt[i].isLetter() && readable.contains(fmt[i + 1]) && i + 2 < fmt.size() && fmt[i + 2].isLetter()) {
            p.dateSeparator = fmt[i + 1];
            break;
        }
    }
    if (p.dateSeparator == p.decimal && p.dateSeparator != QLatin1Char('.')) p.dateSeparator = QChar('/');
    p.currencySymbol = l.currencySymbol();
    // Found by formatting a sample: "1,00 €" starts with the digit, so the symbol comes after;
    // "$1.00" does not.
    p.currencySymbolAfter = l.toCurrencyString(1.0).startsWith(QLatin1Char('1'));
    localNames(l, p);
    return p;
}

namespace {
// ASCII digits only. QChar::isDigit also accepts digits of other scripts, which strtod could not
// read.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Created on the first call, even when that call comes from set. A reference obtained earlier
// shows the new values after set, which is why ScopedLocale saves a copy.
LocaleProfile& currentProfile() {
    static LocaleProfile p = LocaleProfile::fromSystem();
    return p;
}

// Normalises number text under the profile to invariant form ("-1234.5e3"), or empty when the
// text is not a number.
QString normaliseNumber(const QString& text, const LocaleProfile& p) {
    QString t = text.trimmed();
    if (t.isEmpty()) return {};
    bool neg = false;
    if (t.startsWith('(') && t.endsWith(')')) { neg = true; t = t.mid(1, t.size() - 2).trimmed(); }
    // The symbol goes before the sign is looked at, so "-5 €" is cut to "-5" and "€ -5" works as
    // well.
    if (!p.currencySymbol.isEmpty()) {
        if (t.startsWith(p.currencySymbol)) t = t.mid(p.currencySymbol.size()).trimmed();
        else if (t.endsWith(p.currencySymbol)) t.chop(p.currencySymbol.size()), t = t.trimmed();
    }
    // A minus flips the sign rather than setting it, so "(-5)" is read as 5.
    if (t.startsWith('-') || t.startsWith('+')) { neg = neg != (t[0] == '-'); t = t.mid(1).trimmed(); }
    else if (t.endsWith('-') || t.endsWith('+')) { neg = neg != t.endsWith('-'); t.chop(1); t = t.trimmed(); }
    if (t.isEmpty()) return {};
    QString out;
    bool seenDecimal = false, seenDigit = false, seenExp = false;
    // Grouping separators only where the grouping puts them: 1 to 3 digits, then groups of 3
    // ("1.234.567"); "2.5" or "1.23.4" is no number, never another one.
    bool grouped = false;
    // Digits of the whole part since its start or since the last grouping separator; decimals are
    // not counted.
    int groupDigits = 0;
    const auto groupsEndWell = [&] { return !grouped || groupDigits == 3; };
    int i = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (isDigit(c)) { out += c; seenDigit = true; if (!seenDecimal) ++groupDigits; }
        else if (c == p.decimal && !seenDecimal) {
            if (!groupsEndWell()) return {};
            out += '.'; seenDecimal = true;
        }
        else if (c == p.grouping && !seenDecimal && seenDigit && i + 1 < t.size() && isDigit(t[i + 1])) {
            // With "." as grouping, "1.234.567" passes: one digit before the first separator,
            // exactly three before the second. "1234.567" is refused, as four digits precede the
            // first.
            if (grouped ? groupDigits != 3 : groupDigits > 3) return {};
            grouped = true;
            groupDigits = 0;
        }
        else if ((c == 'e' || c == 'E') && seenDigit && !seenExp) {
            if (!seenDecimal && !groupsEndWell()) return {};
            seenExp = true; out += 'e';
            if (i + 1 < t.size() && (t[i + 1] == '-' || t[i + 1] == '+')) { out += t[++i]; }
            // An exponent needs at least one digit, so "1e" and "1e+" are no numbers.
            if (i + 1 >= t.size() || !isDigit(t[i + 1])) return {};
            for (++i; i < t.size() && isDigit(t[i]); ++i) out += t[i];
            break;
        } else return {};
    }
    // Anything left after the exponent, as in "1e5x", is refused here. The last group is checked
    // only for plain whole numbers, since a decimal separator or an exponent has already checked
    // it.
    if (i < t.size() || !seenDigit || (!seenDecimal && !seenExp && !groupsEndWell())) return {};
    return neg ? '-' + out : out;
}
} // namespace

const LocaleProfile& Locale::current() { return currentProfile(); }
void Locale::set(const LocaleProfile& profile) { currentProfile() = profile; }

std::optional<double> Locale::parseDouble(const QString& text) {
    const QString n = normaliseNumber(text, current());
    if (n.isEmpty()) return std::nullopt;
    // strtod reads underflow as 0 where QString::toDouble refuses it; the text is plain ASCII here.
    const QByteArray a = n.toLatin1();
    char* end = nullptr;
    const double d = std::strtod(a.constData(), &end);
    // Overflow gives infinity in strtod and so counts as no number, unlike in parseCurrency.
    if (end != a.constData() + a.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Hands the invariant text straight to Currency, with no double in between to round it.
std::optional<Currency> Locale::parseCurrency(const QString& text) {
    const QString n = normaliseNumber(text, current());
    if (n.isEmpty()) return std::nullopt;
    return Currency::fromInvariant(n);   // overflow raises 6
}

std::optional<Date> Locale::parseDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,4})[-/.](\\d{1,2}|[A-Za-zÀ-ÿ]{3,})[-/.](\\d{1,4})"
                       "(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?)?$"));
    static const QRegularExpression timeOnly(
        QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?$"));
    int h = 0, mi = 0, s = 0;
    // Works on h, which must be set first. With a marker the hour must be 1 to 12: 12 AM becomes
    // 0, 12 PM stays 12 and 3 PM becomes 15. Without one, h is left as it is.
    auto applyAmPm = [&](const QString& ampm) {
        if (ampm.isEmpty()) return true;
        if (h < 1 || h > 12) return false;
        if (ampm.toUpper() == "AM") h = h % 12; else h = h % 12 + 12;
        return true;
    };
    if (auto m = timeOnly.match(t); m.hasMatch()) {
        // Missing seconds are an empty capture, which toInt turns into 0.
        h = m.captured(1).toInt(); mi = m.captured(2).toInt(); s = m.captured(3).toInt();
        if (!applyAmPm(m.captured(4)) || h > 23 || mi > 59 || s > 59) return std::nullopt;
        return TimeSerial(h, mi, s);
    }
    const auto m = re.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const QString a = m.captured(1), b = m.captured(2), c = m.captured(3);
    int y, mo, d;
    auto monthOf = [](const QString& name) -> int {
        static const char* pt[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
        static const char* en[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
        // Three letters decide, so full and shortened names read alike. An unknown name gives 0,
        // which QDate later refuses.
        const QString l = name.left(3).toLower();
        for (int i = 0; i < 12; ++i) if (l == pt[i] || l == en[i]) return i + 1;
        const QStringList& own = current().monthNames;
        for (int i = 0; i < own.size(); ++i) if (l == own[i].left(3).toLower()) return i + 1;
        return 0;
    };
    const bool bIsName = !b[0].isDigit();
    // Four leading digits mean year first whatever the profile's order, and day and month are not
    // swapped in this form.
    if (a.size() == 4) { y = a.toInt(); mo = bIsName ? monthOf(b) : b.toInt(); d = c.toInt(); }
    else if (bIsName) { d = a.toInt(); mo = monthOf(b); y = c.toInt(); }
    else {
        switch (current().dateOrder) {
        case LocaleProfile::DateOrder::DMY: d = a.toInt(); mo = b.toInt(); y = c.toInt(); break;
        case LocaleProfile::DateOrder::MDY: mo = a.toInt(); d = b.toInt(); y = c.toInt(); break;
        default: y = a.toInt(); mo = b.toInt(); d = c.toInt(); break;
        }
        // The platform swaps day and month when the first reading is impossible.
        if (mo > 12 && d <= 12) std::swap(mo, d);
    }
    // Two-digit years: 29 becomes 2029 and 30 becomes 1930. With a four-digit year in front the
    // last field is the day, so nothing is added.
    if (c.size() <= 2 && a.size() != 4) y = y < 30 ? 2000 + y : 1900 + y;
    const QDate date(y, mo, d);
    // QDate refuses days such as 31 April. The year check also stops text like "31-12-024", whose
    // three digits escape the two-digit rule.
    if (!date.isValid() || y < 100) return std::nullopt;
    if (!m.captured(4).isEmpty()) {
        h = m.captured(4).toInt(); mi = m.captured(5).toInt(); s = m.captured(6).toInt();
        if (!applyAmPm(m.captured(7)) || h > 23 || mi > 59 || s > 59) return std::nullopt;
    }
    Date r = Date::fromQDate(date);
    // The time part grows away from zero: serial -1 at 06:00 becomes -1.25, not -0.75.
    r.serial += (h * 3600 + mi * 60 + s) / 86400.0 * (r.serial < 0 ? -1 : 1);
    return r;
}

QString Locale::formatDouble(double v) {
    // Also catches negative zero, which would otherwise print with a sign.
    if (v == 0) return QStringLiteral("0");
    // The platform prints up to 15 significant digits.
    QString s = QString::number(v, 'g', 15);
    if (s.contains('e')) {
        // "1e+20" -> "1E+20"
        s.replace('e', 'E');
        const int e = s.indexOf('E');
        QString mant = s.left(e), exp = s.mid(e + 1);
        const QChar sign = exp[0] == '-' ? '-' : '+';
        exp = exp.mid(exp[0] == '-' || exp[0] == '+' ? 1 : 0);
        while (exp.size() > 2 && exp.startsWith('0')) exp.remove(0, 1);
        // The exponent has at least two digits, so 0.00001 prints as "1E-05".
        if (exp.size() < 2) exp.prepend('0');
        s = mant + 'E' + sign + exp;
    }
    // Done last, so the mantissa of an exponent form is covered too: 1.5E+20 becomes "1,5E+20" in
    // Portuguese.
    s.replace('.', current().decimal);
    return s;
}

} // namespace VBA
