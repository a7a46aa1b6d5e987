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

namespace ZipSupport {

QString slashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

QByteArray fileName(const QString& path) { return QFile::encodeName(path); }

bool hasWildcards(const QString& text) {
    for (QChar c : text)
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')) return true;
    return false;
}

bool wildMatch(const QString& pattern, const QString& text, bool caseSensitive, bool pathname, bool period) {
    int flags = 0;
    if (!caseSensitive) flags |= FNM_CASEFOLD;
    if (pathname) flags |= FNM_PATHNAME;
    if (period) flags |= FNM_PERIOD;
    return ::fnmatch(pattern.toUtf8().constData(), text.toUtf8().constData(), flags) == 0;
}

// ---------------------------------------------------------------------------------------------
// File sources

namespace {

// Line-end conversion that can be fed in pieces; a CR at the end of one piece waits for the next.
struct Converter {
    LineEnds mode = LineEnds::Keep;
    bool pendingCr = false;   // CrLfToLf: a CR not yet written
    bool lastCr = false;      // LfToCrLf: the last byte written was a CR

    // Appends the converted `in` to `out`; `end` flushes what waits.
    void feed(const char* in, size_t n, std::vector<char>& out, bool end) {
        for (size_t i = 0; i < n; ++i) {
            const char c = in[i];
            if (mode == LineEnds::CrLfToLf) {
                if (pendingCr) {
                    pendingCr = false;
                    if (c == '\n') { out.push_back('\n'); continue; }
                    out.push_back('\r');
                }
                if (c == '\r') pendingCr = true;
                else out.push_back(c);
            } else if (mode == LineEnds::LfToCrLf) {
                if (c == '\n' && !lastCr) out.push_back('\r');
                out.push_back(c);
                lastCr = (c == '\r');
            } else {
                out.push_back(c);
            }
        }
        if (end && pendingCr) {
            out.push_back('\r');
            pendingCr = false;
        }
    }
};

struct FileSourceData : SourceFile {
    QByteArray path;
    LineEnds lineEnds = LineEnds::Keep;
    std::function<bool()> onEnd;
    bool atEof = false;
    bool ended = false;
    Converter converter;
    std::vector<char> raw, out;
    size_t outPos = 0;

    bool finish() {
        if (ended) return true;
        ended = true;
        return !onEnd || onEnd();
    }

    zip_int64_t open() override {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(ZIP_ER_OPEN, errno);
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close();
            return fail(ZIP_ER_OPEN, EINVAL);
        }
        atEof = false;
        converter = Converter{lineEnds};
        out.clear();
        outPos = 0;
        return 0;
    }

    void close() override {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    zip_int64_t read(char* data, zip_uint64_t len) override {
        if (lineEnds == LineEnds::Keep) {
            for (;;) {
                const ssize_t n = ::read(fd, data, size_t(std::min<zip_uint64_t>(len, 1 << 20)));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return fail(ZIP_ER_READ, errno);
                if (n == 0 && !finish()) return fail(ZIP_ER_CANCELLED);
                return n;
            }
        }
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
            atEof = (n == 0);
            converter.feed(raw.data(), size_t(n), out, atEof);
        }
        const size_t n = std::min<size_t>(size_t(len), out.size() - outPos);
        std::memcpy(data, out.data() + outPos, n);
        outPos += n;
        return zip_int64_t(n);
    }
};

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
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, f->error());
        if (!st) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = f->size;
        st->mtime = f->mtime;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(f->error(), data, len);
    case ZIP_SOURCE_FREE:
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
        out.clear();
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

zip_int64_t SourceFile::seek(void*, zip_uint64_t) { return fail(ZIP_ER_OPNOTSUPP); }

zip_source_t* sourceOf(SourceFile* file, zip_t* archive, zip_error_t* error) {
    zip_source_t* src = archive ? zip_source_function(archive, sourceCallback, file)
                                : zip_source_function_create(sourceCallback, file, error);
    if (!src) delete file;
    return src;
}

zip_source_t* fileSource(zip_t* archive, const QString& path, LineEnds lineEnds,
                         std::function<bool()> onEnd, QString* why) {
    auto* d = new FileSourceData;
    d->path = fileName(path);
    d->lineEnds = lineEnds;
    d->onEnd = std::move(onEnd);
    struct stat st;
    if (::stat(d->path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = QStringLiteral("'%1' is not a readable file").arg(path);
        delete d;
        return nullptr;
    }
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
    zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, zip_uint32_t(st.st_mode & 0xFFFF) << 16);
    if (method != ZIP_EM_NONE && zip_file_set_encryption(archive, i, method, password) != 0) return -2;
    return index;
}

