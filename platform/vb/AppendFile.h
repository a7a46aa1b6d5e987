#pragma once
// Appends one block to a log file: the block goes out whole or not at all, and concurrent writers
// (threads or processes) never lose or interleave a block.
//
// The file is opened for appending (created 0666 less the umask when absent) and locked (flock)
// for the write; a write that fails part-way (a full disk) is cut back, so the log keeps its
// earlier blocks and no half block. The cost does not depend on the size of the log. A path that
// exists and is not a regular file (a device, a FIFO, a folder) is refused.
// A block that ends with a line end always starts on a line of its own: when the log does not
// end with one (a writer was killed in the middle of its block), the block's own line end goes
// first, so the next block is never glued onto a torn one.
// A file-size limit (RLIMIT_FSIZE) fails the append like a full disk; it does not kill the program.
#include <QByteArray>
#include <QString>

namespace VBA {

// False with `why` (when given) on any failure; the file is then as it was.
bool appendBlock(const QString& path, const QByteArray& block, QString* why = nullptr);

} // namespace VBA
