// Shared pieces of the zip engines: file sources, raw archive comments, wildcards.
#include "ArchiveSupport.h"
#include "AtomicFile.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace ZipSupport {

// Works on its own copy of the string, so the caller's path is unchanged.
QString slashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// Gives the bytes that system calls and libzip take for a path; patchedCallback turns them back
// with QFile::decodeName.
QByteArray fileName(const QString& path) { return QFile::encodeName(path); }

// A '[' counts even with no closing ']', which fnmatch would take literally, so true means "may be
// a pattern", not "is a valid one". A lone ']' or a backslash does not count.
bool hasWildcards(const QString& text) {
    for (QChar c : text)
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')) return true;
    return false;
}

// Hands the work to fnmatch. With `pathname`, '*' and '?' stop at a slash: "*.txt" matches
// "a/b.txt" without it and not with it. With `period`, a leading dot must be written out in the
// pattern, and with both flags that also holds for a dot just after a slash. A backslash in the
// pattern quotes the next character, since FNM_NOESCAPE is not set.
bool wildMatch(const QString& pattern, const QString& text, bool caseSensitive, bool pathname, bool period) {
    int flags = 0;
    if (!caseSensitive) flags |= FNM_CASEFOLD;
    if (pathname) flags |= FNM_PATHNAME;
    if (period) flags |= FNM_PERIOD;
    // Anything but 0 counts as no match, so an fnmatch error looks the same as a plain mismatch.
    return ::fnmatch(pattern.toUtf8().constData(), text.toUtf8().constData(), flags) == 0;
}

// ---------------------------------------------------------------------------------------------
// File sources

