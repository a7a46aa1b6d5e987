#pragma once
// Test databases for the list window (an SQLite file through the Access provider, and the
// MariaDB server of the test command when there is one) and a driver for its modal windows.
#include "ADODB.h"
#include "ScriptedServices.h"
#include "frmNewList.h"
#include <gtest/gtest.h>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <ostream>
#include <memory>
#include <vector>

class QWidget;
namespace vex_listas { class frmNewList; }

// Test messages show texts as they are.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ListasTest {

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

// Runs steps on modal windows while they are shown: step n runs once a visible top-level
// window with the step's object name exists (polled from a timer, so the modal loop is never
// blocked). When every step has run and a list window is still shown, it is left with Esc and
// the test fails, so no test can hang.
class UiScript : public QObject {
public:
    struct Step {
        QString window;                       // object name: "frmNewList", "frmEditFiltros"
        std::function<void(QWidget*)> run;
    };
    explicit UiScript(std::vector<Step> steps);
    ~UiScript() override;
    int done() const { return m_next; }
    bool finished() const { return m_next >= int(m_steps.size()); }

private:
    void tick();
    std::vector<Step> m_steps;
    int m_next = 0;
    int m_overrun = 0;
    QTimer m_timer;
};

QWidget* visibleWindow(const QString& objectName);
// A list window on `sql`, extracted and shown (not modally).
std::unique_ptr<vex_listas::frmNewList> openList(const ADODB::ConnectionPtr& connection, const QString& sql,
                                                 const QString& caption = QStringLiteral("Clientes"),
                                                 const QString& model = {});

// A list window over the clients fixture on SQLite (columns 1 Codigo, 2 Nome, 3 Cidade,
// 4 Saldo, 5 Data, 6 Qtd), with the scripted services.
class ClientesList : public ::testing::Test {
protected:
    void SetUp() override {
        db = TestDb::open(Backend::SQLite);
        ASSERT_TRUE(db);
        w = openList(db->conn, db->sqlClientes());
    }
    void TearDown() override { w.reset(); }
    Ui::ScriptedServices services;
    std::unique_ptr<TestDb> db;
    std::unique_ptr<vex_listas::frmNewList> w;
};

// The message boxes asked so far, one a line (for failure messages).
std::string askedBoxes();

// Keys typed on a widget (press and release, with text).
void typeKeys(QWidget* w, const QString& text);
void pressKey(QWidget* w, int key);

} // namespace ListasTest
