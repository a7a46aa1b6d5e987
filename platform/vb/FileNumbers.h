#pragma once
// The runtime's numbered files, as far as the libraries use them: a free file number, a file
// opened under a number (emptied for output, or for reading and writing at byte positions), bytes
// put at a 1-based byte position, and closing.
//
// A file opened at byte positions is written in place: each put writes its bytes at their offset
// and syncs them, so its cost does not grow with the file. A failed put (a full disk, a file size
// limit, a failed sync) puts back what it covered and the file's old length, leaving the bytes
// written before it as they were. A file that was removed or replaced since it was opened is
// not written. Files larger than kMaxBinaryFileSize are not opened or grown.
//
// Errors are the runtime's numbers: 52 a number outside 1..511 or not open, 54 a put on a file
// opened for output, 55 a number already in use, 63 a position below 1, 67 no free number,
// 75 a path that is empty, not a regular file, not writable, too large, removed or replaced, or a
// failed write,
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
