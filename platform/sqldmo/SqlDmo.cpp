/*
 * Turns calls on the administration objects into T-SQL text and runs it through one server
 * connection. The quoting and clause helpers build statements from the database, file and media
 * objects; SQLServer::run sends each statement with its parameters on a worker thread, leaves the
 * rows in m_lastRows and answers the messages. scalar and the list methods take those rows right
 * after their own run, since the next run replaces them. Because the caller's events go on during
 * a statement, m_busy turns away calls made from an event handler meanwhile. Failures reported as
 * VBA::Error while connecting or running leave through raiseServerError, after m_busy is cleared.
 */
#include "SqlDmo.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <exception>

namespace SQLDMO {

namespace {

const QString kSource = QStringLiteral("SQLDMO");

// Runs `f` on a worker thread while the caller's events are processed (directly when there is no
// event loop to keep alive).
template <class F> void onWorker(F&& f)
{
    // Only the application's main thread needs its events kept alive, so any other thread, or a
    // program without an application object, simply blocks in the call.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        f();
        return;
    }
    // An exception that left the thread's function would end the program, so it is carried across
    // here and thrown again in the caller's thread. The captures by reference hold because this
    // function does not return before the thread has ended.
    std::exception_ptr failure;
    QThread* t = QThread::create([&] {
        try {
            f();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    // The queued connection posts quit to the caller's thread. A worker that ends before exec()
    // starts is therefore still noticed, whereas a direct quit() at that moment would be lost and
    // the loop would never end.
    QObject::connect(t, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    t->start();
    loop.exec();
    // finished is emitted while the thread is still winding down, and destroying a QThread that
    // still runs aborts the program, so the wait must come before the delete.
    t->wait();
    delete t;
    if (failure) std::rethrow_exception(failure);
}

// The server's error from the connection's error list: the first record's server number, every
// record's text (the driver's "[...]" prefixes taken off).
[[noreturn]] void raiseServerError(const ADODB::ConnectionPtr& conn, const VBA::Error& e)
{
    // Stays 0 until a record with a positive number turns up; later numbers are ignored, though
    // their texts are still collected.
    long native = 0;
    QStringList texts;
    // Matches a run of bracketed groups at the start only: "[a][b]Login failed" becomes "Login
    // failed", while brackets further on in the text stay.
    static const QRegularExpression prefix(QStringLiteral(R"(^(\[[^\]]*\])+)"));
    if (conn)
        for (const auto& r : *conn->Errors()) {
            if (!native && r->NativeError() > 0) native = r->NativeError();
            QString t = r->Description();
            t.remove(prefix);
            if (!t.isEmpty()) texts << t;
        }
    // With no usable record the caught error supplies the text, and also the number when native is
    // still 0. Otherwise server error 911, for example, is raised as -2147221504 + 911 =
    // -2147220593.
    if (texts.isEmpty()) texts << e.Description();
    throw VBA::Error(native ? vbObjectError + native : e.Number(), kSource, texts.join(QStringLiteral("\r\n")));
}

// A negative size means the server's default and adds nothing. The text starts with ", " so that
// it can follow FILENAME directly.
QString sizeClause(long size)
{
    return size < 0 ? QString() : QStringLiteral(", SIZE = %1MB").arg(size);
}

// Size, then growth.
QString growthClause(const DBFile& f)
{
    // A size of 10 with a growth of 5 percent gives ", SIZE = 10MB, FILEGROWTH = 5%"; a negative
    // growth leaves just the size part.
    QString out = sizeClause(f.Size());
    if (f.FileGrowth() < 0) return out;
    return out + (f.FileGrowthType() == SQLDMOGrowth_Percent ? QStringLiteral(", FILEGROWTH = %1%").arg(f.FileGrowth())
                                                             : QStringLiteral(", FILEGROWTH = %1MB").arg(f.FileGrowth()));
}

// The single arg() call with three values substitutes them in one pass, so a "%1" inside a file
// name stays as it is; chained calls would replace it. The growth text is either empty or brings
// its own leading comma.
QString fileSpec(const QString& name, const QString& physical, const QString& growth)
{
    return QStringLiteral("(NAME = %1, FILENAME = %2%3)").arg(QuoteString(name), QuoteString(physical), growth);
}

} // namespace

// Doubling "]" keeps the whole name inside one identifier: "a]b" becomes "[a]]b]". It serves where
// T-SQL takes no parameter, as in CREATE DATABASE and DROP DATABASE.
QString QuoteName(const QString& name)
{
    QString v = name;
    v.replace(QStringLiteral("]"), QStringLiteral("]]"));
    return u'[' + v + u']';
}

// "O'Neil" becomes N'O''Neil'. The N prefix makes the literal Unicode, so characters outside the
// server's code page survive.
QString QuoteString(const QString& text)
{
    QString v = text;
    v.replace(QStringLiteral("'"), QStringLiteral("''"));
    return QStringLiteral("N'") + v + u'\'';
}

QStringList SplitFileList(const QString& list)
{
    QStringList out;
    const QString s = list.trimmed();
    // Without a leading bracket the trimmed text is one entry, even if it contains ";". Empty text
    // gives an empty list.
    if (!s.startsWith(u'[')) {
        if (!s.isEmpty()) out << s;
        return out;
    }
    qsizetype i = 0;
    while (i < s.size()) {
        // Whatever stands between two bracketed items, such as ";" or spaces, is skipped without a
        // check.
        if (s[i] != u'[') { ++i; continue; }
        QString item;
        ++i;
        while (i < s.size()) {
            if (s[i] == u']') {
                // A doubled "]" is one literal character and a single one closes the item, so
                // "[C:\a];[C:\b]]1]" gives "C:\a" and "C:\b]1". An item that is never closed runs
                // to the end of the text.
                if (i + 1 < s.size() && s[i + 1] == u']') { item += u']'; i += 2; continue; }
                ++i;
                break;
            }
            item += s[i++];
        }
        out << item;
    }
    return out;
}

// The reference points into this Database, so it must not outlive it. Files added through it are
// the ones CreateDatabaseSql writes out.
FileGroup& Database::FileGroups(const QString& name)
{
    if (name.compare(QStringLiteral("Primary"), Qt::CaseInsensitive) != 0)
        throw VBA::Error(vbObjectError + 50003, kSource, QStringLiteral("The file group '%1' does not exist.").arg(name));
    return m_primary;
}

QString CreateDatabaseSql(const Database& db)
{
    // Files keep the order in which they were added, and T-SQL takes the first one after ON
    // PRIMARY as the primary data file. A log file carries a size but no growth. One data file
    // gives "CREATE DATABASE [Shop] ON PRIMARY (NAME = N'Shop', FILENAME = N'D:\Shop.mdf')",
    // followed by the log and attach parts when present.
    QStringList data, logs;
    for (const auto& f : db.primary().files()) data << fileSpec(f->Name(), f->PhysicalName(), growthClause(*f));
    for (const auto& f : db.logFiles()) logs << fileSpec(f->Name(), f->PhysicalName(), sizeClause(f->Size()));
    QString sql = QStringLiteral("CREATE DATABASE ") + QuoteName(db.Name());
    if (!data.isEmpty()) sql += QStringLiteral(" ON PRIMARY ") + data.join(QStringLiteral(", "));
    if (!logs.isEmpty()) sql += QStringLiteral(" LOG ON ") + logs.join(QStringLiteral(", "));
    if (db.CreateForAttach()) sql += QStringLiteral(" FOR ATTACH");
    return sql;
}

SQLServer::SQLServer() = default;
SQLServer::~SQLServer()
{
    // An exception leaving a destructor would end the program, so a failing Close is swallowed.
    try { if (m_conn && m_conn->State() == ADODB::adStateOpen) m_conn->Close(); } catch (...) {}   // released anyway
}

bool SQLServer::connected() const { return m_conn && m_conn->State() == ADODB::adStateOpen; }

void SQLServer::Connect(const QString& server, const QString& login, const QString& password)
{
    // A handler run by the event loop in onWorker can call back into this object, and this check
    // stops it from starting a second operation.
    if (m_busy) throw VBA::Error(errBusy, kSource, QStringLiteral("The server object is busy with another operation."));
    ADODB::ConnectionStringParts p;
    p.set(QStringLiteral("Provider"), QStringLiteral("SQLOLEDB.1"));
    p.set(QStringLiteral("Data Source"), server);
    p.set(QStringLiteral("Initial Catalog"), QStringLiteral("master"));
    if (m_loginSecure) {
        p.set(QStringLiteral("Integrated Security"), QStringLiteral("SSPI"));
    } else {
        p.set(QStringLiteral("User ID"), login);
        p.set(QStringLiteral("Password"), password);
    }
    if (m_loginTimeout > 0) p.set(QStringLiteral("Connect Timeout"), QString::number(m_loginTimeout));
    // The new connection stays local until Open succeeds, so a failed attempt leaves the previous
    // m_conn and m_name as they were. Its own error list is the one read for the message.
    auto conn = ADODB::Connection::create();
    conn->setCommandTimeout(0);   // backups and restores take as long as they take
    m_busy = true;
    try {
        onWorker([&] { conn->Open(p.toString()); });
    } catch (const VBA::Error& e) {
        m_busy = false;
        raiseServerError(conn, e);
    }
    m_busy = false;
    m_conn = conn;
    m_name = server;
}

void SQLServer::DisConnect()
{
    if (m_busy) throw VBA::Error(errBusy, kSource, QStringLiteral("The server object is busy with another operation."));
    if (connected()) m_conn->Close();
    m_conn.reset();
}

// Every VBA::Error counts as "no", including the busy error raised while another statement runs.
bool SQLServer::VerifyConnection(int)
{
    if (!connected()) return false;
    try {
        return scalar(QStringLiteral("SELECT 1")) == VBA::Variant(1);
    } catch (const VBA::Error&) {
        return false;
    }
}

QList<ADODB::ErrorPtr> SQLServer::run(const QString& sql, const QList<VBA::Variant>& params)
{
    if (!connected()) throw VBA::Error(errNotConnected, kSource, QStringLiteral("The server object is not connected."));
    if (m_busy) throw VBA::Error(errBusy, kSource, QStringLiteral("The server object is busy with another operation."));
    m_busy = true;
    ADODB::RecordsetPtr rs;
    try {
        onWorker([&] {
            auto cmd = ADODB::Command::create();
            cmd->setActiveConnection(m_conn);
            cmd->setCommandText(sql);
            cmd->setCommandType(ADODB::adCmdText);
            cmd->setCommandTimeout(0);
            for (const auto& v : params) {
                // The size is the length of the value's text, raised to 1 because an empty string
                // would otherwise declare a length of 0. Values fill the ? marks by position, so
                // their order must match the statement.
                const long size = std::max<long>(1, long(VBA::CStr(v).size()));
                cmd->Parameters()->Append(ADODB::Command::CreateParameter({}, ADODB::adVarWChar, ADODB::adParamInput, size, v));
            }
            // Written on the worker and read after onWorker has waited for that thread to end, so
            // no lock is needed.
            rs = cmd->Execute();
        });
    } catch (const VBA::Error& e) {
        m_busy = false;
        raiseServerError(m_conn, e);
    }
    m_busy = false;
    m_lastRows = rs;
    return m_conn->Errors()->items();
}

VBA::Variant SQLServer::scalar(const QString& sql, const QList<VBA::Variant>& params)
{
    run(sql, params);
    // Moving the rows out of m_lastRows lets go of the recordset when this method returns, instead
    // of keeping it until the next run.
    auto rs = std::exchange(m_lastRows, nullptr);
    if (!rs || rs->State() != ADODB::adStateOpen || rs->EOF_()) return VBA::Variant::Empty();
    return rs->Fields(0)->Value();
}

QStringList SQLServer::databaseNames()
{
    run(QStringLiteral("SELECT name FROM sys.databases ORDER BY database_id"));
    auto rs = std::exchange(m_lastRows, nullptr);
    QStringList out;
    if (!rs || rs->State() != ADODB::adStateOpen) return out;
    while (!rs->EOF_()) {
        out << VBA::CStr(rs->Fields(0)->Value());
        rs->MoveNext();
    }
    return out;
}

void SQLServer::addDatabase(const Database& db) { run(CreateDatabaseSql(db)); }

void SQLServer::removeDatabase(const QString& name, const QString&) { run(QStringLiteral("DROP DATABASE ") + QuoteName(name)); }

QString SQLServer::SQLDataRoot()
{
    VBA::Variant v;
    // An error or an empty answer leads to the fallback below. If the cause was a missing
    // connection or a busy object, scalar raises it again there.
    try {
        run(QStringLiteral("EXEC master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', N'Software\\Microsoft\\MSSQLServer\\Setup', "
                           "N'SQLDataRoot'"));
        auto rs = std::exchange(m_lastRows, nullptr);
        // The procedure answers the value's name in the first column and its data in the second.
        if (rs && rs->State() == ADODB::adStateOpen && !rs->EOF_()) v = rs->Fields(1)->Value();
    } catch (const VBA::Error&) {
        // servers without the registry procedure: the master database's folder, one level up
    }
    QString root = v.isNull() || v.isEmpty() ? QString() : VBA::CStr(v);
    if (root.isEmpty()) {
        const QString master = VBA::CStr(scalar(QStringLiteral("SELECT physical_name FROM sys.master_files WHERE database_id = 1 "
                                                               "AND file_id = 1")));
        // Two steps up: "C:\SQL\DATA\master.mdf" gives "C:\SQL\DATA", then "C:\SQL". When no
        // backslash is found lastIndexOf is -1, and left(-1) would return the whole text, so the
        // length is held at 0.
        QString folder = master.left(std::max<qsizetype>(0, master.lastIndexOf(u'\\')));
        root = folder.left(std::max<qsizetype>(0, folder.lastIndexOf(u'\\')));
    }
    while (root.endsWith(u'\\')) root.chop(1);
    return root;
}

QString SQLServer::AttachDB(const QString& name, const QString& dataFiles)
{
    const QStringList files = SplitFileList(dataFiles);
    QString sql = QStringLiteral("EXEC master.dbo.sp_attach_db @dbname = ?");
    QList<VBA::Variant> params{VBA::Variant(name)};
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The procedure's file parameters count from 1: two files add ", @filename1 = ?,
        // @filename2 = ?", with the values appended in the same order after the database name.
        sql += QStringLiteral(", @filename%1 = ?").arg(i + 1);
        params << VBA::Variant(files[i]);
    }
    QStringList texts;
    for (const auto& m : run(sql, params)) texts << m->Description();
    return texts.join(QStringLiteral("\r\n"));
}

QString SQLServer::DetachDB(const QString& name, bool checkFirst)
{
    // The procedure's flag has the opposite sense, so checkFirst = true is sent as @skipchecks =
    // 'false'.
    QStringList texts;
    for (const auto& m : run(QStringLiteral("EXEC master.dbo.sp_detach_db @dbname = ?, @skipchecks = ?"),
                             {VBA::Variant(name), VBA::Variant(checkFirst ? QStringLiteral("false") : QStringLiteral("true"))}))
        texts << m->Description();
    return texts.join(QStringLiteral("\r\n"));
}

void SQLServer::addBackupDevice(const BackupDevice& d)
{
    // Every type other than SQLDMODevice_DiskDump is registered as a tape.
    run(QStringLiteral("EXEC master.dbo.sp_addumpdevice @devtype = ?, @logicalname = ?, @physicalname = ?"),
        {VBA::Variant(d.Type() == SQLDMODevice_DiskDump ? QStringLiteral("disk") : QStringLiteral("tape")), VBA::Variant(d.Name()),
         VBA::Variant(d.PhysicalLocation())});
}

void SQLServer::removeBackupDevice(const QString& name)
{
    run(QStringLiteral("EXEC master.dbo.sp_dropdevice @logicalname = ?"), {VBA::Variant(name)});
}

namespace {

// The media of a backup or restore: a "?" (device) or "DISK = ?" (file) for each, values into `params`.
QString media(const QString& devices, const QString& files, QList<VBA::Variant>& params)
{
    // Devices come before files, both in the text and in the values. One device and two files give
    // "?, DISK = ?, DISK = ?" with three values added behind those already in the list.
    QStringList parts;
    for (const QString& d : SplitFileList(devices)) {
        parts << QStringLiteral("?");
        params << VBA::Variant(d);
    }
    for (const QString& f : SplitFileList(files)) {
        parts << QStringLiteral("DISK = ?");
        params << VBA::Variant(f);
    }
    return parts.join(QStringLiteral(", "));
}

template <class Target> void deliver(Target* target, const QList<ADODB::ErrorPtr>& messages)
{
    static const QRegularExpression percent(QStringLiteral(R"((\d+) percent processed)"));
    static const QRegularExpression prefix(QStringLiteral(R"(^(\[[^\]]*\])+)"));
    // The messages come from a finished run, so the signals are emitted in list order after the
    // statement has ended and m_busy is clear; a connected handler may use the server object
    // again. "10 percent processed." gives 10, and messages with other numbers are passed over.
    for (const auto& m : messages) {
        QString text = m->Description();
        text.remove(prefix);
        if (m->NativeError() == 3211) {
            const auto match = percent.match(text);
            if (match.hasMatch()) emit target->PercentComplete(text, match.captured(1).toLong());
        } else if (m->NativeError() == 3014) {
            emit target->Complete(text);
        }
    }
}

} // namespace

void Backup::SQLBackup(SQLServer& server)
{
    // The database name must be the first value because its ? comes first; media then appends its
    // own.
    QList<VBA::Variant> params{VBA::Variant(m_database)};
    const QString to = media(m_devices, m_files, params);
    QString sql = QStringLiteral("BACKUP DATABASE ? TO ") + to;
    // With Initialize set, one file and the default of 10, the statement is "BACKUP DATABASE ? TO
    // DISK = ? WITH INIT, FORMAT, STATS = 10". A notification step of 0 or less leaves STATS out,
    // and without any option there is no WITH.
    QStringList with;
    if (m_init) with << QStringLiteral("INIT") << QStringLiteral("FORMAT");
    if (m_stats > 0) with << QStringLiteral("STATS = %1").arg(m_stats);
    if (!with.isEmpty()) sql += QStringLiteral(" WITH ") + with.join(QStringLiteral(", "));
    deliver(this, server.run(sql, params));
}

void Restore::SQLRestore(SQLServer& server)
{
    // Same value order as in SQLBackup: the database first, then devices, then files.
    QList<VBA::Variant> params{VBA::Variant(m_database)};
    const QString from = media(m_devices, m_files, params);
    QString sql = QStringLiteral("RESTORE DATABASE ? FROM ") + from;
    QStringList with;
    if (m_replace) with << QStringLiteral("REPLACE");
    if (m_stats > 0) with << QStringLiteral("STATS = %1").arg(m_stats);
    if (!with.isEmpty()) sql += QStringLiteral(" WITH ") + with.join(QStringLiteral(", "));
    deliver(this, server.run(sql, params));
}

} // namespace SQLDMO
