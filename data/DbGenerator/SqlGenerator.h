#pragma once
// The SQL generator of the company-database manager: a management connection to a SQL Server
// (the administration objects: create, find and drop databases) and a statement connection to
// one database (ADO: the statements of the structure script).
// Errors:
//   55000 "Não foi feita ligação ao servidor." from DbCriar, DbRemover and DbExiste while not
//         connected; those three re-raise every error with the source "SQL Generator: " + name.
//   The statement runners re-raise with the same number, the description + " " + the provider's
//   name, and the source "SQL Generator: " + name. DbProcedureRemover reports nothing.
#include "ADODB.h"
#include "SqlDmo.h"
#include <QString>
#include <QStringList>
#include <memory>

namespace vex_DBGenerator {

class SqlGenerator {
public:
    static constexpr long errNotConnected = 55000;

    SqlGenerator() = default;
    ~SqlGenerator();
    SqlGenerator(const SqlGenerator&) = delete;
    SqlGenerator& operator=(const SqlGenerator&) = delete;

    // `sServer` is a name or "host,port"; a SQL login. Raises the server's error unchanged.
    void ServerConnect(const QString& sServer, const QString& sUser, const QString& sPassword);
    void ServerDisconnect();
    // Data file folder + name + "_Data.mdf" (4 MB, growing by 1 MB), log file name + "_Log.ldf"
    // (4 MB); an empty folder is the server's data root + "\DATA\".
    bool DbCriar(const QString& sPercurso, const QString& sDataBaseName);
    bool DbRemover(const QString& sDataBaseToDelete);
    bool DbExiste(const QString& sDataBaseName);   // names compared without regard to case
    bool DbTabelaCriar(const QString& sNome, const QStringList& sParam, const QString& sComando);
    bool DbTabelaRemover(const QString& sNome);        // "drop table " + sNome
    bool DbProcedureCriar(const QString& sNome, const QStringList& sParam, const QString& sComando);
    bool DbProcedureRemover(const QString& sNome);     // "drop procedure " + sNome; silent
    bool DbIndexCriar(const QString& sNome, const QStringList& sParam, const QString& sComando);
    bool DbIndexRemover(const QString&) { return true; }
    ADODB::ConnectionPtr GetConnection() const { return m_conn; }
    // An empty string keeps the current connection.
    bool OpenConnection(const QString& connectionString);
    void CloseConnection();

    // The folder the database's files go to (exposed for the table tests).
    static QString fileFolder(const QString& sPercurso, const QString& dataRoot);

private:
    void requireServer() const;
    void runStatement(const QString& sql, const QString& operation);

    std::unique_ptr<SQLDMO::SQLServer> m_server;
    bool m_connected = false;
    ADODB::ConnectionPtr m_conn;
};

} // namespace vex_DBGenerator
