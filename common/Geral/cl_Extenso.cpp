/*
 * Turns a currency value into words in three stages: Extenso rounds it to whole cents and splits
 * the euros into groups of three digits, ExtensoGrupo words each group, and ExtensoMoeda mends the
 * joined text and adds the currency and cents. The groups are joined from the lowest up, each
 * higher one put in front.
 */
#include "cl_Extenso.h"
#include "VbError.h"

namespace vex_geral {

namespace {

// Words of a whole number from 0 to 999.
QString ExtensoGrupo(int n) {
    static const char* const unidades[] = {"",       "Um",     "Dois",     "Três",      "Quatro",
                                           "Cinco",  "Seis",   "Sete",     "Oito",      "Nove",
                                           "Dez",    "Onze",   "Doze",     "Treze",     "Quatorze",
                                           "Quinze", "Dezesseis", "Dezessete", "Dezoito", "Dezenove"};
    // Indexed by the tens less one: 45 gives 4 - 1 = 3, Quarenta. Values from 10 to 19 never reach
    // this table, as unidades holds them whole.
    static const char* const dezenas[] = {"",         "Vinte",   "Trinta",  "Quarenta", "Cinquenta",
                                          "Sessenta", "Setenta", "Oitenta", "Noventa"};
    static const char* const centenas[] = {"",           "Cento",      "Duzentos",  "Trezentos",  "Quatrocentos",
                                           "Quinhentos", "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};
    const QString e = QStringLiteral(" e ");
    QString r;
    if (n >= 100) {
        r = QString::fromUtf8(centenas[n / 100]);
        n %= 100;
    }
    if (n >= 20) {
        if (!r.isEmpty()) r += e;
        r += QString::fromUtf8(dezenas[n / 10 - 1]);
        n %= 10;
    }
    if (n > 0) {
        if (!r.isEmpty()) r += e;
        r += QString::fromUtf8(unidades[n]);
    }
    return r;
}

// Corrections of the group words, the currency word and the cents.
QString ExtensoMoeda(QString s, int64_t euros, int cents) {
    // The leading comma keeps "Vinte e Um Mil" intact, since only a group that is exactly 1 may
    // lose its "Um".
    s.replace(QStringLiteral(", Um Mil,"), QStringLiteral(", Mil,"));
    if (s.startsWith(QStringLiteral("Um Mil,"))) s.replace(QStringLiteral("Um Mil,"), QStringLiteral("Mil,"));
    if (s.startsWith(QStringLiteral("Um Milhões"))) s.replace(QStringLiteral("Um Milhões"), QStringLiteral("Um Milhão"));

    QString c;
    if (euros == 1) c = s + QStringLiteral(" Euro");
    else if (euros != 0) c = s + QStringLiteral(" Euros");
    if (cents > 0) {
        // With no euros s is empty, so 0.05 gives "Cinco Cêntimos" without a leading "e".
        if (!s.isEmpty()) c += QStringLiteral(" e ");
        c += ExtensoGrupo(cents);
        c += cents == 1 ? QStringLiteral(" Cêntimo") : QStringLiteral(" Cêntimos");
    }
    return c;
}

} // namespace

QString cl_Extenso::Extenso(const VBA::Currency& Valor) const {
    const QString source = QStringLiteral("vex_geral");
    const int64_t raw = Valor.raw();   // ten-thousandths
    if (raw < 0) VBA::Raise(VBA::errInvalidProcedureCall, source);
    // Whole cents, half to even.
    int64_t cents = raw / 100;
    const int64_t rest = raw % 100;
    // An exact half goes to the even cent: raw 12350 gives 123 and rest 50, so 124, while 12250
    // stays at 122.
    if (rest > 50 || (rest == 50 && (cents & 1))) ++cents;
    const int64_t euros = cents / 100;
    // Tested after rounding, which can carry into the next euro; it keeps milhoes at 999 or less,
    // the limit of ExtensoGrupo's tables.
    if (euros >= 1000000000) VBA::Raise(VBA::errOverflow, source);

    const int unidades = int(euros % 1000);
    const int milhares = int(euros / 1000 % 1000);
    const int milhoes = int(euros / 1000000);
    QString s = ExtensoGrupo(unidades);
    if (milhares > 0) s = ExtensoGrupo(milhares) + QStringLiteral(" Mil, ") + s;
    if (milhoes > 0) s = ExtensoGrupo(milhoes) + QStringLiteral(" Milhões, ") + s;
    return ExtensoMoeda(s, euros, int(cents % 100));
}

} // namespace vex_geral
