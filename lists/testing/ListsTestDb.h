#pragma once
// Test databases shared by the list windows' tests: an SQLite file through the Access provider,
// and the MariaDB server of the test command when there is one; keys typed on widgets.
#include "ADODB.h"
#include "VbError.h"
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

class QWidget;

// Test messages show texts as they are.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ListsTesting {

// The fixture rows: table clientes, 300 rows. Row i (0-based):
//   Codigo  "C" + i as 4 digits ("C0000")
//   Nome    kNames[i % 10] + " " + the number i   (e.g. "Ana Silva 0")
//   Cidade  kCities[i % 6]: Lisboa, Porto, PORTO, Braga, Faro, Viseu (50 rows each)
//   Saldo   i * 12.5 - 1000 (currency)
//   Data    1 Jan 2024 + i days
//   Qtd     i % 10
//   Notas   long text
// Table chaves: the keys "   " (blank), " X1 " and "Y2", with a name each.
// Table vazia: no rows. Table vex_sistema: row 1 holds a PNG logo.
constexpr int kRows = 300;
extern const char* const kCities[6];
extern const char* const kNames[10];

enum class Backend { SQLite, MariaDB };

class TestDb {
public:
    // nullptr for MariaDB when the test command started no server.
    static std::unique_ptr<TestDb> open(Backend backend);
    ~TestDb();

    ADODB::ConnectionPtr conn;
    Backend backend;
    // Table names (MariaDB tables carry a suffix of their own so runs do not meet).
    QString clientes, chaves, vazia;
    QString sqlClientes() const;      // SELECT Codigo, Nome, Cidade, Saldo, Data, Qtd FROM clientes ORDER BY Codigo
    QString sqlChaves() const;
    QString sqlVazia() const;
    QString folder() const { return m_dir.path(); }

    // An SQLite file with a one-column table of `rows` rows (for the Excel limit).
    static ADODB::ConnectionPtr manyRows(const QString& folder, int rows, QString* table);

private:
    TestDb() = default;
    void fill();
    QTemporaryDir m_dir;
};

// The PNG of the stored logo.
QByteArray logoBytes();

// Keys typed on a widget (press and release, with text).
void typeKeys(QWidget* w, const QString& text);
void pressKey(QWidget* w, int key);

} // namespace ListsTesting
