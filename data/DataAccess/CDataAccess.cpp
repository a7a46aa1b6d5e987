/*
 * Holds one ADO connection and runs reads, action queries, batch write-backs and transactions on
 * it. ExecQuery, GetRecordset and PutRecordset use the held connection when their connect text is
 * empty; otherwise they open one for that call and close it again. OpenConnection must have
 * succeeded before the held connection is used. The two reading methods loop, so that a Retry
 * answer runs the query again, after a reopen if the provider failed. VB errors caught on the way
 * leave through general(), which ends the call by throwing.
 */
#include "CDataAccess.h"
#include "ConnectionString.h"
#include "Services.h"
#include "VbError.h"

namespace VeltrixDataAccess {

using namespace ADODB;

namespace {

const QString kSource = QStringLiteral("DataAccessAPI");
constexpr long kProviderFailure = Provider::Unspecified;   // 0x80004005
constexpr long kQueryTimeout = Provider::Timeout;          // 0x80040E31

// The general way: the error again, with the same number and description and our source.
[[noreturn]] void general(long number, const QString& description)
{
    VBA::Raise(number, kSource, description);
}

// Being noreturn, it lets the bool methods end in a catch block without returning a value.
[[noreturn]] void general(const VBA::Error& e) { general(e.Number(), e.Description()); }

// Used while another error is being handled: an exception from Close would otherwise replace the
// one the caller has to see.
void closeQuietly(const ConnectionPtr& c)
{
    if (!c) return;
    try {
        if (c->State() != adStateClosed) c->Close();
    } catch (...) {
    }
}

// A connection opened for one call.
ConnectionPtr openOwn(const QString& connect)
{
    auto c = Connection::create();
    c->Open(connect, QString(), QString(), adConnectUnspecified);
    return c;
}

// Turns a missing connection into a VB error, which the caller's catch block handles like a
// provider error, instead of dereferencing null.
Connection& require(const ConnectionPtr& c)
{
    if (!c) VBA::Raise(VBA::errObjectVariableNotSet);
    return *c;
}

bool persistsSecurity(const ConnectionStringParts& parts)
{
    const QString v = parts.value(QStringLiteral("Persist Security Info")).trimmed().toLower();
    return v == u"true" || v == u"yes" || v == u"1";
}

} // namespace

namespace detail {

int MostraErrosLigacao(const ConnectionPtr& connection)
{
    QString message;
    // Without a connection the box still appears, with an empty message, and the user's answer
    // still counts.
    if (connection) {
        for (const auto& e : *connection->Errors()) {
            message += QStringLiteral("Origem:      ") + e->Source() + QStringLiteral("\r\n");
            message += QStringLiteral("Descrição:   ") + e->Description() + QStringLiteral("\r\n");
            message += QStringLiteral("Número:      ") + QString::number(qint64(e->Number()) + 2147221504) +
                       QStringLiteral("\r\n\r\n");
        }
    }
    return Ui::MsgBox(message, Ui::vbRetryCancel | Ui::vbExclamation, QStringLiteral("Problemas no acesso á Base de Dados"));
}

} // namespace detail

CDataAccess::CDataAccess() = default;

CDataAccess::~CDataAccess()
{
    try {
        CloseConnection();
    } catch (...) {
        // Nothing to report to at this point; releasing the connection rolls back and closes it.
    }
}

// A value of the live connection string, read by the platform's parser (quoted values whole).
// ODBC strings spell the keys their own way.
QString CDataAccess::connectionStringPiece(const QString& key, const QString& odbcKey) const
{
    if (!m_connection) return {};
    const ConnectionStringParts parts = ConnectionStringParts::parse(m_connection->ConnectionString());
    // The password is withheld even if the string still carries it, unless the persist flag reads
    // true, yes or 1.
    if (key.compare(QStringLiteral("Password"), Qt::CaseInsensitive) == 0 && !persistsSecurity(parts)) return {};
    // The first spelling wins whenever it is present, even with an empty value. "DRIVER={SQL
    // Server};DATABASE=master" has no Initial Catalog, so BaseDados falls through to DATABASE and
    // gives "master".
    if (parts.contains(key)) return parts.value(key);
    return parts.value(odbcKey);
}

// Gives "master.dbo." for the database master, and just ".dbo." when no connection is held.
QString CDataAccess::PrefixoBaseDados() const { return BaseDados() + QStringLiteral(".dbo."); }
QString CDataAccess::BaseDados() const { return connectionStringPiece(QStringLiteral("Initial Catalog"), QStringLiteral("DATABASE")); }
QString CDataAccess::Servidor() const { return connectionStringPiece(QStringLiteral("Data Source"), QStringLiteral("SERVER")); }
QString CDataAccess::UserId() const { return connectionStringPiece(QStringLiteral("User ID"), QStringLiteral("UID")); }
// Only what the provider keeps: nothing unless "Persist Security Info=True".
QString CDataAccess::PassWord() const { return connectionStringPiece(QStringLiteral("Password"), QStringLiteral("PWD")); }

bool CDataAccess::BeginTrans()
{
    try {
        m_inTransaction = false;
        require(m_connection).BeginTrans();
        // Set only after the provider has accepted the start, so a failed BeginTrans leaves the
        // flag false.
        m_inTransaction = true;
        return true;
    } catch (const VBA::Error& e) {
        general(e);
    }
}

bool CDataAccess::CloseConnection()
{
    if (m_connection) {
        // A connection whose open failed is only released.
        if (m_connection->State() != adStateClosed) m_connection->Close();
        m_connection.reset();
    }
    return true;
}

bool CDataAccess::CommitTrans() { return endTransaction(true); }
bool CDataAccess::RollbackTrans() { return endTransaction(false); }

bool CDataAccess::endTransaction(bool commit)
{
    try {
        Connection& c = require(m_connection);
        if (commit) c.CommitTrans();
        else c.RollbackTrans();
        // Reached only on success: a commit or rollback that throws leaves the flag as it was.
        m_inTransaction = false;
        return true;
    } catch (const VBA::Error& e) {
        general(e);
    }
}

bool CDataAccess::IsInTransaction() const { return m_inTransaction; }

bool CDataAccess::DisconnectRecordset(RecordsetPtr& Recordset)
{
    try {
        if (!Recordset) VBA::Raise(VBA::errObjectVariableNotSet);
        Recordset->Close();
        Recordset->setActiveConnection(nullptr);
        return true;
    } catch (const VBA::Error& e) {
        general(e);
    }
}

bool CDataAccess::ExecQuery(const QString& Connect, const QString& SQLQuery)
{
    ConnectionPtr own;
    try {
        ConnectionPtr call = m_connection;
        // own stays null when the held connection is used, so neither the Close below nor the
        // catch block can close that one.
        if (!Connect.isEmpty()) call = own = openOwn(Connect);
        require(call).Execute(SQLQuery, nullptr, adExecuteNoRecords);
        if (own) own->Close();
        return true;
    } catch (const VBA::Error& e) {
        closeQuietly(own);
        general(e);
    }
}

// Runs inside the callers' catch blocks. Whatever it raises, a failed reopen included, therefore
// leaves their loops instead of being caught there again.
void CDataAccess::retryOnHeldConnection(long number, const QString& description, RecordsetPtr& Recordset)
{
    // The user is asked; Retry opens the held connection again from its kept text.
    if (detail::MostraErrosLigacao(m_connection) != Ui::vbRetry) general(number, description);
    Recordset.reset();
    if (m_connection) m_connection->Errors()->Clear();
    // The text is kept only after a successful open; without it there is nothing to reopen, so the
    // first error is raised.
    if (m_connectString.isEmpty()) general(number, description);
    // Dropped before OpenConnection, which would otherwise call Close on the failed connection and
    // could stop there with a new error.
    m_connection.reset();
    OpenConnection(m_connectString);
}

bool CDataAccess::GetConnectedRecordset(const VBA::Variant& SQLQuery, RecordsetPtr& Recordset, int LockType, int Options)
{
    for (;;) {
        try {
            if (LockType == 0) LockType = LT_BatchOptimistic;
            Recordset = Recordset::create();
            // Read from the member on each pass, so a retry picks up the reopened connection.
            Recordset->setActiveConnection(m_connection);
            Recordset->setCursorType(adOpenKeyset);
            Recordset->setLockType(LockTypeEnum(LockType));
            Recordset->Open(SQLQuery, nullptr, adOpenUnspecified, adLockUnspecified, Options);
            return true;
        } catch (const VBA::Error& e) {
            const long number = e.Number();
            const QString description = e.Description();
            if (number == kProviderFailure) {
                retryOnHeldConnection(number, description, Recordset);
                continue;
            }
            if (number == kQueryTimeout) {
                if (detail::MostraErrosLigacao(m_connection) != Ui::vbRetry) general(number, description);
                Recordset.reset();
                // A time-out keeps the connection and only repeats the query; the box returns each
                // time it runs out again.
                continue;
            }
            general(number, description);
        }
    }
}

bool CDataAccess::GetRecordset(const QString& Connect, const QString& SQLQuery, RecordsetPtr& Recordset, int Options,
                               bool UseShapeProvider)
{
    const bool ownConnection = !Connect.isEmpty();
    ConnectionPtr call;
    // Makes the connection step run once, and again only after a provider failure on the call's
    // own connection. A retry after a query time-out reuses the open one.
    bool needOpen = true;
    for (;;) {
        try {
            if (needOpen) {
                needOpen = false;
                if (ownConnection) {
                    call = Connection::create();
                    if (UseShapeProvider) call->setProvider(QStringLiteral("MSDataShape"));
                    call->Open(Connect, QString(), QString(), adConnectUnspecified);
                } else {
                    call = m_connection;
                }
            }
            Recordset = Recordset::create();
            Recordset->setActiveConnection(call);
            // The client cursor holds the rows in memory, which lets the recordset outlive its
            // connection once it is detached below.
            Recordset->setCursorLocation(adUseClient);
            Recordset->setCursorType(adOpenStatic);
            Recordset->setLockType(adLockBatchOptimistic);
            Recordset->Open(VBA::Variant(SQLQuery), nullptr, adOpenUnspecified, adLockUnspecified, Options);
            // Detach before closing: closing a connection also closes the recordsets still
            // attached to it.
            Recordset->setActiveConnection(nullptr);
            if (ownConnection) call->Close();
            return true;
        } catch (const VBA::Error& e) {
            const long number = e.Number();
            const QString description = e.Description();
            if (number == kProviderFailure && ownConnection) {
                // The call's own connection: its errors, and Retry opens it again; the held
                // connection is not touched.
                const int answer = detail::MostraErrosLigacao(call);
                // Closed only after the box has read its error list, and before either outcome, so
                // Cancel leaves no connection open.
                closeQuietly(call);
                if (answer != Ui::vbRetry) general(number, description);
                Recordset.reset();
                call.reset();
                needOpen = true;
                continue;
            }
            if (number == kProviderFailure) {
                retryOnHeldConnection(number, description, Recordset);
                // The helper has put a new object in m_connection; without this line the next pass
                // would use the failed one.
                call = m_connection;
                continue;
            }
            if (number == kQueryTimeout) {
                const int answer = detail::MostraErrosLigacao(call);
                if (answer != Ui::vbRetry) {
                    if (ownConnection) closeQuietly(call);
                    general(number, description);
                }
                Recordset.reset();
                continue;
            }
            // Other errors are not retried. The held connection stays open for the next call.
            if (ownConnection) closeQuietly(call);
            general(number, description);
        }
    }
}

bool CDataAccess::OpenConnection(const QString& Connect)
{
    // Empty text is a successful no-op and leaves the current connection open.
    if (Connect.isEmpty()) return true;
    try {
        CloseConnection();
        // Stored before Open, so after a failure GetConnection still reaches the object and its
        // error list.
        m_connection = Connection::create();
        m_connection->Open(Connect, QString(), QString(), adConnectUnspecified);
        // Kept only on success: after a failed open, the text of the last good one remains for a
        // later Retry.
        m_connectString = Connect;
        return true;
    } catch (const VBA::Error& e) {
        general(e);
    }
}

bool CDataAccess::PutRecordset(const QString& Connect, RecordsetPtr& Recordset)
{
    ConnectionPtr own;
    try {
        ConnectionPtr call = m_connection;
        if (!Connect.isEmpty()) call = own = openOwn(Connect);
        // Checked inside the try, so a connection just opened for this call is closed when the
        // recordset is null.
        if (!Recordset) VBA::Raise(VBA::errObjectVariableNotSet);
        Recordset->setActiveConnection(call);
        Recordset->UpdateBatch(adAffectAll);
        Recordset->setActiveConnection(nullptr);
        if (own) own->Close();
        return true;
    } catch (const VBA::Error& e) {
        closeQuietly(own);
        general(e);
    }
}

bool CDataAccess::DataComponentsInstalled(const QString& Connect)
{
    ConnectionPtr test;
    RecordsetPtr probe;
    try {
        test = Connection::create();
        probe = Recordset::create();
        // With no connect text, creating the two objects is the whole test; otherwise a connection
        // is opened and closed as well.
        if (!Connect.isEmpty()) {
            test->Open(Connect);
            test->Close();
        }
        return true;
    } catch (const VBA::Error& e) {
        general(e);
    }
}

bool CDataAccess::GetConnection(ConnectionPtr& oConn)
{
    // Shares the held object, or null if there is none. A Retry that reopens replaces the member,
    // so a pointer obtained earlier then refers to the old connection.
    oConn = m_connection;
    return true;
}

} // namespace VeltrixDataAccess
