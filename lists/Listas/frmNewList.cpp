/*
 * Shows the rows of a recordset in a grid window where the user picks one, searches, filters,
 * exports or prints. Load prepares the window once; extracao or Rs_Extracao then binds the rows,
 * formats the columns and rebuilds the filters, and Mostrar blocks until a pick or an exit hides
 * the window. The answer is left in Chave: the first data column of the picked row, or a fixed
 * text for leaving. Printable keys typed in the grid open a search box in the status bar, and a
 * right click on a heading opens the filter menu. The search skips rows that the filters leave
 * out.
 */
#include "frmNewList.h"
#include "HoldingAdoObjects.h"
#include "FitText.h"
#include "GridExport.h"
#include "GridFilter.h"
#include "GridPictures.h"
#include "GridPrint.h"
#include "GridSearch.h"
#include "Imagens.h"
#include "JanelaGrelha.h"
#include "PageViewer.h"
#include "Placement.h"
#include "Services.h"
#include "Twips.h"
#include "crmVwLstXRptFiltros.h"
#include "frmEditFiltros.h"
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

namespace vex_listas {

using namespace DDSharpGridOLEDB2;

namespace {

constexpr int kDesignWidth = 7710;       // inner size as designed, twips
constexpr int kDesignHeight = 5805;
constexpr int kMinimumSize = 4000;       // twips, both ways
constexpr int kStatusBand = 319;         // twips left to the status bar below the list
// A text column is as wide as its defined size in letters "H", up to this many: memo and
// unbounded text columns report sizes of a billion characters.
constexpr long kMaxWidthCharacters = 255;

const QString kSource = QStringLiteral("vex_listas");
// Chave takes this text when the list is left without a pick, so the caller can tell the two
// endings apart.
const QString kFormTeclaEsc = QStringLiteral("teclaESC");

struct ToolButton { const char* key; const char* tip; };
// The key is at once the icon name, the object name that ToolBarButton looks for and the text
// ToolBarButtonClick compares, so a change must be made in all these places; letter case counts.
const ToolButton kButtons[] = {
    {"excel", "Exportar para Excel"},
    {"html", "Exportar para html"},
    {"print", "Imprimir a listagem"},
    {"Sair", "Sair da Lista"},
};

// Re-raises an error with the name of the routine as its source.
template <class F> void sourced(const char* routine, F&& f) {
    try { f(); }
    catch (const VBA::Error& e) { VBA::ReRaise(e, QString::fromLatin1(routine)); }
}

// The glue procedures of the filters show their failures in a box titled with their name.
template <class F> void boxed(const char* routine, F&& f) {
    // The error stops here: the caller goes on as if the call had returned. Exceptions of other
    // types pass through.
    try { f(); }
    catch (const VBA::Error& e) { Ui::MsgBox(e.Description(), Ui::vbExclamation, QString::fromLatin1(routine)); }
}

} // namespace

frmNewList::frmNewList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewList"));
    // No control box: the list is left with Esc or the exit button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumSize(Ui::twipsToPx(kMinimumSize), Ui::twipsToPx(kMinimumSize));
    resize(Ui::twipsToPx(kDesignWidth), Ui::twipsToPx(kDesignHeight));

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(24, 24));
    for (const auto& b : kButtons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* a = ToolBar->addAction(toolBarIcon(key), QString());
        a->setObjectName(key);
        a->setToolTip(QString::fromUtf8(b.tip));
        connect(a, &QAction::triggered, this, [this, key] { Ui::Guard([&] { ToolBarButtonClick(key); }); });
    }

    Grelha = new SGGrid(this);
    Grelha->setObjectName(QStringLiteral("Grelha"));
    Visualizador = new Viewer::PageViewer(this);
    Visualizador->setObjectName(QStringLiteral("Visualizador"));
    Visualizador->hide();

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    txtPesq = new QLineEdit(this);
    txtPesq->setObjectName(QStringLiteral("txtPesq"));
    txtPesq->hide();
    txtModelo = new QLineEdit(this);
    txtModelo->setObjectName(QStringLiteral("txtModelo"));
    txtModelo->hide();
    picLogotipo = new QLabel(this);
    picLogotipo->setObjectName(QStringLiteral("picLogotipo"));
    picLogotipo->hide();
    lbteste = new QLabel(this);
    lbteste->setObjectName(QStringLiteral("lbteste"));
    lbteste->hide();
    ImageList1 = gridImageList();

    connect(Grelha, &SGGrid::KeyPressed, this, [this](QKeyEvent* e) { Ui::Guard([&] { onGridKey(e); }); });
    connect(Grelha, &SGGrid::CellDoubleClicked, this, [this](int row, int) {
        if (row < 0) return;
        try { pick(Grelha->Row()); } catch (...) {}     // a failed double-click pick is dropped
    });
    connect(Grelha, &SGGrid::RowActivated, this, [this](int row) { Ui::Guard([&] { pick(row); }); });
    // The clicked column becomes the current one, which is where pPesquisar searches. The empty
    // search text ends a search in progress.
    connect(Grelha, &SGGrid::HeadingClicked, this, [this](int col) {
        Ui::Guard([&] {
            Grelha->setCol(col);
            StatusBarRefreshPanels(Grelha->RowCount(), Grelha->Columns(col).Key(), QString());
        });
    });
    connect(Grelha, &SGGrid::CurrentCellChanged, this, [this](int, int col) {
        // Moves within one column are passed over: the refresh clears the search text, so without
        // this test a change of row could end the search that caused it.
        if (col < 1 || col == m_lastCol) return;
        m_lastCol = col;
        Ui::Guard([&] { StatusBarRefreshPanels(Grelha->RowCount(), Grelha->Columns(col).Caption(), QString()); });
    });
    Grelha->horizontalHeader()->viewport()->installEventFilter(this);
    connect(txtPesq, &QLineEdit::textChanged, this, [this](const QString& t) { Ui::Guard([&] { pPesquisar(t); }); });
    txtPesq->installEventFilter(this);
    connect(Visualizador, &Viewer::PageViewer::toolClicked, this,
            [this](int tool) { Ui::Guard([&] { VisualizadorToolClick(tool); }); });
    Ui::KeepTextsFitted(this);
}

