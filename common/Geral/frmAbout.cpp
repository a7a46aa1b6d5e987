/*
 * Builds and paints a small window of fixed size: the constructor lays out empty labels and the
 * exit button, Form_Load fills the labels, and paintEvent draws the bands that the white labels
 * lie on. Layout is in twips, turned into pixels by Ui::twipsToPx. The public texts must be set
 * before Form_Load, as later changes are not picked up.
 */
#include "frmAbout.h"
#include "Placement.h"
#include "ControlArray.h"
#include "FitText.h"
#include "OleColor.h"
#include "Twips.h"
#include "vexBotao.h"
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace vex_geral {

const QString frmAbout::RightsNotice = QStringLiteral("Veltrix - Todos os direitos reservados © ");

namespace {

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(Ui::twipsToPx(left), Ui::twipsToPx(top), Ui::twipsToPx(width), Ui::twipsToPx(height));
}

QLabel* label(QWidget* parent, const char* name, QRect where, Qt::Alignment align, bool white) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(where);
    l->setAlignment(align | Qt::AlignTop);
    l->setWordWrap(true);
    // Lets the band painted by the dialog show through behind the text.
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setAutoFillBackground(false);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, white ? Qt::white : Qt::black);
    l->setPalette(p);
    return l;
}

QFont arialBold(double points) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

// The background picture: a dark band behind the white texts at the top and at the bottom.
constexpr int kTopBand = 1815;      // twips
// The bands must match the labels: the name ends at 1200 + 615 = 1815, where the top band ends,
// and the white bottom texts start at 4200, below 4080. The black texts lie between, from 1920 to
// 2640 + 1425 = 4065.
constexpr int kBottomBand = 4080;

} // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    // The window frees itself on closing, so it has to be created with new and not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Acerca de..."));
    // Fixed dialog border, no minimise or maximise button, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(Ui::twipsToPx(7545), Ui::twipsToPx(4860));
    QPalette p = palette();
    p.setColor(QPalette::Window, Ui::toQColor(0x00F2DED5));
    setPalette(p);
    setAutoFillBackground(true);

    lbNomeAplicacao = label(this, "lbNomeAplicacao", twipsRect(1920, 1200, 5535, 615), Qt::AlignRight, true);
    lbNomeAplicacao->setFont(arialBold(15.75));
    lblVersion = label(this, "lblVersion", twipsRect(4320, 4200, 1860, 300), Qt::AlignRight, true);
    lblVersion->setFont(arialBold(8.25));
    lblDireitos = label(this, "lblDireitos", twipsRect(120, 4200, 4095, 255), Qt::AlignLeft, true);
    lblDireitos->setFont(arialBold(8.25));
    lblDescription = label(this, "lblDescription", twipsRect(3360, 1920, 4035, 570), Qt::AlignRight, false);
    lblDisclaimer = label(this, "lblDisclaimer", twipsRect(3840, 2640, 3615, 1425), Qt::AlignLeft, false);

    btConf = new Ui::ControlArray<vexBotoes::vexBotao>(QStringLiteral("btConf"), this);
    // The button has index 3 in the array; the click handler ignores the index, as this is the
    // only button.
    auto* sair = btConf->Add(3, new vexBotoes::vexBotao(this));
    sair->setCaption(QStringLiteral("&Sair"));
    sair->setLeft(6240);
    sair->setTop(4200);
    sair->setWidth(1200);
    sair->setHeight(585);
    btConf->on(&vexBotoes::vexBotao::Click, this, [this](int) { close(); });
    Ui::KeepTextsFitted(this);
}

frmAbout::~frmAbout() = default;

void frmAbout::Form_Load() {
    Ui::CentreOnScreen(*this);

    lbNomeAplicacao->setText(NomeDaAplicacao);
    setWindowTitle(QStringLiteral("Acerca de  ") + Aplicacao);
    lblVersion->setText(QStringLiteral("Versão: ") + Versao);
    lblDireitos->setText(RightsNotice + QDate::currentDate().toString(QStringLiteral("yyyy")));
    lblDescription->setText(Descricao);
    lblDisclaimer->setText(Aviso);
}

void frmAbout::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter painter(this);
    const QColor dark(0x1F, 0x3A, 0x68), darker(0x12, 0x24, 0x44);
    // The gradient runs across the full width in window coordinates, so the same brush fits both
    // bands.
    QLinearGradient top(0, 0, width(), 0);
    top.setColorAt(0, darker);
    top.setColorAt(1, dark);
    painter.fillRect(QRect(0, 0, width(), Ui::twipsToPx(kTopBand)), top);
    // The height is what remains down to the edge, so pixel rounding leaves no gap at the bottom.
    painter.fillRect(QRect(0, Ui::twipsToPx(kBottomBand), width(), height() - Ui::twipsToPx(kBottomBand)), top);

    // The etched rule under the description.
    const int y = Ui::twipsToPx(2520);
    // A grey line with a thicker white one a pixel lower gives the etched look. Both run to 9254,
    // past the window's width of 7545, and are cut off at its right edge.
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.drawLine(Ui::twipsToPx(3690), y, Ui::twipsToPx(9254), y);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(Ui::twipsToPx(3705), y + 1, Ui::twipsToPx(9254), y + 1);
}

} // namespace vex_geral
