/*
 * Builds a window that asks for a report's parameters, one row for each, and sends the report to
 * the preview, the printer, a PDF or an Excel file. Form_Load opens the data connection and
 * creates the rows; PreencheCamposEcran, a separate later step, puts default values in them.
 * AtribuiParametros copies the rows into the report before each output. One row number k, from 1,
 * ties together OrdemCampos, TipoDoCampo, DefeitoDoCampo and the control arrays. Closing the
 * window releases the connection, the evaluator and the report runner.
 */
#include "fPedidos.h"
#include "CRAXDRT.h"
#include "Extender.h"
#include "FitText.h"
#include "Caixas.h"
#include "Impressoras.h"
#include "JanelaMdi.h"
#include "KeyPreview.h"
#include "Listas.h"
#include "Locale.h"
#include "Mapas.h"
#include "Ordenador.h"
#include "Placement.h"
#include "SaidasMotor.h"
#include "Services.h"
#include "Twips.h"
#include "Validation.h"
#include "Valores.h"
#include "fPreview.h"
#include "frmBase.h"
#include "modCrystal.h"
#include "vexBotao.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>

namespace vex_cristal {

namespace {

const QString kTitulo = QStringLiteral("Emissão de Mapas");
const QString kCarregar = QStringLiteral("Carregar Valores por defeito");

// The window's designed outer size (border and title bar included), in twips.
constexpr int kLargura = 8000;
constexpr int kAlturaDesenhada = 5520;
constexpr int kAlturaLinha = 255;   // designed height of a multiple-choice list

// Takes the description apart from the error so that Form_Load can pass a text already treated by
// semSegredos.
QString caixaDeErro(const QString& inicio, const VBA::Error& e, const QString& descricao) {
    return ReportRunner::caixaDeErro(inicio, e.Number(), descricao);
}


// The top of 4440 holds until CriaCamposEcran moves the buttons to fit the number of rows.
vexBotoes::vexBotao* botao(QWidget* pai, const char* nome, const QString& texto, int left, int width) {
    auto* b = new vexBotoes::vexBotao(pai);
    b->setObjectName(QLatin1String(nome));
    b->setCaption(texto);
    b->setLeft(left);
    b->setTop(4440);
    b->setWidth(width);
    b->setHeight(585);
    return b;
}

// The user may type a value that is not in the list; NoInsert keeps typed text from being added as
// a new item.
QComboBox* novaCombo(QWidget* p) {
    auto* c = new QComboBox(p);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QListWidget* novaEscolha(QWidget* p) {
    auto* l = new QListWidget(p);
    // A click toggles one item and leaves the others selected, without a modifier key.
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    return l;
}

// The date picker: from 1 January 1601 to 31 December 9999, showing 9 April 2003 until set.
QDateEdit* novaData(QWidget* p) {
    auto* d = new QDateEdit(p);
    d->setCalendarPopup(true);
    d->setDisplayFormat(VBA::Locale::current().shortDatePattern());
    d->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
    d->setDate(QDate(2003, 4, 9));
    return d;
}

// Registers the hidden control that stands at index 0 of its array. Real rows are loaded from
// index 1, which is why the code elsewhere treats an index below 1 as no row.
template <class T> T* modelo(Ui::ControlArray<T>* array, T* w, const char* nome, int left, int top, int width, int height) {
    w->setObjectName(QLatin1String(nome));
    Ui::Move(w, left, top, width, height);
    w->setVisible(false);
    return array->Add(0, w);
}

} // namespace

fPedidos::fPedidos(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fPedidos"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Título do mapa"));
    QFont letra(QStringLiteral("MS Sans Serif"));
    letra.setPointSizeF(8.25);
    setFont(letra);

