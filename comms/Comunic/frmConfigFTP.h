#pragma once
// The window that edits section "FTP" of a settings file: server, user name, password (masked),
// remote folder, the transfer mode (binary "0", ASCII "1") and the connection type (active "0",
// passive "1"). Every key is written on confirm, empty or not; nothing is checked. A stored
// mode or type other than "1" shows as binary or active.
#include "ConfigWindow.h"

class QGroupBox;
class QRadioButton;

namespace vexCom {

class frmConfigFTP : public detail::ConfigWindow {
    Q_OBJECT
public:
    explicit frmConfigFTP(QWidget* parent = nullptr);

    void CarregaFTP();
    void Gravar() override;

    QGroupBox* Frame2 = nullptr;
    QRadioButton* optBin = nullptr;
    QRadioButton* optAscii = nullptr;
    QGroupBox* Frame3 = nullptr;
    QRadioButton* optActive = nullptr;
    QRadioButton* optPassive = nullptr;

protected:
    void carrega() override { CarregaFTP(); }
};

} // namespace vexCom
