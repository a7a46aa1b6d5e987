/*
 * Checks Currency, an amount held as a 64-bit whole number of ten-thousandths, so 1.5 has the raw
 * value 15000. Values come in from doubles, whole numbers and locale-independent text, go through
 * the arithmetic operators and are compared as raw counts or as text. Two rules run through the
 * tests: a tie at the fourth decimal goes to the even neighbour, and a result outside the 64-bit
 * range raises overflow instead of wrapping.
 */
#include "Currency.h"
#include "Locale.h"
#include "Variant.h"
#include "TestSupport.h"
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace VBA;

TEST(Currency, FromDoubleRoundsHalfEvenAtTheFourthDecimal) {
    // 1.00015 is 10001.5 ten-thousandths and goes up to the even 10002, while 1.00025 is 10002.5
    // and comes down to the same 10002. Negative amounts mirror this.
    struct Case { double in; int64_t raw; } cases[] = {
        {1.00005, 10000}, {1.00015, 10002}, {1.00025, 10002}, {-1.00005, -10000}, {-1.00015, -10002},
        {0.12344, 1234}, {0.12346, 1235}, {3.33333333, 33333}, {2.5, 25000}, {0.0, 0},
        {922337203685477.0, 9223372036854770000}, {1e-9, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Currency::fromDouble(c.in).raw(), c.raw) << c.in;
}

// A double rounds as its shortest decimal text reads, whatever its size.
TEST(Currency, FromDoubleAsItsShortestText) {
    // The fixed seed makes a failing value come back on the next run.
    std::mt19937_64 gen(20261218);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    // With a mantissa below 10 in size, the largest value is about 1e14, well inside the limit of
    // about 9.22e14.
    std::uniform_int_distribution<int> exponent(-12, 13);   // within the currency range
    for (int n = 0; n < 200000; ++n) {
        const double v = mantissa(gen) * std::pow(10.0, exponent(gen));
        const QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
        ASSERT_EQ(Currency::fromDouble(v).raw(), Currency::fromInvariant(text).raw()) << text.toStdString();
        // Adding half a ten-thousandth puts the value on a tie or right beside it, where scaling
        // in binary and reading the decimal text are most likely to disagree.
        const double rounded = std::round(v * 1e4) / 1e4;   // ties written out exactly
        if (std::fabs(rounded) < 9e14) {
            const double tie = rounded + 0.00005;
            ASSERT_EQ(Currency::fromDouble(tie).raw(),
                      Currency::fromInvariant(QString::number(tie, 'g', QLocale::FloatingPointShortest)).raw());
        }
    }
}

TEST(Currency, InvariantTextAndItsMistakes) {
    // "25E-5" is 2.5 ten-thousandths and goes to 2, "35e-5" is 3.5 and goes to 4. In "0.000050001"
    // the digits after the 5 break the tie, so they must not be dropped before rounding.
    const struct { const char* text; int64_t raw; } boas[] = {
        {" 12.5 ", 125000}, {"+3", 30000}, {"-0.00005", 0}, {"-0.00015", -2}, {"1.5e3", 15000000},
        {"25E-5", 2}, {"35e-5", 4}, {".5", 5000}, {"7.", 70000}, {"0.000050001", 1}, {"1e-400", 0},
    };
    for (const auto& b : boas) EXPECT_EQ(Currency::fromInvariant(QString::fromLatin1(b.text)).raw(), b.raw) << b.text;
    // The last text is a digit three from the Arabic script: only ASCII digits are read.
    for (const char* m : {"", "-", ".", "1e", "1e+", "1.2.3", "12a", "1,5", "\u0663"}) {
        SCOPED_TRACE(m);
        EXPECT_VB_ERROR(Currency::fromInvariant(QString::fromUtf8(m)), errTypeMismatch);
    }
    // Well-formed text that is too large is an overflow, not a type mismatch.
    EXPECT_VB_ERROR(Currency::fromInvariant(QStringLiteral("1e401")), errOverflow);
    EXPECT_VB_ERROR(Currency::fromInvariant(QStringLiteral("922337203685478")), errOverflow);
}

TEST(Currency, OverflowAtTheEdges) {
    EXPECT_VB_ERROR(Currency::fromDouble(922337203685478.0), errOverflow);
    EXPECT_VB_ERROR(Currency::fromDouble(-922337203685478.0), errOverflow);
    EXPECT_VB_ERROR(Currency::max() + Currency::fromRaw(1), errOverflow);
    EXPECT_VB_ERROR(Currency::min() - Currency::fromRaw(1), errOverflow);
    // 1e15 fits a 64-bit integer, but its raw value, 1e19, does not.
    EXPECT_VB_ERROR(Currency::fromLong(1000000000000000LL), errOverflow);
    EXPECT_VB_ERROR(Currency::fromLong(1000000) * Currency::fromLong(1000000000), errOverflow);
    EXPECT_NO_THROW(Currency::max() - Currency::fromRaw(1));
}

TEST(Currency, ProductsAndQuotientsRoundHalfEvenExactly) {
    const auto c = [](const char* s) { return Currency::fromInvariant(QString::fromLatin1(s)); };
    // In raw values, 1 * 5000 / 10000 is 0.5 and goes to 0; the next line gives 3 * 5000 / 10000 =
    // 1.5, which goes to 2.
    EXPECT_EQ((c("0.0001") * c("0.5")).raw(), 0);          // 0.00005 -> 0.0000
    EXPECT_EQ((c("0.0003") * c("0.5")).raw(), 2);          // 0.00015 -> 0.0002
    EXPECT_EQ((c("1000") / c("3")).toInvariant(), "333.3333");
    EXPECT_EQ((c("2") / c("3")).toInvariant(), "0.6667");
    EXPECT_EQ((c("-2") / c("3")).toInvariant(), "-0.6667");
    EXPECT_EQ((c("0.0001") / c("2")).raw(), 0);            // tie to even
    EXPECT_EQ((c("0.0003") / c("2")).raw(), 2);
    EXPECT_VB_ERROR(c("1") / c("0"), errDivisionByZero);
}

TEST(Currency, SumsRoundAtEachAddition) {
    // Three thirds of 10 added as currency: each addend was rounded, so the sum shows it.
    Currency sum;
    // Held as 3.3333, so three of them make 9.9999 and not 10.
    const Currency third = Currency::fromDouble(10.0 / 3.0);
    for (int i = 0; i < 3; ++i) sum += third;
    EXPECT_EQ(sum.toInvariant(), "9.9999");
    double binary = 0;
    // 0.1 has no exact binary form and ten of them miss 1.0; as currency it is exactly 1000 raw,
    // and ten make 10000.
    for (int i = 0; i < 10; ++i) binary += 0.1;
    Currency exact;
    for (int i = 0; i < 10; ++i) exact += Currency::fromDouble(0.1);
    EXPECT_NE(binary, 1.0);
    EXPECT_EQ(exact, Currency::fromLong(1));
}

TEST(Currency, InvariantTextRoundTrips) {
    // The last two are the ends of the raw range. The lowest has no positive counterpart, so
    // handling it through its absolute value in 64 signed bits would overflow.
    for (const char* s : {"0", "1", "-1", "12.5", "-0.0001", "922337203685477.5807", "-922337203685477.5808"})
        EXPECT_EQ(Currency::fromInvariant(QString::fromLatin1(s)).toInvariant(), QString::fromLatin1(s));
    EXPECT_EQ(Currency::fromInvariant("1e3").toInvariant(), "1000");
    EXPECT_EQ(Currency::fromInvariant("1.23456").toInvariant(), "1.2346");
    EXPECT_EQ(Currency::fromInvariant("1.23455").toInvariant(), "1.2346");
    EXPECT_EQ(Currency::fromInvariant("1.23445").toInvariant(), "1.2344");
    // 12344.51 ten-thousandths is past the tie, so it goes up, unlike the 12344.5 above.
    EXPECT_EQ(Currency::fromInvariant("1.234451").toInvariant(), "1.2345");
    EXPECT_VB_ERROR(Currency::fromInvariant("abc"), errTypeMismatch);
    EXPECT_VB_ERROR(Currency::fromInvariant(""), errTypeMismatch);
    EXPECT_VB_ERROR(Currency::fromInvariant("922337203685478"), errOverflow);
}
