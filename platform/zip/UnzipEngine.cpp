// The unzip tool's run over libzip: list, test or extract, every file written whole (named only
// once complete and on disk) and only below the extraction folder.
#include "ArchiveReader.h"
#include "ArchiveSupport.h"
#include "AtomicFile.h"
#include "CommitPool.h"
#include "InfoUnzip.h"
#include "Inflate64.h"
#include "SafePaths.h"
#include "WinZipAes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>
#include <zlib.h>

namespace InfoUnzip {

namespace {

// Exit codes of the unzip tool.
enum UnzipResult : int {
    PK_OK = 0, PK_WARN = 1, PK_ERR = 2, PK_BADERR = 3, PK_MEM = 4, PK_NOZIP = 9, PK_FIND = 11,
    PK_DISK = 50, PK_EOF = 51, PK_ABORT = 80, PK_UNSUP = 81, PK_BADPWD = 82,
};

QString methodName(zip_uint16_t method) {
    switch (method) {
    case ZIP_CM_STORE: return QStringLiteral("Stored");
    case ZIP_CM_DEFLATE: return QStringLiteral("Defl:N");
    case ZIP_CM_DEFLATE64: return QStringLiteral("Def64");
    case ZIP_CM_BZIP2: return QStringLiteral("BZip2");
    case ZIP_CM_LZMA: return QStringLiteral("LZMA");
    case ZIP_CM_XZ: return QStringLiteral("XZ");
    default: return QStringLiteral("Unk:%1").arg(method, 3, 10, QLatin1Char('0'));
    }
}

// Text conversion of extracted files: CR, LF and CR LF line ends all become CR LF.
struct CrLfWriter {
    bool pendingCr = false;
    void feed(const char* in, size_t n, std::vector<char>& out) {
        for (size_t i = 0; i < n; ++i) {
            const char c = in[i];
            if (pendingCr) {
                pendingCr = false;
                out.push_back('\r');
                out.push_back('\n');
                if (c == '\n') continue;
            }
            if (c == '\r') pendingCr = true;
            else if (c == '\n') { out.push_back('\r'); out.push_back('\n'); }
            else out.push_back(c);
        }
    }
    void end(std::vector<char>& out) {
        if (pendingCr) { out.push_back('\r'); out.push_back('\n'); }
        pendingCr = false;
    }
};

class Job {
public:
    Job(const DCL& o, const UnzipUserFunctions& f, const ZipSupport::ReadableArchive& archive)
        : m_o(o), m_f(f), m_archive(archive), m_za(archive.get()) {
        m_overwriteAll = o.Overwrite != 0;
    }

    int run(const QStringList& include, const QStringList& exclude);

private:
    void print(const QString& text) {
        if (m_o.MessageLevel != 0 || !m_f.print) return;
        const QByteArray b = text.toUtf8();
        m_f.print(b.constData(), static_cast<unsigned long>(b.size()));
    }
    void note(int code) { m_worst = std::max(m_worst, code); }
    // False (with the message printed) when the destination's free space is less than the
    // declared sizes of the files about to be written.
    bool roomFor(const std::vector<zip_uint64_t>& selected, const std::vector<QString>& names);
    void list(zip_uint64_t i, const zip_stat_t& st, const QString& name);
    void member(zip_uint64_t i, const zip_stat_t& st, const QString& name);
    bool mayReplace(const QString& target, const zip_stat_t& st, const QString& shown);
    // Reads the entry into `file` (null: only checked), never more than its declared `size`;
    // 0, the libzip error that stopped it, or ZIP_ER_INCONS when the data is longer or shorter
    // than declared.
    // `zf` or, when null, `aes` is read. A Deflate64 entry (`crc` given) is read raw through our
    // decoder and its CRC checked here.
    int copy(zip_file_t* zf, ZipSupport::AesEntryReader* aes, uint64_t size, ZipSupport::ExtractedFile* file, bool* writeFailed,
             const uint32_t* crc = nullptr);
    // Opens, reads and (with `target`) writes one entry, asking for its password as needed; the
    // file is committed by the pool under `key`.
    int extract(zip_uint64_t i, const zip_stat_t& st, const QString& name, const QString& target, const QString& key = {});
    // Waits for the files being committed and notes those that failed.
    void settle();
    // Skips an entry whose compression or encryption cannot be read.
    int unsupported(const QString& name);

