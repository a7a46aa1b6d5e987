// Archives opened for reading through a file source of our own, which reads the central
// directory first (libzip then reads it from memory, not from the file again) and hides a UTF-8
// flag that the name or comment it marks does not honour.
#include "ArchiveReader.h"
#include "ArchiveSupport.h"

#include <QByteArrayView>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace ZipSupport {

namespace {

const char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

constexpr uint16_t kUtf8Flag = 0x0800;
constexpr qint64 kMaxDirectory = qint64(256) << 20;   // larger directories are left to libzip alone

uint16_t le16(const char* p) { return uint16_t(uchar(p[0]) | uchar(p[1]) << 8); }
uint32_t le32(const char* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }
uint64_t le64(const char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

bool readAt(int fd, char* out, size_t n, uint64_t offset) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, out + done, n - done, off_t(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += size_t(r);
    }
    return true;
}

// A DOS time and date through local time and back, as libzip turns them into an entry's time
// and that time into the DOS time a ZipCrypto header is checked against.
uint16_t localRoundTrip(uint16_t time, uint16_t date) {
    struct tm tm = {};
    tm.tm_isdst = -1;
    tm.tm_year = ((date >> 9) & 127) + 80;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = (time >> 11) & 31;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time << 1) & 62;
    const time_t t = mktime(&tm);
    struct tm back;
    if (t == time_t(-1) || !localtime_r(&t, &back)) return 0;
    return uint16_t((back.tm_hour << 11) + (back.tm_min << 5) + (back.tm_sec >> 1));
}

// The date that libzip is shown for a ZipCrypto entry whose recorded time does not exist in the
// local zone (the hour skipped when clocks go forward): libzip checks the password against the
// time rebuilt through local time, which moves by the gap. A day nearby where that hour exists
// gives back the recorded time; the date itself is not part of the check. `date` when the time
// comes back as recorded or no such day is found.
uint16_t checkableDate(uint16_t time, uint16_t date) {
    if ((localRoundTrip(time, date) >> 8) == (time >> 8)) return date;
    for (int step : {-1, 1, -2, 2, -3, 3}) {
        struct tm tm = {};
        tm.tm_year = ((date >> 9) & 127) + 80;
        tm.tm_mon = ((date >> 5) & 15) - 1;
        tm.tm_mday = (date & 31) + step;
        tm.tm_hour = 12;
        if (timegm(&tm) == time_t(-1) || tm.tm_year < 80 || tm.tm_year > 80 + 127) continue;
        const uint16_t other = uint16_t(((tm.tm_year - 80) << 9) + ((tm.tm_mon + 1) << 5) + tm.tm_mday);
        if ((localRoundTrip(time, other) >> 8) == (time >> 8)) return other;
    }
    return date;
}

// Bytes of the file read already, with where they start (as libzip sees the file).
struct Held {
    uint64_t at = 0;
    QByteArray bytes;
};

// What the central directory holds for us: the DOS times of the entries in order and the flag
// bytes to hide. Left empty when the directory cannot be found here (libzip then decides). The
// end of the file and the directory as read, so that libzip reads them from memory. `shift`:
// bytes in front of the archive that its offsets do not count (a self-extractor stub, a banner);
// libzip is served the file from there, and every offset here counts from there too.
struct Directory {
    std::vector<DosTime> times;
    std::map<uint64_t, uint8_t> patches;   // offset -> byte seen by libzip
    std::vector<Held> held;
    uint64_t shift = 0;
    std::set<size_t> shownDate;   // entries whose date libzip is shown another (checkableDate)
};

// The shift that puts the directory recorded at `cdOffset` where it lies, just before `cdEnd`
// (its end in the file); 0 when the offsets count the whole file or when no directory starts
// there either.
uint64_t prependedBytes(int fd, uint64_t cdOffset, uint64_t cdSize, uint64_t cdEnd, uint64_t count) {
    if (cdOffset + cdSize >= cdEnd) return 0;
    const uint64_t shift = cdEnd - cdSize - cdOffset;
    char sig[4];
    if (count > 0 && (!readAt(fd, sig, 4, cdOffset + shift) || le32(sig) != 0x02014b50)) return 0;
    if (count > 0 && readAt(fd, sig, 4, cdOffset) && le32(sig) == 0x02014b50) return 0;   // found unshifted
    return shift;
}

