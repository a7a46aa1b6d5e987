#pragma once
// Makes a formula database file ("Access" kind) from SQL text: the file is created by the
// database layer itself and the statements run in one transaction. Statements end with ";" at
// the end of a line; lines starting with "--" are comments.
#include <QString>

namespace cliMorvela {

// Raises the database layer's error when the file exists already or a statement fails; a
// file left half-made is removed.
void CriaBaseDados(const QString& ficheiro, const QString& sql);

} // namespace cliMorvela