class Deflater {
public:
    Deflater() = default;
    ~Deflater() {
        // deflateEnd may run only on a stream that deflateInit2 has set up, which m_ready records.
        if (m_ready) deflateEnd(&m_zs);
    }
    // A copy would share zlib's internal state, and both destructors would then free it.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // `in` deflated (raw, level 6) at the start of `out` (grown as needed, never shrunk): the
    // length, or -1 when zlib fails.
    qint64 deflate(const char* in, size_t n, std::vector<char>& out) {
        // The stream is set up on first use and afterwards only reset, which keeps zlib's working
        // memory from one file to the next.
        if (!m_ready) {
            // Negative window bits make zlib write raw deflate data with no header or checksum of
            // its own, the form a zip entry holds.
            if (deflateInit2(&m_zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
            m_ready = true;
        } else if (deflateReset(&m_zs) != Z_OK) {
            return -1;
        }
        // With deflateBound bytes of room, a single Z_FINISH call can finish the whole input, so
        // no output loop is needed.
        const size_t bound = deflateBound(&m_zs, uLong(n));
        if (out.size() < bound) out.resize(bound);
        m_zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        m_zs.avail_in = uInt(n);
        m_zs.next_out = reinterpret_cast<Bytef*>(out.data());
        // The room offered is `bound`, not out.size(), which may be larger after an earlier file.
        // The length below is counted from the same number: with a bound of 120 and 50 bytes left
        // over, it is 70.
        m_zs.avail_out = uInt(bound);
        if (::deflate(&m_zs, Z_FINISH) != Z_STREAM_END) return -1;
        return qint64(bound - m_zs.avail_out);
    }

    // A buffer for the files read whole, kept from one file to the next.
    std::vector<char>& input() { return m_input; }
    // Output buffers handed from a file written to the next one.
    std::vector<char> takeBuffer() { return std::exchange(m_spare, {}); }
    // Keeps whichever buffer has the larger capacity. One that is not kept stays with the caller.
    void giveBuffer(std::vector<char>&& buffer) {
        if (buffer.capacity() > m_spare.capacity()) m_spare = std::move(buffer);
    }

private:
    z_stream m_zs = {};
    bool m_ready = false;
    std::vector<char> m_input;
    std::vector<char> m_spare;
};

namespace {

// Files up to this size are deflated whole by our Deflater.
constexpr zip_uint64_t kDeflatedWhole = zip_uint64_t(1) << 20;

// Line-end conversion that can be fed in pieces; a CR at the end of one piece waits for the next.
struct Converter {
    LineEnds mode = LineEnds::Keep;
    // Has to outlive a call to feed: when one piece ends in CR and the next begins with LF, only
    // the LF is written, as if they had come together.
    bool pendingCr = false;   // CrLfToLf: a CR not yet written
    bool lastCr = false;      // LfToCrLf: the last byte written was a CR

    // Appends the converted `in` to `out`; `end` flushes what waits.
    void feed(const char* in, size_t n, std::vector<char>& out, bool end) {
        for (size_t i = 0; i < n; ++i) {
            const char c = in[i];
            if (mode == LineEnds::CrLfToLf) {
                if (pendingCr) {
                    pendingCr = false;
                    // The waiting CR is dropped only before an LF. Any other byte releases it
                    // first, so "\r\r\n" becomes "\r\n": the second CR releases the first and then
                    // waits in its place.
                    if (c == '\n') { out.push_back('\n'); continue; }
                    out.push_back('\r');
                }
                if (c == '\r') pendingCr = true;
                else out.push_back(c);
            } else if (mode == LineEnds::LfToCrLf) {
                // An LF that already follows a CR is left alone, so "a\nb\r\n" becomes
                // "a\r\nb\r\n" and text already in CRLF does not change.
                if (c == '\n' && !lastCr) out.push_back('\r');
                out.push_back(c);
                lastCr = (c == '\r');
            } else {
                out.push_back(c);
            }
        }
        // At the end no LF can follow any more, so a lone final CR belongs to the output.
        if (end && pendingCr) {
            out.push_back('\r');
            pendingCr = false;
        }
    }
};

// Serves one file to libzip in one of three ways: already deflated from `out`, straight from the
// descriptor, or through the converter with `out` as a queue. deflateWhole, run from stat, picks
// the first; otherwise lineEnds decides. Once `deflated` is set, open and read no longer touch the
// file.
struct FileSourceData : SourceFile {
    QByteArray path;
    LineEnds lineEnds = LineEnds::Keep;
    std::function<bool()> onEnd;
    bool atEof = false;
    bool ended = false;
    Converter converter;
    std::vector<char> raw, out;
    // The next byte of `out` to hand over, for deflated and converted data alike.
    size_t outPos = 0;
    Deflater* deflater = nullptr;
    bool deflated = false;    // `out` holds the whole file deflated (until it was written)
    uint32_t crc = 0;
    zip_uint64_t rawSize = 0, compSize = 0;

    // Runs onEnd at most once, when the data has been read to its end. A false answer makes the
    // read fail as cancelled; later calls return true without asking again.
    bool finish() {
        if (ended) return true;
        ended = true;
        return !onEnd || onEnd();
    }

    // Opens the file, refusing anything but a regular file.
    zip_int64_t openFile() {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(ZIP_ER_OPEN, errno);
        struct stat st;
        // Checks the descriptor rather than the path, because the file may have been replaced
        // since fileSource looked at it.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            closeFile();
            return fail(ZIP_ER_OPEN, EINVAL);
        }
        return 0;
    }

    void closeFile() {
        if (fd >= 0) ::close(fd);
        // Marks the descriptor as closed, so that the destructor does not close the same number
        // again.
        fd = -1;
    }

    // Puts reading back at the start, with a fresh converter, so a source opened again gives the
    // same bytes from the first one. `ended` is kept, so onEnd is not run a second time.
    zip_int64_t open() override {
        outPos = 0;
        if (deflated) return 0;
        if (openFile() < 0) return -1;
        atEof = false;
        converter = Converter{lineEnds};
        out.clear();
        return 0;
    }

    void close() override {
        closeFile();
        if (deflated && ended) deflater->giveBuffer(std::exchange(out, {}));   // written: not read again
    }

    // Asked just before the entry is written: a small file is deflated now, so that libzip
    // copies it as it is.
    zip_int64_t stat(zip_stat_t* st) override {
        const zip_int64_t whole = deflateWhole();
        if (whole < 0) return -1;
        // Fills in the plain size and time first, because it resets the whole structure; the
        // deflated figures must be added after it.
        SourceFile::stat(st);
        if (whole > 0) {
            // Giving the method, packed size and CRC along with the size tells libzip that the
            // data comes already compressed. Without them it would treat these bytes as plain
            // content.
            st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            st->size = rawSize;
            st->comp_size = compSize;
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = crc;
        }
        return 0;
    }

    // Reads and deflates the whole file when it is small; false when it is not taken (it is then
    // read and compressed by libzip), -1 on an error.
    zip_int64_t deflateWhole() {
        // stat may be asked more than once; the work is done the first time and its result kept.
        if (deflated) return 1;
        // Converted files are left out because `size` is then their length after conversion, not
        // the length on disk that the read below relies on.
        if (!deflater || lineEnds != LineEnds::Keep || size > kDeflatedWhole) return 0;
        if (openFile() < 0) return -1;
        std::vector<char>& in = deflater->input();
        // One byte more than the expected size, so that growth shows: for a file of 100 bytes up
        // to 101 are asked for, and getting all 101 means it is longer than recorded.
        if (in.size() < size + 1) in.resize(size_t(size) + 1);
        size_t n = 0;
        for (;;) {
            const ssize_t r = ::read(fd, in.data() + n, size_t(size) + 1 - n);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return fail(ZIP_ER_READ, errno);
            // Stops at end of file or when the extra byte arrives. The count is added inside the
            // condition, so a short read just goes round again.
            if (r == 0 || (n += size_t(r)) == size + 1) break;
        }
        closeFile();
        if (n > size) return 0;   // it grew: read as a large file
        out = deflater->takeBuffer();
        const qint64 packed = deflater->deflate(in.data(), n, out);
        if (packed < 0) return fail(ZIP_ER_INTERNAL);
        // The CRC of a zip entry covers the uncompressed bytes, hence `in` and not `out`.
        crc = uint32_t(crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(in.data()), n));
        // The count really read, which is below `size` if the file shrank in the meantime; stat
        // reports this one.
        rawSize = n;
        compSize = zip_uint64_t(packed);
        outPos = 0;
        deflated = true;
        return 1;
    }

    zip_int64_t read(char* data, zip_uint64_t len) override {
        if (deflated) {
            const size_t n = std::min<size_t>(size_t(len), size_t(compSize) - outPos);
            // Nothing left means every packed byte has been handed over, so this is the moment for
            // onEnd.
            if (n == 0 && !finish()) return fail(ZIP_ER_CANCELLED);
            std::memcpy(data, out.data() + outPos, n);
            outPos += n;
            return zip_int64_t(n);
        }
        if (lineEnds == LineEnds::Keep) {
            for (;;) {
                // A read may return less than was asked, so the 1 MiB cap only makes libzip call
                // again.
                const ssize_t n = ::read(fd, data, size_t(std::min<zip_uint64_t>(len, 1 << 20)));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return fail(ZIP_ER_READ, errno);
                if (n == 0 && !finish()) return fail(ZIP_ER_CANCELLED);
                return n;
            }
        }
        // Loops because a block can convert to nothing: if it is a single CR waiting for its LF,
        // returning 0 here would be taken as the end of the file.
        while (outPos == out.size()) {
            out.clear();
            outPos = 0;
            if (atEof) {
                if (!finish()) return fail(ZIP_ER_CANCELLED);
                return 0;
            }
            raw.resize(1 << 16);
            const ssize_t n = ::read(fd, raw.data(), raw.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(ZIP_ER_READ, errno);
            // The end is noted rather than returned at once, since the flush in feed may still
            // produce a last CR. That byte is served first, and the next call ends the file.
            atEof = (n == 0);
            converter.feed(raw.data(), size_t(n), out, atEof);
        }
        const size_t n = std::min<size_t>(size_t(len), out.size() - outPos);
        std::memcpy(data, out.data() + outPos, n);
        outPos += n;
        return zip_int64_t(n);
    }
};

// The bridge from libzip's C callback to the virtual methods of SourceFile; `state` is the object
// given to sourceOf.
zip_int64_t sourceCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* f = static_cast<SourceFile*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        return f->open();
    case ZIP_SOURCE_READ:
        return f->read(static_cast<char*>(data), len);
    case ZIP_SOURCE_CLOSE:
        f->close();
        return 0;
    case ZIP_SOURCE_STAT: {
        // Checks that libzip's buffer can hold a zip_stat_t; if not, it records the error and
        // gives null.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, f->error());
        if (!st) return -1;
        return f->stat(st) < 0 ? -1 : zip_int64_t(sizeof(*st));
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(f->error(), data, len);
    case ZIP_SOURCE_FREE:
        // From sourceOf on, libzip owns the object, and this is where it is destroyed.
        delete f;
        return 0;
    case ZIP_SOURCE_SEEK:
        return f->seek(data, len);
    case ZIP_SOURCE_TELL:
        return f->tell();
    case ZIP_SOURCE_SUPPORTS:
        return f->supports();
    default:
        return f->fail(ZIP_ER_OPNOTSUPP);
    }
}

// Size of the file once converted (a first pass over it).
bool convertedSize(const QByteArray& path, LineEnds mode, zip_uint64_t* size) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The same converter as in FileSourceData, so the size counted here agrees with the bytes
    // delivered later, as long as the file does not change in between.
    Converter conv{mode};
    std::vector<char> raw(1 << 16), out;
    zip_uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, raw.data(), raw.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        // Emptied for each block: only the length is wanted, so memory stays at about one block
        // however large the file is.
        out.clear();
        // The empty read at the end flushes a waiting CR, so it is counted too.
        conv.feed(raw.data(), size_t(n), out, n == 0);
        total += out.size();
        if (n == 0) break;
    }
    ::close(fd);
    *size = total;
    return true;
}

} // namespace