    // The rows scroll inside the window when there are more than the screen's height holds: `rolo`
    // shows a part of `frame`, moved by `barraLinhas` (neither takes the focus: the rows keep
    // their tab order).
    rolo = new QWidget(this);
    rolo->setObjectName(QStringLiteral("rolo"));
    Ui::Move(rolo, 120, 120, 7695, 4215);
    frame = new QFrame(rolo);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    Ui::Move(frame, 0, 0, 7695, 4215);
    barraLinhas = new QScrollBar(Qt::Vertical, this);
    barraLinhas->setObjectName(QStringLiteral("barraLinhas"));
    barraLinhas->setFocusPolicy(Qt::NoFocus);
    barraLinhas->setVisible(false);
    // The bar counts in pixels: at value 40 the frame sits at -40, so its first 40 pixels are out
    // of sight.
    connect(barraLinhas, &QScrollBar::valueChanged, this, [this](int v) { frame->move(0, -v); });
    // A row that takes the focus comes into sight; the wheel over the rows scrolls them.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* agora) {
        if (agora && frame->isAncestorOf(agora)) mostraLinha(agora);
    });
    rolo->installEventFilter(this);

    lblCampo = new Ui::ControlArray<QLabel>(QStringLiteral("lblCampo"), this);
    modelo(lblCampo, new QLabel(QStringLiteral("lb"), frame), "lblCampo", 120, 240, 2565, 255);
    txtCampo = new Ui::ControlArray<QLineEdit>(QStringLiteral("txtCampo"), this);
    modelo(txtCampo, new QLineEdit(frame), "txtCampo", 2760, 600, 2595, 285);
    Combo = new Ui::ControlArray<QComboBox>(QStringLiteral("Combo"), this, novaCombo);
    modelo(Combo, novaCombo(frame), "Combo", 2760, 1320, 2655, 315);
    EscolhaMultipla = new Ui::ControlArray<QListWidget>(QStringLiteral("EscolhaMultipla"), this, novaEscolha);
    modelo(EscolhaMultipla, novaEscolha(frame), "EscolhaMultipla", 2760, 1800, 2655, 255);
    chkCampo = new Ui::ControlArray<QCheckBox>(QStringLiteral("chkCampo"), this);
    modelo(chkCampo, new QCheckBox(frame), "chkCampo", 2760, 960, 3015, 255);
    dtCampo = new Ui::ControlArray<QDateEdit>(QStringLiteral("dtCampo"), this, novaData);
    modelo(dtCampo, novaData(frame), "dtCampo", 2760, 240, 2595, 285);
    Lista = new Ui::ControlArray<vexBotoes::vexBotao>(QStringLiteral("Lista"), this);
    auto* lista0 = new vexBotoes::vexBotao(frame);
    lista0->setCaption(QStringLiteral("..."));
    modelo(Lista, lista0, "Lista", 5400, 240, 300, 300);

    Frame1 = new QGroupBox(kCarregar, this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Ui::Move(Frame1, 120, 2880, 7695, 615);
    Frame1->setAutoFillBackground(true);
    Frame1->setVisible(false);
    PB = new QProgressBar(Frame1);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setTextVisible(false);
    Ui::Move(PB, 120, 240, 7455, 255);
    TimerExtraccao = new QTimer(this);
    TimerExtraccao->setObjectName(QStringLiteral("TimerExtraccao"));
    // Half a second a step; with the maximum of 100 set by IniciaExtracao, one sweep of the bar
    // takes about 50 seconds.
    TimerExtraccao->setInterval(500);

    botao_ecran = botao(this, "botao_ecran", QStringLiteral("&Ecrã"), 120, 1200);
    Botao_Impressora = botao(this, "Botao_Impressora", QStringLiteral("&Impressora"), 1440, 1200);
    Botao_pdf = botao(this, "Botao_pdf", QStringLiteral("&PDF"), 2760, 1200);
    botao_excel = botao(this, "botao_excel", QStringLiteral("Excell"), 4080, 1200);
    botao_conf = botao(this, "botao_conf", QStringLiteral("&Configurar"), 5400, 1200);
    Botao_Sair = botao(this, "Botao_Sair", QStringLiteral("&Sair"), 6720, 1080);

    // The events of the rows.
    // Leaving a text box or a combo recomputes the rows that depend on it.
    connect(txtCampo, &Ui::ControlArrayBase::Loaded, this, [this](int k) {
        connect(Ui::Validation::of((*txtCampo)[k]), &Ui::Validation::Validate, this,
                [this, k](bool&) { recalculaDependentes(k); });
    });
    connect(Combo, &Ui::ControlArrayBase::Loaded, this, [this](int k) {
        connect(Ui::Validation::of((*Combo)[k]), &Ui::Validation::Validate, this,
                [this, k](bool&) { recalculaDependentes(k); });
    });
    Lista->on(&vexBotoes::vexBotao::Click, this, [this](int k) { abreLista(k); });

    connect(TimerExtraccao, &QTimer::timeout, this, [this] {
        // After the maximum the bar starts again at 1, because the length of the work is not
        // known.
        PB->setValue(PB->value() + 1 > PB->maximum() ? 1 : PB->value() + 1);
    });
    // Goes through the F2 key so that a click also disables the window and shows the progress
    // frame, which ParaEcran alone does not do.
    connect(botao_ecran, &vexBotoes::vexBotao::Click, this, [this] { tecla(Qt::Key_F2); });
    connect(Botao_Impressora, &vexBotoes::vexBotao::Click, this, [this] { ParaImpressora(); });
    connect(botao_conf, &vexBotoes::vexBotao::Click, this, [this] { configuraImpressora(); });
    connect(Botao_pdf, &vexBotoes::vexBotao::Click, this, [this] { ParaPDF(); });
    connect(botao_excel, &vexBotoes::vexBotao::Click, this, [this] { ParaExcell(); });
    connect(Botao_Sair, &vexBotoes::vexBotao::Click, this, [this] { close(); });

    // The window sees every key of its controls before they do.
    Ui::KeyPreview(this, this);
    setLargura(kLargura);
    setAltura(kAlturaDesenhada);
    Ui::KeepTextsFitted(this);
}

