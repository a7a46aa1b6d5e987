#pragma once
// The runtime's numbered files, as far as the libraries use them: a free file number, a file
// opened under a number (emptied for output, or for reading and writing at byte positions), bytes
// put at a 1-based byte position, and closing.
//
// A file opened at byte positions is held as an image of its bytes; each put changes the image
// and writes it whole through the atomic writer, so after every put the file on disk is either
// the old one or the new one, never a torn record, and a failed put (a full disk included)
// leaves file and image as they were. Files larger than kMaxBinaryFileSize are not opened.
//
// Errors are the runtime's numbers: 52 a number outside 1..511 or not open, 54 a put on a file
// opened for output, 55 a number already in use, 63 a position below 1, 67 no free number,
// 75 a path that is empty, not a regular file, not writable or too large, or a failed write,
// 76 a folder that does not exist. Descriptions name the file.
#include <QByteArray>
#include <QString>

namespace VBA {

enum class FileMode {
    Output,   // the file is created empty (an existing one is emptied)
    Binary,   // reading and writing at byte positions; a missing file is created empty
};

constexpr qint64 kMaxBinaryFileSize = 64 * 1024 * 1024;

// The lowest number from 1 to 255 that is not in use; 67 when every one is.
int FreeFile();
void OpenFile(const QString& path, FileMode mode, int number);
// Writes `bytes` starting at byte `position` (1 = the first byte); a gap past the end of the
// file is filled with zero bytes.
void PutBytes(int number, qint64 position, const QByteArray& bytes);
// Closing a number that is not open does nothing, as the runtime's Close does.
void CloseFile(int number);

} // namespace VBA
