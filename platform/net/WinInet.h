#pragma once
// The internet functions' FTP part, ours, over QTcpSocket: sessions, connections, whole-file and
// streamed transfers, folder and file commands, and searches by pattern.
//
// Failures give false (or a null handle) and set the calling thread's last error (GetLastError);
// 12003 means the server answered with a refusal, whose text InternetGetLastResponseInfoA gives.
// Host names go through Net::Resolver and the loopback-only policy. Replies are judged only when
// complete. Data connections are passive (PASV, or EPSV over IPv6) with INTERNET_FLAG_PASSIVE,
// else active (PORT/EPRT; only the server's own address may connect back). A passive data port
// is always reached at the control connection's peer address, whatever the reply names.
// Listings use MLSD when FEAT lists MLST, else LIST (Unix and DOS forms); "*" and "?" are
// matched here. ASCII transfers send line ends as CR LF (lone LF converted) and keep the server's.
// A name or login holding CR, LF or NUL is refused before anything is sent. While a remote file
// is open on a connection, other commands on it fail with ERROR_FTP_TRANSFER_IN_PROGRESS.
// Whole-file downloads write through the atomic writer: a failure keeps the old file. Written
// data is gathered and handed to the socket 64 KB at a time and at the close, so a failed send
// may show at a later write or at the close.
// Every transfer checks the server's final reply.
//
// Used from one thread; waits block that thread up to the time-out (setTimeoutMs).
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace WinInet {

struct InternetObject;
using HINTERNET = InternetObject*;

constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NO_MORE_FILES = 18;
constexpr uint32_t ERROR_WRITE_FAULT = 29;
constexpr uint32_t ERROR_READ_FAULT = 30;
constexpr uint32_t ERROR_FILE_EXISTS = 80;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_DISK_FULL = 112;
constexpr uint32_t ERROR_INTERNET_TIMEOUT = 12002;
constexpr uint32_t ERROR_INTERNET_EXTENDED_ERROR = 12003;
constexpr uint32_t ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr uint32_t ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr uint32_t ERROR_FTP_TRANSFER_IN_PROGRESS = 12110;

constexpr uint32_t INTERNET_SERVICE_FTP = 1;
constexpr uint32_t INTERNET_FLAG_PASSIVE = 0x08000000;
constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000;
constexpr uint32_t FTP_TRANSFER_TYPE_ASCII = 1;
constexpr uint32_t FTP_TRANSFER_TYPE_BINARY = 2;
constexpr uint32_t GENERIC_READ = 0x80000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// 100-nanosecond ticks since 1 January 1601, UTC.
struct FILETIME {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

struct WIN32_FIND_DATAA {
    uint32_t dwFileAttributes = 0;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    uint32_t nFileSizeHigh = 0;
    uint32_t nFileSizeLow = 0;
    QString cFileName;         // the name as the server gave it
};

// The calling thread's last error of these functions.
uint32_t GetLastError();
void SetLastError(uint32_t error);
// Our text for an error number ("" for numbers we have none for).
QString ErrorText(uint32_t error);

// Always succeeds: the machine is on line.
bool InternetAutodial(uint32_t flags, void* parent);
HINTERNET InternetOpenA(const QString& agent, uint32_t accessType, const QString& proxy, const QString& bypass,
                        uint32_t flags);
// Port 0 is 21. Connects and logs in; INTERNET_FLAG_PASSIVE in `flags` makes data connections passive.
HINTERNET InternetConnectA(HINTERNET session, const QString& server, uint16_t port, const QString& user,
                           const QString& password, uint32_t service, uint32_t flags, uintptr_t context);
// Closing a connection closes its open files and searches; closing a written file checks the
// server's final reply (false with 12003 when it refuses).
bool InternetCloseHandle(HINTERNET handle);

bool FtpPutFileA(HINTERNET connection, const QString& localFile, const QString& remoteFile, uint32_t flags,
                 uintptr_t context);
bool FtpGetFileA(HINTERNET connection, const QString& remoteFile, const QString& localFile, bool failIfExists,
                 uint32_t attributes, uint32_t flags, uintptr_t context);
bool FtpRenameFileA(HINTERNET connection, const QString& existing, const QString& newName);
bool FtpCreateDirectoryA(HINTERNET connection, const QString& directory);
bool FtpRemoveDirectoryA(HINTERNET connection, const QString& directory);
bool FtpDeleteFileA(HINTERNET connection, const QString& file);
bool FtpGetCurrentDirectoryA(HINTERNET connection, QString& directory);
bool FtpSetCurrentDirectoryA(HINTERNET connection, const QString& directory);

// A remote file to read (GENERIC_READ) or write (GENERIC_WRITE) in pieces.
HINTERNET FtpOpenFileA(HINTERNET connection, const QString& file, uint32_t access, uint32_t flags,
                       uintptr_t context);
// Reads `size` bytes, fewer only at the end of the file (0 there).
bool InternetReadFile(HINTERNET file, void* buffer, uint32_t size, uint32_t* read);
bool InternetWriteFile(HINTERNET file, const void* buffer, uint32_t size, uint32_t* written);

// The entries of `pattern`'s folder whose names match its last part ("" or "*.*" = all).
HINTERNET FtpFindFirstFileA(HINTERNET connection, const QString& pattern, WIN32_FIND_DATAA* data, uint32_t flags,
                            uintptr_t context);
bool InternetFindNextFileA(HINTERNET find, WIN32_FIND_DATAA* data);

// The server's last reply on this thread, every line ending in CR LF.
bool InternetGetLastResponseInfoA(uint32_t* error, QString& text);

// Time-out of every wait (connect, reply, data), in milliseconds; 30000 at first.
void setTimeoutMs(int ms);
int timeoutMs();

namespace testing {
// The port that port 0 stands for (21 unless set; 0 restores 21), so that tests reach a private
// server through callers that always ask for the default port.
void setDefaultFtpPort(uint16_t port);
} // namespace testing

} // namespace WinInet
