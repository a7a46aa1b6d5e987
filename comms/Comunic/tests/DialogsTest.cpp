// The progress window and the three settings dialogs, offscreen: what they show for a file,
// what they write on confirm (and do not write otherwise), keys, focus and layout.
#include "LayoutCheck.h"
#include "Placement.h"
#include "Cl_ini.h"
#include "ParametrosComunic.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "Twips.h"
#include "WindowScript.h"
#include "frmConfigFTP.h"
#include "frmConfigSFTP.h"
#include "frmProgresso.h"
#include "frmSmtp_config.h"
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vexCom;
using Vex_campo::vex_input;

namespace {

// Each test gets its own temporary folder, so the settings file does not exist until the test or a
// dialog writes it. Tests compare the file in three ways: stored reads one raw value, bytes takes
// the whole content, and the Parametros readers give the value as the program sees it.
class Dialogs : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath("comunic.ini"); }
    // Replaces the whole file, so keys added through Parametros must come after this call. A
    // failed ASSERT leaves only this helper, not the calling test.
    void write(const QByteArray& content) const {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray bytes() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString stored(const char* section, const char* key) const {
        return vex_geral::TrataIni::Ler(file(), QString::fromLatin1(section), QString::fromLatin1(key));
    }
    // Keyboard focus needs an active window: hasFocus stays false in one that is merely shown. The
    // tests that follow the focus or type keys therefore open their dialog through here.
    static void activate(QWidget* w) {
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Deferred deletes are sent explicitly because processEvents alone does not carry them out
    // here. Without this step a window that closed and scheduled its deletion would still be alive
    // when the QPointer guards are checked.
    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // The frame (as the window system draws it, or as the style estimates it) in the middle of
    // the screen's available area.
    static void expectCentred(QWidget* w) {
        const QRect screen = w->screen()->availableGeometry();
        const QRect frame = w->geometry().marginsAdded(Ui::FrameMargins(*w));
        // QRect::center rounds to whole pixels, so odd and even sizes need a little slack.
        EXPECT_NEAR(frame.center().x(), screen.center().x(), 2);
        EXPECT_NEAR(frame.center().y(), screen.center().y(), 2);
    }
    // Sends real key events to the inner editor, so the box's filtering and length limit apply to
    // each character. Keys are sent as Latin-1, which limits what the string can hold.
    static void typeInto(vex_input* box, const QString& keys) {
        box->setFocus();
        for (QChar c : keys) QTest::keyClick(box->shownBox(), c.toLatin1());
    }
};

} // namespace

// Checks the window as constructed, then fills its public controls as a caller would before
// showing it, so the layout check and the screenshot see real content.
TEST_F(Dialogs, ProgressWindowShowsItsControlsCentredAndModeless) {
    auto* f = new frmProgresso;
    QPointer<frmProgresso> guard(f);
    EXPECT_EQ(f->windowTitle(), "Transferencia de ficheiros por FTP");
    EXPECT_EQ(f->Label1->text(), "Transferência de ficheiros FTP");
    EXPECT_TRUE(f->Label1->font().bold());
    EXPECT_TRUE(f->descricao->text().isEmpty());
    EXPECT_TRUE(f->descricao->font().bold());
    EXPECT_EQ(f->frNF->title(), "Número de ficheiros a transferir");
    EXPECT_EQ(f->Frame2->title(), "Transferência");
    for (QWidget* w : std::initializer_list<QWidget*>{f->Label1, f->descricao, f->frNF, f->Frame2})
        EXPECT_EQ(w->font().family(), "Verdana") << w->objectName().toStdString();
    for (QProgressBar* b : {f->PbNf, f->pb}) {
        EXPECT_EQ(b->minimum(), 0);
        EXPECT_EQ(b->maximum(), 100);
        EXPECT_EQ(b->value(), 0);
    }
    EXPECT_EQ(f->PbNf->parentWidget(), f->frNF);
    EXPECT_EQ(f->pb->parentWidget(), f->Frame2);
    EXPECT_EQ(f->Lista->count(), 0);
    // Its users reach the controls by name too.
    EXPECT_EQ(f->findChild<QProgressBar*>("pb"), f->pb);
    // findChild matches on objectName, so each control's object name must stay equal to its member
    // name. A renamed object would still compile and only fail at run time.
    EXPECT_EQ(f->findChild<QLabel*>("descricao"), f->descricao);

    f->descricao->setText("Enviar email");
    f->pb->setRange(0, 3);
    f->pb->setValue(2);
    f->Lista->addItem("ficheiro.txt enviado");
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    f->Refresh();
    EXPECT_FALSE(f->isModal());
    expectCentred(f);
    EXPECT_READABLE(f);
    LayoutCheck::screenshot(f, "frmProgresso");
    f->close();
    delete f;
}

