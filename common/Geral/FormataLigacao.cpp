/*
 * Assembles a connection string from the stored properties, with the connection kind choosing the
 * provider or driver and the keywords. The property values pass through a quoting helper on their
 * way in, while the keywords are fixed text. Each call builds the string afresh, so the kind and
 * the properties it uses must be set first.
 */
#include "FormataLigacao.h"
#include "ConnectionString.h"

namespace vex_geral {

namespace {

// The flag selects the quoting syntax: false for OLE DB strings, true for ODBC ones.
QString QuoteOleDbValue(const QString& value) { return ADODB::ConnectionStringParts::quoteValue(value, false); }
QString QuoteOdbcValue(const QString& value) { return ADODB::ConnectionStringParts::quoteValue(value, true); }

} // namespace

QString FormataLigacao::ConstroiLigacao() const {
    switch (m_tipo) {
    case Access:
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;") + QStringLiteral("Data Source=") +
               QuoteOleDbValue(m_nomeBasedados) + QStringLiteral(";") +
               QStringLiteral("Jet OLEDB:Engine Type=5;") + QStringLiteral(";Jet OLEDB:Database Password=") +
               QuoteOleDbValue(m_password) + QStringLiteral(";");
    case sql: {
        // A non-empty m_dataShape becomes the provider and SQLOLEDB moves to Data Provider:
        // MSDataShape gives "Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=".
        QString s = m_dataShape.isEmpty()
            ? QStringLiteral("Provider=SQLOLEDB;Data Source=")
            : QStringLiteral("Provider=") + QuoteOleDbValue(m_dataShape) +
                  QStringLiteral(";Data Provider=SQLOLEDB;Data Source=");
        s += QuoteOleDbValue(m_servidor) + QStringLiteral(";Initial Catalog=") + QuoteOleDbValue(m_nomeBasedados);
        // Integrated security is chosen only when both name and password are empty; a password
        // alone still sends User Id, with an empty value.
        if (!m_userName.isEmpty() || !m_password.isEmpty())
            s += QStringLiteral(";User Id=") + QuoteOleDbValue(m_userName) + QStringLiteral(";Password=") +
                 QuoteOleDbValue(m_password) + QStringLiteral("; ");
        else
            s += QStringLiteral(";Integrated Security=SSPI;");
        return s;
    }
    case Odbc:
        return QStringLiteral("DSN=") + QuoteOdbcValue(m_dsn) + QStringLiteral(";UID=") + QuoteOdbcValue(m_userName) +
               QStringLiteral(";PWD=") + QuoteOdbcValue(m_password) + QStringLiteral(";");
    case mySQL:
        return QStringLiteral("DRIVER={MySQL ODBC 5.1 Driver};") + QStringLiteral("SERVER=") + QuoteOdbcValue(m_servidor) +
               QStringLiteral(";") + QStringLiteral("DATABASE=") + QuoteOdbcValue(m_nomeBasedados) + QStringLiteral(";") +
               QStringLiteral("UID=") + QuoteOdbcValue(m_userName) + QStringLiteral(";") + QStringLiteral("PWD=") +
               QuoteOdbcValue(m_password) + QStringLiteral(";") + QStringLiteral("OPTION=") + QString::number(18475);
    default:
        return QString();
    }
}

} // namespace vex_geral
