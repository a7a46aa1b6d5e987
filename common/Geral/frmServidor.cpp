/*
 * Asks for a server name and a password and reports once the window is left. The confirm button
 * passes the two fields to answer(), while the other ways out go through cancel(), which passes
 * empty texts. answer() records the values, hides the window and emits Respondeu, so a receiver
 * can read them at that moment.
 */
#include "frmServidor.h"
#include "ControlArray.h"
#include "DialogSupport.h"
#include "FitText.h"
#include "Twips.h"
#include "vexBotao.h"
#include "vex_input.h"
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>

namespace vex_geral {

using DialogSupport::twips;

frmServidor::frmServidor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmServidor"));
    setWindowTitle(QStringLiteral("Localização do Servidor SQL"));
    // Fixed dialog border, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Ui::twipsToPx(4440), Ui::twipsToPx(2235));

    Frame1 = new QGroupBox(QStringLiteral("Servidor SQL"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(120, 60, 4200, 1380));
    Titulo = new Ui::ControlArray<QLabel>(QStringLiteral("Titulo"), this);
    campo = new Ui::ControlArray<Vex_campo::vex_input>(QStringLiteral("campo"), this);
    const char* labels[] = {"Nome do Servidor", "Password  (sa)"};
    // Rows lie 480 twips apart: the second label is at 375 + 480 = 855 and its field at 330 + 480
    // = 810.
    for (int i = 0; i < 2; ++i) {
        auto* l = Titulo->Add(i, new QLabel(QString::fromUtf8(labels[i]), Frame1));
        l->setGeometry(twips(120, 375 + i * 480, 1740, 255));
        auto* f = campo->Add(i, new Vex_campo::vex_input(Frame1));
        f->setGeometry(twips(1920, 330 + i * 480, 2130, 315));
        l->setBuddy(f);
    }
    (*campo)[1]->setTipo_Campo(Vex_campo::Password);

    btConf = DialogSupport::button(this, "btConf", QStringLiteral("&Confirmar"), twips(1800, 1620, 1215, 465));
    btCancelarBusca = DialogSupport::button(this, "btCancelarBusca", QStringLiteral("Ca&ncelar"), twips(3105, 1620, 1215, 465));

    connect(btConf, &vexBotoes::vexBotao::Click, this, [this] { answer((*campo)[0]->Text(), (*campo)[1]->Text()); });
    connect(btCancelarBusca, &vexBotoes::vexBotao::Click, this, [this] { cancel(); });
    Ui::KeepTextsFitted(this);
}

void frmServidor::answer(const QString& servidor, const QString& pass) {
    // Only the first answer is recorded; a later one hides and emits again but leaves the values
    // alone.
    if (!m_answered) {
        m_answered = true;
        Servidor = servidor;
        password = pass;
    }
    hide();
    emit Respondeu();
}

void frmServidor::cancel() {
    // Tested before answer() sets m_answered, so closing a window already confirmed does not mark
    // it as cancelled.
    if (!m_answered) m_cancelled = true;
    answer({}, {});
}

void frmServidor::closeEvent(QCloseEvent* e) {
    cancel();
    e->accept();
}

// Esc arrives here; QDialog's own reject() would hide the window without emitting Respondeu.
void frmServidor::reject() { cancel(); }

} // namespace vex_geral
