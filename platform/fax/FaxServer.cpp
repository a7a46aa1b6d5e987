/*
 * Queues faxes in a private spool folder, each as a copy of the document and a JSON job that names
 * it; nothing here dials. Connect accepts only this machine and sets the flag that CreateDocument
 * demands. CreateDocument tests that the file can be opened and returns a FaxDoc, whose number
 * must be filled in before Send. Send copies the document first and writes the job after it.
 * Failures are raised as VB errors, and the code after each Raise relies on it not returning.
 */
#include "FaxServer.h"
#include "AtomicFile.h"
#include "Registry.h"
#include "VbError.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FAXCOMLib {

namespace {

const QString kSource = QStringLiteral("FaxServer");
constexpr long errServerUnavailable = 462;     // the remote machine does not exist or is unavailable
// Read and write for the owner only; used for both the copied document and the job.
constexpr unsigned kPrivateFile = 0600;

// A blank name means the local machine. Otherwise the name must equal the host name or the
// COMPUTERNAME variable, ignoring case.
bool isThisMachine(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return true;
    const QString host = QSysInfo::machineHostName();
    const QString computer = qEnvironmentVariable("COMPUTERNAME").trimmed();
    return n.compare(host, Qt::CaseInsensitive) == 0 || (!computer.isEmpty() && n.compare(computer, Qt::CaseInsensitive) == 0);
}

// Opens the document for reading without following a link; raises when it is missing, a link
// or anything but a regular file.
int openDocument(const QString& path) {
    const QByteArray local = QFile::encodeName(path);
    // O_NOFOLLOW makes a link in the last path component fail with ELOOP, which is reported
    // separately below. O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the
    // regular-file test then turns the pipe away.
    const int fd = ::open(local.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        // ENOTDIR means that a folder in the path is really a file, so the document cannot exist
        // there either.
        if (e == ENOENT || e == ENOTDIR) VBA::Raise(VBA::errFileNotFound, kSource, QStringLiteral("File not found: ") + path);
        if (e == ELOOP) VBA::Raise(VBA::errPathFileAccess, kSource, QStringLiteral("The document is a link: ") + path);
        VBA::Raise(VBA::errPathFileAccess, kSource, QStringLiteral("The document cannot be read: ") + path);
    }
    struct stat st {};
    // Checks the open descriptor and not the path, so the file tested is the one the caller goes
    // on to read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        VBA::Raise(VBA::errPathFileAccess, kSource, QStringLiteral("The document is not a regular file: ") + path);
    }
    return fd;
}

// The spool folder, made when missing and set private; raises when it is a link or no folder of
// its owner's.
QString privateSpool() {
    const QString folder = FaxServer::SpoolFolder();
    if (!QDir().mkpath(folder))
        VBA::Raise(VBA::errPathFileAccess, kSource, QStringLiteral("The fax spool folder cannot be created: ") + folder);
    struct stat st {};
    const QByteArray local = QFile::encodeName(folder);
    // lstat looks at the entry itself, so a link to a folder fails the directory test, which stat
    // would let through. mkpath also succeeds on a folder that already exists, hence the owner
    // check.
    if (::lstat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        VBA::Raise(VBA::errPathFileAccess, kSource, QStringLiteral("The fax spool is not a private folder: ") + folder);
    // The mask takes in the setuid, setgid and sticky bits as well. A folder at 0755 is changed to
    // 0700; one already at 0700 is left alone.
    if ((st.st_mode & 07777) != 0700 && ::chmod(local.constData(), 0700) != 0)
        VBA::Raise(VBA::errPathFileAccess, kSource, QStringLiteral("The fax spool folder cannot be made private: ") + folder);
    return folder;
}

// Failures after the source is opened are gathered in ok and why and raised only at the end, once
// the descriptor is closed.
void copyDocument(const QString& from, const QString& to) {
    const int fd = openDocument(from);
    VBA::AtomicFile out(to);
    out.setMode(kPrivateFile);
    out.setReplaceLinks(true);
    bool ok = out.open();
    QString why = out.errorString();
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            why = QString::fromLocal8Bit(strerror(errno));
            break;
        }
        if (n == 0) break;
        // A short write counts as a failure, since going on would leave a gap in the copy.
        if (out.device()->write(buffer, n) != n) {
            ok = false;
            why = out.errorString();
        }
    }
    ::close(fd);
    // Reached with ok set only after the whole source was read and written, so a partial copy is
    // not committed.
    if (ok && !out.commit()) {
        ok = false;
        why = out.errorString();
    }
    if (!ok) VBA::Raise(VBA::errPathFileAccess, kSource, QStringLiteral("The document could not be queued: ") + why);
}

} // namespace

