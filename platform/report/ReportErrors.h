#pragma once
// Errors of the report engine: numbers in the component range, source "CRAXDRT".
#include "VbError.h"
#include <QString>

namespace ReportEngine {

inline const QString ErrorSource = QStringLiteral("CRAXDRT");

// vbObjectError + 0x7000 + n: the difference from vbObjectError fits a 16-bit integer.
constexpr long ErrorBase = -2147221504L + 0x7000;
enum ReportError : long {
    errTemplateNotFound = ErrorBase + 1,   // no template file of that name
    errTemplateRead = ErrorBase + 2,       // the file can't be read
    errTemplateSyntax = ErrorBase + 3,     // not a well-formed template document
    errTemplateInvalid = ErrorBase + 4,    // well formed, but inconsistent
    errFormula = ErrorBase + 5,            // a formula failed while the report was computed
    errParameterValue = ErrorBase + 6,     // a parameter without a usable value
    errData = ErrorBase + 7,               // the data doesn't match the template
    errExport = ErrorBase + 8,             // the output can't be written
    errFieldDefFile = ErrorBase + 9,       // field-definition file problems
};

[[noreturn]] void raise(long number, const QString& description);

} // namespace ReportEngine
