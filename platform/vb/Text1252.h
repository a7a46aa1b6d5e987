#pragma once
// Windows-1252 text files with CRLF line ends, as shared with older installations.
// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in the code page; they decode to the
// C1 control characters U+0081 ... U+009D of the same value, and encode back to the same byte,
// so every byte round-trips.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace VBA::Cp1252 {

QString decode(const QByteArray& bytes);
// Characters with no code are refused: `ok` false (when given) and replaced by '?'.
QByteArray encode(const QString& text, bool* ok = nullptr);
bool canEncode(const QString& text);

// Lines split at CR LF, LF or a lone CR; a final line end gives no extra empty line.
QStringList splitLines(const QString& text);
// Lines joined with CR LF, each line ended (the last one too).
QString joinLines(const QStringList& lines);

// Whole files. Reading a missing file raises 53, a path that is not a regular file (a FIFO, a
// device, a folder) 75. Writing goes through the atomic writer: the old file stays byte for byte
// when any step fails (error 75; 76 missing folder, 70 no access). The new file keeps the old
// one's mode unless `mode` is given.
QStringList readLines(const QString& path);
QString readText(const QString& path);
void writeLines(const QString& path, const QStringList& lines, std::optional<unsigned> mode = std::nullopt);
void writeText(const QString& path, const QString& text, std::optional<unsigned> mode = std::nullopt);

} // namespace VBA::Cp1252
