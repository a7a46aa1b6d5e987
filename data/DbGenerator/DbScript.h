#pragma once
// The structure-script reader: a SQL Server script of a company database (Transact-SQL batches
// ended by "GO" lines, as SQL Server's script generator writes them) sorted into four ordered
// lists of statements: tables, procedures with extended properties, indexes and table
// alterations. It does not parse SQL: it knows the first line of each kind of statement by its
// prefix and keeps the lines up to the next "GO" line; everything else is skipped.
//
// Text: Windows-1252, or UTF-16/UTF-8 when the file starts with a byte-order mark. A line ends at
// CR LF, CR or LF. Every line is cleaned first (control characters become blanks, blanks at either
// end dropped); a line of more than 32,767 characters raises 6 (overflow); a file larger than
// 256 MB raises 7. A missing file raises 53, a path that is not a regular file 75.
// A statement cut short by the end of the file is kept as it stands. A generator's guard line
// ("if [not] exists (...)") right before a statement's first line makes it one conditional
// statement (tables and procedures excepted: the manager brings a table to the script whether it
// exists or not, and drops a procedure before making it).
// An extended property or index whose first line is itself "GO" ends there.
#include "ADODB.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace vex_DBGenerator {

// One statement of the script.
class oProc {
public:
    QString Nome() const { return m_nome; }       // "[name]" as on the first line; empty for an extended property
    void setNome(const QString& v) { m_nome = v; }
    QString Parametros() const { return m_parametros; }   // always empty
    void setParametros(const QString& v) { m_parametros = v; }
    QString Comando() const { return m_comando; }  // the statement to run
    void setComando(const QString& v) { m_comando = v; }

private:
    QString m_nome, m_parametros, m_comando;
};
using oProcPtr = std::shared_ptr<oProc>;

// Statements in file order, optionally under keys. Positions are 1-based; a bad position or an
// unknown key raises 5, a key given twice 457.
class colProcs {
public:
    oProcPtr Add(const QString& Nome, const QString& Parametros, const QString& Comando, const QString& sKey = {});
    oProcPtr Item(int index) const;
    oProcPtr Item(const QString& key) const;
    int Count() const { return int(m_items.size()); }
    void Remove(int index);
    void Remove(const QString& key);
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    int indexOfKey(const QString& key) const;
    QList<oProcPtr> m_items;
    QList<QString> m_keys;
};
using colProcsPtr = std::shared_ptr<colProcs>;

class DbScript {
public:
    static constexpr qsizetype MaxLine = 32767;
    static constexpr qint64 MaxFileBytes = 256LL * 1024 * 1024;

    // Reads the script at `sNome` into four new lists. `oConn` is only kept. Statements read
    // before a failure stay in the lists.
    void Load(const QString& sNome, ADODB::ConnectionPtr oConn = {});
    // The same from the file's bytes.
    void LoadBytes(const QByteArray& bytes);
    void Unload();
    // The lists themselves; null before the first Load and after Unload.
    colProcsPtr GetProcedures() const { return m_procedures; }
    colProcsPtr GetAlterTables() const { return m_alterTables; }
    colProcsPtr GetIndex() const { return m_index; }
    colProcsPtr GetTabelas() const { return m_tabelas; }

    // The file's text: UTF-16 or UTF-8 by byte-order mark, else Windows-1252.
    static QString decode(const QByteArray& bytes);

private:
    void newLists();
    ADODB::ConnectionPtr m_conn;
    colProcsPtr m_procedures, m_alterTables, m_index, m_tabelas;
};

} // namespace vex_DBGenerator