frmNewList::~frmNewList() {
    if (m_keyPreview) qApp->removeEventFilter(this);
    // The filter object removes its conditions from the grid when destroyed, so it goes first;
    // then the grid lets go of the rows, and the recordset is closed last. rsLista holds what
    // extracao opened; a recordset given to Rs_Extracao is not closed here.
    m_filtros.reset();
    Grelha->setDataSource(nullptr);
    ADODB::closeQuietly(rsLista);
}

// ---- loading ----------------------------------------------------------------------------------

void frmNewList::setModelo(const QString& text) {
    Load();
    txtModelo->setText(text);
}

void frmNewList::setCaption(const QString& caption) {
    Load();
    setWindowTitle(caption);
}

// Runs at first use, from whichever entry comes first, even setCaption. ImgExterna, and without it
// MotorBD, are read here, so they must be set earlier.
void frmNewList::Load() {
    if (m_loaded) return;
    // Set before the work, so a nested call returns at once; a load that raises is not repeated.
    m_loaded = true;
    m_ctlActivo = Grelha;
    centre();
    if (ImgExterna.isEmpty()) {
        LerImagem();
    } else {
        if (!QFileInfo::exists(ImgExterna)) VBA::Raise(VBA::errFileNotFound, kSource);
        QImage picture;
        if (!picture.load(ImgExterna)) VBA::Raise(481, kSource, QStringLiteral("Invalid picture"));
        picLogotipo->setPixmap(QPixmap::fromImage(picture));
    }
    // The panes come first: this moves txtPesq into the search pane, which the next call then
    // hides.
    StatusBarInitialize();
    pPesquisaFechar();
    pFiltrosInitialize();
}