void InstallService() {
    Registry::Register(QStringLiteral("FaxServer.FaxServer"), [] { return new FaxServer; });
}

namespace {
// Initialising this constant registers the class during static initialisation, without a call from
// elsewhere; the comma expression only supplies the value.
const bool kInstalled = (InstallService(), true);
} // namespace

FaxServer::FaxServer(QObject* parent) : QObject(parent) {}

QString FaxServer::SpoolFolder() {
    // A variable holding only spaces counts as unset and gives the default folder.
    const QString set = qEnvironmentVariable("VELTRIX_FAX_SPOOL").trimmed();
    if (!set.isEmpty()) return QDir::cleanPath(set);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/veltrix/fax");
}

// The name is checked before the flag is set, so a refused call leaves the earlier connection
// state as it was.
void FaxServer::Connect(const QString& ServerName) {
    if (!isThisMachine(ServerName))
        VBA::Raise(errServerUnavailable, kSource,
                   QStringLiteral("The fax server of this machine only is reachable, not ") + ServerName);
    m_connected = true;
}

// Documents already created can still be sent, because Send does not look at this flag.
void FaxServer::Disconnect() { m_connected = false; }

// The document is opened and closed at once, just to report a missing or unsuitable file here;
// Send opens it again by name, so it must still exist then. The server is the QObject parent and
// deletes the FaxDoc when it is destroyed itself.
QObject* FaxServer::CreateDocument(const QString& FileName) {
    if (!m_connected) VBA::Raise(VBA::errObjectVariableNotSet, kSource, QStringLiteral("The fax server is not connected"));
    ::close(openDocument(FileName));
    return new FaxDoc(FileName, QSysInfo::machineHostName(), this);
}

FaxDoc::FaxDoc(const QString& fileName, const QString& machine, QObject* parent)
    : QObject(parent), m_fileName(fileName), m_machine(machine) {}

QString FaxDoc::Send() {
    // One digit anywhere is enough; an empty number or one of only punctuation is refused before
    // the spool is touched.
    if (!std::any_of(m_faxNumber.cbegin(), m_faxNumber.cend(), [](QChar c) { return c.isDigit(); }))
        VBA::Raise(VBA::errInvalidProcedureCall, kSource, QStringLiteral("There is no fax number to dial"));
    const QString spool = privateSpool();

    QString id, document, job;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // UTC time to the millisecond, then a 32-bit random number as eight hex digits: 48879 is
        // beef and becomes 0000beef. Names therefore sort by time of submission.
        id = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz-")) +
             QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
        const QString suffix = QFileInfo(m_fileName).suffix();
        document = id + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        job = spool + QLatin1Char('/') + id + QStringLiteral(".json");
        if (!QFileInfo::exists(job) && !QFileInfo::exists(spool + QLatin1Char('/') + document)) break;
    }
    copyDocument(m_fileName, spool + QLatin1Char('/') + document);

    QJsonObject o;
    o.insert(QStringLiteral("Id"), id);
    o.insert(QStringLiteral("Submitted"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    o.insert(QStringLiteral("Machine"), m_machine);
    // A bare file name, to be looked up in the folder that holds the job.
    o.insert(QStringLiteral("Document"), document);
    o.insert(QStringLiteral("OriginalPath"), QFileInfo(m_fileName).absoluteFilePath());
    o.insert(QStringLiteral("FaxNumber"), m_faxNumber);
    o.insert(QStringLiteral("RecipientName"), m_recipientName);
    o.insert(QStringLiteral("RecipientCompany"), m_recipientCompany);
    o.insert(QStringLiteral("RecipientDepartment"), m_recipientDepartment);
    o.insert(QStringLiteral("SenderName"), m_senderName);
    o.insert(QStringLiteral("SenderCompany"), m_senderCompany);
    o.insert(QStringLiteral("SenderDepartment"), m_senderDepartment);
    o.insert(QStringLiteral("SenderFax"), m_senderFax);
    QString why;
    if (!VBA::writeFileAtomically(job, QJsonDocument(o).toJson(QJsonDocument::Indented), &why, kPrivateFile)) {
        // Without its job the copy would stay behind unreferenced, so it is removed before the
        // error is raised.
        QFile::remove(spool + QLatin1Char('/') + document);
        VBA::Raise(VBA::errPathFileAccess, kSource, QStringLiteral("The fax job could not be queued: ") + why);
    }
    return id;
}

} // namespace FAXCOMLib
