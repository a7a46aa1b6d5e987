/*
 * Builds the SFTP settings window and copies its seven boxes from and to the settings file that
 * percurso names. Box numbers 0 to 6 carry the same meaning in the constructor, CarregaSFTP and
 * Gravar, so they have to be renumbered together. The port and the time-outs are handed over as
 * the text in their boxes, with no conversion to numbers here.
 */
#include "frmConfigSFTP.h"
#include "ParametrosComunic.h"

namespace vexCom {

frmConfigSFTP::frmConfigSFTP(QWidget* parent)
    : ConfigWindow("frmConfigSFTP", QStringLiteral("Configuração da Ligação SFTP"), 7560, 4650, 2700, parent) {
    field(0, QStringLiteral("Servidor"), 2700, 120, 1095, 4695);
    field(1, QStringLiteral("Utilizador"), 2700, 720, 1095, 4695);
    field(2, QStringLiteral("Password"), 2700, 1320, 1095, 4695)->setTipo_Campo(Vex_campo::Password);
    field(3, QStringLiteral("Directoria"), 2700, 1920, 1095, 4695);
    // Kept in a variable because this box takes two settings, where the others chain one onto the
    // field call. The limit counts characters, not value: 65535 fits, and so does 99999.
    auto* porta = field(4, QStringLiteral("Porta"), 2700, 2535, 960, 960);
    porta->setFormato_Campo(Vex_campo::Inteiro);
    porta->setMaxLength(5);
    field(5, QStringLiteral("Connect Timeout Ms"), 3705, 2535, 960, 960)->setFormato_Campo(Vex_campo::Inteiro);
    field(6, QStringLiteral("Idle Timeout Ms"), 3705, 3120, 960, 960)->setFormato_Campo(Vex_campo::Inteiro);
    buttons(2700, 6120);
}

void frmConfigSFTP::CarregaSFTP() {
    campo[0]->setText(Parametros::LerServidorSFTP(percurso));
    campo[1]->setText(Parametros::LerUserNameSFTP(percurso));
    campo[2]->setText(Parametros::LerPasswordSFTP(percurso));
    campo[3]->setText(Parametros::LerDirectoriaSFTP(percurso));
    campo[4]->setText(Parametros::LerPortaSFTP(percurso));
    campo[5]->setText(Parametros::LerConnectTimeOutSFTP(percurso));
    campo[6]->setText(Parametros::LerIdleTimeOutSFTP(percurso));
}

void frmConfigSFTP::Gravar() {
    Parametros::GravarServidorSFTP(percurso, campo[0]->Text());
    Parametros::GravarUserNameSFTP(percurso, campo[1]->Text());
    Parametros::GravarPasswordSFTP(percurso, campo[2]->Text());
    Parametros::GravarDirectoriaSFTP(percurso, campo[3]->Text());
    Parametros::GravarPortaSFTP(percurso, campo[4]->Text());
    Parametros::GravarConnectTimeOutSFTP(percurso, campo[5]->Text());
    Parametros::GravarIdleTimeOutSFTP(percurso, campo[6]->Text());
}

} // namespace vexCom
