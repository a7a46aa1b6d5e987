#pragma once
// Literals for SQL statement texts written by hand: quoted text, numbers, dates, trimmed text.
#include "Variant.h"
#include <QObject>
#include <QString>
#include <cstdint>

namespace vex_Acess {

class bdformat : public QObject {
    Q_OBJECT
public:
    explicit bdformat(QObject* parent = nullptr) : QObject(parent) {}

    // The value as text without surrounding blanks; Null gives "".
    Q_INVOKABLE QString BDTrata(const VBA::Variant& valor) const;
    // tipoAcesso 0 (Access): "#mm/dd/yyyy#"; otherwise "'yyyy/MM/dd'", "/" being the locale's
    // date separator. Null gives the delimiters alone; a text that is not a date raises 13.
    Q_INVOKABLE QString BDData(const VBA::Variant& valor, int16_t tipoAcesso) const;
    // An Access string expression: the text between apostrophes, each "'" and "|" of it joined
    // in by its character code.
    Q_INVOKABLE QString BdTexto(const VBA::Variant& valor) const;
    // The value as a Currency, in plain invariant text ("12.5", "-3", "0.0001"); "" and Empty
    // give "0". Null 94, not a number 13, out of range 6.
    Q_INVOKABLE QString BDNumero(const VBA::Variant& valor) const;
    // The value's date at midnight. Null 94, not a date 13.
    Q_INVOKABLE VBA::Date TrataData(const VBA::Variant& valor) const;
};

} // namespace vex_Acess