// ---------------------------------------------------------------------------------------------
// Archives read through libzip's file source and written through the atomic writer (whose
// temporary file names its writer, so one left by a killed run is removed by the next), with the
// last bytes patched before the commit: libzip writes the archive comment last, so a placeholder
// of the same length is replaced by the raw bytes just before the temporary file is renamed.

struct TailPatch {
    zip_source_t* inner = nullptr;
    QByteArray path;
    QByteArray tail;
    std::unique_ptr<VBA::AtomicFile> out;   // between begin and commit or rollback
    qint64 end = 0;                         // the length written so far
};

namespace {

zip_int64_t writeFailed(TailPatch* p, zip_source_t* s, int code) {
    zip_error_set(zip_source_error(s), code, p->out ? p->out->errorNumber() : 0);
    p->out.reset();   // drops the temporary file
    return -1;
}

bool writeAt(TailPatch* p, qint64 at, const char* data, qint64 len) {
    QIODevice* d = p->out->device();
    if (d->pos() != at && !d->seek(at)) return false;
    if (d->write(data, len) != len) return false;
    p->end = std::max(p->end, d->pos());
    return true;
}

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
    case ZIP_SOURCE_ERROR: return zip_error_to_data(zip_source_error(s), data, len);
    case ZIP_SOURCE_FREE:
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
        if (!p->out->open()) return writeFailed(p, s, ZIP_ER_TMPOPEN);
        return 0;
    case ZIP_SOURCE_WRITE:
        if (!p->out || !writeAt(p, p->out->device()->pos(), static_cast<const char*>(data), qint64(len)))
            return writeFailed(p, s, ZIP_ER_WRITE);
        return zip_int64_t(len);
    case ZIP_SOURCE_SEEK_WRITE: {
        auto* a = static_cast<zip_source_args_seek_t*>(data);
        if (!p->out) return writeFailed(p, s, ZIP_ER_SEEK);
        QIODevice* d = p->out->device();
        const qint64 base = a->whence == SEEK_SET ? 0 : a->whence == SEEK_CUR ? d->pos() : p->end;
        if (base + a->offset < 0 || !d->seek(base + a->offset)) {
            zip_error_set(zip_source_error(s), ZIP_ER_SEEK, EINVAL);
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return p->out ? p->out->device()->pos() : -1;
    case ZIP_SOURCE_COMMIT_WRITE:
        if (!p->out) return writeFailed(p, s, ZIP_ER_WRITE);
        if (!p->tail.isEmpty() && !writeAt(p, p->end - p->tail.size(), p->tail.constData(), p->tail.size()))
            return writeFailed(p, s, ZIP_ER_WRITE);
        if (!p->out->commit()) return writeFailed(p, s, ZIP_ER_WRITE);
        p->out.reset();
        return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        p->out.reset();
        return 0;
    case ZIP_SOURCE_REMOVE:
        // Every entry was deleted: the archive goes, as the zip tool removes an emptied archive.
        if (::unlink(p->path.constData()) != 0 && errno != ENOENT) {
            zip_error_set(zip_source_error(s), ZIP_ER_REMOVE, errno);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_SUPPORTS:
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

int cancelCallback(zip_t*, void* state) { return static_cast<WritableArchive*>(state)->cancelRequested() ? 1 : 0; }

} // namespace

WritableArchive::~WritableArchive() { discard(); }

bool WritableArchive::open(const QString& path, int flags, int* zipError) {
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
    auto* patch = new TailPatch{inner, name, {}, nullptr, 0};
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
    m_patch = patch;
    zip_register_cancel_callback_with_state(m_archive, cancelCallback, nullptr, this);
    return true;
}

bool WritableArchive::setRawComment(const QByteArray& comment) {
    if (!m_archive || comment.size() > 0xFFFF) return false;
    bool ascii = true;
    for (char c : comment)
        if (uchar(c) >= 0x80 || c == 0) ascii = false;
    if (ascii) {
        m_patch->tail.clear();
        return zip_set_archive_comment(m_archive, comment.constData(), zip_uint16_t(comment.size())) == 0;
    }
    const QByteArray placeholder(comment.size(), 'x');
    if (zip_set_archive_comment(m_archive, placeholder.constData(), zip_uint16_t(placeholder.size())) != 0) return false;
    m_patch->tail = comment;
    return true;
}

bool WritableArchive::close(int* zipError) {
    if (!m_archive) return false;
    if (zip_close(m_archive) != 0) {
        *zipError = zip_error_code_zip(zip_get_error(m_archive));
        discard();
        return false;
    }
    m_archive = nullptr;
    m_patch = nullptr;
    return true;
}

void WritableArchive::discard() {
    if (m_archive) zip_discard(m_archive);
    m_archive = nullptr;
    m_patch = nullptr;
}

} // namespace ZipSupport
