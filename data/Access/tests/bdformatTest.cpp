/*
 * Checks how bdformat turns a Variant into pieces of SQL text (quoted strings, dot-decimal
 * numbers, date literals) and how it trims text and cuts dates to the day. Convertible inputs are
 * compared with exact outputs, the others with the VB error number they raise. The checks start
 * under the Portuguese profile, with decimal comma and "-" in dates; a ScopedLocale block switches
 * to English until its closing brace, so a check's place decides its locale.
 */
#include "bdformat.h"
#include "Locale.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using VBA::Variant;
using vex_Acess::bdformat;

namespace {

// Whole days plus a fraction of a day: 17:45 adds 17.75/24, about 0.74, to the serial.
VBA::Date dateTime(int y, int m, int d, int hh = 0, int mm = 0) {
    return VBA::Date{VBA::DateSerial(y, m, d).serial + VBA::TimeSerial(hh, mm, 0).serial};
}

TEST(bdformat, Texts) {
    bdformat f;
    // Only spaces are trimmed, so the leading tab stays while the space at the end goes.
    const std::pair<Variant, const char*> trata[] = {
        {Variant(QStringLiteral("  abc  ")), "abc"}, {Variant::Null(), ""}, {Variant(), ""},
        {Variant(QStringLiteral("\tabc ")), "\tabc"}, {Variant(12.5), "12,5"}, {Variant(int16_t(-3)), "-3"},
    };
    for (const auto& [v, expected] : trata) EXPECT_EQ(f.BDTrata(v), QString::fromUtf8(expected)) << expected;

    // A quote or pipe ends the literal and is joined back as Chr(39) or Chr(124). Neighbouring
    // ones leave empty literals between them, so "||" gives three.
    const std::pair<Variant, const char*> texto[] = {
        {Variant::Null(), "''"},
        {Variant(QString()), "''"},
        {Variant(QStringLiteral(" Ana ")), "'Ana'"},
        {Variant(QStringLiteral("O'Neil")), "'O' & Chr(39) & 'Neil'"},
        {Variant(QStringLiteral("a'b|c")), "'a' & Chr(39) & 'b' & Chr(124) & 'c'"},
        {Variant(QStringLiteral("||")), "'' & Chr(124) & '' & Chr(124) & ''"},
        {Variant(QStringLiteral("x'; DELETE FROM t; --")), "'x' & Chr(39) & '; DELETE FROM t; --'"},
        {Variant(2.5), "'2,5'"},
    };
    for (const auto& [v, expected] : texto) EXPECT_EQ(f.BdTexto(v), QString::fromUtf8(expected)) << expected;
}

TEST(bdformat, Numbers) {
    bdformat f;
    // Empty counts as zero, but Null raises error 94 below. At most four decimals remain: 1.23456
    // gives 1.2346.
    const std::pair<Variant, const char*> cases[] = {
        {Variant(), "0"},
        {Variant(QString()), "0"},
        {Variant(0), "0"},
        {Variant(12.5), "12.5"},
        {Variant(QStringLiteral("12,5")), "12.5"},
        {Variant(QStringLiteral("1.234,5")), "1234.5"},
        {Variant(-0.5), "-0.5"},
        {Variant(1.23456), "1.2346"},
        {Variant(VBA::Currency::fromRaw(-1)), "-0.0001"},
        {Variant(900000000000000.0), "900000000000000"},
        {Variant(int32_t(-42)), "-42"},
    };
    for (const auto& [v, expected] : cases) EXPECT_EQ(f.BDNumero(v), QString::fromUtf8(expected)) << expected;
    {
        VBA::ScopedLocale en(VBA::LocaleProfile::english());
        EXPECT_EQ(f.BDNumero(Variant(12.5)), QStringLiteral("12.5"));
    }
    EXPECT_VB_ERROR(f.BDNumero(Variant::Null()), 94);
    EXPECT_VB_ERROR(f.BDNumero(Variant(QStringLiteral("abc"))), 13);
    EXPECT_VB_ERROR(f.BDNumero(Variant(QStringLiteral("1;DROP"))), 13);
    EXPECT_VB_ERROR(f.BDNumero(Variant(1e16)), 6);
}

TEST(bdformat, Dates) {
    bdformat f;
    const Variant last = Variant(dateTime(2011, 12, 31, 17, 45));
    // Portuguese profile: date separator "-".
    EXPECT_EQ(f.BDData(last, 0), QStringLiteral("#12-31-2011#"));
    EXPECT_EQ(f.BDData(last, 1), QStringLiteral("'2011-12-31'"));
    // Text is read day first, so 5 February comes out month first as 02-05.
    EXPECT_EQ(f.BDData(Variant(QStringLiteral("05-02-2011")), 0), QStringLiteral("#02-05-2011#"));
    EXPECT_EQ(f.BDData(Variant::Null(), 0), QStringLiteral("##"));
    EXPECT_EQ(f.BDData(Variant::Null(), 2), QStringLiteral("''"));
    EXPECT_VB_ERROR(f.BDData(Variant(QStringLiteral("x'; DELETE FROM t")), 1), 13);
    {
        VBA::ScopedLocale en(VBA::LocaleProfile::english());
        // The separator follows the locale, while the order of the parts stays the same.
        EXPECT_EQ(f.BDData(last, 0), QStringLiteral("#12/31/2011#"));
        EXPECT_EQ(f.BDData(last, 1), QStringLiteral("'2011/12/31'"));
    }

    EXPECT_EQ(f.TrataData(last), VBA::DateSerial(2011, 12, 31));
    EXPECT_EQ(f.TrataData(Variant(QStringLiteral("31-12-2011 10:30"))), VBA::DateSerial(2011, 12, 31));
    {
        // A day that could be a month stays the day whatever the date order.
        VBA::ScopedLocale en(VBA::LocaleProfile::english());
        EXPECT_EQ(f.TrataData(Variant(dateTime(2011, 2, 5, 8))), VBA::DateSerial(2011, 2, 5));
    }
    EXPECT_VB_ERROR(f.TrataData(Variant::Null()), 94);
    EXPECT_VB_ERROR(f.TrataData(Variant(QStringLiteral("abc"))), 13);
}

} // namespace
