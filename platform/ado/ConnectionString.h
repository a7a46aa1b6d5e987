#pragma once
// One parser for both connection-string syntaxes: OLE DB ("Key=Value; Key2="quoted;value"")
// and ODBC ("KEY={braced;value}"). Keys keep their order; lookups ignore case and blanks.
#include <QList>
#include <QString>

namespace ADODB {

struct ConnectionStringItem {
    QString key;     // as written, trimmed
    QString value;   // unquoted
};

class ConnectionStringParts {
public:
    ConnectionStringParts() = default;
    // Raises 3001 (invalid argument) on an unterminated quote or brace.
    static ConnectionStringParts parse(const QString& text);

    const QList<ConnectionStringItem>& items() const { return m_items; }
    bool contains(const QString& key) const;
    // Last occurrence wins, as the providers read it. Empty when absent.
    QString value(const QString& key) const;
    void set(const QString& key, const QString& value);   // replaces or appends
    void remove(const QString& key);

    // Key in its canonical spelling ("data source" -> "Data Source", "uid" -> "UID").
    static QString canonicalKey(const QString& key);
    // Key=value pairs joined by ";", values quoted only when they need it.
    // OLE DB quoting uses double (or single) quotes; ODBC quoting uses braces.
    QString toString(bool odbc = false) const;
    // The one quoting helper for values written into a connection string: plain values go in
    // as they are; one holding ";", "=", a brace, a quote or blanks at either end is quoted
    // (OLE DB: double quotes, or single quotes when it holds a double quote, else double quotes
    // with inner ones doubled; ODBC: braces with "}" doubled).
    static QString quoteValue(const QString& value, bool odbc);

private:
    QList<ConnectionStringItem> m_items;
};

} // namespace ADODB
