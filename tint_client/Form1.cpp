#include "Form1.h"
#include "Placement.h"
#include "LibraryOnUse.h"
#include "CDataAccess.h"
#include "FormataLigacao.h"
#include "Form1Imagens.h"
#include "LateBound.h"
#include "Leituras.h"
#include "PdfAllocator.h"
#include "Registry.h"
#include "SGGrid.h"
#include "Services.h"
#include "Extender.h"
#include "FitText.h"
#include "Locale.h"
#include "Twips.h"
#include "Validation.h"
#include "Variant.h"
#include "VbError.h"
#include "cl_Formula.h"
#include "vex_input.h"
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QFile>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSignalBlocker>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace cliMorvela {

using VBA::Variant;

namespace {

// Design sizes, in twips.
constexpr int kLarguraCliente = 12585, kAlturaCliente = 7740;
constexpr int kMargem = 120;

const QString kProporcao11 = QStringLiteral("Propor  o 1-1");
const QString kProporcao12 = QStringLiteral("Propor  o 1-2");
const QString kQuilos = QStringLiteral("Quilos ");
const QString kLitros = QStringLiteral("Litros ");
const QString kSemNuances = QStringLiteral(" Sem Nuances ");
const QString kSemFormula = QStringLiteral("N o existe a formula seleccionada!");

void colocar(QWidget* w, int left, int top, int width, int height) { Ui::Move(w, left, top, width, height); }
void mover(QWidget* w, int left, int top) { Ui::Move(w, left, top); }

QFont verdana(double pontos, bool negrito = false) {
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(pontos);
    f.setBold(negrito);
    return f;
}

// Trim as the runtime has it: blanks only.
QString aparar(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == QLatin1Char(' ')) ++a;
    while (b > a && s[b - 1] == QLatin1Char(' ')) --b;
    return s.mid(a, b - a);
}

// A text part that may hold no value (Null shows as empty).
QString parte(const Variant& v) { return v.isNull() ? QString() : VBA::CStr(v); }

int32_t dadosDoItem(const QComboBox* lista) {
    return lista->currentIndex() < 0 ? 0 : lista->currentData().toInt();
}

// The quantity and the total: amounts in "##0.00".
void formatarCampo(Vex_campo::vex_input* v) {
    v->setFormato_Campo(Vex_campo::Currency);
    v->setFormatoNumerico(QStringLiteral("##0.00"));
    v->setFontName(QStringLiteral("MS Sans Serif"));
    v->setFontSize(8.25f);
}

// A picture box: a label showing a picture that reports a click.
class Imagem : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> aoClicar;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        if (aoClicar && rect().contains(e->position().toPoint())) aoClicar();
    }
};

// Does for a hidden widget what its first show would: polished, its and its children's
// pending moves and resizes delivered, their accessible objects made; it stays hidden.
void prepararParaMostrar(QWidget* w) {
    w->ensurePolished();
    QList<QWidget*> todos = w->findChildren<QWidget*>();
    todos.prepend(w);
    for (QWidget* c : std::as_const(todos)) {
        if (c->isWindow()) continue;
        QAccessible::queryAccessibleInterface(c);
        if (c->testAttribute(Qt::WA_PendingMoveEvent)) {
            QMoveEvent e(c->pos(), c->pos());
            QCoreApplication::sendEvent(c, &e);
            c->setAttribute(Qt::WA_PendingMoveEvent, false);
        }
        if (c->testAttribute(Qt::WA_PendingResizeEvent)) {
            QResizeEvent e(c->size(), QSize());
            QCoreApplication::sendEvent(c, &e);
            c->setAttribute(Qt::WA_PendingResizeEvent, false);
        }
    }
}

} // namespace

// Controls of a panel that come and go together. It has no background of its own and lies, as
// far as painting and the mouse go, only where its shown controls are (its mask), so the panel's
// other controls under its rectangle keep theirs. It is on show exactly while one of its controls
// is, so each control is seen or not as if it lay on the panel itself. Showing several at once
// (mostrar) shows it once with them: Qt then asks the window system where the pointer is once,
// for the group, rather than for each control.
class Conjunto : public QWidget {
public:
    // Over the whole panel: its controls keep their places in the panel.
    explicit Conjunto(QWidget* painel) : QWidget(painel) {
        setGeometry(painel->rect());
        hide();
    }

