#pragma once
// Libraries loaded when they are first needed rather than with the program.
#include <QString>

namespace VBA {

// The symbol `entry` of the library `file`, which is loaded (found beside the suite's own
// libraries) and kept loaded; with no entry, the library's handle. Null, with the loader's text
// in `why`, when either cannot be had.
void* libraryEntry(const char* file, const char* entry, QString* why);

// As libraryEntry, raising 429 with the loader's text when it cannot be had.
void* requireLibraryEntry(const char* file, const char* entry = nullptr);

} // namespace VBA