fPedidos::~fPedidos() = default;

// ---- geometry ---------------------------------------------------------------------------------

int fPedidos::Altura() const { return Ui::pxToTwips(height() + Ui::NonClientSize(*this).height()); }

void fPedidos::setAltura(int twips) {
    // The height asked for is kept even when the screen cuts it down; actForm compares the two to
    // decide whether the rows must scroll.
    m_alturaPedida = twips;
    // Never past the screen's available height: the rows then scroll.
    const int outer = std::min(Ui::twipsToPx(twips), Ui::AvailableArea(*this).height());
    resize(width(), outer - Ui::NonClientSize(*this).height());
}

void fPedidos::setLargura(int twips) { resize(Ui::twipsToPx(twips) - Ui::NonClientSize(*this).width(), height()); }

// Must run again after a change of height. Leaving borders aside, a request of 12000 twips on a
// screen with room for 9000, with buttons 585 high, gives todas 10830 and visivel 7830, so the bar
// appears. When both are equal the bar has width 0 and is hidden.
void fPedidos::actForm() {
    // The rows' area above the buttons; the rows as high as the window that holds them all would
    // have them, scrolling beside a bar when the window is lower.
    const int visivel = Ui::pxToTwips(height()) - 2 * botao_ecran->Height();
    const int todas = Ui::pxToTwips(Ui::twipsToPx(m_alturaPedida) - Ui::NonClientSize(*this).height()) - 2 * botao_ecran->Height();
    const bool rola = todas > visivel;
    const int barra = rola ? barraLinhas->sizeHint().width() : 0;
    Ui::Move(rolo, 120, 120, Ui::pxToTwips(width()) - 240, visivel);
    rolo->resize(rolo->width() - barra, rolo->height());
    // At least as high as the visible part, so that a short set of rows leaves no gap below the
    // frame.
    frame->resize(rolo->width(), Ui::twipsToPx(std::max(visivel, todas)));
    barraLinhas->setGeometry(rolo->geometry().right() + 1, rolo->y(), barra, rolo->height());
    barraLinhas->setRange(0, std::max(0, frame->height() - rolo->height()));
    barraLinhas->setPageStep(rolo->height());
    barraLinhas->setSingleStep(Ui::twipsToPx(400));
    barraLinhas->setVisible(rola);
    // Placed by hand because valueChanged does not fire when the bar's value stays the same.
    frame->move(0, -barraLinhas->value());
}

// Scrolls just far enough to show the control with a margin of 60 twips. With a margin of 4
// pixels, a view 281 high at value 0 and a control whose bottom is at 300, the bar goes to 300 + 4
// + 1 - 281 = 24.
void fPedidos::mostraLinha(QWidget* w) {
    if (!barraLinhas->isVisible()) return;
    const QRect r(w->mapTo(frame, QPoint(0, 0)), w->size());
    const int margem = Ui::twipsToPx(60), de = barraLinhas->value(), ate = de + rolo->height();
    if (r.top() - margem < de) barraLinhas->setValue(r.top() - margem);
    else if (r.bottom() + margem >= ate) barraLinhas->setValue(r.bottom() + margem + 1 - rolo->height());
}

// Shrinks a list so that no item is cut in half. At 15 twips a pixel the three designed lines are
// 51 pixels; with a border of 2 and items 17 high, (51 - 2) / 17 gives 2 lines and a height of 36.
// At least one line stays, and an empty list keeps its height.
void fPedidos::linhasInteiras(QListWidget* lista) {
    const int linha = lista->count() > 0 ? lista->sizeHintForRow(0) : 0;
    if (linha <= 0) return;
    const int borda = 2 * lista->frameWidth();
    const int linhas = std::max(1, (Ui::twipsToPx(3 * kAlturaLinha) - borda) / linha);
    lista->resize(lista->width(), linhas * linha + borda);
}

QList<vexBotoes::vexBotao*> fPedidos::botoes() const {
    return {botao_ecran, Botao_Impressora, Botao_pdf, botao_excel, botao_conf, Botao_Sair};
}

// ---- loading and rows -------------------------------------------------------------------------

CRAXDRT::ParameterFieldDefinition* fPedidos::parametro(int k) const {
    // Rows follow OrdemCampos, not the report's own order, so a row number must be translated here
    // before it is used on the report.
    return Eu->Mapa()->ParameterFields()->Item(OrdemCampos.at(k));
}

