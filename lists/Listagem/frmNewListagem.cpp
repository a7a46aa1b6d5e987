/*
 * Turns a query, or a recordset the client holds, into a grid and then into printed pages shown in
 * a preview. MotorBD, Questao, Form_Pai and OrPagina have to be filled first and the caption set
 * next, since loading reads the connection and the handle, and the page layout reads the caption.
 * An extraction then binds the rows, lays out pages, tools and columns, and Mostrar swaps the grid
 * for the preview. Grid and preview share one area, and m_ctlActivo says which of them is in use.
 * Closing a shown window deletes it, and the destructor lets go of the rows in order.
 */
#include "frmNewListagem.h"
#include "Placement.h"
#include "HoldingAdoObjects.h"
#include "GridExport.h"
#include "GridPrint.h"
#include "Imagens.h"
#include "JanelaGrelha.h"
#include "PageViewer.h"
#include "Services.h"
#include "Twips.h"
#include "Win32.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace vex_listagem {

using namespace DDSharpGridOLEDB2;

namespace {

// At 96 dots per inch a pixel is 15 twips, so this is a window of 514 by 387 pixels, before Load
// adds the caption strip.
constexpr int kInnerWidth = 7710;        // twips, as designed
constexpr int kInnerHeight = 5805;
constexpr int kMinimumSize = 4000;       // twips, both ways
// Memo fields report sizes of a billion characters: their columns are as wide as this many.
constexpr long kMaxWidthLetters = 255;
const QString kFormSource = QStringLiteral("vex_listagem");

} // namespace

frmNewListagem::frmNewListagem(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmNewListagem"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(213, 222, 242));
    setPalette(pal);
    setMinimumSize(Ui::twipsToPx(kMinimumSize), Ui::twipsToPx(kMinimumSize));

    barraTitulo = new QWidget(this);
    barraTitulo->setObjectName(QStringLiteral("barraTitulo"));
    barraTitulo->setAutoFillBackground(true);
    QPalette bar = barraTitulo->palette();
    bar.setColor(QPalette::Window, bar.color(QPalette::Highlight));
    bar.setColor(QPalette::WindowText, bar.color(QPalette::HighlightedText));
    barraTitulo->setPalette(bar);
    auto* barLayout = new QHBoxLayout(barraTitulo);
    barLayout->setContentsMargins(6, 2, 2, 2);
    lblTitulo = new QLabel(barraTitulo);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    QFont bold = lblTitulo->font();
    bold.setBold(true);
    lblTitulo->setFont(bold);
    barLayout->addWidget(lblTitulo, 1);
    cmdFechar = new QToolButton(barraTitulo);
    cmdFechar->setObjectName(QStringLiteral("cmdFechar"));
    cmdFechar->setText(QStringLiteral("X"));
    cmdFechar->setToolTip(QStringLiteral("Fechar"));
    cmdFechar->setAutoRaise(true);
    barLayout->addWidget(cmdFechar);
    barraTitulo->hide();
    barraTitulo->installEventFilter(this);
    // The label covers most of the strip, so it is watched as well; eventFilter treats the two
    // alike as the handle for dragging.
    lblTitulo->installEventFilter(this);
    connect(cmdFechar, &QToolButton::clicked, this, [this] { close(); });

    Grelha = new SGGrid(this);
    Grelha->setObjectName(QStringLiteral("Grelha"));
    Visualizador = new Viewer::PageViewer(this);
    Visualizador->setObjectName(QStringLiteral("Visualizador"));
    Visualizador->hide();

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    Painel1 = new QLabel(StatusBar);
    Painel1->setObjectName(QStringLiteral("Painel1"));
    StatusBar->addWidget(Painel1, 1);

    picLogotipo = new QLabel(this);
    picLogotipo->setObjectName(QStringLiteral("picLogotipo"));
    picLogotipo->hide();
    // This label and the next hold the icons that ferramentas gives to the two export tools; they
    // stay hidden.
    PicExcel = new QLabel(this);
    PicExcel->setObjectName(QStringLiteral("PicExcel"));
    PicExcel->setPixmap(vex_listas::toolBarIcon(QStringLiteral("excel")).pixmap(24, 24));
    PicExcel->hide();
    picHtml = new QLabel(this);
    picHtml->setObjectName(QStringLiteral("picHtml"));
    picHtml->setPixmap(vex_listas::toolBarIcon(QStringLiteral("html")).pixmap(24, 24));
    picHtml->hide();
    // Serves as a ruler: colunas fills it with letters and reads the width it takes.
    lbTeste = new QLabel(QStringLiteral("Label1"), this);
    lbTeste->setObjectName(QStringLiteral("lbTeste"));
    lbTeste->hide();

    // The guard keeps an error of an export from leaving through Qt's signal delivery; the user
    // gets a message box and the preview stays usable.
    connect(Visualizador, &Viewer::PageViewer::toolClicked, this,
            [this](int tool) { Ui::Guard([&] { VisualizadorToolClick(tool); }); });
    resize(Ui::twipsToPx(kInnerWidth), Ui::twipsToPx(kInnerHeight));
}

