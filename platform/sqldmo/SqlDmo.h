#pragma once
// SQL Server administration objects (the SQL-DMO the administration libraries were written for):
// a server object over one master connection, and the database, file, backup device, backup and
// restore objects it acts on. Every action is T-SQL on that connection; database names go through
// QuoteName, paths and names are parameters where T-SQL takes them and N'...' literals elsewhere.
// While a statement runs on the worker thread the caller's events keep being processed; one
// statement at a time (a second call meanwhile raises errBusy).
// Errors: a server message arrives as number vbObjectError + the server's error number, with the
// server's texts joined by CR LF; a failure without a server number keeps the provider's number.
#include "ADODB.h"
#include "VbError.h"
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace SQLDMO {

enum SQLDMO_DEVICE_TYPE { SQLDMODevice_DiskDump = 2 };
enum SQLDMO_GROWTH_TYPE { SQLDMOGrowth_MB = 0, SQLDMOGrowth_Percent = 1 };
enum SQLDMO_BACKUP_TYPE { SQLDMOBackup_Database = 0 };

constexpr long vbObjectError = -2147221504;
constexpr long errBusy = vbObjectError + 50001;        // a statement is already running
constexpr long errNotConnected = vbObjectError + 50002;

// "[" + name with "]" doubled + "]".
QString QuoteName(const QString& name);
// N'...' with quotes doubled.
QString QuoteString(const QString& text);
// The T-SQL that creates `db` (files, growth, log, FOR ATTACH); exposed for the table tests.
class Database;
QString CreateDatabaseSql(const Database& db);

class DBFile {
public:
    QString Name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    QString PhysicalName() const { return m_physical; }
    void setPhysicalName(const QString& v) { m_physical = v; }
    bool PrimaryFile() const { return m_primary; }
    void setPrimaryFile(bool v) { m_primary = v; }
    int FileGrowthType() const { return m_growthType; }
    void setFileGrowthType(int v) { m_growthType = v; }
    long FileGrowth() const { return m_growth; }
    void setFileGrowth(long v) { m_growth = v; }
    long Size() const { return m_size; }          // initial size in MB; -1: the server's default
    void setSize(long v) { m_size = v; }

private:
    QString m_name, m_physical;
    long m_size = -1;
    bool m_primary = false;
    int m_growthType = SQLDMOGrowth_MB;
    long m_growth = -1;   // -1: the server's default
};
using DBFilePtr = std::shared_ptr<DBFile>;

class LogFile {
public:
    QString Name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    QString PhysicalName() const { return m_physical; }
    void setPhysicalName(const QString& v) { m_physical = v; }
    long Size() const { return m_size; }          // initial size in MB; -1: the server's default
    void setSize(long v) { m_size = v; }

private:
    QString m_name, m_physical;
    long m_size = -1;
};
using LogFilePtr = std::shared_ptr<LogFile>;

class FileGroup {
public:
    explicit FileGroup(QString name = QStringLiteral("PRIMARY")) : m_name(std::move(name)) {}
    QString Name() const { return m_name; }
    void addFile(DBFilePtr f) { m_files.append(std::move(f)); }
    const QList<DBFilePtr>& files() const { return m_files; }

private:
    QString m_name;
    QList<DBFilePtr> m_files;
};

class Database {
public:
    QString Name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    // The file group by name ("Primary" is the one there is).
    FileGroup& FileGroups(const QString& name);
    // The transaction log's files.
    void addLogFile(LogFilePtr f) { m_logs.append(std::move(f)); }
    const QList<LogFilePtr>& logFiles() const { return m_logs; }
    const FileGroup& primary() const { return m_primary; }
    // Created from existing files (FOR ATTACH) when added to a server.
    void setCreateForAttach(bool v) { m_forAttach = v; }
    bool CreateForAttach() const { return m_forAttach; }

private:
    QString m_name;
    FileGroup m_primary;
    QList<LogFilePtr> m_logs;
    bool m_forAttach = false;
};
using DatabasePtr = std::shared_ptr<Database>;

class BackupDevice {
public:
    QString Name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    int Type() const { return m_type; }
    void setType(int v) { m_type = v; }
    QString PhysicalLocation() const { return m_physical; }
    void setPhysicalLocation(const QString& v) { m_physical = v; }

private:
    QString m_name, m_physical;
    int m_type = SQLDMODevice_DiskDump;
};
using BackupDevicePtr = std::shared_ptr<BackupDevice>;

class SQLServer {
public:
    SQLServer();
    ~SQLServer();
    SQLServer(const SQLServer&) = delete;
    SQLServer& operator=(const SQLServer&) = delete;

    // Connects to `server` (a name or "host,port") with a SQL login, or with the user's own
    // (Kerberos) credentials when LoginSecure, where login and password are ignored.
    void Connect(const QString& server, const QString& login = {}, const QString& password = {});
    // Seconds a connection attempt may take; 0: the driver's default.
    int LoginTimeout() const { return m_loginTimeout; }
    void setLoginTimeout(int seconds) { m_loginTimeout = seconds; }
    bool LoginSecure() const { return m_loginSecure; }
    void setLoginSecure(bool v) { m_loginSecure = v; }
    void DisConnect();                  // nothing when not connected
    bool VerifyConnection(int = 0);     // the connection still answers
    QString Name() const { return m_name; }
    bool connected() const;
    bool busy() const { return m_busy; }   // a statement is running (its caller's events go on meanwhile)

    // The databases, system ones included, in the server's order.
    QStringList databaseNames();
    void addDatabase(const Database& db);                               // Databases.Add
    void removeDatabase(const QString& name, const QString& owner = {}); // Databases.Remove: drops it and its files
    // Registry.SQLDataRoot: the root folder of the server's data files (no trailing "\").
    QString SQLDataRoot();
    // Files as "[path];[path]"; answers the server's messages.
    QString AttachDB(const QString& name, const QString& dataFiles);
    QString DetachDB(const QString& name, bool checkFirst = true);
    void addBackupDevice(const BackupDevice& d);   // BackupDevices.Add
    void removeBackupDevice(const QString& name);  // BackupDevices.Remove

    // Runs one statement (with ? parameters) on the worker thread; answers the informational
    // messages it gave. Raises the server's error.
    QList<ADODB::ErrorPtr> run(const QString& sql, const QList<VBA::Variant>& params = {});
    // First column of the first row of a query (Empty when there is none).
    VBA::Variant scalar(const QString& sql, const QList<VBA::Variant>& params = {});

private:
    ADODB::ConnectionPtr m_conn;
    ADODB::RecordsetPtr m_lastRows;   // rows of the last run, for scalar and the lists
    QString m_name;
    bool m_busy = false;
    int m_loginTimeout = 0;
    bool m_loginSecure = false;
};

// Backup and restore: progress from the server's messages ("N percent processed.", then the
// completion message), delivered on the caller's thread.
class Backup : public QObject {
    Q_OBJECT
public:
    QString Database() const { return m_database; }
    void setDatabase(const QString& v) { m_database = v; }
    QString Files() const { return m_files; }       // "[path]" or a plain path
    void setFiles(const QString& v) { m_files = v; }
    QString Devices() const { return m_devices; }   // "[name]" or a plain name
    void setDevices(const QString& v) { m_devices = v; }
    int PercentCompleteNotification() const { return m_stats; }
    void setPercentCompleteNotification(int v) { m_stats = v; }
    int Action() const { return m_action; }
    void setAction(int v) { m_action = v; }
    // Overwrites the media's backup sets (WITH INIT, FORMAT) instead of appending one.
    bool Initialize() const { return m_init; }
    void setInitialize(bool v) { m_init = v; }
    void SQLBackup(SQLServer& server);

signals:
    void PercentComplete(const QString& message, long percent);
    void NextMedia(const QString& message);
    void Complete(const QString& message);

private:
    QString m_database, m_files, m_devices;
    int m_stats = 10, m_action = SQLDMOBackup_Database;
    bool m_init = false;
};

class Restore : public QObject {
    Q_OBJECT
public:
    QString Database() const { return m_database; }
    void setDatabase(const QString& v) { m_database = v; }
    QString Files() const { return m_files; }
    void setFiles(const QString& v) { m_files = v; }
    QString Devices() const { return m_devices; }
    void setDevices(const QString& v) { m_devices = v; }
    int PercentCompleteNotification() const { return m_stats; }
    void setPercentCompleteNotification(int v) { m_stats = v; }
    bool ReplaceDatabase() const { return m_replace; }
    void setReplaceDatabase(bool v) { m_replace = v; }
    void SQLRestore(SQLServer& server);

signals:
    void PercentComplete(const QString& message, long percent);
    void NextMedia(const QString& message);
    void Complete(const QString& message);

private:
    QString m_database, m_files, m_devices;
    int m_stats = 10;
    bool m_replace = false;
};

// Paths of a "[a];[b]" list ("]]" inside a bracket is one "]"); a plain path is one entry.
QStringList SplitFileList(const QString& list);

} // namespace SQLDMO
