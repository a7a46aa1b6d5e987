/*
 * Builds and runs a modal dialog that creates, drops, attaches, detaches, backs up and restores
 * databases on one SQL Server connection. Ligar opens that connection, CarregaArvores fills the
 * tree with the database names, and the selected item names the target of the commands that act on
 * an existing database. Toolbar, menu and button signals go through guarded, which refuses a
 * command while another runs and shows its errors. Four overlapping frames collect the input;
 * their Confirm buttons start the server work, after which the tree is reloaded or the frame
 * hidden. Layout is reckoned in twips and converted to pixels at the widget calls.
 */
#include "frmGestor.h"
#include "Placement.h"
#include "Services.h"
#include "Twips.h"
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

namespace vex_MsSql {

using Ui::twipsToPx;
using Ui::pxToTwips;

namespace {

const QString kTitle = QStringLiteral("Gestor SQL");
const QString kAppTitle = QStringLiteral("vex_MsSql");
// The fixed device name that backup and restore both register on the server. Each run removes the
// earlier registration and adds its own, pointing at the file chosen this time.
const QString kDevice = QStringLiteral("DMO_BKP_DEV");
constexpr int kWidth = 9200, kHeight = 7600;     // twips, as loaded
// Also the lower limit of the tree's width: SizeControls raises any smaller value to it.
constexpr int kTreeWidth = 1500;
constexpr int kMinWidth = 3000;
// All four frames share this size, and fitTreeToNames counts it in when it works out how wide the
// window must be.
constexpr int kFrameWidth = 7300, kFrameHeight = 4400;
constexpr int kFieldHeight = 315, kButtonHeight = 375;

// One toolbar button with its menu entry. The key is both the toolbar action's object name and the
// word runCommand compares, and menu is the menu action's object name. A null key marks a
// separator in both places.
struct Command { const char* key; const char* caption; const char* tip; const char* menu; const char* menuCaption; };
// The row order is the order on screen, and the icons array in build runs parallel to it,
// separators included; a row added here needs an icon at the same position there.
const Command kCommands[] = {
    {"Criar", "Criar BD", "Criar uma nova base de dados", "mCriar", "&Criar Base de Dados"},
    {"Apagar", "Apagar BD", "Apaga uma base de dados", "mApagar", "&Apagar Base de dados"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Attach", "Attach BD", "Inserir uma base de dados já existente", "mAtach", "Atach Base de Dados"},
    {"Deatach", "Deatach BD", "Remover uma basede dados", "mDeatach", "&Deatach Base de Dados"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Backup", "Backup BD", "Backup de uma base de dados", "mbackup", "&Backup Base de Dados"},
    {"Restore", "Restore BD", "restaurar uma based e dados", "mRestore", "&Restore Base de dados"},
};

QRect twips(int left, int top, int width, int height)
{
    return QRect(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}

// The one form of an error's text in this window: its number, a line break and its description.
QString errorText(const VBA::Error& e) { return QString::number(e.Number()) + QStringLiteral("\r\n") + e.Description(); }

const QString kBusy = QStringLiteral("O servidor está ocupado com outra operação. Aguarde que termine.");

void tellBusy() { Ui::MsgBox(kBusy, Ui::vbExclamation, kTitle); }

} // namespace

// Runs a command of the window, with its failure shown in the window's own error text. A command
// is refused while another runs (the interface's events go on during the server's work).
template <class F> void frmGestor::guarded(F&& f, bool command)
{
    // The outer Guard takes whatever is not a VBA::Error. Both the busy test and the call itself
    // run inside it, so nothing thrown by a command reaches Qt's signal delivery from here.
    Ui::Guard([&] {
        // A call with command set to false skips this test and leaves m_running alone. Field
        // changes need that, because a running command sets field texts itself and their Change
        // signals would otherwise bring up the busy message.
        if (command && (m_running || m_server.busy())) {
            tellBusy();
            return;
        }
        // Only the call that set m_running clears it, so a non-command call made during an
        // operation cannot free the window early.
        const bool outer = command && !m_running;
        if (outer) m_running = true;
        // Whatever ends the command, the window is free again.
        const auto done = qScopeGuard([&] { if (outer) m_running = false; });
        try {
            f();
        } catch (const VBA::Error& e) {
            // The server object can also report that it is busy by raising this error; the user
            // then sees the same text as for a command refused above.
            if (e.Number() == SQLDMO::errBusy) tellBusy();
            else Ui::MsgBox(errorText(e), Ui::vbCritical, kTitle);
        }
    });
}

// Makes the window without connecting to anything: Ligar has to succeed before CarregaArvores can
// read names. build comes before any sizing, because SizeControls uses the menu, toolbar, status
// bar, body and frames it creates.
frmGestor::frmGestor(QWidget* parent)
    : QDialog(parent), Campo(QStringLiteral("Campo"), this), btConf(QStringLiteral("btConf"), this),
      btCancelar(QStringLiteral("btCancelar"), this), btLista(QStringLiteral("btLista"), this),
      Titulo(QStringLiteral("Titulo"), this)
{
    setObjectName(QStringLiteral("frmGestor"));
    setWindowTitle(kTitle);
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    build();
    // Loading: the designed size, centred on the screen, the tree placed, the frames and tree hidden.
    resize(twipsToPx(kWidth), twipsToPx(kHeight));
    Ui::CentreOnScreen(*this);
    // A variable is needed here because SizeControls takes the width by reference and may write a
    // corrected value back.
    float w = kTreeWidth;
    SizeControls(w);
    for (QGroupBox* f : m_frames) f->hide();
    m_tree->hide();
}

frmGestor::~frmGestor() = default;

void frmGestor::build()
{
    m_menu = new QMenuBar(this);
    auto* ficheiro = m_menu->addMenu(QStringLiteral("&Ficheiros"));
    ficheiro->setObjectName(QStringLiteral("mFicheiro"));
    QAction* sair = ficheiro->addAction(QStringLiteral("&Sair"));
    sair->setObjectName(QStringLiteral("mSair"));
    connect(sair, &QAction::triggered, this, [this] { close(); });
    auto* proc = m_menu->addMenu(QStringLiteral("&Processamentos"));
    proc->setObjectName(QStringLiteral("mProcessamento"));
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    // Indexed in step with kCommands. The SP_CustomBase entries only hold the places of the
    // separators at positions 2 and 5 and are not drawn.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_FileDialogNewFolder, QStyle::SP_TrashIcon, QStyle::SP_CustomBase,
                                            QStyle::SP_DialogOpenButton, QStyle::SP_DialogCloseButton, QStyle::SP_CustomBase,
                                            QStyle::SP_DialogSaveButton, QStyle::SP_BrowserReload};
    int n = 0;
    for (const Command& c : kCommands) {
        // The counter advances before the separator test; if it moved only for real commands, the
        // icons after the first separator would be shifted by one.
        const QStyle::StandardPixmap icon = icons[n++];
        if (!c.key) {
            m_toolbar->addSeparator();
            proc->addSeparator();
            continue;
        }
        // Captured by value in both lambdas below, since they outlive this loop. Captions and tips
        // are read as UTF-8 for their accented letters.
        const QString key = QString::fromLatin1(c.key);
        QAction* a = m_toolbar->addAction(style()->standardIcon(icon), QString::fromUtf8(c.caption));
        a->setObjectName(key);
        a->setToolTip(QString::fromUtf8(c.tip));
        // The toolbar route closes any open frame first, through toolbarCommand. The menu route
        // below goes straight to runCommand and leaves it to openFrame to hide the other frames.
        connect(a, &QAction::triggered, this, [this, key] { guarded([&] { toolbarCommand(key); }); });
        QAction* m = proc->addAction(QString::fromUtf8(c.menuCaption));
        m->setObjectName(QString::fromLatin1(c.menu));
        connect(m, &QAction::triggered, this, [this, key] { guarded([&] { runCommand(key); }); });
    }
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setSizeGripEnabled(false);
    auto* panel = new QLabel(m_status);
    // Mensagem finds the label by this name and uses the result unchecked, so the two strings must
    // stay equal.
    panel->setObjectName(QStringLiteral("Panel1"));
    m_status->addWidget(panel, 1);

    // Holds the tree, both splitter widgets and the frames, so their coordinates start below the
    // toolbar rather than at the window's top edge.
    m_body = new QWidget(this);
    m_tree = new QTreeWidget(m_body);
    m_tree->setObjectName(QStringLiteral("Arvore"));
    m_tree->setHeaderHidden(true);
    // Names are never cut short: the column is as wide as the longest and the tree scrolls.
    m_tree->setTextElideMode(Qt::ElideNone);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_imgSplitter = new QWidget(m_body);
    m_imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    m_imgSplitter->setCursor(Qt::SplitHCursor);
    // The splitter is a plain widget with no drag handling of its own; eventFilter receives its
    // mouse events and does the dragging.
    m_imgSplitter->installEventFilter(this);
    // The grey bar shown only during a drag. It follows the mouse while the tree and frames keep
    // their places until the button is released.
    m_picSplitter = new QWidget(m_body);
    m_picSplitter->setObjectName(QStringLiteral("picSplitter"));
    m_picSplitter->setAutoFillBackground(true);
    QPalette pal = m_picSplitter->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    m_picSplitter->setPalette(pal);
    m_picSplitter->hide();
    buildFrames();
}

// Creates the four frames and their indexed controls. The frame index is also the index of its
// Confirm and Cancel buttons: 0 create, 1 attach, 2 backup, 3 restore. Field indexes are fixed
// numbers used throughout the operations: 0 to 2 with messages in 3, 5 to 7 with messages in 4, 9
// with messages in 8, and 11 with messages in 10.
void frmGestor::buildFrames()
{
    const char* captions[] = {"Criar Base de Dados", "Attach Base de Dados", "Backup de base de dados", "Restore de base de dados"};
    const char* names[] = {"FrameCriar", "FrameAttach", "FrameBackup", "FrameRestore"};
    for (int i = 0; i < 4; ++i) {
        m_frames[i] = new QGroupBox(QString::fromUtf8(captions[i]), m_body);
        m_frames[i]->setObjectName(QString::fromLatin1(names[i]));
        m_frames[i]->setGeometry(twips(0, 0, kFrameWidth, kFrameHeight));
    }
    // A label and its field on one line: the field starts after the label, which is as wide as its text.
    auto line = [this](QWidget* parent, int titulo, const char* caption, int campo, int top, int fieldLeft, int fieldWidth,
                       int picker) {
        auto* l = Titulo.Add(titulo, new QLabel(QString::fromUtf8(caption), parent));
        l->adjustSize();
        l->move(twipsToPx(120), twipsToPx(top + 40));
        auto* f = Campo.Add(campo, new Vex_campo::vex_input(parent));
        // The right edge stays as designed and only the left edge gives way to a long label. With
        // fieldLeft 2100 and fieldWidth 3000 the edge is at 5100; a label ending at 2400 moves the
        // field's start to 2490 and leaves it 2610 wide. The width never falls below 1200.
        const int left = std::max(twipsToPx(fieldLeft), l->geometry().right() + twipsToPx(90));
        const int right = twipsToPx(fieldLeft + fieldWidth);
        f->setGeometry(left, twipsToPx(top), std::max(right - left, twipsToPx(1200)), twipsToPx(kFieldHeight));
        // A negative picker means a field without a browse button. Otherwise the number is the
        // btLista index that pick turns into a field and a file pattern.
        if (picker >= 0) {
            auto* b = btLista.Add(picker, new vexBotoes::vexBotao(parent));
            b->setCaption(QStringLiteral("..."));
            b->setGeometry(f->geometry().right() + twipsToPx(60), twipsToPx(top), twipsToPx(375), twipsToPx(kFieldHeight));
        }
        return f;
    };
    // The group spans the frame with a margin of 120 on either side, hence the 240 taken off the
    // width.
    auto group = [](QWidget* parent, const char* caption, int top, int height) {
        auto* g = new QGroupBox(QString::fromUtf8(caption), parent);
        g->setGeometry(twips(120, top, kFrameWidth - 240, height));
        return g;
    };
    // The message box fills its group, so the group must have its geometry before this is called;
    // group sets it on creation.
    auto messages = [this](QGroupBox* g, int campo, bool enabled, const QString& text) {
        auto* f = Campo.Add(campo, new Vex_campo::vex_input(g));
        f->setTipo_Campo(Vex_campo::Multilinha);
        f->setGeometry(twipsToPx(120), twipsToPx(300), g->width() - twipsToPx(240), g->height() - twipsToPx(420));
        f->setText(text);
        f->setEnabled(enabled);
    };
    auto buttons = [this](QGroupBox* frame, int index, int top) {
        auto* ok = btConf.Add(index, new vexBotoes::vexBotao(frame));
        ok->setCaption(QStringLiteral("&Confirmar"));
        auto* cancel = btCancelar.Add(index, new vexBotoes::vexBotao(frame));
        cancel->setCaption(QStringLiteral("Ca&ncelar"));
        // Both buttons take the width of the wider caption, and at least 1200. They are placed
        // from the right edge: at 1200 in a frame of 7300, Cancel starts at 5980 and Confirm at
        // 4660.
        const int w = std::max({twipsToPx(1200), ok->sizeHint().width(), cancel->sizeHint().width()});
        cancel->setGeometry(frame->width() - twipsToPx(120) - w, twipsToPx(top), w, twipsToPx(kButtonHeight));
        ok->setGeometry(cancel->x() - twipsToPx(120) - w, twipsToPx(top), w, twipsToPx(kButtonHeight));
    };

    // Create
    QGroupBox* f = m_frames[0];
    line(f, 0, "Nome da Base de dados", 0, 360, 2100, 3000, -1)->setToolTipText(QStringLiteral("Nome da nova base de dados"));
    QGroupBox* g = group(f, "Localização", 840, 1200);
    line(g, 1, "Ficheiro de Dados", 1, 330, 1700, 4700, 0);
    line(g, 2, "Ficheiro de Log", 2, 750, 1700, 4700, 1);
    messages(group(f, "Mensagens", 2160, 1500), 3, false, QString());
    buttons(f, 0, 3840);
    // Attach
    f = m_frames[1];
    line(f, 3, "Ficheiro de Dados", 5, 360, 2100, 4600, 2);
    line(f, 4, "Ficheiro de Log", 6, 780, 2100, 4600, 3);
    line(f, 5, "Nome da Base de dados", 7, 1200, 2100, 3000, -1);
    messages(group(f, "Mensagens", 1680, 1980), 4, false, QString());
    buttons(f, 1, 3840);
    // Backup
    f = m_frames[2];
    line(f, 8, "Ficheiro de Backup", 9, 360, 2100, 4600, 4);
    messages(group(f, "Mensagens", 840, 2280), 8, true, QStringLiteral("Text1"));
    m_backupPB = new QProgressBar(f);
    m_backupPB->setObjectName(QStringLiteral("backupPB"));
    m_backupPB->setGeometry(twips(120, 3240, kFrameWidth - 240, 315));
    m_backupPB->hide();
    buttons(f, 2, 3840);
    // Restore
    f = m_frames[3];
    line(f, 6, "Ficheiro de Backup", 11, 360, 2100, 4600, 5);
    messages(group(f, "Mensagens", 840, 2280), 10, true, QStringLiteral("Text1"));
    m_restorePB = new QProgressBar(f);
    m_restorePB->setObjectName(QStringLiteral("RestorePB"));
    m_restorePB->setGeometry(twips(120, 3240, kFrameWidth - 240, 315));
    m_restorePB->hide();
    buttons(f, 3, 3840);

    // One connection serves the whole field array. It is not a command, so it also works while a
    // frame is being filled by one.
    Campo.on(&Vex_campo::vex_input::Change, this, [this](int) { guarded([&] { campoChanged(); }, false); });
    btLista.on(&vexBotoes::vexBotao::Click, this, [this](int i) { guarded([&] { pick(i); }); });
    btConf.on(&vexBotoes::vexBotao::Click, this, [this](int i) {
        // The index is that of the frame holding the button, so these cases must follow the order
        // in which buttons was called in buildFrames.
        guarded([&] {
            switch (i) {
            case 0: CriarBaseDados(); break;
            case 1: AttachBd(); break;
            case 2: BackupDB(); break;
            case 3: RestoreBD(); break;
            default: break;
            }
        });
    });
    btCancelar.on(&vexBotoes::vexBotao::Click, this, [this](int i) {
        guarded([&] { if (i >= 0 && i <= 3) desactivaFRames(); });
    });
}

// Works because the toolbar is the parent of the actions it creates and build named each after its
// key. An unknown key gives null.
QAction* frmGestor::command(const QString& key) const { return m_toolbar->findChild<QAction*>(key); }

// The search is recursive, so it finds actions inside the submenus by the names given in build,
// such as mCriar or mSair.
QAction* frmGestor::menuCommand(const QString& name) const { return m_menu->findChild<QAction*>(name); }

// Before the window is shown nothing in it counts as visible, so the size hint is used then as
// well. The result is 0 only when the window is on screen with its toolbar hidden.
int frmGestor::toolbarHeightTwips() const { return pxToTwips(m_toolbar->isVisible() || !isVisible() ? m_toolbar->sizeHint().height() : 0); }

// --- window

bool frmGestor::Ligar(const QString& myservidor, const QString& myUser, const QString& myPassword)
{
    // Returns false only after the message box has told the user why. On success the connection
    // stays in m_server for every later command, until closeEvent disconnects it.
    try {
        Mensagem(QStringLiteral("Ligar ao servidor..."));
        m_server.Connect(myservidor, myUser, myPassword);
        if (m_server.VerifyConnection()) Mensagem(QStringLiteral("Ligação realizada com sucesso..."));
        return true;
    } catch (const VBA::Error& e) {
        Ui::MsgBox(QStringLiteral("Não foi possivel ligar ao servidor.\r\n") + e.Description(), Ui::vbCritical, kTitle);
        return false;
    }
}

// Rebuilds the tree from the server: one root for the server and one child per database. It needs
// a connected m_server. The tree stays hidden while it is emptied and filled, and failures pass to
// the caller.
void frmGestor::CarregaArvores()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    repaint();
    m_tree->hide();
    m_tree->clear();
    Mensagem(QStringLiteral("A carregar as bases de dados..."));
    const QString server = m_server.Name();
    auto* root = new QTreeWidgetItem(m_tree, {server});
    // The name is kept as item data, apart from the displayed text; selectedKey reads it from
    // here.
    root->setData(0, Qt::UserRole, server);
    root->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
    // Keys are compared in lower case and the server's own name is among them. Two databases
    // called Vendas and vendas therefore clash, as does a database named like the server.
    QStringList keys{server.toLower()};
    for (const QString& name : m_server.databaseNames()) {
        if (keys.contains(name.toLower()))
            throw VBA::Error(35602, kAppTitle, QStringLiteral("Key is not unique in collection"));   // left with the hourglass
        keys << name.toLower();
        auto* item = new QTreeWidgetItem(root, {name});
        item->setData(0, Qt::UserRole, name);
        item->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
    }
    m_tree->expandAll();
    // The server is the current item after each load, so drop, detach, backup and restore ask for
    // a database until the user picks one.
    m_tree->setCurrentItem(root);
    Mensagem(QStringLiteral("bases de dados carregadas..."));
    // Must follow the filling, since it measures the names, and comes before the tree is shown so
    // that the new width appears at once.
    fitTreeToNames();
    m_tree->show();
    QApplication::restoreOverrideCursor();
    repaint();
}

void frmGestor::Mensagem(const QString& texto)
{
    m_status->findChild<QLabel*>(QStringLiteral("Panel1"))->setText(texto);
    // Paints at once instead of waiting for the event loop, because a long server call often
    // follows the message.
    repaint();
}

void frmGestor::desactivaFRames()
{
    for (QGroupBox* f : m_frames) f->hide();
    // Undoes the disabling done by openFrame; hiding a frame without this would leave the toolbar
    // dead.
    m_toolbar->setEnabled(true);
}

// Places everything that depends on the tree's width, given in twips. A width under kTreeWidth is
// raised and written back to the caller's variable.
void frmGestor::SizeControls(float& width)
{
    try {
        if (width < kTreeWidth) width = kTreeWidth;
        // The body sits below the menu and toolbar and above the status bar; the tree fills its height.
        const int top = 0;
        // Heights come from size hints, not from current geometry, so the result is right even
        // before the first resize event has placed the bars.
        m_body->setGeometry(0, m_menu->sizeHint().height() + m_toolbar->sizeHint().height(), this->width(),
                            std::max(0, height() - m_menu->sizeHint().height() - m_toolbar->sizeHint().height() -
                                            (m_status->isVisibleTo(this) ? m_status->sizeHint().height() : 0)));
        m_tree->setGeometry(0, top, twipsToPx(width), m_body->height() - top);
        m_imgSplitter->setGeometry(twipsToPx(width), top, twipsToPx(60), m_tree->height());
        // The frames keep a gap of 100 from the tree: with a tree of 1500 they start at 1600.
        // openFrame later sets the vertical position of the one it shows.
        for (QGroupBox* f : m_frames) f->move(twipsToPx(width + 100), twipsToPx(100));
    } catch (...) {
        // layout failures are ignored
    }
}

void frmGestor::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    m_menu->setGeometry(0, 0, width(), m_menu->sizeHint().height());
    m_toolbar->setGeometry(0, m_menu->sizeHint().height(), width(), m_toolbar->sizeHint().height());
    m_status->setGeometry(0, height() - m_status->sizeHint().height(), width(), m_status->sizeHint().height());
    // The resize brings a new resize event, and that one does the layout; going on here would lay
    // the body out for the rejected width.
    if (pxToTwips(width()) < kMinWidth) {
        resize(twipsToPx(kMinWidth), height());
        return;
    }
    // The splitter's position is the only record of the width the user chose, so it is read back
    // to keep the tree as it was when the window changes size.
    float w = float(pxToTwips(m_imgSplitter->x()));
    SizeControls(w);
}

void frmGestor::closeEvent(QCloseEvent* e)
{
    // While an operation runs the window stays until it ends.
    if (m_running || m_server.busy()) {
        e->ignore();
        Ui::Guard([] { tellBusy(); });
        return;
    }
    Ui::Guard([&] {
        try {
            // The window closes only once the disconnection has succeeded. On failure the event is
            // ignored, the error shown and the window stays open.
            m_server.DisConnect();
        } catch (const VBA::Error& err) {
            e->ignore();
            Ui::MsgBox(errorText(err), Ui::vbCritical, kTitle);
            return;
        }
        QDialog::closeEvent(e);
    });
}

// The tree as wide as its widest name (never narrower than designed); the window widens, within
// the screen, so that the work frames beside it stay whole.
void frmGestor::fitTreeToNames()
{
    // The tree is still hidden when this runs after a load, so the column is sized explicitly
    // before its width is read.
    m_tree->resizeColumnToContents(0);
    // Room for the vertical scroll bar is counted whether or not it shows, so its appearance does
    // not cover the end of a name.
    const int names = m_tree->header()->sectionSize(0) + 2 * m_tree->frameWidth() +
                      m_tree->verticalScrollBar()->sizeHint().width();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const int room = s ? s->availableGeometry().width() - Ui::NonClientSize(*this).width() : width();
    // Beside a frame the screen leaves so much; a longer name scrolls in the tree.
    const int beside = pxToTwips(std::max(width(), room)) - 100 - kFrameWidth - 120;
    // The designed minimum wins over the space available. With 1680 to spare, names needing 2500
    // get 1680 and names needing 1200 get 1500.
    float tree = float(std::max(kTreeWidth, std::min(pxToTwips(names), beside)));
    // A tree of 2500 needs a window of 10020, so one of 9200 is widened if the screen allows it; a
    // tree of 1500 needs 9020 and changes nothing. The window is never made narrower here.
    const int wanted = twipsToPx(int(tree) + 100 + kFrameWidth + 120);
    if (wanted > width()) resize(std::min(wanted, room), height());
    SizeControls(tree);
}

// Escape closes an open work frame as its Cancel button does; with none open (or while the server
// works) it closes the window as its close box does (a dialog would only hide itself).
void frmGestor::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        for (int i = 0; i < 4; ++i) {
            // During an operation no frame is closed; the loop runs out and close() below leads to
            // closeEvent, which refuses with the busy message.
            if (m_frames[i]->isVisible() && !m_running && !m_server.busy()) {
                guarded([&] { desactivaFRames(); });
                return;
            }
        }
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool frmGestor::eventFilter(QObject* watched, QEvent* e)
{
    // The filter is installed on the splitter alone here; anything else goes to the base class.
    if (watched != m_imgSplitter) return QDialog::eventFilter(watched, e);
    Ui::Guard([&] {
        if (e->type() == QEvent::MouseButtonPress) {
            m_picSplitter->setGeometry(m_imgSplitter->x(), m_imgSplitter->y(), m_imgSplitter->width() / 2,
                                       m_imgSplitter->height() - twipsToPx(20));
            m_picSplitter->show();
            m_picSplitter->raise();
            m_moving = true;
        } else if (e->type() == QEvent::MouseMove && m_moving) {
            // The mouse position is relative to the splitter, which does not move during the drag,
            // so adding its x gives the position in the body.
            const int pos = pxToTwips(m_imgSplitter->x() + static_cast<QMouseEvent*>(e)->position().toPoint().x());
            // The bar is kept 500 away from both window edges: in a window of 9200 it travels
            // between 500 and 8700.
            const int limit = pxToTwips(width()) - 500;
            m_picSplitter->move(twipsToPx(pos < 500 ? 500 : pos > limit ? limit : pos), m_picSplitter->y());
        } else if (e->type() == QEvent::MouseButtonRelease && m_moving) {
            // The bar's last position becomes the tree's width. SizeControls still applies its own
            // minimum, so a bar released at 500 gives a tree of 1500.
            float w = float(pxToTwips(m_picSplitter->x()));
            SizeControls(w);
            m_picSplitter->hide();
            m_moving = false;
        }
    });
    // The events are watched, not consumed, so the splitter still receives them.
    return false;
}

void frmGestor::toolbarCommand(const QString& key)
{
    desactivaFRames();
    runCommand(key);
}

void frmGestor::runCommand(const QString& key)
{
    // The keys are those of kCommands, compared with case. Apagar and Deatach act at once after a
    // question; the others only open a frame, and the work waits for its Confirm button. An
    // unknown key does nothing.
    if (key == u"Criar") ActivaFrameCriacao();
    else if (key == u"Apagar") ApagarBD();
    else if (key == u"Attach") ActivaFrameAttach();
    else if (key == u"Deatach") DeAtachBD();
    else if (key == u"Backup") ActivaFrameBackup();
    else if (key == u"Restore") ActivaFrameREstore();
}

// --- operations

QString frmGestor::selectedKey() const
{
    // For the root this gives the server's name, not a database, which is why callers test
    // rootOrNothingSelected first.
    QTreeWidgetItem* i = m_tree->currentItem();
    return i ? i->data(0, Qt::UserRole).toString() : QString();
}

bool frmGestor::rootOrNothingSelected() const
{
    QTreeWidgetItem* i = m_tree->currentItem();
    // Only the root has no parent, so this tells the server item from a database.
    return !i || !i->parent() || selectedKey().trimmed().isEmpty();
}

void frmGestor::errorInto(int field, const VBA::Error& e) { Campo[field]->setText(errorText(e)); }

// Shows one frame beside the tree at its present width, which may have changed by dragging since
// the last time. All frames occupy the same place, so the others are hidden.
void frmGestor::openFrame(int index, bool disableToolbar, int top)
{
    // One work frame at a time: a menu entry while another is open shows its own alone.
    for (int i = 0; i < 4; ++i)
        if (i != index) m_frames[i]->hide();
    m_toolbar->setEnabled(!disableToolbar);
    m_frames[index]->move(twipsToPx(pxToTwips(m_tree->width()) + 100), twipsToPx(top));
    m_frames[index]->show();
    m_frames[index]->raise();
}

void frmGestor::ActivaFrameCriacao()
{
    openFrame(0, true, 0);
    // The name is emptied first on purpose: campoChanged returns early on a blank name, so the
    // folder texts set below are not rewritten with an old one.
    Campo[0]->setText(QString());
    Campo[1]->setText(QString());
    Campo[2]->setText(QString());
    // These folders stay in the members because campoChanged builds the full paths from them as
    // the name is typed.
    m_dataFolder = m_server.SQLDataRoot() + QStringLiteral("\\data\\");
    m_logFolder = m_server.SQLDataRoot() + QStringLiteral("\\data\\");
    Campo[0]->setFocus();
    Campo[1]->setText(m_dataFolder);
    Campo[2]->setText(m_logFolder);
    Campo[3]->setText(QString());
}

void frmGestor::campoChanged()
{
    // Setting the two paths raises Change again, and m_following stops that second round. The
    // exists tests cover changes that arrive before the fields have been created.
    if (m_following || !Campo.exists(0) || !Campo.exists(2)) return;
    const QString name = Campo[0]->Text();
    if (name.trimmed().isEmpty()) return;
    m_following = true;
    try {
        Campo[1]->setText(m_dataFolder + name + QStringLiteral(".mdf"));
        Campo[2]->setText(m_dataFolder + name + QStringLiteral(".ldf"));
    } catch (...) {
        // The flag is cleared before the error goes on to guarded; left set, it would stop the
        // paths from following the name for good.
        m_following = false;
        throw;
    }
    m_following = false;
}

QString frmGestor::EscolherFicheiroAbrir(const QString& filter)
{
    Ui::FileDialogRequest r;
    r.fileName = QString();
    // The pattern serves as its own description, giving for example *.mdf|*.mdf.
    r.filter = filter + u'|' + filter;
    const auto chosen = Ui::Services::fileDialog().openFile(r);
    // A cancelled dialog comes back as an empty string.
    return chosen ? *chosen : QString();
}

QString frmGestor::EscolherFicheiroGravar(const QString& fileName, const QString& filter)
{
    Ui::FileDialogRequest r;
    // The field's present text is offered as the starting file name.
    r.fileName = fileName;
    r.filter = filter + u'|' + filter;
    const auto chosen = Ui::Services::fileDialog().saveFile(r);
    return chosen ? *chosen : QString();
}

void frmGestor::pick(int index)
{
    auto openInto = [this](int field, const char* filter) {
        Campo[field]->setText(EscolherFicheiroAbrir(QString::fromLatin1(filter)));
        if (!Campo[field]->Text().trimmed().isEmpty()) focusNextChild();
    };
    auto saveInto = [this](int field, const char* filter) {
        Campo[field]->setText(EscolherFicheiroGravar(Campo[field]->Text(), QString::fromLatin1(filter)));
        Campo[field]->setFocus();
    };
    // Maps a browse button to its field. Files to be written (new data, log and backup files) use
    // the save dialog; files that must already exist use the open dialog.
    switch (index) {
    case 0: saveInto(1, "*.mdf"); break;
    case 1: saveInto(2, "*.ldf"); break;
    case 2: openInto(5, "*.mdf"); break;
    case 3: openInto(6, "*.ldf"); break;
    case 4: saveInto(9, "*.bak"); break;
    case 5: openInto(11, "*.bak"); break;
    default: break;
    }
}

void frmGestor::CriarBaseDados()
{
    try {
        Mensagem(QStringLiteral("Criar nova base de dados..."));
        const QString name = Campo[0]->Text();
        SQLDMO::Database db;
        db.setName(name);
        auto f = std::make_shared<SQLDMO::DBFile>();
        // The logical names inside the database are the name with .mdf and .log added; the
        // physical paths come from the fields and may differ from them.
        f->setName(name + QStringLiteral(".mdf"));
        f->setPhysicalName(Campo[1]->Text());
        f->setPrimaryFile(true);
        f->setFileGrowthType(SQLDMO::SQLDMOGrowth_MB);
        // Read together with the growth type above: the file grows by 1 MB at a time.
        f->setFileGrowth(1);
        db.FileGroups(QStringLiteral("Primary")).addFile(f);
        auto l = std::make_shared<SQLDMO::LogFile>();
        l->setName(name + QStringLiteral(".log"));
        l->setPhysicalName(Campo[2]->Text());
        db.addLogFile(l);
        m_server.addDatabase(db);
        CarregaArvores();
        desactivaFRames();
    } catch (const VBA::Error& e) {
        // The frame stays open with its values so that they can be corrected and confirmed again.
        // An error from reloading the tree also arrives here, and by then the database exists.
        errorInto(3, e);
        Campo[0]->setFocus();
    }
}

void frmGestor::ApagarBD()
{
    if (rootOrNothingSelected()) {
        Ui::MsgBox(QStringLiteral("Deve indicar uma base de dados para apagar !"), Ui::vbInformation, kTitle);
        return;
    }
    // Copied before the work, because CarregaArvores clears the tree item it comes from.
    const QString name = selectedKey();
    if (Ui::MsgBox(QStringLiteral("Apagar ") + name + QStringLiteral(" ?"), Ui::vbYesNo | Ui::vbExclamation, kTitle) != Ui::vbYes)
        return;
    // No local catch: a failure leaves the tree as it was and is shown by guarded.
    m_server.removeDatabase(name);
    CarregaArvores();
}

void frmGestor::ActivaFrameAttach()
{
    openFrame(1, true, 100);
    Campo[5]->setText(QString());
    Campo[6]->setText(QString());
    Campo[7]->setText(QString());
    Campo[5]->setFocus();
    Campo[4]->setText(QString());
}

void frmGestor::AttachBd()
{
    try {
        Mensagem(QStringLiteral("Attach de base de dados..."));
        // Spaces around the name are dropped, since it is used as both the database name and the
        // data file's logical name.
        const QString name = Campo[7]->Text().trimmed();
        SQLDMO::Database db;
        db.setName(name);
        auto f = std::make_shared<SQLDMO::DBFile>();
        f->setName(name);
        f->setPhysicalName(Campo[5]->Text());
        f->setPrimaryFile(true);
        f->setFileGrowthType(SQLDMO::SQLDMOGrowth_MB);
        f->setFileGrowth(1);
        // Marks the files below as existing ones to be attached; without it the same description
        // would ask for a new database, as in CriarBaseDados.
        db.setCreateForAttach(true);
        db.FileGroups(QStringLiteral("Primary")).addFile(f);
        auto l = std::make_shared<SQLDMO::LogFile>();
        l->setName(Campo[6]->Text());
        l->setPhysicalName(Campo[6]->Text());
        db.addLogFile(l);
        m_server.addDatabase(db);
        CarregaArvores();
        desactivaFRames();
    } catch (const VBA::Error& e) {
        errorInto(4, e);
        Campo[5]->setFocus();
    }
}

void frmGestor::DeAtachBD()
{
    if (rootOrNothingSelected()) {
        Ui::MsgBox(QStringLiteral("Deve indicar uma base de dados para remover !"), Ui::vbInformation, kTitle);
        return;
    }
    const QString name = selectedKey();
    // Errors are caught here rather than in guarded so that the message box title can name the
    // database.
    try {
        if (Ui::MsgBox(QStringLiteral("Remover ") + name + QStringLiteral(" ?\r\n(Não apaga fisicamente o ficheiro)"),
                       Ui::vbYesNo | Ui::vbExclamation, kTitle) != Ui::vbYes)
            return;
        Mensagem(QStringLiteral("A remover ") + name);
        m_server.DetachDB(name, true);
        CarregaArvores();
    } catch (const VBA::Error& e) {
        Ui::MsgBox(errorText(e), Ui::vbCritical, QStringLiteral("Remover ") + name);
    }
}

void frmGestor::ActivaFrameBackup()
{
    if (rootOrNothingSelected()) {
        Ui::MsgBox(QStringLiteral("Deve indicar uma base de dados para realizar o bakup !"), Ui::vbInformation, kTitle);
        return;
    }
    const QString name = selectedKey();
    openFrame(2, true, 100);
    // The clock is read once, so the date and time parts cannot fall on different sides of
    // midnight. For Vendas the name takes the form Vendas_yyyyMMdd_HHmmss.bak, in the Backup
    // folder under the server's data root.
    const QDateTime now = QDateTime::currentDateTime();
    Campo[9]->setText(m_server.SQLDataRoot() + QStringLiteral("\\Backup\\") + name + u'_' + now.toString(QStringLiteral("yyyyMMdd")) +
                      u'_' + now.toString(QStringLiteral("HHmmss")) + QStringLiteral(".bak"));
    Campo[8]->setText(QString());
    Campo[9]->setFocus();
}

void frmGestor::BackupDB()
{
    // The database is the one selected in the tree when Confirm is pressed.
    const QString name = selectedKey();
    auto* backup = new SQLDMO::Backup();
    // The window owns the object; after a successful run it is released with deleteLater.
    backup->setParent(this);
    m_eventosBackup = backup;
    connect(backup, &SQLDMO::Backup::PercentComplete, this, [this](const QString&, long percent) {
        m_backupPB->setValue(int(percent));
        // Lets the window react during a long backup. Commands and closing that arrive this way
        // are refused, because m_running is still set.
        QCoreApplication::processEvents();
        repaint();
    });
    connect(backup, &SQLDMO::Backup::NextMedia, this, [](const QString&) { Ui::MsgBox(QStringLiteral("next media"), Ui::vbOKOnly, kAppTitle); });
    connect(backup, &SQLDMO::Backup::Complete, this, [this](const QString& message) {
        Campo[8]->setText(QStringLiteral("Backup Terminado"));
        Ui::MsgBox(QStringLiteral("Backup Terminado\r\n") + message, Ui::vbInformation, kTitle);
    });
    // The device name is the same for each run, so an earlier registration must go before the new
    // path can be added under it.
    try { m_server.removeBackupDevice(kDevice); } catch (const VBA::Error&) {}   // not registered yet
    try {
        SQLDMO::BackupDevice d;
        d.setName(kDevice);
        d.setType(SQLDMO::SQLDMODevice_DiskDump);
        d.setPhysicalLocation(Campo[9]->Text());
        m_server.addBackupDevice(d);
        backup->setDatabase(name);
        // Override cursors form a stack. Success takes off the one pushed here, while the failure
        // path empties the stack, which also suits a failure before this line.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_backupPB->setValue(0);
        m_backupPB->show();
        repaint();
        backup->setDatabase(name);
        backup->setDevices(kDevice);
        backup->setPercentCompleteNotification(5);
        backup->setAction(SQLDMO::SQLDMOBackup_Database);
        // The server's file is replaced by this backup set (the client's file of that name is not the server's).
        backup->setInitialize(true);
        backup->SQLBackup(m_server);
        // Progress arrives in steps, so the bar is set to its end explicitly before it is hidden.
        m_backupPB->setValue(100);
        m_backupPB->hide();
        QApplication::restoreOverrideCursor();
        m_eventosBackup = nullptr;
        backup->deleteLater();
        desactivaFRames();
    } catch (const VBA::Error& e) {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
        errorInto(8, e);
        Campo[9]->setFocus();
    }
}

void frmGestor::ActivaFrameREstore()
{
    if (rootOrNothingSelected()) {
        Ui::MsgBox(QStringLiteral("Deve indicar uma base de dados para realizar o restore !"), Ui::vbInformation, kTitle);
        return;
    }
    // Unlike the other three frames, this one leaves the toolbar enabled, so another command can
    // be chosen while it is open.
    openFrame(3, false, 100);
    Campo[11]->setText(QString());
    Campo[10]->setText(QString());
    Campo[11]->setFocus();
}

void frmGestor::RestoreBD()
{
    try {
        Mensagem(QStringLiteral("A restaurar a base de dados ") + selectedKey());
        Campo[10]->setText(QString());
        const QString name = selectedKey();
        auto* restore = new SQLDMO::Restore();
        restore->setParent(this);
        m_eventosRestore = restore;
        connect(restore, &SQLDMO::Restore::PercentComplete, this, [this](const QString&, long percent) {
            m_restorePB->setValue(int(percent));
            repaint();
        });
        connect(restore, &SQLDMO::Restore::Complete, this, [this](const QString& message) {
            const QString text = QStringLiteral("Restore Terminado\r\n") + message;
            Ui::MsgBox(text, Ui::vbInformation, kTitle);
            Campo[11]->setText(text);
        });
        // Backup uses this device name too, so the registration removed may be one left by a
        // backup to another file.
        try { m_server.removeBackupDevice(kDevice); } catch (const VBA::Error&) {}   // not registered yet
        SQLDMO::BackupDevice d;
        d.setName(kDevice);
        d.setType(SQLDMO::SQLDMODevice_DiskDump);
        d.setPhysicalLocation(Campo[11]->Text());
        m_server.addBackupDevice(d);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_restorePB->setValue(0);
        m_restorePB->show();
        restore->setDatabase(name);
        restore->setDevices(kDevice);
        restore->setPercentCompleteNotification(5);
        // Allows the restore to overwrite the selected database, which already exists on the
        // server.
        restore->setReplaceDatabase(true);
        restore->SQLRestore(m_server);
        m_restorePB->hide();
        QApplication::restoreOverrideCursor();
        m_eventosRestore = nullptr;
        restore->deleteLater();
        desactivaFRames();
    } catch (const VBA::Error& e) {
        // The message goes to the frame's own text box, and the frame stays open so that another
        // file can be tried.
        errorInto(10, e);
        Campo[11]->setFocus();
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
}

} // namespace vex_MsSql
