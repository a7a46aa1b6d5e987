// Settings, connection, login check and bound statements of the ERP stand-in's session.
#include "ErpSession.h"
#include "AtomicFile.h"
#include "ConnectionString.h"
#include "ErpErrors.h"
#include "NextObject.h"
#include "Passwords.h"
#include "Text1252.h"
#include "VbError.h"
#include <QDir>
#include <QFileInfo>

namespace SageApiNextPlus {

namespace {
// Runs the one database session that the process shares and the bound statements sent through it.
// A start reads the settings file, then either joins the live session or opens a connection and
// checks login and company on it, and hands the caller a shared_ptr lease. The process itself
// keeps just a weak_ptr, so the connection closes when the last lease goes. Queries, commands and
// single values all pass through boundCommand on that connection, so they need a session that has
// been started and not yet ended.
const QString kSection = QStringLiteral("Ligacao");
// A file of exactly 65536 bytes still passes; a larger one is refused before any of it is loaded.
constexpr qint64 MaxSettingsBytes = 64 * 1024;

// The live session; its owners are the leases of the BaseNext objects that started or joined it.
std::weak_ptr<Session>& liveSession()
{
    // Being weak, this does not keep the session alive: lock() gives null once the last lease is
    // gone, and the next start then opens a new connection.
    static std::weak_ptr<Session> s;
    return s;
}

// A valid login of `login` on the session's database.
bool loginMatches(const Session& s, const QString& login, const QString& password)
{
    // An unknown login answers false just as a wrong password does, so the caller gives one
    // message for both.
    auto rs = s.query(QStringLiteral("SELECT SALT, HASH, ITERACOES FROM UTILIZADORES WHERE LOGIN = ?"), {login});
    if (rs->EOF_()) return false;
    PasswordHash h;
    // Salt and hash are stored as hex text: "0a1f" becomes the two bytes 0x0A and 0x1F.
    h.salt = QByteArray::fromHex(VBA::CStr(rs->value(QStringLiteral("SALT"))).toLatin1());
    h.hash = QByteArray::fromHex(VBA::CStr(rs->value(QStringLiteral("HASH"))).toLatin1());
    h.iterations = VBA::CLng(rs->value(QStringLiteral("ITERACOES")));
    return h.matches(password);
}

// Kinds without a case here, among them strings, Null and Empty, are bound as wide text.
ADODB::DataTypeEnum typeOf(const VBA::Variant& v)
{
    switch (v.varType()) {
    case VBA::vbInteger: return ADODB::adSmallInt;
    case VBA::vbLong: return ADODB::adInteger;
    case VBA::vbSingle:
    case VBA::vbDouble: return ADODB::adDouble;
    case VBA::vbCurrency: return ADODB::adCurrency;
    case VBA::vbDate: return ADODB::adDBTimeStamp;
    case VBA::vbBoolean: return ADODB::adBoolean;
    case VBA::vbByte: return ADODB::adUnsignedTinyInt;
    default: return ADODB::adVarWChar;
    }
}

// Characters as the database counts them: a surrogate pair is one.
qsizetype databaseCharacters(const QString& text)
{
    qsizetype n = text.size();
    // Starts at 1 because each step looks back one unit. A letter followed by one emoji is 3
    // UTF-16 units holding one pair, so the answer is 2.
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) --n;
    return n;
}

} // namespace

// Each failure answers the file's path in `why`, which start puts in its message, and leaves `out`
// as it was.
bool ErpSettings::read(const QString& folder, ErpSettings& out, QString* why)
{
    const QString path = QDir(folder).filePath(fileName());
    const QFileInfo info(path);
    if (!VBA::isRegularFile(path) || info.size() > MaxSettingsBytes) {
        if (why) *why = path;
        return false;
    }
    QString text;
    // A reading error becomes a plain false, so start can answer a refusal number instead of
    // raising.
    try {
        text = VBA::Cp1252::readText(path);
    } catch (const VBA::Error&) {
        if (why) *why = path;
        return false;
    }
    if (!parse(text, out)) {
        if (why) *why = path;
        return false;
    }
    return true;
}

