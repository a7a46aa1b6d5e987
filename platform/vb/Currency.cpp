#include "Currency.h"
#include "VbError.h"
#include <cmath>
#include <limits>
#include <QLocale>
#include <algorithm>

namespace VBA {

namespace {
using i128 = __int128;
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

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
    const i128 twice = r * 2;
    const bool negative = n < 0;
    if (twice > d || (twice == d && (q % 2 != 0))) q += negative ? -1 : 1;
    return q;
}
} // namespace

Currency Currency::fromDouble(double v) {
    if (!std::isfinite(v)) Raise(errOverflow);
    if (std::fabs(v) >= 922337203685477.58) Raise(errOverflow);
    // Round the shortest decimal text of the double, so 2.00005 rounds as written.
    return fromInvariant(QString::number(v, 'g', QLocale::FloatingPointShortest));
}

Currency Currency::fromLong(int64_t v) {
    return fromRaw(checked(i128(v) * Scale));
}

Currency Currency::fromInvariant(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) { neg = t[i] == '-'; ++i; }
    QString digits;          // all mantissa digits
    int pointPos = -1;       // digits before the point
    for (; i < t.size(); ++i) {
        if (isAsciiDigit(t[i])) digits += t[i];
        else if (t[i] == '.' && pointPos < 0) pointPos = int(digits.size());
        else break;
    }
    if (digits.isEmpty()) Raise(errTypeMismatch);
    if (pointPos < 0) pointPos = int(digits.size());
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) { eneg = t[i] == '-'; ++i; }
        int e = 0, ed = 0;
        for (; i < t.size() && isAsciiDigit(t[i]); ++i, ++ed) {
            e = e * 10 + t[i].digitValue();
            if (e > 400) Raise(errOverflow);
        }
        if (ed == 0) Raise(errTypeMismatch);
        pointPos += eneg ? -e : e;
    }
    if (i != t.size()) Raise(errTypeMismatch);
    // Value = 0.digits * 10^pointPos; keep 4 decimals, the rest decides the rounding.
    const int keep = pointPos + 4;   // digits that make up the scaled integer
    i128 v = 0;
    for (int k = 0; k < keep; ++k) {
        v = v * 10 + (k < digits.size() && k >= 0 ? digits[k].digitValue() : 0);
        if (v > i128(INT64_MAX) + 1) Raise(errOverflow);
    }
    if (keep < digits.size()) {
        const int first = keep < 0 ? 0 : digits[keep].digitValue();
        bool rest = false;
        for (int k = std::max(keep + 1, 0); k < digits.size(); ++k) rest = rest || digits[k] != '0';
        if (keep < 0) { rest = rest || first != 0; }
        if (keep >= 0 && (first > 5 || (first == 5 && rest) || (first == 5 && !rest && (v % 2 != 0)))) v += 1;
    }
    return fromRaw(checked(neg ? -v : v));
}

QString Currency::toInvariant() const {
    i128 v = m_raw;
    const bool neg = v < 0;
    if (neg) v = -v;
    const i128 ip = v / Scale;
    int64_t fp = int64_t(v % Scale);
    QString s = QString::number((qulonglong)ip);
    if (fp) {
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
    return fromRaw(checked(divHalfEven(i128(m_raw) * o.m_raw, Scale)));
}
Currency Currency::operator/(Currency o) const {
    if (o.m_raw == 0) Raise(errDivisionByZero);
    return fromRaw(checked(divHalfEven(i128(m_raw) * Scale, o.m_raw)));
}

} // namespace VBA
