/*
 * Keeps the entry list of one archive and turns it into a run of UnzipJob. Directory runs the job
 * in list mode, and the job's callbacks come back into addListedEntry, which fills m_entries;
 * Unzip then reads the selection flags from that list to build the include names. Both runs share
 * m_options, so each sets the archive path, folder and List flag itself before starting.
 */
#include "cUnzip.h"
#include "mUnzip.h"

#include <cstring>

namespace vex_zip {

void cUnzip::setZipFile(const QString& v) {
    m_zipFile = v;
    m_entries.ReDim(1, 0);
}

qint64 cUnzip::FilePackedSize(long lIndex) const {
    const Entry& e = m_entries[lIndex];
    // Multiplying before dividing keeps the precision: size 999 with factor 35 gives 34965 / 100 =
    // 349, while dividing first would give 0 for any factor below 100.
    return e.size * e.factor / 100;
}

void cUnzip::addListedEntry(const InfoUnzip::ListedEntry& e) {
    // The folder is the name up to its last separator ("/" or "\"), the file name the rest.
    QString name = QString::fromUtf8(e.name);
    // A missing separator gives -1, so the larger index is the last separator of either kind.
    // "docs/a.txt" cuts at 4 into "docs" and "a.txt"; "docs/" leaves no file name and is not
    // listed.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    Entry entry;
    entry.folder = cut < 0 ? QString() : name.left(cut);
    entry.fileName = name.mid(cut + 1);
    if (entry.fileName.isEmpty()) return;
    entry.size = qint64(e.size);
    entry.factor = int32_t(e.factor);
    entry.method = QString::fromUtf8(e.method);
    const VBA::Date day = VBA::DateSerial(int(e.year), int(e.month), int(e.day));
    entry.date.serial = day.serial + VBA::TimeSerial(int(e.hour), int(e.minute), 0).serial;
    entry.crc = e.crc;
    entry.encrypted = (e.cryptFlag & 64) != 0;
    m_entries.ReDim(1, m_entries.UBound() + 1, true);
    m_entries[m_entries.UBound()] = entry;
}

int32_t cUnzip::Directory() {
    m_options.ZipFile = m_zipFile;
    m_options.ExtractDir.clear();
    m_options.List = 1;
    m_lastResult = UnzipJob(*this, m_options, 0, {}, 0, {});
    m_options.List = 0;
    return 0;
}

bool cUnzip::Unzip() {
    if (m_zipFile.isEmpty()) return false;
    VBA::BoundedArray<QString> include(1, 0);
    if (FileCount() > 0) {
        bool all = true;
        for (long i = 1; i <= FileCount(); ++i) {
            const Entry& e = m_entries[i];
            if (!e.selected) {
                all = false;
                continue;
            }
            QString name = e.folder.isEmpty() ? e.fileName : e.folder + QLatin1Char('/') + e.fileName;
            include.ReDim(1, include.UBound() + 1, true);
            include[include.UBound()] = name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        }
        // A count of 0 stands for the whole archive, so a full selection is sent as no names. This
        // also keeps archives of more than 1023 entries clear of the name limit in UnzipJob.
        if (all) include.ReDim(1, 0);
    }
    m_options.ZipFile = m_zipFile;
    m_options.ExtractDir = m_unzipFolder;
    m_options.List = 0;
    m_lastResult = UnzipJob(*this, m_options, include.Count(), include, 0, {});
    return m_lastResult == 0;
}

void cUnzip::GetVersion(int32_t& lMajor, int32_t& lMinor, int32_t& lRevision, VBA::Date&, QString& sExtraInfo) {
    InfoUnzip::UzpVer2 version;
    std::memset(version.betalevel, ' ', 9);
    std::memset(version.date, ' ', 19);
    std::memset(version.zlib_version, ' ', 9);
    InfoUnzip::UzpVersion2(version);
    // The length is bounded by the array, so text that fills it without a NUL is still read within
    // its limits.
    sExtraInfo = QString::fromLatin1(version.betalevel, qsizetype(::strnlen(version.betalevel, sizeof version.betalevel)));
    lMajor = version.unzip[0];
    lMinor = version.unzip[1];
    lRevision = version.unzip[2];
}

} // namespace vex_zip
