/*
 * Asks for a print destination and a number of copies in a modal window. EscolheDestino creates
 * the window on the stack, fills in the copies and runs it; a button stores its code through
 * escolhe and hides the window, which ends the modal loop. The results are then read from the
 * window's members while it still exists.
 */
#include "cl_EscolheDestino.h"
#include "Placement.h"
#include "Extender.h"
#include "FitText.h"
#include "Twips.h"
#include "Variant.h"
#include "vexBotao.h"
#include "vex_input.h"
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

namespace vex_cristal {

namespace {

constexpr int kMinimoVias = 1;
constexpr int kMaximoVias = 999;

// Positions are in twips. The callers place the buttons at 120, 1440, 2760 and 4080, which leaves
// 120 between buttons 1200 wide.
vexBotoes::vexBotao* botao(QWidget* pai, const char* nome, const QString& texto, const QString& dica, int left) {
    auto* b = new vexBotoes::vexBotao(pai);
    b->setObjectName(QLatin1String(nome));
    b->setCaption(texto);
    b->setToolTipText(dica);
    b->setLeft(left);
    b->setTop(1080);
    b->setWidth(1200);
    b->setHeight(585);
    return b;
}

// Holding an arrow down repeats its step, and without a focus policy the arrow leaves the focus in
// the copies box. The two arrows stack exactly: 360 + 158 = 518, the top of the second.
QToolButton* seta(QWidget* pai, const char* nome, Qt::ArrowType tipo, int top) {
    auto* b = new QToolButton(pai);
    b->setObjectName(QLatin1String(nome));
    b->setArrowType(tipo);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    Ui::Move(b, 1320, top, 255, 158);
    return b;
}

} // namespace

frmEscolheDestino::frmEscolheDestino(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmEscolheDestino"));
    setWindowTitle(QStringLiteral("Impressão"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont letra(QStringLiteral("MS Sans Serif"));
    letra.setPointSizeF(8.25);
    setFont(letra);
    resize(Ui::twipsToPx(5400), Ui::twipsToPx(1800));

    FrameVias = new QGroupBox(QStringLiteral("Número de vias"), this);
    FrameVias->setObjectName(QStringLiteral("FrameVias"));
    Ui::Move(FrameVias, 120, 120, 5160, 840);
    NumeroVias = new Vex_campo::vex_input(FrameVias);
    NumeroVias->setObjectName(QStringLiteral("NumeroVias"));
    NumeroVias->setFormato_Campo(Vex_campo::Inteiro);
    Ui::Move(NumeroVias, 240, 360, 1080, 315);
    UpDown1Mais = seta(FrameVias, "UpDown1Mais", Qt::UpArrow, 360);
    UpDown1Menos = seta(FrameVias, "UpDown1Menos", Qt::DownArrow, 518);
    connect(UpDown1Mais, &QToolButton::clicked, this, [this] { soma(1); });
    connect(UpDown1Menos, &QToolButton::clicked, this, [this] { soma(-1); });

    botao_ecran = botao(this, "botao_ecran", QStringLiteral("&Ecrã"), QStringLiteral("Imprimir para o ecran"), 120);
    Botao_Impressora = botao(this, "Botao_Impressora", QStringLiteral("&Impressora"),
                             QStringLiteral("Imprimir para a impressora"), 1440);
    BOtao_pdf = botao(this, "BOtao_pdf", QStringLiteral("&PDF"), QStringLiteral("Imprimir para ficheiro no formato PDF"), 2760);
    btSair = botao(this, "btSair", QStringLiteral("&Sair"), QStringLiteral("Não imprime"), 4080);
    connect(botao_ecran, &vexBotoes::vexBotao::Click, this, [this] { escolhe(0); });
    connect(Botao_Impressora, &vexBotoes::vexBotao::Click, this, [this] { escolhe(1); });
    connect(BOtao_pdf, &vexBotoes::vexBotao::Click, this, [this] { escolhe(2); });
    connect(btSair, &vexBotoes::vexBotao::Click, this, [this] { escolhe(-1); });
    Ui::KeepTextsFitted(this);
}

frmEscolheDestino::~frmEscolheDestino() = default;

// Hiding a dialog ends its exec(). The code is set first because EscolheDestino reads it as soon
// as that returns.
void frmEscolheDestino::escolhe(int16_t destino) {
    Destino = destino;
    hide();
}

// Steps the number and holds it from 1 to 999: 999 plus one stays 999, and 1 less one stays 1. A
// text that is no whole number becomes 1, whichever arrow was pressed.
void frmEscolheDestino::soma(int passo) {
    bool ok = false;
    const int agora = NumeroVias->Text().trimmed().toInt(&ok);
    NumeroVias->setText(QString::number(std::clamp(ok ? agora + passo : kMinimoVias, kMinimoVias, kMaximoVias)));
}

void cl_EscolheDestino::EscolheDestino(int16_t& inNumeroVias, int16_t& outDestino, int16_t& outNumeroVias) {
    frmEscolheDestino janela;
    Ui::CentreOnScreen(janela);
    janela.NumeroVias->setText(QString::number(inNumeroVias));
    // Modal until a button hides the window or the title bar closes it (Destino stays -1).
    janela.exec();
    outDestino = janela.Destino;
    // Converted after any way out, leaving included. outDestino is already set if the conversion
    // raises.
    outNumeroVias = VBA::CInt(VBA::Variant(janela.NumeroVias->Text()));
}

} // namespace vex_cristal
