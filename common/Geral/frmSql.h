#pragma once
// The SQL Server connection window (private to the library): server (from the servers found),
// login, password and company database (from the server's databases) of one group of the
// settings file, Windows authentication as the file says, and the creation of a company database
// that the server does not have.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
namespace vexBotoes { class vexBotao; }
namespace Ui { template <class T> class ControlArray; }

namespace vex_geral {

class frmSql : public QDialog {
    Q_OBJECT
public:
    explicit frmSql(QWidget* parent = nullptr);

    QString percurso;
    QString GrupoINI;
    bool PodeCriarBD = false;
    QString CatalogoBd;   // structure script of a new company database

    // Fills the server list (a failure is shown, the list stays empty).
    void CarregaServidores();
    // Fills the fields from the file (errors reach the caller).
    void CarregaCampos();
    // Fills Combo2 and the company list from the server named in Combo1 (a failure is shown and
    // the focus goes back to Combo1).
    void ListaEmpresas();
    // Writes the five keys (errors reach the caller).
    void GravaCampos();
    // Creates the company database the saved settings name; failures in the "Erro " box.
    void CriaEmpresa();
    // "|name|" for every database found.
    QString Empresas() const { return m_empresas; }

    Ui::ControlArray<QLabel>* Titulo = nullptr;
    Ui::ControlArray<QLineEdit>* Campo = nullptr;
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QCheckBox* Wch = nullptr;
    QCheckBox* Ch_bd = nullptr;
    vexBotoes::vexBotao* btConf = nullptr;
    vexBotoes::vexBotao* btCancelar = nullptr;
    vexBotoes::vexBotao* btSql = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void wchClicked();
    void combo2Validate();
    void confirm();
    void gestor();

    QString m_empresas;
};

} // namespace vex_geral
