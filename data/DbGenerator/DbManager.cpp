#include "DbManager.h"
#include "ConnectionString.h"
#include "SqlDmo.h"
#include "VbError.h"
#include <QRegularExpression>
#include <QHash>

namespace vex_DBGenerator {

namespace {

const QString kManagerSource = QStringLiteral("Gestor Base Dados: ");
const QString kManagerCrLf = QStringLiteral("\r\n");

// Server error numbers the structure step meets on a database that has the structure already.
constexpr long errObjectExists = 2714;      // a constraint of that name exists
constexpr long errIndexExists = 1913;
constexpr long errPropertyExists = 15233;

template <class F> auto reRaised(const QString& label, const QString& prefix, F&& f)
{
    try {
        return f();
    } catch (const VBA::Error& e) {
        throw VBA::Error(e.Number(), kManagerSource + label, prefix + e.Description());
    }
}

// "[a]]b]" -> "a]b"; a plain name stays.
QString unbracket(const QString& name)
{
    if (name.size() >= 2 && name.startsWith(u'[') && name.endsWith(u']'))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("]]"), QStringLiteral("]"));
    return name;
}

// The name at `pos` ("[...]" or a word), moving `pos` behind it.
QString identifierAt(const QString& s, qsizetype& pos)
{
    while (pos < s.size() && s[pos].isSpace()) ++pos;
    const qsizetype start = pos;
    if (pos < s.size() && s[pos] == u'[') {
        ++pos;
        while (pos < s.size()) {
            if (s[pos] == u']') {
                if (pos + 1 < s.size() && s[pos + 1] == u']') { pos += 2; continue; }
                ++pos;
                break;
            }
            ++pos;
        }
    } else {
        while (pos < s.size() && !s[pos].isSpace() && s[pos] != u'(' && s[pos] != u',' && s[pos] != u')') ++pos;
    }
    return s.mid(start, pos - start);
}

// The column definitions of a CREATE TABLE text (table constraints left out).
QStringList columnDefinitions(const QString& cmd)
{
    QStringList out;
    qsizetype i = cmd.indexOf(u'(');
    if (i < 0) return out;
    int depth = 0;
    bool quoted = false, bracketed = false;
    QString cur;
    for (++i; i < cmd.size(); ++i) {
        const QChar c = cmd[i];
        if (quoted) { cur += c; if (c == u'\'') quoted = false; continue; }
        if (bracketed) { cur += c; if (c == u']') bracketed = false; continue; }
        if (c == u'\'') quoted = true;
        else if (c == u'[') bracketed = true;
        else if (c == u'(') ++depth;
        else if (c == u')') {
            if (depth == 0) { out << cur.trimmed(); break; }
            --depth;
        } else if (c == u',' && depth == 0) {
            out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    static const QStringList constraintWords = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"), QStringLiteral("UNIQUE"),
                                                QStringLiteral("FOREIGN"), QStringLiteral("CHECK"), QStringLiteral("INDEX")};
    QStringList cols;
    for (const QString& d : out) {
        if (d.isEmpty()) continue;
        const QString first = d.section(QRegularExpression(QStringLiteral("[\\s(]")), 0, 0).toUpper();
        if (!constraintWords.contains(first)) cols << d;
    }
    return cols;
}

long nativeError(const ADODB::ConnectionPtr& conn)
{
    if (!conn) return 0;
    for (const auto& e : *conn->Errors())
        if (e->NativeError() > 0) return e->NativeError();
    return 0;
}

} // namespace

DbManager::DbManager() : m_gen(std::make_unique<SqlGenerator>()), m_script(std::make_unique<DbScript>()) {}

DbManager::~DbManager()
{
    m_server.clear();
    m_user.clear();
    m_password.clear();
    m_script.reset();
    m_gen.reset();
}

QString DbManager::connectionString(const QString& provider, const QString& server, const QString& database,
                                    const QString& user, const QString& password)
{
    const auto q = [](const QString& v) { return ADODB::ConnectionStringParts::quoteValue(v, false); };
    QString s = QStringLiteral("Provider=") + q(provider) + QStringLiteral(";Data Source=") + q(server) +
                QStringLiteral(";Initial Catalog=") + q(database);
    if (!user.isEmpty() || !password.isEmpty())
        s += QStringLiteral(";User Id=") + q(user) + QStringLiteral(";Password=") + q(password) + QStringLiteral("; ");
    else
        s += QStringLiteral(";Integrated Security=SSPI;");
    return s;
}

bool DbManager::ServidorLigar(const QString& sServer, const QString& sUser, const QString& sPassword)
{
    return reRaised(QStringLiteral("Ligar ao Servidor"), QStringLiteral("Não foi possivel ligar ao Servidor ") + sServer + u'.' + kManagerCrLf, [&] {
        m_gen->ServerConnect(sServer, sUser, sPassword);
        m_server = sServer;
        m_user = sUser;
        m_password = sPassword;
        return true;
    });
}

bool DbManager::ServidorDesligar()
{
    return reRaised(QStringLiteral("Desligar do Servidor"), {}, [&] {
        m_gen->ServerDisconnect();
        m_server.clear();
        m_user.clear();
        m_password.clear();
        return true;
    });
}

bool DbManager::EmpresaExiste(const QString& sNome)
{
    return reRaised(QStringLiteral("Verificar existência de Empresa"), {}, [&] { return m_gen->DbExiste(sNome); });
}

bool DbManager::EmpresaRemover(const QString& sNome)
{
    return reRaised(QStringLiteral("Remover Empresa"), QStringLiteral("Não foi possivel Remover a Empresa ") + sNome + u'.' + kManagerCrLf, [&] {
        m_gen->DbRemover(sNome);
        return true;
    });
}

bool DbManager::EmpresaCriar(const QString& sPerc, const QString& sNome, const QString& sCatl, int uTipo, bool bDestroiSeExiste)
{
    return reRaised(QStringLiteral("Criar Empresa"), QStringLiteral("Não foi possivel Criar Base de Dados ") + sNome + u'.' + kManagerCrLf, [&] {
        switch (uTipo) {
        case tcSoBaseDados: databaseStep(sPerc, sNome, bDestroiSeExiste); break;
        case tcSoEstrutura: structureStep(sNome, sCatl); break;
        case tcAmbas:
            databaseStep(sPerc, sNome, bDestroiSeExiste);
            structureStep(sNome, sCatl);
            break;
        default: return false;
        }
        return true;
    });
}

void DbManager::databaseStep(const QString& sPerc, const QString& sNome, bool bDestroiSeExiste)
{
    if (bDestroiSeExiste && m_gen->DbExiste(sNome)) m_gen->DbRemover(sNome);
    m_gen->DbCriar(sPerc, sNome);
}

void DbManager::structureStep(const QString& sNome, const QString& sCatl)
{
    m_gen->OpenConnection(connectionString(QStringLiteral("SQLOLEDB"), m_server, sNome, m_user, m_password));
    m_script->Load(sCatl, m_gen->GetConnection());
    const int taken = m_script->GetTabelas()->Count() + m_script->GetProcedures()->Count() + m_script->GetIndex()->Count() +
                      m_script->GetAlterTables()->Count();
    // A script that gives nothing would otherwise report an empty database as built.
    if (taken == 0)
        throw VBA::Error(VBA::errInvalidProcedureCall, {}, QStringLiteral("O catálogo ") + sCatl + QStringLiteral(" não tem instruções de estrutura."));
    for (const auto& t : *m_script->GetTabelas()) bringTable(*t);
    for (const auto& p : *m_script->GetProcedures()) {
        if (p->Nome().isEmpty() && p->Comando().startsWith(QStringLiteral("exec sp_addextendedproperty "))) {
            // A property that exists is updated instead.
            QString update = p->Comando();
            update.replace(0, 27, QStringLiteral("exec sp_updateextendedproperty"));
            runTolerating(p->Comando(), errPropertyExists, update);
            continue;
        }
        // A name without brackets is left empty by the reader; the drop needs it all the same.
        QString name = p->Nome();
        if (name.isEmpty() && p->Comando().startsWith(QStringLiteral("CREATE PROCEDURE "))) {
            qsizetype pos = QStringLiteral("CREATE PROCEDURE ").size();
            name = identifierAt(p->Comando(), pos);
        }
        m_gen->DbProcedureRemover(name);
        m_gen->DbProcedureCriar(p->Nome(), {}, p->Comando());
    }
    for (const auto& i : *m_script->GetIndex()) runTolerating(i->Comando(), errIndexExists);
    for (const auto& a : *m_script->GetAlterTables()) runTolerating(a->Comando(), errObjectExists);
    m_script->Unload();
    m_gen->CloseConnection();
}

// Runs a statement through the generator; the server error `tolerated` means it is there already
// (then `fallbackSql` runs, when given).
void DbManager::runTolerating(const QString& sql, long tolerated, const QString& fallbackSql)
{
    try {
        m_gen->DbProcedureCriar({}, {}, sql);
    } catch (const VBA::Error&) {
        if (nativeError(m_gen->GetConnection()) != tolerated) throw;
        if (!fallbackSql.isEmpty()) m_gen->DbProcedureCriar({}, {}, fallbackSql);
    }
}

// What a column definition of the script says of its type and nullability; `known` is false for
// what is not compared (identity and computed columns, a definition not understood).
struct ColumnShape {
    bool known = false;
    QString type;      // lower case, no brackets
    int length = 0;    // of a text type: characters, -1 for max; 0 when none is given
    bool nullable = true;
    QString sql;       // "type[(n)] [NOT] NULL"
};

ColumnShape shapeOf(const QString& def, qsizetype afterName)
{
    ColumnShape c;
    const QString rest = def.mid(afterName).trimmed();
    static const QRegularExpression typeRe(QStringLiteral(R"(^\[?(\w+)\]?\s*(\(\s*(\d+|max)\s*(,\s*\d+\s*)?\))?)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression skipRe(QStringLiteral(R"(\bIDENTITY\b|\bROWGUIDCOL\b|^AS\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression notNullRe(QStringLiteral(R"(\bNOT\s+NULL\b)"), QRegularExpression::CaseInsensitiveOption);
    const auto m = typeRe.match(rest);
    if (!m.hasMatch() || skipRe.match(rest).hasMatch()) return c;
    c.known = true;
    c.type = m.captured(1).toLower();
    static const QStringList textTypes = {QStringLiteral("char"), QStringLiteral("varchar"), QStringLiteral("nchar"), QStringLiteral("nvarchar")};
    if (textTypes.contains(c.type))
        c.length = m.captured(3).isEmpty() ? 1 : m.captured(3).compare(QStringLiteral("max"), Qt::CaseInsensitive) == 0 ? -1 : m.captured(3).toInt();
    c.nullable = !notNullRe.match(rest).hasMatch();
    c.sql = m.captured(0).trimmed() + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    return c;
}

// Creates the table, or brings an existing one to the script's columns: missing ones added, a
// column whose type, length or nullability differs altered (the server refuses when its rows do
// not convert); columns the script lacks stay. Rows stay.
void DbManager::bringTable(const oProc& table)
{
    QString name = table.Nome();
    if (name.isEmpty()) {
        qsizetype pos = QStringLiteral("CREATE TABLE ").size();
        name = identifierAt(table.Comando(), pos);
    }
    const QString bare = unbracket(name);
    auto conn = m_gen->GetConnection();
    QHash<QString, ColumnShape> existing;
    bool exists = false;
    {
        auto rs = conn->Execute(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE "
                                               "FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = ") + SQLDMO::QuoteString(bare));
        while (!rs->EOF_()) {
            exists = true;
            ColumnShape c;
            c.type = VBA::CStr(rs->Fields(1)->Value()).trimmed().toLower();
            const VBA::Variant length = rs->Fields(2)->Value();
            c.length = VBA::IsNull(length) ? 0 : int(VBA::CLng(length));
            c.nullable = VBA::CStr(rs->Fields(3)->Value()).trimmed().compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0;
            existing.insert(VBA::CStr(rs->Fields(0)->Value()).toLower(), c);
            rs->MoveNext();
        }
    }
    if (!exists) {
        m_gen->DbTabelaCriar(table.Nome(), {}, table.Comando());
        return;
    }
    for (const QString& def : columnDefinitions(table.Comando())) {
        qsizetype pos = 0;
        const QString column = unbracket(identifierAt(def, pos));
        const auto found = existing.constFind(column.toLower());
        if (found != existing.constEnd()) {
            const ColumnShape want = shapeOf(def, pos);
            const bool lengthDiffers = want.length != 0 && found->length != 0 && want.length != found->length;
            if (want.known && (want.type != found->type || lengthDiffers || want.nullable != found->nullable))
                m_gen->DbTabelaCriar(table.Nome(), {}, QStringLiteral("ALTER TABLE ") + SQLDMO::QuoteName(bare) + QStringLiteral(" ALTER COLUMN ") +
                                                        SQLDMO::QuoteName(column) + u' ' + want.sql);
            continue;
        }
        m_gen->DbTabelaCriar(table.Nome(), {}, QStringLiteral("ALTER TABLE ") + SQLDMO::QuoteName(bare) + QStringLiteral(" ADD ") + def);
    }
}

} // namespace vex_DBGenerator
