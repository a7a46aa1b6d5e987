#pragma once
// The runtime's Format for the number and date patterns the libraries use: "#", "0", ",",
// ".", "%", literal text, up to three sections (positive;negative;zero), and the date/time
// tokens d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss AM/PM (and "MM"/"HH" as months/
// hours as the runtime reads them). Separators come from the locale service.
#include "Variant.h"
#include <QString>

namespace VBA {

QString Format(const Variant& value, const QString& pattern = {});
// Named formats "General Number", "Currency", "Fixed", "Standard", "Percent", "Short Date", ...
// are accepted by Format as well.

QString FormatNumber(const Variant& value, int decimals = -1, bool groupDigits = false);

} // namespace VBA
