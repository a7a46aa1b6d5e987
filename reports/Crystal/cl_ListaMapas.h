#pragma once
// The list of a folder's reports ("Mapas Disponiveis"): an icon for each "*.rpt" file, shown
// under its name less the extension; a double click, Enter or "&Confirmar" opens the request
// window of that report with the SQL Server connection of a section of a settings file
// (Servidor, Username, Password, Empresa; the section "Ligação" when none is given). The list
// window stays open; "&Sair" closes it.
//
// The settings file's password goes to the runner only: no box, log or error text shows it.
#include <QObject>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QListWidget;
class QListWidgetItem;
class QLabel;
class QStatusBar;
namespace vexBotoes { class vexBotao; }

namespace vex_cristal {

class modCrystal;

class frmLista : public QWidget {
    Q_OBJECT
public:
    explicit frmLista(QWidget* parent = nullptr);
    ~frmLista() override;

    QString FicheiroIni;
    QString ondeSeLiga;
    int32_t HandelPai = 0;

    // The folder of the file list ("*.rpt"); a folder that does not exist raises 76.
    void setPastaFicheiros(const QString& pasta);
    QString pastaFicheiros() const { return m_pasta; }
    // Fills the list from the folder, with the status panels.
    void preencheLista();
    // Opens the report of an item (its text) as a double click does.
    void abreItem(QListWidgetItem* item);

    // Runs the runner set for a report; AbrirMapa unless a caller (a test) puts its own.
    std::function<void(const std::shared_ptr<modCrystal>&)> abreRunner;

    QListWidget* ListaMapas = nullptr;
    QStatusBar* SB = nullptr;
    QLabel* SBPainel1 = nullptr;
    QLabel* SBPainel2 = nullptr;
    vexBotoes::vexBotao* btConf = nullptr;
    vexBotoes::vexBotao* btSair = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_pasta;
};

class cl_ListaMapas : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString LocalizacaoMapas MEMBER LocalizacaoMapas)
    Q_PROPERTY(QString Percurso_FicheiroIni MEMBER Percurso_FicheiroIni)
    Q_PROPERTY(QString ondeSeLiga MEMBER ondeSeLiga)
    Q_PROPERTY(qint32 Handel_do_Pai MEMBER Handel_do_Pai)
public:
    using QObject::QObject;

    QString LocalizacaoMapas;       // folder whose report files are listed
    QString Percurso_FicheiroIni;   // settings file with the SQL Server connection
    QString ondeSeLiga;             // its section; blank: "Ligação"
    int32_t Handel_do_Pai = 0;      // the caller's window that receives the list; 0 for none

    // Shows the list window (modeless) and returns it; errors (a folder that does not exist)
    // reach the caller.
    Q_INVOKABLE frmLista* MostraMapas();
};

} // namespace vex_cristal
