/*
 * Encripta and Desencripta are the same byte-wise shift with opposite signs, and Shift reads the
 * environment anew at each call. With a shift of 7, "A" (65) becomes "H" (72) and back.
 */
#include "Cl_Seg.h"
#include "Text1252.h"
#include "VbError.h"
#include <QByteArray>

namespace vex_geral {

namespace {

QString shifted(const QString& text, int by) {
    if (text.size() > 32767) VBA::Raise(VBA::errOverflow, QStringLiteral("vex_geral"));
    bool ok = true;
    QByteArray bytes = VBA::Cp1252::encode(text, &ok);
    if (!ok) VBA::Raise(VBA::errInvalidProcedureCall, QStringLiteral("vex_geral"));
    for (char& c : bytes) {
        // The unsigned cast matters for accented letters: é is 233, but would be negative as a
        // signed char and be refused.
        const int code = int(static_cast<unsigned char>(c)) + by;
        if (code < 0 || code > 255) VBA::Raise(VBA::errInvalidProcedureCall, QStringLiteral("vex_geral"));
        c = char(code);
    }
    return VBA::Cp1252::decode(bytes);
}

} // namespace

int Cl_Seg::Shift() {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("VELTRIX_SEG_SHIFT", &ok);
    return (ok && v >= 1 && v <= 254) ? v : DefaultShift;
}

QString Cl_Seg::Encripta(const QString& Valor) const { return shifted(Valor, Shift()); }

QString Cl_Seg::Desencripta(const QString& Texto) const { return shifted(Texto, -Shift()); }

} // namespace vex_geral
