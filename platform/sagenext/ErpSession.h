#pragma once
// The ERP stand-in's session: its own connection to the ERP database on MariaDB, opened by
// BaseNext.Iniciar and shared by every ERP object of the process. Each BaseNext that started
// or joined it holds a lease; the session ends with the last lease (its Terminar, or its end).
//
// Where the database is comes from the settings file "SageApiNextPlus.ini" in the folder that
// BaseNext.PercIni names (Windows-1252, section [Ligacao]: Servidor, Porta, BaseDados,
// Utilizador, PalavraPasse; optional Driver, default "MariaDB"). Whoever writes it keeps it
// private (mode 0600); the password is never logged or shown.
//
// The connection reads committed data and waits at most a few seconds for a row lock
// (LockWaitSeconds), so a lock held by a client's open transaction is an error, never a hang.
#include "ADODB.h"
#include "Variant.h"
#include <QHash>
#include <QString>
#include <memory>

namespace SageApiNextPlus {

class NextObject;

struct ErpSettings {
    QString driver = QStringLiteral("MariaDB");
    QString server = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("3306");
    QString database;
    QString user;
    QString password;

    static QString fileName() { return QStringLiteral("SageApiNextPlus.ini"); }
    // Reads `folder`/SageApiNextPlus.ini. False (with `why`) when it is absent, not a regular
    // file or names no database.
    static bool read(const QString& folder, ErpSettings& out, QString* why);
    // The [Ligacao] keys of a settings text; False when it names no database.
    static bool parse(const QString& text, ErpSettings& out);
    // Writes the file, mode 0600, through the atomic writer.
    void write(const QString& folder) const;
    // The ODBC connection string, with the isolation level and lock-wait time-out set on opening.
    QString connectionString() const;
};

constexpr int LockWaitSeconds = 3;
// The InitStmt that an ODBC connection string to the ERP database carries.
QString sessionInitStatement();

class Session {
public:
    // The started session, or nullptr.
    static Session* current();
    // Opens the database, checks the company and the login; answers 0 or an ErpError with its
    // message in `message`. On success the session is current and `lease` holds it. While a
    // session lives, a start on the same database, company and login joins it (the login is
    // checked again); another place or user is refused (erpSessaoDiferente).
    static long start(const QString& iniFolder, const QString& logFolder, const QString& company,
                      const QString& login, const QString& password, QString& message,
                      std::shared_ptr<Session>& lease);
    // Ends the session whatever its leases (a test's tear-down).
    static void end();

    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ADODB::ConnectionPtr connection() const { return m_connection; }
    QString company() const { return m_company; }
    QString login() const { return m_login; }
    QString logFolder() const { return m_logFolder; }

    // Bound statements on the session's connection: "?" markers take `params` in order.
    ADODB::RecordsetPtr query(const QString& sql, const VBA::VariantArray& params = {}) const;
    long exec(const QString& sql, const VBA::VariantArray& params = {}) const;
    // The first column of the first row, or Empty when there is no row.
    VBA::Variant scalar(const QString& sql, const VBA::VariantArray& params = {}) const;
    bool exists(const QString& sql, const VBA::VariantArray& params = {}) const { return !scalar(sql, params).isEmpty(); }

    // The first text field of `values` longer than its column in `table`, as "Name (n
    // caracteres, máximo m)"; empty when every text fits. Column sizes are read once a table.
    QString overlongText(const NextObject& values, const QString& table) const;

    // Runs `work` in one transaction: committed when it returns true, rolled back when it
    // returns false or raises (the error goes on).
    template <class F> bool transaction(F&& work) const
    {
        m_connection->BeginTrans();
        try {
            if (!work()) {
                m_connection->RollbackTrans();
                return false;
            }
        } catch (...) {
            try { m_connection->RollbackTrans(); } catch (...) {}   // the first error is the one reported
            throw;
        }
        m_connection->CommitTrans();
        return true;
    }

private:
    void close();

    ADODB::ConnectionPtr m_connection;
    QString m_place;   // server:port/database
    QString m_company, m_login, m_logFolder;
    mutable QHash<QString, QHash<QString, int>> m_textSizes;   // table -> column -> characters
};

// Binds `params` to the "?" markers of `sql` on `connection` (shared with the installer).
ADODB::CommandPtr boundCommand(const ADODB::ConnectionPtr& connection, const QString& sql,
                               const VBA::VariantArray& params);

} // namespace SageApiNextPlus
