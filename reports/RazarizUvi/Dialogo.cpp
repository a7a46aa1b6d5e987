/*
 * Turns an opened report's parameters into rows of input controls and hands what the user enters
 * back to the host through signals. MostraDialogo drives the sequence: AbrirMapa opens the report,
 * CriaCamposEcran builds the rows, PreencheCamposEcran fills them; later a button click goes
 * through protegido to destino or lista. The steps share m_mapa, m_ordem (row to parameter) and
 * m_tipos (row to kind of input), all indexed from 1, so they must run in that order. Each control
 * array keeps a hidden element 0, and the rows of a report live at index 1 and up.
 */
#include "Dialogo.h"
#include "Caixas.h"
#include "CDataAccess.h"
#include "CRAXDRT.h"
#include "Defeitos.h"
#include "Extender.h"
#include "FitText.h"
#include "Listas.h"
#include "Locale.h"
#include "Mapas.h"
#include "OleColor.h"
#include "Ordenador.h"
#include "Services.h"
#include "VbError.h"
#include "vexBotao.h"
#include "vex_input.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <limits>

namespace RazarizUVI {
namespace {

const QString kFonteDialogo = QStringLiteral("Dialogo");

// Makes the hidden element 0 of a control array. It stays invisible because it is no row itself;
// positions are in twips, as for the rest of the panel.
template <class T> T* modelo(QWidget* pai, const QString& nome, int left, int top, int width, int height) {
    auto* w = new T(pai);
    w->setObjectName(nome + QStringLiteral("_0"));
    Ui::Move(w, left, top, width, height);
    w->setVisible(false);
    return w;
}

// Enter in a combo moves the focus on, Escape back; neither reaches the combo.
class TeclasDoCombo : public QObject {
public:
    using QObject::QObject;
    // Swallows the key by returning true, and passes on everything that is not a press of Enter or
    // Escape on a widget.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int k = static_cast<QKeyEvent*>(e)->key();
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Escape)) return false;
        if (QWidget* janela = w->window()) {
            QWidget* proximo = k == Qt::Key_Escape ? w->previousInFocusChain() : w->nextInFocusChain();
            // Walks the focus chain past widgets that are hidden, disabled or not reachable by
            // Tab. The chain is circular, so coming back to the combo itself ends the loop when
            // nothing else qualifies.
            while (proximo && proximo != w && !(proximo->isVisible() && proximo->isEnabled() && (proximo->focusPolicy() & Qt::TabFocus)))
                proximo = k == Qt::Key_Escape ? proximo->previousInFocusChain() : proximo->nextInFocusChain();
            if (proximo && proximo != w && janela->isAncestorOf(proximo)) proximo->setFocus(Qt::TabFocusReason);
        }
        // The key is consumed even when no other widget could take the focus, so Enter and Escape
        // have no effect of their own in the combo.
        return true;
    }
};

} // namespace