void frmNewList::centre() { Ui::CentreOnScreen(*this); }

void frmNewList::LerImagem() {
    // Any failure leaves the page header without a logo.
    m_logo = LerLogotipo(MotorBD);
    m_temLogotipo = !m_logo.isNull();
    if (m_temLogotipo) picLogotipo->setPixmap(QPixmap::fromImage(m_logo));
}

// ---- extraction -------------------------------------------------------------------------------

void frmNewList::extracao() {
    Load();
    rsLista = ADODB::Recordset::create();
    // A static cursor knows its RecordCount. A forward-only one reports -1, which bindRows would
    // take for an empty list.
    rsLista->Open(Questao, MotorBD, ADODB::adOpenStatic, ADODB::adLockReadOnly, ADODB::adCmdText);
    bindRows(rsLista, true);
}

void frmNewList::Rs_Extracao(const ADODB::RecordsetPtr& rs) {
    Load();
    if (!rs) VBA::Raise(VBA::errObjectVariableNotSet, kSource);
    bindRows(rs, false);
}

void frmNewList::bindRows(const ADODB::RecordsetPtr& rs, bool withModelLine) {
    // The columns come from the data source, so the formats and the filter state have to be set up
    // after it.
    Grelha->setDataSource(rs);
    Grelha->setHeadingFont(QFont(QStringLiteral("Segoe UI"), 9));
    setupPrinting(withModelLine);
    setupViewerTools();
    formatColumns(rs);
    const long count = rs->RecordCount();
    if (count < 1) {
        ExistemLinhas = false;
        Ui::MsgBox(QStringLiteral("Lista Vazia !"), Ui::vbInformation, QStringLiteral("Lista..."));
    } else {
        ExistemLinhas = true;
        StatusBarRefreshPanels(count, Grelha->Columns(1).Key(), QString());
    }
    // Filter state is kept by column key for the columns present when it was built, so a new set
    // of rows starts without filters. The old object must go first, taking its conditions off the
    // grid.
    pFiltrosTerminate();
    pFiltrosInitialize();
}

void frmNewList::setupPrinting(bool withModelLine) {
    SGPrintSettings& ps = SGPrintSettings::of(*Grelha);
    ps.MarginLeft = 900;
    ps.MarginRight = 900;
    ps.MarginBottom = 900;
    ps.MarginTop = 300;
    // The window title and, below, the model line are read now, so setCaption and setModelo have
    // to be called before the extraction to reach the page.
    CabecalhoERodape(*Grelha, windowTitle(), m_temLogotipo ? m_logo : QImage(), Ui::pxToTwips(m_logo.height()));
    if (withModelLine) ps.PageFooter += QStringLiteral("\n") + txtModelo->text();
}

void frmNewList::setupViewerTools() {
    Visualizador->setToolVisible(Viewer::ToolExport, false);
    Visualizador->setToolVisible(Viewer::ToolPrinterSetup, false);
    // Negative means not yet added; without the test each extraction would add another button.
    if (m_toolVoltar < 0) m_toolVoltar = Visualizador->addTool(QStringLiteral("&Voltar a Lista"));
    TextosDoVisualizador(*Visualizador);
}

void frmNewList::formatColumns(const ADODB::RecordsetPtr& rs) {
    // Grid column 0 holds no field, so column n shows field n - 1: column 1 is the recordset's
    // field 0.
    for (int n = 1; n < Grelha->ColumnCount(); ++n) {
        const ADODB::FieldPtr f = rs->Fields(n - 1);
        SGColumn column = Grelha->Columns(n);
        switch (column.DataType()) {
        case VBA::vbCurrency:
        case VBA::vbDecimal:
            column.setFormat(QStringLiteral("#,###0.00"));
            break;
        case VBA::vbDate:
            column.setFormat(QStringLiteral("dd-mm-yyyy"));
            break;
        case VBA::vbString: {
            // A defined size of 10 is measured as ten letters, 1000000000 as 255, and 0 or less as
            // an empty text.
            const long letters = std::clamp(f->DefinedSize(), 0L, kMaxWidthCharacters);
            lbteste->setFont(Grelha->font());
            lbteste->setText(QString(int(letters), QLatin1Char('H')));
            lbteste->adjustSize();
            column.setWidth(Ui::pxToTwips(lbteste->width()));
            break;
        }
        default:
            break;
        }
    }
}

