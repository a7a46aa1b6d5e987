#pragma once
// The SQL Server test server that scripts/peers/tds.sh starts: its address and logon from the
// environment, and a new database of a test's own on it (header only: the test program links
// the data-access layer it already uses).
#include "ADODB.h"
#include <QStringList>
#include <QUuid>

namespace SqlServerPeer {

// The address ("127.0.0.1,port"), user and password; an empty address when the server is not
// running (VELTRIX_TDS_PORT not set).
struct Server {
    QString address, user, password;
    bool available() const { return !address.isEmpty(); }
};

inline Server server() {
    if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_PORT")) return {};
    return {qEnvironmentVariable("VELTRIX_TDS_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(',') +
                qEnvironmentVariable("VELTRIX_TDS_PORT"),
            qEnvironmentVariable("VELTRIX_TDS_USER"), qEnvironmentVariable("VELTRIX_TDS_PASSWORD")};
}

inline ADODB::ConnectionPtr open(const Server& s, const QString& database) {
    auto c = ADODB::Connection::create();
    c->Open(QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=%2;User ID=%3;Password=%4")
                .arg(s.address, database, s.user, s.password));
    return c;
}

// A new database named `prefix` and a unique suffix, with `statements` run on it in order.
// Gives its name.
inline QString newDatabase(const Server& s, const QString& prefix, const QStringList& statements) {
    const QString name = prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
    open(s, QStringLiteral("master"))->Execute(QStringLiteral("CREATE DATABASE ") + name);
    auto c = open(s, name);
    for (const QString& sql : statements) c->Execute(sql);
    c->Close();
    return name;
}

} // namespace SqlServerPeer