Directory readDirectory(int fd, uint64_t size) {
    Directory dir;
    if (size < 22) return dir;
    // The comment at its longest, the end record and the zip64 locator before it.
    const uint64_t tailSize = std::min<uint64_t>(size, 0xFFFF + 22 + 20);
    QByteArray tail(qsizetype(tailSize), Qt::Uninitialized);
    if (!readAt(fd, tail.data(), size_t(tailSize), size - tailSize)) return dir;
    qsizetype at = -1;
    for (qsizetype i = tail.size() - 22; i >= 0; --i) {
        if (le32(tail.constData() + i) == 0x06054b50 && uint64_t(i) + 22 + le16(tail.constData() + i + 20) <= tailSize) {
            at = i;
            break;
        }
    }
    if (at < 0) return dir;
    const uint64_t eocd = size - tailSize + uint64_t(at);
    uint64_t count = le16(tail.constData() + at + 10);
    uint64_t cdSize = le32(tail.constData() + at + 12);
    uint64_t cdOffset = le32(tail.constData() + at + 16);
    uint64_t cdEnd = eocd;   // where the directory ends in the file
    uint64_t shift = 0;
    if (at >= 20 && le32(tail.constData() + at - 20) == 0x07064b50) {
        char z[56];
        const uint64_t z64 = le64(tail.constData() + at - 20 + 8);
        // Recorded without the bytes in front, the zip64 end record lies just before its locator.
        const uint64_t z64Here = eocd >= 20 + 56 ? eocd - 20 - 56 : 0;
        if (readAt(fd, z, sizeof z, z64) && le32(z) == 0x06064b50) {
            cdEnd = z64;
        } else if (z64Here > z64 && readAt(fd, z, sizeof z, z64Here) && le32(z) == 0x06064b50) {
            cdEnd = z64Here;
            shift = z64Here - z64;
        } else {
            return dir;
        }
        count = le64(z + 32);
        cdSize = le64(z + 40);
        cdOffset = le64(z + 48);
        if (shift && cdOffset + cdSize + shift != cdEnd) return dir;
    } else {
        shift = prependedBytes(fd, cdOffset, cdSize, cdEnd, count);
    }
    dir.shift = shift;
    dir.held.push_back(Held{size - tailSize - std::min(shift, size - tailSize), tail});
    if (shift > size - tailSize) dir.held.back().bytes = tail.mid(qsizetype(shift - (size - tailSize)));
    if (cdSize > uint64_t(kMaxDirectory) || cdOffset + shift + cdSize > eocd) return dir;
    QByteArray cd;
    if (cdOffset + shift >= size - tailSize) {
        cd = tail.mid(qsizetype(cdOffset + shift - (size - tailSize)), qsizetype(cdSize));
    } else {
        cd.resize(qsizetype(cdSize));
        if (!readAt(fd, cd.data(), size_t(cdSize), cdOffset + shift)) return dir;
        dir.held.push_back(Held{cdOffset, cd});
    }
    qsizetype p = 0;
    Directory found;
    found.held = dir.held;
    found.shift = shift;
    for (uint64_t k = 0; k < count; ++k) {
        if (p + 46 > cd.size() || le32(cd.constData() + p) != 0x02014b50) return dir;
        const char* e = cd.constData() + p;
        const uint16_t flags = le16(e + 8);
        const qsizetype nameLen = le16(e + 28), extraLen = le16(e + 30), commentLen = le16(e + 32);
        if (p + 46 + nameLen + extraLen + commentLen > cd.size()) return dir;
        found.times.push_back(dosTime(le16(e + 12), le16(e + 14)));
        if ((flags & 1) && le16(e + 10) != 99) {   // ZipCrypto (99: WinZip AES)
            const uint16_t date = le16(e + 14), shown = checkableDate(le16(e + 12), date);
            if (shown != date) {
                found.patches[cdOffset + uint64_t(p) + 14] = uint8_t(shown & 0xFF);
                found.patches[cdOffset + uint64_t(p) + 15] = uint8_t(shown >> 8);
                found.shownDate.insert(found.times.size() - 1);
            }
        }
        if (flags & kUtf8Flag) {
            const QByteArray name = cd.mid(p + 46, nameLen);
            const QByteArray comment = cd.mid(p + 46 + nameLen + extraLen, commentLen);
            if (!isUtf8(name) || !isUtf8(comment))
                found.patches[cdOffset + uint64_t(p) + 9] = uint8_t(uchar(e[9]) & ~(kUtf8Flag >> 8));
        }
        p += 46 + nameLen + extraLen + commentLen;
    }
    return found;
}

