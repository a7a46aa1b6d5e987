/*
 * Builds and removes the databases that the list tests run on, and sends keys to widgets. Opening
 * a database picks the connection and the table names for the backend, then fills the tables
 * through the same ADODB calls for both, so only the column types differ. The destructor drops the
 * server's tables and closes the connection, while the SQLite file goes with its temporary folder.
 * The large table is made apart, straight through the SQLite library.
 */
#include "ListsTestDb.h"
#include "Adox.h"
#include "DateTime.h"
#include "VbError.h"
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <sqlite3.h>

namespace ListsTesting {

// "Porto" and "PORTO" differ only in case, so whether a filter or a sort takes them as one depends
// on how the database compares text.
const char* const kCities[6] = {"Lisboa", "Porto", "PORTO", "Braga", "Faro", "Viseu"};
// Row i takes entry i % 10, and Qtd is i % 10 too, so a given name always goes with the same Qtd.
// Lower-case initials and an accent make the sort order depend on the database's collation.
const char* const kNames[10] = {"Ana Silva", "Bruno Costa", "Carla Dias", "Daniel Faria", "Eva Gomes",
                                "abel Horta", "Abílio Lopes", "Beatriz Melo", "carlos Nunes", "Diana Reis"};

namespace {

void exec(const ADODB::ConnectionPtr& c, const QString& sql) { c->Execute(sql, nullptr, ADODB::adExecuteNoRecords); }

// Prepares a statement that run can execute many times. The parameters have no names: they match
// the question marks by position, so their order must be that of the columns.
ADODB::CommandPtr command(const ADODB::ConnectionPtr& c, const QString& sql,
                          const QList<std::pair<ADODB::DataTypeEnum, long>>& params) {
    auto cmd = ADODB::Command::create();
    cmd->setActiveConnection(c);
    cmd->setCommandText(sql);
    cmd->setCommandType(ADODB::adCmdText);
    for (const auto& [type, size] : params)
        cmd->Parameters()->Append(ADODB::Command::CreateParameter({}, type, ADODB::adParamInput, size));
    return cmd;
}

// Values go in by position. Give one for each parameter: a shorter list would leave the values of
// the previous run in the rest.
void run(const ADODB::CommandPtr& cmd, const VBA::VariantArray& values) {
    for (int i = 0; i < values.size(); ++i) cmd->Parameters()->Item(i)->setValue(values[i]);
    cmd->Execute(nullptr, {}, ADODB::adExecuteNoRecords);
}

QString env(const char* name) { return qEnvironmentVariable(name); }

// A new "Access" file (made by the provider, so that it opens), filled through the bare library.
bool createSqliteFile(const QString& path, const char* sql = nullptr) {
    try {
        // The connection that Create returns is closed at once, so the provider no longer holds
        // the file when the SQLite library opens it.
        ADOX::Catalog::create()->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;").arg(path))->Close();
    } catch (const VBA::Error&) {
        return false;
    }
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error here, not a new empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    // sqlite3_exec runs several statements parted by semicolons and stops at the first that fails.
    if (sql) ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

// Drawing text needs a running QGuiApplication, so a database can be filled only once the test
// program has made one.
QByteArray logoBytes() {
    QImage img(120, 40, QImage::Format_RGB32);
    img.fill(QColor(30, 90, 160));
    QPainter p(&img);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("DejaVu Sans"), 14, QFont::Bold);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("Morvela"));
    // The painter has to be finished before the image is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

std::unique_ptr<TestDb> TestDb::open(Backend backend) {
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<TestDb> db(new TestDb());
    db->backend = backend;
    db->conn = ADODB::Connection::create();
    if (backend == Backend::SQLite) {
        const QString path = db->m_dir.filePath(QStringLiteral("listas.mdb"));
        if (!createSqliteFile(path)) return nullptr;
        db->conn->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;").arg(path));
        db->clientes = QStringLiteral("clientes");
        db->chaves = QStringLiteral("chaves");
        db->vazia = QStringLiteral("vazia");
    } else {
        // The port is what switches the MariaDB tests on; the host alone has a default.
        if (env("VELTRIX_MARIADB_PORT").isEmpty()) return nullptr;
        db->conn->Open(QStringLiteral("DRIVER={MariaDB};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;PWD=%5;")
                           .arg(env("VELTRIX_MARIADB_HOST").isEmpty() ? QStringLiteral("127.0.0.1") : env("VELTRIX_MARIADB_HOST"),
                                env("VELTRIX_MARIADB_PORT"), env("VELTRIX_MARIADB_DATABASE"),
                                env("VELTRIX_MARIADB_USER"), env("VELTRIX_MARIADB_PASSWORD")));
        // The process number keeps parallel runs on one server apart. Within a process the names
        // are the same each time, so one MariaDB TestDb must be gone before the next is opened.
        const QString suffix = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
        db->clientes = QStringLiteral("listas_clientes") + suffix;
        db->chaves = QStringLiteral("listas_chaves") + suffix;
        db->vazia = QStringLiteral("listas_vazia") + suffix;
    }
    // If filling throws, the unique_ptr still runs the destructor, which drops the tables made so
    // far; the names are already set by then.
    db->fill();
    return db;
}

TestDb::~TestDb() {
    // vex_sistema is not dropped: it has no suffix and other runs on the server share it.
    if (backend == Backend::MariaDB && conn) {
        for (const QString& t : {clientes, chaves, vazia}) {
            // Each DROP has its own try, so one failure does not keep the other tables. An
            // exception that left a destructor would end the program.
            try { exec(conn, QStringLiteral("DROP TABLE IF EXISTS %1").arg(t)); } catch (...) {}
        }
    }
    // Closed here in the body because m_dir, the last member, is destroyed first and deletes the
    // folder with the SQLite file.
    try { if (conn && conn->State() == ADODB::adStateOpen) conn->Close(); } catch (...) {}
}

void TestDb::fill() {
    const bool maria = backend == Backend::MariaDB;
    // MariaDB has no currency type, so the amount is a decimal with the same four places and comes
    // back as a decimal column.
    const QString money = maria ? QStringLiteral("DECIMAL(19,4)") : QStringLiteral("CURRENCY");
    const QString memo = maria ? QStringLiteral("LONGTEXT") : QStringLiteral("MEMO");
    const QString blob = maria ? QStringLiteral("LONGBLOB") : QStringLiteral("LONGBINARY");
    exec(conn, QStringLiteral("CREATE TABLE %1 (Codigo VARCHAR(10), Nome VARCHAR(40), Cidade VARCHAR(30), "
                              "Saldo %2, Data DATETIME, Qtd INTEGER, Notas %3)").arg(clientes, money, memo));
    exec(conn, QStringLiteral("CREATE TABLE %1 (Codigo VARCHAR(10), Nome VARCHAR(40))").arg(chaves));
    exec(conn, QStringLiteral("CREATE TABLE %1 (Codigo VARCHAR(10), Nome VARCHAR(40))").arg(vazia));
    // On the server this table may remain from an earlier run; the SQLite file is always new.
    if (maria) exec(conn, QStringLiteral("CREATE TABLE IF NOT EXISTS vex_sistema (Numero INTEGER, Logotipo %1)").arg(blob));
    else exec(conn, QStringLiteral("CREATE TABLE vex_sistema (Numero INTEGER, Logotipo %1)").arg(blob));

    // Begun after the CREATE TABLE statements, since MariaDB commits by itself at each of those.
    // All the inserts then share one commit.
    conn->BeginTrans();
    auto ins = command(conn, QStringLiteral("INSERT INTO %1 (Codigo, Nome, Cidade, Saldo, Data, Qtd, Notas) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?)").arg(clientes),
                       {{ADODB::adVarWChar, 10}, {ADODB::adVarWChar, 40}, {ADODB::adVarWChar, 30},
                        {ADODB::adCurrency, 8}, {ADODB::adDate, 8}, {ADODB::adInteger, 4}, {ADODB::adLongVarWChar, 1000}});
    // Row 13, for example, is "C0013", "Daniel Faria 13", "Porto" (13 % 6 = 1), Saldo 13 * 12.5 -
    // 1000 = -837.50, 14 January 2024 and Qtd 3. Saldo is negative up to row 79 and zero at row
    // 80.
    for (int i = 0; i < kRows; ++i) {
        run(ins, {QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')),
                  QStringLiteral("%1 %2").arg(QString::fromUtf8(kNames[i % 10])).arg(i),
                  QString::fromUtf8(kCities[i % 6]),
                  VBA::Variant(VBA::CCur(VBA::Variant(i * 12.5 - 1000))),
                  VBA::Variant(VBA::Date{VBA::DateSerial(2024, 1, 1).serial + i}),
                  i % 10,
                  QStringLiteral("Notas da linha %1").arg(i)});
    }
    auto key = command(conn, QStringLiteral("INSERT INTO %1 (Codigo, Nome) VALUES (?, ?)").arg(chaves),
                       {{ADODB::adVarWChar, 10}, {ADODB::adVarWChar, 40}});
    // The blank key goes in first but is listed second, because sqlChaves sorts by Nome.
    run(key, {QStringLiteral("   "), QStringLiteral("em branco")});
    run(key, {QStringLiteral(" X1 "), QStringLiteral("com espaços")});
    run(key, {QStringLiteral("Y2"), QStringLiteral("simples")});
    auto rs = conn->Execute(QStringLiteral("SELECT COUNT(*) FROM vex_sistema WHERE Numero = 1"));
    // The logo is added only when row 1 is not there yet, as it may be on a server used before.
    if (VBA::CLng(rs->Fields(0)->Value()) == 0) {
        auto logo = command(conn, QStringLiteral("INSERT INTO vex_sistema (Numero, Logotipo) VALUES (?, ?)"),
                            {{ADODB::adInteger, 4}, {ADODB::adLongVarBinary, 1 << 20}});
        run(logo, {1, VBA::Variant(logoBytes())});
    }
    conn->CommitTrans();
}

// The zeros in front make text order equal number order, so row i of the result is fixture row i.
QString TestDb::sqlClientes() const {
    return QStringLiteral("SELECT Codigo, Nome, Cidade, Saldo, Data, Qtd FROM %1 ORDER BY Codigo").arg(clientes);
}
QString TestDb::sqlChaves() const { return QStringLiteral("SELECT Codigo, Nome FROM %1 ORDER BY Nome").arg(chaves); }
QString TestDb::sqlVazia() const { return QStringLiteral("SELECT Codigo, Nome FROM %1").arg(vazia); }

// The caller owns the folder and must keep it until the connection is closed. On failure the
// result is null and *table is left as it was.
ADODB::ConnectionPtr TestDb::manyRows(const QString& folder, int rows, QString* table) {
    const QString path = folder + QStringLiteral("/many%1.mdb").arg(rows);
    // The recursion starts at 1 and adds one while x is below the limit: 3 rows give 1, 2, 3. The
    // first row is made in any case, so rows must be at least 1.
    const QByteArray sql = QStringLiteral(
        "CREATE TABLE muitas (N INTEGER, Texto VARCHAR(20));"
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
        "INSERT INTO muitas SELECT x, 'linha ' || x FROM n;").arg(rows).toUtf8();
    if (!createSqliteFile(path, sql.constData())) return nullptr;
    auto c = ADODB::Connection::create();
    c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;").arg(path));
    *table = QStringLiteral("muitas");
    return c;
}

void typeKeys(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // For ASCII letters and digits Qt's key code is the upper-case character, so "a" gives 65,
        // Key_A. Other characters, such as "é", go as Key_unknown and are carried by the event's
        // text alone.
        const int key = c.isLetterOrNumber() && c.unicode() < 128 ? c.toUpper().unicode()
                        : c == QLatin1Char(' ')                   ? int(Qt::Key_Space)
                                                                   : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The events carry no text, which suits keys such as arrows or Enter. sendEvent delivers at once
// and whatever has the focus, so the widget must still exist after the press.
void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace ListsTesting
