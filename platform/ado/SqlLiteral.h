#pragma once
// Values written into SQL text, for the places that hand a query over as text: one quoting rule
// per dialect, so that no value can change what the statement does. Wherever a statement can
// take parameters, bind them instead.
#include "AdoForward.h"
#include <QString>

namespace ADODB {

enum class SqlDialect { Access, SqlServer, MariaDB, Other };

class SqlLiteral {
public:
    // The dialect of an open connection; on MariaDB/MySQL the session's sql_mode is read (never
    // changed) to know whether backslashes escape inside literals. Error 3709 when closed.
    explicit SqlLiteral(const ConnectionPtr& connection);
    SqlLiteral(SqlDialect dialect, bool backslashEscapes);

    SqlDialect dialect() const { return m_dialect; }
    bool backslashEscapes() const { return m_backslash; }

    // The value's characters for use inside a quoted literal: single quotes doubled, and
    // backslashes too where the server treats them as escapes.
    QString inside(const QString& value) const;
    // A quoted text literal: N'...' on SQL Server, '...' elsewhere.
    QString text(const QString& value) const;
    // A value outside any literal: a plain decimal number ("12", "-3.5") as that number, any
    // other text as a quoted text literal.
    QString value(const QString& value) const;

    static bool isPlainNumber(const QString& value);

private:
    SqlDialect m_dialect;
    bool m_backslash;
};

} // namespace ADODB
