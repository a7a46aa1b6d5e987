#pragma once
// Field-definition files: the field list of a recordset, one field a line.
//
//   ; Veltrix field definitions
//   ; name<TAB>type<TAB>size
//   Contador<TAB>Long<TAB>4
//   Propor  o<TAB>String<TAB>50
//
// Windows-1252 text with CRLF line ends. Lines that are empty or begin with ";" are comments.
// Each other line holds the field name (kept exactly, inner and outer blanks included), a tab,
// the type name (String, Memo, Integer, Long, Number, Currency, Boolean, Date, DateTime, Time,
// Binary; any letter case) and, optionally, a tab and the defined size. A template names such a
// file as the field list of a table fed by the caller's recordset.
#include "Template.h"

namespace ReportEngine {

// Raises errFieldDefFile (file and line named) on unreadable or malformed files.
QList<FieldDef> readFieldDefFile(const QString& path);
// Writes the file in one step (temporary file, then rename). With `overwrite` false an existing
// file raises error 58; names that can't be written (tab, line break, no Windows-1252 code)
// raise errFieldDefFile.
void writeFieldDefFile(const QString& path, const QList<FieldDef>& fields, bool overwrite);

} // namespace ReportEngine
