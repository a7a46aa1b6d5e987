#pragma once
// The outside Zip library as the zip driver calls it (ZpInit, ZpSetOptions, ZpArchive), over
// libzip. Options mean what they mean to the zip tool:
//   - an existing archive is updated (entries added or replaced), never emptied;
//   - wildcards ("*", "?", "[...]") in a name are expanded; dot files are met by wildcards and
//     recursion only with SystemAndHidden; a name that matches nothing fails the run (18);
//   - Recurse (non-zero) takes the files below a named folder, and the files matching a
//     pattern's last part in every sub-folder; folder links are not followed;
//   - JunkDirNames stores each file under its name alone; NoDirEntries stores no folder entries;
//   - Update adds new files and replaces older entries; Freshen only replaces older entries;
//   - DeleteEntries removes the entries matching the names; Comment asks for the archive comment;
//   - Encrypt asks for the password twice (the zip tool's traditional encryption); two different
//     answers fail the run (16) leaving the archive as it was;
//   - CRLFtoLF / LFtoCRLF convert the content of every file; VolumeLabel and Grow do nothing.
// Names are stored with "/" between their parts, as UTF-8 with the flag set when not ASCII, and
// never with a drive, a leading "/" or ".." parts. Files are deflated at level 6, as the tool does.
//
// A run is whole or nothing: libzip writes a temporary file and renames it over the archive; a
// failure or a cancel discards it. Texts handed to the callbacks are UTF-8; the password and
// comment buffers carry the caller's bytes as they are (Windows-1252 from the driver).
//
// Results are the zip tool's exit codes: 0 success, 3 archive structure invalid, 4 out of memory,
// 9 cancelled, 10 temporary file, 11 read error, 12 nothing to do, 13 missing archive (delete),
// 14 write error, 15 archive cannot be created, 16 bad parameters (password verification failed,
// two files under one name), 18 a named file is missing or cannot be read.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace InfoZip {

// The options record, field by field; Boolean fields hold 1 or 0.
struct ZPOPT {
    QString RootDir;                // root folder (the driver makes it the current folder)
    int32_t Encrypt = 0;
    int32_t SystemAndHidden = 0;    // dot files met by wildcards and recursion
    int32_t VolumeLabel = 0;        // no effect
    int32_t NoDirEntries = 0;
    int32_t Verbose = 0;            // message flag: more messages
    int32_t Quiet = 0;              // message flag: no messages
    int32_t CRLFtoLF = 0;
    int32_t LFtoCRLF = 0;
    int32_t JunkDirNames = 0;
    int32_t Grow = 0;               // no effect
    int32_t DeleteEntries = 0;
    int32_t Update = 0;
    int32_t Freshen = 0;
    int32_t Comment = 0;
    int32_t Recurse = 0;            // 2 for recursion (any non-zero recurses)
};

// Buffer sizes handed to the password and comment callbacks.
constexpr int kPasswordBufferSize = 256;
constexpr int kCommentBufferSize = 256;

// The callbacks; a non-zero answer from comment, password or service cancels the run.
struct ZipUserFunctions {
    std::function<int(const char* message, unsigned long length)> print;
    std::function<int(char* buffer)> comment;                      // kCommentBufferSize bytes
    std::function<int(char* buffer, int size, const char* prompt, const char* name)> password;
    std::function<int(const char* name, unsigned long size)> service;  // after every file
};

int ZpInit(const ZipUserFunctions& functions);
int ZpSetOptions(const ZPOPT& options);
// Runs the zip tool once on `zipFile` with the first `count` names.
int ZpArchive(int count, const QString& zipFile, const QStringList& names);

} // namespace InfoZip
