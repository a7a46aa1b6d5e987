#pragma once
// Windows-1252 text files with CRLF line ends, as shared with older installations.
// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in the code page; they decode to the
// C1 control characters U+0081 ... U+009D of the same value, and encode back to the same byte,
// so every byte round-trips.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace VBA::Cp1252 {

QString decode(const QByteArray& bytes);
// Characters with no code are refused: `ok` false (when given) and replaced by '?'.
QByteArray encode(const QString& text, bool* ok = nullptr);
bool canEncode(const QString& text);

// Lines split at CR LF, LF or a lone CR; a final line end gives no extra empty line.
QStringList splitLines(const QString& text);
// Lines joined with CR LF, each line ended (the last one too).
QString joinLines(const QStringList& lines);

// Whole files. Reading a missing file raises 53; writing goes to a temporary file in the same
// folder that then replaces the target in one step (error 75/76 when it cannot).
QStringList readLines(const QString& path);
QString readText(const QString& path);
void writeLines(const QString& path, const QStringList& lines);
void writeText(const QString& path, const QString& text);

} // namespace VBA::Cp1252
