#pragma once
// The window that edits section "SMTP" of a settings file: server, port, STARTTLS, whether the
// server needs a login, user name and password (masked; stored scrambled), sender name and
// address. It is modeless and owned by the caller's window (none when none is given); closing
// it deletes it. "Confirmar Ligação" saves and verifies, "Enviar email teste" sends a test mail
// with the saved settings, "Confirmar" saves and closes, "Sair" closes without saving. An error
// in a handler is shown in the "Erro " box and the window stays usable.
#include "ControlArray.h"
#include "vex_input.h"
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
namespace vexBotoes { class vexBotao; }

namespace vex_SMTP {

class frmConfMail : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString ficheiroIni MEMBER ficheiroIni)
public:
    explicit frmConfMail(QWidget* owner = nullptr);
    ~frmConfMail() override;

    QString ficheiroIni;

    // Clears, loads from `ficheiroIni` and shows the window, not modal.
    void mostra(QWidget* pai);
    void limpaForm();
    void CarregaForm();
    void Gravar();

    QGroupBox* frSMTP = nullptr;
    Ui::ControlArray<QLabel> Titulo;                 // captions of campo 0 to 5
    Ui::ControlArray<Vex_campo::vex_input> campo;    // server, user, password, name, address, port
    QCheckBox* Check = nullptr;                      // the server needs a login
    QCheckBox* chTipoLigacao = nullptr;              // STARTTLS
    vexBotoes::vexBotao* btTesta = nullptr;
    vexBotoes::vexBotao* btEnvia = nullptr;
    vexBotoes::vexBotao* btConf = nullptr;
    vexBotoes::vexBotao* btSair = nullptr;

private:
    void CheckClick();
    void btTestaClick();
    void btEnviaClick();
};

} // namespace vex_SMTP