void fPedidos::Form_Load() {
    setLargura(kLargura);
    actForm();
    try {
        // Without a connection string the window works with no connection. With one, a failure to
        // connect ends the loading before any row is created.
        if (!StringLigacao.isEmpty()) {
            LigacaoDados = ADODB::Connection::create();
            LigacaoDados->Open(StringLigacao);
            if (LigacaoDados->State() != ADODB::adStateOpen) {
                Ui::MsgBox(QStringLiteral("Não foi possivel estabelecer a ligaçao aos dados"), Ui::vbOKOnly);
                return;
            }
        }
        const QString titulo = Eu->Mapa()->ReportTitle();
        setWindowTitle(titulo.isEmpty() ? QStringLiteral("Emissão de mapas")
                                        : QStringLiteral("Emissão de mapas [") + titulo + QStringLiteral("]"));
        // Kept for PreencheCamposEcran, which reads the default lines from this file.
        FicheiroDefeitos = ReportRunner::ficheiroDefeitos(FicheiroParametros);
        CriaCamposEcran();
        // With 1 or 2 the output starts at once, after the rows exist, because AtribuiParametros
        // reads them. Any other value waits for the user.
        if (Onde == 1) ParaEcran();
        else if (Onde == 2) ParaImpressora();
    } catch (const VBA::Error& e) {
        Ui::MsgBox(caixaDeErro(QStringLiteral("Erro ao preparar os pedidos para o mapa."), e,
                               Eu ? Eu->semSegredos(e.Description()) : e.Description()),
                   Ui::vbExclamation, kTitulo);
    }
}

void fPedidos::CriaCamposEcran() {
    try {
        const int n = Eu->Mapa()->ParameterFields()->Count();
        NumeroCampos = int16_t(n);
        // Has to be set before the loop: criaLinha finds its parameter through this order.
        OrdemCampos = ReportRunner::ordemDosParametros(*Eu->Mapa());
        // One slot more than there are rows, so that row k uses index k; slot 0 stays empty.
        TipoDoCampo = QStringList(n + 1);
        DefeitoDoCampo = QStringList(n + 1);
        int y = 0;
        for (int k = 1; k <= n; ++k) {
            criaLinha(k);
            QWidget* entrada = nullptr;
            // The type picks the control to place: "D" a date picker, empty a check box, "L" a
            // multiple-choice list, "T" a text box, otherwise a combo.
            const QString& tipo = TipoDoCampo[k];
            if (tipo == QStringLiteral("D")) entrada = (*dtCampo)[k];
            else if (tipo.isEmpty()) entrada = (*chkCampo)[k];
            else if (tipo == QStringLiteral("L")) entrada = (*EscolhaMultipla)[k];
            else if (tipo == QStringLiteral("T")) entrada = (*txtCampo)[k];
            else entrada = (*Combo)[k];
            // Plain rows stand 400 twips apart: 400, 800, 1200. A list at 400 sets y to 910, so
            // the next row is at 1310, below the list's end at 400 + 765 = 1165.
            const int top = y + 400;
            Ui::setTop(entrada, top);
            // A check box carries its own text and has no label, hence the test.
            if (lblCampo->exists(k)) Ui::setTop((*lblCampo)[k], top);
            Ui::setTabIndex(entrada, k - 1);
            if (lblCampo->exists(k)) {
                (*lblCampo)[k]->setVisible(true);
                (*lblCampo)[k]->raise();
            }
            entrada->setVisible(true);
            entrada->raise();
            if (tipo == QStringLiteral("T")) {
                Ui::setTop((*Lista)[k], top);
                (*Lista)[k]->setVisible(false);
                (*Lista)[k]->raise();
            }
            if (tipo == QStringLiteral("L")) {
                y = top + 2 * kAlturaLinha;
                Ui::setHeight(entrada, 3 * kAlturaLinha);
            } else {
                y = top;
            }
        }
        // The last row's y plus 2000 twips for the buttons and the frame: three plain rows give
        // 1200 + 2000 = 3200.
        setAltura(y + 2000);
        // Altura() is read back after setAltura, so the buttons stay on the screen even when it
        // allowed less than the rows asked for.
        for (vexBotoes::vexBotao* b : botoes()) b->setTop(Altura() - 2 * b->Height());
        Ui::setTabIndex(botao_ecran, n);
        Ui::setTabIndex(Botao_Impressora, n + 1);
        Ui::setTabIndex(botao_conf, n + 2);
        Ui::setTabIndex(Botao_Sair, n + 3);
        Ui::setTabIndex(Botao_pdf, n + 4);
        // Comes after the new height is set, since the scrolling area is worked out from it.
        actForm();
    } catch (const VBA::Error& e) {
        Ui::ShowError(e, QStringLiteral("Na função CriaCamposEcran do fPedidos"), Ui::vbOKOnly);
    }
}

void fPedidos::criaLinha(int k) {
    CRAXDRT::ParameterFieldDefinition* p = parametro(k);
    const QString tipo = ReportRunner::tipoDoCampo(*p);
    TipoDoCampo[k] = tipo;
    const QString texto = ReportRunner::textoDoPrompt(p->Prompt());
    if (tipo.isEmpty()) {
        chkCampo->Load(k)->setText(texto);
        return;
    }
    QLabel* rotulo = lblCampo->Load(k);
    // A date row's text comes with its defaults.
    if (tipo != QStringLiteral("D")) rotulo->setText(texto);
    if (tipo == QStringLiteral("D")) dtCampo->Load(k);
    else if (tipo == QStringLiteral("L")) EscolhaMultipla->Load(k);
    else if (tipo == QStringLiteral("C")) Combo->Load(k);
    else {
        // A text row gets a second control under the same number, the "..." button that abreLista
        // serves.
        txtCampo->Load(k);
        Lista->Load(k);
    }
}