    const DCL& m_o;
    const UnzipUserFunctions& m_f;
    const ZipSupport::ReadableArchive& m_archive;
    zip_t* m_za;
    QString m_dest;
    QByteArray m_password;
    bool m_havePassword = false;
    bool m_overwriteAll = false;
    bool m_overwriteNone = false;
    bool m_aborted = false;
    int m_worst = PK_OK;
    int m_done = 0;          // members extracted or tested without fault
    int m_badPassword = 0;   // members skipped for want of the right password
    ZipSupport::CommitPool m_pool;
    ZipSupport::AesEntryReader m_aes;   // WinZip AES members, read without libzip's decryption
    std::vector<char> m_buffer = std::vector<char>(size_t(1) << 18);   // one for every entry
};

void Job::settle() {
    for (const ZipSupport::CommitPool::Failure& f : m_pool.finish()) {
        print(QStringLiteral("error:  cannot write %1: %2").arg(f.path, f.why));
        note(PK_DISK);
        --m_done;
    }
}

int Job::unsupported(const QString& name) {
    print(QStringLiteral("   skipping: %1  unsupported compression or encryption").arg(name));
    note(PK_UNSUP);
    return PK_UNSUP;
}

bool Job::roomFor(const std::vector<zip_uint64_t>& selected, const std::vector<QString>& names) {
    uint64_t need = 0;
    for (zip_uint64_t i : selected) {
        zip_stat_t st;
        if (zip_stat_index(m_za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
        if (ZipSupport::slashes(names[size_t(i)]).endsWith(QLatin1Char('/'))) continue;
        need = st.size > UINT64_MAX - need ? UINT64_MAX : need + st.size;
    }
    struct statvfs fs;
    if (::statvfs(ZipSupport::fileName(m_dest).constData(), &fs) != 0) return true;   // the writes will tell
    const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    const uint64_t room = fs.f_bavail > UINT64_MAX / std::max<uint64_t>(unit, 1) ? UINT64_MAX : uint64_t(fs.f_bavail) * unit;
    if (need <= room) return true;
    print(QStringLiteral("error:  %1 has %2 bytes free; the entries to extract need %3").arg(m_dest).arg(room).arg(need));
    return false;
}

int Job::run(const QStringList& include, const QStringList& exclude) {
    if (zip_get_num_entries(m_za, 0) > kMaxEntries) {
        print(QStringLiteral("error: the archive exceeds the limit on entries"));
        return PK_BADERR;
    }
    if (!m_o.List && !m_o.Test) {
        m_dest = ZipSupport::slashes(m_o.ExtractDir);
        if (m_dest.isEmpty()) m_dest = QStringLiteral(".");
        while (m_dest.size() > 1 && m_dest.endsWith(QLatin1Char('/'))) m_dest.chop(1);
        if (!QDir().mkpath(m_dest) || !QFileInfo(m_dest).isDir()) {
            print(QStringLiteral("error: cannot create extraction folder ") + m_dest);
            return PK_DISK;
        }
    }
    if (const uint64_t extra = m_archive.extraBytes()) {
        print(QStringLiteral("warning [%1]:  %2 extra bytes at beginning or within zipfile\n  (attempting to process anyway)")
                  .arg(m_o.ZipFile).arg(extra));
        note(PK_WARN);
    }
    std::vector<bool> matched(size_t(include.size()), false);
    const bool cs = m_o.CaseSensitive != 0;
    const zip_int64_t n = zip_get_num_entries(m_za, 0);
    // Every name decoded once.
    std::vector<QString> entryNames(size_t(std::max<zip_int64_t>(n, 0)));
    for (zip_int64_t i = 0; i < n; ++i) entryNames[size_t(i)] = m_archive.name(zip_uint64_t(i));
    // A listed name that is an entry's own name means that entry alone, wildcard characters and
    // all; the other names are patterns.
    QHash<QString, qsizetype> literal;
    QList<qsizetype> patterns;
    if (!include.isEmpty()) {
        QSet<QString> names;
        for (zip_int64_t i = 0; i < n; ++i)
            names.insert(ZipSupport::slashes(entryNames[size_t(i)]));
        for (qsizetype k = 0; k < include.size(); ++k) {
            const QString name = ZipSupport::slashes(include[k]);
            if (names.contains(name)) literal.insert(name, k);
            else patterns.append(k);
        }
    }
    std::vector<zip_uint64_t> selected;
    for (zip_int64_t i = 0; i < n; ++i) {
        if (include.isEmpty() && exclude.isEmpty()) {
            selected.push_back(zip_uint64_t(i));
            continue;
        }
        const QString plain = ZipSupport::slashes(entryNames[size_t(i)]);
        if (!include.isEmpty()) {
            bool taken = false;
            if (auto it = literal.constFind(plain); it != literal.constEnd()) {
                matched[size_t(*it)] = true;
                taken = true;
            }
            for (qsizetype k : patterns) {
                if (ZipSupport::wildMatch(ZipSupport::slashes(include[k]), plain, cs, false, false)) {
                    matched[size_t(k)] = true;
                    taken = true;
                }
            }
            if (!taken) continue;
        }
        bool excluded = false;
        for (const QString& x : exclude)
            if (ZipSupport::wildMatch(ZipSupport::slashes(x), plain, cs, false, false)) excluded = true;
        if (!excluded) selected.push_back(zip_uint64_t(i));
    }
    if (!m_o.List && !m_o.Test && !roomFor(selected, entryNames)) return PK_DISK;
    for (zip_uint64_t i : selected) {
        if (m_aborted) break;
        zip_stat_t st;
        if (zip_stat_index(m_za, i, 0, &st) != 0) {
            note(PK_ERR);
            continue;
        }
        const QString& name = entryNames[size_t(i)];
        if (m_o.List) list(i, st, name);
        else member(i, st, name);
    }
    settle();
    if (m_aborted) return PK_ABORT;
    for (qsizetype k = 0; k < include.size(); ++k) {
        if (!matched[size_t(k)]) {
            print(QStringLiteral("caution: filename not matched:  ") + include[k]);
            note(PK_FIND);
        }
    }
    if (m_badPassword > 0) note(m_done == 0 && m_worst <= PK_WARN ? PK_BADPWD : PK_WARN);
    return m_worst;
}

void Job::list(zip_uint64_t i, const zip_stat_t& st, const QString& name) {
    ListedEntry e;
    e.size = st.size;
    e.packedSize = st.comp_size;
    e.factor = st.size == 0 ? 0 : uint32_t(std::min<uint64_t>(st.comp_size * 100 / st.size, UINT32_MAX));
    // The date and time as recorded, not rebuilt through the local zone (which shifts an hour
    // that a daylight-saving change skips).
    ZipSupport::DosTime dt;
    if (!m_archive.recordedTime(i, &dt)) {
        struct tm tm = {};
        const time_t t = st.mtime;
        localtime_r(&t, &tm);
        dt = {unsigned(tm.tm_year + 1900), unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday), unsigned(tm.tm_hour),
              unsigned(tm.tm_min), unsigned(tm.tm_sec)};
    }
    e.month = dt.month;
    e.day = dt.day;
    e.year = dt.year;
    e.hour = dt.hour;
    e.minute = dt.minute;
    const QByteArray n = name.toUtf8();
    const QByteArray m = methodName(st.comp_method).toUtf8();
    e.name = n.constData();
    e.method = m.constData();
    e.crc = st.crc;
    e.cryptFlag = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE ? char(64) : char(0);
    if (m_f.message) m_f.message(e);
}

bool Job::mayReplace(const QString& target, const zip_stat_t& st, const QString& shown) {
    struct stat ts;
    if (::lstat(ZipSupport::fileName(target).constData(), &ts) != 0) return true;
    if (S_ISDIR(ts.st_mode)) {
        print(QStringLiteral("error: a folder stands at ") + shown);
        note(PK_WARN);
        return false;
    }
    if (m_o.ExtractOnlyNewer && ts.st_mtime >= ZipSupport::dosRounded(m_archive.mtime(st.index, st.mtime))) return false;
    if (m_overwriteAll) return true;
    if (m_overwriteNone) return false;
    if (!m_o.PromptToOverwrite || !m_f.replace) return false;
    const QByteArray n = shown.toUtf8();
    switch (m_f.replace(n.constData())) {
    case IDM_REPLACE_YES: return true;
    case IDM_REPLACE_ALL: m_overwriteAll = true; return true;
    case IDM_REPLACE_NONE: m_overwriteNone = true; return false;
    default: return false;
    }
}

void Job::member(zip_uint64_t i, const zip_stat_t& st, const QString& name) {
    const QString plain = ZipSupport::slashes(name);
    const bool folder = plain.endsWith(QLatin1Char('/'));
    if (m_o.Test) {
        if (!folder) {
            const int rc = extract(i, st, name, QString());
            print(QStringLiteral("    testing: %1   %2").arg(name, rc == PK_OK ? QStringLiteral("OK") : QStringLiteral("error")));
        }
    } else {
        bool amended = false;
        QStringList parts = ZipSupport::safeParts(name, m_o.UseFolderNames != 0, m_o.SpaceToUnderscore != 0, &amended);
        if (amended) {
            print(QStringLiteral("warning:  skipped unsafe path parts in ") + name);
            note(PK_WARN);
        }
        // An entry on the way of a file still being committed waits for it, so that the checks
        // below see the disk as a one-by-one extraction leaves it.
        if (!parts.isEmpty() && m_pool.pending(parts)) settle();
        if (parts.isEmpty()) {
            if (!folder) note(PK_WARN);   // nothing left of the name
        } else if (folder) {
            if (m_o.UseFolderNames) {
                const auto made = ZipSupport::makeFolders(m_dest, parts);
                if (made == ZipSupport::FolderCheck::Ok) print(QStringLiteral("   creating: ") + parts.join(QLatin1Char('/')) + QLatin1Char('/'));
                else note(made == ZipSupport::FolderCheck::Failed ? PK_DISK : PK_WARN);
            }
        } else {
            const QString fileName = parts.takeLast();
            const auto made = ZipSupport::makeFolders(m_dest, parts);
            parts.append(fileName);
            const QString shown = parts.join(QLatin1Char('/'));
            if (made == ZipSupport::FolderCheck::ThroughLink || made == ZipSupport::FolderCheck::NotAFolder) {
                print(QStringLiteral("warning:  skipped %1: its folder is not a plain folder").arg(name));
                note(PK_WARN);
            } else if (made == ZipSupport::FolderCheck::Failed) {
                print(QStringLiteral("error:  cannot create the folder of ") + shown);
                note(PK_DISK);
            } else {
                const QString target = m_dest + QLatin1Char('/') + shown;
                if (mayReplace(target, st, shown)) {
                    const int rc = extract(i, st, name, target, shown);
                    if (rc == PK_OK)
                        print((st.comp_method == ZIP_CM_STORE ? QStringLiteral(" extracting: ") : QStringLiteral("  inflating: ")) + shown);
                }
            }
        }
    }
    if (m_f.service) {
        const QByteArray n = name.toUtf8();
        if (m_f.service(n.constData(), static_cast<unsigned long>(st.size)) != 0) m_aborted = true;
    }
}

int Job::copy(zip_file_t* zf, ZipSupport::AesEntryReader* aes, uint64_t size, ZipSupport::ExtractedFile* file, bool* writeFailed,
              const uint32_t* crc) {
    std::unique_ptr<ZipSupport::Inflate64> inflater;
    if (crc) inflater = std::make_unique<ZipSupport::Inflate64>([zf](char* b, uint64_t n) { return zip_fread(zf, b, n); });
    uLong sum = ::crc32(0, nullptr, 0);
    std::vector<char>& buffer = m_buffer;
    std::vector<char> converted;
    CrLfWriter crlf;
    bool convert = m_o.ConvertCR != 0 && file;
    bool first = true;
    uint64_t total = 0;
    for (;;) {
        // At most one byte past the declared size is asked for: more means the entry lies.
        const uint64_t want = std::min<uint64_t>(buffer.size(), size - std::min(total, size) + 1);
        const zip_int64_t n = inflater ? inflater->read(buffer.data(), want)
                              : zf     ? zip_fread(zf, buffer.data(), want)
                                       : aes->read(buffer.data(), want);
        if (n == -1 && inflater) return ZIP_ER_COMPRESSED_DATA;
        if (n < 0) return zf ? zip_error_code_zip(zip_file_get_error(zf)) : aes->error();
        total += uint64_t(n);
        if (total > size || (n == 0 && total != size)) return ZIP_ER_INCONS;
        if (inflater) sum = ::crc32(sum, reinterpret_cast<const Bytef*>(buffer.data()), uInt(n));
        if (inflater && n == 0 && sum != *crc) return ZIP_ER_CRC;
        if (first && convert && std::memchr(buffer.data(), 0, size_t(n))) convert = false;   // binary content
        first = false;
        if (!file) {
            if (n == 0) return PK_OK;
            continue;
        }
        if (convert) {
            converted.clear();
            if (n > 0) crlf.feed(buffer.data(), size_t(n), converted);
            else crlf.end(converted);
            if (!converted.empty() && !file->write(converted.data(), qint64(converted.size()))) *writeFailed = true;
        } else if (n > 0 && !file->write(buffer.data(), n)) {
            *writeFailed = true;
        }
        if (n == 0) return PK_OK;
    }
}

int Job::extract(zip_uint64_t i, const zip_stat_t& st, const QString& name, const QString& target, const QString& key) {
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // An encryption libzip cannot decode is refused here, before any password is asked: opening
    // such an entry fails in libzip with a reference to the archive source left behind, which
    // keeps the archive file open after the archive is discarded.
    if (encrypted && !ZipSupport::AesEntryReader::handles(st) && !zip_encryption_method_supported(st.encryption_method, 0))
        return unsupported(name);
    QByteArray password = m_password;
    bool tryKnown = encrypted && m_havePassword;
    int asks = 0;
    for (;;) {
        if (encrypted && !tryKnown) {
            // A wrong password is asked again at most twice; then the member is skipped.
            if (asks == 3 || !m_f.password) {
                print(QStringLiteral("   skipping: %1  incorrect password").arg(name));
                ++m_badPassword;
                return PK_BADPWD;
            }
            char buffer[257] = {};
            const QByteArray n = name.toUtf8();
            const int answer = m_f.password(buffer, 256, asks == 0 ? "Enter password: " : "password incorrect--reenter: ", n.constData());
            ++asks;
            if (answer != 0) {
                ++m_badPassword;
                return PK_BADPWD;
            }
            password = QByteArray(buffer, qsizetype(::strnlen(buffer, 256)));
        }
        tryKnown = false;
        const bool aes = encrypted && ZipSupport::AesEntryReader::handles(st);
        // Deflate64 is read raw (decrypted) and decoded here.
        const bool deflate64 = !aes && st.comp_method == ZIP_CM_DEFLATE64;
        const zip_flags_t raw = deflate64 ? ZIP_FL_COMPRESSED : 0;
        zip_file_t* zf = nullptr;
        if (aes) {
            // The password is judged by the member's check value alone, never by its data.
            const auto opened = m_aes.open(m_za, i, st, password);
            if (opened == ZipSupport::AesEntryReader::Opened::WrongPassword) continue;
            if (opened != ZipSupport::AesEntryReader::Opened::Ok) {
                print(QStringLiteral("error:  cannot read ") + name);
                note(m_aes.error() == ZIP_ER_MEMORY ? PK_MEM : PK_ERR);
                return PK_ERR;
            }
        } else {
            zf = encrypted ? zip_fopen_index_encrypted(m_za, i, raw, password.constData()) : zip_fopen_index(m_za, i, raw);
        }
        if (!aes && !zf) {
            const int err = zip_error_code_zip(zip_get_error(m_za));
            zip_error_clear(m_za);
            if (encrypted && (err == ZIP_ER_WRONGPASSWD || err == ZIP_ER_NOPASSWD)) continue;
            if (err == ZIP_ER_COMPNOTSUPP || err == ZIP_ER_ENCRNOTSUPP) return unsupported(name);
            print(QStringLiteral("error:  cannot read ") + name);
            note(err == ZIP_ER_MEMORY ? PK_MEM : PK_ERR);
            return PK_ERR;
        }
        std::unique_ptr<ZipSupport::ExtractedFile> file;
        if (!target.isEmpty()) {
            file = std::make_unique<ZipSupport::ExtractedFile>(target, m_pool.sizeLimited());
            if (!file->open()) {
                if (zf) zip_fclose(zf);
                m_aes.close();
                print(QStringLiteral("error:  cannot create %1: %2").arg(target, file->errorString()));
                note(PK_DISK);
                return PK_DISK;
            }
        }
        bool writeFailed = false;
        const int rc = copy(zf, &m_aes, st.size, file.get(), &writeFailed, deflate64 ? &st.crc : nullptr);
        if (zf) zip_fclose(zf);
        m_aes.close();
        // A CRC or HMAC that does not match means damaged data, whatever the password: the
        // password was judged by its check value (a ZipCrypto check byte that a wrong password
        // passes by chance ends here too, as with the unzip tool).
        if (rc != PK_OK) {
            print(QStringLiteral("error:  %1  bad CRC or broken data").arg(name));
            note(PK_ERR);
            return PK_ERR;
        }
        if (file) {
            if (writeFailed) {
                print(QStringLiteral("error:  cannot write %1: %2").arg(target, file->errorString()));
                note(PK_DISK);
                return PK_DISK;
            }
            m_pool.add(std::move(file), m_archive.mtime(i, st.mtime), key);
        }
        if (encrypted) {
            m_password = password;
            m_havePassword = true;
        }
        ++m_done;
        return PK_OK;
    }
}

} // namespace

int Wiz_SingleEntryUnzip(int includeCount, const QStringList& include, int excludeCount,
                         const QStringList& exclude, const DCL& options, const UnzipUserFunctions& functions) {
    const QString path = ZipSupport::slashes(options.ZipFile);
    if (path.isEmpty() || !VBA::isRegularFile(path)) return PK_NOZIP;
    ZipSupport::ReadableArchive archive;
    int err = 0, sysErr = 0;
    if (!archive.open(path, &err, &sysErr)) {
        switch (err) {
        case ZIP_ER_NOENT: case ZIP_ER_NOZIP: return PK_NOZIP;
        case ZIP_ER_MEMORY: return PK_MEM;
        case ZIP_ER_INCONS: case ZIP_ER_MULTIDISK: return PK_BADERR;
        default:   // the archive is there but cannot be opened or read (permissions, I/O)
            if (functions.print && options.MessageLevel == 0) {
                const QByteArray text = QStringLiteral("error: cannot read %1: %2")
                                            .arg(path, QString::fromLocal8Bit(std::strerror(sysErr ? sysErr : EIO)))
                                            .toUtf8();
                functions.print(text.constData(), static_cast<unsigned long>(text.size()));
            }
            return PK_EOF;
        }
    }
    Job job(options, functions, archive);
    return job.run(include.mid(0, qMax(0, includeCount)), exclude.mid(0, qMax(0, excludeCount)));
}

void UzpVersion2(UzpVer2& version) {
    const QList<QByteArray> parts = QByteArray(zip_libzip_version()).split('.');
    for (int k = 0; k < 3; ++k) version.unzip[k] = uint8_t(k < parts.size() ? parts[k].toInt() : 0);
    version.unzip[3] = 0;
    std::memset(version.betalevel, 0, sizeof version.betalevel);
    std::strncpy(version.betalevel, "libzip", sizeof version.betalevel - 1);
}

} // namespace InfoUnzip
