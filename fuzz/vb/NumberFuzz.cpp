// Text-to-number reading under both profiles: never crashes, and what it accepts converts
// consistently between CDbl and CCur.
#include "Locale.h"
#include "Variant.h"
#include "VbError.h"
#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    for (const auto& profile : {VBA::LocaleProfile::portuguese(), VBA::LocaleProfile::english()}) {
        VBA::Locale::set(profile);
        // parseDouble stands outside the try, so a VBA::Error thrown by it ends the run as a
        // crash.
        const auto d = VBA::Locale::parseDouble(text);
        try {
            const auto c = VBA::Locale::parseCurrency(text);
            if (c.has_value() != d.has_value()) std::abort();
            // Currency keeps four decimals, so rounding alone can part the two by 0.00005; the
            // relative term allows for double's own precision, 0.01 at 1e13. Reading *d relies on
            // the check above: d holds a value whenever c does.
            if (c && std::fabs(*d) < 1e14 && std::fabs(c->toDouble() - *d) > 0.00006 + std::fabs(*d) * 1e-15) std::abort();
        } catch (const VBA::Error& e) {
            if (e.Number() != VBA::errOverflow) std::abort();
        }
        try { VBA::CDbl(VBA::Variant(text)); } catch (const VBA::Error&) {}
        try { VBA::CDate(VBA::Variant(text)); } catch (const VBA::Error&) {}
        VBA::Val(text);
    }
    return 0;
}
