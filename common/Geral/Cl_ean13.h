#pragma once
// EAN-13 check digit.
#include <QObject>
#include <QString>

namespace vex_geral {

class Cl_ean13 : public QObject {
    Q_OBJECT
public:
    explicit Cl_ean13(QObject* parent = nullptr) : QObject(parent) {}

    // The first 12 characters of Valor (padded with blanks, which count as 0, as does anything
    // but a digit) followed by their check digit: always 13 characters.
    Q_INVOKABLE QString Cod_ean13(const QString& Valor) const;
};

} // namespace vex_geral
