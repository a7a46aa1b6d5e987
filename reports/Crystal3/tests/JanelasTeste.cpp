/*
 * Builds two Qt windows entirely in code: a request window with hidden element 0 controls for its
 * control arrays, and a viewer window with two hidden viewer controls. The request window holds no
 * report logic. Its screen, printer, PDF and list buttons, and its closing, reach the object set
 * as Mapa by member name, while the two destination buttons just write destino for other code to
 * read.
 */
#include "JanelasTeste.h"
#include "CrystalActiveXReportViewer.h"
#include "Extender.h"
#include "LateBound.h"
#include "Services.h"
#include <QCloseEvent>
#include <QVBoxLayout>

namespace Crystal3Teste {
namespace {

// The suffix _0 marks the array element, so lblCampo yields lblCampo_0. The explicit hiding
// matters: Qt shows a window's children together with the window unless they were hidden
// explicitly, and element 0 would then appear in the frame.
template <class T> T* elementoZero(QWidget* pai, const QString& nome, int left, int top, int width, int height) {
    auto* w = new T(pai);
    w->setObjectName(nome + QStringLiteral("_0"));
    Ui::Move(w, left, top, width, height);
    w->setVisible(false);
    return w;
}

QPushButton* botaoDaJanela(QWidget* pai, const char* nome, const QString& texto, int left) {
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QString::fromLatin1(nome));
    Ui::Move(b, left, 0, 1200, 585);
    return b;
}

} // namespace