// ---- size and layout --------------------------------------------------------------------------

void frmNewList::ActTamanho() {
    // Zero leaves a side as it is. The minimum size still holds: a height of 3000 twips ends at
    // 4000.
    if (Janela_Altura != 0) resize(width(), Ui::twipsToPx(Janela_Altura));
    if (Janela_Largura != 0) resize(Ui::twipsToPx(Janela_Largura), height());
    if (Janela_Altura != 0 || Janela_Largura != 0) centre();
}

void frmNewList::actForm() {
    const int toolPx = ToolBar->sizeHint().height();
    ToolBar->setGeometry(0, 0, width(), toolPx);
    const int h = Ui::pxToTwips(toolPx);
    // Grid and viewer share this rectangle, so one can take the place of the other. In a window
    // 400 px high, with a toolbar of 30 and 51 px for toolbar and band together, it covers rows 30
    // to 378 and the status bar gets the 21 px from 379 on.
    const QRect area(0, toolPx, width(), std::max(0, height() - Ui::twipsToPx(h + kStatusBand)));
    Grelha->setGeometry(area);
    Visualizador->setGeometry(area);
    StatusBar->setGeometry(0, area.bottom() + 1, width(), height() - area.bottom() - 1);
}

void frmNewList::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    actForm();
    if (m_loaded) pPesquisaFechar();
}

// ---- showing, picking and leaving -------------------------------------------------------------

void frmNewList::Mostrar() {
    Load();
    exec();
}

void frmNewList::DesactivarExportacao() {
    for (const char* key : {"excel", "html"})
        if (QAction* a = ToolBarButton(QString::fromLatin1(key))) a->setEnabled(false);
}

QAction* frmNewList::ToolBarButton(const QString& key) const {
    for (QAction* a : ToolBar->actions())
        if (a->objectName() == key) return a;
    return nullptr;
}

void frmNewList::pick(int row) {
    // A row outside the grid, such as -1, leaves the window open and Chave unchanged.
    if (row < 0 || row >= Grelha->RowCount()) return;
    Chave = VBA::DisplayText(Grelha->CellValue(row, 1));
    // Hiding the window ends exec() in Mostrar, which hands control back to the caller with Chave
    // set.
    hide();
}

void frmNewList::leave() {
    Chave = kFormTeclaEsc;
    hide();
}

void frmNewList::reject() { leave(); }

void frmNewList::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    actForm();
    // The window sees every key before its controls.
    if (!m_keyPreview) {
        // A filter on the application sees the events of every window in the program, hence its
        // removal in hideEvent and the window test in eventFilter.
        qApp->installEventFilter(this);
        m_keyPreview = true;
    }
}

void frmNewList::hideEvent(QHideEvent* event) {
    if (m_keyPreview) {
        qApp->removeEventFilter(this);
        m_keyPreview = false;
    }
    QDialog::hideEvent(event);
}

void frmNewList::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (Grelha->isVisible()) Grelha->setFocus();
        else Visualizador->setFocus();
    }
}

