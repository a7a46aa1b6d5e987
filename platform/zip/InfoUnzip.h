#pragma once
// The outside UnZip library as the unzip driver calls it (Wiz_SingleEntryUnzip, UzpVersion2),
// over libzip. Options mean what they mean to the unzip tool; see the members of DCL.
//
// Extraction never writes outside ExtractDir (taken as given, created when missing):
//   - with folder names, "\" counts as a separator; a drive, leading separators and ".." parts
//     are dropped (warning 1); without them only the last part is used, and "", "." and ".."
//     are skipped;
//   - below ExtractDir no link is followed: an entry whose path passes through a link is
//     skipped (warning 1); a link at the target name is replaced when overwriting, else kept;
//   - every file is written whole through the atomic writer, or not at all; entries stored as
//     links become plain files holding the link text.
// The archive is refused before anything is written (3) when it has more than kMaxEntries
// entries; an extraction is refused before anything is written (50) when the free space of
// ExtractDir is less than the sizes the entries to extract declare (of any size: ZIP64 members
// above 4 GiB included). No entry is read past its declared size: data longer (or shorter)
// than declared fails that entry as a bad CRC does (2), its partial file removed, and the run
// goes on with the others.
//
// Archives are read as the tools write them: a name held twice is extracted twice (the second
// replaces the first only when overwriting), a UTF-8 flag on a name that is not UTF-8 is passed
// over, and names are decoded as ZipSupport::entryName says.
//
// Results are the unzip tool's exit codes: 0 success, 1 warning (names amended, entries skipped
// or a wrong password for some), 2 bad CRC or an entry longer or shorter than declared,
// 3 archive refused or inconsistent, 4 out of memory, 9 archive missing or not a zip, 11 a
// listed name matched nothing, 50 a file or folder could not be written, 51 the archive could
// not be opened or read (permissions, input/output), 80 cancelled, 81 unsupported method or
// encryption, 82 no file extracted because of wrong passwords.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace InfoUnzip {

constexpr int64_t kMaxEntries = 100000;

// The options record, field by field; Boolean fields hold 1 or 0.
struct DCL {
    int32_t ExtractOnlyNewer = 0;   // existing files not older than the entry are kept
    int32_t SpaceToUnderscore = 0;  // blanks in names become "_"
    int32_t PromptToOverwrite = 0;  // existing files: ask through the replace callback
    int32_t MessageLevel = 0;       // 1 or more: no messages through print
    int32_t Test = 0;               // read every entry and check its CRC, write nothing
    int32_t List = 0;               // report every entry through the message callback
    int32_t UseFolderNames = 0;
    int32_t Overwrite = 0;          // replace existing files without asking
    int32_t ConvertCR = 0;          // text files: CR and LF line ends become CR LF
    int32_t CaseSensitive = 0;      // names of the include and exclude lists match by case
    QString ZipFile;
    QString ExtractDir;
};

// Answers of the replace callback.
enum ReplaceAnswer : int { IDM_REPLACE_NO = 100, IDM_REPLACE_YES = 102, IDM_REPLACE_ALL = 103, IDM_REPLACE_NONE = 104 };

// One listed entry. Date numbers are the entry's DOS date and time as recorded; cryptFlag has bit 6 (64) when the
// entry is encrypted; factor is packed × 100 ÷ size (0 for an empty entry).
struct ListedEntry {
    uint64_t size = 0;
    uint64_t packedSize = 0;
    uint32_t factor = 0;
    unsigned month = 0, day = 0, year = 0, hour = 0, minute = 0;
    const char* name = "";
    const char* method = "";
    uint32_t crc = 0;
    char cryptFlag = 0;
};

struct UnzipUserFunctions {
    std::function<int(const char* message, unsigned long length)> print;
    std::function<int(const char* name)> replace;                   // a ReplaceAnswer
    std::function<int(char* buffer, int size, const char* prompt, const char* name)> password;
    std::function<void(const ListedEntry& entry)> message;
    std::function<int(const char* name, unsigned long size)> service;  // after every member
};

// Lists, tests or extracts `ZipFile`, taking only the entries that match one of the first
// `includeCount` names (all when none) and none of the first `excludeCount` names (wildcards
// "*", "?" and "[...]", "*" crossing "/").
int Wiz_SingleEntryUnzip(int includeCount, const QStringList& include, int excludeCount,
                         const QStringList& exclude, const DCL& options, const UnzipUserFunctions& functions);

// The library's version: libzip's, in `unzip`; `extra` holds "libzip".
struct UzpVer2 {
    uint32_t structlen = sizeof(UzpVer2);
    uint32_t flag = 0;
    char betalevel[10] = {};
    char date[20] = {};
    char zlib_version[10] = {};
    uint8_t unzip[4] = {};
    uint8_t zipinfo[4] = {};
    uint8_t os2dll[4] = {};
    uint8_t windll[4] = {};
};
void UzpVersion2(UzpVer2& version);

} // namespace InfoUnzip
