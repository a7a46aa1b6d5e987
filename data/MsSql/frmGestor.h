#pragma once
// The SQL Server administration window: the server and its databases in a tree, a toolbar and
// menus with the six operations (create, drop, attach, detach, backup, restore), the four work
// frames of the operations on the right, and a status line. One server object for the window's
// life, connected by Ligar and disconnected when the window closes (Escape closes it too). One work
// frame is shown at a time; while an operation runs, other commands and closing wait for it.
// 9200 x 7600 twips, centred.
#include "ControlArray.h"
#include "SqlDmo.h"
#include "vexBotao.h"
#include "vex_input.h"
#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QProgressBar;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QMenuBar;
class QAction;

namespace vex_MsSql {

class frmGestor : public QDialog {
    Q_OBJECT
public:
    explicit frmGestor(QWidget* parent = nullptr);
    ~frmGestor() override;

    // Connects the window's server object; false (after a box saying why) when it cannot.
    bool Ligar(const QString& myservidor, const QString& myUser, const QString& myPassword);
    // The tree: the server and each of its databases, all shown.
    void CarregaArvores();
    void Mensagem(const QString& texto);   // status line
    void desactivaFRames();                // hides the work frames, enables the toolbar
    void SizeControls(float& width);       // tree width in twips; at least 1500
    void fitTreeToNames();

    void ActivaFrameCriacao();
    void CriarBaseDados();
    void ApagarBD();
    void ActivaFrameAttach();
    void AttachBd();
    void DeAtachBD();
    void ActivaFrameBackup();
    void BackupDB();
    void ActivaFrameREstore();
    void RestoreBD();

    QToolBar* Toolbar() const { return m_toolbar; }
    QTreeWidget* Arvore() const { return m_tree; }
    QStatusBar* Status() const { return m_status; }
    QGroupBox* frame(int index) const { return m_frames[index]; }   // 0 create, 1 attach, 2 backup, 3 restore
    QProgressBar* backupPB() const { return m_backupPB; }
    QProgressBar* RestorePB() const { return m_restorePB; }
    QWidget* imgSplitter() const { return m_imgSplitter; }
    QWidget* picSplitter() const { return m_picSplitter; }
    SQLDMO::SQLServer& server() { return m_server; }
    QAction* command(const QString& key) const;   // toolbar button by key ("Criar", "Apagar", ...)
    QAction* menuCommand(const QString& name) const;   // menu entry by name ("mCriar", "mSair", ...)

    Ui::ControlArray<Vex_campo::vex_input> Campo;
    Ui::ControlArray<vexBotoes::vexBotao> btConf;
    Ui::ControlArray<vexBotoes::vexBotao> btCancelar;
    Ui::ControlArray<vexBotoes::vexBotao> btLista;
    Ui::ControlArray<QLabel> Titulo;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build();
    void buildFrames();
    void openFrame(int index, bool disableToolbar, int top);
    void toolbarCommand(const QString& key);
    void runCommand(const QString& key);
    void campoChanged();
    void pick(int index);
    QString EscolherFicheiroAbrir(const QString& filter);
    QString EscolherFicheiroGravar(const QString& fileName, const QString& filter);
    QString selectedKey() const;
    bool rootOrNothingSelected() const;
    int toolbarHeightTwips() const;
    void errorInto(int field, const VBA::Error& e);
    template <class F> void guarded(F&& f, bool command = true);

    SQLDMO::SQLServer m_server;
    QString m_dataFolder, m_logFolder;
    bool m_moving = false;
    bool m_following = false;
    bool m_running = false;   // a command of the user is at work
    QPointer<SQLDMO::Backup> m_eventosBackup;
    QPointer<SQLDMO::Restore> m_eventosRestore;
    QMenuBar* m_menu = nullptr;
    QToolBar* m_toolbar = nullptr;
    QTreeWidget* m_tree = nullptr;
    QStatusBar* m_status = nullptr;
    QWidget* m_imgSplitter = nullptr;
    QWidget* m_picSplitter = nullptr;
    QWidget* m_body = nullptr;
    QGroupBox* m_frames[4] = {};
    QProgressBar* m_backupPB = nullptr;
    QProgressBar* m_restorePB = nullptr;
};

} // namespace vex_MsSql
