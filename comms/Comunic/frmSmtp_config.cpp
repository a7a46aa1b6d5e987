/*
 * Edits the SMTP server, user name, password and login flag held in the settings file that
 * percurso names. The first show fills the controls through CarregaJanela, so percurso has to be
 * set before then. The check box decides whether the user name and password can be edited.
 * Confirma writes the four values and accepts the dialog; Cancela rejects it without writing.
 */
#include "frmSmtp_config.h"
#include "FitText.h"
#include "FormSupport.h"
#include "ParametrosComunic.h"
#include "Services.h"
#include "Twips.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace vexCom {

using detail::twips;
using detail::verdana;
using Vex_campo::vex_input;

namespace {

constexpr int kConfigWidth = 6915, kConfigHeight = 3075;     // client area, twips

class Picture : public QWidget {
public:
    using QWidget::QWidget;
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        detail::paintDecoration(painter, rect());
    }
};

} // namespace

frmSmtp_config::frmSmtp_config(QWidget* parent)
    : QDialog(parent), Titulo(QStringLiteral("Titulo"), this), campo(QStringLiteral("campo"), this) {
    setObjectName(QStringLiteral("frmSmtp_config"));
    setWindowTitle(QStringLiteral("Configuração do servidor SMTP"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Ui::twipsToPx(kConfigWidth), Ui::twipsToPx(kConfigHeight));

    Picture1 = new Picture(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twips(120, 165, 1455, 1455));

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(1695, 60, 5100, 2340));

    static const char* const captions[] = {"Servidor", "Utilizador", "Password"};
    static const char* const tips[] = {
        "Introduza o endereço do servidor de e-mail",
        "Introduza o nome do utilizador de acesso ao servidor de e-mail",
        "Introduza a password de acesso ao servidor de e-mail",
    };
    // Created in tab order: the three boxes, the check box, then the buttons.
    for (int i = 0; i < 3; ++i) {
        // Rows are 420 twips apart: labels start at 285, 705 and 1125, boxes at 240, 660 and 1080.
        // The last box ends at 1395, clear of the check box at 1620.
        auto* l = Titulo.Add(i, new QLabel(QString::fromUtf8(captions[i]), Frame1));
        l->setFont(verdana());
        l->setGeometry(twips(120, 285 + 420 * i, 1095, 255));
        auto* box = campo.Add(i, new vex_input(Frame1));
        // Stays ahead of the setters below, so that they have the last word over whatever it sets
        // from the empty bag.
        box->ReadProperties(Ui::PropertyBag());
        if (i == 2) box->setTipo_Campo(Vex_campo::Password);
        box->setToolTipText(QString::fromUtf8(tips[i]));
        box->setGeometry(twips(1320, 240 + 420 * i, 3660, 315));
    }
    ch = new QCheckBox(QStringLiteral("O servidor requer autenticação"), Frame1);
    ch->setObjectName(QStringLiteral("ch"));
    ch->setFont(verdana());
    ch->setToolTip(QStringLiteral("O servidor de e-mail requer atenticação."));
    ch->setGeometry(twips(120, 1620, 4860, 315));

    OKButton = new QPushButton(QStringLiteral("&Confirma"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a box could
    // then click one. With this off on both buttons, Enter is left to the boxes.
    OKButton->setAutoDefault(false);
    OKButton->setGeometry(twips(4155, 2520, 1215, 435));
    CancelButton = new QPushButton(QStringLiteral("C&ancela"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    CancelButton->setGeometry(twips(5505, 2520, 1290, 435));

    connect(ch, &QCheckBox::toggled, this, [this] { Ui::Guard([&] { chClick(); }); });
    campo.on(&vex_input::KeyPress, this, [this](int i, short& k) { Ui::Guard([&] { campoKeyPress(i, k); }); });
    // accept() comes after the save inside the same guarded block, so an exception while writing
    // skips it and the dialog stays open with what was typed.
    connect(OKButton, &QPushButton::clicked, this, [this] {
        Ui::Guard([&] {
            GravaConfiguracao();
            accept();
        });
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    Ui::KeepTextsFitted(this);
}

frmSmtp_config::~frmSmtp_config() = default;

void frmSmtp_config::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A dialog can be shown more than once; the flag keeps a later show from overwriting edits. It
    // is set before the load, so a failed read is not tried again.
    if (m_loaded) return;
    m_loaded = true;
    // The load step: centred, then filled from the file. A failing read leaves the boxes as
    // they are and the dialog open.
    detail::centreOnScreen(this);
    Ui::Guard([&] { CarregaJanela(); });
}

void frmSmtp_config::CarregaJanela() {
    campo[0]->setText(Parametros::LerServidorSMTP(percurso));
    campo[1]->setText(Parametros::LerUserNameSMTP(percurso));
    campo[2]->setText(Parametros::LerPasswordSMTP(percurso));
    const bool autenticacao = Parametros::LerAutenticacaoSMTP(percurso) != 0;
    // Keeps setChecked from emitting toggled, so chClick runs once, through the direct call below.
    // That call is needed: with a stored 0 the box is already unchecked, no toggled would come,
    // and the user name and password would stay enabled.
    const QSignalBlocker quiet(ch);
    ch->setChecked(autenticacao);
    chClick();     // as the box's own click when loading sets it
}

// The user name and password are written even while their boxes are disabled, so turning the login
// off does not erase them from the file.
void frmSmtp_config::GravaConfiguracao() {
    Parametros::GravarServidorSMTP(percurso, campo[0]->Text());
    Parametros::GravarUserNameSMTP(percurso, campo[1]->Text());
    Parametros::GravarPasswordSMTP(percurso, campo[2]->Text());
    Parametros::GravarAutenticacaoSMTP(percurso, ch->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmSmtp_config::chClick() {
    const bool on = ch->isChecked();
    campo[1]->setEnabled(on);
    campo[2]->setEnabled(on);
}

// KeyAscii is a reference into the key press being handled, and setting it to 0 swallows the
// character. Esc in the server box (index 0) is left unchanged, as there is no earlier box to step
// back to.
void frmSmtp_config::campoKeyPress(int index, short& KeyAscii) {
    if (KeyAscii == 13) {
        KeyAscii = 0;     // the box itself moves on to the next control
    } else if (KeyAscii == 27 && (index == 1 || index == 2)) {
        KeyAscii = 0;
        // Queued so that the focus moves only after the box has finished with the current key. The
        // argument false means backwards in tab order: from the password to the user name, and
        // from there to the server.
        QMetaObject::invokeMethod(this, [this] { focusNextPrevChild(false); }, Qt::QueuedConnection);
    }
}

void frmSmtp_config::keyPressEvent(QKeyEvent* e) {
    // Esc is no cancel here: it only steps back from the user-name and password boxes.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Accepting the event and returning keeps it from QDialog, whose own handling of Escape
        // would reject the dialog and lose the edits.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace vexCom
