#pragma once
// The window in which the automatic configuration searches the folder that stands for drive C:
// for the ERP's marker file and lets the user confirm the installation found (private to the
// library). LocalizacaoNext is empty until the window is left: then the chosen file, or
// "CANCELAR".
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QTimer;
namespace vexBotoes { class vexBotao; }

namespace vex_geral {

class cFindFile;

class frmProc : public QDialog {
    Q_OBJECT
public:
    explicit frmProc(QWidget* parent = nullptr);
    ~frmProc() override;

    QString LocalizacaoNext;

    // Runs the search to its end (the interface keeps working meanwhile).
    void Pesquisa();
    bool searching() const { return m_searching; }

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QTimer* Timer1 = nullptr;
    vexBotoes::vexBotao* btConf = nullptr;
    vexBotoes::vexBotao* btCancelarBusca = nullptr;

signals:
    void PesquisaTerminada();
    // LocalizacaoNext has its answer.
    void Respondeu();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void answer(const QString& value);
    void tick();

    cFindFile* clsFind = nullptr;
    int m_dots = 0;
    bool m_searching = false;
};

} // namespace vex_geral
