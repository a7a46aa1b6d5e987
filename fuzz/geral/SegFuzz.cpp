// The password descrambler: any stored text unscrambles or raises error 5 or 6; what it gives
// scrambles back to the stored text, and every password that scrambles comes back.
#include "Cl_Seg.h"
#include "Text1252.h"
#include "VbError.h"
#include <cstdlib>

namespace {

void roundTrip(const QString& text) {
    const vex_geral::Cl_Seg seg;
    try {
        const QString plain = seg.Desencripta(text);
        if (plain.size() != text.size() || seg.Encripta(plain) != text) std::abort();
    } catch (const VBA::Error& e) {
        if (e.Number() != 5 && e.Number() != 6) std::abort();
    }
    try {
        const QString stored = seg.Encripta(text);
        if (stored.size() != text.size() || seg.Desencripta(stored) != text) std::abort();
    } catch (const VBA::Error& e) {
        if (e.Number() != 5 && e.Number() != 6) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    roundTrip(VBA::Cp1252::decode(bytes));   // as read from a settings file
    roundTrip(QString::fromUtf8(bytes));     // as a caller may pass it
    return 0;
}
