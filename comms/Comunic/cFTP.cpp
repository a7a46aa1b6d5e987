/*
 * Wraps WinInet FTP handles: OpenConnection makes a session and, under it, a connection that
 * commands, listings and transfers use until CloseConnection or the destructor closes both. The
 * commands check busy() before they use the connection, because the two chunked transfers process
 * events between pieces and a handler may call back in. A command the server refuses is recorded
 * by SetLastErrorMessage and answered with a false, negative, empty or null result, while local
 * file trouble in a chunked transfer is raised as an error. m_file and m_transferring belong to
 * the running transfer and are cleared together when it ends or fails.
 */
#include "cFTP.h"
#include "EventPump.h"
#include "AtomicFile.h"
#include "Variant.h"
#include "VbError.h"
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <limits>

namespace vexCom {

namespace {

constexpr int kFtpChunk = 255;
constexpr qsizetype kFtpGather = 64 * 1024;
const QString kFtpCrLf = QStringLiteral("\r\n");

// Limits a 64-bit byte count to the signal's 32-bit range instead of letting it wrap: 3000000000
// is reported as 2147483647.
int32_t ftpClamp(qint64 v) {
    constexpr qint64 lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

// Joins the two halves of the size; the high half is widened before the shift, so high 1 and low 5
// give 4294967301.
qint64 ftpSizeOf(const WinInet::WIN32_FIND_DATAA& fd) { return qint64((quint64(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow); }

} // namespace

cFTP::cFTP(QObject* parent) : QObject(parent) {}

// m_file is still set when an event handler destroys the object in the middle of a chunked
// transfer. Handles are closed from the innermost outwards: file, connection, session.
cFTP::~cFTP() {
    if (m_file) WinInet::InternetCloseHandle(m_file);
    m_file = nullptr;
    if (m_connection) WinInet::InternetCloseHandle(m_connection);
    if (m_session) WinInet::InternetCloseHandle(m_session);
}

// Gives the last successful listing, or makes and keeps an empty one, so the result is not null
// even after GetDirectoryListing has failed.
std::shared_ptr<cDirList> cFTP::Directory() {
    if (!m_listing) m_listing = std::make_shared<cDirList>();
    return m_listing;
}

// Builds "<source> error code: <number> Message: <text>". For the extended error the server's own
// reply replaces that whole text, source and number included.
void cFTP::SetLastErrorMessage(uint32_t error, const QString& source) {
    m_lastError = source + QStringLiteral(" error code: ") + QString::number(error) + QStringLiteral(" Message: ") +
                  WinInet::ErrorText(error);
    if (error == WinInet::ERROR_INTERNET_EXTENDED_ERROR) {
        uint32_t code = 0;
        QString text;
        WinInet::InternetGetLastResponseInfoA(&code, text);
        m_lastError = text;
    }
}

// Guards the handles against re-entry from an event handler. Being refused also overwrites the
// previous failure text.
bool cFTP::busy(const QString& source) {
    if (!m_transferring) return false;
    SetLastErrorMessage(WinInet::ERROR_FTP_TRANSFER_IN_PROGRESS, source);
    return true;
}

void cFTP::progress(qint64 current, qint64 total) { emit FileTransferProgress(ftpClamp(current), ftpClamp(total)); }

// Drops the old connection and session before trying the new ones, so a failed attempt leaves the
// object disconnected rather than on the former server.
bool cFTP::OpenConnection(const QString& sServer, const QString& sUser, const QString& sPassword) {
    if (busy(QStringLiteral("InternetConnect"))) return false;
    if (m_connection) {
        WinInet::InternetCloseHandle(m_connection);
        m_connection = nullptr;
    }
    if (m_session) {
        WinInet::InternetCloseHandle(m_session);
        m_session = nullptr;
    }
    if (!WinInet::InternetAutodial(1, nullptr)) return false;
    m_session = WinInet::InternetOpenA(QStringLiteral("vexCom FTP"), 0, {}, {}, 0);
    if (!m_session) {
        SetLastErrorMessage(WinInet::GetLastError(), QStringLiteral("InternetOpen"));
        return false;
    }
    // Port 0 selects the default FTP port. m_flags is read only here, so changing between active
    // and passive mode has no effect on a connection that is already open.
    m_connection = WinInet::InternetConnectA(m_session, sServer, 0, sUser, sPassword, WinInet::INTERNET_SERVICE_FTP, uint32_t(m_flags), 0);
    if (!m_connection) {
        SetLastErrorMessage(WinInet::GetLastError(), QStringLiteral("InternetConnect"));
        // The session stays open here; the next OpenConnection, CloseConnection or the destructor
        // closes it.
        return false;
    }
    return true;
}

// During a chunked transfer this closes nothing and only records the busy failure, since the
// running loop still uses the connection.
void cFTP::CloseConnection() {
    if (busy(QStringLiteral("CloseConnection"))) return;
    if (m_connection) WinInet::InternetCloseHandle(m_connection);
    m_connection = nullptr;
    if (m_session) WinInet::InternetCloseHandle(m_session);
    m_session = nullptr;
}

// Sends the file in one WinInet call, with no progress event and no event processing, so
// m_transferring is not needed.
bool cFTP::SimpleFTPPutFile(const QString& sLocal, const QString& sRemote) {
    const QString source = QStringLiteral("SimpleFtpPutFile");
    if (busy(source)) return false;
    if (!WinInet::FtpPutFileA(m_connection, sLocal, sRemote, uint32_t(m_transferType), 0)) {
        SetLastErrorMessage(WinInet::GetLastError(), source);
        return false;
    }
    return true;
}

bool cFTP::RenameFTPFile(const QString& sExisting, const QString& sNewName) {
    const QString source = QStringLiteral("RenameFTPFile");
    if (busy(source)) return false;
    if (!WinInet::FtpRenameFileA(m_connection, sExisting, sNewName)) {
        SetLastErrorMessage(WinInet::GetLastError(), source);
        return false;
    }
    return true;
}

bool cFTP::CreateFTPDirectory(const QString& sDirectory) {
    const QString source = QStringLiteral("CreateFTPDirectory");
    if (busy(source)) return false;
    if (!WinInet::FtpCreateDirectoryA(m_connection, sDirectory)) {
        SetLastErrorMessage(WinInet::GetLastError(), source);
        return false;
    }
    return true;
}

bool cFTP::RemoveFTPDirectory(const QString& sDirectory) {
    const QString source = QStringLiteral("RemoveFTPDirectory");
    if (busy(source)) return false;
    if (!WinInet::FtpRemoveDirectoryA(m_connection, sDirectory)) {
        SetLastErrorMessage(WinInet::GetLastError(), source);
        return false;
    }
    return true;
}

bool cFTP::DeleteFTPFile(const QString& sRemote) {
    const QString source = QStringLiteral("DeleteFTPFile");
    if (busy(source)) return false;
    if (!WinInet::FtpDeleteFileA(m_connection, sRemote)) {
        SetLastErrorMessage(WinInet::GetLastError(), source);
        return false;
    }
    return true;
}

bool cFTP::SimpleFTPGetFile(const QString& sLocal, const QString& sRemote) {
    const QString source = QStringLiteral("SimpleFtpGetFile");
    if (busy(source)) return false;
    // The remote name comes first here, the reverse of FtpPutFileA. False lets an existing local
    // file be overwritten, and the reload flag asks for the data from the server instead of a
    // cached copy.
    if (!WinInet::FtpGetFileA(m_connection, sRemote, sLocal, false, WinInet::FILE_ATTRIBUTE_NORMAL,
                     uint32_t(m_transferType) | WinInet::INTERNET_FLAG_RELOAD, 0)) {
        SetLastErrorMessage(WinInet::GetLastError(), source);
        return false;
    }
    return true;
}

// Opens the remote file, then the local one, and copies piece by piece. Since the remote handle
// exists first, each local failure must release it before raising.
bool cFTP::FTPUploadFile(const QString& sLocalIn, const QString& sRemoteIn) {
    const QString sLocal = sLocalIn.trimmed(), sRemote = sRemoteIn.trimmed();
    if (sLocal.isEmpty() || sRemote.isEmpty()) return false;
    if (busy(QStringLiteral("FTPUploadFile"))) return false;
    const QString names = kFtpCrLf + QStringLiteral("sLocal=") + sLocal + QStringLiteral("  sRemote=") + sRemote;
    m_file = WinInet::FtpOpenFileA(m_connection, sRemote, WinInet::GENERIC_WRITE, uint32_t(m_transferType), 0);
    if (!m_file) {
        SetLastErrorMessage(WinInet::GetLastError(), QStringLiteral("Ftp Open File") + kFtpCrLf +
                                                QStringLiteral("Não foi possivel abrir o ficheiro no destino!") + names);
        return false;
    }
    // Ends a failed transfer. Without it m_transferring would stay true and busy() would refuse
    // later commands.
    const auto dropRemote = [this] {
        if (m_file) WinInet::InternetCloseHandle(m_file);
        m_file = nullptr;
        m_transferring = false;
    };
    QFile local(sLocal);
    if (!VBA::isRegularFile(sLocal)) {
        dropRemote();
        VBA::Raise(VBA::errFileNotFound);
    }
    if (!local.open(QIODevice::ReadOnly)) {
        dropRemote();
        VBA::Raise(VBA::errPathFileAccess);
    }
    const qint64 length = local.size();
    // A file of 1000 bytes gives 3 full pieces and a rest of 235, with progress at 255, 510, 765
    // and 1000. An empty file has no pieces and reports 0 of 0 once.
    const qint64 full = length / kFtpChunk;
    const int rest = int(length % kFtpChunk);
    char buffer[kFtpChunk];
    qint64 count = 0;
    // Event processing and progress handlers may delete this object; the guarded pointer then
    // turns null, and no member may be touched afterwards.
    QPointer<cFTP> self(this);
    m_transferring = true;
    detail::EventPump pumpEvents;
    const auto chunk = [&](int size, const QString& failure) -> bool {
        // A short read counts as a file error, for instance when the local file shrinks during the
        // upload, because the sizes were fixed before the loop.
        if (local.read(buffer, size) != size) {
            dropRemote();
            VBA::Raise(VBA::errPathFileAccess);
        }
        uint32_t written = 0;
        if (!WinInet::InternetWriteFile(m_file, buffer, uint32_t(size), &written)) {
            SetLastErrorMessage(WinInet::GetLastError(), failure + names);
            dropRemote();
            return false;
        }
        return true;
    };
    for (qint64 i = 0; i < full; ++i) {
        if (!chunk(kFtpChunk, QStringLiteral("Não foi possivel escrever no ficheiro!"))) return false;
        pumpEvents();
        if (!self) return false;
        count += kFtpChunk;
        progress(count, length);
        if (!self) return false;
    }
    if (rest > 0 && !chunk(rest, QStringLiteral("Não foi possivel terminar de escrever o ficheiro!"))) return false;
    count = length;
    local.close();
    // Raised while m_transferring is still true, so a handler of this last event is also refused
    // by busy(). The server's final answer is not known yet.
    progress(length, length);
    if (!self) return false;
    m_transferring = false;
    // m_file is cleared before the close, so the handle cannot be closed a second time by the
    // destructor. The result of the close decides success.
    WinInet::HINTERNET file = m_file;
    m_file = nullptr;
    if (!WinInet::InternetCloseHandle(file)) {
        SetLastErrorMessage(WinInet::GetLastError(), QStringLiteral("FtpCloseFile") + names);
        return false;
    }
    return true;
}

// Looks up the size, then copies remote pieces into an atomic local file that replaces the old one
// only at commit.
bool cFTP::FTPDownloadFile(const QString& sLocalIn, const QString& sRemoteIn) {
    const QString sLocal = sLocalIn.trimmed(), sRemote = sRemoteIn.trimmed();
    if (sLocal.isEmpty() || sRemote.isEmpty()) return false;
    if (busy(QStringLiteral("FTPDownloadFile"))) return false;
    const qint64 size = fileSize64(sRemote);
    // A listed size of 0 ends here as False, just like no match (-1) and a failed lookup (-2).
    if (size <= 0) return false;
    m_file = WinInet::FtpOpenFileA(m_connection, sRemote, WinInet::GENERIC_READ, uint32_t(m_transferType), 0);
    if (!m_file) {
        SetLastErrorMessage(WinInet::GetLastError(), QStringLiteral("FtpOpenFile:GetFile"));
        return false;
    }
    const auto dropRemote = [this] {
        if (m_file) WinInet::InternetCloseHandle(m_file);
        m_file = nullptr;
        m_transferring = false;
    };
    VBA::AtomicFile local(sLocal);
    if (!local.open()) {
        dropRemote();
        VBA::Raise(VBA::isRegularOrAbsent(sLocal) ? VBA::errPathNotFound : VBA::errPathFileAccess, {},
                   local.errorString());
    }
    char buffer[kFtpChunk];
    qint64 count = 0;
    QPointer<cFTP> self(this);
    m_transferring = true;
    detail::EventPump pumpEvents;
    // The pieces reach the local file gathered, a write per kFtpGather bytes and one at the end.
    QByteArray gathered;
    gathered.reserve(kFtpGather);
    // Empties the buffer but keeps it for the next round. With full pieces of 255 bytes the 258th
    // brings it to 65790 and triggers a write.
    const auto writeGathered = [&] {
        if (!gathered.isEmpty() && local.device()->write(gathered) != gathered.size()) {
            dropRemote();
            VBA::Raise(VBA::errPathFileAccess, {}, local.errorString());
        }
        gathered.resize(0);
    };
    // To the end of the data: the listed size only scales the progress.
    for (;;) {
        uint32_t got = 0;
        if (!WinInet::InternetReadFile(m_file, buffer, kFtpChunk, &got)) {
            SetLastErrorMessage(WinInet::GetLastError(), QStringLiteral("WinInet::InternetReadFile"));
            dropRemote();
            return false;
        }
        // A successful read of zero bytes marks the end of the data.
        if (got == 0) break;
        gathered.append(buffer, got);
        if (gathered.size() >= kFtpGather) writeGathered();
        pumpEvents();
        if (!self) return false;
        count += got;
        progress(count, size);
        if (!self) return false;
    }
    writeGathered();
    m_transferring = false;
    WinInet::HINTERNET file = m_file;
    m_file = nullptr;
    if (!WinInet::InternetCloseHandle(file)) {
        SetLastErrorMessage(WinInet::GetLastError(), QStringLiteral("FtpCloseFile"));
        return false;
    }
    // The commit waits until the remote close has succeeded, so a transfer the server reports as
    // failed leaves the old local file in place.
    if (!local.commit()) VBA::Raise(VBA::errPathFileAccess, {}, local.errorString());
    // m_transferring is already false, so a handler of this event may use the engine again.
    // Nothing of the object is touched after it.
    progress(count, size);
    return true;
}

QString cFTP::GetFTPDirectory() {
    const QString source = QStringLiteral("FtpGetCurrentDirectory");
    if (busy(source)) return {};
    QString dir;
    if (!WinInet::FtpGetCurrentDirectoryA(m_connection, dir)) {
        SetLastErrorMessage(WinInet::GetLastError(), source);
        return {};
    }
    return dir.left(1023);
}

VBA::Variant cFTP::SetFTPDirectory(const QString& sDir) {
    const QString source = QStringLiteral("FtpSetCurrentDirectory");
    if (busy(source)) return VBA::Variant(false);
    if (!WinInet::FtpSetCurrentDirectoryA(m_connection, sDir)) {
        SetLastErrorMessage(WinInet::GetLastError(), source);
        return VBA::Variant(false);
    }
    return VBA::Variant(true);
}

// Asks for a listing of the name and takes the size from its first entry.
qint64 cFTP::fileSize64(const QString& sFile) {
    const QString source = QStringLiteral("FtpFindFirstFile");
    if (busy(source)) return -2;
    QString pattern = sFile;
    // "?" stands for any one character, so "my file.txt" also matches "my_file.txt" and the first
    // match supplies the size.
    pattern.replace(QLatin1Char(' '), QLatin1Char('?'));
    WinInet::WIN32_FIND_DATAA fd;
    WinInet::HINTERNET find = WinInet::FtpFindFirstFileA(m_connection, pattern, &fd, 0, 0);
    // The error is read before the handle is closed, as a later call could replace it.
    const uint32_t error = WinInet::GetLastError();
    if (find) {
        WinInet::InternetCloseHandle(find);
        return ftpSizeOf(fd);
    }
    if (error == WinInet::ERROR_NO_MORE_FILES) return -1;
    SetLastErrorMessage(error, source);
    return -2;
}

int32_t cFTP::GetFTPFileSize(const QString& sFile) {
    const qint64 size = fileSize64(sFile);
    if (size < 0) return int32_t(size);
    // Higher bits are dropped: 5368709120 comes back as 1073741824.
    return int32_t(uint32_t(quint64(size) & 0xffffffffULL));
}

std::shared_ptr<cDirList> cFTP::GetDirectoryListing(const QString& sFilter) {
    if (busy(QStringLiteral("FtpFindFirstFile"))) return nullptr;
    // The old listing is dropped only after the busy check, so a refused call keeps it. Callers
    // holding the earlier list keep theirs, as a new object is built.
    m_listing.reset();
    WinInet::WIN32_FIND_DATAA fd;
    WinInet::HINTERNET find = WinInet::FtpFindFirstFileA(m_connection, sFilter, &fd, 0, 0);
    uint32_t error = WinInet::GetLastError();
    if (!find) {
        // No match gives a null list too, but is not recorded as a failure.
        if (error != WinInet::ERROR_NO_MORE_FILES) SetLastErrorMessage(error, QStringLiteral("FtpFindFirstFile"));
        return nullptr;
    }
    auto list = std::make_shared<cDirList>();
    const auto add = [&] {
        QString name = fd.cFileName;
        const qsizetype nul = name.indexOf(QChar(0));
        if (nul >= 0) name.truncate(nul);
        list->Add(int32_t(fd.dwFileAttributes), FileTimeToDate(fd.ftCreationTime), FileTimeToDate(fd.ftLastAccessTime),
                  FileTimeToDate(fd.ftLastWriteTime), int32_t(fd.nFileSizeLow), name);
    };
    add();
    for (;;) {
        // Clearing the structure keeps values of the previous entry out of the next one.
        fd = WinInet::WIN32_FIND_DATAA{};
        if (!WinInet::InternetFindNextFileA(find, &fd)) break;
        add();
    }
    error = WinInet::GetLastError();
    WinInet::InternetCloseHandle(find);
    // Running out of entries is the normal end; for another error the partial list is discarded
    // and Directory() starts empty.
    if (error != WinInet::ERROR_NO_MORE_FILES) {
        SetLastErrorMessage(error, QStringLiteral("InternetFindNextFile"));
        return nullptr;
    }
    m_listing = list;
    return list;
}

VBA::Date cFTP::FileTimeToDate(const WinInet::FILETIME& ft) {
    const quint64 ticks = (quint64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Ticks are 100 ns, so 10000 make a millisecond; the constant is the milliseconds from 1601 to
    // 1970. The UTC moment is needed to find the local offset valid on that date, daylight saving
    // included.
    const qint64 msUtc = qint64(ticks / 10000ULL) - 11644473600000LL;
    const qint64 offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(msUtc, Qt::UTC).toLocalTime().offsetFromUtc()) * 1000;
    const double localMs = double(ticks / 10000ULL) + double(offsetMs);
    // 109205 is the days from 1601 to the automation epoch, 30 December 1899. Midnight of 1
    // January 1970 at offset zero is day 134774, giving 25569.
    return VBA::Date{localMs / 86400000.0 - 109205.0};
}

} // namespace vexCom