// Builds the fixed parts once: the frame for the rows, the frame for the buttons, and six control
// arrays holding just their element 0. Rows come later, per report, from CriaCamposEcran.
Dialogo::Dialogo(QWidget* parent) : QWidget(parent), Aparencia(CorDeFundo) {
    iniciaAparencia(parent);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Ui::toQColor(Ui::OleColor(CorDeFundo)));
    setPalette(p);
    m_moldura = new QFrame(this);
    m_moldura->setObjectName(QStringLiteral("Moldura"));
    Ui::Move(m_moldura, 0, 0, 7815, 1815);
    m_frameBotoes = new QFrame(this);
    m_frameBotoes->setObjectName(QStringLiteral("FrameBotoes"));
    Ui::Move(m_frameBotoes, 0, 1920, 7815, 615);

    // Element 0 of each array is parented to m_moldura, while the array object itself belongs to
    // the panel.
    m_lbl = new Ui::ControlArray<QLabel>(QStringLiteral("lblCampo"), this);
    m_lbl->Add(0, modelo<QLabel>(m_moldura, QStringLiteral("lblCampo"), 0, 0, 2175, 255))->setText(QStringLiteral("Label1"));
    m_txt = new Ui::ControlArray<Vex_campo::vex_input>(QStringLiteral("txtCampo"), this);
    m_txt->Add(0, modelo<Vex_campo::vex_input>(m_moldura, QStringLiteral("txtCampo"), 2400, 360, 1935, 285));
    m_chk = new Ui::ControlArray<QCheckBox>(QStringLiteral("chkCampo"), this);
    m_chk->Add(0, modelo<QCheckBox>(m_moldura, QStringLiteral("chkCampo"), 2400, 720, 2055, 255));
    m_combo = new Ui::ControlArray<QComboBox>(QStringLiteral("Combo"), this);
    m_combo->Add(0, modelo<QComboBox>(m_moldura, QStringLiteral("Combo"), 2400, 1080, 2175, 315));
    m_dt = new Ui::ControlArray<QDateEdit>(QStringLiteral("dtCampo"), this);
    m_dt->Add(0, modelo<QDateEdit>(m_moldura, QStringLiteral("dtCampo"), 2400, 0, 2055, 300));
    m_lista = new Ui::ControlArray<vexBotoes::vexBotao>(QStringLiteral("Lista"), this);
    m_lista->Add(0, modelo<vexBotoes::vexBotao>(m_moldura, QStringLiteral("Lista"), 4440, 360, 300, 300))
        ->setCaption(QStringLiteral("..."));

    // Buttons sit side by side at top 0 of their frame; PreencheCamposEcran relies on that top
    // when it places m_moldura.
    auto botao = [&](const char* nome, const QString& texto, int left, int width) {
        auto* b = new vexBotoes::vexBotao(m_frameBotoes);
        b->setObjectName(QString::fromLatin1(nome));
        b->setCaption(texto);
        Ui::Move(b, left, 0, width, 585);
        return b;
    };
    m_ecran = botao("botao_ecran", QStringLiteral("&Ecrã"), 0, 1200);
    m_impressora = botao("Botao_Impressora", QStringLiteral("&Impressora"), 1320, 1200);
    m_pdf = botao("Botao_pdf", QStringLiteral("&PDF"), 2640, 1200);
    m_excel = botao("botao_excel", QStringLiteral("Excell"), 3960, 1200);
    m_conf = botao("botao_conf", QStringLiteral("&Configurar"), 5280, 1200);
    m_sair = botao("Botao_Sair", QStringLiteral("&Sair"), 6600, 1080);
    // Pairs each button with the destination number that ExecutarMapa carries; these numbers must
    // agree with botao(int).
    const std::pair<vexBotoes::vexBotao*, int> destinos[] = {{m_ecran, 0}, {m_impressora, 1}, {m_pdf, 2}, {m_excel, 3}, {m_sair, -1}};
    // The number is copied into the lambda by an init-capture, since d is a structured binding
    // that changes on each pass.
    for (const auto& [b, d] : destinos)
        connect(b, &QPushButton::clicked, this, [this, d = d] { protegido(QStringLiteral("destino"), [&] { destino(d); }); });
    m_lista->on(&QPushButton::clicked, this, [this](int k, bool) { protegido(QStringLiteral("Lista_Click"), [&] { lista(k); }); });
    auto* teclas = new TeclasDoCombo(this);
    // Rows are rebuilt for each report, so the key filter is attached as each combo is loaded
    // rather than once here. One filter object, owned by the panel, serves them all.
    connect(m_combo, &Ui::ControlArrayBase::Loaded, this, [this, teclas](int k) { (*m_combo)(k)->installEventFilter(teclas); });
    // The starting height is the top of the button frame plus its height: 1920 + 615 = 2535.
    Ui::setWidth(this, 7815);
    Ui::setHeight(this, 2535);
}

// Defined here because the header only forward-declares CRAXDRT::Application, and the unique_ptr
// needs the complete type to delete it.
Dialogo::~Dialogo() = default;

QObject* Dialogo::LigacaoBD() const { return m_bd.get(); }