bool ErpSettings::parse(const QString& text, ErpSettings& out)
{
    // Filled apart and copied to `out` at the end, so a refused text changes nothing. A key that
    // is absent keeps its default, one written with no value becomes empty, and a repeated key
    // takes its last value.
    ErpSettings s;
    QString section;
    for (const QString& raw : VBA::Cp1252::splitLines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // Lines before the first header have an empty section name and are skipped here too.
        if (section.compare(kSection, Qt::CaseInsensitive) != 0) continue;
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines without "=" (-1) and lines with no key before it (0). Only the first "="
        // splits, so "BaseDados=a=b" gives the value "a=b".
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"driver") s.driver = value;
        else if (key == u"servidor") s.server = value;
        else if (key == u"porta") s.port = value;
        else if (key == u"basedados") s.database = value;
        else if (key == u"utilizador") s.user = value;
        else if (key == u"palavrapasse") s.password = value;
    }
    if (s.database.isEmpty()) return false;
    out = s;
    return true;
}

// These key names must match the ones parse compares, ignoring case, because parse skips an
// unknown key without a word.
void ErpSettings::write(const QString& folder) const
{
    const QStringList lines{u'[' + kSection + u']',
                            QStringLiteral("Driver=") + driver,
                            QStringLiteral("Servidor=") + server,
                            QStringLiteral("Porta=") + port,
                            QStringLiteral("BaseDados=") + database,
                            QStringLiteral("Utilizador=") + user,
                            QStringLiteral("PalavraPasse=") + password};
    VBA::Cp1252::writeLines(QDir(folder).filePath(fileName()), lines, 0600u);
}

QString sessionInitStatement()
{
    return QStringLiteral("SET SESSION tx_isolation='READ-COMMITTED', innodb_lock_wait_timeout=%1").arg(LockWaitSeconds);
}

QString ErpSettings::connectionString() const
{
    ADODB::ConnectionStringParts parts;
    parts.set(QStringLiteral("DRIVER"), driver);
    parts.set(QStringLiteral("SERVER"), server);
    parts.set(QStringLiteral("PORT"), port);
    parts.set(QStringLiteral("DATABASE"), database);
    parts.set(QStringLiteral("UID"), user);
    parts.set(QStringLiteral("PWD"), password);
    // The driver runs this while connecting, so even the login check in start works under the
    // isolation level and lock time-out.
    parts.set(QStringLiteral("InitStmt"), sessionInitStatement());
    return parts.toString(true);
}

// Parameters are appended unnamed and matched by position: the first value goes to the first "?".
ADODB::CommandPtr boundCommand(const ADODB::ConnectionPtr& connection, const QString& sql,
                               const VBA::VariantArray& params)
{
    auto cmd = ADODB::Command::create();
    cmd->setActiveConnection(connection);
    cmd->setCommandText(sql);
    cmd->setCommandType(ADODB::adCmdText);
    for (const auto& v : params) {
        const auto type = typeOf(v);
        long size = 0;
        // ADO wants a size above 0 for variable-length text, so an empty string is given 1 and
        // "abc" 3. Fixed-size types leave it at 0.
        if (type == ADODB::adVarWChar) size = v.isString() ? std::max<long>(1, long(VBA::CStr(v).size())) : 1;
        // An Empty value is sent as SQL NULL.
        auto p = ADODB::Command::CreateParameter({}, type, ADODB::adParamInput, size, v.isEmpty() ? VBA::Variant::Null() : v);
        cmd->Parameters()->Append(p);
    }
    return cmd;
}

// The pointer is no lease: the shared_ptr from lock() dies with this statement, so the result is
// valid only while someone else holds the session.
Session* Session::current() { return liveSession().lock().get(); }

Session::~Session() { close(); }

// Can run twice, from end and later from the destructor; the null test makes the second run do
// nothing.
void Session::close()
{
    if (!m_connection) return;
    try { m_connection->Close(); } catch (...) {}   // ending a session never fails
    m_connection.reset();
}

