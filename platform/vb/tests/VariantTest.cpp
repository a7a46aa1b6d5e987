/*
 * Checks Variant, a value that carries its own type, with the conversions, operators and
 * comparisons that work on it. Conversions to whole numbers round ties to even before they check
 * the range, and a value that cannot be converted raises a numbered error. The operators choose
 * their result type from the operands and mostly let Null pass through. Tests whose results depend
 * on separators or local words set the Portuguese profile first.
 */
#include "Locale.h"
#include "Variant.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace VBA;

TEST(Variant, IntegerConversionsRoundHalfEven) {
    // -32768.5 is a tie that goes to the even -32768, the lowest Integer, so it converts without
    // overflow.
    struct Case { double in; int expected; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3},
        {32767.4, 32767}, {-32768.5, -32768},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CInt(Variant(c.in)), c.expected) << c.in;
        EXPECT_EQ(CLng(Variant(c.in)), c.expected) << c.in;
    }
    EXPECT_EQ(CInt(Variant(Currency::fromInvariant("2.5"))), 2);
    EXPECT_EQ(CInt(Variant(Currency::fromInvariant("3.5"))), 4);
    EXPECT_EQ(RoundHalfEven(2.675, 2), 2.68);   // as written, not the binary 2.67499...
    EXPECT_EQ(RoundHalfEven(2.665, 2), 2.66);
}

// Ties are decided on the value as written (its shortest decimal text), to any place, also to
// the tens and hundreds.
TEST(Variant, RoundHalfEvenOnTheShortestText) {
    // A negative place count rounds to the left of the point: 1250 to -2 is 12.5 hundreds, a tie
    // that goes to 12 and gives 1200, while 1251 is past the tie and gives 1300. 950 to -3 is 0.95
    // thousands and gives 1000. 0.000125 to 5 places is 12.5 units and goes to 12.
    const struct { double in; int places; double expected; } cases[] = {
        {2.675, 2, 2.68},      {2.665, 2, 2.66},     {-2.675, 2, -2.68},  {9.995, 2, 10.0},   {0.125, 2, 0.12},
        {0.135, 2, 0.14},      {0.5, 0, 0.0},        {0.7, 0, 1.0},       {99.5, 0, 100.0},   {1.0000001, 3, 1.0},
        {0.000125, 5, 0.00012}, {0.0004, 2, 0.0},    {1e-310, 2, 0.0},    {123.456, 5, 123.456},
        {1250, -2, 1200},      {1350, -2, 1400},     {1251, -2, 1300},    {-1250, -2, -1200}, {45, -1, 40},
        {55, -1, 60},          {49, -2, 0},          {950, -3, 1000},     {1.2345e20, -18, 1.23e20},
        {1e22, -5, 1e22},      {1234.5678, 2, 1234.57},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in, c.places), c.expected) << c.in << " to " << c.places;
    // The sign bit is read directly because -0.0 == 0.0 would pass with either sign.
    EXPECT_TRUE(std::signbit(RoundHalfEven(-0.5, 0)));
    EXPECT_TRUE(std::isnan(RoundHalfEven(std::nan(""), 2)));
    EXPECT_EQ(RoundHalfEven(-INFINITY, 2), -INFINITY);
}

TEST(Variant, OverflowAtTheEdgesOfIntegerAndLong) {
    EXPECT_EQ(CInt(Variant(32767.0)), 32767);
    EXPECT_VB_ERROR(CInt(Variant(32767.5)), errOverflow);     // rounds to 32768
    // Goes to -32769, one below the range, while -32768.5 just below is a tie that stays inside.
    EXPECT_VB_ERROR(CInt(Variant(-32768.6)), errOverflow);
    EXPECT_EQ(CInt(Variant(-32768.5)), -32768);
    EXPECT_EQ(CLng(Variant(2147483647.0)), 2147483647);
    EXPECT_VB_ERROR(CLng(Variant(2147483647.5)), errOverflow);
    EXPECT_VB_ERROR(CLng(Variant(-2147483649.0)), errOverflow);
    EXPECT_VB_ERROR(CByte(Variant(256)), errOverflow);
    EXPECT_VB_ERROR(CByte(Variant(-1)), errOverflow);
    // The constructor itself raises: a whole number too large for Long is not quietly turned into
    // a Double.
    EXPECT_VB_ERROR(Variant(3000000000LL), errOverflow);
}