SourceFile::~SourceFile() {
    if (fd >= 0) ::close(fd);
    zip_error_fini(&m_error);
}

// Sources are read front to back unless a derived class provides its own seek.
zip_int64_t SourceFile::seek(void*, zip_uint64_t) { return fail(ZIP_ER_OPNOTSUPP); }

zip_int64_t SourceFile::stat(zip_stat_t* st) {
    zip_stat_init(st);
    // Only size and time are declared known. With no compression method given, libzip takes the
    // data as uncompressed and packs it itself.
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    st->size = size;
    st->mtime = mtime;
    return 0;
}

// Takes ownership of `file` in either outcome: libzip frees it with the source, or it is deleted
// here on failure, so the caller must not touch it after a null result. Without an archive the
// reason goes into `error`; with one, into the archive's own error.
zip_source_t* sourceOf(SourceFile* file, zip_t* archive, zip_error_t* error) {
    zip_source_t* src = archive ? zip_source_function(archive, sourceCallback, file)
                                : zip_source_function_create(sourceCallback, file, error);
    if (!src) delete file;
    return src;
}

zip_source_t* fileSource(zip_t* archive, const QString& path, LineEnds lineEnds,
                         std::function<bool()> onEnd, QString* why, Deflater* deflater) {
    auto* d = new FileSourceData;
    d->path = fileName(path);
    d->deflater = deflater;
    d->lineEnds = lineEnds;
    d->onEnd = std::move(onEnd);
    struct stat st;
    if (::stat(d->path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = QStringLiteral("'%1' is not a readable file").arg(path);
        delete d;
        return nullptr;
    }
    // The size on disk, which convertedSize replaces below when line ends change, because stat
    // must report the length before any data has been read.
    d->size = zip_uint64_t(st.st_size);
    d->mtime = st.st_mtime;
    if (lineEnds != LineEnds::Keep && !convertedSize(d->path, lineEnds, &d->size)) {
        if (why) *why = QStringLiteral("cannot read '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        delete d;
        return nullptr;
    }
    zip_source_t* src = sourceOf(d, archive, nullptr);
    if (!src && why) *why = QString::fromUtf8(zip_strerror(archive));
    return src;
}

// Adds a new entry when `replacing` is negative, otherwise gives the existing entry new data under
// its old name. The two failures differ in who holds the source: after -1 it has been freed here,
// after -2 the archive already owns it and the entry is in place without its encryption. The
// caller must not free it in either case.
zip_int64_t addFileEntry(zip_t* archive, const QByteArray& name, zip_source_t* src, zip_int64_t replacing,
                         const struct stat& st, zip_uint16_t method, const char* password) {
    const zip_int64_t index = replacing < 0 ? zip_file_add(archive, name.constData(), src, ZIP_FL_ENC_UTF_8)
                              : zip_file_replace(archive, zip_uint64_t(replacing), src, 0) == 0 ? replacing
                                                                                               : -1;
    if (index < 0) {
        zip_source_free(src);
        return -1;
    }
    const auto i = zip_uint64_t(index);
    zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 6);
    zip_file_set_mtime(archive, i, st.st_mtime, 0);
    // For entries marked as Unix, the file mode sits in the upper 16 bits: a regular file with
    // mode 0644 is 0x81A4 and is stored as 0x81A40000.
    zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, zip_uint32_t(st.st_mode & 0xFFFF) << 16);
    if (method != ZIP_EM_NONE && zip_file_set_encryption(archive, i, method, password) != 0) return -2;
    return index;
}

