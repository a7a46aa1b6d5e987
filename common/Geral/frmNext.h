#pragma once
// The ERP connection window (private to the library): installation and log folders, company
// code, user and password of section "Api Next" of the settings file `percurso`, with a folder
// browser for the two folders and a panel that searches a drive for the ERP's marker file.
#include <QDialog>
#include <QString>
#include <optional>
#include "VbError.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
namespace vexBotoes { class vexBotao; }
namespace Ui { template <class T> class ControlArray; }

namespace vex_geral {

class cFindFile;

class frmNext : public QDialog {
    Q_OBJECT
public:
    explicit frmNext(QWidget* parent = nullptr);
    ~frmNext() override;

    QString percurso;
    // An error of saving: the window closes and the caller of the window raises it.
    std::optional<VBA::Error> failure;

    // Centres the window and fills the fields from the file.
    void Form_Load();
    // The search panel's drives: "c: [folder]" for the folder that stands for C:, then the
    // mounted file systems; the item data is the folder searched.
    QString DriveRoot() const;

    Ui::ControlArray<QLabel>* Titulo = nullptr;
    Ui::ControlArray<QLineEdit>* Campo = nullptr;
    Ui::ControlArray<vexBotoes::vexBotao>* btLista = nullptr;
    vexBotoes::vexBotao* btProc = nullptr;
    vexBotoes::vexBotao* btConf = nullptr;
    vexBotoes::vexBotao* btCancelar = nullptr;
    QGroupBox* frameBusca = nullptr;
    QComboBox* Drive = nullptr;
    vexBotoes::vexBotao* vexBotao1 = nullptr;
    QListWidget* Lista = nullptr;
    vexBotoes::vexBotao* vexBotao2 = nullptr;
    vexBotoes::vexBotao* btCancelarBusca = nullptr;
    vexBotoes::vexBotao* vexBSBS = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void confirm();
    void chooseFolder(int index);
    void openSearch();
    void search();
    void takeChosen();
    void hideSearch();
    void fillDrives();

    cFindFile* clsFind = nullptr;
};

} // namespace vex_geral
