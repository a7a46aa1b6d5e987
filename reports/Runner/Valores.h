#pragma once
// Parameter values from texts, by the parameter's value type, as the report runners give them
// to a report: numbers and currency as numbers, dates and date-times as dates without time,
// Booleans from "Verdadeiro", texts as given (several values separated by "|").
#include "Variant.h"
#include <QString>
#include <QStringList>

namespace CRAXDRT { class Report; class ParameterFieldDefinition; }

namespace ReportRunner {

// Value types of the engine that take a number, and those that take a date.
bool tipoNumerico(int valueType);   // 7 number, 8 currency
bool tipoData(int valueType);       // 10 date, 16 date-time

// The kind of request row of a parameter: "D" date picker (date, date-time), "" check box
// (Boolean), "L" multiple-choice list (several values allowed), "T" text box (no default
// values), "C" combo (default values). Currency is a number: text box, combo or list, never a
// date picker.
QString tipoDoCampo(const CRAXDRT::ParameterFieldDefinition& parametro);
// The text a row shows for a prompt: the prompt less its two-character ordering prefix.
inline QString textoDoPrompt(const QString& prompt) { return prompt.mid(2); }

// The one value of a text for a parameter of `valueType` (not for 12, whose text may carry
// several): numbers read in the locale's number format (blank gives 0; currency stays exact),
// dates made of the year, month and day of the text read as a date, Booleans True only for
// "Verdadeiro" exactly, anything else the text itself. A text that can't be read raises 13.
VBA::Variant valorDoTexto(const QString& texto, int valueType);

// Clears the parameter's current values and ranges and gives it the value(s) of `texto`: a text
// parameter (12) one value per piece between vertical bars (none for an empty text), any
// other type the one value of valorDoTexto.
void atribuiTexto(CRAXDRT::ParameterFieldDefinition& parametro, const QString& texto);

// Gives the report's parameters the values of `valores` by the parameter order of the report
// (ordemDosParametros): element i (from 1) to the parameter whose prompt comes i-th; element 0
// is never read. When the report has parameters and there are fewer values than parameters
// the box "O número de parametros passados é inferior ao número de parametros do mapa" shows
// first; the run then fails (error 9) at the first parameter without a value.
void atribuiValores(CRAXDRT::Report& mapa, const QStringList& valores);

} // namespace ReportRunner
