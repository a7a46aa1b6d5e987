#include "DbManager.h"
#include "TableDefinition.h"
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
    // The defaults that the script's alterations give to columns, for columns added before them.
    m_laterDefaults.clear();
    for (const auto& a : *m_script->GetAlterTables()) {
        QString table, head;
        QList<ConstraintDef> items;
        if (!addedConstraints(a->Comando(), table, head, items)) continue;
        for (const ConstraintDef& c : items)
            if (c.kind == ConstraintDef::Default) m_laterDefaults.insert(table.toLower() + u'\n' + c.column.toLower(), c);
    }
    for (const auto& t : *m_script->GetTabelas()) bringTable(*t);
    for (const auto& p : *m_script->GetProcedures()) {
        if (isEmptyStatement(p->Comando())) continue;
        if (p->Nome().isEmpty() && p->Comando().startsWith(QStringLiteral("exec sp_addextendedproperty "))) {
            // A property that exists is updated instead.
            QString update = p->Comando();
            update.replace(0, 27, QStringLiteral("exec sp_updateextendedproperty"));
            runTolerating(p->Comando(), errPropertyExists, update);
            continue;
        }
        // The reader's name is what stands up to the first "]" ("sp_X @d [datetime]" for a name
        // without brackets): the drop takes the name from the statement.
        QString name = p->Nome();
        if (p->Comando().startsWith(QStringLiteral("CREATE PROCEDURE "))) {
            qsizetype pos = QStringLiteral("CREATE PROCEDURE ").size();
            name = SQLDMO::QuoteName(objectNameAt(p->Comando(), pos));
        }
        m_gen->DbProcedureRemover(name);
        m_gen->DbProcedureCriar(p->Nome(), {}, p->Comando());
    }
    for (const auto& i : *m_script->GetIndex())
        if (!isEmptyStatement(i->Comando())) runTolerating(i->Comando(), errIndexExists);
    for (const auto& a : *m_script->GetAlterTables()) bringConstraints(a->Comando());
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

// Creates the table, or brings an existing one to the script's columns: missing ones added, a
// column whose type, length or nullability differs altered (the server refuses when its rows do
// not convert); columns the script lacks stay. Rows stay.
void DbManager::bringTable(const oProc& table)
{
    // The reader's name stops at the first "]" ("T ([a]" for a name without brackets): the
    // statement says which table it is.
    qsizetype at = QStringLiteral("CREATE TABLE ").size();
    const QString bare = objectNameAt(table.Comando(), at);
    auto conn = m_gen->GetConnection();
    QHash<QString, ColumnShape> existing;
    bool exists = false;
    {
        auto rs = conn->Execute(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE, NUMERIC_PRECISION, "
                                               "NUMERIC_SCALE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = ") + SQLDMO::QuoteString(bare));
        static const QStringList sized = {QStringLiteral("char"), QStringLiteral("varchar"), QStringLiteral("nchar"),
                                          QStringLiteral("nvarchar"), QStringLiteral("binary"), QStringLiteral("varbinary")};
        const auto number = [&](int field) {
            const VBA::Variant v = rs->Fields(field)->Value();
            return VBA::IsNull(v) ? 0 : int(VBA::CLng(v));
        };
        while (!rs->EOF_()) {
            exists = true;
            ColumnShape c;
            c.known = true;
            c.type = VBA::CStr(rs->Fields(1)->Value()).trimmed().toLower();
            if (sized.contains(c.type)) c.length = number(2);
            if (c.type == u"decimal" || c.type == u"numeric") {
                c.precision = number(4);
                c.scale = number(5);
            }
            c.nullable = VBA::CStr(rs->Fields(3)->Value()).trimmed().compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0;
            existing.insert(VBA::CStr(rs->Fields(0)->Value()).toLower(), c);
            rs->MoveNext();
        }
    }
    if (!exists) {
        m_gen->DbTabelaCriar(table.Nome(), {}, table.Comando());
        return;
    }
    const QString alter = QStringLiteral("ALTER TABLE ") + SQLDMO::QuoteName(bare);
    for (const QString& def : columnDefinitions(table.Comando())) {
        qsizetype pos = 0;
        const QString column = unbracket(identifierAt(def, pos));
        const ColumnShape want = columnShape(def, pos);
        const auto found = existing.constFind(column.toLower());
        if (found != existing.constEnd()) {
            if (want.differsFrom(*found)) alterColumn(bare, column, want.sql);
            continue;
        }
        // A NOT NULL column whose default the script adds later gets it now, so that the rows
        // the table holds are filled.
        QString added = def;
        const auto later = m_laterDefaults.constFind(bare.toLower() + u'\n' + column.toLower());
        if (want.known && !want.nullable && !want.hasDefault && later != m_laterDefaults.constEnd()) {
            if (!later->name.isEmpty()) added += QStringLiteral(" CONSTRAINT ") + SQLDMO::QuoteName(later->name);
            added += QStringLiteral(" DEFAULT ") + later->definition;
        }
        m_gen->DbTabelaCriar(table.Nome(), {}, alter + QStringLiteral(" ADD ") + added);
    }
}