TEST(Variant, TextToNumberUnderThePortugueseProfile) {
    ScopedLocale pt(LocaleProfile::portuguese());
    // The point only groups thousands here, so "1.234.567" is a number and "1.5" is not. A minus
    // may trail, and parentheses also mean negative. The value of a failing case is not used.
    struct Case { const char* text; bool ok; double value; } cases[] = {
        {"1.234,50", true, 1234.5}, {"-0,5", true, -0.5}, {"1,2,3", false, 0}, {"", false, 0}, {"abc", false, 0},
        {" 12 ", true, 12}, {"1.234.567", true, 1234567}, {"12-", true, -12}, {"(3,5)", true, -3.5},
        {"1,5E3", true, 1500}, {"1.5", false, 0}, {"€ 2,5", true, 2.5}, {"2,", true, 2}, {",5", true, 0.5}, {"-", false, 0},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(CDbl(Variant(t)), c.value) << c.text;
            EXPECT_TRUE(IsNumeric(Variant(t))) << c.text;
        } else {
            EXPECT_VB_ERROR(CDbl(Variant(t)), errTypeMismatch);
            EXPECT_VB_ERROR(CCur(Variant(t)), errTypeMismatch);
            EXPECT_FALSE(IsNumeric(Variant(t))) << c.text;
        }
    }
    // This is 12345678.5 ten-thousandths, a tie that goes to the even 12345678.
    EXPECT_EQ(CCur(Variant("1.234,56785")).toInvariant(), "1234.5678");
    EXPECT_EQ(CStr(Variant(1234.5)), "1234,5");
    EXPECT_EQ(CStr(Variant(Currency::fromInvariant("-0.25"))), "-0,25");
}

TEST(Variant, NullPropagatesAndRaisesWhereTheRuntimeDoes) {
    const Variant n = Variant::Null();
    EXPECT_TRUE(Add(n, Variant(1)).isNull());
    EXPECT_TRUE(Mul(Variant(2.5), n).isNull());
    EXPECT_TRUE(Div(n, Variant(0)).isNull());     // Null wins over division by zero
    EXPECT_TRUE(Compare(n, n).isNull());
    // Equals answers with a plain bool, so Null against Null is false there, while Compare can
    // return Null itself.
    EXPECT_FALSE(Equals(n, n));
    EXPECT_TRUE(Concat(n, n).isNull());
    // Joining counts a single Null as empty text; only two Nulls give Null.
    EXPECT_EQ(CStr(Concat(n, Variant("a"))), "a");
    EXPECT_EQ(CStr(Concat(Variant(1), Variant(2))), "12");
    EXPECT_VB_ERROR(CStr(n), errInvalidUseOfNull);
    EXPECT_VB_ERROR(CDbl(n), errInvalidUseOfNull);
    EXPECT_VB_ERROR(CBool(n), errInvalidUseOfNull);
    // An empty Variant is not Null: it converts to "" or 0 where Null raises.
    EXPECT_EQ(CStr(Variant()), "");
    EXPECT_EQ(CDbl(Variant()), 0.0);
}

TEST(Variant, ArithmeticFollowsTheRuntimeRules) {
    // "+" joins texts, adds numbers, and reads numeric text
    EXPECT_EQ(Add(Variant("1"), Variant("2")), Variant("12"));
    // One numeric operand is enough to make "+" add, with the text read as a Double; two texts are
    // joined.
    EXPECT_EQ(Add(Variant("1"), Variant(2)), Variant(3.0));
    EXPECT_VB_ERROR(Add(Variant("x"), Variant(2)), errTypeMismatch);
    // Integer overflow promotes inside a Variant
    EXPECT_EQ(Add(Variant(int16_t(32767)), Variant(int16_t(1))), Variant(32768));
    // A sum that fits stays Integer; only one that overflows is widened.
    EXPECT_EQ(Add(Variant(int16_t(1)), Variant(int16_t(1))).varType(), vbInteger);
    EXPECT_EQ(Mul(Variant(Currency::fromLong(2)), Variant(Currency::fromInvariant("0.5"))).varType(), vbCurrency);
    EXPECT_EQ(Div(Variant(1), Variant(4)), Variant(0.25));
    EXPECT_VB_ERROR(Div(Variant(1), Variant(0)), errDivisionByZero);
    // Zero over zero raises overflow, not division by zero; the error depends on the dividend.
    EXPECT_VB_ERROR(Div(Variant(0), Variant(0)), errOverflow);
    EXPECT_VB_ERROR(IntDiv(Variant(1), Variant(0)), errDivisionByZero);
    // 3.5 is cut to 3, not rounded to 4, and the result keeps the operands' type.
    EXPECT_EQ(IntDiv(Variant(int16_t(7)), Variant(int16_t(2))), Variant(int16_t(3)));
    EXPECT_EQ(IntDiv(Variant(7), Variant(2)), Variant(3));
    EXPECT_EQ(Mod(Variant(7.5), Variant(int16_t(2))), Variant(0));   // 7.5 rounds to 8; Double operands give Long
    EXPECT_EQ(Add(Variant(Date{1.0}), Variant(1)).varType(), vbDate);
}

