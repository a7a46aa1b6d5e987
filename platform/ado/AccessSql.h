#pragma once
// The Access SQL dialect turned into SQLite SQL: #date# literals, "&" and "+" as Access joins and
// adds, comparisons worth -1/0, True/False, TOP n [PERCENT], IIf, Switch, First/Last, "^",
// DELETE * FROM, typed writes, the VBA functions (renamed to the vx_ functions the SQLite provider registers),
// "/" as real division that refuses zero, "\" and Mod, double-quoted strings, Access column
// types in CREATE TABLE / ALTER TABLE, and ALTER DATABASE PASSWORD.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ADODB::detail {

struct AccessStatement {
    enum class Kind { Sql, SetPassword };
    Kind kind = Kind::Sql;
    QString sql;
    std::optional<QString> newPassword;   // nothing for NULL
    std::optional<QString> oldPassword;
};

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

struct StoredColumn {
    QString name;
    DeclaredType type;
};
// The columns of a table in their order; empty when there is no such table.
using ColumnsOf = std::function<QList<StoredColumn>(const QString& table)>;

// The stored spelling of a table, view, index or column name equal to `name` when case is ignored
// in every letter (as the Access engine compares names); "" when there is none.
using StoredNameOf = std::function<QString(const QString& name)>;

// Raises ProviderError (0x80040E14) for text that cannot be a statement. With `columnsOf`,
// the values that INSERT and UPDATE write are converted by the column's type (vx_put). With
// `storedName`, a name holding letters beyond ASCII (which SQLite compares with their case) is
// written as stored.
AccessStatement translateAccessSql(const QString& text, const ColumnsOf& columnsOf = {}, const StoredNameOf& storedName = {});

// Names of the functions the provider registers, lower case, without the "vx_" prefix.
const QStringList& accessFunctionNames();

} // namespace ADODB::detail
