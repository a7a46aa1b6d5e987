/*
 * Keeps a connection's diagnostics as an ordered list of Error records. ConnectionImpl::call
 * empties the list before it runs a provider call, and add appends at the end, so Item(0) is the
 * first record added since then. An Error gets its values from its constructor and has no setters.
 */
#pragma once
// A connection's error list: every diagnostic record of the last failing call.
#include "AdoForward.h"
#include <QList>
#include <QString>

namespace ADODB {

class Error {
public:
    Error() = default;
    Error(long number, QString source, QString description, QString sqlState = {}, long nativeError = 0)
        : m_number(number), m_source(std::move(source)), m_description(std::move(description)),
          m_sqlState(std::move(sqlState)), m_nativeError(nativeError) {}
    long Number() const { return m_number; }
    QString Source() const { return m_source; }
    QString Description() const { return m_description; }
    QString SQLState() const { return m_sqlState; }
    long NativeError() const { return m_nativeError; }
    QString HelpFile() const { return {}; }
    long HelpContext() const { return 0; }

private:
    long m_number = 0;
    QString m_source;
    QString m_description;
    QString m_sqlState;
    long m_nativeError = 0;
};

class Errors {
public:
    long Count() const { return long(m_items.size()); }
    // 0-based; error 3265 when out of range.
    ErrorPtr Item(long index) const;
    void Clear() { m_items.clear(); }
    // Does nothing: the items are held here, with no source to read them from again.
    void Refresh() {}
    const QList<ErrorPtr>& items() const { return m_items; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    void add(ErrorPtr e) { m_items.append(std::move(e)); }

private:
    QList<ErrorPtr> m_items;
};

} // namespace ADODB