// ---- default values ---------------------------------------------------------------------------

ReportRunner::Avaliador& fPedidos::avaliador() {
    // Created at first use because it is given LigacaoDados, which Form_Load sets. It asks back
    // for the values of other rows through valorDaLinha, so it must not outlive the window.
    if (!m_avaliador)
        m_avaliador = std::make_unique<ReportRunner::Avaliador>(LigacaoDados, [this](int linha) { return valorDaLinha(linha); });
    return *m_avaliador;
}

// Gives a row's present content as text for use in another row's expression. A number outside 0 to
// the last row raises a subscript error. A date is turned into text by CStr.
QString fPedidos::valorDaLinha(int linha) const {
    if (linha < 0 || linha >= TipoDoCampo.size()) VBA::Raise(VBA::errSubscriptOutOfRange, QStringLiteral("fPedidos"));
    const QString& tipo = TipoDoCampo[linha];
    if (tipo == QStringLiteral("C")) return (*Combo)[linha]->currentText();
    if (tipo == QStringLiteral("D")) return VBA::CStr(VBA::Variant(VBA::Date::fromQDate((*dtCampo)[linha]->date())));
    return (*txtCampo)[linha]->text();
}

QString fPedidos::FuncoesData(const QString& valor) { return ReportRunner::FuncoesData(valor); }
QString fPedidos::Substitui(const QString& expressao) { return avaliador().Substitui(expressao); }
QString fPedidos::ExecutaDefeitos(const QString& Questao) { return avaliador().ExecutaDefeitos(Questao); }

// Needs the rows from CriaCamposEcran. The progress frame takes the place of the buttons while it
// runs, so no output can be started from them with half-filled rows.
void fPedidos::PreencheCamposEcran() {
    const int n = NumeroCampos;
    if (n == 0) return;
    for (vexBotoes::vexBotao* b : botoes()) b->setVisible(false);
    Ui::setTop(Frame1, botao_ecran->Top());
    Frame1->setVisible(true);
    Frame1->raise();
    PB->setMinimum(0);
    PB->setMaximum(n);
    // One piece for each row, separated by "|": with three rows, "||5" gives two empty pieces and
    // sets the third row alone.
    const QStringList internos =
        PedidosInternos.trimmed().isEmpty() ? QStringList() : PedidosInternos.split(QLatin1Char('|'));
    try {
        const QStringList linhas = FicheiroDefeitos.isEmpty() ? QStringList() : ReportRunner::linhasDefeitos(FicheiroDefeitos);
        for (int k = 1; k <= n; ++k) {
            PB->setValue(k);
            // Line k - 1 of the defaults file belongs to row k; a file with too few lines gives
            // the remaining rows an empty text.
            QString linha = k - 1 < linhas.size() ? linhas[k - 1] : QString();
            QString interno;
            if (!internos.isEmpty()) {
                // Once pieces are given there must be one for each row: "A|" with three rows
                // raises at the third. The error is shown below, and the rows filled so far keep
                // their values.
                if (k - 1 >= internos.size()) VBA::Raise(VBA::errSubscriptOutOfRange, QStringLiteral("fPedidos"));
                interno = internos[k - 1];
                // A piece that is not empty replaces the line from the file.
                if (!interno.isEmpty()) linha = interno;
            }
            preencheLinha(k, linha, interno, !internos.isEmpty());
        }
    } catch (const VBA::Error& e) {
        Ui::MsgBox(QString::number(e.Number()) + QLatin1Char(' ') + e.Description(), Ui::vbOKOnly);
    }
    // Outside the try, so the buttons come back after an error too.
    Frame1->setVisible(false);
    for (vexBotoes::vexBotao* b : botoes()) b->setVisible(true);
}

