#pragma once
// ADODB.Connection: one database session. "Microsoft.Jet.OLEDB.4.0" opens an SQLite file with
// the Access SQL dialect; SQL Server, DSN and DRIVER strings open through unixODBC.
#include "AdoForward.h"
#include "Errors.h"
#include <QObject>
#include <QString>

namespace ADODB {

class Connection : public QObject, public std::enable_shared_from_this<Connection> {
    Q_OBJECT
    Q_PROPERTY(QString ConnectionString READ ConnectionString WRITE setConnectionString)
    Q_PROPERTY(QString Provider READ Provider WRITE setProvider)
    Q_PROPERTY(int State READ State)
    Q_PROPERTY(int ConnectionTimeout READ ConnectionTimeout WRITE setConnectionTimeout)
    Q_PROPERTY(int CommandTimeout READ CommandTimeout WRITE setCommandTimeout)
public:
    static ConnectionPtr create();
    ~Connection() override;

    // Arguments left empty take what the connection string or the properties say.
    void Open(const QString& connectionString = {}, const QString& userId = {}, const QString& password = {},
              long options = adConnectUnspecified);
    void Close();
    // Runs a statement. Statements that give rows return an open, read-only recordset; action
    // statements return a closed one; with adExecuteNoRecords the result is nullptr.
    RecordsetPtr Execute(const QString& commandText, long* recordsAffected = nullptr,
                         long options = adOptionUnspecified);
    long BeginTrans();     // nesting level; nested levels are savepoints
    void CommitTrans();
    void RollbackTrans();
    void Cancel() {}

    ErrorsPtr Errors() const { return m_errors; }

    // The connection string as the provider reports it (canonical keys, password dropped
    // after opening unless "Persist Security Info=True").
    QString ConnectionString() const;
    void setConnectionString(const QString& s);
    QString Provider() const;
    void setProvider(const QString& p);    // 3705 while open
    int State() const;
    int ConnectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(int seconds) { m_connectionTimeout = seconds; }
    int CommandTimeout() const { return m_commandTimeout; }     // 0 = none
    void setCommandTimeout(int seconds) { m_commandTimeout = seconds; }
    CursorLocationEnum CursorLocation() const { return m_cursorLocation; }
    void setCursorLocation(CursorLocationEnum l) { m_cursorLocation = l; }
    ConnectModeEnum Mode() const { return m_mode; }
    void setMode(ConnectModeEnum m);      // adModeShareExclusive: sole use of an Access file
    IsolationLevelEnum IsolationLevel() const { return adXactReadCommitted; }
    QString DefaultDatabase() const;
    QString Version() const { return QStringLiteral("2.8"); }

    // Implementation access for the other ADODB objects.
    detail::ConnectionImpl& impl() const;
    bool inTransaction() const;

signals:
    // Informational messages of the server (ODBC SQL_SUCCESS_WITH_INFO diagnostics).
    void InfoMessage(ADODB::ErrorPtr message);

private:
    Connection();
    friend struct detail::ConnectionImpl;

    std::unique_ptr<detail::ConnectionImpl> d;
    ErrorsPtr m_errors = std::make_shared<ADODB::Errors>();
    int m_connectionTimeout = 15;
    int m_commandTimeout = 30;
    CursorLocationEnum m_cursorLocation = adUseServer;
    ConnectModeEnum m_mode = adModeUnknown;
};

} // namespace ADODB
