#pragma once
// A money amount in Portuguese words, with the euro and cent words.
#include "Currency.h"
#include <QObject>
#include <QString>

namespace vex_geral {

class cl_Extenso : public QObject {
    Q_OBJECT
public:
    explicit cl_Extenso(QObject* parent = nullptr) : QObject(parent) {}

    // "Cento e Vinte e Três Euros e Quarenta e Cinco Cêntimos". The cents are rounded (half to
    // even) first, 100 of them making one more euro. 0 gives "". Negative amounts raise 5,
    // amounts of a thousand million or more raise overflow 6.
    Q_INVOKABLE QString Extenso(const VBA::Currency& Valor) const;
};

} // namespace vex_geral