// The archive file as libzip reads it: from the shift on, with the patched bytes in place.
// libzip reads each entry's local header and data in small pieces; those come from a window of
// the file read ahead, so that many small entries take a few reads of the system in all.
struct PatchedFile : SourceFile {
    static constexpr size_t kWindow = size_t(1) << 17;
    uint64_t shift = 0;
    uint64_t offset = 0;
    std::map<uint64_t, uint8_t> patches;
    std::vector<Held> held;   // while libzip reads the directory
    std::vector<char> window;
    uint64_t windowAt = 0;   // where the window starts (as libzip sees the file)

    // Up to `n` bytes at `at` from the window, read anew when it does not hold `at`; -1 with
    // errno on a failed read.
    ssize_t fromWindow(char* out, size_t n, uint64_t at) {
        if (at < windowAt || at >= windowAt + window.size()) {
            window.resize(kWindow);
            ssize_t r;
            do r = ::pread(fd, window.data(), kWindow, off_t(at + shift));
            while (r < 0 && errno == EINTR);
            window.resize(r < 0 ? 0 : size_t(r));
            windowAt = at;
            if (r <= 0) return r;
        }
        const size_t part = std::min<uint64_t>(n, windowAt + window.size() - at);
        std::memcpy(out, window.data() + (at - windowAt), part);
        return ssize_t(part);
    }

    zip_int64_t open() override {
        offset = 0;
        return 0;
    }

    zip_int64_t read(char* out, zip_uint64_t len) override {
        if (offset >= size) return 0;
        const size_t want = size_t(std::min<zip_uint64_t>(len, size - offset));
        size_t n = 0;
        while (n < want) {
            // From the bytes held where they cover the position, else from the file up to them.
            const uint64_t at = offset + n;
            size_t part = want - n;
            const Held* from = nullptr;
            for (const Held& h : held) {
                const uint64_t end = h.at + uint64_t(h.bytes.size());
                if (at >= h.at && at < end) {
                    from = &h;
                    part = size_t(std::min<uint64_t>(part, end - at));
                    break;
                }
                if (h.at > at) part = size_t(std::min<uint64_t>(part, h.at - at));
            }
            if (from) {
                std::memcpy(out + n, from->bytes.constData() + (at - from->at), part);
                n += part;
                continue;
            }
            ssize_t r;
            if (part < kWindow) {
                r = fromWindow(out + n, part, at);
            } else {
                do r = ::pread(fd, out + n, part, off_t(at + shift));
                while (r < 0 && errno == EINTR);
            }
            if (r < 0) return fail(ZIP_ER_READ, errno);
            if (r == 0) break;
            n += size_t(r);
        }
        for (auto it = patches.lower_bound(offset); it != patches.end() && it->first < offset + uint64_t(n); ++it)
            reinterpret_cast<uint8_t*>(out)[it->first - offset] = it->second;
        offset += uint64_t(n);
        return zip_int64_t(n);
    }

