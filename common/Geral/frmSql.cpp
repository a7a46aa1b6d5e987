/*
 * Builds a modal dialog that edits one group of connection settings and can create the database
 * they name. The caller sets percurso and GrupoINI before CarregaCampos, GravaCampos or
 * CriaEmpresa, because all three hand them to Parametros. Focus entering Combo2 refills its list
 * through ListaEmpresas, and the validation of Combo2 looks the typed name up in m_empresas, which
 * both ListaEmpresas and CriaEmpresa write. CriaEmpresa takes its values from the settings file
 * and not from the controls, so GravaCampos has to run before it, as combo2Validate and confirm
 * see to.
 */
#include "frmSql.h"
#include "ControlArray.h"
#include "DbManager.h"
#include "DialogSupport.h"
#include "FitText.h"
#include "Parametros.h"
#include "Services.h"
#include "SqlBrowser.h"
#include "SqlDmo.h"
#include "Twips.h"
#include "Validation.h"
#include "cl_MsSql.h"
#include "vexBotao.h"
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace vex_geral {

using DialogSupport::button;
using DialogSupport::twips;

namespace {

// "Erro " + number + CR LF + description, critical.
void erro(const VBA::Error& e) {
    Ui::MsgBox(QStringLiteral("Erro ") + QString::number(e.Number()) + QStringLiteral("\r\n") + e.Description(), Ui::vbCritical);
}

} // namespace

frmSql::frmSql(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSql"));
    setWindowTitle(QStringLiteral("Configuração de Ligação ao servidor SQL"));
    // Fixed dialog border, no minimise or maximise button, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(Ui::twipsToPx(4800), Ui::twipsToPx(3405));

    Titulo = new Ui::ControlArray<QLabel>(QStringLiteral("Titulo"), this);
    Campo = new Ui::ControlArray<QLineEdit>(QStringLiteral("Campo"), this);
    const char* titles[] = {"Servidor", "Utilizador", "Password", "Empresa"};
    // Rows are 420 twips apart: the label tops fall at 270, 690, 1110 and 1530, each 30 below the
    // top of its field so that the texts line up.
    for (int i = 0; i < 4; ++i) {
        auto* l = Titulo->Add(i, new QLabel(QString::fromUtf8(titles[i]), this));
        l->setGeometry(twips(240, 270 + i * 420, 1095, 255));
    }
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // Without NoInsert, pressing Enter in the editable combo would add the typed text to the list
    // as if it were a server found.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setGeometry(twips(1440, 240, 3135, 315));
    auto* user = Campo->Add(0, new QLineEdit(this));
    user->setGeometry(twips(1440, 660, 3135, 315));
    auto* pass = Campo->Add(1, new QLineEdit(this));
    pass->setGeometry(twips(1440, 1080, 3135, 315));
    pass->setEchoMode(QLineEdit::Password);
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setEditable(true);
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    Combo2->setGeometry(twips(1440, 1500, 3135, 315));
    for (int i = 0; i < 4; ++i) {
        // The titles cover two combos with two line edits between them, so title 1 maps to Campo 0
        // and title 2 to Campo 1.
        QWidget* field = i == 0 ? static_cast<QWidget*>(Combo1) : i == 3 ? static_cast<QWidget*>(Combo2) : (*Campo)[i - 1];
        (*Titulo)[i]->setBuddy(field);
    }

    Wch = new QCheckBox(QStringLiteral("Autenticação windows"), this);
    Wch->setObjectName(QStringLiteral("Wch"));
    Wch->setGeometry(twips(1440, 1935, 3135, 255));
    Wch->setEnabled(false);   // set only from the settings
    Ch_bd = new QCheckBox(QStringLiteral("Criar estrutura de dados"), this);
    Ch_bd->setObjectName(QStringLiteral("Ch_bd"));
    Ch_bd->setGeometry(twips(1440, 2250, 3135, 255));
    Ch_bd->setHidden(true);

    btSql = button(this, "btSql", QStringLiteral("&SQL"), twips(240, 2760, 855, 465));
    btSql->setHidden(true);
    btConf = button(this, "btConf", QStringLiteral("&Confirmar"), twips(2040, 2760, 1215, 465));
    btCancelar = button(this, "btCancelar", QStringLiteral("Ca&ncelar"), twips(3360, 2760, 1215, 465));
    // Leaving Combo2 for this button must not raise Validate, which could offer to create a
    // database while the user is cancelling.
    btCancelar->setCausesValidation(false);

    DialogSupport::enterMovesOn(user, false);
    DialogSupport::enterMovesOn(pass, true);
    DialogSupport::enterMovesOn(Combo1, false);
    DialogSupport::enterMovesOn(Combo2, true);
    Combo2->installEventFilter(this);

    connect(Wch, &QCheckBox::toggled, this, [this] { wchClicked(); });
    // The bool& argument goes unused, so combo2Validate has no say in whether the focus may leave
    // Combo2.
    connect(Ui::Validation::of(Combo2), &Ui::Validation::Validate, this, [this](bool&) { Ui::Guard([&] { combo2Validate(); }); });
    connect(btConf, &vexBotoes::vexBotao::Click, this, [this] { Ui::Guard([&] { confirm(); }); });
    connect(btCancelar, &vexBotoes::vexBotao::Click, this, [this] { reject(); });
    connect(btSql, &vexBotoes::vexBotao::Click, this, [this] { Ui::Guard([&] { gestor(); }); });
    Ui::KeepTextsFitted(this);
}

bool frmSql::eventFilter(QObject* watched, QEvent* e) {
    // The list is refilled on every entry because server, login or password may have changed since
    // the last one. A refused validation is left out, so the focus coming back does not connect to
    // the server again.
    if (watched == Combo2 && e->type() == QEvent::FocusIn && !Ui::Validation::refused(Combo2))
        Ui::Guard([&] { ListaEmpresas(); });
    return QDialog::eventFilter(watched, e);
}

void frmSql::CarregaServidores() {
    Combo1->clear();
    Combo2->clear();
    try {
        Combo1->addItems(SQLDMO::Application().ListAvailableSQLServers());
    } catch (const VBA::Error& e) {
        // Widened to 64 bits because int32 0x80040000 is -2147221504 and subtracting it adds that
        // much: a Number of 300000 gives 2147521504, past the 32-bit limit of 2147483647.
        const qint64 number = e.Number();
        Ui::MsgBox(QStringLiteral("Não foi possivel carregar a lista de servidores\r\nErro:") + QString::number(number) + u'-' +
                       QString::number(number - qint64(int32_t(0x80040000))) + QStringLiteral("\r\nDescrição:") + e.Description(),
                   Ui::vbOKOnly);
    }
}

void frmSql::CarregaCampos() {
    Combo1->setEditText(Parametros::LerLigacao_Servidor(percurso, GrupoINI));
    (*Campo)[0]->setText(Parametros::LerLigacao_Username(percurso, GrupoINI));
    (*Campo)[1]->setText(Parametros::LerLigacao_Password(percurso, GrupoINI));
    Combo2->setEditText(Parametros::LerLigacao_Empresa(percurso, GrupoINI));
    // The authentication flag is read without GrupoINI, so it is shared by every group of the
    // file, unlike the four values above.
    Wch->setChecked(Parametros::LerLigacao_Autenticacao(percurso) == 1);
    // setChecked emits toggled only when the state changes. Loading a 0 into the unchecked box
    // would otherwise leave the fields as they were.
    wchClicked();
}

void frmSql::wchClicked() {
    const bool windows = Wch->isChecked();
    // The fields are emptied and not just disabled, since GravaCampos writes both whatever the box
    // says: the saved login and password become empty.
    if (windows) {
        (*Campo)[0]->clear();
        (*Campo)[1]->clear();
    }
    (*Campo)[0]->setEnabled(!windows);
    (*Campo)[1]->setEnabled(!windows);
}

void frmSql::ListaEmpresas() {
    // What is typed stays while the list is filled again.
    const QString typed = Combo2->currentText();
    Combo2->clear();
    // Restored before connecting, so that a failed Connect still leaves the typed name in place.
    Combo2->setEditText(typed);
    // After a failure this stays empty, and combo2Validate then treats any name as one the server
    // does not have.
    m_empresas.clear();
    try {
        SQLDMO::SQLServer server;
        server.setLoginTimeout(180);
        if (Wch->isChecked()) {
            server.setLoginSecure(true);
            server.Connect(Combo1->currentText());
        } else {
            server.Connect(Combo1->currentText(), (*Campo)[0]->text(), (*Campo)[1]->text());
        }
        for (const QString& name : server.databaseNames()) {
            Combo2->addItem(name);
            m_empresas += u'|' + name.trimmed() + u'|';
        }
        // Adding the first item to an empty combo selects it and overwrites the edit text, so the
        // typed name is put back a second time.
        Combo2->setEditText(typed);
        server.DisConnect();
    } catch (const VBA::Error& e) {
        erro(e);
        Combo1->setFocus();
    }
}

void frmSql::combo2Validate() {
    // The bars on both sides force a match on the whole name: with "|A||BC|" stored, "|B|" is not
    // found although BC is there. The comparison is case-sensitive. With PodeCriarBD false, an
    // unknown name is accepted without a question.
    if (m_empresas.contains(u'|' + Combo2->currentText().trimmed() + u'|') || !PodeCriarBD) return;
    if (Ui::MsgBox(QStringLiteral("A empresa indicada não existe !\r\nPretende cria-la ?"), Ui::vbYesNo | Ui::vbCritical,
                   QStringLiteral("Ligação ao servidor SQL")) != Ui::vbYes)
        return;
    // Saved first because CriaEmpresa reads the name, server and login back from the file.
    GravaCampos();
    CriaEmpresa();
}

void frmSql::GravaCampos() {
    Parametros::GravarLigacao_Servidor(percurso, Combo1->currentText(), GrupoINI);
    Parametros::GravarLigacao_Username(percurso, (*Campo)[0]->text(), GrupoINI);
    Parametros::GravarLigacao_Password(percurso, (*Campo)[1]->text(), GrupoINI);
    Parametros::GravarLigacao_Empresa(percurso, Combo2->currentText(), GrupoINI);
    Parametros::GravarLigacao_Autenticacao(percurso, Wch->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmSql::CriaEmpresa() {
    const QString server = Parametros::LerLigacao_Servidor(percurso, GrupoINI).trimmed();
    const bool windows = Parametros::LerLigacao_Autenticacao(percurso) == 1;
    const QString user = windows ? QString() : Parametros::LerLigacao_Username(percurso, GrupoINI).trimmed();
    // The password is the one text value not trimmed, so blanks at its ends count. With Windows
    // authentication, login and password go on as empty strings.
    const QString password = windows ? QString() : Parametros::LerLigacao_Password(percurso, GrupoINI);
    const QString empresa = Parametros::LerLigacao_Empresa(percurso, GrupoINI).trimmed();
    // An empty path, a folder or a file that does not exist all lead to creating the database
    // alone, without an error.
    const bool structure = !CatalogoBd.isEmpty() && QFileInfo(CatalogoBd).isFile();
    vex_DBGenerator::DbManager manager;
    try {
        manager.ServidorLigar(server, user, password);
        manager.EmpresaCriar({}, empresa, structure ? CatalogoBd : QString(),
                             structure ? vex_DBGenerator::tcAmbas : vex_DBGenerator::tcSoBaseDados, false);
        manager.ServidorDesligar();
        // Recorded at once so that combo2Validate does not ask about the same name again before
        // the next ListaEmpresas.
        m_empresas += u'|' + empresa + u'|';
    } catch (const VBA::Error& e) {
        // Reached also when ServidorLigar itself raised the error, not just after a failed
        // creation.
        manager.ServidorDesligar();
        erro(e);
    }
}

void frmSql::confirm() {
    GravaCampos();
    // CriaEmpresa shows its own errors, so the dialog is accepted even when the creation failed.
    // An error from GravaCampos leaves this method early and the dialog stays open.
    if (Ch_bd->isChecked()) CriaEmpresa();
    accept();
}

// Works from what is on screen, saved or not. The state of Wch is not passed on; when it is
// checked, login and password are already empty.
void frmSql::gestor() {
    vex_MsSql::cl_MsSql sql;
    sql.setServidor(Combo1->currentText());
    sql.setUserId((*Campo)[0]->text());
    sql.setUserPassWord((*Campo)[1]->text());
    sql.Gestor();
}

} // namespace vex_geral
