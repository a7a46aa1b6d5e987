#pragma once
// The field-definition file of a recordset (format: FieldDefFile.h).
#include "ADODB.h"
#include <QString>

namespace p2smon {

// Writes the names, types and sizes of the recordset's fields to `fileName`. Returns 1 when
// the file was written; raises the error otherwise (no recordset, a closed one, an existing
// file with `overwrite` False, a folder that can't be written).
int CreateFieldDefFile(const ADODB::RecordsetPtr& recordset, const QString& fileName, bool overwrite);

} // namespace p2smon
