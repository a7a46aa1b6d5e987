/*
 * Builds the mail settings window and moves its values between the fields and the settings file.
 * The constructor lays everything out in twips and wires the buttons; mostra then clears, loads,
 * fits, centres and shows, so ficheiroIni has to be set before it is called. CarregaForm and
 * Gravar mirror each other over the same keys, with the password going through Cl_Seg both ways.
 * The two test buttons work through an SMTP object that is given the file path, not the fields, so
 * the server settings they use are those of the last save.
 */
#include "frmConfMail.h"
#include "Placement.h"
#include "Cl_Seg.h"
#include "Cl_ini.h"
#include "DateTime.h"
#include "FitText.h"
#include "SMTP.h"
#include "Services.h"
#include "Twips.h"
#include "Variant.h"
#include "vexBotao.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace vex_SMTP {

using Vex_campo::vex_input;

namespace {

constexpr int kFormWidth = 6120, kFormHeight = 4080;   // client area, twips
const QString kSmtpSection = QStringLiteral("SMTP");
const QString kBoxTitle = QStringLiteral("Configuração do servidor de e-mail");

QRect confTwips(int left, int top, int width, int height) {
    return QRect(Ui::twipsToPx(left), Ui::twipsToPx(top), Ui::twipsToPx(width), Ui::twipsToPx(height));
}

vexBotoes::vexBotao* confButton(QWidget* parent, const char* name, const QString& caption, const QString& tip,
                                const QRect& at) {
    auto* b = new vexBotoes::vexBotao(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->InitProperties();
    b->setCaption(caption);
    b->setToolTipText(tip);
    b->setGeometry(at);
    return b;
}

} // namespace

frmConfMail::frmConfMail(QWidget* owner)
    : QWidget(owner, Qt::Window), Titulo(QStringLiteral("Titulo"), this), campo(QStringLiteral("campo"), this) {
    setObjectName(QStringLiteral("frmConfMail"));
    // Closing destroys the window, so it must be created with new, and a caller that keeps a
    // pointer past close needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Configuração de Servidor de e-Mail"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(Ui::twipsToPx(kFormWidth), Ui::twipsToPx(kFormHeight));

    frSMTP = new QGroupBox(QStringLiteral("Frame SMTP"), this);
    frSMTP->setObjectName(QStringLiteral("frSMTP"));
    frSMTP->setGeometry(confTwips(120, 60, 5880, 3300));

    // Both arrays are indexed by campo number, not by screen row, and must keep the order that
    // CarregaForm and Gravar use. The texts are UTF-8 ("Número"), hence fromUtf8 below.
    static const char* const captions[] = {"Servidor SMTP", "Username", "Password", "Nome Emissor", "e-mail Emissor", "Porta"};
    static const char* const tips[] = {"Nome do Servidor ", "nome do utilizador", "password do utilizador",
                                       "Nome do emissor", "email do emissor", "Número da porta de envio"};
    // Rows of the frame, top to bottom (tab order): server, port and TLS, login, user,
    // password, sender name, sender address.
    static const int rowOf[] = {0, 3, 4, 5, 6, 1};
    // Adds caption and input number i on the row given by rowOf. The password, i = 2, is on row 4,
    // so its top is 330 + 420 * 4 = 2010 twips. No field maps to row 2, which holds the login
    // check box.
    auto field = [&](int i) {
        const int top = 330 + 420 * rowOf[i];
        auto* l = Titulo.Add(i, new QLabel(QString::fromUtf8(captions[i]), frSMTP));
        l->setGeometry(confTwips(150, top + 30, 1560, 255));
        auto* box = campo.Add(i, new vex_input(frSMTP));
        box->ReadProperties(Ui::PropertyBag());
        if (i == 2) box->setTipo_Campo(Vex_campo::Password);
        if (i == 5) box->setFormato_Campo(Vex_campo::Inteiro);
        box->setToolTipText(QString::fromUtf8(tips[i]));
        box->setGeometry(confTwips(1800, top, i == 5 ? 960 : 3900, 315));
    };
    // Qt's default tab order follows creation order, so the widgets are created in the order they
    // are read on screen, which differs from the index order: 0, 5, TLS, Check, then 1 to 4.
    // Moving a call moves its tab stop.
    field(0);
    field(5);
    chTipoLigacao = new QCheckBox(QStringLiteral("TLS"), frSMTP);
    chTipoLigacao->setObjectName(QStringLiteral("chTipoLigacao"));
    chTipoLigacao->setToolTip(QStringLiteral("ligação encriptada por TLS"));
    chTipoLigacao->setGeometry(confTwips(3000, 330 + 420 + 15, 1200, 285));
    Check = new QCheckBox(QStringLiteral("Requer autenticação"), frSMTP);
    Check->setObjectName(QStringLiteral("Check"));
    Check->setToolTip(QStringLiteral("o servidor requer autenticação"));
    Check->setGeometry(confTwips(1800, 330 + 840 + 15, 3000, 285));
    for (int i : {1, 2, 3, 4}) field(i);

    btTesta = confButton(this, "btTesta", QStringLiteral("Confirmar Ligação"),
                         QStringLiteral("testar se ligação esta bem configurada"), confTwips(120, 3480, 1860, 435));
    btEnvia = confButton(this, "btEnvia", QStringLiteral("Enviar email teste"), QStringLiteral("enviar um email de teste"),
                         confTwips(2040, 3480, 1860, 435));
    btConf = confButton(this, "btConf", QStringLiteral("&Confirmar"), QStringLiteral("Gravar a configuração"),
                        confTwips(3960, 3480, 1020, 435));
    btSair = confButton(this, "btSair", QStringLiteral("&Sair"), QStringLiteral("sair"), confTwips(5040, 3480, 960, 435));

    connect(Check, &QCheckBox::toggled, this, [this] { Ui::Guard([&] { CheckClick(); }); });
    connect(btTesta, &vexBotoes::vexBotao::Click, this, [this] { Ui::Guard([&] { btTestaClick(); }); });
    connect(btEnvia, &vexBotoes::vexBotao::Click, this, [this] { Ui::Guard([&] { btEnviaClick(); }); });
    // Guard's result tells whether Gravar ran without an error; after a failed save the window
    // stays open with the typed values.
    connect(btConf, &vexBotoes::vexBotao::Click, this, [this] {
        if (Ui::Guard([&] { Gravar(); })) close();
    });
    connect(btSair, &vexBotoes::vexBotao::Click, this, [this] { close(); });
    Ui::KeepTextsFitted(this);
}

frmConfMail::~frmConfMail() = default;

void frmConfMail::mostra(QWidget* pai) {
    // The flags are passed again because setParent with a parent alone would clear the window
    // flags and embed the form in its owner. Reparenting also hides the widget, so show comes
    // last.
    if (pai != parentWidget()) setParent(pai, windowFlags());
    limpaForm();
    CarregaForm();
    Ui::FitTexts(this);
    if (isWindow()) Ui::CentreOnScreen(*this);
    show();
}

void frmConfMail::limpaForm() {
    for (int i = 0; i < 6; ++i) {
        Titulo[i]->setFrameShape(QFrame::NoFrame);
        campo[i]->setText(QString());
    }
    Check->setChecked(false);
    chTipoLigacao->setChecked(false);
}

// Only the exact value "1" counts as yes for the login and TLS keys; an empty or missing value,
// "0" or "sim" all leave the box unticked.
void frmConfMail::CarregaForm() {
    vex_geral::Cl_ini ini;
    ini.setPercurso(ficheiroIni);
    vex_geral::Cl_Seg seg;
    campo[0]->setText(ini.Ler(kSmtpSection, QStringLiteral("Servidor")));
    if (ini.Ler(kSmtpSection, QStringLiteral("Necessita Autenticacao")) != QLatin1String("1")) {
        Check->setChecked(false);
        // Disabled here directly, because setChecked(false) on a box that is already clear emits
        // no toggled signal and CheckClick would not run.
        campo[1]->setEnabled(false);
        campo[2]->setEnabled(false);
        campo[1]->setText(QString());
        campo[2]->setText(QString());
    } else {
        Check->setChecked(true);
        CheckClick();
        campo[1]->setText(ini.Ler(kSmtpSection, QStringLiteral("Username")));
        campo[2]->setText(seg.Desencripta(ini.Ler(kSmtpSection, QStringLiteral("Password"))));
    }
    campo[3]->setText(ini.Ler(kSmtpSection, QStringLiteral("NomeEmissor")));
    campo[4]->setText(ini.Ler(kSmtpSection, QStringLiteral("emailEmissor")));
    const QString porta = ini.Ler(kSmtpSection, QStringLiteral("Porta"));
    // A port that is not numeric is shown as 25: "587" stays "587", while "x" or an empty value
    // becomes "25". The file itself changes only at the next save.
    campo[5]->setText(VBA::IsNumeric(VBA::Variant(porta)) ? porta : QStringLiteral("25"));
    chTipoLigacao->setChecked(ini.Ler(kSmtpSection, QStringLiteral("TLS")) == QLatin1String("1"));
}

// Writes key by key, so an error part way leaves the earlier keys already changed. Without a login
// the user name and password are stored empty, which drops credentials saved before, even if the
// disabled fields still show them.
void frmConfMail::Gravar() {
    vex_geral::Cl_ini ini;
    ini.setPercurso(ficheiroIni);
    vex_geral::Cl_Seg seg;
    const bool login = Check->isChecked();
    ini.Escrever(kSmtpSection, QStringLiteral("Servidor"), campo[0]->Text());
    ini.Escrever(kSmtpSection, QStringLiteral("Necessita Autenticacao"), login ? QStringLiteral("1") : QString());
    ini.Escrever(kSmtpSection, QStringLiteral("Username"), login ? campo[1]->Text() : QString());
    // The file holding a password is kept readable by its owner only.
    ini.EscreverPassword(kSmtpSection, QStringLiteral("Password"), login ? seg.Encripta(campo[2]->Text()) : QString());
    ini.Escrever(kSmtpSection, QStringLiteral("NomeEmissor"), campo[3]->Text());
    ini.Escrever(kSmtpSection, QStringLiteral("emailEmissor"), campo[4]->Text());
    ini.Escrever(kSmtpSection, QStringLiteral("Porta"), campo[5]->Text());
    ini.Escrever(kSmtpSection, QStringLiteral("TLS"), chTipoLigacao->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

// Only switches the two fields on or off. Their texts stay, so unticking and ticking again before
// a save loses nothing.
void frmConfMail::CheckClick() {
    const bool on = Check->isChecked();
    campo[1]->setEnabled(on);
    campo[2]->setEnabled(on);
}

// Saves first because the verification reads the file; the edits therefore stay stored even when
// the check fails or the user later leaves with btSair. If Gravar raises an error, the
// verification is skipped and the Guard around the handler reports it.
void frmConfMail::btTestaClick() {
    Gravar();
    SMTP smtp;
    smtp.setPercursoIni(ficheiroIni);
    if (smtp.VerificaConfiguracao())
        Ui::MsgBox(QStringLiteral("Configuração de correio correcta !"), Ui::vbInformation, kBoxTitle);
    else
        Ui::MsgBox(QStringLiteral("Configuração de correio inválida !"), Ui::vbCritical, kBoxTitle);
}

// Does not save: server, port and login come from the file, but the address comes from the field
// as it stands now. The mail goes from that address to itself.
void frmConfMail::btEnviaClick() {
    SMTP smtp;
    smtp.setPercursoIni(ficheiroIni);
    const QString address = campo[4]->Text();
    const QString text = QStringLiteral("Email de teste enviado em") + VBA::CStr(VBA::Variant(VBA::Now()));
    // There is no box for a refused send here, since EnviarEmail shows its own and returns false.
    if (smtp.EnviarEmail(address, address, QString(), QString(), QStringLiteral("Email de Teste"), text, QString(),
                         SMTP::Media, false))
        Ui::MsgBox(QStringLiteral("email enviado com sucesso !"), Ui::vbInformation, kBoxTitle);
}

} // namespace vex_SMTP