// ALTER COLUMN; what stands on the column (the server will not alter it under a default, check,
// foreign key, key or index) is dropped first and made again after, all in one transaction: the
// foreign keys of other tables that reference a key on the column, the table's own constraints
// (foreign keys and checks before the keys they may use), and its indexes.
void DbManager::alterColumn(const QString& table, const QString& column, const QString& sql)
{
    const QString alter = QStringLiteral("ALTER TABLE ") + SQLDMO::QuoteName(table);
    const QString change = alter + QStringLiteral(" ALTER COLUMN ") + SQLDMO::QuoteName(column) + u' ' + sql;
    QList<ConstraintDef> holding;
    for (const ConstraintDef& c : constraintsOf(table))
        if (c.holds(column)) holding << c;
    // Keys go last and come back first.
    std::stable_sort(holding.begin(), holding.end(),
                     [](const ConstraintDef& a, const ConstraintDef& b) { return a.kind != ConstraintDef::Key && b.kind == ConstraintDef::Key; });
    const bool keyHeld = std::any_of(holding.begin(), holding.end(), [](const ConstraintDef& c) { return c.kind == ConstraintDef::Key; });
    const QList<QPair<QString, ConstraintDef>> referencing = keyHeld ? foreignKeysTo(table, column) : QList<QPair<QString, ConstraintDef>>();
    const QList<IndexDef> indexes = indexesOver(table, column);
    if (holding.isEmpty() && indexes.isEmpty()) {
        m_gen->DbTabelaCriar({}, {}, change);
        return;
    }
    const auto run = [&](const QString& statement) { m_gen->DbProcedureCriar({}, {}, statement); };
    const auto alterOf = [](const QString& t) { return QStringLiteral("ALTER TABLE ") + SQLDMO::QuoteName(t); };
    inTransaction([&] {
        for (const auto& [other, fk] : referencing) run(alterOf(other) + QStringLiteral(" DROP CONSTRAINT ") + SQLDMO::QuoteName(fk.name));
        for (const ConstraintDef& c : holding) run(alter + QStringLiteral(" DROP CONSTRAINT ") + SQLDMO::QuoteName(c.name));
        for (const IndexDef& i : indexes) run(QStringLiteral("DROP INDEX ") + SQLDMO::QuoteName(i.name) + QStringLiteral(" ON ") + SQLDMO::QuoteName(table));
        m_gen->DbTabelaCriar({}, {}, change);
        for (const IndexDef& i : indexes) {
            QStringList cols;
            for (const QString& c : i.columns) cols << SQLDMO::QuoteName(c);
            run(QStringLiteral("CREATE ") + (i.unique ? QStringLiteral("UNIQUE ") : QString()) + QStringLiteral("INDEX ") +
                SQLDMO::QuoteName(i.name) + QStringLiteral(" ON ") + SQLDMO::QuoteName(table) + QStringLiteral(" (") +
                cols.join(QStringLiteral(", ")) + u')');
        }
        for (auto c = holding.crbegin(); c != holding.crend(); ++c) run(alter + QStringLiteral(" ADD ") + c->addSql());
        for (const auto& [other, fk] : referencing) run(alterOf(other) + QStringLiteral(" ADD ") + fk.addSql());
    });
}

// The indexes of a table over `column` (not those of its keys), with their columns in order.
QList<DbManager::IndexDef> DbManager::indexesOver(const QString& table, const QString& column)
{
    auto rs = m_gen->GetConnection()->Execute(
        QStringLiteral("SELECT i.name, i.is_unique, c.name FROM sys.indexes i "
                       "JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id "
                       "JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
                       "WHERE i.object_id = OBJECT_ID(") + SQLDMO::QuoteString(table) +
        QStringLiteral(") AND i.is_primary_key = 0 AND i.is_unique_constraint = 0 AND i.type > 0 ORDER BY i.name, ic.key_ordinal"));
    QList<IndexDef> all;
    for (; !rs->EOF_(); rs->MoveNext()) {
        const QString name = VBA::CStr(rs->Fields(0)->Value());
        if (all.isEmpty() || all.last().name != name) all.append({name, VBA::CBool(rs->Fields(1)->Value()), {}});
        all.last().columns << VBA::CStr(rs->Fields(2)->Value());
    }
    QList<IndexDef> out;
    for (const IndexDef& i : all)
        if (i.columns.contains(column, Qt::CaseInsensitive)) out << i;
    return out;
}