// The type is checked before m_bd is touched, so a refused object leaves the earlier connection in
// place. Null clears it. The shared_ptr has an empty deleter and does not extend the object's
// life: the host must keep the object alive until it sets another or null.
void Dialogo::setLigacaoBD(QObject* bd) {
    if (bd && !qobject_cast<VeltrixDataAccess::CDataAccess*>(bd)) VBA::Raise(VBA::errTypeMismatch, kFonteDialogo);
    auto* dados = qobject_cast<VeltrixDataAccess::CDataAccess*>(bd);
    // The host keeps its object; the panel only uses it.
    m_bd = dados ? std::shared_ptr<VeltrixDataAccess::CDataAccess>(dados, [](VeltrixDataAccess::CDataAccess*) {}) : nullptr;
    changed("LigacaoBD");
}

// Takes the destination numbers of ExecutarMapa, not the indexes of m_mostra: the screen button is
// 0 here but m_mostra[1]. Any number outside -1 to 3 gives m_conf.
vexBotoes::vexBotao* Dialogo::botao(int d) const {
    switch (d) {
    case -1: return m_sair;
    case 0: return m_ecran;
    case 1: return m_impressora;
    case 2: return m_pdf;
    case 3: return m_excel;
    default: return m_conf;
    }
}

// Resets the stored values without raising PropertyChanged and without touching the buttons;
// ReadProperties applies the flags afterwards.
void Dialogo::InitProperties() {
    iniciaAparencia(parentWidget());
    m_bd.reset();
    m_imprimirNaJanela = false;
    for (bool& m : m_mostra) m = true;
}

// Starts from the defaults, which leAparencia needs for properties absent from the bag, and shows
// or hides the buttons once every flag is read.
void Dialogo::ReadProperties(const Ui::PropertyBag& bag) {
    InitProperties();
    auto ler = [&](const char* nome, const VBA::Variant& def) { return bag.ReadProperty(QString::fromLatin1(nome), def); };
    leAparencia(bag);
    m_imprimirNaJanela = VBA::CBool(ler("ImprimirNaJanela", false));
    m_mostra[0] = VBA::CBool(ler("Mostra_Botao_Configurar", true));
    m_mostra[1] = VBA::CBool(ler("Mostra_Botao_Ecra", true));
    m_mostra[2] = VBA::CBool(ler("Mostra_Botao_Impressora", true));
    m_mostra[3] = VBA::CBool(ler("Mostra_Botao_PDF", true));
    m_mostra[4] = VBA::CBool(ler("Mostra_Botao_Excel", true));
    aplicaBotoes();
}

// The order of m_mostra is Configurar, Ecra, Impressora, PDF, Excel. Sair has no flag and is left
// alone.
void Dialogo::aplicaBotoes() {
    m_conf->setVisible(m_mostra[0]);
    m_ecran->setVisible(m_mostra[1]);
    m_impressora->setVisible(m_mostra[2]);
    m_pdf->setVisible(m_mostra[3]);
    m_excel->setVisible(m_mostra[4]);
}

// The defaults given here must equal those in ReadProperties. A value equal to its default is not
// kept, so a differing pair would bring back another value on the next read.
void Dialogo::WriteProperties(Ui::PropertyBag& bag) const {
    auto gravar = [&](const char* nome, const VBA::Variant& v, const VBA::Variant& def) {
        bag.WriteProperty(QString::fromLatin1(nome), v, def);
    };
    gravaAparencia(bag, parentWidget());
    // The data-access object is an object of the running program: never a saved value.
    gravar("ImprimirNaJanela", m_imprimirNaJanela, false);
    gravar("Mostra_Botao_Configurar", m_mostra[0], true);
    gravar("Mostra_Botao_Ecra", m_mostra[1], true);
    gravar("Mostra_Botao_Impressora", m_mostra[2], true);
    gravar("Mostra_Botao_PDF", m_mostra[3], true);
    gravar("Mostra_Botao_Excel", m_mostra[4], true);
}