// A window destroyed while still visible gets no hideEvent of this class, so the key filter is
// removed here too. The preview lets go of its pages before the grid loses its rows, and the
// recordset is closed last, when nothing shown here reads it. For a client's recordset m_rs is
// empty, which leaves that one open.
frmNewListagem::~frmNewListagem() {
    if (m_keyPreview) qApp->removeEventFilter(this);
    if (Visualizador) Visualizador->setSource(nullptr);
    Grelha->setDataSource(nullptr);
    ADODB::closeQuietly(m_rs);
}

// ---- loading ----------------------------------------------------------------------------------

void frmNewListagem::setCaption(const QString& caption) {
    // Loading comes first because it uses Form_Pai and MotorBD: values given to them after the
    // first caption no longer change the parent or the logo.
    Load();
    setWindowTitle(caption);
    lblTitulo->setText(caption);
}

void frmNewListagem::Load() {
    if (m_loaded) return;
    // Set before the work, so that the reparenting and the added height below happen once however
    // many operations call Load.
    m_loaded = true;
    // A child of the client's window; on its own (the desktop's) for a handle that names none.
    QWidget* host = Win32::WidgetOf(Form_Pai);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
    if (host) {
        setParent(host, Qt::SubWindow);
        barraTitulo->show();
        // Grows by the strip's height, so that the area left for grid and preview stays as
        // designed.
        resize(width(), height() + barraTitulo->sizeHint().height());
    }
    m_ctlActivo = Grelha;
    // Centred by the screen's size, in the parent's coordinates; inside a client window it is
    // kept within that window so that it can be seen and reached.
    QPoint at((g.width() - width()) / 2, (g.height() - height()) / 2);
    // Example: a 514 wide window on a 1920 wide screen starts at x = 703; in a host 1100 wide the
    // largest x is 1100 - 514 = 586, so it goes to 586. When the host is smaller than the window
    // the upper bound is 0, which also keeps the range valid for std::clamp.
    if (host) {
        at.setX(std::clamp(at.x(), 0, std::max(0, host->width() - width())));
        at.setY(std::clamp(at.y(), 0, std::max(0, host->height() - height())));
        move(at);
    } else {
        // The centre was worked out from the size alone; a second screen does not begin at 0,0,
        // hence its corner is added.
        Ui::PlaceOnScreen(*this, at + g.topLeft());
    }
    LerImagem();
    actForm();
}

void frmNewListagem::LerImagem() {
    // The logo is decoded from the column's bytes; any failure gives a listing without one.
    m_logo = vex_listas::LerLogotipo(MotorBD);
    m_temLogotipo = !m_logo.isNull();
    picLogotipo->setPixmap(m_temLogotipo ? QPixmap::fromImage(m_logo) : QPixmap());
    // The label takes the picture's size because paginas reads the header height from it, even
    // though the label is hidden.
    if (m_temLogotipo) picLogotipo->resize(m_logo.size());
}

// ---- extraction -------------------------------------------------------------------------------

void frmNewListagem::extracao() {
    Load();
    auto rs = ADODB::Recordset::create();
    // A static cursor knows its row count, on which preparar decides whether there are rows; a
    // forward-only one would report -1 and the listing would count as empty.
    rs->Open(Questao, MotorBD, ADODB::adOpenStatic, ADODB::adLockReadOnly, ADODB::adCmdText);
    // Kept after Open has succeeded, so a failing query leaves m_rs as it was and binds nothing.
    m_rs = rs;
    preparar(rs);
}

// Works like extracao without opening anything. The recordset is not put in m_rs, which is how the
// destructor knows to leave it open.
void frmNewListagem::rs_Extraccao(const ADODB::RecordsetPtr& rs) {
    Load();
    if (!rs) VBA::Raise(VBA::errObjectVariableNotSet, kFormSource);
    preparar(rs);
}

