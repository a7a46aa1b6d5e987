#pragma once
// The MySQL connection window (private to the library): host, database, user, password and port
// of section "mySQL" of the settings file `percurso`; "&Confirmar" writes them, "Ca&ncelar" does
// not.
#include <QDialog>
#include <QString>
#include <optional>
#include "VbError.h"

class QLabel;
namespace Vex_campo { class vex_input; }
namespace vexBotoes { class vexBotao; }
namespace Ui { template <class T> class ControlArray; }

namespace vex_geral {

class frmMySql : public QDialog {
    Q_OBJECT
public:
    explicit frmMySql(QWidget* parent = nullptr);

    QString percurso;
    // An error of saving: the window closes and the caller of the window raises it.
    std::optional<VBA::Error> failure;

    // Centres the window and fills the fields from the file.
    void Form_Load();

    Ui::ControlArray<QLabel>* lbTitulo = nullptr;
    Ui::ControlArray<Vex_campo::vex_input>* campo = nullptr;
    vexBotoes::vexBotao* btConf = nullptr;
    vexBotoes::vexBotao* btCancelar = nullptr;

private:
    void confirm();
};

} // namespace vex_geral
