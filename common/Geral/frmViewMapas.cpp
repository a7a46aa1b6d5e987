/*
 * Shows a recordset in one grid that fills a modal dialog. MostraModelos drives the rest: it
 * formats the grid, binds the rows, centres the window and blocks in exec until the window is
 * hidden. An event filter on the whole application watches for Escape while exec runs, and is
 * taken off again afterwards.
 */
#include "frmViewMapas.h"
#include "Placement.h"
#include "SGGrid.h"
#include "Twips.h"
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace vex_geral {

frmViewMapas::frmViewMapas(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmViewMapas"));
    setWindowTitle(QStringLiteral("Modelos dos Mapas"));
    // Fixed dialog border, no minimise or maximise button, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(Ui::twipsToPx(7455), Ui::twipsToPx(4590));
    grdMapas = new DDSharpGridOLEDB2::SGGrid(this);
    grdMapas->setObjectName(QStringLiteral("grdMapas"));
    grdMapas->setGeometry(rect());
}

// Covers destruction while exec is still running. Qt ignores the call when the filter is not
// installed.
frmViewMapas::~frmViewMapas() { qApp->removeEventFilter(this); }

void frmViewMapas::MostraModelos(const ADODB::RecordsetPtr& rs) {
    FormataGrelha();
    CarregaGrelha(rs);
    // Centred on the owner, or on the screen when there is none.
    const QRect over = parentWidget() ? parentWidget()->window()->frameGeometry()
                       : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect();
    Ui::CentreOver(*this, over);
    // The window sees the keys before its controls.
    qApp->installEventFilter(this);
    // Hiding a QDialog ends its exec loop, which is how the hide() in eventFilter brings control
    // back here.
    exec();
    qApp->removeEventFilter(this);
}

void frmViewMapas::FormataGrelha() {
    QFont normal(QStringLiteral("Verdana"));
    normal.setPointSizeF(8);
    grdMapas->setFont(normal);
    QFont heading(QStringLiteral("Segoe UI"));
    heading.setPointSizeF(9);
    grdMapas->setHeadingFont(heading);
}

void frmViewMapas::CarregaGrelha(const ADODB::RecordsetPtr& rs) {
    // Painting is held until the widths and hidden columns are set, so the unformatted grid is not
    // drawn first.
    grdMapas->setUpdatesEnabled(false);
    grdMapas->setDataSource(rs);
    struct Coluna { const char* key; int width; const char* caption; bool shown; bool editable; };
    static const Coluna colunas[] = {
        {"Aplic", 1400, nullptr, false, false},
        {"Mapa", 900, nullptr, false, false},
        {"NomeMapa", 4000, "Mapa", true, false},
        {"ModeloMapa", 1500, "Modelo", true, true},
    };
    for (const Coluna& c : colunas) {
        DDSharpGridOLEDB2::SGColumn col = grdMapas->Columns(QString::fromLatin1(c.key));
        col.setWidth(c.width);
        // A null caption means the column's own caption is left alone; both such columns are
        // hidden.
        if (c.caption) col.setCaption(QString::fromUtf8(c.caption));
        col.setHidden(!c.shown);
        col.setEditable(c.editable);
    }
    grdMapas->setUpdatesEnabled(true);
}

void frmViewMapas::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // grdMapas is null until the constructor creates it, after its resize call.
    if (grdMapas) grdMapas->setGeometry(rect());
}

bool frmViewMapas::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The filter receives the events of every object in the application, including ones that
        // are not widgets, for which the cast gives null. isAncestorOf limits the reaction to
        // controls inside this window.
        if (w && (w == this || isAncestorOf(w))) hide();
    }
    // The key is not consumed, so the control that was to receive it still does.
    return false;
}

} // namespace vex_geral
