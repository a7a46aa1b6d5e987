#pragma once
// Values as the providers keep them: ADO's own errors, field types, conversions to a field's
// type, LIKE matching, dates and decimals as text. Internal to platform/ado.
#include "AdoForward.h"
#include "Variant.h"
#include "VbError.h"
#include <QString>
#include <QStringView>

namespace ADODB::detail {

// ADO's own errors.
[[noreturn]] void raiseAdo(long number, const QString& source, const QString& description = {});
QString adoText(long number);

// Type helpers.
bool isTextType(DataTypeEnum t);
bool isLongType(DataTypeEnum t);
bool isBinaryType(DataTypeEnum t);
long defaultSize(DataTypeEnum t);
// Converts a value to what a field of the type holds (3421/0x80040E07 when it cannot).
VBA::Variant coerce(const VBA::Variant& v, DataTypeEnum type, int scale = 0);

// LIKE with both wildcard sets ("%"/"*" any run, "_"/"?" one character), ignoring case.
bool likeMatch(QStringView pattern, QStringView text, QChar escape = QChar());
// LIKE of Access SQL: the same, and "#" one digit, "[a-z]" one of a set (ranges allowed),
// "[!a-z]" one not in it; "[*]", "[?]", "[#]", "[[]" stand for the character itself. A "["
// without its "]" is a syntax error (ProviderError 0x80040E14).
bool accessLikeMatch(QStringView pattern, QStringView text, QChar escape = QChar());


// Currency from a double as CCur gives it, without going through text when the value is not
// close to a half at the fourth decimal.
VBA::Currency currencyFromDouble(double d);

// Dates as the SQLite files keep them: "yyyy-mm-dd hh:nn:ss".
QString dateToSql(VBA::Date d);
bool sqlToDate(const QString& text, VBA::Date* out);
bool sqlToDate(const char* text, int len, VBA::Date* out);
// A date from its parts; false when they name no date or time.
bool partsToDate(int year, int month, int day, int hour, int minute, int second, VBA::Date* out);
// A DECIMAL/NUMERIC value from its text ("-123.45"): Currency for 1 to 4 decimals, a whole
// number for none, a Double beyond.
VBA::Variant decimalValue(const char* text, int len, int scale);
// Its reading of plain digits with an optional sign and point, for a scale of 0 to 4: `out` gets
// the whole number (`money` false) or the Currency's raw value (`money` true). False when the
// text needs more than that.
bool plainDecimal(const char* text, int len, int scale, int64_t* out, bool* money);

} // namespace ADODB::detail
