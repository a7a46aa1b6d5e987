/*
 * Reports the screen size and regional settings. GetUserLocaleInfo has two sources: for the
 * default locale ids it asks the current VBA::Locale profile first and the system QLocale for what
 * the profile does not cover, while other ids go through the fixed table in localeOf. The two
 * Separador methods are shortcuts into the default branch.
 */
#include "Cl_SysInfo.h"
#include "Locale.h"
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <optional>

namespace vex_geral {

namespace {

// These are the Windows LCTYPE numbers. Callers pass them as plain integers, so the values must
// stay as they are.
enum : int32_t {
    LOCALE_SNATIVELANGNAME = 0x04, LOCALE_SNATIVECTRYNAME = 0x08, LOCALE_SDECIMAL = 0x0E,
    LOCALE_STHOUSAND = 0x0F, LOCALE_SCURRENCY = 0x14, LOCALE_SDATE = 0x1D, LOCALE_STIME = 0x1E,
    LOCALE_SSHORTDATE = 0x1F, LOCALE_SLONGDATE = 0x20, LOCALE_SISO639LANGNAME = 0x59,
    LOCALE_SISO3166CTRYNAME = 0x5A, LOCALE_SENGLANGUAGE = 0x1001, LOCALE_SENGCOUNTRY = 0x1002,
};

// Maps a Windows language id to its Qt locale; an id outside the table gives nullopt, which
// GetUserLocaleInfo turns into an empty string.
std::optional<QLocale> localeOf(int32_t lcid) {
    switch (lcid & 0xFFFF) {
    case 0x0816: return QLocale(QLocale::Portuguese, QLocale::Portugal);
    case 0x0416: return QLocale(QLocale::Portuguese, QLocale::Brazil);
    case 0x0409: return QLocale(QLocale::English, QLocale::UnitedStates);
    case 0x0809: return QLocale(QLocale::English, QLocale::UnitedKingdom);
    case 0x0C0A: return QLocale(QLocale::Spanish, QLocale::Spain);
    case 0x040C: return QLocale(QLocale::French, QLocale::France);
    case 0x0407: return QLocale(QLocale::German, QLocale::Germany);
    case 0x0410: return QLocale(QLocale::Italian, QLocale::Italy);
    default: return std::nullopt;
    }
}

} // namespace

void Cl_SysInfo::QualResolucaoEcran(int32_t& Largura, int32_t& Altura) const {
    // Without a QGuiApplication, as in a console program, or without a screen, both results are 0.
    // The size is in device-independent pixels, so a scaled display reports less than its physical
    // resolution.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen() : nullptr;
    const QSize size = screen ? screen->size() : QSize(0, 0);
    Largura = size.width();
    Altura = size.height();
}

QString Cl_SysInfo::Separador_Milhares() const { return GetUserLocaleInfo(0x0800, LOCALE_STHOUSAND); }
QString Cl_SysInfo::Separador_Decimal() const { return GetUserLocaleInfo(0x0800, LOCALE_SDECIMAL); }

QString Cl_SysInfo::GetUserLocaleInfo(int32_t dwLocaleID, int32_t dwLCType) const {
    // Only the low 16 bits name the language; the rest selects a sort order. 0x10407 is thus
    // treated as 0x0407, German.
    const int32_t lcid = dwLocaleID & 0xFFFF;
    std::optional<QLocale> locale;
    // Neutral, user default and system default all mean the current profile here.
    if (lcid == 0 || lcid == 0x0400 || lcid == 0x0800) {
        const VBA::LocaleProfile& p = VBA::Locale::current();
        switch (dwLCType) {
        case LOCALE_SDECIMAL: return QString(p.decimal);
        case LOCALE_STHOUSAND: return QString(p.grouping);
        case LOCALE_SDATE: return QString(p.dateSeparator);
        case LOCALE_STIME: return QString(p.timeSeparator);
        case LOCALE_SCURRENCY: return p.currencySymbol;
        case LOCALE_SSHORTDATE: return p.shortDatePattern();
        // Long date, language and country names are not taken from the profile, so they continue
        // to the second switch with the system locale.
        default: locale = QLocale::system(); break;
        }
    } else {
        locale = localeOf(lcid);
        if (!locale) return QString();
    }
    const QLocale& l = *locale;
    // Takes the first character that is not a letter as the separator: "dd/MM/yyyy" gives "/" and
    // "HH:mm" gives ":". A pattern of letters alone gives an empty string.
    const auto separatorIn = [](const QString& pattern) {
        for (QChar c : pattern) if (!c.isLetter()) return QString(c);
        return QString();
    };
    switch (dwLCType) {
    case LOCALE_SDECIMAL: return l.decimalPoint();
    case LOCALE_STHOUSAND: return l.groupSeparator();
    case LOCALE_SCURRENCY: return l.currencySymbol();
    case LOCALE_SDATE: return separatorIn(l.dateFormat(QLocale::ShortFormat));
    case LOCALE_STIME: return separatorIn(l.timeFormat(QLocale::ShortFormat));
    case LOCALE_SSHORTDATE: return l.dateFormat(QLocale::ShortFormat);
    case LOCALE_SLONGDATE: return l.dateFormat(QLocale::LongFormat);
    // Qt returns these two names in English, whereas the native pair below uses the locale's own
    // language: "German" against "Deutsch".
    case LOCALE_SENGLANGUAGE: return QLocale::languageToString(l.language());
    case LOCALE_SENGCOUNTRY: return QLocale::territoryToString(l.territory());
    case LOCALE_SNATIVELANGNAME: return l.nativeLanguageName();
    case LOCALE_SNATIVECTRYNAME: return l.nativeTerritoryName();
    // The locale name has the form language_TERRITORY, so "pt_PT" gives "pt" here and "PT" in the
    // next case.
    case LOCALE_SISO639LANGNAME: return l.name().section(QLatin1Char('_'), 0, 0);
    case LOCALE_SISO3166CTRYNAME: return l.name().section(QLatin1Char('_'), 1, 1);
    default: return QString();
    }
}

} // namespace vex_geral
