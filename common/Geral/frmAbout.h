#pragma once
// The about window (private to the library): the application's name large, its version, the
// rights notice, the description and the warning, and the button "&Sair".
#include <QDialog>
#include <QString>

class QLabel;
namespace vexBotoes { class vexBotao; }
namespace Ui { template <class T> class ControlArray; }

namespace vex_geral {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    QString Aplicacao, Versao, Aviso, Descricao;
    QString NomeDaAplicacao;

    // Fills the captions from the values above and centres the window on the screen.
    void Form_Load();

    QLabel* lbNomeAplicacao = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDireitos = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;
    Ui::ControlArray<vexBotoes::vexBotao>* btConf = nullptr;

    // The maker's rights notice; the current year follows it.
    static const QString RightsNotice;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace vex_geral
