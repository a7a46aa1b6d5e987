#pragma once
// Shared by the work class's document files: raising an error again under the source
// "DAL_Next: " + routine, the ERP document made for one operation and released on every way
// out, and the array entries a failure log shows (an entry that does not exist is blank).
#include "BoundedArray.h"
#include "VbError.h"
#include "Variant.h"
#include "modErrorHandling.h"
#include <QString>

namespace VeltrixNextApi::detail {

template <class F> auto dalTrapped(const QString& routine, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const VBA::Error& e) {
        VBA::Raise(e.Number(), QStringLiteral("DAL_Next: ") + routine, e.Description());
    }
}

// An ERP object asked of the factory, released when the holder goes.
struct ErpHeld {
    explicit ErpHeld(const QString& className) : object(NxtObjectoCriar(className)) {}
    ~ErpHeld() { object = VBA::Variant::Nothing(); }
    ErpHeld(const ErpHeld&) = delete;
    ErpHeld& operator=(const ErpHeld&) = delete;
    VBA::Variant object;
};

inline QString documentClass() { return QStringLiteral("SageApiNextPlus.DocumentoComercial"); }
inline QString lineClass() { return QStringLiteral("SageApiNextPlus.DocumentosGcLin"); }
inline QString lotClass() { return QStringLiteral("SageApiNextPlus.LotesLinha"); }

constexpr long kMaxLines = 32767;   // the ERP's line counter is a 16-bit number

// The number of lines of an article array; above the 16-bit counter it overflows before the
// first line is made.
inline long lineCount(const VBA::BoundedArray<QString>& articles)
{
    const long n = articles.UBound();
    if (n > kMaxLines) VBA::Raise(VBA::errOverflow);
    return n;
}

inline void addLine(const VBA::Variant& doc, const VBA::Variant& line)
{
    VBA::VariantArray args{line};
    erp::call(doc, QStringLiteral("AdicionaLinha"), args);
}

// The ERP's suggested values for a new line, with the switches every document operation uses;
// `description` is the first (the article's name as the line's description).
inline void suggestLineValues(const VBA::Variant& doc, const VBA::Variant& line, bool description = true)
{
    VBA::VariantArray args{line, description, true, true, false, true, false, true};
    erp::call(doc, QStringLiteral("SugereValoresLin"), args);
}

// Element i, or the empty value when the array has no such element (for the failure logs).
template <class T> T entryOrBlank(const VBA::BoundedArray<T>& a, long i)
{
    return (i >= a.LBound() && i <= a.UBound()) ? a[i] : T{};
}

} // namespace VeltrixNextApi::detail
