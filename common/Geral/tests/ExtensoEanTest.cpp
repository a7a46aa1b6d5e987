/*
 * Checks two conversions by tables of input and exact output: an amount of money into Portuguese
 * words, and a code into its 13-character EAN form with the check digit. Amounts are given as
 * decimal text and read into Currency, so no binary fraction disturbs the rounding cases. The
 * words are compared character by character, blanks and commas included.
 */
#include "Cl_ean13.h"
#include "TestSupport.h"
#include "cl_Extenso.h"
#include <gtest/gtest.h>

using namespace vex_geral;

namespace {

// valor is decimal text with a point, whatever the locale; words is UTF-8 because of the accents,
// hence the two different conversions in the loop.
struct Amount { const char* valor; const char* words; };

// Singular or plural follows the whole number of euros, not its last group: 1 gives "Euro", 1001
// gives "Euros". Cents are left out when they round to zero, and euros when there are none, as in
// 0.01.
TEST(Extenso, AmountsInWords) {
    const Amount cases[] = {
        {"0", ""},
        {"1", "Um Euro"},
        {"2", "Dois Euros"},
        {"9", "Nove Euros"},
        {"10", "Dez Euros"},
        {"11", "Onze Euros"},
        {"14", "Quatorze Euros"},
        {"15", "Quinze Euros"},
        {"16", "Dezesseis Euros"},
        {"19", "Dezenove Euros"},
        {"20", "Vinte Euros"},
        {"21", "Vinte e Um Euros"},
        {"29", "Vinte e Nove Euros"},
        {"30", "Trinta Euros"},
        {"50", "Cinquenta Euros"},
        {"90", "Noventa Euros"},
        {"99", "Noventa e Nove Euros"},
        {"100", "Cento Euros"},
        {"101", "Cento e Um Euros"},
        {"110", "Cento e Dez Euros"},
        {"116", "Cento e Dezesseis Euros"},
        {"119", "Cento e Dezenove Euros"},
        {"120", "Cento e Vinte Euros"},
        {"199", "Cento e Noventa e Nove Euros"},
        {"200", "Duzentos Euros"},
        {"500", "Quinhentos Euros"},
        {"999", "Novecentos e Noventa e Nove Euros"},
        {"1000", "Mil,  Euros"},
        {"1001", "Mil, Um Euros"},
        {"1100", "Mil, Cento Euros"},
        {"2000", "Dois Mil,  Euros"},
        {"21000", "Vinte e Um Mil,  Euros"},
        {"999999", "Novecentos e Noventa e Nove Mil, Novecentos e Noventa e Nove Euros"},
        {"1000000", "Um Milhão,  Euros"},
        {"1000001", "Um Milhão, Um Euros"},
        {"1001000", "Um Milhão, Mil,  Euros"},
        {"2001000", "Dois Milhões, Mil,  Euros"},
        {"21000000", "Vinte e Um Milhões,  Euros"},
        {"0.01", "Um Cêntimo"},
        {"0.02", "Dois Cêntimos"},
        {"0.5", "Cinquenta Cêntimos"},
        {"1.01", "Um Euro e Um Cêntimo"},
        {"3.25", "Três Euros e Vinte e Cinco Cêntimos"},
        {"21.1", "Vinte e Um Euros e Dez Cêntimos"},
        {"123.45", "Cento e Vinte e Três Euros e Quarenta e Cinco Cêntimos"},
        {"999999999.99", "Novecentos e Noventa e Nove Milhões, Novecentos e Noventa e Nove Mil, "
                         "Novecentos e Noventa e Nove Euros e Noventa e Nove Cêntimos"},
        // Cents rounded half to even, 100 of them making a euro.
        {"0.999", "Um Euro"},
        {"5.004", "Cinco Euros"},
        {"5.005", "Cinco Euros"},
        {"5.015", "Cinco Euros e Dois Cêntimos"},
        {"5.0051", "Cinco Euros e Um Cêntimo"},
        {"1.995", "Dois Euros"},
    };
    // One object serves the whole table, so words left over from one amount would show up in the
    // next.
    cl_Extenso e;
    for (const Amount& c : cases)
        EXPECT_EQ(e.Extenso(VBA::Currency::fromInvariant(QString::fromLatin1(c.valor))), QString::fromUtf8(c.words))
            << c.valor;
}

TEST(Extenso, OutOfRange) {
    cl_Extenso e;
    EXPECT_VB_ERROR(e.Extenso(VBA::Currency::fromInvariant("1000000000")), 6);
    // The limit applies after rounding: 99.5 cents round to the even 100, which makes 1000000000
    // and so error 6 (overflow), just like the line above.
    EXPECT_VB_ERROR(e.Extenso(VBA::Currency::fromInvariant("999999999.995")), 6);
    EXPECT_VB_ERROR(e.Extenso(VBA::Currency::fromInvariant("123456789012")), 6);
    EXPECT_VB_ERROR(e.Extenso(VBA::Currency::fromInvariant("-1")), 5);
    // The sign is tested before rounding. -0.0001 is the smallest step of Currency and would round
    // to zero, yet it gives error 5 (invalid procedure call).
    EXPECT_VB_ERROR(e.Extenso(VBA::Currency::fromInvariant("-0.0001")), 5);
}

// The first 12 characters are weighted 1, 3, 1, 3 and so on from the left, and the check digit
// fills the sum up to a multiple of ten. 400638133393 sums to 89, so the digit is 1. Characters
// after the twelfth are ignored, which is why a wrong digit is replaced.
TEST(Ean13, CheckDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"400638133393", "4006381333931"},     // the standard's example
        {"4006381333931", "4006381333931"},    // a correct code comes back unchanged
        {"4006381333939", "4006381333931"},    // a wrong check digit is replaced
        {"590123412345", "5901234123457"},
        {"000000000000", "0000000000000"},     // a sum that is a multiple of ten
        {"40063813339312345", "4006381333931"},
        {"12345", "12345       3"},            // 1+6+3+12+5 = 27
        {"100000000003", "1000000000030"},     // 1 + 3*3 = 10
        {"", "            0"},
        {"4A0638133393", "4A06381333931"},     // a letter counts as 0 and stays
        {"-00638133393", "-006381333935"},
        {"4006 8133393", "4006 81333934"},
    };
    Cl_ean13 ean;
    for (const auto& [in, out] : cases) {
        const QString got = ean.Cod_ean13(QString::fromLatin1(in));
        EXPECT_EQ(got, QString::fromLatin1(out)) << in;
        // The length holds for short input as well: blanks fill it up to 12 characters before the
        // digit, so "12345" gets seven of them.
        EXPECT_EQ(got.size(), 13);
    }
}

} // namespace
