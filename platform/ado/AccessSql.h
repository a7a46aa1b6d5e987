#pragma once
// The Access SQL dialect turned into SQLite SQL: #date# literals, "&" concatenation, True/False,
// TOP n, IIf, the VBA functions (renamed to the vx_ functions the SQLite provider registers),
// "/" as real division that refuses zero, "\" and Mod, double-quoted strings, Access column
// types in CREATE TABLE / ALTER TABLE, and ALTER DATABASE PASSWORD.
#include <QString>
#include <QStringList>
#include <optional>

namespace ADODB::detail {

struct AccessStatement {
    enum class Kind { Sql, SetPassword };
    Kind kind = Kind::Sql;
    QString sql;
    std::optional<QString> newPassword;   // nothing for NULL
    std::optional<QString> oldPassword;
};

// Raises ProviderError (0x80040E14) for text that cannot be a statement.
AccessStatement translateAccessSql(const QString& text);

// Names of the functions the provider registers, lower case, without the "vx_" prefix.
const QStringList& accessFunctionNames();

// Declared column type (as written in CREATE TABLE) to ADO type, size, precision and scale.
struct DeclaredType {
    int type = 0;          // DataTypeEnum
    long size = 0;
    int precision = 0;
    int scale = 0;
    bool fixed = false;
    bool isLong = false;
    bool autoIncrement = false;
    bool known = false;
};
DeclaredType parseDeclaredType(const QString& decl);

} // namespace ADODB::detail