TEST(Variant, ComparisonAndTypes) {
    // As text, "2" would sort after "10" and give 1.
    EXPECT_EQ(CInt(Compare(Variant(2), Variant("10"))), -1);     // numeric text compares as a number
    EXPECT_EQ(CInt(Compare(Variant("b"), Variant("B"))), 1);
    // The third argument makes the comparison ignore case; without it "b" (98) sorts after "B"
    // (66) by character code.
    EXPECT_EQ(CInt(Compare(Variant("b"), Variant("B"), true)), 0);
    EXPECT_EQ(CInt(Compare(Variant(5), Variant("x"))), -1);      // a number sorts before text
    EXPECT_EQ(VarType(Variant(QByteArray("ab"))), vbArray | vbByte);
    EXPECT_EQ(TypeName(Variant(int16_t(1))), "Integer");
    EXPECT_EQ(TypeName(Variant::Nothing()), "Nothing");
    auto obj = std::make_shared<QString>("x");
    EXPECT_EQ(Variant::fromObject(obj).object<QString>(), obj);
    // Asking for a type other than the stored one gives a null pointer, not an error.
    EXPECT_EQ(Variant::fromObject(obj).object<int>(), nullptr);
}

TEST(Variant, BooleanAndDateConversions) {
    ScopedLocale pt(LocaleProfile::portuguese());
    // The profile's own word and the English one are both read as True.
    EXPECT_TRUE(CBool(Variant("Verdadeiro")));
    EXPECT_TRUE(CBool(Variant("true")));
    EXPECT_FALSE(CBool(Variant("0")));
    EXPECT_VB_ERROR(CBool(Variant("talvez")), errTypeMismatch);
    EXPECT_EQ(CInt(Variant(true)), -1);
    EXPECT_EQ(DisplayText(Variant(true)), "Verdadeiro");
    const Date d = CDate(Variant("31-12-2024"));
    EXPECT_EQ(Year(d), 2024);
    EXPECT_EQ(Month(d), 12);
    EXPECT_EQ(Day(d), 31);
    // Year-first text is read as such although the profile puts the day first.
    EXPECT_EQ(CDate(Variant("2024-01-02")).serial, DateSerial(2024, 1, 2).serial);
    EXPECT_EQ(CStr(Variant(DateSerial(2024, 3, 5))), "05-03-2024");
    // A day that does not exist is refused here, whereas DateSerial rolls such days into the next
    // month.
    EXPECT_VB_ERROR(CDate(Variant("31-02-2024")), errTypeMismatch);
    // Val reads as much of the start as makes a number and gives 0 when there is none, without
    // raising. It takes the point as decimal sign even under this profile, and skips blanks
    // between digits, so "1 2 3" is 123.
    EXPECT_EQ(Val("  12.5abc"), 12.5);
    EXPECT_EQ(Val("1 2 3"), 123.0);
    EXPECT_EQ(Val("&HFF"), 255.0);
    EXPECT_EQ(Val("abc"), 0.0);
    // Whole numbers, short and long, signed and not.
    EXPECT_EQ(Val("12"), 12.0);
    EXPECT_EQ(Val("+007x"), 7.0);
    EXPECT_EQ(Val("-42"), -42.0);
    EXPECT_TRUE(std::signbit(Val("-0")));
    EXPECT_EQ(Val("-"), 0.0);
    EXPECT_EQ(Val("999999999999999"), 999999999999999.0);
    // Twenty digits, more than a signed 64-bit integer can hold, so the value must not be gathered
    // in one.
    EXPECT_EQ(Val("12345678901234567890"), 12345678901234567890.0);
    EXPECT_EQ(Val("12e3"), 12000.0);
}