// The file exists but has only an FTP section, so missing SMTP keys must read as empty text and a
// clear check box. The same dialog then goes through ticking, clearing and confirming.
TEST_F(Dialogs, SmtpDialogWithoutTheSectionOpensEmptyAndDisabled) {
    write("[FTP]\r\nServidor=ftp.exemplo.pt\r\n");
    frmSmtp_config d;
    d.percurso = file();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.windowTitle(), "Configuração do servidor SMTP");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.campo[i]->Text(), "") << i;
    EXPECT_FALSE(d.ch->isChecked());
    EXPECT_TRUE(d.campo[0]->isEnabled());
    EXPECT_FALSE(d.campo[1]->isEnabled());
    EXPECT_FALSE(d.campo[2]->isEnabled());
    EXPECT_EQ(d.campo[2]->Tipo_Campo(), Vex_campo::Password);
    EXPECT_EQ(d.campo[0]->ToolTipText(), "Introduza o endereço do servidor de e-mail");
    EXPECT_EQ(d.campo[1]->ToolTipText(), "Introduza o nome do utilizador de acesso ao servidor de e-mail");
    EXPECT_EQ(d.campo[2]->ToolTipText(), "Introduza a password de acesso ao servidor de e-mail");
    EXPECT_EQ(d.ch->text(), "O servidor requer autenticação");
    EXPECT_EQ(d.ch->toolTip(), "O servidor de e-mail requer atenticação.");
    EXPECT_EQ(d.OKButton->text(), "&Confirma");
    EXPECT_EQ(d.CancelButton->text(), "C&ancela");
    EXPECT_EQ(d.Titulo[0]->text(), "Servidor");
    EXPECT_EQ(d.Titulo[1]->text(), "Utilizador");
    EXPECT_EQ(d.Titulo[2]->text(), "Password");
    expectCentred(&d);
    EXPECT_READABLE(&d);
    LayoutCheck::screenshot(&d, "frmSmtp_config");

    // Ticking enables both boxes at once; clearing disables them; the text stays.
    d.campo[1]->setText("ana");
    d.campo[2]->setText("segredo");
    d.ch->click();
    EXPECT_TRUE(d.campo[1]->isEnabled());
    EXPECT_TRUE(d.campo[2]->isEnabled());
    d.ch->click();
    EXPECT_FALSE(d.campo[1]->isEnabled());
    EXPECT_FALSE(d.campo[2]->isEnabled());
    EXPECT_EQ(d.campo[1]->Text(), "ana");
    EXPECT_EQ(d.campo[2]->Text(), "segredo");

    // Confirmed with the box clear: "0", and the user name and password kept.
    d.campo[0]->setText("smtp.exemplo.pt");
    d.OKButton->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(stored("SMTP", "Servidor"), "smtp.exemplo.pt");
    EXPECT_EQ(stored("SMTP", "UserName"), "ana");
    // The password is stored in another form than typed: the Parametros reader gives "segredo"
    // back, while the raw value in the file must differ from it.
    EXPECT_EQ(Parametros::LerPasswordSMTP(file()), "segredo");
    EXPECT_NE(stored("SMTP", "Password"), "segredo");
    EXPECT_EQ(stored("SMTP", "Autenticacao"), "0");
    // Saving SMTP must leave the other section of the same file alone.
    EXPECT_EQ(stored("FTP", "Servidor"), "ftp.exemplo.pt");
}