bool frmNewList::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && isVisible()) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // The window test leaves Esc in the filter editor or the popup menu, which are windows of
        // their own, to close just them.
        if (w && w->window() == this && key->key() == Qt::Key_Escape) {
            leave();
            return true;
        }
    }
    if (watched == txtPesq) {
        if (type == QEvent::KeyPress && isVisible()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const char* keys = key == Qt::Key_Return || key == Qt::Key_Enter ? "{ENTER}"
                               : key == Qt::Key_Down                         ? "{DOWN}"
                               : key == Qt::Key_Up                           ? "{UP}"
                                                                             : nullptr;
            if (keys) {
                Ui::Guard([&] {
                    // Taking the focus away makes txtPesq hide through the FocusOut branch below;
                    // the key is then replayed to the grid. For Enter after typing "ab" that means
                    // the row found for "ab" is picked.
                    Grelha->setFocus();
                    vexSendkeys(QString::fromLatin1(keys));
                });
                return true;
            }
        } else if (type == QEvent::FocusOut) {
            Ui::Guard([&] {
                pPesquisaPainelDesligar();
                pPesquisaEsconder();
            });
        }
    } else if (watched == Grelha->horizontalHeader()->viewport() && type == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::RightButton) Ui::Guard([&] { onHeadingRelease(m->position().toPoint()); });
    }
    return QDialog::eventFilter(watched, event);
}

void frmNewList::vexSendkeys(const QString& sKey) {
    // The keys go to this window's grid, whatever window has the focus.
    int key = 0;
    if (sKey == QLatin1String("{ENTER}")) key = Qt::Key_Return;
    else if (sKey == QLatin1String("{DOWN}")) key = Qt::Key_Down;
    else if (sKey == QLatin1String("{UP}")) key = Qt::Key_Up;
    if (!key) return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(Grelha, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(Grelha, &release);
}

void frmNewList::onGridKey(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        e->accept();
        pick(Grelha->Row());
        return;
    }
    if (key == Qt::Key_Escape || key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab) return;
    const QString text = e->text();
    // "a" opens the search; an arrow key has no text and Ctrl+C a control character, so both stay
    // with the grid.
    if (text.size() == 1 && text.at(0).isPrint()) {
        e->accept();
        pPesquisaAbrir(text);
    }
}

// ---- incremental search -----------------------------------------------------------------------

void frmNewList::pPesquisaAbrir(const QString& first) {
    // The pane is the parent of txtPesq, so it must be shown first for the box to take the focus.
    StatusBarFiltroPanelActivate(true);
    txtPesq->setVisible(true);
    if (txtPesq->text() == first) pPesquisar(first);     // same text: no change notice, search anyway
    else txtPesq->setText(first);
    txtPesq->setCursorPosition(int(txtPesq->text().size()));
    txtPesq->setFocus();
}

void frmNewList::pPesquisar(const QString& text) {
    if (text.isEmpty()) {
        pPesquisaPainelDesligar();
        Grelha->setFocus();
        return;
    }
    // Column 0 holds no data; without a current data column the first one is searched.
    const int col = Grelha->Col() >= 1 ? Grelha->Col() : 1;
    if (col >= Grelha->ColumnCount()) return;
    const QString key = Grelha->Columns(col).Key();
    // The upper bound makes this a prefix search: "ab" looks from "ab" to "abz", so "abacate" is
    // within it and "adega" is not.
    const QString high = text + QStringLiteral("z");
    int found = FindRowBetween(*Grelha, key, text, high, 0);
    if (m_filtros && m_filtros->HaveFilters()) {
        // Rows that the filters leave out are passed over.
        const SGFilterConditions& conditions = SGFilterConditions::of(*Grelha);
        while (found >= 0 && conditions.RowFilteredOut(found)) {
            // Each round starts one row below the last hit: if row 3 is filtered out, the search
            // goes on from 4. It ends with a row that is shown or with -1.
            const int s = found + 1;
            found = s > Grelha->RowCount() ? -1 : FindRowBetween(*Grelha, key, text, high, s);
        }
    }
    if (found < 0) return;
    Grelha->setRow(found);
    Grelha->BringIntoView(found, col);
}

void frmNewList::pPesquisaFechar() {
    txtPesq->hide();
    // Clearing a filled box runs pPesquisar with an empty text, which turns the pane off and
    // focuses the grid. An already empty box sends no notice, so the pane is turned off below as
    // well.
    txtPesq->setText(QString());
    pPesquisaPainelDesligar();
}