// Every refusal returns before `lease` is assigned. A session refused after connecting is owned by
// the local `s` alone, so returning destroys it and closes its connection.
long Session::start(const QString& iniFolder, const QString& logFolder, const QString& company, const QString& login,
                    const QString& password, QString& message, std::shared_ptr<Session>& lease)
{
    ErpSettings settings;
    QString why;
    // Read even when a session is live, since joining compares the place named in the file.
    if (!ErpSettings::read(iniFolder, settings, &why)) {
        message = QStringLiteral("Ficheiro de definições do ERP inexistente ou ilegível: %1").arg(why);
        return erpSemDefinicoes;
    }
    if (auto live = liveSession().lock()) {
        // One connection per process: a second start joins it when it names the same place and
        // user, and its login is checked as the first one's was.
        if (live->m_place != settings.server + u':' + settings.port + u'/' + settings.database || live->m_company.compare(company, Qt::CaseInsensitive) != 0
            || live->m_login.compare(login, Qt::CaseInsensitive) != 0) {
            message = QStringLiteral("Já existe uma sessão do ERP iniciada na empresa %1 pelo utilizador %2.")
                          .arg(live->m_company, live->m_login);
            return erpSessaoDiferente;
        }
        if (!loginMatches(*live, login, password)) {
            message = QStringLiteral("Utilizador ou palavra-passe inválidos.");
            return erpLoginInvalido;
        }
        // The joined session keeps the log folder it was started with.
        lease = live;
        return 0;
    }
    auto s = std::make_shared<Session>();
    s->m_connection = ADODB::Connection::create();
    // Only the opening is turned into a refusal; an error raised by the login or company query
    // below goes on to the caller.
    try {
        s->m_connection->Open(settings.connectionString());
    } catch (const VBA::Error& e) {
        // The provider's text names the server and database, never the password.
        message = QStringLiteral("Não foi possível ligar à base de dados do ERP: %1").arg(e.Description());
        return erpSemLigacao;
    }
    s->m_place = settings.server + u':' + settings.port + u'/' + settings.database;
    s->m_company = company;
    s->m_login = login;
    s->m_logFolder = logFolder;
    // Checked before the company, so a start with both wrong answers 103 and not 104.
    if (!loginMatches(*s, login, password)) {
        message = QStringLiteral("Utilizador ou palavra-passe inválidos.");
        return erpLoginInvalido;
    }
    if (!s->exists(QStringLiteral("SELECT 1 FROM EMPRESAS WHERE CODIGO = ?"), {company})) {
        message = QStringLiteral("Empresa desconhecida: %1").arg(company);
        return erpEmpresaDesconhecida;
    }
    // Published only after every check has passed, and before the move below, which leaves `s`
    // null.
    liveSession() = s;
    lease = std::move(s);
    return 0;
}

void Session::end()
{
    if (auto s = liveSession().lock()) s->close();
    // Leases may still hold the closed session; without this reset the next start would find it
    // and try to join it.
    liveSession().reset();
}

QString Session::overlongText(const NextObject& values, const QString& table) const
{
    // Sizes stay cached for the life of the session, so a column altered meanwhile is still judged
    // by its old size.
    auto found = m_textSizes.find(table);
    if (found == m_textSizes.end()) {
        QHash<QString, int> sizes;
        auto rs = query(QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS "
                                       "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND CHARACTER_MAXIMUM_LENGTH IS NOT NULL"),
                        {table});
        for (; !rs->EOF_(); rs->MoveNext())
            sizes.insert(VBA::CStr(rs->Fields()->Item(0)->Value()).toUpper(), int(VBA::CDbl(rs->Fields()->Item(1)->Value())));
        found = m_textSizes.insert(table, sizes);
    }
    const auto defs = values.fieldDefs();
    for (int i = 0; i < int(defs.size()); ++i) {
        const FieldDef& d = defs[size_t(i)];
        if (d.kind != FieldKind::Text || !d.column) continue;
        // Names are upper-cased on both sides so that case does not matter. A column the schema
        // query did not return gives 0, which means no limit is checked.
        const int size = found->value(QString::fromLatin1(d.column).toUpper(), 0);
        const qsizetype length = databaseCharacters(VBA::CStr(values.fieldAt(i)));
        if (size > 0 && length > size)
            return QStringLiteral("%1 (%2 caracteres, máximo %3)").arg(QLatin1String(d.name), QString::number(length), QString::number(size));
    }
    return {};
}

ADODB::RecordsetPtr Session::query(const QString& sql, const VBA::VariantArray& params) const
{
    auto cmd = boundCommand(m_connection, sql, params);
    auto rs = ADODB::Recordset::create();
    rs->Open(cmd, ADODB::adOpenStatic, ADODB::adLockReadOnly);
    return rs;
}

long Session::exec(const QString& sql, const VBA::VariantArray& params) const
{
    long affected = 0;
    boundCommand(m_connection, sql, params)->Execute(&affected, {}, ADODB::adExecuteNoRecords);
    return affected;
}

// A row whose first column is NULL gives Null rather than Empty, which is how exists still counts
// it as a row.
VBA::Variant Session::scalar(const QString& sql, const VBA::VariantArray& params) const
{
    auto rs = query(sql, params);
    if (rs->EOF_()) return {};
    const VBA::Variant v = rs->Fields()->Item(0)->Value();
    return v;
}

} // namespace SageApiNextPlus