JanelaPedidos::JanelaPedidos() {
    setObjectName(QStringLiteral("fPedidos"));
    setWindowTitle(QStringLiteral("Pedidos"));
    Ui::Move(this, 0, 0, 7935, 3000);
    Frame = new QFrame(this);
    Frame->setObjectName(QStringLiteral("Frame"));
    Ui::Move(Frame, 0, 0, 7815, 1815);
    FrameBotoes = new QFrame(this);
    FrameBotoes->setObjectName(QStringLiteral("FrameBotoes"));
    Ui::Move(FrameBotoes, 0, 1920, 7815, 615);
    botao_ecran = botaoDaJanela(FrameBotoes, "botao_ecran", QStringLiteral("&Ecrã"), 0);
    Botao_Impressora = botaoDaJanela(FrameBotoes, "Botao_Impressora", QStringLiteral("&Impressora"), 1320);
    Botao_pdf = botaoDaJanela(FrameBotoes, "Botao_pdf", QStringLiteral("&PDF"), 2640);
    botao_conf = botaoDaJanela(FrameBotoes, "botao_conf", QStringLiteral("&Configurar"), 3960);
    Botao_Sair = botaoDaJanela(FrameBotoes, "Botao_Sair", QStringLiteral("&Sair"), 5280);
    FrameDestino = new QFrame(this);
    FrameDestino->setObjectName(QStringLiteral("FrameDestino"));
    Ui::Move(FrameDestino, 0, 2700, 4000, 1200);
    FrameDestino->setVisible(false);
    NumeroVias = new QLineEdit(FrameDestino);
    NumeroVias->setObjectName(QStringLiteral("NumeroVias"));
    Ui::Move(NumeroVias, 120, 120, 600, 300);
    destinoEcran = botaoDaJanela(FrameDestino, "destinoEcran", QStringLiteral("Ecrã"), 840);
    destinoImpressora = botaoDaJanela(FrameDestino, "destinoImpressora", QStringLiteral("Impressora"), 2160);
    connect(destinoEcran, &QPushButton::clicked, this, [this] { destino = 1; });
    connect(destinoImpressora, &QPushButton::clicked, this, [this] { destino = 2; });

    lblCampo = new Ui::ControlArray<QLabel>(QStringLiteral("lblCampo"), this);
    lblCampo->Add(0, elementoZero<QLabel>(Frame, QStringLiteral("lblCampo"), 120, 0, 2175, 300));
    chkCampo = new Ui::ControlArray<QCheckBox>(QStringLiteral("chkCampo"), this);
    chkCampo->Add(0, elementoZero<QCheckBox>(Frame, QStringLiteral("chkCampo"), 2400, 0, 2500, 300));
    dtCampo = new Ui::ControlArray<QDateEdit>(QStringLiteral("dtCampo"), this);
    dtCampo->Add(0, elementoZero<QDateEdit>(Frame, QStringLiteral("dtCampo"), 2400, 0, 2055, 300));
    dtCampo->widget(0)->setProperty("displayFormat", QStringLiteral("dd-MM-yyyy"));
    // Gives the array its own way of making a list, with multiple selection already on. Element 0
    // comes from elementoZero instead, so its selection mode is set separately after Add.
    EscolhaMultipla = new Ui::ControlArray<QListWidget>(QStringLiteral("EscolhaMultipla"), this, [](QWidget* p) {
        auto* l = new QListWidget(p);
        l->setSelectionMode(QAbstractItemView::MultiSelection);
        return l;
    });
    EscolhaMultipla->Add(0, elementoZero<QListWidget>(Frame, QStringLiteral("EscolhaMultipla"), 2400, 0, 2175, 315));
    EscolhaMultipla->widget(0)->setProperty("selectionMode", int(QAbstractItemView::MultiSelection));
    Combo = new Ui::ControlArray<QComboBox>(QStringLiteral("Combo"), this);
    Combo->Add(0, elementoZero<QComboBox>(Frame, QStringLiteral("Combo"), 2400, 0, 2175, 315));
    txtCampo = new Ui::ControlArray<QLineEdit>(QStringLiteral("txtCampo"), this);
    txtCampo->Add(0, elementoZero<QLineEdit>(Frame, QStringLiteral("txtCampo"), 2400, 0, 1935, 285));
    Lista = new Ui::ControlArray<QPushButton>(QStringLiteral("Lista"), this);
    Lista->Add(0, elementoZero<QPushButton>(Frame, QStringLiteral("Lista"), 4440, 0, 300, 300));
    Lista->widget(0)->setProperty("text", QStringLiteral("..."));

    // The window's own buttons call the runner back by name.
    auto chama = [this](const char* membro) {
        // The closure keeps just the pointer membro, which stays valid because the callers pass
        // string literals. m_mapa is read at click time, so an object set as Mapa after
        // construction is the one called.
        return [this, membro] {
            Ui::Guard([&] { LateBound::Call(m_mapa, QString::fromLatin1(membro)); });
        };
    };
    connect(botao_ecran, &QPushButton::clicked, this, chama("VisualizarEcran"));
    connect(Botao_Impressora, &QPushButton::clicked, this, chama("VisualizarImpressora"));
    connect(Botao_pdf, &QPushButton::clicked, this, chama("VisualizarPDF"));
    connect(Botao_Sair, &QPushButton::clicked, this, &QWidget::close);
    Lista->on(&QPushButton::clicked, this, [this](int i, bool) {
        Ui::Guard([&] {
            // Controls of one prompt share an index, so button i serves text field i. The button's
            // tag holds a query; Substitui fills in its marks, such as @01X0000 for the value of
            // field 1, before MostraLista runs it. A blank choice leaves the text field as it was.
            const QString sql = VBA::CStr(LateBound::Call(m_mapa, QStringLiteral("Substitui"), {Ui::Tag(Lista->widget(i))}));
            const QString escolha = VBA::CStr(LateBound::Call(m_mapa, QStringLiteral("MostraLista"), {sql}));
            if (!escolha.trimmed().isEmpty()) (*txtCampo)(i)->setText(escolha);
        });
    });
}

void JanelaPedidos::closeEvent(QCloseEvent* e) {
    Ui::Guard([&] {
        // m_mapa is a QPointer and turns null when its object is destroyed, so a window without a
        // living runner closes without a call. The call comes before the base handler, and
        // Botao_Sair takes this path too.
        if (m_mapa) LateBound::Call(m_mapa, QStringLiteral("QueroSair"));
    });
    QWidget::closeEvent(e);
}

JanelaVisualizador::JanelaVisualizador() {
    setObjectName(QStringLiteral("fVisualizador"));
    auto* l = new QVBoxLayout(this);
    Visu_10 = new CrystalActiveXReportViewerLib10Ctl::CrystalActiveXReportViewer(this);
    Visu_10->setObjectName(QStringLiteral("Visu_10"));
    Visu_85 = new CrystalActiveXReportViewerLib10Ctl::CrystalActiveXReportViewer(this);
    Visu_85->setObjectName(QStringLiteral("Visu_85"));
    // A hidden widget takes no room in a box layout, so whichever control is made visible later
    // fills the window by itself.
    l->addWidget(Visu_10);
    l->addWidget(Visu_85);
    Visu_10->setVisible(false);
    Visu_85->setVisible(false);
    resize(1000, 700);
}

} // namespace Crystal3Teste
