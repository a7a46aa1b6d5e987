#pragma once
// The VBA functions of Access SQL (Nz, Mid, DateAdd, Format, ...), LIKE with Access wildcards and
// text compared without case, as SQLite functions of the "Access" provider.
#include <QString>
#include <sqlite3.h>

namespace ADODB::detail {

// Text SQLite gives, as a QString (null for none).
inline QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Registers them all on `db`.
void registerFunctions(sqlite3* db);

} // namespace ADODB::detail
