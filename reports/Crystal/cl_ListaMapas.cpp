/*
 * Lists a folder's report files as icons and opens the chosen one through a modCrystal runner.
 * MostraMapas builds the window, copies its own settings into it, sets the folder before the list
 * is filled, and shows it. A double click, Enter and the confirm button meet in abreItem, which
 * reads the connection from the settings file for that report and hands the prepared runner to
 * abreRunner.
 */
#include "cl_ListaMapas.h"
#include "Placement.h"
#include "Extender.h"
#include "FitText.h"
#include "Services.h"
#include "Twips.h"
#include "VbError.h"
#include "Win32.h"
#include "cl_SQLLig.h"
#include "modCrystal.h"
#include "vexBotao.h"
#include <QCollator>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <algorithm>
#include <QStatusBar>
#include <QStyle>

namespace vex_cristal {

namespace {

const QString kSource = QStringLiteral("cl_ListaMapas");
constexpr int kLarguraMinima = 6000;
constexpr int kAlturaMinima = 4000;

// Gives the size but no position; resizeEvent places both buttons.
vexBotoes::vexBotao* botao(QWidget* pai, const char* nome, const QString& texto) {
    auto* b = new vexBotoes::vexBotao(pai);
    b->setObjectName(QLatin1String(nome));
    b->setCaption(texto);
    b->setWidth(1200);
    b->setHeight(450);
    return b;
}

} // namespace

frmLista::frmLista(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmLista"));
    // The window deletes itself when closed, so it must live on the heap, and a pointer kept from
    // MostraMapas is dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window);
    setWindowTitle(QStringLiteral("Mapas Disponiveis"));
    QFont letra(QStringLiteral("MS Sans Serif"));
    letra.setPointSizeF(8.25);
    setFont(letra);
    setMinimumSize(Ui::twipsToPx(kLarguraMinima), Ui::twipsToPx(kAlturaMinima));

    ListaMapas = new QListWidget(this);
    ListaMapas->setObjectName(QStringLiteral("ListaMapas"));
    ListaMapas->setViewMode(QListView::IconMode);
    ListaMapas->setResizeMode(QListView::Adjust);
    ListaMapas->setMovement(QListView::Static);
    ListaMapas->setWordWrap(true);
    ListaMapas->setGridSize(QSize(96, 64));
    // Lets eventFilter see Enter before the list handles the key itself.
    ListaMapas->installEventFilter(this);
    SB = new QStatusBar(this);
    SB->setObjectName(QStringLiteral("SB"));
    SB->setSizeGripEnabled(false);
    SBPainel1 = new QLabel(SB);
    SBPainel2 = new QLabel(SB);
    SB->addWidget(SBPainel1, 1);
    SB->addWidget(SBPainel2);
    btConf = botao(this, "btConf", QStringLiteral("&Confirmar"));
    btSair = botao(this, "btSair", QStringLiteral("&Sair"));

    abreRunner = [](const std::shared_ptr<modCrystal>& r) { r->AbrirMapa(); };
    // Guard stands between abreItem and Qt, because an exception must not leave a slot and run
    // through the event loop.
    connect(ListaMapas, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) { Ui::Guard([&] { abreItem(i); }); });
    // The choice left open: "&Confirmar" opens the selected report as a double click does.
    connect(btConf, &vexBotoes::vexBotao::Click, this, [this] { Ui::Guard([&] { abreItem(ListaMapas->currentItem()); }); });
    connect(btSair, &vexBotoes::vexBotao::Click, this, [this] { close(); });

    resize(Ui::twipsToPx(kLarguraMinima), Ui::twipsToPx(kAlturaMinima));
    Ui::CentreOnScreen(*this);
}

frmLista::~frmLista() = default;

void frmLista::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A minimised window has no useful size to lay the controls out in.
    if (isMinimized()) return;
    const int largura = Ui::pxToTwips(width()), altura = Ui::pxToTwips(height());
    // The list leaves 1000 twips of height for the buttons and the status bar: at the smallest
    // size, 6000 by 4000, it is 5760 wide and 3000 high.
    Ui::Move(ListaMapas, 120, 120, largura - 240, altura - 1000);
    SB->setGeometry(0, height() - SB->sizeHint().height(), width(), SB->sizeHint().height());
    // The buttons sit 60 twips above the status bar, whose height is in pixels and is converted
    // first.
    const int topo = altura - btConf->Height() - Ui::pxToTwips(SB->height()) - 60;
    btConf->setLeft(120);
    btConf->setTop(topo);
    btSair->setLeft(largura - btSair->Width() - 120);
    btSair->setTop(topo);
}

