#pragma once
// What the zip engines share over libzip: file sources that report their end, archives opened
// for writing with a raw archive comment, wildcard matching and path text helpers.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace ZipSupport {

// "\" taken as "/" in paths and names that come from callers or archives.
QString slashes(QString path);
QByteArray fileName(const QString& path);   // the bytes of a path for the system calls

bool hasWildcards(const QString& text);
// fnmatch-style matching: "*" and "?" cross "/" unless `pathname`; a leading "." is matched only
// explicitly when `period`.
bool wildMatch(const QString& pattern, const QString& text, bool caseSensitive, bool pathname, bool period);

enum class LineEnds { Keep, CrLfToLf, LfToCrLf };

// One deflate state (level 6) kept for all the files of an archive write: libzip makes a fresh one
// per entry, which costs more than compressing a small file.
class Deflater;

// A file that libzip reads through a source of ours; the kinds differ in how they open, read and
// seek. The source owns it and deletes it when freed.
class SourceFile {
public:
    SourceFile() { zip_error_init(&m_error); }
    virtual ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    virtual zip_int64_t open() = 0;
    virtual zip_int64_t read(char* data, zip_uint64_t len) = 0;
    virtual void close() {}
    virtual zip_int64_t seek(void* args, zip_uint64_t len);   // not supported unless overridden
    virtual zip_int64_t tell() { return fail(ZIP_ER_OPNOTSUPP); }
    virtual zip_int64_t supports() const { return ZIP_SOURCE_SUPPORTS_READABLE; }
    // Fills `st` (size and time); -1 on a failure.
    virtual zip_int64_t stat(zip_stat_t* st);

    zip_int64_t fail(int code, int sys = 0) {
        zip_error_set(&m_error, code, sys);
        return -1;
    }
    zip_error_t* error() { return &m_error; }

    int fd = -1;              // closed with the file
    zip_uint64_t size = 0;    // as libzip sees it
    time_t mtime = 0;

private:
    zip_error_t m_error;
};

// The source reading `file` (taken over, freed with the source): for `archive` when given, else
// free-standing with the failure in `error`. Null when it cannot be made (`file` deleted).
zip_source_t* sourceOf(SourceFile* file, zip_t* archive, zip_error_t* error);

// A source reading a regular file at zip_close time (links followed, anything else refused with
// ZIP_ER_OPEN), with its line ends converted. `onEnd` runs once when the whole file was read;
// false cancels the archive's write (ZIP_ER_CANCELLED). Null with `why` when the file cannot be
// read now. With `deflater`, a small file kept as it is reaches libzip already deflated (when
// libzip asks for its status, just before writing it).
zip_source_t* fileSource(zip_t* archive, const QString& path, LineEnds lineEnds,
                         std::function<bool()> onEnd, QString* why, Deflater* deflater = nullptr);

// Adds the file source `src` as `name` the way both zip engines store files: the name as UTF-8
// with its flag, deflated at level 6, the file's time and Unix mode from `st`, encrypted with
// `method` and `password` unless `method` is ZIP_EM_NONE. With `replacing` (an entry's index, or
// -1 for a new entry) that entry gets the file and keeps its recorded name. The entry's index; -1
// when it could not be added (the source freed), -2 when its encryption could not be set.
zip_int64_t addFileEntry(zip_t* archive, const QByteArray& name, zip_source_t* src, zip_int64_t replacing,
                         const struct stat& st, zip_uint16_t method, const char* password);

// An archive opened for writing; the new archive replaces the old through the atomic writer. setRawComment sets
// an archive comment of any bytes (libzip itself takes only UTF-8 ones).
class WritableArchive {
public:
    WritableArchive();
    ~WritableArchive();                        // an archive still open is discarded
    WritableArchive(const WritableArchive&) = delete;
    WritableArchive& operator=(const WritableArchive&) = delete;

    // flags: ZIP_CREATE, ZIP_TRUNCATE, ZIP_CHECKCONS. False with the libzip error code.
    bool open(const QString& path, int flags, int* zipError);
    zip_t* get() const { return m_archive; }
    bool setRawComment(const QByteArray& comment);   // at most 65535 bytes
    // Writes the archive; false (archive discarded, old file kept) with the libzip error code.
    bool close(int* zipError);
    void discard();
    // Whether the run was cancelled through requestCancel (checked by libzip while writing).
    void requestCancel() { m_cancel = true; }
    bool cancelRequested() const { return m_cancel; }
    // The deflate state for the sources of this archive (see fileSource).
    Deflater* deflater() { return m_deflater.get(); }

private:
    std::unique_ptr<Deflater> m_deflater;      // outlives the sources, freed by discard()
    zip_t* m_archive = nullptr;
    struct TailPatch* m_patch = nullptr;       // owned by the source
    bool m_cancel = false;
};

// Local time of an entry or a file, as libzip keeps it (the DOS time's two-second steps).
inline time_t dosRounded(time_t t) { return t - (t % 2); }

} // namespace ZipSupport
