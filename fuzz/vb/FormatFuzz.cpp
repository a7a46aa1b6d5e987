// Format patterns: any pattern formats every kind of value under both profiles, or raises a
// VBA::Error; nothing crashes. The input is the pattern, a NUL, then a text value.
#include "Currency.h"
#include "DateTime.h"
#include "Format.h"
#include "Locale.h"
#include "Variant.h"
#include "VbError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    const QString pattern = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    const QString text = nul < 0 ? QStringLiteral("abc") : QString::fromUtf8(bytes.mid(nul + 1));
    const VBA::Variant values[] = {
        VBA::Variant(), VBA::Variant::Null(), 0, -1, 32767, 1234567.891, -0.000049, 1e300, -1e-300,
        VBA::Currency::fromRaw(-922337203685477580LL), VBA::Currency::fromRaw(12345),
        VBA::DateSerial(2026, 12, 17), VBA::DateSerial(100, 1, 1), VBA::DateSerial(9999, 12, 31),
        true, false, text, QString(),
    };
    for (const auto& profile : {VBA::LocaleProfile::portuguese(), VBA::LocaleProfile::english()}) {
        VBA::Locale::set(profile);
        for (const VBA::Variant& v : values) {
            try {
                VBA::Format(v, pattern);
            } catch (const VBA::Error&) {
            }
        }
    }
    return 0;
}