// The signal takes its arguments by non-const reference, hence the local copies; what a handler
// writes into them is dropped. A number such as 70000 reaches the event as 32767.
void Dialogo::erro(const QString& descricao, long numero) {
    // A number beyond 16 bits is clamped for the event (the whole number stays in the text).
    QString d = descricao;
    short n = short(std::clamp<long>(numero, std::numeric_limits<short>::min(), std::numeric_limits<short>::max()));
    emit Erros(d, n);
}

// Works in two layers: the inner try turns a failure of f into an Erros signal, and the outer
// Guard catches what is thrown while that signal is being delivered. The name in `funcao` only
// goes into the message text.
void Dialogo::protegido(const QString& funcao, const std::function<void()>& f) {
    // The error of a button (its own or of the host's handler) goes to Erros; one of the host's
    // handler of Erros itself to the error box. None leaves the slot.
    Ui::Guard([&] {
        auto relata = [&](long numero, const QString& descricao) {
            erro(QStringLiteral("Erro %1 (%2)").arg(numero).arg(descricao) + ReportRunner::CrLf +
                     QStringLiteral("Na função %1 do Controle de utilizador Dialogo").arg(funcao),
                 numero);
        };
        try {
            f();
        } catch (const VBA::Error& e) {
            relata(e.Number(), e.Description());
        } catch (const std::exception& e) {
            // A standard exception has no error number, so a fixed one stands in and its text
            // becomes the description.
            relata(VBA::errInvalidProcedureCall, QString::fromLocal8Bit(e.what()));
        }
    });
}

// The file is checked first, so a missing one leaves the report already open, and its rows,
// untouched. The rows must exist before they are filled, because PreencheCamposEcran looks them up
// by index.
bool Dialogo::MostraDialogo(QString& NomeMapa) {
    if (!ReportRunner::existeMapa(NomeMapa)) {
        erro(QStringLiteral("O mapa indicado não existe !") + ReportRunner::CrLf + NomeMapa, 1);
        return false;
    }
    if (!AbrirMapa(NomeMapa)) return false;
    CriaCamposEcran();
    PreencheCamposEcran();
    return true;
}

// Turns a VBA::Error into an Erros signal and a false result. That includes an error thrown by a
// host handler of InformacaoMapa, as the signal is emitted inside the try.
bool Dialogo::AbrirMapa(const QString& NomeMapa) {
    try {
        m_aplicacao = std::make_unique<CRAXDRT::Application>();
        // The earlier report is dropped before the new one is opened, so after a failed open
        // destino finds no report and raises instead of using the old one.
        m_mapa.reset();
        m_mapa = m_aplicacao->OpenReport(NomeMapa);
        // The name is stored once the open has succeeded, so a failed attempt does not replace it.
        m_nomeDoMapa = NomeMapa;
        QString titulo = m_mapa->ReportTitle(), autor = m_mapa->ReportAuthor(), comentarios = m_mapa->ReportComments(),
                assunto = m_mapa->ReportSubject();
        emit InformacaoMapa(titulo, autor, comentarios, assunto);
        m_ficheiroDefeitos = ReportRunner::ficheiroDefeitos(NomeMapa);
        return true;
    } catch (const VBA::Error& e) {
        // The constant is subtracted before erro clamps the number: -2147221499 arrives at the
        // event as 5.
        erro(QStringLiteral("Erro %1 (%2)").arg(e.Number()).arg(e.Description()) + ReportRunner::CrLf +
                 QStringLiteral("Na função AbrirMapa do Controle de utilizador Dialogo"),
             e.Number() - long(-2147221504));
        return false;
    }
}

// Index 0 is skipped because those are the hidden elements made by the constructor; without them
// the arrays would lose their base.
void Dialogo::removeLinhas() {
    for (Ui::ControlArrayBase* a : std::initializer_list<Ui::ControlArrayBase*>{m_lbl, m_txt, m_chk, m_combo, m_dt, m_lista})
        for (int k : a->indexes())
            if (k > 0) a->Unload(k);
}

