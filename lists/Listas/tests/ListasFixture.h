#pragma once
// Test databases for the list window (an SQLite file through the Access provider, and the
// MariaDB server of the test command when there is one) and a driver for its modal windows.
#include "ADODB.h"
#include "ListsTestDb.h"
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

namespace ListasTest {
using namespace ListsTesting;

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


} // namespace ListasTest
