#pragma once
// Screen size and the locale's separators.
#include <QObject>
#include <QString>
#include <cstdint>

namespace vex_geral {

class Cl_SysInfo : public QObject {
    Q_OBJECT
public:
    explicit Cl_SysInfo(QObject* parent = nullptr) : QObject(parent) {}

    // The primary screen's size in pixels (0 by 0 without a screen).
    Q_INVOKABLE void QualResolucaoEcran(int32_t& Largura, int32_t& Altura) const;
    // The separators of the locale service (the regional settings the suite works under).
    Q_INVOKABLE QString Separador_Milhares() const;
    Q_INVOKABLE QString Separador_Decimal() const;
    // A locale value by the system's locale and value numbers, "" when unknown. Locales: 0,
    // LOCALE_USER_DEFAULT (0x400) and LOCALE_SYSTEM_DEFAULT (0x800) are the locale service's;
    // other identifiers (0x816 Portuguese, 0x409 English (US), ...) the language's own. Values:
    // LOCALE_SDECIMAL 0x0E, LOCALE_STHOUSAND 0x0F, LOCALE_SCURRENCY 0x14, LOCALE_SDATE 0x1D,
    // LOCALE_STIME 0x1E, LOCALE_SSHORTDATE 0x1F, LOCALE_SLONGDATE 0x20, LOCALE_SENGLANGUAGE
    // 0x1001, LOCALE_SENGCOUNTRY 0x1002, LOCALE_SNATIVELANGNAME 0x04, LOCALE_SNATIVECTRYNAME 0x08,
    // LOCALE_SISO639LANGNAME 0x59, LOCALE_SISO3166CTRYNAME 0x5A.
    Q_INVOKABLE QString GetUserLocaleInfo(int32_t dwLocaleID, int32_t dwLCType) const;
};

} // namespace vex_geral
