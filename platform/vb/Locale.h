#pragma once
// The locale service: separators, date order and Boolean texts as the regional settings give
// them. Tests pin the Portuguese profile (decimal ",", grouping ".", dates dd-mm-yyyy).
#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace VBA {

struct LocaleProfile {
    enum class DateOrder { DMY, MDY, YMD };
    QString name;
    QChar decimal = '.';
    QChar grouping = ',';
    QChar dateSeparator = '/';
    DateOrder dateOrder = DateOrder::MDY;
    QChar timeSeparator = ':';
    QString currencySymbol = "$";
    bool currencySymbolAfter = false;
    int currencyDigits = 2;
    QString trueText = "True";
    QString falseText = "False";
    // Names of the months (January first) and days (Sunday first), and the Long Date in the
    // format letters ("dddd, d \"de\" mmmm \"de\" yyyy" in Portuguese). Empty names: English.
    QStringList monthNames;
    QStringList dayNames;
    QString longDatePattern = QStringLiteral("dddd, mmmm d, yyyy");

    static LocaleProfile portuguese();
    static LocaleProfile english();
    // The user's regional settings (Qt's system locale), or those of any Qt locale: numeric
    // date order and a separator that dates are read back with, in every locale.
    static LocaleProfile fromSystem();
    static LocaleProfile fromLocale(const QLocale& locale);

    // The short date pattern in Qt's letters: "dd-MM-yyyy" (Portuguese), "M/d/yyyy" (English).
    QString shortDatePattern() const;
};

class Locale {
public:
    static const LocaleProfile& current();
    static void set(const LocaleProfile& profile);

    // Number text as CDbl/CCur read it under the current profile: grouping separators allowed
    // between digits, one decimal separator, optional sign (leading or trailing), blanks around,
    // parentheses for negative, exponent, currency symbol. Nothing when it is not a number.
    static std::optional<double> parseDouble(const QString& text);
    static std::optional<class Currency> parseCurrency(const QString& text);
    // Date text under the profile's order ("31-12-2024", "31/12/2024 10:05", ISO "2024-12-31").
    static std::optional<struct Date> parseDate(const QString& text);
    // Shortest round-trip text of a double with the profile's decimal separator (as CStr does).
    static QString formatDouble(double v);
};

// Pins a profile for the life of the object (tests).
class ScopedLocale {
public:
    explicit ScopedLocale(const LocaleProfile& p) : m_saved(Locale::current()) { Locale::set(p); }
    ~ScopedLocale() { Locale::set(m_saved); }
private:
    LocaleProfile m_saved;
};

} // namespace VBA