// Fills one row from two sources: the default values held by the report, and the text in linha.
// Check boxes, lists and combos use just the report's values. Dates prefer them and fall back on
// linha; text boxes use linha alone.
void fPedidos::preencheLinha(int k, const QString& linha, const QString& interno, bool haInternos) {
    CRAXDRT::ParameterFieldDefinition* p = parametro(k);
    const QString& tipo = TipoDoCampo[k];
    const int defeitos = p->NumberOfDefaultValues();
    if (p->ValueType() == CRAXDRT::crBooleanParameter) {
        if (defeitos >= 1) {
            const VBA::Variant v = p->GetNthDefaultValue(1);
            // A null or false default leaves the box unticked.
            if (!v.isNull() && VBA::CBool(v)) {
                (*chkCampo)[k]->setChecked(true);
                (*chkCampo)[k]->setEnabled(interno.isEmpty());
            }
        }
        return;
    }
    if (tipo == QStringLiteral("D")) {
        QDateEdit* d = (*dtCampo)[k];
        (*lblCampo)[k]->setText(ReportRunner::textoDoPrompt(p->Prompt()));
        if (defeitos >= 1) {
            d->setDate(VBA::CDate(p->GetNthDefaultValue(1)).toQDate());
        } else if (!linha.trimmed().isEmpty()) {
            // A text that reads as no date leaves the picker as it was.
            if (const auto data = VBA::Locale::parseDate(FuncoesData(linha))) d->setDate(data->toQDate());
        }
        // A date fixed by an internal value can be seen but not changed.
        d->setEnabled(interno.isEmpty());
        return;
    }
    if (tipo == QStringLiteral("L") || tipo == QStringLiteral("C")) {
        if (defeitos < 1) return;
        QListWidget* lista = tipo == QStringLiteral("L") ? (*EscolhaMultipla)[k] : nullptr;
        QComboBox* combo = lista ? nullptr : (*Combo)[k];
        if (lista) lista->clear();
        else combo->clear();
        for (int i = 1; i <= defeitos; ++i) {
            const QString texto = VBA::CStr(p->GetNthDefaultValue(i));
            if (lista) lista->addItem(texto);
            else combo->addItem(texto);
            // Lets the window repaint while a long list is being filled.
            QCoreApplication::processEvents();
        }
        if (lista) {
            // Makes the first item current without selecting it; otherwise AtribuiParametros would
            // send a choice the user did not make.
            lista->setCurrentRow(0, QItemSelectionModel::NoUpdate);
            linhasInteiras(lista);
        }
        else combo->setCurrentIndex(0);
        return;
    }
    // A row without a line keeps its text, and its DefeitoDoCampo stays empty, so
    // recalculaDependentes passes it by.
    if (linha.trimmed().isEmpty()) return;
    QLineEdit* t = (*txtCampo)[k];
    QLabel* rotulo = (*lblCampo)[k];
    // The expression is kept as written, not its result, so that it can be worked out again when a
    // row it refers to changes.
    DefeitoDoCampo[k] = linha;
    if (const auto valor = avaliador().AvaliaDefeito(linha)) t->setText(*valor);
    // A text row with an internal value is hidden, yet its text still goes to the report. A row
    // whose piece is empty while other rows have one keeps the state it had.
    if (!interno.isEmpty()) {
        t->setEnabled(false);
        t->setVisible(false);
        rotulo->setVisible(false);
    } else if (!haInternos) {
        t->setEnabled(true);
        t->setVisible(true);
        rotulo->setVisible(true);
    }
    vexBotoes::vexBotao* botaoLista = (*Lista)[k];
    // The tag carries the list's query text to abreLista; a blank one hides the button.
    botaoLista->setTag(ReportRunner::ExtraiLista(linha));
    botaoLista->setVisible(!botaoLista->Tag().trimmed().isEmpty());
}

void fPedidos::recalculaDependentes(int i) {
    // A failing row shows its error and stays as it was; the focus moves on.
    Ui::Guard([&] {
        const QString chave = ReportRunner::chaveDaLinha(i);
        // Only later rows are looked at, so an expression can follow the rows above it and no loop
        // arises. Expressions are stored for text rows alone, which is why the result can go
        // straight to txtCampo.
        for (int j = i + 1; j <= NumeroCampos; ++j) {
            if (j >= DefeitoDoCampo.size() || !DefeitoDoCampo[j].contains(chave)) continue;
            const QString valor = ExecutaDefeitos(DefeitoDoCampo[j]);
            (*txtCampo)[j]->setText(valor);
        }
    });
}

void fPedidos::abreLista(int i) {
    Ui::Guard([&] {
        // The query is worked out at the click, not when the row was filled, so it sees what the
        // other rows hold now.
        const QString questao = avaliador().questao((*Lista)[i]->Tag());
        vex_listas::Listas lista;
        lista.setQuestaoSQL(questao);
        lista.setLigacaoBD(LigacaoDados);
        const QString resposta = lista.MostraLista();
        // A blank answer keeps the text that was there.
        if (!resposta.trimmed().isEmpty()) (*txtCampo)[i]->setText(resposta);
    });
    // Outside the guard, so the focus returns to the text box after an error as well.
    if (txtCampo->exists(i)) (*txtCampo)[i]->setFocus(Qt::OtherFocusReason);
}

// ---- values and destinations ------------------------------------------------------------------

