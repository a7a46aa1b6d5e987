#pragma once
// The dialog that edits section "SMTP" of a settings file: server, user name, password (masked)
// and whether the server needs authentication. It reads the file when it loads and writes the
// four keys, in that order, only when the user confirms; cancel, Esc-free closing from the
// title bar and every other way out write nothing. Enter in a box moves to the next control,
// Esc in the user-name or password box back to the previous one; Esc elsewhere does nothing.
#include "ControlArray.h"
#include "vex_input.h"
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace vexCom {

class frmSmtp_config : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString percurso MEMBER percurso)
public:
    explicit frmSmtp_config(QWidget* parent = nullptr);
    ~frmSmtp_config() override;

    QString percurso;     // the settings file; set before the dialog is shown

    void CarregaJanela();         // fills the controls from the file
    void GravaConfiguracao();     // writes the controls to the file

    Ui::ControlArray<QLabel> Titulo;
    Ui::ControlArray<Vex_campo::vex_input> campo;   // 0 server, 1 user name, 2 password
    QCheckBox* ch = nullptr;                        // the server needs authentication
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QWidget* Picture1 = nullptr;
    QGroupBox* Frame1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void chClick();
    void campoKeyPress(int index, short& KeyAscii);
    bool m_loaded = false;
};

} // namespace vexCom
