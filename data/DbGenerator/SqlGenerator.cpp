/*
 * Creates, finds and drops databases through a server session, and runs statements on one database
 * through a separate ADO connection. The two are opened and closed independently: ServerConnect
 * fills m_server, which DbCriar, DbRemover and DbExiste need, while OpenConnection fills m_conn,
 * which the table, procedure and index methods use. Errors get the operation's name as their
 * source from guarded in the first group and from runStatement in the second. Only DbExiste has a
 * result that varies; the other bool methods return true or raise.
 */
#include "SqlGenerator.h"
#include "VbError.h"

namespace vex_DBGenerator {

namespace {

const QString kGeneratorSource = QStringLiteral("SQL Generator: ");

// Error 55000 or whatever `f` raised, again with the operation's source.
template <class F> bool guarded(const QString& operation, F&& f)
{
    try {
        return f();
    } catch (const VBA::Error& e) {
        VBA::ReRaise(e, kGeneratorSource + operation);
    }
}

} // namespace

// The catch-all is needed because an exception leaving a destructor ends the program.
SqlGenerator::~SqlGenerator()
{
    try {
        CloseConnection();
        if (m_server) m_server->DisConnect();
    } catch (...) {}   // released whatever the server says
}

// The new session is connected before the old one is touched, so a refused login leaves the
// previous session in use.
void SqlGenerator::ServerConnect(const QString& sServer, const QString& sUser, const QString& sPassword)
{
    auto server = std::make_unique<SQLDMO::SQLServer>();
    server->Connect(sServer, sUser, sPassword);
    if (m_server) {
        try { m_server->DisConnect(); } catch (...) {}   // the old session is replaced either way
    }
    m_server = std::move(server);
    m_connected = true;
}

void SqlGenerator::ServerDisconnect()
{
    if (m_server) {
        // Moved out first, so an error from DisConnect still leaves m_server null; m_connected
        // then stays true, which is why requireServer tests both.
        auto server = std::move(m_server);
        server->DisConnect();
    }
    m_connected = false;
}

void SqlGenerator::requireServer() const
{
    if (!m_connected || !m_server)
        throw VBA::Error(errNotConnected, {}, QStringLiteral("Não foi feita ligação ao servidor."));
}

QString SqlGenerator::fileFolder(const QString& sPercurso, const QString& dataRoot)
{
    // With the root C:\MSSQL an empty folder gives C:\MSSQL\DATA\, and D:\Dados gets a closing
    // backslash so that a file name can be appended directly.
    if (sPercurso.isEmpty()) return dataRoot + QStringLiteral("\\DATA\\");
    return sPercurso.endsWith(u'\\') ? sPercurso : sPercurso + u'\\';
}

bool SqlGenerator::DbCriar(const QString& sPercurso, const QString& sDataBaseName)
{
    return guarded(QStringLiteral("DbCriar"), [&] {
        requireServer();
        SQLDMO::Database db;
        db.setName(sDataBaseName);
        // The server is asked for its data root only when no folder is given.
        const QString folder = fileFolder(sPercurso, sPercurso.isEmpty() ? m_server->SQLDataRoot() : QString());
        auto data = std::make_shared<SQLDMO::DBFile>();
        data->setName(sDataBaseName);
        data->setPhysicalName(folder + sDataBaseName + QStringLiteral("_Data.mdf"));
        data->setPrimaryFile(true);
        data->setSize(4);
        data->setFileGrowthType(SQLDMO::SQLDMOGrowth_MB);
        data->setFileGrowth(1);
        db.FileGroups(QStringLiteral("PRIMARY")).addFile(data);
        auto log = std::make_shared<SQLDMO::LogFile>();
        log->setName(sDataBaseName + QStringLiteral("_Log"));
        log->setPhysicalName(folder + log->Name() + QStringLiteral(".ldf"));
        log->setSize(4);
        db.addLogFile(log);
        m_server->addDatabase(db);
        return true;
    });
}

bool SqlGenerator::DbRemover(const QString& sDataBaseToDelete)
{
    return guarded(QStringLiteral("DbRemover"), [&] {
        requireServer();
        m_server->removeDatabase(sDataBaseToDelete);
        return true;
    });
}

bool SqlGenerator::DbExiste(const QString& sDataBaseName)
{
    return guarded(QStringLiteral("DbExiste"), [&] {
        requireServer();
        const QString wanted = sDataBaseName.toUpper();
        for (const QString& name : m_server->databaseNames())
            if (name.toUpper() == wanted) return true;
        return false;
    });
}

void SqlGenerator::runStatement(const QString& sql, const QString& operation)
{
    try {
        // Raised inside the try, so a missing connection is reported with the operation's source
        // like a provider error.
        if (!m_conn) VBA::Raise(VBA::errObjectVariableNotSet, QStringLiteral("VBRUN"));
        m_conn->Execute(sql, nullptr, ADODB::adOptionUnspecified);
    } catch (const VBA::Error& e) {
        throw VBA::Error(e.Number(), kGeneratorSource + operation, e.Description() + u' ' + e.Source());
    }
}

// Name and parameters are ignored: sComando must be the whole statement.
bool SqlGenerator::DbTabelaCriar(const QString&, const QStringList&, const QString& sComando)
{
    runStatement(sComando, QStringLiteral("DbTabelaCriar"));
    return true;
}

bool SqlGenerator::DbTabelaRemover(const QString& sNome)
{
    runStatement(QStringLiteral("drop table ") + sNome, QStringLiteral("DbTabelaRemover"));
    return true;
}

bool SqlGenerator::DbProcedureCriar(const QString&, const QStringList&, const QString& sComando)
{
    runStatement(sComando, QStringLiteral("DbProcedureCriar"));
    return true;
}

bool SqlGenerator::DbProcedureRemover(const QString& sNome)
{
    try {
        // Without a connection nothing is run and the result is still true.
        if (m_conn) m_conn->Execute(QStringLiteral("drop procedure ") + sNome, nullptr, ADODB::adOptionUnspecified);
    } catch (const VBA::Error&) {}   // a missing procedure, or a name that is none, is no failure here
    return true;
}

bool SqlGenerator::DbIndexCriar(const QString&, const QStringList&, const QString& sComando)
{
    runStatement(sComando, QStringLiteral("DbIndexCriar"));
    return true;
}

bool SqlGenerator::OpenConnection(const QString& connectionString)
{
    if (connectionString.isEmpty()) return true;
    // The old connection is closed before the new one is tried, and m_conn is set only after Open
    // succeeds; a failed Open therefore leaves none, and runStatement then raises.
    CloseConnection();
    try {
        auto conn = ADODB::Connection::create();
        conn->Open(connectionString, {}, {}, ADODB::adConnectUnspecified);
        m_conn = conn;
    } catch (const VBA::Error& e) {
        throw VBA::Error(e.Number(), {}, e.Description());
    }
    return true;
}

void SqlGenerator::CloseConnection()
{
    if (!m_conn) return;
    // Taken out of the member first, so that an error from Close does not leave a dead connection
    // in m_conn.
    auto conn = std::move(m_conn);
    if (conn->State() == ADODB::adStateOpen) conn->Close();
}

} // namespace vex_DBGenerator