void fPedidos::AtribuiParametros() {
    // Runs before each output, since the rows may have changed since the last one. A value that
    // cannot be converted raises to the calling method, which shows the error and produces
    // nothing.
    for (int k = 1; k <= NumeroCampos; ++k) {
        CRAXDRT::ParameterFieldDefinition* p = parametro(k);
        const int t = p->ValueType();
        const QString& tipo = TipoDoCampo[k];
        if (tipo == QStringLiteral("L")) {
            QListWidget* lista = (*EscolhaMultipla)[k];
            // Values are added one by one, so those of an earlier output must go first. With
            // nothing selected the parameter is left without a current value.
            p->ClearCurrentValueAndRange();
            for (int i = 0; i < lista->count(); ++i) {
                if (!lista->item(i)->isSelected()) continue;
                // NoUpdate moves the current row without altering the selection that this loop is
                // reading.
                lista->setCurrentRow(i, QItemSelectionModel::NoUpdate);
                const QString texto = lista->item(i)->text();
                p->AddCurrentValue(ReportRunner::tipoNumerico(t) ? ReportRunner::valorDoTexto(texto, t) : VBA::Variant(texto));
            }
            continue;
        }
        VBA::Variant valor;
        // Chosen by the parameter's value type rather than by the row's type. A date is sent as
        // year, month and day, with no time.
        if (ReportRunner::tipoData(t)) {
            const QDate d = (*dtCampo)[k]->date();
            valor = VBA::DateSerial(d.year(), d.month(), d.day());
        } else if (t == CRAXDRT::crBooleanParameter) {
            valor = (*chkCampo)[k]->isChecked();
        } else {
            // The combo's current text is used, so a value typed by the user counts as well as one
            // from the list.
            const QString texto = tipo == QStringLiteral("C") ? (*Combo)[k]->currentText() : (*txtCampo)[k]->text();
            valor = ReportRunner::tipoNumerico(t) ? ReportRunner::valorDoTexto(texto, t) : VBA::Variant(texto);
        }
        p->ClearCurrentValueAndRange();
        p->AddCurrentValue(valor);
    }
}

void fPedidos::ParaEcran() {
    try {
        AtribuiParametros();
        fPreview::abre(Eu, nVias, HandelPai, NaoPodeImprimir)->show();
    } catch (const VBA::Error& e) {
        Ui::MsgBox(caixaDeErro(QStringLiteral("Erro ao visualizar o mapa."), e, e.Description()), Ui::vbExclamation, kTitulo);
    }
}

void fPedidos::ParaImpressora() {
    try {
        AtribuiParametros();
        CRAXDRT::Report& m = *Eu->Mapa();
        // A report without a printer gets the default one before its paper settings are read.
        if (m.PrinterName().isEmpty())
            if (const auto predefinida = ReportRunner::impressoraPredefinida()) ReportRunner::selecciona(m, *predefinida);
        const int orientacao = m.PaperOrientation();
        const int papel = m.PaperSize();
        // A name that matches no printer leaves the report's present one.
        if (!NomedaImpressora.isEmpty())
            if (const auto escolhida = ReportRunner::procuraImpressora(NomedaImpressora)) ReportRunner::selecciona(m, *escolhida);
        // Zero means no wish, and the report's own paper size stays; the orientation below follows
        // the same rule.
        if (TamanhoPapel > 0 && TamanhoPapel != papel) m.setPaperSize(TamanhoPapel);
        if (Orientacao > 0 && Orientacao != orientacao) m.setPaperOrientation(Orientacao);
        ReportRunner::SaidasMotor::atual().PrintOut(m, true, std::nullopt, true);
    } catch (const VBA::Error& e) {
        Ui::MsgBox(caixaDeErro(QStringLiteral("Erro ao imprimir o mapa."), e, e.Description()), Ui::vbExclamation, kTitulo);
    }
}

void fPedidos::ParaPDF() {
    // Declared outside the try so that the error box can show the file name; it is empty when the
    // error came before a name was chosen.
    QString nome;
    try {
        // The values come first, so an unusable one is reported before the user is asked for a
        // file name.
        AtribuiParametros();
        nome = getNomePDF();
        if (nome.isEmpty()) return;
        Eu->Mapa()->setDisplayProgressDialog(false);
        ReportRunner::exportaPdf(*Eu->Mapa(), nome);
    } catch (const VBA::Error& e) {
        Ui::MsgBox(caixaDeErro(QStringLiteral("Erro ao imprimir o mapa."), e, e.Description()) + ReportRunner::CrLf + nome,
                   Ui::vbExclamation, kTitulo);
    }
}

void fPedidos::ParaExcell() {
    QString nome;
    try {
        AtribuiParametros();
        nome = getNomeExcel();
        // An empty name means no file was chosen, and the export is dropped without a message.
        if (nome.isEmpty()) return;
        ReportRunner::exportaExcel(*Eu->Mapa(), nome);
    } catch (const VBA::Error& e) {
        Ui::MsgBox(caixaDeErro(QStringLiteral("Erro ao imprimir o mapa."), e, e.Description()) + ReportRunner::CrLf + nome,
                   Ui::vbExclamation, kTitulo);
    }
}

QString fPedidos::getNomePDF() { return frmBase::getNomePDF(); }
QString fPedidos::getNomeExcel() { return frmBase::getNomeExcel(); }

void fPedidos::configuraImpressora() {
    try {
        ReportRunner::SaidasMotor::atual().PrinterSetup(*Eu->Mapa(), this);
    } catch (...) {   // set-up errors, a cancelled set-up included, are ignored
    }
}