    zip_int64_t seek(void* args, zip_uint64_t len) override {
        const zip_int64_t to = zip_source_seek_compute_offset(offset, size, args, len, error());
        if (to < 0) return -1;
        offset = uint64_t(to);
        return 0;
    }

    zip_int64_t tell() override { return zip_int64_t(offset); }

    zip_int64_t supports() const override {
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
    }
};

} // namespace

bool isUtf8(const QByteArray& bytes) { return QByteArrayView(bytes).isValidUtf8(); }

QString cp850(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) out.append(uchar(c) < 0x80 ? QChar(uchar(c)) : QChar(kCp850High[uchar(c) - 0x80]));
    return out;
}

QString entryName(const QByteArray& raw) { return isUtf8(raw) ? QString::fromUtf8(raw) : cp850(raw); }

QHash<QString, zip_uint64_t> entriesByName(zip_t* archive) {
    QHash<QString, zip_uint64_t> byName;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw) continue;
        const QString name = entryName(QByteArray(raw));
        if (!byName.contains(name)) byName.insert(name, zip_uint64_t(i));
    }
    return byName;
}

DosTime dosTime(uint16_t time, uint16_t date) {
    DosTime t;
    t.year = 1980u + (date >> 9);
    t.month = (date >> 5) & 0x0F;
    t.day = date & 0x1F;
    t.hour = time >> 11;
    t.minute = (time >> 5) & 0x3F;
    t.second = (time & 0x1F) * 2u;
    return t;
}

ReadableArchive::~ReadableArchive() {
    if (m_archive) zip_discard(m_archive);
}

bool ReadableArchive::open(const QString& path, int* zipError, int* sysError) {
    *zipError = ZIP_ER_OK;
    *sysError = 0;
    auto* file = new PatchedFile;
    file->fd = ::open(fileName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0) {
        *sysError = errno;
        *zipError = errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN;
        delete file;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *zipError = ZIP_ER_NOZIP;
        delete file;
        return false;
    }
    Directory dir = readDirectory(file->fd, uint64_t(st.st_size));
    file->shift = dir.shift;
    file->size = uint64_t(st.st_size) - dir.shift;
    file->mtime = st.st_mtime;
    file->patches = std::move(dir.patches);
    file->held = std::move(dir.held);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = sourceOf(file, nullptr, &error);
    if (!src) {
        *zipError = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return false;
    }
    // No consistency check: it refuses a name held twice, which the tools write and extract.
    m_archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!m_archive) {
        zip_source_free(src);
        *zipError = zip_error_code_zip(&error);
        *sysError = zip_error_code_system(&error);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    file->held.clear();   // the entries' data is read from the file
    if (dir.times.size() == size_t(zip_get_num_entries(m_archive, 0))) {
        m_times = std::move(dir.times);
        m_shownDate = std::move(dir.shownDate);
    }
    m_extraBytes = dir.shift;
    return true;
}

QString ReadableArchive::name(zip_uint64_t index) const {
    const char* raw = zip_get_name(m_archive, index, ZIP_FL_ENC_RAW);
    return raw ? entryName(QByteArray(raw)) : QString();
}

time_t ReadableArchive::mtime(zip_uint64_t index, time_t libzipTime) const {
    if (!m_shownDate.count(size_t(index))) return libzipTime;
    const DosTime& t = m_times[size_t(index)];
    struct tm tm = {};
    tm.tm_isdst = -1;
    tm.tm_year = int(t.year) - 1900;
    tm.tm_mon = int(t.month) - 1;
    tm.tm_mday = int(t.day);
    tm.tm_hour = int(t.hour);
    tm.tm_min = int(t.minute);
    tm.tm_sec = int(t.second);
    return mktime(&tm);
}

bool ReadableArchive::recordedTime(zip_uint64_t index, DosTime* out) const {
    if (index >= m_times.size()) return false;
    *out = m_times[size_t(index)];
    return true;
}

} // namespace ZipSupport