// Common end of both extractions. The rows are bound before colunas runs, because the grid has its
// columns from the recordset by then. Without rows the status panel keeps its text, empty in a new
// window, and the rest is still prepared.
void frmNewListagem::preparar(const ADODB::RecordsetPtr& rs) {
    const long count = rs->RecordCount();
    // A recordset that cannot tell its count (-1) counts as empty.
    ExistemLinhas = count >= 1;
    if (ExistemLinhas) Painel1->setText(QString::number(count) + QStringLiteral(" registos extraidos"));
    Grelha->setUpdatesEnabled(false);
    Grelha->setDataSource(rs);
    paginas();
    ferramentas();
    colunas(rs);
    Grelha->setUpdatesEnabled(true);
}

void frmNewListagem::paginas() {
    SGPrintSettings& ps = SGPrintSettings::of(*Grelha);
    // Margins are in twips, 20 to a point: 250 gives 12.5 points on the left, 100 gives 5 points
    // on the other sides.
    ps.MarginLeft = 250;
    ps.MarginTop = 100;
    ps.MarginRight = 100;
    ps.MarginBottom = 100;
    // The title is read from the window here, so a caption set after the extraction does not reach
    // the printed header.
    vex_listas::CabecalhoERodape(*Grelha, windowTitle(), m_temLogotipo ? m_logo : QImage(),
                                 Ui::pxToTwips(picLogotipo->height()));
    ps.Orientation = OrPagina == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
}

void frmNewListagem::ferramentas() {
    Visualizador->setToolVisible(Viewer::ToolExport, false);
    Visualizador->setToolVisible(Viewer::ToolPrinterSetup, false);
    vex_listas::TextosDoVisualizador(*Visualizador);
    // The lines above may run again for a second extraction on the same window, but addTool would
    // append the buttons twice.
    if (m_toolsAdded) return;
    m_toolsAdded = true;
    // No number is passed here, yet clicks are matched against ToolExcel and ToolHtml, so the
    // Excel tool has to be added before the Html one.
    Visualizador->addTool(QStringLiteral("Exportar &Excel"), QStringLiteral("Exportar para ficheiro excel"),
                          QIcon(PicExcel->pixmap()));
    Visualizador->addTool(QStringLiteral("Exportar &Html"), QStringLiteral("Exportar para ficheiro html"),
                          QIcon(picHtml->pixmap()));
}

// Grid column 0 has no field, hence column n shows field n - 1: the loop starts at 1 and reads
// field 0 for it.
void frmNewListagem::colunas(const ADODB::RecordsetPtr& rs) {
    // Measured in the grid's own font, otherwise the widths would not suit the text shown.
    lbTeste->setFont(Grelha->font());
    for (int n = 1; n < Grelha->ColumnCount(); ++n) {
        SGColumn column = Grelha->Columns(n);
        // As wide as the field's defined size in letters "h".
        const long letters = std::clamp(rs->Fields(n - 1)->DefinedSize(), 0L, kMaxWidthLetters);
        lbTeste->setText(QString(int(letters), QLatin1Char('h')));
        lbTeste->adjustSize();
        column.setWidth(Ui::pxToTwips(lbTeste->width()));
        // The separators follow the locale: 1500 reads 1.500,00 in Portuguese and 1,500.00 in
        // English. Other types keep the grid's format.
        if (column.DataType() == VBA::vbCurrency) column.setFormat(QStringLiteral("#,###0.00"));
        else if (column.DataType() == VBA::vbDate) column.setFormat(QStringLiteral("dd-mm-yyyy"));
    }
}

// ---- showing and layout -----------------------------------------------------------------------

void frmNewListagem::Mostrar() {
    Load();
    Imprimir();
    // Set here and not in the constructor: until it is shown the window belongs to whoever
    // prepared it, afterwards closing it is what ends it.
    setAttribute(Qt::WA_DeleteOnClose);
    show();
    raise();
}

void frmNewListagem::actForm() {
    // isHidden is asked, not isVisible: before the window is shown none of its children is
    // visible, but the active one is not hidden and has to come back below.
    const bool shown = m_ctlActivo && !m_ctlActivo->isHidden();
    if (m_ctlActivo) m_ctlActivo->hide();
    const int top = barraTitulo->isHidden() ? 0 : barraTitulo->sizeHint().height();
    barraTitulo->setGeometry(0, 0, width(), top);
    const int status = StatusBar->sizeHint().height();
    StatusBar->setGeometry(0, height() - status, width(), status);
    // With a height of 400, a strip of 26 and a status bar of 20 the area is 354 high. Grid and
    // preview both get it, so switching between them needs no other layout.
    const QRect area(0, top, width(), std::max(0, height() - top - status));
    Grelha->setUpdatesEnabled(false);
    Grelha->setGeometry(area);
    Visualizador->setGeometry(area);
    Grelha->setUpdatesEnabled(true);
    if (m_ctlActivo && shown) m_ctlActivo->show();
}

