#pragma once
// The logo window (private to the library): the stored logo, drive, folder and file lists to
// browse for a picture, its preview, and "&Confirmar" to store the chosen file.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QComboBox;
class QGroupBox;
class QListWidget;
namespace VeltrixDataAccess { class CDataAccess; }
namespace vex_img { class ShowImg; }
namespace vexBotoes { class vexBotao; }
namespace Ui { template <class T> class ControlArray; }

namespace vex_geral {

class frmSelLogo : public QDialog {
    Q_OBJECT
public:
    explicit frmSelLogo(QWidget* parent = nullptr);
    ~frmSelLogo() override;

    std::shared_ptr<VeltrixDataAccess::CDataAccess> mybd;

    // Centres the window, points the lists at the program folder and shows the stored logo.
    void Form_Load();
    // Shows the stored logo (nothing when there is none).
    void LerImagem();
    // Stores the bytes of the file as the logo (row 1 created when missing).
    void GravarImagem(const QString& Nomeficheiro);

    // The lists as the user sees them.
    QString DrivePath() const;                 // mount point chosen in Drive
    QString DirPath() const { return m_dirPath; }
    void setDirPath(const QString& folder);    // Dir and LFile follow
    QStringList Files() const;                 // names listed in LFile
    QString FileName() const;                  // the name chosen in LFile ("" when none)
    void setFileName(const QString& name);     // chooses (and previews) a listed name

    // The private folder the stored logo is written to while it is shown.
    static QString TemporaryFolder();

    QComboBox* Drive = nullptr;
    QListWidget* Dir = nullptr;
    QListWidget* LFile = nullptr;
    QGroupBox* Frame2 = nullptr;
    vex_img::ShowImg* MostraImg = nullptr;
    Ui::ControlArray<vexBotoes::vexBotao>* btConf = nullptr;
    Ui::ControlArray<vexBotoes::vexBotao>* btCancelar = nullptr;

    static const QString Sql;
    static const QString Pattern;

private:
    void fillDrives();
    void fillDirs();
    void fillFiles();
    void preview();
    void confirm();
    QString chosenPath() const;

    QString m_dirPath;
    bool m_filling = false;
};

} // namespace vex_geral
