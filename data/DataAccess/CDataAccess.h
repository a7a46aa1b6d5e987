#pragma once
// The one data-access object of the suite: one held database connection, recordsets read from
// it (disconnected or connected), action queries, batch write-back and transactions. A provider
// failure or a query time-out while reading puts up the Retry/Cancel box; every trapped error is
// raised again with the source "DataAccessAPI".
#include "ADODB.h"
#include <QObject>
#include <QString>
#include <memory>

namespace VeltrixDataAccess {

// The command type passed as the recordset's open options.
enum QUERYOPTIONS : int {
    QO_UseTable = 2,
    QO_UseText = 1,
    QO_UseStoredProc = 4,
    QO_UseUnknown = 8,
    QO_UseDefault = -1,
};

enum LOCKTYPES : int {
    LT_ReadOnly = 1,
    LT_Optimistic = 3,
    LT_Pessimistic = 2,
    LT_BatchOptimistic = 4,
};

enum RECORDSETTYPES : int {
    RT_Disconnected = 0,
    RT_Connected = 1,
};

class CDataAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString PrefixoBaseDados READ PrefixoBaseDados)
    Q_PROPERTY(QString BaseDados READ BaseDados)
    Q_PROPERTY(QString Servidor READ Servidor)
    Q_PROPERTY(QString UserId READ UserId)
    Q_PROPERTY(QString PassWord READ PassWord)
    Q_PROPERTY(bool IsInTransaction READ IsInTransaction)
public:
    CDataAccess();
    ~CDataAccess() override;   // closes the held connection

    QString PrefixoBaseDados() const;
    QString BaseDados() const;
    QString Servidor() const;
    QString UserId() const;
    QString PassWord() const;
    Q_INVOKABLE bool BeginTrans();
    Q_INVOKABLE bool CloseConnection();
    Q_INVOKABLE bool CommitTrans();
    bool DisconnectRecordset(ADODB::RecordsetPtr& Recordset);
    Q_INVOKABLE bool ExecQuery(const QString& Connect, const QString& SQLQuery);
    // LockType 0 is taken as LT_BatchOptimistic.
    bool GetConnectedRecordset(const VBA::Variant& SQLQuery, ADODB::RecordsetPtr& Recordset,
                               int LockType = LT_Optimistic, int Options = QO_UseDefault);
    bool GetRecordset(const QString& Connect, const QString& SQLQuery, ADODB::RecordsetPtr& Recordset,
                      int Options = QO_UseDefault, bool UseShapeProvider = false);
    bool IsInTransaction() const;
    Q_INVOKABLE bool OpenConnection(const QString& Connect);
    bool PutRecordset(const QString& Connect, ADODB::RecordsetPtr& Recordset);
    Q_INVOKABLE bool RollbackTrans();
    Q_INVOKABLE bool DataComponentsInstalled(const QString& Connect = {});
    bool GetConnection(ADODB::ConnectionPtr& oConn);

private:
    QString connectionStringPiece(const QString& key, const QString& odbcKey) const;
    bool endTransaction(bool commit);
    // The Retry/Cancel box after a provider failure on the held connection: returns after a
    // Retry that reopened it, raises otherwise.
    void retryOnHeldConnection(long number, const QString& description, ADODB::RecordsetPtr& Recordset);

    ADODB::ConnectionPtr m_connection;
    QString m_connectString;
    bool m_inTransaction = false;
};

namespace detail {
// The Retry/Cancel box listing a connection's errors; gives vbRetry or vbCancel.
int MostraErrosLigacao(const ADODB::ConnectionPtr& connection);
}

} // namespace VeltrixDataAccess
