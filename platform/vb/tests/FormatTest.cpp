/*
 * Checks Format, which turns a value and a pattern into text. In a pattern the comma and the point
 * have fixed meanings, grouping and decimals, while the characters written come from the locale in
 * force; each test therefore sets its own with ScopedLocale before formatting. Number patterns,
 * amounts against equal doubles, and date patterns are covered in turn, the last test repeating a
 * number under English separators.
 */
#include "Format.h"
#include "Locale.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace VBA;

TEST(Format, NumberPatternsUnderThePortugueseProfile) {
    ScopedLocale pt(LocaleProfile::portuguese());
    // Sections split by ";" serve positive, negative and zero values in that order. "#" writes
    // nothing for a missing digit, so 0.5 gives ",50" and 0 under "###" gives empty text, where
    // "0" would write a zero. 999.995 rounds up to 1000.00 and so gains a group separator. Text
    // that reads as a number in the locale is formatted as one; other text comes back unchanged.
    struct Case { Variant value; const char* pattern; const char* expected; } cases[] = {
        {1234.567, "##0.00", "1234,57"},
        {0.5, "##0.00", "0,50"},
        {-3.14159, "##0.00", "-3,14"},
        {1234567.891, "###,##0.00", "1.234.567,89"},
        {12.3, "###,##0.00", "12,30"},
        {1234567.891, "#,###0.00", "1.234.567,89"},
        {999.995, "#,###0.00", "1.000,00"},
        {0.1234, "##0.00%", "12,34%"},
        {0.5, "0%", "50%"},
        {2.5, "0", "3"},                        // Format rounds half away from zero
        {1.005, "0.00", "1,01"},                // as written, not the binary 1.00499...
        {3.33333333, "##0.0000", "3,3333"},
        {1234.5, "###,##0.000", "1.234,500"},
        {7, "#00", "07"},
        {1234567, "###,###,##0.00", "1.234.567,00"},
        {0.5, "####.00", ",50"},
        {0, "###", ""},
        {5, "0.00;(0.00);\"zero\"", "5,00"},
        {-5, "0.00;(0.00);\"zero\"", "(5,00)"},
        {0, "0.00;(0.00);\"zero\"", "zero"},
        {Currency::fromInvariant("1234.5678"), "###,##0.00", "1.234,57"},
        {Variant("12,5"), "##0.00", "12,50"},
        {Variant("abc"), "##0.00", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected)) << c.pattern;
    EXPECT_EQ(Format(Variant::Null(), "##0.00"), "");
}

// Amounts and whole numbers give the digits their decimal value has, as the same value held in
// a Double does, through every kind of section; the pattern of a call does not stay for the next.
TEST(Format, AmountsAndWholeNumbersFormatAsTheirDecimalValue) {
    ScopedLocale pt(LocaleProfile::portuguese());
    const char* patterns[] = {"#,##0.00", "0", "#,##0", "0.0000", "##0.000", "#.", "0.00;(0.00);\"zero\"",
                              "#,##0.00;-#,##0.00;\"-\"", "\"R$ \"#,##0.00\" !\"", "0.00%", "#,##0,", "00000", "#.##"};
    // Raw ten-thousandths chosen around rounding points: 49, 50 and 51 are 0.0049, 0.0050 and
    // 0.0051, on both sides of a tie at two places, and 99995 is 9.9995, which carries into a new
    // digit at three.
    const long long raws[] = {0, 1, -1, 4, 5, 49, 50, 51, 4999, 5000, 5001, -5000, 12345, 99995, -99995, 99994999,
                              123456789012LL, -123456789012LL, 9000000000002500LL, 1237 * 100000LL + 50};
    for (const char* pattern : patterns) {
        const QString pat = QString::fromUtf8(pattern);
        for (long long raw : raws) {
            // These raw values are all below 2^53, so the conversion to double is exact and only
            // the division rounds.
            const double asDouble = double(raw) / 10000;
            EXPECT_EQ(Format(Currency::fromRaw(raw), pat), Format(asDouble, pat)) << pattern << " " << raw;
        }
        // The lowest Long is written as a subtraction because 2147483648 does not fit an int
        // literal.
        for (int whole : {0, 1, -1, 7, 999, 1000, -1000, 1234567, 2147483647, -2147483647 - 1})
            EXPECT_EQ(Format(whole, pat), Format(double(whole), pat)) << pattern << " " << whole;
        EXPECT_EQ(Format(int16_t(-32768), pat), Format(-32768.0, pat)) << pattern;
        EXPECT_EQ(Format(uint8_t(255), pat), Format(255.0, pat)) << pattern;
    }
    EXPECT_EQ(Format(Currency::fromRaw(12345678), "#,##0.00"), "1.234,57");
    EXPECT_EQ(Format(Currency::fromRaw(-12345678), "0.0"), "-1234,6");
    // -0.0040 rounds to zero but keeps its minus sign.
    EXPECT_EQ(Format(Currency::fromRaw(-40), "0.00"), "-0,00");
    EXPECT_EQ(Format(1234567, "#,##0"), "1.234.567");
}

TEST(Format, DatePatterns) {
    ScopedLocale pt(LocaleProfile::portuguese());
    Date d = DateSerial(2024, 3, 5);
    d.serial += TimeSerial(14, 7, 9).serial;
    // "mm" is the month, except after hours, where it is minutes: "HHmmss" gives 140709. "nn" is
    // minutes in its own right. "/" stands for the locale's date separator, so it comes out as "-"
    // here, and AM/PM turns 14 into 02.
    struct Case { const char* pattern; const char* expected; } cases[] = {
        {"dd-mm-yyyy", "05-03-2024"}, {"yyyyMMdd", "20240305"}, {"HHmmss", "140709"},
        {"hh:mm:ss", "14:07:09"}, {"HH:MM:SS", "14:07:09"}, {"hh:nn", "14:07"}, {"yyyy/MM/dd", "2024-03-05"},
        {"mm/dd/yyyy", "03-05-2024"}, {"d mmmm yyyy", "5 março 2024"}, {"dddd", "terça-feira"},
        {"Short Date", "05-03-2024"}, {"hh:nn AM/PM", "02:07 PM"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(Variant(d), QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected)) << c.pattern;
    // Under a date pattern, text is first read as a date in the locale's order.
    EXPECT_EQ(Format(Variant("31-12-2024"), "yyyyMMdd"), "20241231");
}

TEST(Format, EnglishProfileSeparators) {
    ScopedLocale en(LocaleProfile::english());
    EXPECT_EQ(Format(Variant(1234.5), "###,##0.00"), "1,234.50");
    EXPECT_DOUBLE_EQ(CDbl(Variant("1,234.5")), 1234.5);
}
