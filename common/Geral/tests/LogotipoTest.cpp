/*
 * Checks the window frmSelLogo, in which a company logo is chosen, previewed and stored in row 1
 * of vex_sistema. The fixture writes sample pictures, opens the window through cl_Logotipo and
 * works it from a callback that picks a folder and a file and then emits a button's Click; the
 * tests compare the stored bytes with the file. Message boxes go to scripted services, whose list
 * of questions shows whether the user was bothered. The cache folder is redirected through the
 * environment for the length of a test. The last test needs no database and covers layout,
 * browsing and preview.
 */
#include "GeralDb.h"
#include "LayoutCheck.h"
#include "ScriptedServices.h"
#include "ShowImg.h"
#include "WindowScript.h"
#include "cl_Logotipo.h"
#include "frmSelLogo.h"
#include "vexBotao.h"
#include "ControlArray.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QListWidget>
#include <QStorageInfo>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>

using namespace vex_geral;
using namespace GeralTest;

namespace {

// A one-pixel GIF (the viewer reads GIFs; Qt writes none).
const QByteArray kGif = QByteArray::fromHex("47494638396101000100800000ff000000000021f90401000000002c00000000"
                                            "010001000002024401003b");

// An unreadable file gives an empty array, which can't equal the bytes of a real picture.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The buttons are elements of control arrays, here number 3. Emitting their Click runs the
// window's handler directly, without mouse events or focus.
vexBotoes::vexBotao* confirmar(frmSelLogo* f) { return (*f->btConf)[3]; }
vexBotoes::vexBotao* cancelar(frmSelLogo* f) { return (*f->btCancelar)[3]; }

// Runs against the database type B. The base class depends on the template parameter, so its
// members have to be reached through this->.
template <class B> class Logotipo : public GeralDb<B> {
protected:
    void SetUp() override {
        // The base class may skip the test or fail, and neither stops this function by itself;
        // going on would prepare a test that isn't going to run.
        GeralDb<B>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        ASSERT_TRUE(pics.isValid());
        ASSERT_TRUE(cache.isValid());
        // Qt takes the cache folder from this variable on Linux, so the window's temporary file
        // lands in a folder of this test and not in the user's own cache.
        qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
        QImage img(60, 30, QImage::Format_RGB32);
        img.fill(qRgb(20, 120, 200));
        // The painter is a temporary and is destroyed at the end of the statement, so painting has
        // ended before the image is saved.
        QPainter(&img).fillRect(10, 5, 20, 20, Qt::yellow);
        ASSERT_TRUE(img.save(pic("logo.jpg"), "JPG"));
        ASSERT_TRUE(img.save(pic("logo.bmp"), "BMP"));
        write(pic("logo.gif"), kGif);
        // Plain text under a picture's name: it gets into the file list by its extension and fails
        // only when it is decoded.
        write(pic("nota.jpg"), "isto não é uma imagem\r\n");
    }
    // The cache folder is deleted with the fixture, so a variable left behind would point later
    // tests to a folder that is gone.
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    QString pic(const QString& name) const { return pics.filePath(name); }
    VBA::Variant stored() { return this->scalar(QStringLiteral("SELECT Logotipo FROM vex_sistema WHERE Numero = 1")); }
    long rows() { return VBA::CLng(this->scalar(QStringLiteral("SELECT COUNT(*) FROM vex_sistema"))); }

    // Runs the window over the database; `step` works it and closes it.
    void choose(std::function<void(frmSelLogo*)> step) {
        // Without this flag a window that never opened would let the test pass, since the checks
        // inside the callback wouldn't run.
        bool ran = false;
        TestSupport::whenShown(QStringLiteral("frmSelLogo"), [&](QWidget* w) {
            ran = true;
            step(qobject_cast<frmSelLogo*>(w));
        });
        cl_Logotipo().EscolherLogoTipo(this->da);
        EXPECT_TRUE(ran);
    }
    // Picks `name` in the pictures' folder and confirms.
    void confirm(const QString& name) {
        choose([&](frmSelLogo* f) {
            // The folder is set before the name, because the name is looked up in the folder
            // shown.
            f->setDirPath(pics.path());
            f->setFileName(name);
            emit confirmar(f)->Click();
        });
    }
    // Where the window puts the stored logo for the viewer. The tests expect to find nothing here
    // once the picture is loaded.
    QString temporaryFile() const { return frmSelLogo::TemporaryFolder() + QStringLiteral("/logotipo.jpg"); }

    QTemporaryDir pics, cache;
    Ui::ScriptedServices ui;
};

// Repeats the typed tests below for each database type in Databases.
TYPED_TEST_SUITE(Logotipo, Databases, DatabaseNames);

TYPED_TEST(Logotipo, EachFormatIsStoredAndShownAgainByteForByte) {
    // Starting from an empty table, the first confirmation has to insert row 1 and the next two
    // have to update it, so the count stays at 1.
    EXPECT_EQ(this->rows(), 0);
    for (const char* name : {"logo.jpg", "logo.gif", "logo.bmp"}) {
        SCOPED_TRACE(name);
        this->confirm(QString::fromLatin1(name));
        const VBA::Variant v = this->stored();
        ASSERT_TRUE(v.isByteArray());
        // Comparing with the file on disk rules out any recoding of the picture on its way into
        // the database.
        EXPECT_EQ(v.bytes(), readAll(this->pic(QString::fromLatin1(name))));
        EXPECT_EQ(this->rows(), 1);

        // Opened again, the window shows it from the private folder and leaves no file there.
        frmSelLogo f;
        // The database has to be set before Form_Load, which reads the stored logo. The load is
        // called by hand because this window is never shown.
        f.mybd = this->da;
        f.Form_Load();
        EXPECT_FALSE(f.MostraImg->Picture().isNull());
        // The temporary file is called logotipo.jpg for GIF and BMP as well, so the viewer has to
        // go by the content and not by the extension.
        EXPECT_EQ(f.MostraImg->Ficheiro(), this->temporaryFile());
        EXPECT_FALSE(QFile::exists(this->temporaryFile()));
        // The mask removes Qt's extra user bits; what remains means 0700, a folder that only its
        // owner can enter.
        EXPECT_EQ(QFileInfo(frmSelLogo::TemporaryFolder()).permissions() & 0x7077,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(frmSelLogo::TemporaryFolder().startsWith(this->cache.path()));
    }
    EXPECT_TRUE(this->ui.msg->asked.isEmpty());
}

TYPED_TEST(Logotipo, CancelAndAnEmptyChoiceStoreNothing) {
    this->confirm(QStringLiteral("logo.gif"));
    // Cancel after a preview.
    this->choose([&](frmSelLogo* f) {
        f->setDirPath(this->pics.path());
        f->setFileName(QStringLiteral("logo.bmp"));
        // The frame's title tells a preview from the stored logo, which is shown under Logotipo
        // actual.
        EXPECT_EQ(f->Frame2->title(), QStringLiteral("Prever"));
        EXPECT_FALSE(f->MostraImg->Picture().isNull());
        emit cancelar(f)->Click();
    });
    // The BMP was only previewed, so the GIF stored before it must still be there.
    EXPECT_EQ(this->stored().bytes(), kGif);
    // Confirm with no file chosen closes the window.
    QPointer<frmSelLogo> seen;
    this->choose([&](frmSelLogo* f) {
        seen = f;
        f->setDirPath(this->pics.path());
        ASSERT_TRUE(f->FileName().isEmpty());
        emit confirmar(f)->Click();
    });
    EXPECT_EQ(this->stored().bytes(), kGif);
    EXPECT_EQ(this->rows(), 1);
    EXPECT_TRUE(this->ui.msg->asked.isEmpty());
}

TYPED_TEST(Logotipo, AFileThatIsNoPictureIsRefusedAndTheLogoKept) {
    this->confirm(QStringLiteral("logo.jpg"));
    const QByteArray before = readAll(this->pic("logo.jpg"));
    bool stillOpen = false;
    this->choose([&](frmSelLogo* f) {
        f->setDirPath(this->pics.path());
        // Makes the counts below start from zero: one box for the failed preview and one more for
        // the refused confirmation.
        this->ui.msg->asked.clear();
        f->setFileName(QStringLiteral("nota.jpg"));   // the preview's own box
        ASSERT_EQ(this->ui.msg->asked.size(), 1);
        emit confirmar(f)->Click();                    // refused with the viewer's box alone
        EXPECT_EQ(this->ui.msg->asked.size(), 2);
        EXPECT_EQ(this->ui.msg->asked.last().title, QStringLiteral("vex_img"));
        // Noted inside the callback, since the window is closed by the time choose returns.
        stillOpen = f->isVisible();
        EXPECT_EQ(f->Frame2->title(), QStringLiteral("Logotipo actual"));
        EXPECT_FALSE(f->MostraImg->Picture().isNull());   // the stored logo again
        emit cancelar(f)->Click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(this->stored().bytes(), before);
    EXPECT_FALSE(QFile::exists(this->temporaryFile()));
}

TYPED_TEST(Logotipo, WithoutRowOneTheViewerIsEmptyAndConfirmingCreatesIt) {
    // The table isn't empty but has no row 1. Confirming must add that row, giving two, and not
    // write to row 2.
    this->exec(QStringLiteral("INSERT INTO vex_sistema (Numero) VALUES (2)"));
    this->choose([&](frmSelLogo* f) {
        EXPECT_TRUE(f->MostraImg->Picture().isNull());
        EXPECT_EQ(f->Frame2->title(), QStringLiteral("Logotipo actual"));
        f->setDirPath(this->pics.path());
        // The list goes by file name alone, so the text file called nota.jpg is in it.
        EXPECT_EQ(f->Files(), (QStringList{"logo.bmp", "logo.gif", "logo.jpg", "nota.jpg"}));
        f->setFileName(QStringLiteral("logo.bmp"));
        emit confirmar(f)->Click();
    });
    EXPECT_EQ(this->rows(), 2);
    EXPECT_EQ(this->stored().bytes(), readAll(this->pic("logo.bmp")));
    // A null logo shows nothing either.
    this->exec(QStringLiteral("UPDATE vex_sistema SET Logotipo = NULL WHERE Numero = 1"));
    frmSelLogo f;
    f.mybd = this->da;
    f.Form_Load();
    EXPECT_TRUE(f.MostraImg->Picture().isNull());
    EXPECT_TRUE(this->ui.msg->asked.isEmpty());
}

TEST(SelLogo, LayoutBrowsingAndPreview) {
    Ui::ScriptedServices ui;
    QTemporaryDir pics;
    ASSERT_TRUE(pics.isValid());
    ASSERT_TRUE(QDir(pics.path()).mkpath(QStringLiteral("Logotipos/antigos")));
    QImage img(80, 40, QImage::Format_RGB32);
    img.fill(qRgb(200, 40, 40));
    QPainter(&img).fillRect(20, 10, 40, 20, Qt::white);
    ASSERT_TRUE(img.save(pics.filePath("Logotipos/empresa.jpg"), "JPG"));
    // Left out of the list for its extension, while grande.GIF is kept, which shows that upper
    // case in the extension doesn't matter.
    write(pics.filePath("Logotipos/LEIA.txt"), "x");
    write(pics.filePath("Logotipos/grande.GIF"), kGif);
    // Links to a FIFO and a device are neither folders nor pictures.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pics.filePath("fila")).constData(), 0600), 0);
    // Each target is linked twice: a plain name could slip into the folder list, and a name with a
    // picture's extension into the file list.
    ASSERT_TRUE(QFile::link(pics.filePath("fila"), pics.filePath("Logotipos/ligacao-fila")));
    ASSERT_TRUE(QFile::link(pics.filePath("fila"), pics.filePath("Logotipos/fila.jpg")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), pics.filePath("Logotipos/nulo")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), pics.filePath("Logotipos/nulo.gif")));

    frmSelLogo f;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Seleção do Logotipo"));
    EXPECT_EQ(f.size(), QSize(538, 271));
    EXPECT_EQ(f.Frame2->geometry(), QRect(312, 8, 217, 217));
    EXPECT_EQ(f.MostraImg->geometry(), QRect(8, 16, 193, 193));
    EXPECT_EQ(confirmar(&f)->Caption(), QStringLiteral("&Confirmar"));
    EXPECT_EQ(cancelar(&f)->Caption(), QStringLiteral("Ca&ncelar"));
    EXPECT_FALSE(cancelar(&f)->CausesValidation());

    f.setDirPath(pics.filePath("Logotipos"));
    EXPECT_EQ(f.Files(), (QStringList{"empresa.jpg", "grande.GIF"}));
    EXPECT_EQ(f.DrivePath(), QStorageInfo(pics.path()).rootPath());
    // The folder list: the ancestors, the folder chosen, its subfolders.
    EXPECT_EQ(f.Dir->currentItem()->data(Qt::UserRole).toString(), QFileInfo(pics.filePath("Logotipos")).canonicalFilePath());
    // antigos must be the last entry, so the links to the FIFO and the device can't have been
    // listed after it as folders.
    QListWidgetItem* last = f.Dir->item(f.Dir->count() - 1);
    EXPECT_EQ(last->text().trimmed(), QStringLiteral("antigos"));
    EXPECT_EQ(f.Dir->item(f.Dir->count() - 2)->text().trimmed(), QStringLiteral("Logotipos"));
    emit f.Dir->itemActivated(last);
    EXPECT_TRUE(f.Files().isEmpty());
    EXPECT_TRUE(f.DirPath().endsWith(QStringLiteral("/antigos")));
    // In antigos the list ends with its parent and itself, as it has no subfolders, so the last
    // entry but one leads back to Logotipos.
    emit f.Dir->itemActivated(f.Dir->item(f.Dir->count() - 2));   // back to Logotipos
    EXPECT_EQ(f.Files().size(), 2);

    f.setFileName(QStringLiteral("empresa.jpg"));
    EXPECT_EQ(f.Frame2->title(), QStringLiteral("Prever"));
    // The viewer keeps the picture at its own 80 by 40, although its control measures 193 by 193.
    EXPECT_EQ(f.MostraImg->Picture().size(), QSize(80, 40));
    EXPECT_TRUE(ui.msg->asked.isEmpty());

    f.show();
    // Gives Qt time to handle the pending show and paint events before the window is examined and
    // captured.
    QTest::qWait(50);
    EXPECT_READABLE(&f);
    LayoutCheck::screenshot(&f, QStringLiteral("frmSelLogo"));
}

} // namespace