// ---------------------------------------------------------------------------------------------
// Archives read through libzip's file source and written through the atomic writer (whose
// temporary file names its writer, so one left by a killed run is removed by the next), with the
// last bytes patched before the commit: libzip writes the archive comment last, so a placeholder
// of the same length is replaced by the raw bytes just before the temporary file is renamed.

// libzip writes an entry's header, goes back to fill it in once the data is written, and writes
// in small pieces: the bytes are gathered in memory (headers filled in there) and written in
// large blocks.
struct TailPatch {
    // Reads the existing archive, and also carries the error state for both reading and writing.
    zip_source_t* inner = nullptr;
    QByteArray path;
    // The raw comment to lay over the placeholder; empty when libzip's own comment bytes are to
    // stay.
    QByteArray tail;
    std::unique_ptr<VBA::AtomicFile> out;   // between begin and commit or rollback
    // Kept apart from `pos`, because going back to fill in a header moves `pos` but must not
    // shorten the archive.
    qint64 end = 0;                         // the length written so far
    qint64 pos = 0;                         // where the next write goes
    std::vector<char> held;                 // bytes not yet written, from heldAt on
    qint64 heldAt = 0;
};

namespace {

constexpr size_t kHeldMost = size_t(1) << 20;

// Ends the whole write, not just one call: with `out` gone, later writes and the commit fail too.
// The error number is read before the writer is destroyed.
zip_int64_t writeFailed(TailPatch* p, zip_source_t* s, int code) {
    zip_error_set(zip_source_error(s), code, p->out ? p->out->errorNumber() : 0);
    p->out.reset();   // drops the temporary file
    p->held.clear();
    return -1;
}

// Writes the held block at its own place in the file, seeking only if the device is elsewhere. On
// failure the block is kept and the caller decides what to do.
bool flushHeld(TailPatch* p) {
    if (p->held.empty()) return true;
    QIODevice* d = p->out->device();
    if (d->pos() != p->heldAt && !d->seek(p->heldAt)) return false;
    if (d->write(p->held.data(), qint64(p->held.size())) != qint64(p->held.size())) return false;
    p->held.clear();
    return true;
}

bool writeAt(TailPatch* p, qint64 at, const char* data, qint64 len) {
    const qint64 heldEnd = p->heldAt + qint64(p->held.size());
    // A block must stay in one piece, so a write that starts before it or leaves a gap after it
    // flushes it and begins a new one. Starting exactly at heldEnd is a plain append.
    if (p->held.empty() || at < p->heldAt || at > heldEnd) {
        if (!flushHeld(p)) return false;
        p->heldAt = at;
    }
    const size_t offset = size_t(at - p->heldAt);
    // Grows only for bytes past the end. With 100 bytes held from 0, rewriting 30 at 0 changes
    // them in place: the block stays 100 long, `pos` becomes 30 and `end` stays 100.
    if (offset + size_t(len) > p->held.size()) p->held.resize(offset + size_t(len));
    std::memcpy(p->held.data() + offset, data, size_t(len));
    p->pos = at + len;
    p->end = std::max(p->end, p->pos);
    // Flushed once 1 MiB has gathered, which bounds the memory used for an archive of any size.
    return p->held.size() < kHeldMost || flushHeld(p);
}

// Reading commands go to the inner source and writing commands to the atomic writer. The old
// archive therefore stays readable while the new one is written, which libzip needs for copying
// unchanged entries.
zip_int64_t patchedCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* p = static_cast<TailPatch*>(state);
    zip_source_t* s = p->inner;
    switch (cmd) {
    case ZIP_SOURCE_OPEN: return zip_source_open(s);
    case ZIP_SOURCE_READ: return zip_source_read(s, data, len);
    case ZIP_SOURCE_CLOSE: return zip_source_close(s);
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        return zip_source_stat(s, st) < 0 ? -1 : zip_int64_t(sizeof(*st));
    }
    // Both halves record their errors on the inner source, so this one answer covers them.
    case ZIP_SOURCE_ERROR: return zip_error_to_data(zip_source_error(s), data, len);
    case ZIP_SOURCE_FREE:
        // The inner source is freed first, as its pointer is held in the patch.
        zip_source_free(s);
        delete p;
        return 0;
    case ZIP_SOURCE_SEEK: {
        auto* a = static_cast<zip_source_args_seek_t*>(data);
        return zip_source_seek(s, a->offset, a->whence);
    }
    case ZIP_SOURCE_TELL: return zip_source_tell(s);
    case ZIP_SOURCE_BEGIN_WRITE:
        p->out = std::make_unique<VBA::AtomicFile>(QFile::decodeName(p->path));
        p->end = 0;
        p->pos = 0;
        p->held.clear();
        // The 64 KiB on top leave room for the write that crosses the 1 MiB mark, so pieces up to
        // that size do not make the buffer reallocate.
        p->held.reserve(kHeldMost + (size_t(1) << 16));
        if (!p->out->open()) return writeFailed(p, s, ZIP_ER_TMPOPEN);
        return 0;
    case ZIP_SOURCE_WRITE:
        if (!p->out || !writeAt(p, p->pos, static_cast<const char*>(data), qint64(len)))
            return writeFailed(p, s, ZIP_ER_WRITE);
        return zip_int64_t(len);
    case ZIP_SOURCE_SEEK_WRITE: {
        auto* a = static_cast<zip_source_args_seek_t*>(data);
        if (!p->out) return writeFailed(p, s, ZIP_ER_SEEK);
        // Relative seeks count from our own `pos` and `end`, not from the device, which lags
        // behind while bytes are held. With `end` at 500, an offset of -20 from SEEK_END gives
        // 480.
        const qint64 base = a->whence == SEEK_SET ? 0 : a->whence == SEEK_CUR ? p->pos : p->end;
        if (base + a->offset < 0) {
            zip_error_set(zip_source_error(s), ZIP_ER_SEEK, EINVAL);
            return -1;
        }
        // Only moves the mark; writeAt decides at the next write whether the held block has to go
        // out.
        p->pos = base + a->offset;
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return p->out ? p->pos : -1;
    case ZIP_SOURCE_COMMIT_WRITE:
        if (!p->out) return writeFailed(p, s, ZIP_ER_WRITE);
        // The comment is the last thing in the archive: with `end` at 1000 and a comment of 4
        // bytes, the patch goes to 996. It must come before the flush and commit below, and it
        // works even if those bytes have already been flushed, as flushHeld seeks back to them.
        if (!p->tail.isEmpty() && !writeAt(p, p->end - p->tail.size(), p->tail.constData(), p->tail.size()))
            return writeFailed(p, s, ZIP_ER_WRITE);
        if (!flushHeld(p) || !p->out->commit()) return writeFailed(p, s, ZIP_ER_WRITE);
        p->out.reset();
        return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        p->out.reset();
        p->held.clear();
        return 0;
    case ZIP_SOURCE_REMOVE:
        // Every entry was deleted: the archive goes, as the zip tool removes an emptied archive.
        if (::unlink(p->path.constData()) != 0 && errno != ENOENT) {
            zip_error_set(zip_source_error(s), ZIP_ER_REMOVE, errno);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // libzip learns from this list what the source can do; the write commands in it are what
        // let it save changes here. The -1 ends the list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                                              ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, -1);
    default:
        zip_error_set(zip_source_error(s), ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A non-zero answer makes a running zip_close stop and fail as cancelled.
int cancelCallback(zip_t*, void* state) { return static_cast<WritableArchive*>(state)->cancelRequested() ? 1 : 0; }

} // namespace

WritableArchive::WritableArchive() = default;
WritableArchive::~WritableArchive() { discard(); }

// Builds the chain file source, TailPatch source, archive, in which each part owns the one before
// it. Until the outer source exists, the inner one and the patch are freed by hand; after that,
// freeing the outer source is enough. `zipError` is set only on failure.
bool WritableArchive::open(const QString& path, int flags, int* zipError) {
    // Any archive still open is dropped with its unsaved changes.
    discard();
    m_cancel = false;
    zip_error_t error;
    zip_error_init(&error);
    const QByteArray name = fileName(path);
    zip_source_t* inner = zip_source_file_create(name.constData(), 0, -1, &error);
    if (!inner) {
        *zipError = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return false;
    }
    auto* patch = new TailPatch;
    patch->inner = inner;
    patch->path = name;
    zip_source_t* outer = zip_source_function_create(patchedCallback, patch, &error);
    if (!outer) {
        zip_source_free(inner);
        delete patch;
        *zipError = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return false;
    }
    m_archive = zip_open_from_source(outer, flags, &error);
    if (!m_archive) {
        zip_source_free(outer);   // frees the patch and the inner source
        *zipError = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    // Borrowed, not owned: it is valid only while m_archive is open, which is why close and
    // discard clear both together.
    m_patch = patch;
    if (!m_deflater) m_deflater = std::make_unique<Deflater>();
    // libzip keeps `this`, so the object must stay at the same address while the archive is open.
    zip_register_cancel_callback_with_state(m_archive, cancelCallback, nullptr, this);
    return true;
}

// Plain ASCII goes through libzip directly. Anything else is announced as a run of 'x' of the same
// length and replaced at commit: a comment of 4 bytes, one of them 0xE9, is set as "xxxx" and its
// true bytes overwrite the last 4 of the file. The limit is that of the 16-bit length field in the
// zip format.
bool WritableArchive::setRawComment(const QByteArray& comment) {
    if (!m_archive || comment.size() > 0xFFFF) return false;
    bool ascii = true;
    // A NUL byte also takes the placeholder route. An empty comment passes as ASCII and clears the
    // existing one.
    for (char c : comment)
        if (uchar(c) >= 0x80 || c == 0) ascii = false;
    if (ascii) {
        // Drops the bytes of an earlier non-ASCII comment, which would otherwise be written over
        // this one at commit.
        m_patch->tail.clear();
        return zip_set_archive_comment(m_archive, comment.constData(), zip_uint16_t(comment.size())) == 0;
    }
    const QByteArray placeholder(comment.size(), 'x');
    if (zip_set_archive_comment(m_archive, placeholder.constData(), zip_uint16_t(placeholder.size())) != 0) return false;
    // Set only once libzip has accepted the placeholder, since the patch relies on exactly that
    // many comment bytes at the end.
    m_patch->tail = comment;
    return true;
}

// This is where everything is written: zip_close reads the sources, drives patchedCallback and may
// be cancelled. With no archive open it returns false and leaves `zipError` untouched.
bool WritableArchive::close(int* zipError) {
    if (!m_archive) return false;
    if (zip_close(m_archive) != 0) {
        *zipError = zip_error_code_zip(zip_get_error(m_archive));
        // After a failed zip_close the archive is still allocated, so it must be discarded, and
        // only after its error has been read above.
        discard();
        return false;
    }
    // A successful zip_close has freed the archive together with its source and the patch, so both
    // pointers are stale.
    m_archive = nullptr;
    m_patch = nullptr;
    return true;
}

// Gives up unsaved changes and leaves the file on disk as it was. Calling it with nothing open
// does nothing, so open and the destructor can call it unconditionally.
void WritableArchive::discard() {
    if (m_archive) zip_discard(m_archive);
    m_archive = nullptr;
    m_patch = nullptr;
}

} // namespace ZipSupport
