/*
 * Edits five settings as parallel rows: one index picks the label and field, built from lines, and
 * the reader and writer in kChaves. Form_Load fills the fields from percurso and confirm writes
 * them all back, both by that index. percurso must be set before Form_Load; the settings are
 * written only through the confirm button.
 */
#include "frmMySql.h"
#include "ControlArray.h"
#include "DialogSupport.h"
#include "FitText.h"
#include "Parametros.h"
#include "Services.h"
#include "Twips.h"
#include "vexBotao.h"
#include "vex_input.h"
#include <QLabel>

namespace vex_geral {

using DialogSupport::button;
using DialogSupport::twips;

namespace {
// The order must follow lines in the constructor: entry 3 is the password in both, and swapping
// one alone would save values under the wrong keys.
const DialogSupport::Chave kChaves[] = {
    {Parametros::LerMySql_Host, Parametros::GravarMySql_Host},
    {Parametros::LerMySql_BaseDados, Parametros::GravarMySql_BaseDados},
    {Parametros::LerMySql_User, Parametros::GravarMySql_User},
    {Parametros::LerMySql_Password, Parametros::GravarMySql_Password},
    {Parametros::LerMySql_Port, Parametros::GravarMySql_Port},
};
} // namespace

frmMySql::frmMySql(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMySql"));
    setWindowTitle(QStringLiteral("Ligação ao servidor mySQL"));
    // Fixed tool-window border, no minimise or maximise button, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(Ui::twipsToPx(4560), Ui::twipsToPx(3420));

    lbTitulo = new Ui::ControlArray<QLabel>(QStringLiteral("lbTitulo"), this);
    campo = new Ui::ControlArray<Vex_campo::vex_input>(QStringLiteral("campo"), this);
    struct Line { const char* label; int left, top, width; };
    const Line lines[] = {
        {"Host / Nome Servidor / Ip", 120, 120, 4275},
        {"Nome da Base de dados", 120, 780, 4275},
        {"Utilizador", 120, 1440, 2055},
        {"Password", 2340, 1440, 2055},
        {"Porta:", 120, 2100, 855},
    };
    for (int i = 0; i < 5; ++i) {
        auto* l = lbTitulo->Add(i, new QLabel(QString::fromUtf8(lines[i].label), this));
        l->setGeometry(twips(lines[i].left, lines[i].top, lines[i].width, 240));
        auto* f = campo->Add(i, new Vex_campo::vex_input(this));
        // The field sits 255 twips below its label's top, so the label at 1440 has its input at
        // 1695. Rows 2 and 3 share that height, one ending at 120 + 2055 = 2175 and the other
        // starting at 2340.
        f->setGeometry(twips(lines[i].left, lines[i].top + 255, lines[i].width, 315));
        l->setBuddy(f);
    }
    (*campo)[3]->setTipo_Campo(Vex_campo::Password);

    btConf = button(this, "btConf", QStringLiteral("&Confirmar"), twips(1860, 2820, 1215, 465));
    btCancelar = button(this, "btCancelar", QStringLiteral("Ca&ncelar"), twips(3180, 2820, 1215, 465));
    btCancelar->setCausesValidation(false);

    DialogSupport::onSave(btConf, this, failure, [this] { confirm(); });
    connect(btCancelar, &vexBotoes::vexBotao::Click, this, [this] { reject(); });
    Ui::KeepTextsFitted(this);
}

void frmMySql::Form_Load() {
    DialogSupport::centre(this);
    for (int i = 0; i < 5; ++i) (*campo)[i]->setText(kChaves[i].ler(percurso));
}

void frmMySql::confirm() {
    // Unchanged fields are written too. An error ends the loop, with the keys before it already
    // passed to their writers.
    for (int i = 0; i < 5; ++i) kChaves[i].gravar(percurso, (*campo)[i]->Text());
}

} // namespace vex_geral
