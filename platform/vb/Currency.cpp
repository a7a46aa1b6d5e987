/*
 * Does the fixed-point work on integers scaled by 10000. Doubles and text both pass through
 * parseInvariant, which gathers decimal digits and rounds them; arithmetic widens to 128 bits, and
 * checked narrows the result or raises the overflow error.
 */
#include "Currency.h"
#include "VbError.h"
#include <cmath>
#include <limits>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>

namespace VBA {

namespace {
using i128 = __int128;
char16_t unit(QChar c) { return c.unicode(); }
char16_t unit(char c) { return char16_t(static_cast<unsigned char>(c)); }

int64_t checked(i128 v) {
    if (v > i128(INT64_MAX) || v < i128(INT64_MIN)) Raise(errOverflow);
    return int64_t(v);
}

// Quotient of n / d rounded half-even (d > 0 or d < 0, not zero).
i128 divHalfEven(i128 n, i128 d) {
    if (d < 0) { n = -n; d = -d; }
    i128 q = n / d;
    i128 r = n % d;
    if (r < 0) { r = -r; }
    // Comparing twice the remainder with d finds the half without fractions: 25 / 10 leaves a tie
    // at 2, which is even and stays, while 35 / 10 goes from 3 to 4.
    const i128 twice = r * 2;
    const bool negative = n < 0;
    if (twice > d || (twice == d && (q % 2 != 0))) q += negative ? -1 : 1;
    return q;
}
// Invariant decimal text (sign, digits, point, exponent), half-even at the 4th decimal.
template <class Ch>
Currency parseInvariant(const Ch* t, const Ch* end) {
    const int size = int(end - t);
    auto at = [t](int k) { return unit(t[k]); };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    int i = 0;
    bool neg = false;
    if (i < size && (at(i) == u'-' || at(i) == u'+')) { neg = at(i) == u'-'; ++i; }
    QVarLengthArray<char, 32> digits;   // all mantissa digits, as values
    int pointPos = -1;                  // digits before the point
    for (; i < size; ++i) {
        if (isDigit(at(i))) digits.append(char(at(i) - u'0'));
        else if (at(i) == u'.' && pointPos < 0) pointPos = int(digits.size());
        else break;
    }
    if (digits.isEmpty()) Raise(errTypeMismatch);
    if (pointPos < 0) pointPos = int(digits.size());
    if (i < size && (at(i) == u'e' || at(i) == u'E')) {
        ++i;
        bool eneg = false;
        if (i < size && (at(i) == u'-' || at(i) == u'+')) { eneg = at(i) == u'-'; ++i; }
        int e = 0, ed = 0;
        for (; i < size && isDigit(at(i)); ++i, ++ed) {
            e = e * 10 + (at(i) - u'0');
            // The cap stops e before int could overflow and bounds the zero padding in the loop
            // below.
            if (e > 400) Raise(errOverflow);
        }
        if (ed == 0) Raise(errTypeMismatch);
        pointPos += eneg ? -e : e;
    }
    if (i != size) Raise(errTypeMismatch);
    // Value = 0.digits * 10^pointPos; keep 4 decimals, the rest decides the rounding.
    const int keep = pointPos + 4;   // digits that make up the scaled integer
    i128 v = 0;
    // "12.34565" has pointPos 2 and keep 6, so v becomes 123456; the dropped 5 is an exact tie and
    // v is even, so it stays. Digits missing on the right count as zeros.
    for (int k = 0; k < keep; ++k) {
        v = v * 10 + (k < digits.size() && k >= 0 ? digits[k] : 0);
        // One past INT64_MAX is let through because the lowest value has that magnitude; checked
        // decides once the sign is applied.
        if (v > i128(INT64_MAX) + 1) Raise(errOverflow);
    }
    if (keep < digits.size()) {
        const int first = keep < 0 ? 0 : digits[keep];
        bool rest = false;
        for (int k = std::max(keep + 1, 0); k < digits.size(); ++k) rest = rest || digits[k] != 0;
        if (keep < 0) { rest = rest || first != 0; }
        if (keep >= 0 && (first > 5 || (first == 5 && rest) || (first == 5 && !rest && (v % 2 != 0)))) v += 1;
    }
    return Currency::fromRaw(checked(neg ? -v : v));
}
} // namespace

Currency Currency::fromDouble(double v) {
    if (!std::isfinite(v)) Raise(errOverflow);
    if (std::fabs(v) >= 922337203685477.58) Raise(errOverflow);
    // Round the shortest decimal text of the double, so 2.00005 rounds as written.
    char text[32];
    // The shortest scientific form needs at most 24 characters, so the buffer suffices. No
    // terminator is written, hence r.ptr as the end.
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    return parseInvariant(text, r.ptr);
}

Currency Currency::fromLong(int64_t v) {
    return fromRaw(checked(i128(v) * Scale));
}

Currency Currency::fromInvariant(const QString& text) {
    const QString t = text.trimmed();
    return parseInvariant(t.constData(), t.constData() + t.size());
}

QString Currency::toInvariant() const {
    // In 128 bits even the lowest value can be negated.
    i128 v = m_raw;
    const bool neg = v < 0;
    if (neg) v = -v;
    const i128 ip = v / Scale;
    int64_t fp = int64_t(v % Scale);
    QString s = QString::number((qulonglong)ip);
    if (fp) {
        // The padding restores lost leading zeros: raw 10500 has fp 500, padded to "0500" and
        // trimmed to "05", giving "1.05".
        QString f = QString::number(fp).rightJustified(4, '0');
        while (f.endsWith('0')) f.chop(1);
        s += '.' + f;
    }
    return neg ? '-' + s : s;
}

Currency Currency::operator-() const { return fromRaw(checked(-i128(m_raw))); }
Currency Currency::operator+(Currency o) const { return fromRaw(checked(i128(m_raw) + o.m_raw)); }
Currency Currency::operator-(Currency o) const { return fromRaw(checked(i128(m_raw) - o.m_raw)); }
Currency Currency::operator*(Currency o) const {
    // The raw product carries the scale twice, so one is divided out: 1.5 * 1.5 is 225000000 /
    // 10000 = 22500, or 2.25.
    return fromRaw(checked(divHalfEven(i128(m_raw) * o.m_raw, Scale)));
}
Currency Currency::operator/(Currency o) const {
    if (o.m_raw == 0) Raise(errDivisionByZero);
    // Dividing raw values cancels the scale, so it is multiplied in first: 1 / 3 is 100000000 /
    // 30000 = 3333, or 0.3333.
    return fromRaw(checked(divHalfEven(i128(m_raw) * Scale, o.m_raw)));
}

} // namespace VBA