// Gives each parameter one input in exactly one of the arrays, always under the row number k, and
// notes its kind in m_tipos. The other methods choose the array from that kind or from the
// parameter type, so a new kind of input has to be added to them as well.
void Dialogo::CriaCamposEcran() {
    // A new report replaces the rows of the one before.
    removeLinhas();
    m_ordem = ReportRunner::ordemDosParametros(*m_mapa);
    CRAXDRT::ParameterFieldDefinitions* params = m_mapa->ParameterFields();
    const int n = params->Count();
    // One entry more than there are parameters, so that m_tipos[k] belongs to row k. Entry 0 and
    // the rows of check boxes stay empty.
    m_tipos = QStringList(n + 1);
    auto poe = [](QWidget* w, int top) {
        Ui::setTop(w, top);
        w->setVisible(true);
        Ui::ZOrder(w, 0);
    };
    for (int k = 1; k <= n; ++k) {
        // m_ordem translates the row number into the parameter's index in the report; the two
        // differ when the prompt order is not the report's own order.
        CRAXDRT::ParameterFieldDefinition* p = params->Item(m_ordem[k]);
        const int tipo = p->ValueType();
        // Rows are 350 twips apart: row 1 is at 400, row 3 at 1100.
        const int top = k * 350 + 50;
        // The first two characters of the prompt are not shown: "01Cliente" would appear as
        // "Cliente".
        const QString texto = p->Prompt().mid(2);
        QWidget* entrada = nullptr;
        // A check box carries its own text, so this row loads no label.
        if (tipo == CRAXDRT::crBooleanParameter) {
            QCheckBox* c = m_chk->Load(k);
            c->setText(texto);
            c->setAutoFillBackground(true);
            c->setPalette(palette());
            entrada = c;
        } else {
            QLabel* l = m_lbl->Load(k);
            l->setText(texto);
            poe(l, top);
            // Dates are tested before default values, so a date parameter gets a date picker even
            // when the report offers defaults for it.
            if (tipo == CRAXDRT::crDateParameter || tipo == CRAXDRT::crDateTimeParameter) {
                m_tipos[k] = QStringLiteral("D");
                QDateEdit* d = m_dt->Load(k);
                d->setDisplayFormat(VBA::Locale::current().shortDatePattern());
                entrada = d;
            } else if (p->NumberOfDefaultValues() >= 1) {
                m_tipos[k] = QStringLiteral("C");
                entrada = m_combo->Load(k);
            } else {
                m_tipos[k] = QStringLiteral("T");
                entrada = m_txt->Load(k);
                // The list button is placed but not shown; PreencheCamposEcran shows it if the
                // row's line in the defaults file holds a list.
                vexBotoes::vexBotao* b = m_lista->Load(k);
                Ui::setTop(b, top);
                Ui::ZOrder(b, 0);
            }
        }
        Ui::setTabIndex(entrada, k - 1);
        poe(entrada, top);
    }
    // A row's text that does not fit its designed box in our fonts: the box grows, in place.
    for (Ui::ControlArrayBase* a : std::initializer_list<Ui::ControlArrayBase*>{m_lbl, m_chk})
        for (int k : a->indexes())
            if (k > 0) {
                QWidget* w = a->widget(k);
                // An invalid size means no change is needed, and expandedTo can only enlarge, so
                // the designed size is the minimum.
                const QSize preciso = Ui::TextBoxNeeded(w);
                if (preciso.isValid()) w->resize(w->size().expandedTo(preciso));
            }
    // Sizes in twips as designed; the widgets round them to whole pixels.
    const int alturaMoldura = (n + 1) * 350 + 500;
    // With three parameters the frame is 4 * 350 + 500 = 1900 high, the buttons start at 2050 and
    // the panel is 2665 high.
    const int topoBotoes = alturaMoldura + 150;
    const int alturaPainel = topoBotoes + 615;
    Ui::setHeight(m_moldura, alturaMoldura);
    Ui::setTop(m_frameBotoes, topoBotoes);
    Ui::setWidth(this, 7815);
    Ui::setHeight(this, alturaPainel);
    // The host is told the panel's size plus 120 twips each way: 2785 by 7935 for three
    // parameters. Changes a handler makes to these two values are not read back.
    qint32 altura = alturaPainel + 120, largura = 7815 + 120;
    emit TamanhoJanela(altura, largura);
    m_moldura->setVisible(true);
    m_frameBotoes->setVisible(true);

}

