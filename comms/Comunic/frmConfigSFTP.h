#pragma once
// The window that edits section "SFTP" of a settings file: server, user name, password (masked),
// remote folder, and the whole-number boxes port (at most 5 characters), connect and idle
// time-outs in milliseconds, shown as "22", "5000" and "10000" when the file has none. Every
// key is written on confirm, empty or not; nothing is checked.
#include "ConfigWindow.h"

namespace vexCom {

class frmConfigSFTP : public detail::ConfigWindow {
    Q_OBJECT
public:
    explicit frmConfigSFTP(QWidget* parent = nullptr);

    void CarregaSFTP();
    void Gravar() override;

protected:
    void carrega() override { CarregaSFTP(); }
};

} // namespace vexCom
