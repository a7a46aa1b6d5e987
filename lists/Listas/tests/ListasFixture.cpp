/*
 * Drives modal list windows from a polling timer and builds a list window for tests that need no
 * modal loop. A UiScript made before a blocking call goes on ticking inside the modal event loop,
 * and a tick runs at most one step, once visibleWindow finds the window the step waits for.
 */
#include "ListasFixture.h"
#include "ScriptedServices.h"
#include "frmNewList.h"
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace ListasTest {

// ---- UiScript ---------------------------------------------------------------------------------

QWidget* visibleWindow(const QString& objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible()) return w;
    return nullptr;
}

UiScript::UiScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_timer.start();
}

UiScript::~UiScript() { m_timer.stop(); }

void UiScript::tick() {
    if (m_next < int(m_steps.size())) {
        const Step& s = m_steps[size_t(m_next)];
        if (QWidget* w = visibleWindow(s.window)) {
            // Counted before the step runs, so done() and finished() already include a step that
            // is still running.
            ++m_next;
            s.run(w);
        }
        return;
    }
    // Every step has run: a list window still shown after a while would wait for ever.
    for (const char* name : {"frmEditFiltros", "frmNewList"}) {
        if (QWidget* w = visibleWindow(QString::fromLatin1(name))) {
            // About half a second at 5 ms a tick: 99 ticks only count, the hundredth fails the
            // test and sends Esc.
            if (++m_overrun < 100) return;
            ADD_FAILURE() << name << " still shown after the last step";
            pressKey(w, Qt::Key_Escape);
            return;
        }
    }
}

std::unique_ptr<vex_listas::frmNewList> openList(const ADODB::ConnectionPtr& connection, const QString& sql,
                                                 const QString& caption, const QString& model) {
    auto w = std::make_unique<vex_listas::frmNewList>();
    w->MotorBD = connection;
    w->Questao = sql;
    w->setModelo(model);
    w->setCaption(caption);
    w->extracao();
    w->show();
    QApplication::processEvents();
    return w;
}

std::string askedBoxes() {
    // Null when another message box service is installed; the text is then empty.
    auto* msg = dynamic_cast<Ui::ScriptedMessageBox*>(&Ui::Services::messageBox());
    QStringList lines;
    if (msg)
        for (const auto& a : msg->asked) lines << QStringLiteral("[%1] %2: %3").arg(a.style).arg(a.title, a.prompt);
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace ListasTest
