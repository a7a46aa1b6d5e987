// The ERP connection window over a settings file: its five keys loaded, edited and saved (file
// compared byte for byte), cancel writing nothing, the folder browser, and the search panel on a
// temporary tree standing for drive C:.
#include "Cl_Seg.h"
#include "ControlArray.h"
#include "LayoutCheck.h"
#include "ScriptedServices.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "Text1252.h"
#include "WindowScript.h"
#include "cl_LigacaoNext.h"
#include "frmNext.h"
#include "vexBotao.h"
#include <QApplication>
#include <QLabel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vex_geral;
using namespace GeralTest;

namespace {


// Drives the window through cl_LigacaoNext. The five fields are, by index, PercWindows, perclog,
// Empresa, Login and password; the first two are folders with a browse button each.
class NextDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(drive.isValid());
        ini = dir.filePath(QStringLiteral("cliente.ini"));
        lig.File_ini = ini;
        // Kept so that TearDown can put it back, as the variable outlives the test. Meanwhile the
        // temporary folder is what the window lists as drive C:.
        m_oldDrive = qgetenv("VELTRIX_DRIVE_C");
        qputenv("VELTRIX_DRIVE_C", drive.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("VELTRIX_DRIVE_C", m_oldDrive); }
    void show(std::function<void(frmNext*)> step) {
        bool ran = false;
        TestSupport::whenShown(QStringLiteral("frmNext"), [&](QWidget* w) {
            ran = true;
            auto* f = qobject_cast<frmNext*>(w);
            step(f);
            // A step may leave the window open, as the browser and search tests do; MostraJanela
            // would then not return.
            if (f->isVisible()) f->reject();
        });
        // The answer is false in each of these tests, after a confirm as well as after a cancel,
        // so it does not tell whether anything was saved.
        EXPECT_FALSE(lig.MostraJanela());
        EXPECT_TRUE(ran);
    }
    static QStringList texts(frmNext* f) {
        QStringList out;
        for (int i = 0; i < 5; ++i) out << (*f->Campo)[i]->text();
        return out;
    }
    static QStringList listed(frmNext* f) {
        QStringList out;
        for (int i = 0; i < f->Lista->count(); ++i) out << f->Lista->item(i)->text();
        return out;
    }

    QTemporaryDir dir, drive;
    QString ini;
    cl_LigacaoNext lig;
    Ui::ScriptedServices ui;
    QByteArray m_oldDrive;
};

