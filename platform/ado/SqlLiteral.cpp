#include "SqlLiteral.h"
#include "ConnectionImpl.h"
#include "Connection.h"
#include "Recordset.h"
#include "VbError.h"

namespace ADODB {

namespace {

SqlDialect dialectOf(const detail::Driver& driver)
{
    if (driver.isAccess()) return SqlDialect::Access;
    const QString dbms = driver.dbmsName();
    if (dbms.contains(u"SQL Server", Qt::CaseInsensitive)) return SqlDialect::SqlServer;
    if (dbms.contains(u"MariaDB", Qt::CaseInsensitive) || dbms.contains(u"MySQL", Qt::CaseInsensitive))
        return SqlDialect::MariaDB;
    return SqlDialect::Other;
}

// Whether backslashes escape in the session's literals; when the mode cannot be read they are
// taken to, so a value can at worst gain a character, never end its literal.
bool sessionEscapesBackslashes(const ConnectionPtr& connection)
{
    try {
        RecordsetPtr rs = connection->Execute(QStringLiteral("SELECT @@SESSION.sql_mode"));
        if (!rs || rs->EOF_()) return true;
        const QString mode = VBA::CStr(VBA::NullTo(rs->Fields()->Item(0)->Value(), VBA::Variant(QString())));
        rs->Close();
        return !mode.split(QLatin1Char(',')).contains(QStringLiteral("NO_BACKSLASH_ESCAPES"), Qt::CaseInsensitive);
    } catch (const VBA::Error&) {
        return true;
    }
}

} // namespace

SqlLiteral::SqlLiteral(SqlDialect dialect, bool backslashEscapes) : m_dialect(dialect), m_backslash(backslashEscapes) {}

SqlLiteral::SqlLiteral(const ConnectionPtr& connection) : m_dialect(SqlDialect::Other), m_backslash(false)
{
    if (!connection) VBA::Raise(VBA::errObjectVariableNotSet);
    m_dialect = dialectOf(connection->impl().requireOpen());
    if (m_dialect == SqlDialect::MariaDB) m_backslash = sessionEscapesBackslashes(connection);
}

QString SqlLiteral::inside(const QString& value) const
{
    QString out;
    out.reserve(value.size() + 8);
    for (QChar c : value) {
        if (c == u'\'') out += u'\'';
        else if (c == u'\\' && m_backslash) out += u'\\';
        out += c;
    }
    return out;
}

QString SqlLiteral::text(const QString& value) const
{
    const QString body = QLatin1Char('\'') + inside(value) + QLatin1Char('\'');
    return m_dialect == SqlDialect::SqlServer ? QLatin1Char('N') + body : body;
}

bool SqlLiteral::isPlainNumber(const QString& value)
{
    // Digits with an optional minus and one decimal point; kept short so that every dialect reads
    // it as the same number.
    if (value.isEmpty() || value.size() > 30) return false;
    int i = value.startsWith(u'-') ? 1 : 0;
    int digits = 0, point = -1;
    for (; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c >= u'0' && c <= u'9') ++digits;
        else if (c == u'.' && point < 0 && digits > 0) point = i;
        else return false;
    }
    return digits > 0 && point != value.size() - 1;
}

QString SqlLiteral::value(const QString& v) const { return isPlainNumber(v) ? v : text(v); }

} // namespace ADODB