// Borrows the frame and bar that PreencheCamposEcran uses. Each call needs a TerminaExtraccao,
// which stops the timer and puts the frame's usual title back. The bar moves just when the event
// loop gets to run.
void fPedidos::IniciaExtracao() {
    Ui::setTop(Frame1, botao_ecran->Top());
    Frame1->setTitle(QStringLiteral("Extracção do Mapa em curso..."));
    Frame1->setVisible(true);
    Frame1->raise();
    PB->setMaximum(100);
    PB->setMinimum(0);
    PB->setValue(0);
    TimerExtraccao->start();
}

void fPedidos::TerminaExtraccao() {
    TimerExtraccao->stop();
    Frame1->setVisible(false);
    Frame1->setTitle(kCarregar);
}

// ---- keys and closing -------------------------------------------------------------------------

bool fPedidos::tecla(int key) {
    // Applies to F3, F4 and F5. Those keys still return true when printing is not allowed, so they
    // do not reach the control that has the focus.
    const bool imprime = !NaoPodeImprimir;
    switch (key) {
    case Qt::Key_F2:
        Ui::Guard([this] {
            // While the window is disabled eventFilter ignores its keys, so a second F2 cannot
            // start another preview during the first.
            setEnabled(false);
            IniciaExtracao();
            ParaEcran();
            TerminaExtraccao();
            setEnabled(true);
        });
        // Repeated because an error inside the guard skips the call above and would leave the
        // window disabled.
        setEnabled(true);
        return true;
    case Qt::Key_F3:
        if (imprime) ParaImpressora();
        return true;
    case Qt::Key_F4:
        if (imprime) configuraImpressora();
        return true;
    case Qt::Key_F5:
        if (imprime) ParaPDF();
        return true;
    case Qt::Key_Escape:
    case Qt::Key_F10:
        close();
        return true;
    default:
        return false;
    }
}

bool fPedidos::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type tipo = event->type();
    if (watched == rolo && tipo == QEvent::Wheel) {
        // Scrolling goes through the bar, which moves the frame. When the bar is hidden the wheel
        // event is left to its normal course.
        if (barraLinhas->isVisible()) QCoreApplication::sendEvent(barraLinhas, event);
        return barraLinhas->isVisible();
    }
    if ((tipo != QEvent::KeyPress && tipo != QEvent::FocusIn) || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // Keys typed in other windows, dialogs opened from this one included, are not for this window.
    if (w->window() != this) return false;
    // The selection waits for the next turn of the event loop, because a mouse click places the
    // cursor after the focus event and would undo it. The text box is the timer's context, so
    // nothing runs if it is gone by then.
    if (tipo == QEvent::FocusIn) {
        // A text box selects its whole text when it takes the focus.
        if (auto* t = qobject_cast<QLineEdit*>(w); t && Ui::ControlIndex(t) >= 1 && txtCampo->exists(Ui::ControlIndex(t)) &&
                                                   (*txtCampo)[Ui::ControlIndex(t)] == t)
            QTimer::singleShot(0, t, [t] { t->selectAll(); });
        return false;
    }
    if (!isEnabled()) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    bool feito = false;
    Ui::Guard([&] {
        if (tecla(key)) {
            feito = true;
            return;
        }
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
        // Enter in a text box, combo or date picker of a row moves on as Tab does.
        for (QWidget* p = w; p && p != this; p = p->parentWidget()) {
            // The key may come from an inner part, such as the edit field of a combo, so the
            // search climbs to the first control with a row number. That control decides: for a
            // check box or a list, Enter keeps its normal effect.
            if (Ui::ControlIndex(p) < 1) continue;
            if (qobject_cast<QLineEdit*>(p) || qobject_cast<QComboBox*>(p) || qobject_cast<QDateEdit*>(p)) {
                focusNextPrevChild(true);
                feito = true;
            }
            return;
        }
    });
    return feito;
}

void fPedidos::closeEvent(QCloseEvent* event) {
    // The clean-up runs here rather than in the destructor, so the connection and the runner are
    // let go as soon as the window closes.
    Form_Unload();
    event->accept();
}

void fPedidos::Form_Unload() {
    // A second close event finds the work done and leaves at once.
    if (m_descarregada) return;
    m_descarregada = true;
    TimerExtraccao->stop();
    // Without the order parametro can no longer find a parameter, so no row may be read or filled
    // after this.
    OrdemCampos.clear();
    try {
        if (LigacaoDados && LigacaoDados->State() == ADODB::adStateOpen && !StringLigacao.isEmpty()) LigacaoDados->Close();
    } catch (...) {   // the window goes whatever its connection says
    }
    // The evaluator was given the connection and calls back into this window, so it goes once the
    // connection is closed. The window's hold on the runner goes last.
    m_avaliador.reset();
    Eu.reset();
}

} // namespace vex_cristal