TEST_F(NextDialog, LoadsEditsAndSavesItsFiveKeysAndCancelWritesNothing) {
    writeBytes(ini, cp(QStringLiteral("[Api Next]\r\nPercWindows=C:\\Next\\\r\nperclog=C:\\Next\\\r\nEmpresa=E1\r\nLogin=u\r\npassword=")) +
                        scrambled(QStringLiteral("pw")) + "\r\n");
    // The readers go to the file themselves; no window has been opened yet.
    EXPECT_EQ(lig.Ler_PercursoNext(), QStringLiteral("C:\\Next\\"));
    EXPECT_EQ(lig.Ler_Password(), QStringLiteral("pw"));
    const QByteArray before = bytesOf(ini);
    show([](frmNext* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Configuração da Ligação ao Sage Next"));
        EXPECT_EQ(texts(f), QStringList({"C:\\Next\\", "C:\\Next\\", "E1", "u", "pw"}));
        EXPECT_EQ((*f->Campo)[4]->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(f->frameBusca->isHidden());
        (*f->Campo)[2]->setText(QStringLiteral("E2"));
        emit f->btCancelar->Click();
    });
    EXPECT_EQ(bytesOf(ini), before);

    show([](frmNext* f) {
        (*f->Campo)[2]->setText(QStringLiteral(" E2 "));
        (*f->Campo)[4]->setText(QStringLiteral("novo"));
        emit f->btConf->Click();
    });
    // The keys already exist, so they are changed in place and keep their order. " E2 " is stored
    // with its blanks.
    EXPECT_EQ(bytesOf(ini), cp(QStringLiteral("[Api Next]\r\nPercWindows=C:\\Next\\\r\nperclog=C:\\Next\\\r\nEmpresa= E2 \r\nLogin=u\r\npassword=")) +
                                scrambled(QStringLiteral("novo")) + "\r\n");
    EXPECT_EQ(lig.Ler_CodigoEmpresa(), QStringLiteral(" E2 ")) << "as stored";

    // A new file gets the five keys, each written before the one read before it.
    QFile::remove(ini);
    show([](frmNext* f) {
        // Each field holds its own index, so the file shows which field feeds which key: Campo 0
        // ends up in PercWindows and Campo 4, scrambled, in password.
        for (int i = 0; i < 5; ++i) (*f->Campo)[i]->setText(QString::number(i));
        emit f->btConf->Click();
    });
    EXPECT_EQ(bytesOf(ini), QByteArray("[Api Next]\r\npassword=") + scrambled(QStringLiteral("4")) + "\r\nLogin=3\r\nEmpresa=2\r\nperclog=1\r\nPercWindows=0\r\n");
    EXPECT_TRUE(ui.msg->asked.isEmpty());
}

TEST_F(NextDialog, TheFolderBrowserFillsTheFieldOfItsButton) {
    // The answers are used up in order: a chosen folder for the first click, a cancelled browser
    // for the second.
    ui.folders->answers = {QStringLiteral("/opt/sage/next"), std::nullopt};
    show([](frmNext* f) {
        // The button's index is the index of the field it fills, so button 1 must leave field 0
        // empty.
        emit (*f->btLista)[1]->Click();
        EXPECT_EQ((*f->Campo)[1]->text(), QStringLiteral("/opt/sage/next"));
        EXPECT_EQ((*f->Campo)[0]->text(), QString());
        (*f->Campo)[0]->setText(QStringLiteral("fica"));
        emit (*f->btLista)[0]->Click();
        EXPECT_EQ((*f->Campo)[0]->text(), QStringLiteral("fica")) << "a cancelled browser changes nothing";
    });
    EXPECT_EQ(ui.folders->asked, QStringList({"Select your Windows\\System\\ directory", "Select your Windows\\System\\ directory"}));
}

// Follows one search to its end: open the panel, pick the drive, search, choose a result and take
// over its folder.
TEST_F(NextDialog, TheSearchPanelFindsTheMarkerFilesBelowTheChosenDrive) {
    // The two marker files differ in case and depth and both have to be found; outro.win must not
    // be.
    writeBytes(drive.filePath(QStringLiteral("ERP/NEXT.WIN")), "x");
    writeBytes(drive.filePath(QStringLiteral("Programas/Sage/Next/next.win")), "x");
    writeBytes(drive.filePath(QStringLiteral("Programas/outro.win")), "x");
    const QString root = drive.path() + u'/';
    show([&](frmNext* f) {
        // Keyboard focus exists only in an active window, and the check of focusWidget further
        // down depends on it.
        QApplication::setActiveWindow(f);
        emit f->btProc->Click();
        EXPECT_FALSE(f->frameBusca->isHidden());
        // Taking over a result stays disabled until a row of the list has been clicked.
        EXPECT_FALSE(f->vexBotao2->isEnabled());
        EXPECT_TRUE(f->vexBSBS->isHidden());
        f->Drive->setCurrentIndex(0);
        EXPECT_EQ(f->DriveRoot(), root);
        EXPECT_EQ(f->Drive->currentText(), QStringLiteral("c: [%1]").arg(root));
        emit f->vexBotao1->Click();
        // The search runs within the click, so the list is complete as soon as the signal returns.
        EXPECT_EQ(listed(f), QStringList({root + "ERP/NEXT.WIN", root + "Programas/Sage/Next/next.win"}));
        // The button is back to its starting caption and enabled, ready for another search.
        EXPECT_EQ(f->vexBotao1->Caption(), QStringLiteral("&Iniciar Pesquisa"));
        EXPECT_TRUE(f->vexBotao1->isEnabled());
        f->Lista->setCurrentRow(1);
        // Setting the current row does not send itemClicked, so the signal is emitted by hand.
        emit f->Lista->itemClicked(f->Lista->item(1));
        EXPECT_TRUE(f->vexBotao2->isEnabled());
        emit f->vexBotao2->Click();
        EXPECT_TRUE(f->frameBusca->isHidden());
        // The file name is cut off and the closing slash stays: ".../Next/next.win" gives
        // ".../Next/". Both folder fields receive the same value.
        EXPECT_EQ((*f->Campo)[0]->text(), root + "Programas/Sage/Next/");
        EXPECT_EQ((*f->Campo)[1]->text(), root + "Programas/Sage/Next/");
        EXPECT_EQ(QApplication::focusWidget(), (*f->Campo)[0]);

        // A double click on an empty list empties both folders and hides the panel.
        emit f->btProc->Click();
        // Opening the panel again has cleared the results of the first search.
        EXPECT_EQ(f->Lista->count(), 0);
        // There is no item to pass for an empty list, so the handler has to manage with a null
        // one.
        emit f->Lista->itemDoubleClicked(nullptr);
        EXPECT_TRUE(f->frameBusca->isHidden());
        EXPECT_EQ((*f->Campo)[0]->text(), QString());
        EXPECT_EQ((*f->Campo)[1]->text(), QString());
    });
    // One box for the one search; neither choosing a result nor the double click adds another.
    ASSERT_EQ(ui.msg->asked.size(), 1);
    EXPECT_EQ(ui.msg->asked[0].prompt, QStringLiteral("fim da pesquisa"));
    EXPECT_EQ(ui.msg->asked[0].title, QStringLiteral("Configuração da Ligação Sage Next"));
    EXPECT_EQ(ui.msg->asked[0].style, Ui::vbInformation);
}

TEST_F(NextDialog, ASearchThatFindsNothingStillEndsWithTheBox) {
    show([](frmNext* f) {
        emit f->btProc->Click();
        f->Drive->setCurrentIndex(0);
        emit f->vexBotao1->Click();
        EXPECT_EQ(f->Lista->count(), 0);
        // This button closes only the panel. The window stays open and is closed by show
        // afterwards.
        emit f->btCancelarBusca->Click();
        EXPECT_TRUE(f->frameBusca->isHidden());
    });
    ASSERT_EQ(ui.msg->asked.size(), 1);
    EXPECT_EQ(ui.msg->asked[0].prompt, QStringLiteral("fim da pesquisa"));
}

TEST_F(NextDialog, TheWindowAndItsSearchPanelAreReadable) {
    frmNext f;
    f.percurso = ini;
    f.Form_Load();
    // Taken after loading and before showing, since showing is when a layout could make the window
    // grow.
    const QSize designed = f.size();
    f.show();
    EXPECT_EQ(f.size(), designed) << "the hidden panel's texts fit: nothing is pushed";
    EXPECT_READABLE(&f);
    LayoutCheck::screenshot(&f, QStringLiteral("frmNext"));
    // The panel's controls are hidden at first, so the readability check is repeated with the
    // panel open.
    emit f.btProc->Click();
    EXPECT_READABLE(&f);
    LayoutCheck::screenshot(&f, QStringLiteral("frmNext_busca"));
}

} // namespace
