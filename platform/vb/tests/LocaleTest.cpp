#include "DateTime.h"
#include "Format.h"
#include "Locale.h"
#include "TestSupport.h"
#include "Variant.h"
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

using namespace VBA;

namespace {

// The profiles of the user's settings for a few locales (Qt's own locale data: no system
// locale needs to be installed), and what their dates look like.
struct LocaleCase { const char* name; const char* shortDate; QChar decimal; const char* longDate; };
const LocaleCase kLocales[] = {
    {"pt_PT", "05-12-2026", ',', "sábado, 5 de dezembro de 2026"},
    {"C", "05/12/2026", '.', "Saturday, 5 December 2026"},       // "d MMM yyyy": the month as a name, so "/"
    {"en_US", "12/05/2026", '.', "Saturday, December 5, 2026"},
    {"de_DE", "05.12.2026", ',', "Samstag, 5. Dezember 2026"},
};

TEST(Locale, EveryLocaleGivesAReadableDateSeparatorAndOrder) {
    for (const LocaleCase& c : kLocales) {
        const LocaleProfile p = LocaleProfile::fromLocale(QLocale(QString::fromLatin1(c.name)));
        EXPECT_TRUE(QStringLiteral("/-.").contains(p.dateSeparator)) << c.name;
        EXPECT_EQ(p.decimal, c.decimal) << c.name;
        EXPECT_NE(p.grouping, p.decimal) << c.name;
        ScopedLocale scoped(p);
        EXPECT_EQ(Format(Variant(DateSerial(2026, 12, 5)), QStringLiteral("Short Date")), QString::fromLatin1(c.shortDate)) << c.name;
        // The Long Date in the locale's own form and words, never one language's words in
        // another's form.
        EXPECT_EQ(Format(Variant(DateSerial(2026, 12, 5)), QStringLiteral("Long Date")), QString::fromUtf8(c.longDate)) << c.name;
        EXPECT_EQ(Format(Variant(DateSerial(2026, 12, 5)), QStringLiteral("dddddd")), QString::fromUtf8(c.longDate)) << c.name;
    }
    // The C locale of a fresh machine, as the system gives it.
    EXPECT_EQ(LocaleProfile::fromLocale(QLocale::c()).dateSeparator, QChar('/'));
}

// Group separators are read only where the locale's grouping puts them: a text with them
// elsewhere is no number, never another number.
TEST(Locale, GroupSeparatorsOnlyWhereTheGroupingPutsThem) {
    struct Case { const char* locale; const char* text; std::optional<double> value; };
    const Case cases[] = {
        {"pt_PT", "2,5", 2.5}, {"pt_PT", "1.234,5", 1234.5}, {"pt_PT", "12.345.678", 12345678}, {"pt_PT", "2.5", {}},
        {"pt_PT", "1.23", {}}, {"pt_PT", "1234.567", {}}, {"pt_PT", "1.2345", {}}, {"pt_PT", "1.234.56", {}},
        {"pt_PT", "1.234e2", 123400}, {"pt_PT", "0.500", 500},
        {"C", "2.5", 2.5}, {"C", "2,5", {}}, {"C", "2,500", 2500}, {"C", "1,234.5", 1234.5}, {"C", "25,00", {}},
        {"C", "1,2345", {}}, {"C", "12,34,567", {}}, {"C", "-1,000,000.25", -1000000.25}, {"C", "(2,5)", {}},
    };
    for (const Case& c : cases) {
        ScopedLocale scoped(LocaleProfile::fromLocale(QLocale(QString::fromLatin1(c.locale))));
        const QString text = QString::fromUtf8(c.text);
        const std::optional<double> read = Locale::parseDouble(text);
        EXPECT_EQ(read, c.value) << c.locale << " " << c.text;
        EXPECT_EQ(Locale::parseCurrency(text).has_value(), c.value.has_value()) << c.locale << " " << c.text;
        if (!c.value) EXPECT_VB_ERROR(CCur(Variant(text)), errTypeMismatch);
    }
}

// What Format and CStr write, CDate and CDbl read back, in every locale.
TEST(Locale, FormatAndCDateRoundTripInEveryLocale) {
    const Date dates[] = {DateSerial(2026, 12, 17), DateSerial(2026, 12, 5), DateSerial(2000, 1, 2),
                          Date{DateSerial(1999, 3, 4).serial + TimeSerial(10, 5, 30).serial}};
    const double numbers[] = {1234567.891, -0.5, 17.25, 1e-7, 3};
    for (const LocaleCase& c : kLocales) {
        ScopedLocale scoped(LocaleProfile::fromLocale(QLocale(QString::fromLatin1(c.name))));
        for (const Date& d : dates) {
            const Variant v(d);
            const double day = std::trunc(d.serial);
            for (const char* pattern : {"Short Date", "General Date", "Medium Date"}) {
                const QString text = Format(v, QString::fromLatin1(pattern));
                EXPECT_TRUE(IsDate(Variant(text))) << c.name << " " << pattern << ": " << text.toStdString();
                const bool withTime = QString::fromLatin1(pattern) == QLatin1String("General Date");
                EXPECT_DOUBLE_EQ(CDate(Variant(text)).serial, withTime ? d.serial : day)
                    << c.name << " " << pattern << ": " << text.toStdString();
            }
            const QString text = CStr(v);
            EXPECT_NEAR(CDate(Variant(text)).serial, d.serial, 1e-9) << c.name << ": " << text.toStdString();
        }
        for (double n : numbers) {
            EXPECT_DOUBLE_EQ(CDbl(Variant(CStr(Variant(n)))), n) << c.name;
            const QString grouped = Format(Variant(n), QStringLiteral("#,##0.00"));
            EXPECT_DOUBLE_EQ(CDbl(Variant(grouped)), RoundHalfEven(n, 2)) << c.name << ": " << grouped.toStdString();
        }
    }
}

} // namespace

// Test programs find the source tree and their fixtures without the variables the test command
// gives them, from whatever folder they run in.
TEST(TestSupport, FixturesAreFoundFromAnyFolder) {
    const QByteArray data = qgetenv("VELTRIX_TEST_DATA"), source = qgetenv("VELTRIX_SOURCE_DIR");
    qunsetenv("VELTRIX_TEST_DATA");
    qunsetenv("VELTRIX_SOURCE_DIR");
    EXPECT_TRUE(QDir::isAbsolutePath(TestSupport::dataDir())) << TestSupport::dataDir().toStdString();
    EXPECT_TRUE(TestSupport::dataDir().endsWith(QStringLiteral("platform/vb/tests/data")));
    EXPECT_TRUE(QFileInfo(TestSupport::sourceDir() + QStringLiteral("/platform/vb/Locale.cpp")).isFile());
    if (!data.isNull()) qputenv("VELTRIX_TEST_DATA", data);
    if (!source.isNull()) qputenv("VELTRIX_SOURCE_DIR", source);
}
