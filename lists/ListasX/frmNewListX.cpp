/*
 * Shows the rows of a query in a grid on a modal dialog and keeps the row that was picked.
 * extracao opens the recordset and binds it to the grid, then Mostrar blocks in exec until pick or
 * leave fills Chave and hides the dialog. MotorBD and Questao must be set before extracao, and
 * Chave and Buffer are read after Mostrar returns.
 */
#include "frmNewListX.h"
#include "HoldingAdoObjects.h"
#include "FitText.h"
#include "Placement.h"
#include "Services.h"
#include "Twips.h"
#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>

namespace vex_listasX {

using namespace DDSharpGridOLEDB2;

namespace {

constexpr int kInnerWidth = 6585;      // twips, as designed
constexpr int kInnerHeight = 5265;
// Below this the frames' margins leave no room for the grid.
constexpr int kMinimumWidth = 3000;
constexpr int kMinimumHeight = 2000;
constexpr int kFrameLeft = 1000;       // the frames start right of the sign
constexpr int kSignLeft = 120;
constexpr int kSignTop = 120;
constexpr int kSignPoints = 72;

const QString kFormTeclaEsc = QStringLiteral("teclaESC");
// The magnifying glass: the letter "L" of the symbol font the list was drawn with.
const QString kSign = QString::fromUcs4(U"\U0001F50D");

QRect twipsRect(int left, int top, int width, int height) {
    // Sizes reckoned by subtraction can fall below zero, so they are held at 0.
    return QRect(Ui::twipsToPx(left), Ui::twipsToPx(top), std::max(0, Ui::twipsToPx(width)),
                 std::max(0, Ui::twipsToPx(height)));
}

// The sign in a font that has its glyph, at the designed size or as much less as keeps it
// within the strip left of the frames.
QFont signFont(const QSize& room) {
    QFont f(QStringLiteral("Symbola"));
    // Tries 72, 70, 68 points and so on; if nothing fits, the last size tried, 10, stays.
    for (int pt = kSignPoints; pt > 8; pt -= 2) {
        f.setPointSize(pt);
        const QFontMetrics fm(f);
        if (fm.horizontalAdvance(kSign) <= room.width() && fm.height() <= room.height()) break;
    }
    return f;
}

} // namespace

frmNewList::frmNewList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewList"));
    // Sizable, with a caption but no control box: a pick or Esc ends it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(pal);
    setMinimumSize(Ui::twipsToPx(kMinimumWidth), Ui::twipsToPx(kMinimumHeight));
    resize(Ui::twipsToPx(kInnerWidth), Ui::twipsToPx(kInnerHeight));

    Simbolo = new QLabel(kSign, this);
    Simbolo->setObjectName(QStringLiteral("Simbolo"));
    Simbolo->setAlignment(Qt::AlignCenter);
    Simbolo->setAttribute(Qt::WA_TranslucentBackground);
    // A square of 1000 - 120 - 60 = 820 twips, which ends 60 twips short of the frames.
    const QRect sign = twipsRect(kSignLeft, kSignTop, kFrameLeft - kSignLeft - 60, kFrameLeft - kSignLeft - 60);
    Simbolo->setFont(signFont(sign.size()));
    Simbolo->setGeometry(sign);

    fundo = new QFrame(this);
    fundo->setObjectName(QStringLiteral("fundo"));
    // A child widget paints its Window colour only with this switched on, so both frames need it.
    fundo->setAutoFillBackground(true);
    QPalette face = fundo->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    fundo->setPalette(face);

    fundo_input = new QFrame(fundo);
    fundo_input->setObjectName(QStringLiteral("fundo_input"));
    fundo_input->setAutoFillBackground(true);
    QPalette white = fundo_input->palette();
    white.setColor(QPalette::Window, Qt::white);
    fundo_input->setPalette(white);

    Grelha = new SGGrid(fundo_input);
    Grelha->setObjectName(QStringLiteral("Grelha"));

    connect(Grelha, &SGGrid::RowActivated, this, [this](int row) { Ui::Guard([&] { pick(row); }); });
    // The cell reported by the signal is not used: the grid's current row is picked.
    connect(Grelha, &SGGrid::CellDoubleClicked, this, [this](int, int) { Ui::Guard([&] { pick(Grelha->Row()); }); });
    // The window sees every key before its controls.
    qApp->installEventFilter(this);
    Ui::KeepTextsFitted(this);
}

