// Saved control properties: any bytes load as a bag or raise a VBA::Error leaving the bag as it
// was; a bag that loads saves to bytes that load back to the same entries.
#include "PropertyBag.h"
#include "VbError.h"
#include "../FuzzGui.h"
#include <cstdlib>

namespace {

bool sameEntries(const Ui::PropertyBag& a, const Ui::PropertyBag& b) {
    if (a.entries().size() != b.entries().size()) return false;
    for (qsizetype i = 0; i < a.entries().size(); ++i) {
        const auto& x = a.entries()[i];
        const auto& y = b.entries()[i];
        if (x.name != y.name || x.value.varType() != y.value.varType()) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Ui::PropertyBag bag;
    bag.WriteProperty(QStringLiteral("Antes"), 1);
    try {
        bag.setContents(bytes);
    } catch (const VBA::Error& e) {
        if (e.Number() != 321 || bag.entries().size() != 1) std::abort();
        return 0;
    }
    for (const auto& e : bag.entries()) {
        bag.ReadProperty(e.name, 0);
        Ui::FontOf(e.value);
    }
    Ui::PropertyBag again;
    try {
        again.setContents(bag.Contents());
    } catch (const VBA::Error&) {
        std::abort();   // what a bag saves, a bag loads
    }
    if (!sameEntries(bag, again)) std::abort();
    return 0;
}
