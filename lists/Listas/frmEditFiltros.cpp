/*
 * Runs the modal dialog in which the user edits one column's filter. The caller sets the column,
 * value, operation and filter object, then calls Editar, which loads the controls and blocks until
 * the window hides. The confirm handler copies the controls back into the members, so the caller
 * reads Cancelou first and then the results. The rows of the operation box and m_tokens run in
 * parallel, and an index into one is used in the other.
 */
#include "frmEditFiltros.h"
#include "FitText.h"
#include "Services.h"
#include "Twips.h"
#include "crmVwLstXRptFiltros.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vex_listas {

namespace {
void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Ui::twipsToPx(left), Ui::twipsToPx(top), Ui::twipsToPx(width), Ui::twipsToPx(height));
}
} // namespace

frmEditFiltros::frmEditFiltros(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmEditFiltros"));
    setWindowTitle(QStringLiteral("Editar filtros"));
    setFixedSize(Ui::twipsToPx(9855), Ui::twipsToPx(2310));

    lblNumAssit = new QLabel(QStringLiteral("Mostrar as linhas em que a coluna:"), this);
    place(lblNumAssit, 225, 180, 3030, 255);
    GroupBox1 = new QFrame(this);
    GroupBox1->setFrameShape(QFrame::HLine);
    GroupBox1->setFrameShadow(QFrame::Sunken);
    place(GroupBox1, 465, 660, 9300, 45);
    lblColuna = new QLabel(QStringLiteral("Nome da coluna"), this);
    place(lblColuna, 465, 555, 1170, 195);
    cbxOperacoes = new QComboBox(this);
    place(cbxOperacoes, 465, 915, 1920, 315);
    txtFiltro = new QLineEdit(this);
    place(txtFiltro, 2520, 915, 7230, 315);
    chkBxMaiusculas = new QCheckBox(QStringLiteral("Diferenciar maiusculas de minusculas"), this);
    place(chkBxMaiusculas, 465, 1320, 3195, 255);
    cmdConfirmar = new QPushButton(QStringLiteral("&Confirmar"), this);
    place(cmdConfirmar, 465, 1740, 1095, 360);
    cmdCancelar = new QPushButton(QStringLiteral("C&ancelar"), this);
    place(cmdCancelar, 1605, 1740, 1095, 360);

    const QList<QWidget*> order{lblNumAssit, GroupBox1, lblColuna, cbxOperacoes, txtFiltro,
                                chkBxMaiusculas, cmdConfirmar, cmdCancelar};
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
    // QDialog would otherwise make a button the default for Enter, a key that moves the focus
    // here.
    for (auto* b : {cmdConfirmar, cmdCancelar}) { b->setAutoDefault(false); b->setDefault(false); }
    // The editor sees the keys before its controls (Enter moves on to the next control).
    for (QWidget* w : order) w->installEventFilter(this);

    connect(cmdConfirmar, &QPushButton::clicked, this, &frmEditFiltros::cmdConfirmar_Click);
    connect(cmdCancelar, &QPushButton::clicked, this, &frmEditFiltros::cmdCancelar_Click);
    Ui::KeepTextsFitted(this);
}

frmEditFiltros::~frmEditFiltros() = default;

void frmEditFiltros::Editar() {
    try {
        lblColuna->setText(m_coluna + QStringLiteral("  "));
        lblColuna->adjustSize();
        txtFiltro->setText(m_filtro);
        // The line starts just right of the column name and keeps its right end.
        const int right = GroupBox1->geometry().right();
        const int left = lblColuna->x() + lblColuna->width() + Ui::twipsToPx(10);
        // QRect::right() is x + width - 1, hence the + 1: with right 650 and left 120 the width is
        // 531 and the end stays at 650.
        GroupBox1->setGeometry(left, GroupBox1->y(), right - left + 1, GroupBox1->height());
        if (!m_filtros) VBA::Raise(VBA::errObjectVariableNotSet, QStringLiteral("Editar"));
        QStringList descriptions;
        m_filtros->GetTokens(m_tokens, descriptions);
        cbxOperacoes->clear();
        cbxOperacoes->addItems(descriptions);
        // A token that is not in the list gives -1, which leaves the box without a selection;
        // confirming then stores an empty operation.
        cbxOperacoes->setCurrentIndex(int(m_tokens.indexOf(m_operacao)));
    } catch (const VBA::Error& e) {
        Ui::MsgBox(e.Description(), Ui::vbExclamation, e.Source());
        m_cancelou = true;     // an editor that could not be shown confirms nothing
        return;
    }
    // Passing the flags keeps the dialog a window; setParent with the parent alone would turn it
    // into a child widget.
    if (m_parentForm && parentWidget() != m_parentForm) setParent(m_parentForm, windowFlags());
    setWindowModality(Qt::WindowModal);
    exec();
}

void frmEditFiltros::cmdConfirmar_Click() {
    m_cancelou = false;
    const int i = cbxOperacoes->currentIndex();
    m_operacao = i >= 0 && i < m_tokens.size() ? m_tokens.at(i) : QString();
    m_diferenciarCase = chkBxMaiusculas->isChecked();
    m_filtro = txtFiltro->text();
    // Hiding ends exec() in Editar; the object lives on for its caller to read.
    hide();
}

void frmEditFiltros::cmdCancelar_Click() {
    m_cancelou = true;
    hide();
}

// Esc reaches a dialog through reject(), so it leaves by the same way as the button.
void frmEditFiltros::reject() { cmdCancelar_Click(); }

void frmEditFiltros::closeEvent(QCloseEvent* event) {
    m_cancelou = true;
    QDialog::closeEvent(event);
}

bool frmEditFiltros::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Follows the tab order set in the constructor. The event ends here, so Enter on a
            // button moves on too and does not click it.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vex_listas