// Gives the row's present content as text, for expressions that refer to other rows. A date goes
// through CStr, so it takes the text form of that conversion.
QString Dialogo::valorDaLinha(int linha) {
    const QString tipo = m_tipos.value(linha);
    if (tipo == QStringLiteral("C")) return m_combo->widget(linha)->property("currentText").toString();
    if (tipo == QStringLiteral("D"))
        return VBA::CStr(VBA::Date::fromQDate((*m_dt)(linha)->date()));
    return (*m_txt)(linha)->Text();
}

// Row values are read when the expression is evaluated, so the result follows what the user has
// typed so far.
QString Dialogo::Substitui(const QString& expressao) {
    return ReportRunner::Substitui(expressao, [this](int linha) { return valorDaLinha(linha); });
}

QString Dialogo::FuncoesData(const QString& Valor) { return ReportRunner::FuncoesData(Valor); }

// Needs the rows made by CriaCamposEcran for the same report. With no report or no parameters it
// returns at once and leaves the panel as it is.
void Dialogo::PreencheCamposEcran() {
    if (!m_mapa) return;
    CRAXDRT::ParameterFieldDefinitions* params = m_mapa->ParameterFields();
    const int n = params->Count();
    if (n == 0) return;
    // The destination buttons stay hidden while the rows are filled, because processEvents below
    // lets clicks in and a report could otherwise be requested with half-filled values.
    m_frameBotoes->setVisible(false);
    Ui::setTop(m_moldura, Ui::Top(m_ecran));
    m_moldura->setVisible(true);
    try {
        // The k-th row uses line k - 1 of the defaults file. A missing file or too few lines gives
        // an empty line, which counts as no default.
        const QStringList linhas = m_ficheiroDefeitos.isEmpty() ? QStringList() : ReportRunner::linhasDefeitos(m_ficheiroDefeitos);
        ADODB::ConnectionPtr ligacao;
        if (m_bd) m_bd->GetConnection(ligacao);
        // Rows are filled from the top down, so a default that refers to an earlier row sees the
        // value already put there.
        ReportRunner::Avaliador avaliador(ligacao, [this](int linha) { return valorDaLinha(linha); });
        for (int k = 1; k <= n; ++k) {
            CRAXDRT::ParameterFieldDefinition* p = params->Item(m_ordem[k]);
            const QString linha = linhas.value(k - 1);
            const int tipo = p->ValueType();
            const int defeitos = p->NumberOfDefaultValues();
            if (tipo == CRAXDRT::crBooleanParameter) {
                if (defeitos > 0 && VBA::CBool(VBA::NullTo(p->GetNthDefaultValue(1), false))) (*m_chk)(k)->setChecked(true);
                (*m_chk)(k)->setEnabled(true);
            } else if (m_tipos[k] == QStringLiteral("D")) {
                QDateEdit* d = (*m_dt)(k);
                // The report's own default wins; the line from the defaults file is used only when
                // the report has none.
                if (defeitos > 0) d->setDate(VBA::CDate(p->GetNthDefaultValue(1)).toQDate());
                else if (!linha.trimmed().isEmpty()) d->setDate(VBA::CDate(ReportRunner::FuncoesData(linha)).toQDate());
                d->setEnabled(true);
            } else if (m_tipos[k] == QStringLiteral("C")) {
                QComboBox* c = (*m_combo)(k);
                // Emptied first, since this method can be called again on the same rows and would
                // otherwise repeat the items.
                c->clear();
                for (int i = 1; i <= defeitos; ++i) {
                    c->addItem(VBA::DisplayText(p->GetNthDefaultValue(i)));
                    QCoreApplication::processEvents();
                }
                c->setCurrentIndex(0);
            } else if (!linha.trimmed().isEmpty()) {
                Vex_campo::vex_input* t = (*m_txt)(k);
                // When the evaluation yields no value, the text box keeps its text.
                if (auto v = avaliador.AvaliaDefeito(linha)) t->setText(*v);
                t->setEnabled(true);
                t->setVisible(true);
                (*m_lbl)(k)->setVisible(true);
                vexBotoes::vexBotao* b = (*m_lista)(k);
                // The list part of the line is stored in the button's tag, where lista reads it on
                // a click.
                b->setTag(ReportRunner::ExtraiLista(linha));
                if (!b->Tag().trimmed().isEmpty()) b->setVisible(true);
            }
        }
    } catch (const VBA::Error& e) {
        // An error ends the filling at that row; the rows after it are not filled, but the buttons
        // are still shown below.
        Ui::MsgBox(QStringLiteral("%1 %2").arg(e.Number()).arg(e.Description()), Ui::vbOKOnly);
    }
    m_frameBotoes->setVisible(true);
}

