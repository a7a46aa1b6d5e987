#pragma once
// The SFTP upload component, ours, over libssh: connect, password login, the SFTP subsystem,
// remote files opened for writing by handle text, whole-file uploads with progress, and the last
// error as text, HTML and XML. Calls that give a result number answer 1 for success, 0 for
// failure.
//
// The TCP connection goes to the address Net::Resolver finds (under the loopback-only policy);
// host keys are checked against the known-hosts file under the configured name and port: the
// first connection to a server records its key, a different key fails the connect before any
// credential is sent. The known-hosts file is the user's own (mode 0600; a folder made for it
// 0700, an existing folder keeps its mode), VELTRIX_KNOWN_HOSTS or setKnownHostsFile naming
// another.
//
// Uploads keep up to 64 writes of 32 KB in flight, as OpenSSH's sftp does; PercentDone follows
// the bytes the server has confirmed.
//
// Used from one thread; calls block it up to the time-outs. PercentDone and ProgressInfo are
// raised from inside UploadFile.
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

struct sftp_file_struct;
class QIODevice;

namespace Net {

class SftpClient : public QObject {
    Q_OBJECT
public:
    explicit SftpClient(QObject* parent = nullptr);
    ~SftpClient() override;

    // Milliseconds; the connect one covers the TCP connection and the key exchange, the idle one
    // every later wait for the server.
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }

    int Connect(const QString& host, int port);
    int AuthenticatePw(const QString& user, const QString& password);
    int InitializeSftp();
    // `access` "writeOnly"; `disposition` "createTruncate" (or "openOrCreate", "createNew",
    // "openExisting"); an empty text on failure.
    QString OpenFile(const QString& remotePath, const QString& access, const QString& disposition);
    int UploadFile(const QString& handle, const QString& localPath);
    // Uploads `localPath` as `remotePath` whole or not at all: the local file is opened first;
    // the bytes go to a new file beside the target (".<name>.<random>.part"), renamed over the
    // target only once every byte is written (the posix-rename extension, which replaces; the
    // protocol's own rename, which does not, when the server lacks it). On any failure that file
    // is removed and the server keeps its old file.
    int UploadFileByName(const QString& remotePath, const QString& localPath);
    int CloseHandle(const QString& handle);
    void Disconnect();

    QString LastErrorText() const;
    QString LastErrorHtml() const;
    QString LastErrorXml() const;

    bool isConnected() const;

    static void setKnownHostsFile(const QString& path);   // "" = the default
    static QString knownHostsFile();

signals:
    void PercentDone(int percent, bool& abort);
    void ProgressInfo(const QString& name, const QString& value);

private:
    int fail(const QString& method, const QString& description);
    void succeed(const QString& method);
    bool checkHostKey();
    // The upload loop of an open remote file, from `in` (open); 1, or 0 with the error set.
    int send(const QString& method, sftp_file_struct* f, QIODevice& in, const QString& localPath);
    QString sessionError() const;

    struct Session;
    std::unique_ptr<Session> m_s;
    int m_connectTimeoutMs = 5000;
    int m_idleTimeoutMs = 10000;
    QString m_method, m_error;
    bool m_failed = false;
    int m_nextHandle = 1;
};

} // namespace Net