// Keeps the text, so the next search may open with the same letter still in the box;
// pPesquisaAbrir provides for that.
void frmNewList::pPesquisaEsconder() { txtPesq->hide(); }

void frmNewList::pPesquisaPainelDesligar() { StatusBarFiltroPanelActivate(false); }

// ---- status bar -------------------------------------------------------------------------------

void frmNewList::StatusBarInitialize() {
    sourced("StatusBarInitialize", [&] {
        StatusBar->setVisible(true);
        auto label = [this](int id, int width) {
            auto* l = new QLabel(StatusBar);
            l->setObjectName(QStringLiteral("Pane%1").arg(id));
            if (width > 0) l->setMinimumWidth(width);
            StatusBar->addWidget(l);
            m_panes.insert(id, l);
        };
        label(PaneRegistos, 0);
        label(PaneColuna, 100);
        auto* host = new QWidget(StatusBar);
        host->setObjectName(QStringLiteral("Pane%1").arg(PanePesquisa));
        auto* layout = new QHBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        txtPesq->setParent(host);
        layout->addWidget(txtPesq);
        host->setFixedWidth(100);
        StatusBar->addWidget(host);
        host->hide();
        m_panes.insert(PanePesquisa, host);
        label(PaneVazio, 0);
    });
}

void frmNewList::StatusBarFiltroPanelActivate(bool b) {
    sourced("StatusBarFiltroPanelActivate", [&] {
        if (QWidget* pane = m_panes.value(PanePesquisa)) {
            pane->setVisible(b);
            pane->setEnabled(b);
        }
    });
}

void frmNewList::StatusBarRefreshPanels(long registos, const QString& coluna, const QString& pesquisa) {
    sourced("StatusBarRefreshPanels", [&] {
        if (auto* l = qobject_cast<QLabel*>(m_panes.value(PaneRegistos)))
            l->setText(QString::number(registos) + QStringLiteral(" registos extraidos"));
        if (auto* l = qobject_cast<QLabel*>(m_panes.value(PaneColuna))) l->setText(coluna);
        // Setting a different text is not passive: textChanged runs pPesquisar, so passing an
        // empty one while "ab" is in the box ends the search and moves the focus to the grid.
        if (txtPesq->text() != pesquisa) txtPesq->setText(pesquisa);
    });
}

QString frmNewList::PaneText(int pane) const {
    if (auto* l = qobject_cast<QLabel*>(m_panes.value(pane))) return l->text();
    // The search pane is a plain container and not a label, so its text comes from the box; an
    // unknown pane gives an empty string.
    return pane == PanePesquisa ? txtPesq->text() : QString();
}

bool frmNewList::PaneVisible(int pane) const {
    const QWidget* w = m_panes.value(pane);
    // Tests the pane's own state: isVisible() would be false for every pane while the window is
    // not shown.
    return w && !w->isHidden();
}

bool frmNewList::PaneEnabled(int pane) const {
    const QWidget* w = m_panes.value(pane);
    return w && w->isEnabled();
}

// ---- column filters ---------------------------------------------------------------------------

crmVwLstXRptFiltros& frmNewList::filtros() const {
    // Raises in place of handing out a reference to nothing; the boxed callers turn that into a
    // message.
    if (!m_filtros) VBA::Raise(VBA::errObjectVariableNotSet, kSource);
    return *m_filtros;
}

void frmNewList::onHeadingRelease(const QPoint& pos) {
    // Editing is off while the heading is dealt with, and both ways out restore the former
    // setting. The menu does not block, so the setting is back before the user chooses.
    const bool allowEdit = Grelha->AllowEdit();
    Grelha->setAllowEdit(false);
    try {
        const int section = Grelha->horizontalHeader()->logicalIndexAt(pos);
        if (section >= 0) {
            // The header counts sections from 0 and the grid's data columns from 1.
            const SGColumn column = Grelha->Columns(section + 1);
            pFrmMenuPopUpHeaderDisplay(column.Caption(), column.Key());
        }
    } catch (...) {
        Grelha->setAllowEdit(allowEdit);
        throw;
    }
    Grelha->setAllowEdit(allowEdit);
}

