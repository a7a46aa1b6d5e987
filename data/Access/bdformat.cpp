#include "bdformat.h"
#include "DateTime.h"
#include "Format.h"

namespace vex_Acess {

namespace {

// Text of a value, without the blanks (spaces only) around it.
QString textOf(const VBA::Variant& v) {
    if (v.isNull()) return QString();
    QString s = VBA::CStr(v);
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a) == QLatin1Char(' ')) ++a;
    while (b > a && s.at(b - 1) == QLatin1Char(' ')) --b;
    return s.mid(a, b - a);
}

} // namespace

QString bdformat::BDTrata(const VBA::Variant& valor) const { return textOf(valor); }

QString bdformat::BdTexto(const VBA::Variant& valor) const {
    QString s = textOf(valor);
    s.replace(QLatin1String("'"), QLatin1String("' & Chr(39) & '"));
    s.replace(QLatin1String("|"), QLatin1String("' & Chr(124) & '"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString bdformat::BDNumero(const VBA::Variant& valor) const {
    if (valor.isEmpty() || (valor.isString() && VBA::CStr(valor).isEmpty())) return QStringLiteral("0");
    return VBA::CCur(valor).toInvariant();
}

QString bdformat::BDData(const VBA::Variant& valor, int16_t tipoAcesso) const {
    // Only a date goes between the delimiters: text that is not one is refused rather than
    // written into the statement.
    const QString d = valor.isNull() ? QString() : VBA::Format(VBA::Variant(VBA::CDate(valor)),
                                                                tipoAcesso == 0 ? QStringLiteral("mm/dd/yyyy")
                                                                                : QStringLiteral("yyyy/MM/dd"));
    return tipoAcesso == 0 ? QLatin1Char('#') + d + QLatin1Char('#') : QLatin1Char('\'') + d + QLatin1Char('\'');
}

VBA::Date bdformat::TrataData(const VBA::Variant& valor) const {
    // The date part taken directly, whatever the locale's date order.
    const VBA::Date d = VBA::CDate(valor);
    return VBA::DateSerial(VBA::Year(d), VBA::Month(d), VBA::Day(d));
}

} // namespace vex_Acess
