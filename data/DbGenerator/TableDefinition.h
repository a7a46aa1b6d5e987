#pragma once
// What the structure step reads in the statements of a structure script to bring an existing
// company database to it: object names, the columns of a CREATE TABLE with their type, size and
// nullability, and the constraints that an ALTER TABLE ... ADD adds. Text only; nothing here
// talks to the server.
#include <QList>
#include <QString>
#include <QStringList>

namespace vex_DBGenerator {

// "[a]]b]" -> "a]b"; a plain name stays.
QString unbracket(const QString& name);

// The name at `pos` ("[...]" or a word), moving `pos` behind it.
QString identifierAt(const QString& s, qsizetype& pos);

// The object named at `pos`, possibly schema-qualified ("dbo.T", "[dbo].[T]"): its own name,
// without brackets; `pos` moves behind the whole name.
QString objectNameAt(const QString& s, qsizetype& pos);

// The column definitions of a CREATE TABLE text (table constraints left out).
QStringList columnDefinitions(const QString& createTable);

// A column's type and nullability as the script gives it, or as the server reports it.
struct ColumnShape {
    bool known = false;   // false for identity and computed columns and what is not understood
    QString type;         // lower case, no brackets
    int length = 0;       // text and binary types: characters or bytes, -1 for max; 0 when not given
    int precision = 0;    // decimal and numeric: 0 when not given (the server's default is 18, 0)
    int scale = 0;
    bool nullable = true;
    bool hasDefault = false;   // a DEFAULT in the definition itself
    QString sql;          // "type[(n[, m])] [COLLATE name] [NOT] NULL", for ALTER COLUMN

    // Whether a column of shape `have` must be altered to reach this one.
    bool differsFrom(const ColumnShape& have) const;
};

// The shape of a column definition, the text behind the column's name starting at `afterName`.
ColumnShape columnShape(const QString& definition, qsizetype afterName);

// One constraint that ALTER TABLE ... ADD adds, or one that the server reports.
struct ConstraintDef {
    enum Kind { Default, Check, ForeignKey, Key };   // Key: primary key or unique
    Kind kind = Key;
    QString name;         // empty when unnamed
    QString column;       // the column of a default
    QString definition;   // a default's or check's expression
    QStringList columns, refColumns;   // a key's or foreign key's columns; those a foreign key references
    bool primary = false;              // a key: primary, else unique
    QString refTable;
    QString onDelete = QStringLiteral("NO_ACTION"), onUpdate = QStringLiteral("NO_ACTION");
    QString text;         // the item as written, for ALTER TABLE ... ADD

    // The same definition (names of unnamed constraints aside; a key by its kind and columns).
    bool sameAs(const ConstraintDef& other) const;
    // Whether it stands on `column` (the server will not alter a column that one holds).
    bool holds(const QString& column) const;
    // "CONSTRAINT [name] ..." for ALTER TABLE ... ADD, made from the fields (defaults, checks,
    // foreign keys, and keys read from the catalog).
    QString addSql() const;
};

// "ALTER TABLE name [WITH CHECK|NOCHECK] ADD item[, item]" with constraint items only: the table's
// own name, the text before the items (up to and including ADD) and the items; false for any
// other statement or an item not understood.
bool addedConstraints(const QString& statement, QString& table, QString& head, QList<ConstraintDef>& items);

// An expression compared without regard to blanks, brackets, parentheses, case and N'' prefixes
// (the server keeps "(0)" as "((0))" and "[a] > 0" as "([a]>(0))").
QString normalisedExpression(const QString& expression);

} // namespace vex_DBGenerator
