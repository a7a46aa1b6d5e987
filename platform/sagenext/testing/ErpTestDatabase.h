#pragma once
// Test support: an ERP database of the test program's own on the MariaDB peer
// (scripts/peers/mariadb.sh), named VELTRIX_MARIADB_ERP_PREFIX + the program's name, built with
// the stand-in's schema and seed, a login with a random password, and a private settings
// folder holding the stand-in's settings file (mode 0600).
#include "ADODB.h"
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace SageApiNextPlus {
class BaseNext;
}

namespace SageApiNextPlus::testing {

class ErpTestDatabase {
public:
    // The program's database, built on first use; nullptr when no MariaDB peer is running
    // (`why` then says so, for GTEST_SKIP).
    static ErpTestDatabase* instance(QString* why = nullptr);

    // Drops and rebuilds the database (schema, seed, login).
    void reset();

    QString database() const { return m_database; }
    QString iniFolder() const { return m_folder.path() + QStringLiteral("/ini"); }
    QString logFolder() const { return m_folder.path() + QStringLiteral("/log"); }
    QString company() const { return QStringLiteral("MRV"); }
    QString login() const { return QStringLiteral("tecnico"); }
    QString password() const { return m_password; }
    // An ODBC connection string to the database for the client's data-access object, with the
    // same isolation level and lock-wait time-out as the stand-in's own connection.
    QString connectionString() const;
    // A connection of the test's own, for checks and planted rows.
    ADODB::ConnectionPtr connection();

    // Starts the stand-in's session with the test login (BaseNext.Iniciar, on an object kept
    // until endSession); answers its result.
    long startSession();
    void endSession();

    ~ErpTestDatabase();

private:
    ErpTestDatabase();
    QString m_database;
    QString m_password;
    QTemporaryDir m_folder;
    ADODB::ConnectionPtr m_connection;
    std::unique_ptr<BaseNext> m_base;
};

} // namespace SageApiNextPlus::testing
