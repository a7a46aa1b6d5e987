#pragma once
// The window in which the automatic configuration asks for the SQL Server name and the password
// of its "sa" login (private to the library). Servidor and password stay empty until the window
// is confirmed; Respondeu is raised however it is left, and cancelado() tells that it was left
// without confirming (its cancel button, Esc or its title bar).
#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
namespace Vex_campo { class vex_input; }
namespace vexBotoes { class vexBotao; }
namespace Ui { template <class T> class ControlArray; }

namespace vex_geral {

class frmServidor : public QDialog {
    Q_OBJECT
public:
    explicit frmServidor(QWidget* parent = nullptr);

    QString Servidor;
    QString password;
    bool respondido() const { return m_answered; }
    bool cancelado() const { return m_cancelled; }

    QGroupBox* Frame1 = nullptr;
    Ui::ControlArray<QLabel>* Titulo = nullptr;
    Ui::ControlArray<Vex_campo::vex_input>* campo = nullptr;
    vexBotoes::vexBotao* btConf = nullptr;
    vexBotoes::vexBotao* btCancelarBusca = nullptr;

signals:
    void Respondeu();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void answer(const QString& servidor, const QString& pass);
    void cancel();

    bool m_answered = false;
    bool m_cancelled = false;
};

} // namespace vex_geral