void frmNewList::pFrmMenuPopUpHeaderDisplay(const QString& sColCaption, const VBA::Variant& vColKey) {
    raise();
    activateWindow();
    if (m_popup) m_popup->deleteLater();
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("ViewPopup"));
    const QString key = VBA::DisplayText(vColKey);
    // Adds one entry. The key can be captured by reference because command is called only within
    // this function; the slot below copies id and key, as it runs later.
    auto command = [this, &key](QMenu* menu, int id, const QString& caption, bool enabled, bool group) {
        if (group && !menu->isEmpty()) menu->addSeparator();
        QAction* a = menu->addAction(caption);
        a->setData(id);
        a->setEnabled(enabled);
        if (id != ID_DESACTIVAR_TODOS) a->setProperty("parameter", key);
        // The command runs once the popup has closed.
        connect(a, &QAction::triggered, this, [this, id, key] {
            QMetaObject::invokeMethod(this, [this, id, key] { Ui::Guard([&] { CommandBarsExecute(id, key); }); },
                                      Qt::QueuedConnection);
        });
        return a;
    };
    command(m_popup, ID_DESACTIVAR_TODOS, QStringLiteral("&Desactivar todos os filtros"), filtros().HaveFilters(), true);
    command(m_popup, ID_DESACTIVAR_FILTRO, QStringLiteral("&Desactivar filtros de ") + sColCaption,
            !key.isEmpty() && filtros().HaveFilter(key), false);
    QMenu* sub = m_popup->addMenu(QStringLiteral("&Filtrar ") + sColCaption);
    sub->menuAction()->setData(int(ID_FILTRAR));
    command(sub, ID_FILTRO_IGUAL, QStringLiteral("&É igual a ..."), true, true);
    command(sub, ID_FILTRO_DIFERENTE, QStringLiteral("É &diferente de ..."), true, false);
    command(sub, ID_FILTRO_COMECA, QStringLiteral("&Começa com ..."), true, true);
    command(sub, ID_FILTRO_TERMINA, QStringLiteral("&Termina com ..."), true, false);
    command(sub, ID_FILTRO_CONTEM, QStringLiteral("&Contém ..."), true, true);
    command(sub, ID_FILTRO_NAOCONTEM, QStringLiteral("&Não contém ..."), true, false);
    connect(m_popup, &QMenu::aboutToShow, this, [this] { Ui::Guard([&] { StatusBarFiltroPanelActivate(false); }); });
    // Returns at once, which is why the menu is held in m_popup and not on the stack.
    m_popup->popup(QCursor::pos());
}

void frmNewList::CommandBarsExecute(int id, const QString& parameter) {
    // The tokens must match those of GetTokens, since the editor finds its row by them. The menu
    // offers six operations as a start; the user can change to another in the editor.
    switch (id) {
    case ID_DESACTIVAR_FILTRO: pFiltrosReset(parameter); break;
    case ID_FILTRO_IGUAL: pFiltrosSet(parameter, QStringLiteral("EQU")); break;
    case ID_FILTRO_DIFERENTE: pFiltrosSet(parameter, QStringLiteral("NOEQU")); break;
    case ID_FILTRO_COMECA: pFiltrosSet(parameter, QStringLiteral("COMECA")); break;
    case ID_FILTRO_TERMINA: pFiltrosSet(parameter, QStringLiteral("TERMINA")); break;
    case ID_FILTRO_CONTEM: pFiltrosSet(parameter, QStringLiteral("CONTEM")); break;
    case ID_FILTRO_NAOCONTEM: pFiltrosSet(parameter, QStringLiteral("NOCONTEM")); break;
    case ID_DESACTIVAR_TODOS: pFiltrosResetAll(); break;
    default: break;
    }
}