// The values are prepared through the Parametros writers because the password must be in its
// stored form for the dialog to show "p4ss". Authentication is "1" so that boxes 1 and 2 are
// enabled and can take the focus.
TEST_F(Dialogs, SmtpDialogLoadsTheFileAndEnterAndEscMoveTheFocus) {
    Parametros::GravarServidorSMTP(file(), "mail.exemplo.pt");
    Parametros::GravarUserNameSMTP(file(), "rui");
    Parametros::GravarPasswordSMTP(file(), "p4ss");
    Parametros::GravarAutenticacaoSMTP(file(), "1");
    frmSmtp_config d;
    d.percurso = file();
    activate(&d);
    EXPECT_EQ(d.campo[0]->Text(), "mail.exemplo.pt");
    EXPECT_EQ(d.campo[1]->Text(), "rui");
    EXPECT_EQ(d.campo[2]->Text(), "p4ss");
    EXPECT_TRUE(d.ch->isChecked());
    EXPECT_TRUE(d.campo[1]->isEnabled());
    EXPECT_TRUE(d.campo[2]->isEnabled());

    // The focus sits on the editor inside the box, not on the box itself, so keys and focus checks
    // both go to shownBox.
    auto focused = [&](int i) { return d.campo[i]->shownBox()->hasFocus(); };
    d.campo[0]->setFocus();
    ASSERT_TRUE(focused(0));
    QTest::keyClick(d.campo[0]->shownBox(), Qt::Key_Return);
    QApplication::processEvents();
    // One key press must be handled once. If both the box and the dialog acted on it, the focus
    // would land on box 2 instead of box 1.
    EXPECT_TRUE(focused(1)) << "Enter moves on once";
    QTest::keyClick(d.campo[1]->shownBox(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(focused(2));
    QTest::keyClick(d.campo[2]->shownBox(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(d.ch->hasFocus()) << "Enter in the last box moves on to the next control";

    // Enter left the focus on the check box, so it is put back in the password box before the way
    // back is walked.
    d.campo[2]->setFocus();
    QTest::keyClick(d.campo[2]->shownBox(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(focused(1)) << "Esc moves back";
    QTest::keyClick(d.campo[1]->shownBox(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(focused(0));
    QTest::keyClick(d.campo[0]->shownBox(), Qt::Key_Escape);
    QApplication::processEvents();
    // Box 0 has no previous box, so Esc must neither move the focus nor fall through to QDialog,
    // whose default handling of Esc closes the dialog.
    EXPECT_TRUE(focused(0)) << "Esc in the first box does nothing";
    EXPECT_TRUE(d.isVisible()) << "and leaves the dialog open";
    d.reject();
}

// Runs the same edit twice, once ended by the cancel button and once by closing the window. The
// comparison covers the whole file, so even a rewrite that only changed formatting would fail.
TEST_F(Dialogs, SmtpDialogCancelAndTitleBarCloseWriteNothing) {
    Parametros::GravarServidorSMTP(file(), "mail.exemplo.pt");
    Parametros::GravarAutenticacaoSMTP(file(), "1");
    const QByteArray before = bytes();
    for (bool viaTitleBar : {false, true}) {
        frmSmtp_config d;
        d.percurso = file();
        d.show();
        d.campo[0]->setText("outro.exemplo.pt");
        // Clears the box that was loaded as "1", so a stray save would change both the server and
        // the authentication key.
        d.ch->click();
        if (viaTitleBar) d.close();
        else d.CancelButton->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(bytes(), before) << (viaTitleBar ? "title bar" : "cancel");
    }
}

// Mode "2" is neither of the two values the window writes, which lets one test follow an odd value
// from loading to saving. The password is added afterwards because write would have replaced it.
TEST_F(Dialogs, FtpWindowPlacesItsControlsAndShowsTheFile) {
    write("[FTP]\r\nServidor=ftp.exemplo.pt\r\nUserName=ana\r\nDirectoria=/entrada\r\n"
          "Modo Transferencia=2\r\nTipo Ligacao=1\r\n");
    Parametros::GravarPasswordFTP(file(), "x1");
    // Created on the heap because confirming deletes the window; guard turns null when that
    // happens, and w must not be used afterwards.
    auto* w = new frmConfigFTP;
    QPointer<frmConfigFTP> guard(w);
    w->percurso = file();
    activate(w);
    EXPECT_EQ(w->windowTitle(), "Configuração da Ligação FTP");
    EXPECT_FALSE(w->isModal());
    expectCentred(w);
    EXPECT_EQ(w->campo[0]->Text(), "ftp.exemplo.pt");
    EXPECT_EQ(w->campo[1]->Text(), "ana");
    EXPECT_EQ(w->campo[2]->Text(), "x1");
    EXPECT_EQ(w->campo[2]->Tipo_Campo(), Vex_campo::Password);
    EXPECT_EQ(w->campo[3]->Text(), "/entrada");
    EXPECT_TRUE(w->optBin->isChecked()) << "a mode other than \"1\" shows binary";
    EXPECT_TRUE(w->optPassive->isChecked());

    using Ui::twipsToPx;
    // Positions are given in twips and converted with the same function the layout uses, so the
    // expectations do not depend on one pixel size.
    EXPECT_EQ(w->campo[0]->geometry(), QRect(twipsToPx(2640), twipsToPx(360), twipsToPx(4695), twipsToPx(285)));
    EXPECT_EQ(w->campo[3]->pos(), QPoint(twipsToPx(2640), twipsToPx(2160)));
    EXPECT_EQ(w->Titulo[1]->x(), twipsToPx(2640));
    EXPECT_EQ(w->Frame2->title(), "Modo de transferência");
    EXPECT_EQ(w->Frame3->title(), "Tipo de Ligação");
    EXPECT_EQ(w->optBin->text(), "Transferência em modo binário");
    EXPECT_EQ(w->optAscii->text(), "Transferência em modo ASCII");
    EXPECT_EQ(w->optActive->text(), "Conecção Activa");
    EXPECT_EQ(w->optPassive->text(), "Conecção Passiva");
    EXPECT_EQ(w->btConf->Caption(), "&Confirmar");
    EXPECT_EQ(w->btCancelar->Caption(), "Ca&ncelar");
    EXPECT_EQ(w->btConf->pos(), QPoint(twipsToPx(2520), twipsToPx(4080)));
    EXPECT_EQ(w->optBin->font().family(), "Verdana");
    EXPECT_READABLE(w);
    LayoutCheck::screenshot(w, "frmConfigFTP");

    // Tab order: the boxes top to bottom, the two groups, confirm, cancel.
    w->campo[0]->setFocus();
    QList<QWidget*> order;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget();
    }
    // The focus widget is the editor inside each box, so the test asks for an ancestor rather than
    // for equality.
    EXPECT_TRUE(w->campo[1]->isAncestorOf(order[0]));
    EXPECT_TRUE(w->campo[2]->isAncestorOf(order[1]));
    EXPECT_TRUE(w->campo[3]->isAncestorOf(order[2]));
    EXPECT_EQ(order[3], w->optBin);
    // Gives the position of the first match in order, or 10, the list's size, when nothing
    // matches. With confirm missing, conf would be 10 and cancel could not be 11, so the last
    // check fails.
    auto first = [&](auto match) { return std::find_if(order.begin(), order.end(), match) - order.begin(); };
    const auto inFrame3 = first([&](QWidget* x) { return w->Frame3->isAncestorOf(x); });
    const auto conf = first([&](QWidget* x) { return x == w->btConf; });
    const auto cancel = first([&](QWidget* x) { return x == w->btCancelar; });
    EXPECT_LT(3, inFrame3);
    EXPECT_LT(inFrame3, conf);
    EXPECT_EQ(cancel, conf + 1);

    // Confirmed unchanged: every key written, the odd mode as "0".
    TestSupport::click(w->btConf);
    flushDeletes();
    EXPECT_TRUE(guard.isNull()) << "confirm closes the window";
    // The odd "2" was shown as binary, and saving writes what the buttons show, so the file now
    // holds "0". Merely confirming can thus change a value nobody edited.
    EXPECT_EQ(stored("FTP", "Modo Transferencia"), "0");
    EXPECT_EQ(stored("FTP", "Tipo Ligacao"), "1");
    EXPECT_EQ(stored("FTP", "Servidor"), "ftp.exemplo.pt");
    EXPECT_EQ(Parametros::LerPasswordFTP(file()), "x1");
}

// Starts with no settings file at all, so binary and active are the defaults and confirming has to
// create the file.
TEST_F(Dialogs, FtpWindowWritesEveryKeyEvenEmpty) {
    auto* w = new frmConfigFTP;
    w->percurso = file();
    w->show();
    EXPECT_TRUE(w->optBin->isChecked());
    EXPECT_TRUE(w->optActive->isChecked());
    w->optAscii->setChecked(true);
    w->campo[1]->setText("ana");
    TestSupport::click(w->btConf);
    flushDeletes();
    const QByteArray text = bytes();
    // Looks at raw lines: "Servidor=" followed at once by the line end shows that the key itself
    // was written with an empty value. ASCII mode is stored as "1" and an active connection as
    // "0".
    for (const char* key : {"Servidor=\r\n", "UserName=ana\r\n", "Password=\r\n", "Directoria=\r\n",
                            "Modo Transferencia=1\r\n", "Tipo Ligacao=0\r\n"})
        EXPECT_TRUE(text.contains(key)) << key << " in\n" << text.toStdString();
}

TEST_F(Dialogs, ConfigWindowsCancelledOrClosedLeaveTheFileAsItWas) {
    Parametros::GravarServidorFTP(file(), "ftp.exemplo.pt");
    Parametros::GravarServidorSFTP(file(), "sftp.exemplo.pt");
    const QByteArray before = bytes();
    // Covers four combinations: odd kinds are SFTP and even ones FTP; kinds 0 and 1 use the cancel
    // button, 2 and 3 close the window. Kind 2, for example, is the FTP window closed directly.
    for (int kind = 0; kind < 4; ++kind) {
        // Both arms are cast to the shared base because a conditional expression cannot find a
        // common type for two different derived pointers.
        detail::ConfigWindow* w = kind % 2 ? static_cast<detail::ConfigWindow*>(new frmConfigSFTP)
                                           : static_cast<detail::ConfigWindow*>(new frmConfigFTP);
        QPointer<QWidget> guard(w);
        w->percurso = file();
        w->show();
        w->campo[0]->setText("mudado");
        if (kind < 2) TestSupport::click(w->btCancelar);
        else w->close();
        flushDeletes();
        // Closing by either route must also delete the window, or each pass would leave one
        // behind.
        EXPECT_TRUE(guard.isNull());
        EXPECT_EQ(bytes(), before) << kind;
    }
}

// With no SFTP section, the port and the two timeouts come up with defaults instead of empty. The
// test then types into the number boxes, saves, and opens a second window on the result.
TEST_F(Dialogs, SftpWindowShowsAndWritesTheDefaults) {
    write("[FTP]\r\nServidor=ftp.exemplo.pt\r\n");
    auto* w = new frmConfigSFTP;
    QPointer<frmConfigSFTP> guard(w);
    w->percurso = file();
    activate(w);
    EXPECT_EQ(w->windowTitle(), "Configuração da Ligação SFTP");
    static const char* const titles[] = {"Servidor", "Utilizador", "Password", "Directoria", "Porta",
                                         "Connect Timeout Ms", "Idle Timeout Ms"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(w->Titulo[i]->text(), titles[i]);
    EXPECT_EQ(w->campo[4]->Text(), "22");
    EXPECT_EQ(w->campo[5]->Text(), "5000");
    EXPECT_EQ(w->campo[6]->Text(), "10000");
    EXPECT_EQ(w->campo[4]->MaxLength(), 5);
    for (int i = 4; i < 7; ++i) EXPECT_EQ(w->campo[i]->Formato_Campo(), Vex_campo::Inteiro) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->campo[i]->Formato_Campo(), Vex_campo::texto) << i;
    using Ui::twipsToPx;
    EXPECT_EQ(w->campo[4]->geometry(), QRect(twipsToPx(2700), twipsToPx(2775), twipsToPx(960), twipsToPx(285)));
    EXPECT_EQ(w->campo[6]->pos(), QPoint(twipsToPx(3705), twipsToPx(3360)));
    EXPECT_EQ(w->btCancelar->pos(), QPoint(twipsToPx(6120), twipsToPx(4080)));
    expectCentred(w);
    EXPECT_READABLE(w);
    LayoutCheck::screenshot(w, "frmConfigSFTP");

    // Whole-number boxes refuse anything but digits and "-"; the port takes 5 characters.
    w->campo[4]->setText("");
    typeInto(w->campo[4], "a8b0x2.2,1z9");
    // The digits typed are 8, 0, 2, 2, 1 and 9. The sixth is dropped by the five-character limit,
    // which leaves "80221"; refused characters do not use up the limit.
    EXPECT_EQ(w->campo[4]->Text(), "80221");
    w->campo[5]->setText("");
    typeInto(w->campo[5], "3 000s");
    EXPECT_EQ(w->campo[5]->Text(), "3000");

    TestSupport::click(w->btConf);
    flushDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(stored("SFTP", "Porta"), "80221");
    EXPECT_EQ(stored("SFTP", "ConnectTimeOut"), "3000");
    // This box was never touched: a default that was only displayed becomes a stored value on
    // confirm.
    EXPECT_EQ(stored("SFTP", "IdleTimeOut"), "10000");
    EXPECT_EQ(stored("SFTP", "Servidor"), "");
    EXPECT_TRUE(bytes().contains("Password=\r\n"));

    // A port box emptied and confirmed reads back as 22.
    w = new frmConfigSFTP;
    w->percurso = file();
    w->show();
    EXPECT_EQ(w->campo[4]->Text(), "80221");
    w->campo[4]->setText("");
    TestSupport::click(w->btConf);
    flushDeletes();
    // The file really keeps the empty value; it is the reader that turns it into 22. Code that
    // reads the key directly has to allow for "".
    EXPECT_EQ(stored("SFTP", "Porta"), "");
    EXPECT_EQ(Parametros::LerPortaSFTP(file()), "22");
}

// The folder "sem" does not exist, so both the load and the save fail, and each shows one box. The
// scripted service records the boxes instead of waiting for a user.
TEST_F(Dialogs, AFailedSaveKeepsTheWindowOpenAndSaysWhy) {
    auto msg = std::make_shared<Ui::ScriptedMessageBox>();
    auto previous = Ui::Services::install(msg);
    auto* w = new frmConfigSFTP;
    QPointer<frmConfigSFTP> guard(w);
    w->percurso = dir.filePath("sem/pasta.ini");
    w->show();   // the load fails: one box
    TestSupport::click(w->btConf);
    flushDeletes();
    EXPECT_FALSE(guard.isNull());
    ASSERT_EQ(msg->asked.size(), 2);
    // Entry 0 is the load's message and entry 1 the save's; 76 is the Visual Basic error for a
    // path not found.
    EXPECT_TRUE(msg->asked[1].prompt.startsWith("Erro 76")) << msg->asked[1].prompt.toStdString();
    Ui::Services::install(previous);
    // The failed save left the window alive, so the test has to delete it itself.
    delete w;
}