bool frmLista::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListaMapas && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Ui::Guard([&] { abreItem(ListaMapas->currentItem()); });
            // The key is consumed, so the list does not act on the same Enter as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmLista::setPastaFicheiros(const QString& pasta) {
    // Raised before m_pasta changes, so a bad folder leaves the previous one in use.
    if (!QDir(pasta).exists()) VBA::Raise(76, kSource, QStringLiteral("A pasta '%1' não existe.").arg(pasta));
    m_pasta = pasta;
}

void frmLista::preencheLista() {
    ListaMapas->clear();
    const QStringList ficheiros =
        QDir(m_pasta).entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    SBPainel1->setText(m_pasta);
    SBPainel2->setText(QStringLiteral("Existem ") + QString::number(ficheiros.size()) + QStringLiteral(" mapas."));
    QStringList nomes;
    // Drops the four characters of the extension: "Vendas.rpt" is listed as "Vendas". abreItem
    // puts ".rpt" back to find the file.
    for (const QString& f : ficheiros) nomes << f.left(f.size() - 4);
    // By text as the user reads it: case-blind, in the user's locale, whatever the environment's
    // collation (under C.UTF-8 the list's own sort puts capitals first).
    QCollator ordem{QLocale()};
    ordem.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(nomes.begin(), nomes.end(), [&](const QString& a, const QString& b) { return ordem.compare(a, b) < 0; });
    const QIcon icone = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QString& n : nomes) ListaMapas->addItem(new QListWidgetItem(icone, n));
}

void frmLista::abreItem(QListWidgetItem* item) {
    // The confirm button and Enter pass the current item, which is null when the list has none.
    if (!item) return;
    const QString mapa = m_pasta + QLatin1Char('/') + item->text() + QStringLiteral(".rpt");
    auto runner = std::make_shared<modCrystal>();
    if (FicheiroIni.isEmpty()) {
        Ui::MsgBox(QStringLiteral("Falta passar o ficheiro de configuração"), Ui::vbOKOnly);
        return;
    }
    vex_geral::cl_SQLLig ligacao;
    ligacao.File_ini = FicheiroIni;
    // The file and the section are set before the connection values below are asked for. A blank
    // section leaves the one cl_SQLLig starts with.
    if (!ondeSeLiga.isEmpty()) ligacao.setGrupoINI(ondeSeLiga);
    runner->in_TipoAcesso = modCrystal::Ta_SQL;
    runner->in_Servidor = ligacao.Servidor();
    runner->in_bd = ligacao.BaseDados();
    runner->in_UserId = ligacao.User();
    runner->in_Password = ligacao.password();
    runner->in_mapa = mapa;
    if (HandelPai > 0) runner->Form_Pai = HandelPai;
    abreRunner(runner);
}

// The window belongs to the unique_ptr while it is prepared, so an error such as a missing folder
// destroys it on the way to the caller. After release() it deletes itself on closing.
frmLista* cl_ListaMapas::MostraMapas() {
    auto janela = std::make_unique<frmLista>();
    janela->FicheiroIni = Percurso_FicheiroIni;
    janela->setPastaFicheiros(LocalizacaoMapas);
    janela->ondeSeLiga = ondeSeLiga;
    janela->preencheLista();
    if (Handel_do_Pai != 0) {
        // A handle that gives no widget leaves the list a window of its own.
        if (QWidget* pai = Win32::WidgetOf(Handel_do_Pai)) {
            // Qt::Widget turns the window into a child placed inside its parent. setParent hides a
            // widget, so show() has to come later.
            janela->setParent(pai, Qt::Widget);
            janela->move(0, 0);
        }
        janela->HandelPai = Handel_do_Pai;
    }
    frmLista* l = janela.release();
    l->show();
    return l;
}

} // namespace vex_cristal