// The foreign keys of other tables that reference `column` of `table`, each with its table.
QList<QPair<QString, ConstraintDef>> DbManager::foreignKeysTo(const QString& table, const QString& column)
{
    const QString id = QStringLiteral("OBJECT_ID(") + SQLDMO::QuoteString(table) + u')';
    auto rs = m_gen->GetConnection()->Execute(
        QStringLiteral("SELECT f.name, pt.name, pc.name, rc.name, f.delete_referential_action_desc, f.update_referential_action_desc "
                       "FROM sys.foreign_keys f JOIN sys.foreign_key_columns k ON k.constraint_object_id = f.object_id "
                       "JOIN sys.columns pc ON pc.object_id = k.parent_object_id AND pc.column_id = k.parent_column_id "
                       "JOIN sys.columns rc ON rc.object_id = k.referenced_object_id AND rc.column_id = k.referenced_column_id "
                       "JOIN sys.tables pt ON pt.object_id = f.parent_object_id "
                       "WHERE f.referenced_object_id = ") + id + QStringLiteral(" AND f.parent_object_id <> ") + id +
        QStringLiteral(" ORDER BY f.name, k.constraint_column_id"));
    QList<QPair<QString, ConstraintDef>> all;
    for (; !rs->EOF_(); rs->MoveNext()) {
        const QString name = VBA::CStr(rs->Fields(0)->Value());
        if (all.isEmpty() || all.last().second.name != name) {
            ConstraintDef c;
            c.kind = ConstraintDef::ForeignKey;
            c.name = name;
            c.refTable = table;
            c.onDelete = VBA::CStr(rs->Fields(4)->Value());
            c.onUpdate = VBA::CStr(rs->Fields(5)->Value());
            all.append({VBA::CStr(rs->Fields(1)->Value()), c});
        }
        all.last().second.columns << VBA::CStr(rs->Fields(2)->Value());
        all.last().second.refColumns << VBA::CStr(rs->Fields(3)->Value());
    }
    QList<QPair<QString, ConstraintDef>> out;
    for (const auto& f : all)
        if (f.second.refColumns.contains(column, Qt::CaseInsensitive)) out << f;
    return out;
}

// Runs `work` in a transaction of the statement connection: all of it or none.
void DbManager::inTransaction(const std::function<void()>& work)
{
    auto conn = m_gen->GetConnection();
    conn->BeginTrans();
    try {
        work();
        conn->CommitTrans();
    } catch (...) {
        try { conn->RollbackTrans(); } catch (...) {}   // the statement's own error is the one that counts
        throw;
    }
}

// The constraints a table has: defaults with their columns, checks and foreign keys with their
// definitions, keys with their columns.
QList<ConstraintDef> DbManager::constraintsOf(const QString& table)
{
    QList<ConstraintDef> out;
    auto conn = m_gen->GetConnection();
    const QString id = QStringLiteral("OBJECT_ID(") + SQLDMO::QuoteString(table) + u')';
    const auto text = [](const ADODB::RecordsetPtr& rs, int field) {
        const VBA::Variant v = rs->Fields(field)->Value();
        return VBA::IsNull(v) ? QString() : VBA::CStr(v);
    };
    auto rs = conn->Execute(QStringLiteral("SELECT d.name, c.name, d.definition FROM sys.default_constraints d JOIN sys.columns c "
                                           "ON c.object_id = d.parent_object_id AND c.column_id = d.parent_column_id "
                                           "WHERE d.parent_object_id = ") + id);
    for (; !rs->EOF_(); rs->MoveNext()) {
        ConstraintDef c;
        c.kind = ConstraintDef::Default;
        c.name = text(rs, 0);
        c.column = text(rs, 1);
        c.definition = text(rs, 2);
        out << c;
    }
    rs = conn->Execute(QStringLiteral("SELECT name, definition FROM sys.check_constraints WHERE parent_object_id = ") + id);
    for (; !rs->EOF_(); rs->MoveNext()) {
        ConstraintDef c;
        c.kind = ConstraintDef::Check;
        c.name = text(rs, 0);
        c.definition = text(rs, 1);
        out << c;
    }
    rs = conn->Execute(QStringLiteral("SELECT f.name, rt.name, pc.name, rc.name, f.delete_referential_action_desc, "
                                      "f.update_referential_action_desc FROM sys.foreign_keys f "
                                      "JOIN sys.foreign_key_columns k ON k.constraint_object_id = f.object_id "
                                      "JOIN sys.columns pc ON pc.object_id = k.parent_object_id AND pc.column_id = k.parent_column_id "
                                      "JOIN sys.columns rc ON rc.object_id = k.referenced_object_id AND rc.column_id = k.referenced_column_id "
                                      "JOIN sys.tables rt ON rt.object_id = f.referenced_object_id "
                                      "WHERE f.parent_object_id = ") + id + QStringLiteral(" ORDER BY f.name, k.constraint_column_id"));
    for (; !rs->EOF_(); rs->MoveNext()) {
        if (out.isEmpty() || out.last().kind != ConstraintDef::ForeignKey || out.last().name != text(rs, 0)) {
            ConstraintDef c;
            c.kind = ConstraintDef::ForeignKey;
            c.name = text(rs, 0);
            c.refTable = text(rs, 1);
            c.onDelete = text(rs, 4);
            c.onUpdate = text(rs, 5);
            out << c;
        }
        out.last().columns << text(rs, 2);
        out.last().refColumns << text(rs, 3);
    }
    rs = conn->Execute(QStringLiteral("SELECT k.name, k.type, c.name FROM sys.key_constraints k "
                                      "JOIN sys.index_columns i ON i.object_id = k.parent_object_id AND i.index_id = k.unique_index_id "
                                      "JOIN sys.columns c ON c.object_id = i.object_id AND c.column_id = i.column_id "
                                      "WHERE k.parent_object_id = ") + id + QStringLiteral(" ORDER BY k.name, i.key_ordinal"));
    for (; !rs->EOF_(); rs->MoveNext()) {
        if (out.isEmpty() || out.last().kind != ConstraintDef::Key || out.last().name != text(rs, 0)) {
            ConstraintDef c;
            c.kind = ConstraintDef::Key;
            c.name = text(rs, 0);
            c.primary = text(rs, 1).trimmed() == u"PK";
            out << c;
        }
        out.last().columns << text(rs, 2);
    }
    return out;
}