void frmNewList::pFiltrosInitialize() {
    boxed("pFiltrosInitialize", [&] {
        // Destroying the old object takes its conditions off the grid. An open editor shares
        // ownership, and the object then lasts until that editor is gone.
        m_filtros.reset();
        auto f = std::make_shared<crmVwLstXRptFiltros>();
        m_filtros = f;
        f->DynamicGridSet(Grelha);
        SetImageList(*Grelha, ImageList1);
    });
}

void frmNewList::pFiltrosTerminate() {
    boxed("pFiltrosTerminate", [&] { m_filtros.reset(); });
}

void frmNewList::pFiltrosSet(const QString& sColKey, const QString& sOperacao) {
    boxed("pFiltrosSet", [&] {
        auto editor = std::make_unique<frmEditFiltros>(this);
        editor->setFiltros(m_filtros);
        editor->setParentForm(this);
        editor->setOperacao(sOperacao);
        editor->setColuna(sColKey);
        // The present filter value is offered for change, while the operation is the one chosen in
        // the menu.
        editor->setFiltro(filtros().GetFilter(sColKey));
        editor->Editar();
        // A cancel, which includes an editor that failed to open, leaves the filter as it was.
        if (!editor->Cancelou())
            filtros().DynamicGridSetFilter(sColKey, editor->Filtro(), editor->Operacao(), editor->DiferenciarCase());
        editor.reset();
        StatusBarRefreshPanels(Grelha->RowCount(), sColKey, QString());
    });
}

void frmNewList::pFiltrosReset(const QString& sColKey) {
    boxed("pFiltrosReset", [&] { filtros().DynamicGridResetFilter(sColKey); });
}

void frmNewList::pFiltrosResetAll() {
    boxed("pFiltrosResetAll", [&] { filtros().DynamicGridResetAllFilter(); });
}

// ---- toolbar, exports and preview -------------------------------------------------------------

void frmNewList::ToolBarButtonClick(const QString& key) {
    if (key == QLatin1String("excel")) ExportarExcel();
    else if (key == QLatin1String("html")) ExportarHTML();
    else if (key == QLatin1String("print")) Imprimir();
    else if (key == QLatin1String("Sair")) leave();
}

void frmNewList::VisualizadorToolClick(int tool) {
    // m_toolVoltar stays negative until the tool is added. The viewer's return button runs the
    // same routine as the print button.
    if (tool >= 0 && tool == m_toolVoltar) Imprimir();
}

QString frmNewList::EscolheFicheiro(const QString& Extensao) { return vex_listas::EscolheFicheiro(Extensao, true); }

void frmNewList::ExportarExcel() {
    try {
        // An .xls sheet holds 65536 rows; the bound leaves room for the heading row.
        if (Grelha->RowCount() > 65534) {
            Ui::MsgBox(QStringLiteral("Não é possivel exportar para excel grelhas com mais de 65534 linhas!"),
                       Ui::vbInformation, QString());
            return;
        }
        const QString path = EscolheFicheiro(QStringLiteral("Ficheiros de excel (*.xls)|*.xls"));
        if (path.isEmpty()) return;
        ExportToFile(*Grelha, path, sgExportExcel, sgExportHeadings | sgExportColumnWidths);
        // Opened with its program in a window the user sees, as the HTML file is.
        Ui::Services::shell().open(path);
    } catch (const VBA::Error& e) {
        Ui::MsgBox(QStringLiteral("Não foi possivel executar a exportação para Excel !\r\nErro: ") +
                       QString::number(e.Number()) + QStringLiteral("\r\n") + e.Description(),
                   Ui::vbCritical, QString());
    }
}

void frmNewList::ExportarHTML() {
    vex_listas::ExportarHTML(*Grelha, [this](const QString& filter) { return EscolheFicheiro(filter); });
}

void frmNewList::Imprimir() {
    vex_listas::Imprimir(*Grelha, *Visualizador, m_ctlActivo);
    actForm();
    pPesquisaFechar();
    // An inactive window is left alone; changeEvent sets the focus when it becomes active.
    if (isActiveWindow()) m_ctlActivo->setFocus();
}

} // namespace vex_listas
