/*
 * Builds a fixed-size progress window and paints its decoration beside the controls. Small helpers
 * create the bars, frames and bold labels with a shared look, and the constructor places them from
 * top to bottom. Both bars start at 0 and nothing here moves them afterwards.
 */
#include "frmProgresso.h"
#include "FitText.h"
#include "FormSupport.h"
#include "Twips.h"
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>

namespace vexCom {

using detail::twips;
using detail::verdana;

namespace {

constexpr int kWidth = 6960, kHeight = 4680;     // client area, twips
// Computed when the module loads, possibly before a QApplication exists, so twips must not depend
// on one. The square ends at 120 + 1095 = 1215 twips, left of the controls at 1380 and above the
// list at 2700, so no child covers it.
const QRect kPicture = twips(120, 120, 1095, 1095);

// The position is relative to the group box passed as parent, so both bars can use the same one.
// 120 + 5280 = 5400 leaves a margin of 120 in the frame's width of 5520.
QProgressBar* bar(QWidget* parent, const char* name) {
    auto* b = new QProgressBar(parent);
    b->setObjectName(QLatin1String(name));
    b->setRange(0, 100);
    b->setValue(0);
    b->setTextVisible(false);
    b->setGeometry(twips(120, 300, 5280, 300));
    return b;
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, int top) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    g->setFont(verdana());
    g->setGeometry(twips(1380, top, 5520, 735));
    return g;
}

QLabel* boldLabel(QWidget* parent, const char* name, const QString& text, int top) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(verdana(8.25, true));
    l->setGeometry(twips(1380, top, 5520, 285));
    return l;
}

} // namespace

frmProgresso::frmProgresso(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmProgresso"));
    setWindowTitle(QStringLiteral("Transferencia de ficheiros por FTP"));
    // CustomizeWindowHint drops the default title bar buttons and only the title is asked for
    // again, so the window offers no close button while work is going on.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(Ui::twipsToPx(kWidth), Ui::twipsToPx(kHeight));

    Label1 = boldLabel(this, "Label1", QStringLiteral("Transferência de ficheiros FTP"), 180);
    descricao = boldLabel(this, "descricao", QString(), 540);
    frNF = frame(this, "frNF", QStringLiteral("Número de ficheiros a transferir"), 960);
    PbNf = bar(frNF, "PbNf");
    Frame2 = frame(this, "Frame2", QStringLiteral("Transferência"), 1800);
    pb = bar(Frame2, "pb");
    Lista = new QListWidget(this);
    Lista->setObjectName(QStringLiteral("Lista"));
    // Takes the rest of the client area: 2700 plus a height of 4680 - 2820 = 1860 ends at 4560,
    // which keeps the 120 margin at the bottom.
    Lista->setGeometry(twips(120, 2700, kWidth - 240, kHeight - 2820));

    Ui::KeepTextsFitted(this);
    // The load step: centred on the screen.
    detail::centreOnScreen(this);
}

frmProgresso::~frmProgresso() = default;

void frmProgresso::Refresh() {
    repaint();     // the children with it
}

void frmProgresso::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    QPainter painter(this);
    detail::paintDecoration(painter, kPicture);
}

} // namespace vexCom