// Runs an ALTER TABLE ... ADD of constraints so that the table ends with them as the script
// defines them: one that is there alike is left, one whose definition changed is dropped and
// added again (both or neither), a missing one is added. Other alterations run as written, a
// constraint that exists already being taken as there.
void DbManager::bringConstraints(const QString& statement)
{
    QString table, head;
    QList<ConstraintDef> items;
    if (!addedConstraints(statement, table, head, items)) {
        runTolerating(statement, errObjectExists);
        return;
    }
    const QList<ConstraintDef> have = constraintsOf(table);
    QList<const ConstraintDef*> previous;   // per item: what stands in its place, or null
    QList<bool> alike;
    for (const ConstraintDef& want : items) {
        const ConstraintDef* old = nullptr;
        for (const ConstraintDef& h : have) {
            const bool sameName = !want.name.isEmpty() && h.name.compare(want.name, Qt::CaseInsensitive) == 0;
            const bool sameColumn = want.kind == ConstraintDef::Default && h.kind == ConstraintDef::Default &&
                                    h.column.compare(want.column, Qt::CaseInsensitive) == 0;
            const bool sameUnnamed = want.name.isEmpty() && want.kind != ConstraintDef::Default && want.sameAs(h);
            // A key is known by its columns, whatever its name; a table has one primary key.
            const bool sameKey = want.kind == ConstraintDef::Key && h.kind == ConstraintDef::Key && want.primary == h.primary &&
                                 (want.primary || want.sameAs(h));
            if (sameName || sameColumn || sameUnnamed || sameKey) {
                old = &h;
                break;
            }
        }
        previous << old;
        alike << (old && want.sameAs(*old) &&
                  (want.kind == ConstraintDef::Key || want.name.isEmpty() || old->name.compare(want.name, Qt::CaseInsensitive) == 0));
    }
    if (std::all_of(previous.begin(), previous.end(), [](const ConstraintDef* p) { return p == nullptr; })) {
        runTolerating(statement, errObjectExists);
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (alike[i]) continue;
        const QString add = head + u' ' + items[i].text;
        if (!previous[i]) {
            runTolerating(add, errObjectExists);
            continue;
        }
        inTransaction([&] {
            m_gen->DbProcedureCriar({}, {}, QStringLiteral("ALTER TABLE ") + SQLDMO::QuoteName(table) + QStringLiteral(" DROP CONSTRAINT ") +
                                                SQLDMO::QuoteName(previous[i]->name));
            m_gen->DbProcedureCriar({}, {}, add);
        });
    }
}

// A statement of which the reader kept its keywords alone (its first line was "GO").
bool DbManager::isEmptyStatement(const QString& comando)
{
    const QString t = comando.trimmed();
    return t.endsWith(QStringLiteral("sp_addextendedproperty")) || t.endsWith(QStringLiteral("INDEX"));
}

} // namespace vex_DBGenerator