frmNewList::~frmNewList() {
    qApp->removeEventFilter(this);
    Buffer.clear();
    // The grid lets go of the recordset before it is closed, so it is not left bound to a closed
    // one.
    Grelha->setDataSource(nullptr);
    ADODB::closeQuietly(m_rs);
}

void frmNewList::setCaption(const QString& caption) {
    Load();
    setWindowTitle(caption);
}

// Runs once, from whichever of setCaption, extracao and Mostrar comes first. A list shown again
// after a blank key is therefore not centred again.
void frmNewList::Load() {
    if (m_loaded) return;
    m_loaded = true;
    Ui::CentreOnScreen(*this);
}

void frmNewList::extracao() {
    Load();
    m_rs = ADODB::Recordset::create();
    m_rs->Open(Questao, MotorBD, ADODB::adOpenStatic, ADODB::adLockReadOnly, ADODB::adCmdText);
    // A static cursor knows its number of rows; a forward-only one would report -1 and the list
    // would pass for empty.
    ExistemLinhas = m_rs->RecordCount() > 0;
    Grelha->setDataSource(m_rs);
    // Column 0 is not a field: fields run from 1 to ColumnCount() - 1, so three fields give a
    // count of 4.
    for (int n = 1; n < Grelha->ColumnCount(); ++n) {
        SGColumn column = Grelha->Columns(n);
        if (column.DataType() == VBA::vbCurrency) column.setFormat(QStringLiteral("#,###0.00"));
        else if (column.DataType() == VBA::vbDate) column.setFormat(QStringLiteral("dd-mm-yyyy"));
    }
    if (ExistemLinhas) Grelha->setRow(0);
}

void frmNewList::Mostrar() {
    Load();
    if (ExistemLinhas && Grelha->Row() < 0) Grelha->setRow(0);
    exec();
}

void frmNewList::actForm() {
    const int w = Ui::pxToTwips(width());
    const int h = Ui::pxToTwips(height());
    Simbolo->move(Ui::twipsToPx(kSignLeft), Ui::twipsToPx(kSignTop));
    Grelha->hide();
    fundo->hide();
    fundo_input->hide();
    // At the designed 6585 by 5265 twips this is 5485 by 5025, which leaves 100 free on the right
    // and 120 below.
    const QRect outer = twipsRect(kFrameLeft, 120, w - 1100, h - 240);
    fundo->setGeometry(outer);
    // Each frame inside the one before it, 100 twips in on every side.
    const int in = Ui::twipsToPx(100);
    const QRect inner(in, in, std::max(0, outer.width() - 2 * in), std::max(0, outer.height() - 2 * in));
    fundo_input->setGeometry(inner);
    Grelha->setUpdatesEnabled(false);
    Grelha->setGeometry(in, in, std::max(0, inner.width() - 2 * in), std::max(0, inner.height() - 2 * in));
    Grelha->setUpdatesEnabled(true);
    Grelha->show();
    fundo->show();
    fundo_input->show();
}

// No layout manages the frames, so each resize has to place them. The constructor calls resize
// before they exist, which works because Qt holds back the event of a hidden window until it is
// shown.
void frmNewList::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    actForm();
}

void frmNewList::pick(int row) {
    // Only an ordinary data row counts.
    if (row < 0 || row >= Grelha->RowCount()) return;
    Chave = Grelha->CellText(row, 1);
    const int fields = Grelha->ColumnCount() - 1;
    QStringList buffer{QString()};
    for (int k = 1; k <= fields; ++k) buffer << Grelha->CellText(row, k);
    Buffer = buffer;
    // Hiding a dialog ends its exec, so Chave and Buffer have to be filled before this.
    hide();
}

void frmNewList::leave() {
    Chave = kFormTeclaEsc;
    hide();
}

// QDialog also comes here when the window is closed by the system. Going through leave() sets the
// Esc marker; with Chave still blank, Listas::mostrar would show the list again.
void frmNewList::reject() { leave(); }

bool frmNewList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The filter sits on the application and sees the keys of other windows too, so only an
        // Esc meant for this window counts. Returning true keeps the key from being handled a
        // second time.
        if (w && w->window() == this && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            leave();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vex_listasX
