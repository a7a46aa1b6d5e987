/*
 * Builds the FTP settings window and moves its values between the controls and the settings file
 * that percurso names. The constructor lays out four numbered boxes and two groups of option
 * buttons; CarregaFTP fills them and Gravar writes them back, both through Parametros. The box
 * numbers 0 to 3 tie these three methods together, so a change to one number has to be made in all
 * of them.
 */
#include "frmConfigFTP.h"
#include "FormSupport.h"
#include "ParametrosComunic.h"
#include <QGroupBox>
#include <QRadioButton>

namespace vexCom {

using detail::twips;
using detail::verdana;

namespace {

QGroupBox* group(QWidget* parent, const char* name, const QString& caption, QRect where) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    g->setFont(verdana());
    g->setGeometry(where);
    return g;
}

// Radio buttons exclude each other among siblings of one parent, so the group box passed here
// decides which options compete; the mode and the connection type stay independent because they
// sit in different boxes.
QRadioButton* option(QGroupBox* parent, const char* name, const QString& caption, QRect where) {
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(QLatin1String(name));
    o->setFont(verdana());
    o->setGeometry(where);
    return o;
}

} // namespace

frmConfigFTP::frmConfigFTP(QWidget* parent)
    : ConfigWindow("frmConfigFTP", QStringLiteral("Configuração da Ligação FTP"), 7470, 4650, 2640, parent) {
    field(0, QStringLiteral("Servidor"), 2640, 120, 1095, 4695);
    field(1, QStringLiteral("Utilizador"), 2640, 720, 1095, 4695);
    field(2, QStringLiteral("Password"), 2640, 1320, 1095, 4695)->setTipo_Campo(Vex_campo::Password);
    field(3, QStringLiteral("Directoria"), 2640, 1920, 1095, 4695);

    Frame2 = group(this, "Frame2", QStringLiteral("Modo de transferência"), twips(2640, 2520, 2535, 1455));
    optBin = option(Frame2, "optBin", QStringLiteral("Transferência em modo binário"), twips(120, 240, 2295, 495));
    optAscii = option(Frame2, "optAscii", QStringLiteral("Transferência em modo ASCII"), twips(120, 720, 2295, 615));
    Frame3 = group(this, "Frame3", QStringLiteral("Tipo de Ligação"), twips(5280, 2520, 2055, 1455));
    optActive = option(Frame3, "optActive", QStringLiteral("Conecção Activa"), twips(120, 240, 1815, 615));
    optPassive = option(Frame3, "optPassive", QStringLiteral("Conecção Passiva"), twips(120, 960, 1815, 375));

    buttons(2520, 6120);
}

void frmConfigFTP::CarregaFTP() {
    campo[0]->setText(Parametros::LerServidorFTP(percurso));
    campo[1]->setText(Parametros::LerUserNameFTP(percurso));
    campo[2]->setText(Parametros::LerPasswordFTP(percurso));
    campo[3]->setText(Parametros::LerDirectoriaFTP(percurso));
    // Checking one button unchecks its sibling, so a repeated load also ends with exactly one
    // choice in each group.
    if (Parametros::LerModoTransferenciaFTP(percurso) == 1) optAscii->setChecked(true);
    else optBin->setChecked(true);
    if (Parametros::LerTipoLigacaoFTP(percurso) == 1) optPassive->setChecked(true);
    else optActive->setChecked(true);
}

void frmConfigFTP::Gravar() {
    Parametros::GravarServidorFTP(percurso, campo[0]->Text());
    Parametros::GravarUserNameFTP(percurso, campo[1]->Text());
    Parametros::GravarPasswordFTP(percurso, campo[2]->Text());
    Parametros::GravarDirectoriaFTP(percurso, campo[3]->Text());
    // Looking at one button of a pair is enough once a load has checked one of them: with optAscii
    // chosen, optBin is unchecked and "1" is written, which CarregaFTP reads back as ASCII.
    // Without a load or a click neither is checked, and "1" is written as well.
    Parametros::GravarModoTransferenciaFTP(percurso, optBin->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
    Parametros::GravarTipoLigacaoFTP(percurso, optActive->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
}

} // namespace vexCom
