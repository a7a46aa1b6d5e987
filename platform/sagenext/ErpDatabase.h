#pragma once
// Builds the ERP stand-in's database: the schema (tables and the four procedures) and the seed
// of a small Portuguese paint company, on an open connection to an empty MariaDB database.
// Logins are added with their own passwords (salted hashes); none is built in.
#include "ADODB.h"
#include <QString>
#include <QStringList>

namespace SageApiNextPlus {

class ErpDatabase {
public:
    // Runs the schema, then the seed when `seed` is true. Raises the provider's error.
    static void install(const ADODB::ConnectionPtr& connection, bool seed = true);
    // Adds a login, or changes its password.
    static void setLogin(const ADODB::ConnectionPtr& connection, const QString& login, const QString& password,
                         const QString& name = {});
    // The statements of a script: ";" ends a statement at the end of a line; between
    // "DELIMITER //" and "DELIMITER ;" the statements end with "//". Comment lines are dropped.
    static QStringList statements(const QString& script);
    static QString schemaScript();
    static QString seedScript();
};

} // namespace SageApiNextPlus