    void mostrar(std::initializer_list<QWidget*> controlos) {
        if (!isHidden()) {
            for (QWidget* c : controlos) c->show();
            return;
        }
        {
            const QScopedValueRollback juntos(m_juntos, true);
            for (QWidget* c : controlos) c->show();
        }
        acertar();
    }

protected:
    void childEvent(QChildEvent* e) override {
        QWidget::childEvent(e);
        if (!e->child()->isWidgetType()) return;
        if (e->added()) e->child()->installEventFilter(this);
        else if (e->removed()) {
            e->child()->removeEventFilter(this);
            acertar();
        }
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (!m_juntos) acertar();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(o, e);
    }

private:
    // The mask follows the shown controls; with none it hides (an empty mask would be none).
    void acertar() {
        QRegion mascara;
        for (QObject* o : children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !w->isHidden()) mascara += w->geometry();
        if (mascara.isEmpty()) {
            hide();
            return;
        }
        setMask(mascara);
        show();
    }

    bool m_juntos = false;
};

namespace {

// A bus named, or D-Bus's next place for it: the socket in the runtime folder.
bool SessaoNoAmbiente(const QByteArray& enderecoSessao, const QString& pastaExecucao) {
    if (!enderecoSessao.isEmpty()) return true;
    struct stat st;
    return !pastaExecucao.isEmpty() &&
           ::stat(QFile::encodeName(pastaExecucao + QStringLiteral("/bus")).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool executavel(const QString& caminho) {
    const QByteArray c = QFile::encodeName(caminho);
    struct stat st;
    return ::stat(c.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(c.constData(), X_OK) == 0;
}

} // namespace

bool SessaoAbertaAParte(const QString& plataforma, const QByteArray& enderecoSessao, const QString& pastaExecucao) {
    if (plataforma != QLatin1String("xcb") && !plataforma.startsWith(QLatin1String("wayland"))) return false;
    return !SessaoNoAmbiente(enderecoSessao, pastaExecucao);
}

bool SessaoPossivel(const QByteArray& enderecoSessao, const QString& pastaExecucao, const QByteArray& caminhos,
                    const QString& pastaBinarios) {
    if (SessaoNoAmbiente(enderecoSessao, pastaExecucao)) return true;
    // D-Bus runs its own folder's program, else searches the path as execvp does (an empty
    // entry is the current folder).
    static const QString kLancador = QStringLiteral("dbus-launch");
    if (executavel(pastaBinarios + QLatin1Char('/') + kLancador)) return true;
    const QString lista = caminhos.isNull() ? QStringLiteral("/bin:/usr/bin") : QFile::decodeName(caminhos);
    for (const QString& pasta : lista.split(QLatin1Char(':')))
        if (executavel((pasta.isEmpty() ? QStringLiteral(".") : pasta) + QLatin1Char('/') + kLancador)) return true;
    return false;
}

void SemSessaoImpossivel() {
    // An unset PATH reads as null: the system's default search path.
    if (!SessaoPossivel(qgetenv("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("XDG_RUNTIME_DIR"), qgetenv("PATH")))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

void EscolhasDeArranque() {
    SemSessaoImpossivel();
    ReportEngine::tuneAllocatorForPdf();
}

Form1::Form1(const QString& pastaPrograma, QWidget* parent)
    : QWidget(parent), m_pastaPrograma(pastaPrograma) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Morvela"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(Ui::twipsToPx(kLarguraCliente), Ui::twipsToPx(kAlturaCliente));
    // The design size is the least the window may have.
    setMinimumSize(Ui::twipsToPx(kLarguraCliente), Ui::twipsToPx(kAlturaCliente));
    // The logo draws its cards (no text) while the window loads its fonts.
    m_logotipo = std::async(std::launch::async, [] { return Imagens::logotipo(); });
    // On the desktop platforms the first control given a text has Qt's accessibility open the
    // session bus, and waits for it: it is opened on a worker while the fonts load.
    if (SessaoAbertaAParte(QGuiApplication::platformName(), qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                           qEnvironmentVariable("XDG_RUNTIME_DIR")))
        m_sessao = std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
    // The fonts of the window's own texts and of its frame's measure. Fonts load one thread at a
    // time (the first one brings up the font database): the banner's texts start after them.
    (void)QFontMetrics(verdana(9.75)).height();
    (void)QFontMetrics(font()).height();
    m_barra = std::async(std::launch::async, [] {
        Barra barra{Imagens::faixa(), Imagens::voltar()};
        Imagens::carregarLeitores();   // for the panels' frames in the first paint
        return barra;
    });
    criarControlos();
    ligarEventos();
    Ui::KeepTextsFitted(this);
    qApp->installEventFilter(this);
}

Form1::~Form1() {
    qApp->removeEventFilter(this);
    FechaBaseDados();
}

// ---- controls -----------------------------------------------------------------------------------

void Form1::criarControlos() {
    auto painel = [this](const char* nome) {
        auto* g = new QGroupBox(this);
        g->setObjectName(QLatin1String(nome));
        g->setAutoFillBackground(true);   // a panel covers what lies under it
        return g;
    };

    GroupToolbar = painel("GroupToolbar");
    colocar(GroupToolbar, 120, 195, 8595, 705);
    auto* bak = new Imagem(GroupToolbar);
    bak->setObjectName(QStringLiteral("picBak"));
    bak->setToolTip(QStringLiteral("Limpar"));
    colocar(bak, 0, 0, 720, 720);
    bak->resize(Imagens::kVoltar);
    bak->hide();
    bak->aoClicar = [this] { Ui::Guard([this] { LimpaFormulario(); }); };
    picBak = bak;
    auto* faixa = new Imagem(GroupToolbar);
    faixa->setObjectName(QStringLiteral("Picture_0"));
    colocar(faixa, 720, 0, 12315, 705);
    faixa->aoClicar = [this] { Ui::Guard([this] { LimpaFormulario(); }); };
    Picture << faixa;

    GroupBox = painel("GroupBox");
    colocar(GroupBox, 120, 855, 12330, 6165);
    GroupPic = painel("GroupPic");
    colocar(GroupPic, 12540, 870, 12330, 6165);
    PicLogo = new QLabel(GroupPic);
    PicLogo->setObjectName(QStringLiteral("PicLogo"));
    colocar(PicLogo, 165, 180, 12000, 5865);
    PicLogo->resize(Imagens::kLogotipo);

    btCalculo = botao(this, "btCalculo", QStringLiteral("Cálculo"));
    colocar(btCalculo, 150, 7095, 1200, 585);
    BtSair = botao(this, "BtSair", QStringLiteral("Sair"));
    colocar(BtSair, 11535, 7080, 930, 585);

    // The start panel lies above the formula panel.
    GroupPic->raise();
}

QPushButton* Form1::botao(QWidget* pai, const char* nome, const QString& texto) {
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    b->setFont(verdana(9.75));
    b->setAutoDefault(true);   // Enter on a focused button clicks it
    return b;
}

void Form1::criarPainelFormula() {
    if (cbSistema) return;
    const QFont fonteListas = verdana(9.75);
    const QFont fonteEtiquetas = verdana(9.75, true);
    // Controls added to a panel already on show stay hidden until shown.
    const bool mostrar = GroupBox->isVisible();
    QList<QWidget*> novos;

    auto lista = [&](const char* nome, int left, int top, int width, int height) {
        auto* c = new QComboBox(GroupBox);
        c->setObjectName(QLatin1String(nome));
        c->setEditable(false);
        c->setFont(fonteListas);
        colocar(c, left, top, width, height);
        c->installEventFilter(this);
        novos << c;
        return c;
    };
    auto campo = [&](const char* nome, int left, int top, int width, int height) {
        auto* v = new Vex_campo::vex_input(GroupBox);
        v->setObjectName(QLatin1String(nome));
        formatarCampo(v);
        colocar(v, left, top, width, height);
        novos << v;
        return v;
    };

    const QStringList textos{QStringLiteral("Sistema"), QStringLiteral("Origem"), QStringLiteral("Cor"),
                             QStringLiteral("Nuances"), QStringLiteral("Propor  o"), QStringLiteral("Binder"),
                             QStringLiteral("Quantidade"), QStringLiteral("Unidade"), QStringLiteral("Total")};
    const int lefts[] = {120, 3135, 6165, 9225, 120, 3135, 6090, 7335};
    for (int i = 0; i < textos.size(); ++i) {
        auto* l = new QLabel(textos[i], GroupBox);
        l->setObjectName(QStringLiteral("Label_%1").arg(i));
        l->setFont(fonteEtiquetas);
        l->adjustSize();
        if (i < 8) mover(l, lefts[i], i < 4 ? 195 : 810);
        Label << l;
        novos << l;
    }
    colocar(Label[8], 9960, 5805, 1125, 225);
    Label[8]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    cbSistema = lista("cbSistema", 120, 450, 3000, 315);
    cbOrigem = lista("cbOrigem", 3135, 450, 3000, 315);
    cbCor = lista("cbCor", 6165, 450, 3000, 315);
    cbNuances = lista("cbNuances", 9225, 450, 3000, 315);
    cbProporcoes = lista("cbProporcoes", 120, 1035, 3000, 315);
    cbBinder = lista("cbBinder", 3135, 1035, 3000, 360);
    Campo = campo("Campo", 6165, 1035, 1125, 360);
    cbUnidades = lista("cbUnidades", 7335, 1035, 1860, 360);
    PushButton = botao(GroupBox, "PushButton", QStringLiteral("Obter Formula"));
    colocar(PushButton, 9225, 1035, 3015, 375);
    novos << PushButton;

    // The formula's grid and its buttons, hidden until a formula shows; under the total.
    GrupoGrelha = new Conjunto(GroupBox);
    GrupoGrelha->setObjectName(QStringLiteral("GrupoGrelha"));
    Grelha = new DDSharpGridOLEDB2::SGGrid(GrupoGrelha);
    Grelha->setObjectName(QStringLiteral("Grelha"));
    colocar(Grelha, 120, 1440, 12135, 4320);
    Grelha->hide();

    btPrint = botao(GrupoGrelha, "btPrint", QStringLiteral("Imprimir"));
    colocar(btPrint, 120, 5820, 1200, 315);
    btPrint->hide();
    btLimpar = botao(GrupoGrelha, "btLimpar", QStringLiteral("&Limpar"));
    colocar(btLimpar, 1395, 5820, 1200, 315);
    btLimpar->hide();
    CpTotal = campo("CpTotal", 11130, 5790, 1125, 315);

    if (mostrar)
        for (QWidget* w : std::as_const(novos)) w->show();
    ordemTabulacao();
    ligarPainelFormula();
    Ui::FitTexts(this);
}

void Form1::colocarImagens() {
    if (m_barra.valid()) {
        const Barra barra = m_barra.get();
        picBak->setPixmap(QPixmap::fromImage(barra.voltar));
        Picture[0]->setPixmap(QPixmap::fromImage(barra.faixa));
    }
    if (m_logotipo.valid()) PicLogo->setPixmap(QPixmap::fromImage(m_logotipo.get()));
}

void Form1::ordemTabulacao() {
    const QList<QWidget*> ordem{BtSair, cbSistema, cbOrigem, cbCor, cbNuances, cbProporcoes, cbBinder, Campo,
                                cbUnidades, PushButton, Grelha, btCalculo, CpTotal, btPrint, btLimpar};
    for (int i = 1; i < ordem.size(); ++i) QWidget::setTabOrder(ordem[i - 1], ordem[i]);
}

void Form1::ligarEventos() {
    connect(btCalculo, &QPushButton::clicked, this, [this] { Ui::Guard([this] { btCalculo_Click(); }); });
    connect(BtSair, &QPushButton::clicked, this, [this] { Ui::Guard([this] { BtSair_Click(); }); });
}

void Form1::ligarPainelFormula() {
    auto selecao = [this](QComboBox* c) {
        connect(c, &QComboBox::currentIndexChanged, this, [this, c](int i) {
            if (i >= 0) aposSelecao(c);
        });
    };
    selecao(cbSistema);
    selecao(cbOrigem);
    selecao(cbCor);
    connect(PushButton, &QPushButton::clicked, this, [this] { Ui::Guard([this] { PushButton_Click(); }); });
    connect(btPrint, &QPushButton::clicked, this, [this] { Ui::Guard([this] { btPrint_Click(); }); });
    connect(btLimpar, &QPushButton::clicked, this, [this] { Ui::Guard([this] { LimpaFormulario(); }); });
    // Leaving the system list applies the system rule; the quantity may not be left unless it
    // holds a number.
    connect(Ui::Validation::of(cbSistema), &Ui::Validation::Validate, this,
            [this](bool&) { Ui::Guard([this] { cbSistema_Validate(); }); });
    connect(Ui::Validation::of(Campo), &Ui::Validation::Validate, this,
            [this](bool& cancelar) { cancelar = !Campo_Validate(); });
}

void Form1::aposSelecao(QComboBox* lista) {
    Ui::Guard([&] {
        try {
            if (lista == cbSistema) cbSistema_Click();
            else if (lista == cbOrigem) cbOrigem_Click();
            else if (lista == cbCor) cbCor_Click();
        } catch (const VBA::Error& e) {
            notaFalhaDaBase(e);
            throw;
        }
    });
}

// At start-up a database that cannot give the lists (a missing table) ends the program.
void Form1::notaFalhaDaBase(const VBA::Error& e) {
    if (m_aArrancar && e.Source() == QLatin1String("DataAccessAPI")) m_arranqueFalhou = true;
}

// ---- start-up and end ---------------------------------------------------------------------------

bool Form1::Form_Load() {
    criarPainelFormula();
    centrar();
    if (!carregarDados()) return false;
    BtSair->setFocus();
    colocarImagens();
    return true;
}

void Form1::Arrancar() {
    centrar();
    BtSair->setFocus();
    m_carregarAposPintura = true;
    show();
}

void Form1::centrar() { Ui::CentreOnScreen(*this); }

bool Form1::carregarDados() {
    try {
        AbreBaseDados();
    } catch (const VBA::Error& e) {
        Ui::ShowError(e);
        FechaBaseDados();
        return false;
    }
    m_aArrancar = true;
    m_arranqueFalhou = false;
    Ui::Guard([this] {
        try {
            CarregaSistemas();
        } catch (const VBA::Error& e) {
            notaFalhaDaBase(e);
            throw;
        }
    });
    m_aArrancar = false;
    if (m_arranqueFalhou) {
        FechaBaseDados();
        return false;
    }
    CalculoFormula = std::make_shared<cl_Formula>();
    CalculoFormula->setBd(AcessoDados);

    cbProporcoes->clear();
    cbProporcoes->addItem(kProporcao11, 0);
    cbProporcoes->addItem(kProporcao12, 1);
    cbProporcoes->setCurrentIndex(0);
    cbUnidades->clear();
    cbUnidades->addItem(kQuilos, 0);
    cbUnidades->addItem(kLitros, 0);
    cbUnidades->setCurrentIndex(1);
    return true;
}

// The start panel covers the lists: the first frame needs neither the database nor the common
// routines' libraries, so they come after it.
void Form1::aposPrimeiraPintura() {
    if (m_carregarAposPintura) {
        m_carregarAposPintura = false;
        if (!isVisible()) return;
        criarPainelFormula();
        if (!carregarDados()) {
            hide();
            emit ArranqueFalhou();
            return;
        }
        QTimer::singleShot(0, this, [this] { prepararFormula(); });
        return;
    }
    prepararFormula();
}

bool Form1::AbreBaseDados() {
    // The common routines bring their dialogs' and servers' libraries: loaded with the first
    // connection, not with the program.
    VBA::requireLibraryEntry("libveltrix_geral.so");
    const std::shared_ptr<QObject> ligacao = Registry::CreateObject(QStringLiteral("vex_geral.FormataLigacao"));
    LateBound::Set(ligacao.get(), QStringLiteral("TipoLigacao"), Variant(int32_t(vex_geral::FormataLigacao::Access)));
    const QString pasta = m_pastaPrograma.isEmpty() ? QCoreApplication::applicationDirPath() : m_pastaPrograma;
    LateBound::Set(ligacao.get(), QStringLiteral("NomeBasedados"), Variant(pasta + QStringLiteral("/dados/Dados.Morvela")));
    AcessoDados = std::make_shared<VeltrixDataAccess::CDataAccess>();
    AcessoDados->OpenConnection(VBA::CStr(LateBound::Call(ligacao.get(), QStringLiteral("ConstroiLigacao"))));
    return true;
}

void Form1::FechaBaseDados() {
    if (!AcessoDados) return;
    auto bd = std::move(AcessoDados);
    AcessoDados.reset();
    if (CalculoFormula) CalculoFormula->setBd(nullptr);
    try {
        bd->CloseConnection();
    } catch (const VBA::Error& e) {
        Ui::ShowError(e);
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    FechaBaseDados();
    event->accept();
}

void Form1::terminarPrograma() {
    FechaBaseDados();
    hide();
    emit Terminar();
}

// ---- lists --------------------------------------------------------------------------------------

template <class Item>
void Form1::encherLista(QComboBox* lista, const QString& sql, const VBA::VariantArray& parametros, Item item,
                        bool soComItens) {
    {
        const QSignalBlocker bloqueio(lista);
        lista->clear();
    }
    ADODB::RecordsetPtr rs = Leituras::Ler(AcessoDados.get(), sql, parametros);
    {
        // Items are added quietly; the selection below is what starts the cascade.
        const QSignalBlocker bloqueio(lista);
        try {
            for (; !rs->EOF_(); rs->MoveNext()) {
                const auto [texto, dados] = item(*rs);
                lista->addItem(texto, dados);
            }
        } catch (...) {
            lista->setCurrentIndex(-1);
            rs->Close();
            throw;
        }
        rs->Close();
        lista->setCurrentIndex(-1);
    }
    if (lista->count() > 0) lista->setCurrentIndex(0);
    else if (!soComItens) aposSelecao(lista);   // an empty list empties the lists below it
}

void Form1::CarregaSistemas() {
    encherLista(cbSistema, Leituras::Sistemas, {}, [](ADODB::Recordset& rs) {
        return std::pair{VBA::CStr(rs.value(QStringLiteral("Sistema_Nome"))),
                         VBA::CLng(rs.value(QStringLiteral("Sistema_Codigo")))};
    });
}

void Form1::CarregaOrigens() {
    encherLista(cbOrigem, Leituras::Origens, {Variant(dadosDoItem(cbSistema))}, [](ADODB::Recordset& rs) {
        return std::pair{VBA::CStr(rs.value(QStringLiteral("tabelaOrigem_Codigo"))), int32_t(0)};
    });
}

void Form1::CarregaCores() {
    encherLista(cbCor, Leituras::Cores, {Variant(dadosDoItem(cbSistema)), Variant(cbOrigem->currentText())},
                [](ADODB::Recordset& rs) {
                    const QString texto = aparar(parte(rs.value(QStringLiteral("Ral_Id")))) + QStringLiteral(" - ") +
                                          aparar(parte(rs.value(QStringLiteral("Nome"))));
                    return std::pair{texto, VBA::CLng(rs.value(QStringLiteral("Id")))};
                });
}

void Form1::CarregaNuances() {
    const VBA::VariantArray filtro{Variant(dadosDoItem(cbSistema)), Variant(cbOrigem->currentText()),
                                   Variant(LerRalIdDaLinha(dadosDoItem(cbCor)))};
    encherLista(
        cbNuances, Leituras::NuancesDaCor, filtro,
        [](ADODB::Recordset& rs) {
            const Variant id = rs.value(QStringLiteral("Id"));
            if (id.isNull() || id.isEmpty()) return std::pair{kSemNuances, int32_t(0)};
            const QString texto = parte(rs.value(QStringLiteral("Nome"))) + QStringLiteral(" [") +
                                  aparar(parte(rs.value(QStringLiteral("Codigo")))) + QStringLiteral("]");
            return std::pair{texto, VBA::CLng(id)};
        },
        true);
}

void Form1::CarregaBinders() {
    encherLista(cbBinder, Leituras::TiposVerniz, {}, [](ADODB::Recordset& rs) {
        return std::pair{VBA::CStr(rs.value(QStringLiteral("TipoVerniz_Descricao"))),
                         VBA::CLng(rs.value(QStringLiteral("TipoVerniz_Id")))};
    });
}

QString Form1::LerRalIdDaLinha(int32_t LinhaId) {
    ADODB::RecordsetPtr rs = Leituras::Ler(AcessoDados.get(), Leituras::CorDaLinha, {Variant(LinhaId)});
    QString ral;
    try {
        if (!rs->EOF_()) ral = VBA::CStr(rs->Fields(0)->Value());
    } catch (...) {
        rs->Close();
        throw;
    }
    rs->Close();
    return ral;
}

void Form1::cbSistema_Click() {
    CarregaOrigens();
    CarregaBinders();
    Grelha->RemoveAllRows();
    Grelha->hide();
}

void Form1::cbOrigem_Click() { CarregaCores(); }

void Form1::cbCor_Click() { CarregaNuances(); }

void Form1::cbSistema_Validate() {
    if (dadosDoItem(cbSistema) == 2) {
        cbProporcoes->setCurrentIndex(0);
        cbProporcoes->setEnabled(false);
        for (int i = 0; i < cbBinder->count(); ++i) {
            if (cbBinder->itemData(i).toInt() == 0) {
                cbBinder->setCurrentIndex(i);
                break;
            }
        }
        cbBinder->setEnabled(false);
    } else {
        cbProporcoes->setEnabled(true);
        cbBinder->setEnabled(true);
    }
}

// ---- focus, keys and validation -----------------------------------------------------------------

bool Form1::focoEm(QWidget* w) const {
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

bool Form1::Campo_Validate() {
    const QString texto = Campo->Text().trimmed();
    if (texto.isEmpty()) return false;
    return VBA::Locale::parseDouble(texto).has_value();
}

// A click that would take the focus out of a quantity that may not be left does not happen.
bool Form1::cliqueSaiDoCampo(QWidget* alvo) {
    if (!Campo || !focoEm(Campo) || alvo == Campo || Campo->isAncestorOf(alvo)) return false;
    for (QWidget* w = alvo; w && w != this; w = w->parentWidget())
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) return !Campo_Validate();
    return false;
}

bool Form1::teclaNaLista(QComboBox* lista, QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        focusNextPrevChild(true);
        return true;
    case Qt::Key_Escape:
        if (lista == cbSistema) terminarPrograma();
        else focusNextPrevChild(false);
        return true;
    default:
        return false;
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // The window's first exposure is when its first frame is painted: the pictures, drawn
    // meanwhile, are put in place just before.
    if (event->type() == QEvent::Expose && watched == windowHandle()) colocarImagens();
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (cliqueSaiDoCampo(w)) return true;
        break;
    case QEvent::KeyPress:
        if (auto* lista = qobject_cast<QComboBox*>(w); lista && lista->parentWidget() == GroupBox) {
            bool tratada = false;
            Ui::Guard([&] { tratada = teclaNaLista(lista, static_cast<QKeyEvent*>(event)); });
            if (tratada) return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- panels and buttons -------------------------------------------------------------------------

void Form1::btCalculo_Click() {
    criarPainelFormula();
    picBak->show();
    GroupPic->hide();
    cbSistema->setFocus(Qt::OtherFocusReason);
    btCalculo->setEnabled(false);
}

void Form1::BtSair_Click() {
    if (GroupPic->isHidden()) {
        GroupPic->show();
        btCalculo->setEnabled(true);
        picBak->hide();
    } else {
        terminarPrograma();
    }
}

void Form1::LimpaFormulario() {
    criarPainelFormula();
    CpTotal->setText(QString());
    Campo->setText(QString());
    btLimpar->hide();
    btPrint->hide();
    CarregaSistemas();
    cbSistema->setFocus(Qt::OtherFocusReason);
}

bool Form1::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint:
        colocarImagens();   // painted without an exposure first (a grab)
        if (!m_pintada) {
            m_pintada = true;
            QTimer::singleShot(0, this, [this] { aposPrimeiraPintura(); });
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isMinimized()) return;
    const int largura = Ui::Width(this), altura = Ui::Height(this);
    mover(PicLogo, (Ui::Width(GroupPic) - Ui::Width(PicLogo)) / 2,
          (Ui::Height(GroupPic) - Ui::Height(PicLogo)) / 2);
    mover(BtSair, largura - Ui::Width(BtSair) - kMargem, altura - Ui::Height(BtSair) - kMargem);
    mover(btCalculo, kMargem, altura - Ui::Height(btCalculo) - kMargem);
    GroupToolbar->resize(GroupBox->width(), GroupToolbar->height());
    mover(GroupToolbar, (largura - Ui::Width(GroupToolbar)) / 2, kMargem);
    const int topo = kMargem + Ui::Height(GroupToolbar);
    mover(GroupPic, (largura - Ui::Width(GroupPic)) / 2, topo);
    mover(GroupBox, (largura - Ui::Width(GroupBox)) / 2, topo);
}

// ---- the formula --------------------------------------------------------------------------------

void Form1::FGrelhas(DDSharpGridOLEDB2::SGGrid* Grelha, bool& PermiteAdicionar, bool& PermiteApagar,
                     bool& PermiteEditar) {
    Grelha->RemoveAllRows();
    acertarGrelha(Grelha, PermiteAdicionar, PermiteApagar, PermiteEditar);
}

void Form1::acertarGrelha(DDSharpGridOLEDB2::SGGrid* Grelha, bool PermiteAdicionar, bool PermiteApagar,
                          bool PermiteEditar) {
    Grelha->setTabKeyNavigation(false);
    Grelha->setAllowAddNew(PermiteAdicionar);
    Grelha->setAllowDelete(PermiteApagar);
    Grelha->setAllowEdit(PermiteEditar);
    Grelha->setFont(verdana(10));
    Grelha->setHeadingFont(verdana(10, true));
}

void Form1::mostrarNaGrelha(DDSharpGridOLEDB2::SGGrid* grelha, const ADODB::RecordsetPtr& rs) {
    // The new rows replace the old at once: columns of the same fields stay as they are.
    acertarGrelha(grelha, false, false, false);
    grelha->setDataSource(rs);
    for (int c : {0, 1, 6, 7, 8, 9, 10, 11}) grelha->Columns(c).setHidden(true);
    const int larguras[] = {1500, 5000, 1500, 1500, 1250, 1250, 750, 750, 1250, 1150, 1150};
    for (int c = 2; c <= 12; ++c) grelha->Columns(c).setWidth(larguras[c - 2]);
    grelha->Columns(8).setCaption(QStringLiteral("%"));
    grelha->Columns(9).setCaption(QStringLiteral("Dens."));
    const QString formatos[] = {QStringLiteral("###,##0.00"), QStringLiteral("###,##0.00"),
                                QStringLiteral("###,##0.00"), QStringLiteral("###,##0.00"),
                                QStringLiteral("##0.00"),     QStringLiteral("##0.0000"),
                                QStringLiteral("###,##0.000"), QStringLiteral("###,##0.000"),
                                QStringLiteral("###,##0.00")};
    for (int c = 4; c <= 12; ++c) grelha->Columns(c).setFormat(formatos[c - 4]);
}

void Form1::prepararFormula() {
    const auto feito = qScopeGuard([this] { m_preparada = true; });
    if (!AcessoDados || !CalculoFormula) return;
    // Boxes of this trial go nowhere: the clerk's own click shows them.
    struct Calado : Ui::MessageBoxService {
        int show(const QString&, int, const QString&) override { return Ui::vbOK; }
    };
    struct Silencio {
        std::shared_ptr<Ui::MessageBoxService> antes = Ui::Services::install(std::make_shared<Calado>());
        ~Silencio() { Ui::Services::install(antes); }
    } silencio;
    ADODB::RecordsetPtr rs;
    try {
        cl_Formula ensaio;
        ensaio.setBd(AcessoDados);
        ensaio.setSistema_Id(QString::number(dadosDoItem(cbSistema)));
        ensaio.setOrigem_Codigo(cbOrigem->currentText());
        ensaio.setCorRAl(LerRalIdDaLinha(dadosDoItem(cbCor)));
        ensaio.setDiluicao(QString::number(dadosDoItem(cbProporcoes)));
        ensaio.setTipoDeVerniz(dadosDoItem(cbBinder));
        VBA::Currency total, totalMl, custo, densidade, venda;
        rs = ensaio.CalculaFormula(cbUnidades->currentIndex(), VBA::Currency::fromLong(1), total, totalMl, custo,
                                   densidade, venda);
    } catch (...) {
        // Whatever fails here fails again, and is shown, when the clerk asks for a formula.
    }
    // The clerk's own grid, its buttons and the total, out of sight: what their first use sets up
    // (fonts, headings, the layout of their parts, the total's text boxes) is done now; they are
    // left hidden and the total as it was.
    if (!Grelha->isHidden()) return;
    try {
        // Left without rows, in a formula's columns, which a formula then only fills.
        const ADODB::RecordsetPtr semLinhas = cl_Formula::ResultadoSemLinhas();
        const auto vazia = qScopeGuard([this, &semLinhas] { Grelha->setDataSource(semLinhas); });
        mostrarNaGrelha(Grelha, rs ? rs : semLinhas);
    } catch (...) {
        // As above: the clerk's click meets it again.
    }
    prepararParaMostrar(GrupoGrelha);
    // Every digit the total may show.
    const QString antes = CpTotal->Text();
    CpTotal->setText(QStringLiteral("-1234567890"));
    CpTotal->setText(antes);
}

void Form1::PushButton_Click() {
    CalculoFormula->setSistema_Id(QString::number(dadosDoItem(cbSistema)));
    CalculoFormula->setOrigem_Codigo(cbOrigem->currentText());
    CalculoFormula->setCorRAl(LerRalIdDaLinha(dadosDoItem(cbCor)));
    CalculoFormula->setNuance(QString());
    CalculoFormula->setDiluicao(QString::number(dadosDoItem(cbProporcoes)));
    CalculoFormula->setTipoDeVerniz(dadosDoItem(cbBinder));

    btPrint->hide();
    btLimpar->hide();

    VBA::Currency quantidade;
    if (Campo->Text().trimmed().isEmpty()) {
        quantidade = VBA::Currency::fromLong(1);
        Campo->setText(QStringLiteral("1"));
    } else {
        quantidade = VBA::CCur(Variant(Campo->Text()));
    }
    const int32_t tipo = cbUnidades->currentIndex();

    VBA::Currency total, totalMl, custo, densidade, venda;
    ADODB::RecordsetPtr rs = CalculoFormula->CalculaFormula(tipo, quantidade, total, totalMl, custo, densidade, venda);
    if (!rs) {
        Ui::MsgBox(kSemFormula, Ui::vbOKOnly);
        return;
    }

    // Shown before it is filled: a grid filled while hidden lays out its parts again when shown.
    // Its buttons come up with it, in one show of their group.
    if (Grelha->isHidden()) {
        auto escondida = qScopeGuard([this] {
            Grelha->hide();
            btPrint->hide();
            btLimpar->hide();
        });
        GrupoGrelha->mostrar({Grelha, btPrint, btLimpar});
        mostrarNaGrelha(Grelha, rs);
        escondida.dismiss();
    } else {
        mostrarNaGrelha(Grelha, rs);
        GrupoGrelha->mostrar({btPrint, btLimpar});
    }
    CpTotal->setText(VBA::CStr(Variant(venda)));
}

} // namespace cliMorvela
