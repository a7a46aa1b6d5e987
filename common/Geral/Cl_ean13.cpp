/*
 * Builds a 13-character code by weighing the first twelve characters and overwriting the
 * thirteenth.
 */
#include "Cl_ean13.h"

namespace vex_geral {

QString Cl_ean13::Cod_ean13(const QString& Valor) const {
    QString w = Valor.left(13).leftJustified(13, QLatin1Char(' '));
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        const QChar c = w.at(i);
        const int digit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : 0;
        sum += digit * ((i % 2 == 0) ? 1 : 3);   // positions 1, 3, ... weigh 1; 2, 4, ... weigh 3
    }
    // For 560123456789 the sum is 25 + 3 * 31 = 118, so the check digit is 2.
    const int check = 10 - sum % 10;
    w[12] = QLatin1Char(char('0' + (check == 10 ? 0 : check)));
    return w;
}

} // namespace vex_geral
