#pragma once
// An archive opened for reading as other tools write them: one name twice is kept (libzip's
// consistency check refuses it), a UTF-8 flag on a name that is not UTF-8 is read past, names
// are decoded by one rule and each entry's recorded DOS date and time are kept as recorded. Bytes
// in front of an archive whose offsets do not count them (a self-extractor stub, a banner) are
// passed over, as unzip does. ZipCrypto passwords are checked against the recorded DOS time, in
// every time zone.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <ctime>
#include <set>
#include <vector>
#include <zip.h>

namespace ZipSupport {

// Entry names: valid UTF-8 is read as UTF-8 (flagged or not: tools that set no flag write UTF-8
// too); anything else as cp850, the OEM code page of Windows in Portuguese and most of western
// Europe (its accented letters agree with CP437's except ã, õ, Ã, Õ and a few more).
QString entryName(const QByteArray& raw);
QString cp850(const QByteArray& bytes);
bool isUtf8(const QByteArray& bytes);
// The entries of an open archive by their names as entryName reads them; of a name held twice,
// the first entry.
QHash<QString, zip_uint64_t> entriesByName(zip_t* archive);

// The DOS date and time fields of a central directory entry.
struct DosTime {
    unsigned year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
DosTime dosTime(uint16_t time, uint16_t date);

class ReadableArchive {
public:
    ReadableArchive() = default;
    ~ReadableArchive();
    ReadableArchive(const ReadableArchive&) = delete;
    ReadableArchive& operator=(const ReadableArchive&) = delete;

    // False with libzip's error code and the system's error number (0 when none).
    bool open(const QString& path, int* zipError, int* sysError);
    zip_t* get() const { return m_archive; }
    QString name(zip_uint64_t index) const;
    // The recorded DOS date and time; false when the central directory could not be read here.
    bool recordedTime(zip_uint64_t index, DosTime* out) const;
    // The entry's time as libzip would give it from the recorded DOS time (`libzipTime`, the
    // entry's zip_stat mtime, unless libzip was shown another date for the password check of a
    // ZipCrypto entry whose recorded hour the local zone skips).
    time_t mtime(zip_uint64_t index, time_t libzipTime) const;
    // Bytes found in front of the archive that its offsets do not count.
    uint64_t extraBytes() const { return m_extraBytes; }

private:
    zip_t* m_archive = nullptr;
    std::vector<DosTime> m_times;   // by entry index, when the directory matched libzip's
    uint64_t m_extraBytes = 0;
    std::set<size_t> m_shownDate;
};

} // namespace ZipSupport