void frmNewListagem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The minimum size holds also where the window system ignores it.
    const int least = Ui::twipsToPx(kMinimumSize);
    if (width() < least || height() < least) {
        // The corrected size brings a resize event of its own, and that one does the layout. With
        // a least size of 266, a window of 100 by 500 becomes 266 by 500.
        resize(std::max(width(), least), std::max(height(), least));
        return;
    }
    actForm();
}

void frmNewListagem::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    actForm();
    // The window sees every key before its controls (Esc closes it wherever the focus is).
    if (!m_keyPreview) {
        // Installed on the application, so it sees the events of all its widgets; the flag tells
        // hideEvent and the destructor that there is a filter to remove.
        qApp->installEventFilter(this);
        m_keyPreview = true;
    }
    if (m_ctlActivo) m_ctlActivo->setFocus();
}

void frmNewListagem::hideEvent(QHideEvent* event) {
    // Without this a hidden window would go on looking at every event of the application. Showing
    // it again installs the filter anew.
    if (m_keyPreview) {
        qApp->removeEventFilter(this);
        m_keyPreview = false;
    }
    QWidget::hideEvent(event);
}

bool frmNewListagem::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The filter also sees keys meant for the client's other windows. isAncestorOf stays
        // within one window, so Esc in a separate dialog is left to that dialog.
        if (w && (w == this || isAncestorOf(w)) && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Closing is queued because the key is still being delivered to one of the window's
            // parts; it happens once control is back in the event loop.
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
            return true;
        }
    }
    // While the window is shown, events of the strip and label come by twice, through the
    // application and through their own filter. Repeating is harmless: the same global position
    // gives the same offset and the same place.
    if (watched == barraTitulo || watched == lblTitulo) arrastar(event);
    return QWidget::eventFilter(watched, event);
}

// The caption strip moves the window inside the client's window.
void frmNewListagem::arrastar(QEvent* event) {
    // The type is tested before the cast, since the filter passes on every kind of event and most
    // are no QMouseEvent.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove) return;
    const auto* m = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
        // Mixes global and parent coordinates on purpose, so the host's origin cancels out. Window
        // at 10,10, pressed at global 215,115: the offset is 205,105; a move to 255,145 then gives
        // 50,40.
        m_dragFrom = m->globalPosition().toPoint() - pos();
    } else if (event->type() == QEvent::MouseMove && (m->buttons() & Qt::LeftButton) && parentWidget()) {
        QPoint to = m->globalPosition().toPoint() - m_dragFrom;
        const QWidget* host = parentWidget();
        to.setX(std::clamp(to.x(), 0, std::max(0, host->width() - width())));
        to.setY(std::clamp(to.y(), 0, std::max(0, host->height() - height())));
        move(to);
    }
}

// ---- preview tools, exports -------------------------------------------------------------------

void frmNewListagem::VisualizadorToolClick(int tool) {
    // Numbers of the preview's own tools match neither case and are ignored.
    if (tool == ToolExcel) ExportarExcel();
    else if (tool == ToolHtml) ExportarHTML();
}

// The open form of the file dialog, as the listing has always asked.
QString frmNewListagem::EscolheFicheiro(const QString& Extensao) { return vex_listas::EscolheFicheiro(Extensao, false); }

void frmNewListagem::ExportarExcel() {
    const QString path = EscolheFicheiro(QStringLiteral("Ficheiros de excel (*.xls)|*.xls"));
    // An empty path means the dialog was cancelled. Below, the file is opened after the export has
    // returned, so a failed export opens nothing.
    if (path.isEmpty()) return;
    ExportToFile(*Grelha, path, sgExportExcel, sgExportHeadings | sgExportColumnWidths);
    Ui::Services::shell().open(path);
}

void frmNewListagem::ExportarHTML() {
    vex_listas::ExportarHTML(*Grelha, [this](const QString& filter) { return EscolheFicheiro(filter); });
}

void frmNewListagem::Imprimir() {
    vex_listas::Imprimir(*Grelha, *Visualizador, m_ctlActivo);
    // The switch has made the preview the active control; laying out again fits it to the area
    // between strip and status bar.
    actForm();
}

} // namespace vex_listagem