// Collects one value per row in the same order as the rows, with index 0 left empty. The parameter
// types must be grouped as in CriaCamposEcran, since that decided which array holds row k.
VBA::VariantArray Dialogo::LeCamposEcran() {
    CRAXDRT::ParameterFieldDefinitions* params = m_mapa->ParameterFields();
    const int n = params->Count();
    VBA::VariantArray valores(n + 1);
    for (int k = 1; k <= n; ++k) {
        CRAXDRT::ParameterFieldDefinition* p = params->Item(m_ordem[k]);
        const int tipo = p->ValueType();
        // Covers the rows that are neither date nor check box; such a row is a combo if the report
        // has default values for it, else a text box.
        auto texto = [&] {
            return m_tipos[k] == QStringLiteral("C") ? (*m_combo)(k)->currentText() : (*m_txt)(k)->Text();
        };
        if (tipo == CRAXDRT::crNumberParameter || tipo == CRAXDRT::crCurrencyParameter) {
            const QString t = texto();
            // A blank number counts as 0. An error raised by CDbl on other text leaves through
            // destino to protegido and so reaches Erros.
            valores[k] = t.trimmed().isEmpty() ? VBA::Variant(0.0) : VBA::Variant(VBA::CDbl(t));
        } else if (tipo == CRAXDRT::crDateParameter || tipo == CRAXDRT::crDateTimeParameter) {
            const QDate d = (*m_dt)(k)->date();
            valores[k] = VBA::DateSerial(d.year(), d.month(), d.day());
        } else if (tipo == CRAXDRT::crBooleanParameter) {
            valores[k] = (*m_chk)(k)->isChecked();
        } else {
            valores[k] = texto();
        }
    }
    return valores;
}

// Sair (-1) is sent with an empty array before the report is looked at, so it works when none is
// open. The other destinations read the rows at the moment of the click.
void Dialogo::destino(int d) {
    qint32 destino = d;
    QString nome = m_nomeDoMapa;
    if (d == -1) {
        VBA::VariantArray vazio;
        emit ExecutarMapa(destino, nome, vazio);
        return;
    }
    if (!m_mapa) VBA::Raise(VBA::errObjectVariableNotSet, kFonteDialogo, QStringLiteral("Nenhum mapa foi aberto."));
    VBA::VariantArray valores = LeCamposEcran();
    emit ExecutarMapa(destino, nome, valores);
}

// Runs the row's stored query after replacing its references to other rows with their present
// values. A blank choice keeps the old text, and the focus returns to the text box either way.
void Dialogo::lista(int k) {
    if (!m_bd) VBA::Raise(VBA::errObjectVariableNotSet, kFonteDialogo, QStringLiteral("Não foi indicada a ligação à base de dados."));
    vex_listas::Listas listas;
    listas.setQuestaoSQL(Substitui(Ui::Tag((*m_lista)(k))));
    ADODB::ConnectionPtr ligacao;
    m_bd->GetConnection(ligacao);
    listas.setLigacaoBD(ligacao);
    const QString escolha = listas.MostraLista();
    if (!escolha.trimmed().isEmpty()) (*m_txt)(k)->setText(escolha);
    (*m_txt)(k)->setFocus();
}

} // namespace RazarizUVI
