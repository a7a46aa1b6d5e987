// Schema, seed and logins of the ERP stand-in's database.
#include "ErpDatabase.h"
#include "ErpSession.h"
#include "Passwords.h"
#include <QFile>

// Stays outside the namespace because Q_INIT_RESOURCE declares an external function, which would
// get the wrong qualified name inside one.
static void initSageNextResources() { Q_INIT_RESOURCE(sagenext_sql); }

namespace SageApiNextPlus {

namespace {
QString resource(const QString& name)
{
    initSageNextResources();
    QFile f(QStringLiteral(":/sagenext/sql/") + name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}
} // namespace

QString ErpDatabase::schemaScript() { return resource(QStringLiteral("schema.sql")); }
QString ErpDatabase::seedScript() { return resource(QStringLiteral("seed.sql")); }

// Works line by line: a statement ends only where a line ends with the current delimiter. After
// "DELIMITER //", the semicolons inside a procedure body therefore no longer split it.
QStringList ErpDatabase::statements(const QString& script)
{
    QStringList out;
    QString delimiter = QStringLiteral(";");
    QString current;
    for (const QString& raw : script.split(u'\n')) {
        const QString line = raw.trimmed();
        if (current.isEmpty() && (line.isEmpty() || line.startsWith(QStringLiteral("--")))) continue;
        if (line.startsWith(QStringLiteral("DELIMITER "), Qt::CaseInsensitive)) {
            // "DELIMITER " is ten characters long, so the rest of the line is the new delimiter.
            // The line is an instruction to the client, not SQL, and is not sent to the server.
            delimiter = line.mid(10).trimmed();
            continue;
        }
        if (line.startsWith(QStringLiteral("--"))) continue;
        current += raw + u'\n';
        if (line.endsWith(delimiter)) {
            QString stmt = current.trimmed();
            stmt.chop(delimiter.size());
            out << stmt.trimmed();
            current.clear();
        }
    }
    // Keeps a last statement that has no closing delimiter.
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

// The schema goes first because the seed fills its tables. Statements are executed one at a time,
// in script order.
void ErpDatabase::install(const ADODB::ConnectionPtr& connection, bool seed)
{
    for (const QString& s : statements(schemaScript())) connection->Execute(s, nullptr, ADODB::adExecuteNoRecords);
    if (!seed) return;
    for (const QString& s : statements(seedScript())) connection->Execute(s, nullptr, ADODB::adExecuteNoRecords);
}

// Stores salt and hash as hex text, with the iteration count needed to repeat the hashing at
// login; the password itself is not written. The whole row is replaced, so pass the name again
// when changing a password.
void ErpDatabase::setLogin(const ADODB::ConnectionPtr& connection, const QString& login, const QString& password,
                           const QString& name)
{
    const PasswordHash h = PasswordHash::make(password);
    const VBA::VariantArray values{login, name, QString::fromLatin1(h.salt.toHex()), QString::fromLatin1(h.hash.toHex()),
                                   int32_t(h.iterations)};
    boundCommand(connection,
                 QStringLiteral("REPLACE INTO UTILIZADORES (LOGIN, NOME, SALT, HASH, ITERACOES) VALUES (?, ?, ?, ?, ?)"),
                 values)
        ->Execute(nullptr, {}, ADODB::adExecuteNoRecords);
}

} // namespace SageApiNextPlus
