#pragma once
// The library's FTP engine: one session and one connection to one server, whole-file and chunked
// transfers with a progress event, folder and file commands, and listings into a cDirList.
// Members answer False (or -1, -2, an empty value, a null list) on failure and keep the text of
// the last failure in GetLastErrorMessage (a later success leaves it). Modes are set before
// OpenConnection; the transfer type is read by each transfer.
//
// The chunked transfers move 255 bytes at a time, raise FileTransferProgress after each chunk
// and let the interface process its events meanwhile; a handler that calls the engine during a
// transfer gets a "busy" failure (12110) recorded and answered. Downloads read to the end of the
// data and write through the atomic writer, so a failure keeps the old local file; both
// transfers check the server's final reply. Local files that cannot be opened or written raise
// the runtime's file errors.
#include "cDirList.h"
#include "WinInet.h"
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace VBA { class Variant; }

namespace vexCom {

class cFTP : public QObject {
    Q_OBJECT
public:
    explicit cFTP(QObject* parent = nullptr);
    ~cFTP() override;

    std::shared_ptr<cDirList> Directory();
    QString GetLastErrorMessage() const { return m_lastError; }

    bool OpenConnection(const QString& sServer, const QString& sUser, const QString& sPassword);
    void CloseConnection();
    bool SimpleFTPPutFile(const QString& sLocal, const QString& sRemote);
    bool RenameFTPFile(const QString& sExisting, const QString& sNewName);
    bool CreateFTPDirectory(const QString& sDirectory);
    bool RemoveFTPDirectory(const QString& sDirectory);
    bool DeleteFTPFile(const QString& sRemote);
    bool FTPUploadFile(const QString& sLocal, const QString& sRemote);
    bool FTPDownloadFile(const QString& sLocal, const QString& sRemote);
    bool SimpleFTPGetFile(const QString& sLocal, const QString& sRemote);
    QString GetFTPDirectory();
    VBA::Variant SetFTPDirectory(const QString& sDir);
    // The low 32 bits of the size of the first name that matches (blanks become "?"); -1 when
    // none matches, -2 on failure.
    int32_t GetFTPFileSize(const QString& sFile);
    std::shared_ptr<cDirList> GetDirectoryListing(const QString& sFilter);
    void SetTransferASCII() { m_transferType = WinInet::FTP_TRANSFER_TYPE_ASCII; }
    void SetTransferBinary() { m_transferType = WinInet::FTP_TRANSFER_TYPE_BINARY; }
    void SetModeActive() { m_flags = 0; }
    void SetModePassive() { m_flags = int32_t(WinInet::INTERNET_FLAG_PASSIVE); }

    bool isPassive() const { return m_flags != 0; }
    bool isAscii() const { return m_transferType == WinInet::FTP_TRANSFER_TYPE_ASCII; }
    bool isOpen() const { return m_connection != nullptr; }

    // Local automation date of a file time (UTC ticks since 1601).
    static VBA::Date FileTimeToDate(const WinInet::FILETIME& ft);

signals:
    void FileTransferProgress(int32_t lCurrentBytes, int32_t lTotalBytes);

private:
    void SetLastErrorMessage(uint32_t error, const QString& source);
    // True (with the failure recorded) when a transfer runs.
    bool busy(const QString& source);
    // The size of the first match, 64-bit; -1 no match, -2 failure.
    qint64 fileSize64(const QString& sFile);
    void progress(qint64 current, qint64 total);

    WinInet::HINTERNET m_session = nullptr;
    WinInet::HINTERNET m_connection = nullptr;
    WinInet::HINTERNET m_file = nullptr;
    int32_t m_transferType = WinInet::FTP_TRANSFER_TYPE_ASCII;
    int32_t m_flags = 0;
    QString m_lastError;
    std::shared_ptr<cDirList> m_listing;
    bool m_transferring = false;
};

} // namespace vexCom
