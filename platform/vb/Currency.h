#pragma once
// 64-bit fixed point with four decimals. Conversions round half-even; products and
// quotients are computed exactly in 128 bits and then rounded half-even. Overflow raises 6.
#include <QString>
#include <cstdint>
#include <compare>

namespace VBA {

class Currency {
public:
    static constexpr int64_t Scale = 10000;
    constexpr Currency() = default;

    static constexpr Currency fromRaw(int64_t tenThousandths) { Currency c; c.m_raw = tenThousandths; return c; }
    static Currency fromDouble(double v);          // half-even at the 4th decimal, overflow 6
    static Currency fromLong(int64_t v);           // overflow 6
    // Invariant text "123.4567", "-5", "1e3" (no grouping); error 13 when not a number.
    static Currency fromInvariant(const QString& text);

    int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / Scale; }
    // Invariant text without trailing zeros: "12.5", "-0.0001", "3".
    QString toInvariant() const;

    Currency operator-() const;
    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency operator*(Currency o) const;   // exact, then half-even
    Currency operator/(Currency o) const;   // exact, then half-even; /0 raises 11
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    Currency& operator*=(Currency o) { return *this = *this * o; }
    Currency& operator/=(Currency o) { return *this = *this / o; }
    auto operator<=>(const Currency&) const = default;
    bool operator==(const Currency&) const = default;

    static Currency max() { return fromRaw(INT64_MAX); }
    static Currency min() { return fromRaw(INT64_MIN); }

private:
    int64_t m_raw = 0;
};

} // namespace VBA
