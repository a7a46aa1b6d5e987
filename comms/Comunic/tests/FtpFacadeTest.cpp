// The FTP class with a settings file, against the private pyftpdlib server and a scripted one:
// boxes, status texts, both bars, the arrays' elements and the refusals of hostile names.
#include "AtomicFile.h"
#include "Locale.h"
#include "EventPump.h"
#include "LoopPasses.h"
#include "ParametrosComunic.h"
#include "ScriptedFtp.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "WinInet.h"
#include "cl_ftp.h"
#include "frmConfigFTP.h"
#include "frmProgresso.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vexCom;

namespace {

// A file that cannot be opened gives <missing>, which no expected contents match.
QByteArray facadeBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The progress windows that jobs left for deletion, newest last.
QList<frmProgresso*> leftWindows() {
    QList<frmProgresso*> out;
    // Hidden windows count too: a finished job hides its window and leaves it for deletion, and
    // the tests read its texts in between.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<frmProgresso*>(w)) out << p;
    return out;
}

// deleteLater takes effect only when an event loop delivers it, and the tests run none of their
// own. Sending these events by hand removes the finished windows at a known moment.
void ftpFlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Gives each test a cl_ftp whose settings file lies in a temporary folder. A scripted message box
// takes the place of the real one, so boxes do not block and can be read in msg->asked.
class FtpFacade : public ::testing::Test {
protected:
    void SetUp() override {
        // install() hands back the service it replaces, which TearDown puts in place again.
        previous = Ui::Services::install(msg);
        // Removes windows that earlier tests left, so that leftWindows() starts empty.
        ftpFlushDeletes();
        ini = dir.filePath("vex.ini");
        ftp.setFileini(ini);
    }
    void TearDown() override {
        Ui::Services::install(previous);
        WinInet::testing::setDefaultFtpPort(0);
        ftpFlushDeletes();
    }
    // Settings for the pyftpdlib server; false when it is not running.
    bool usePeer(const QString& folder, bool passive = true, bool ascii = false) {
        // No variable, or one that is not a number, gives 0. The caller must then skip, as nothing
        // has been written to the settings.
        const quint16 port = quint16(qEnvironmentVariableIntValue("VELTRIX_FTP_PORT"));
        if (!port) return false;
        root = qEnvironmentVariable("VELTRIX_FTP_ROOT");
        QDir(root + "/" + folder).removeRecursively();   // what an earlier run left
        QDir(root).mkpath(folder);
        // The port is not among the settings written below, so it goes in through the override
        // that TearDown resets.
        WinInet::testing::setDefaultFtpPort(port);
        Parametros::GravarServidorFTP(ini, "127.0.0.1");
        Parametros::GravarUserNameFTP(ini, qEnvironmentVariable("VELTRIX_FTP_USER"));
        Parametros::GravarPasswordFTP(ini, qEnvironmentVariable("VELTRIX_FTP_PASSWORD"));
        Parametros::GravarDirectoriaFTP(ini, folder);
        // "1" selects passive mode and "0" active; in the next setting "1" selects ASCII and "0"
        // binary.
        Parametros::GravarTipoLigacaoFTP(ini, passive ? "1" : "0");
        Parametros::GravarModoTransferenciaFTP(ini, ascii ? "1" : "0");
        return true;
    }
    QString lastStatus() {
        // Works only between a job and the next flush, since the text is read from the window the
        // job left.
        const QList<frmProgresso*> w = leftWindows();
        return w.isEmpty() ? QString("<no window>") : w.last()->descricao->text();
    }
    QString local(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString ini, root;
    cl_ftp ftp;
    std::shared_ptr<Ui::ScriptedMessageBox> msg = std::make_shared<Ui::ScriptedMessageBox>();
    std::shared_ptr<Ui::MessageBoxService> previous;
};

} // namespace

TEST_F(FtpFacade, FormatsTimesAsMinutesAndSeconds) {
    // Minutes are not carried into hours and may take more than two digits: 6000 seconds are 100
    // minutes. 125 seconds are 2 minutes and 5 seconds, each padded to two digits.
    const QList<QPair<int, QString>> cases = {{0, "00:00"},  {5, "00:05"},  {59, "00:59"},   {60, "01:00"},
                                              {61, "01:01"}, {125, "02:05"}, {6000, "100:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(ftp.FormataTempo(seconds), text) << seconds;
}

TEST_F(FtpFacade, UploadsOneFileAndSaysHowLongItTook) {
    if (!usePeer("facade1")) GTEST_SKIP() << "no FTP peer (scripts/peers/ftp.sh) in this run";
    ASSERT_TRUE(VBA::writeFileAtomically(local("one.txt"), QByteArray(1000, 'a')));
    QList<int> values;
    ftp.EnviarFicheiro(local("one.txt"));
    // EnviarFicheiro is called without a result to check, so the absence of a message box is the
    // first sign of success.
    EXPECT_TRUE(msg->asked.isEmpty());
    EXPECT_EQ(facadeBytes(root + "/facade1/one.txt"), QByteArray(1000, 'a'));
    // The job's window is hidden but not yet deleted, and can be read until the flush below.
    ASSERT_EQ(leftWindows().size(), 1);
    frmProgresso* w = leftWindows().last();
    EXPECT_FALSE(w->isVisible());
    // The seconds have two decimals and, under the locale the tests start with, a comma.
    EXPECT_TRUE(QRegularExpression("^Upload completo em \\d+,\\d\\d segundos\\.$").match(w->descricao->text()).hasMatch())
        << w->descricao->text().toStdString();
    // The bar counts bytes, so its maximum is the size of the file.
    EXPECT_EQ(w->pb->maximum(), 1000);
    EXPECT_EQ(w->pb->value(), 1000);
    // The engine lives only as long as the job.
    EXPECT_EQ(ftp.engine(), nullptr);
    ftpFlushDeletes();
    EXPECT_TRUE(leftWindows().isEmpty());

    // Under another locale the seconds take its separator.
    VBA::ScopedLocale english(VBA::LocaleProfile::english());
    // The scoped locale stays in force to the end of the test, so this second upload of the same
    // file is the one that shows a point.
    ftp.EnviarFicheiro(local("one.txt"));
    EXPECT_TRUE(QRegularExpression("^Upload completo em \\d+\\.\\d\\d segundos\\.$").match(lastStatus()).hasMatch())
        << lastStatus().toStdString();
}

TEST_F(FtpFacade, UploadsAListFromElementOneAndStopsAtTheFirstFailure) {
    // The second argument selects active mode, so this test also covers data connections opened by
    // the server.
    if (!usePeer("facade2", false)) GTEST_SKIP() << "no FTP peer (scripts/peers/ftp.sh) in this run";
    ASSERT_TRUE(VBA::writeFileAtomically(local("a.bin"), "aaa"));
    ASSERT_TRUE(VBA::writeFileAtomically(local("b.bin"), QByteArray(600, 'b')));
    ASSERT_TRUE(VBA::writeFileAtomically(local("zero.bin"), "0"));
    // The array counts from 1: element 0 is a real file here, so that sending it by mistake would
    // show on the server.
    EXPECT_TRUE(ftp.CopiarVariosFicheiros({local("zero.bin"), local("a.bin"), local("b.bin")}));
    EXPECT_TRUE(msg->asked.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + "/facade2/zero.bin"));
    EXPECT_EQ(facadeBytes(root + "/facade2/a.bin"), "aaa");
    EXPECT_EQ(facadeBytes(root + "/facade2/b.bin"), QByteArray(600, 'b'));
    frmProgresso* w = leftWindows().last();
    // The title counts the two files sent, while the bar's maximum is the array's length of 3; it
    // therefore stops at 2.
    EXPECT_EQ(w->frNF->title(), "Numero de ficheiros a transferir (2)");
    EXPECT_EQ(w->PbNf->maximum(), 3);
    EXPECT_EQ(w->PbNf->value(), 2);
    // The byte bar belongs to the current file, so it ends at the 600 bytes of b.bin.
    EXPECT_EQ(w->pb->value(), 600);
    // A list reports whole seconds, unlike the two decimals of a single file.
    EXPECT_TRUE(QRegularExpression("^Upload completo em \\d+ segundos\\.$").match(w->descricao->text()).hasMatch())
        << w->descricao->text().toStdString();
    ftpFlushDeletes();

    // Upper bound 0: nothing sent, done at once.
    EXPECT_TRUE(ftp.CopiarVariosFicheiros({local("zero.bin")}));
    EXPECT_TRUE(lastStatus().startsWith("Upload completo em "));
    ftpFlushDeletes();

    // A file whose name cannot go out stops the list; the rest is not sent.
    const QString bad = local("bad\rname");
    ASSERT_TRUE(VBA::writeFileAtomically(bad, "x"));
    ASSERT_TRUE(VBA::writeFileAtomically(local("c.bin"), "c"));
    // c.bin stands after the bad name on purpose: it would arrive if the loop went on after a
    // failure.
    EXPECT_FALSE(ftp.CopiarVariosFicheiros({QString(), bad, local("c.bin")}));
    ASSERT_EQ(msg->asked.size(), 1);
    EXPECT_EQ(msg->asked[0].title, "vexCom - Ligação FTP");
    EXPECT_EQ(msg->asked[0].style, Ui::vbCritical);
    // The box closes with the full local path and then the bare file name that was to go to the
    // server.
    EXPECT_TRUE(msg->asked[0].prompt.endsWith("\r\nNome Ficheiro:" + bad + "\r\n(SoFicheiro:bad\rname)"))
        << msg->asked[0].prompt.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/facade2/c.bin"));
}

TEST_F(FtpFacade, DownloadsIntoTheFolderWithOrWithoutItsSeparator) {
    if (!usePeer("facade3")) GTEST_SKIP() << "no FTP peer (scripts/peers/ftp.sh) in this run";
    ASSERT_TRUE(VBA::writeFileAtomically(root + "/facade3/get.txt", "contents"));
    QDir(dir.path()).mkdir("in");
    // The same folder without a separator, with a slash and with a backslash; all three must lead
    // to the same file.
    for (const QString& folder : {dir.filePath("in"), dir.filePath("in") + "/", dir.filePath("in") + "\\"}) {
        // Each round must create the file anew, otherwise the first round's copy would satisfy the
        // later ones.
        QFile::remove(dir.filePath("in/get.txt"));
        ASSERT_TRUE(ftp.receberFicheiro("get.txt", folder)) << folder.toStdString();
        EXPECT_EQ(facadeBytes(dir.filePath("in/get.txt")), "contents");
        EXPECT_TRUE(QRegularExpression("^Download completo em \\d+,\\d\\d seconds\\.$").match(lastStatus()).hasMatch());
        // Removes this round's window, so that lastStatus() cannot read an old text in the next
        // one.
        ftpFlushDeletes();
    }
    EXPECT_TRUE(msg->asked.isEmpty());
    // A missing remote file: the engine's message, empty here.
    EXPECT_FALSE(ftp.receberFicheiro("absent.txt", dir.filePath("in")));
    ASSERT_EQ(msg->asked.size(), 1);
    // The engine records nothing for a missing remote file and no earlier call failed, so the box
    // appears with an empty text.
    EXPECT_EQ(msg->asked[0].prompt, "");
    // Names that would leave the folder are refused before any connection.
    for (const QString& hostile : {QString("../x"), QString("..\\x"), QString("a/../../x"), QString("..")}) {
        EXPECT_FALSE(ftp.receberFicheiro(hostile, dir.filePath("in"))) << hostile.toStdString();
        EXPECT_TRUE(msg->asked.last().prompt.contains("fora de")) << hostile.toStdString();
    }
    // One box for the absent file and one for each of the four names.
    EXPECT_EQ(msg->asked.size(), 5);
    // One step up from "in" is the temporary folder itself, where ../x would have landed.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
}

// A transfer through the class lets the interface run only through the engine's pump, and the
// bar still follows every piece to the end.
TEST_F(FtpFacade, TransfersLetTheInterfaceRunOnlyThroughTheEnginesPump) {
    if (!usePeer("facade7")) GTEST_SKIP() << "no FTP peer (scripts/peers/ftp.sh) in this run";
    const int size = 8000000;   // the transfer outlasts connecting and logging in
    QByteArray bytes(size, Qt::Uninitialized);
    // The i / 251 term shifts the sequence every 251 bytes, so it does not simply repeat every 256
    // and misplaced blocks are noticed.
    for (int i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 251);
    ASSERT_TRUE(VBA::writeFileAtomically(local("pump.bin"), bytes));
    QDir(dir.path()).mkdir("in");
    // Round 0 uploads the file and round 1 downloads the same one, so the order matters.
    for (int way = 0; way < 2; ++way) {
        QCoreApplication::sendPostedEvents();
        const qint64 passes = vexCom::detail::EventPump::passes();
        LoopPasses loop;
        // The upload gives no result to assert; whether it worked is read from the boxes, the bar
        // and the file comparison at the end.
        if (way == 0) ftp.EnviarFicheiro(local("pump.bin"));
        else ASSERT_TRUE(ftp.receberFicheiro("pump.bin", dir.filePath("in")));
        loop.stop = true;
        const qint64 pumped = vexCom::detail::EventPump::passes() - passes;
        EXPECT_TRUE(msg->asked.isEmpty()) << way;
        EXPECT_GE(loop.passes, 1) << way;
        // A pass of the event loop made by the class itself, outside the pump, would push this
        // count above the pump's.
        EXPECT_LE(loop.passes, pumped) << way << ": " << loop.passes << " passes of the loop, " << pumped << " of the pump";
        // last() must not be called on an empty list, so a missing window ends the test here.
        ASSERT_FALSE(leftWindows().isEmpty());
        EXPECT_EQ(leftWindows().last()->pb->maximum(), size) << way;
        EXPECT_EQ(leftWindows().last()->pb->value(), size) << way;
        QCoreApplication::sendPostedEvents(&loop);
        // Deletes this round's window, so last() finds the download's window in the next round.
        ftpFlushDeletes();
    }
    EXPECT_EQ(facadeBytes(root + "/facade7/pump.bin"), bytes);
    EXPECT_EQ(facadeBytes(dir.filePath("in/pump.bin")), bytes);
}

TEST_F(FtpFacade, DeletesAndStatesWhatTheServerSaid) {
    if (!usePeer("facade4")) GTEST_SKIP() << "no FTP peer (scripts/peers/ftp.sh) in this run";
    ASSERT_TRUE(VBA::writeFileAtomically(root + "/facade4/del.txt", "x"));
    EXPECT_TRUE(ftp.ApagarFicheiro("del.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "/facade4/del.txt"));
    // The file is gone by now, so the server refuses and its own text goes into the box.
    EXPECT_FALSE(ftp.ApagarFicheiro("del.txt"));
    ASSERT_EQ(msg->asked.size(), 1);
    EXPECT_TRUE(msg->asked[0].prompt.startsWith("550 ")) << msg->asked[0].prompt.toStdString();

    // A refused login: the one fixed text, never the password.
    Parametros::GravarPasswordFTP(ini, "not-the-password");
    EXPECT_FALSE(ftp.ApagarFicheiro("x"));
    ASSERT_EQ(msg->asked.size(), 2);
    EXPECT_EQ(msg->asked[1].prompt, "Não foi possivel abrir a ligação ao servidor !");
    EXPECT_EQ(msg->asked[1].title, "vexCom - Ligação FTP");
    EXPECT_EQ(msg->asked[1].style, Ui::vbCritical);
}

TEST_F(FtpFacade, ABlankFolderSettingStaysInTheStartingFolder) {
    if (!usePeer("facade5")) GTEST_SKIP() << "no FTP peer (scripts/peers/ftp.sh) in this run";
    // Replaces the folder that usePeer stored. A setting of blanks alone counts as no folder.
    Parametros::GravarDirectoriaFTP(ini, "   ");
    ASSERT_TRUE(VBA::writeFileAtomically(local("top-level.txt"), "t"));
    ftp.EnviarFicheiro(local("top-level.txt"));
    EXPECT_EQ(facadeBytes(root + "/top-level.txt"), "t");
    // usePeer clears only its own folder, so a file placed in the root has to be removed here.
    QFile::remove(root + "/top-level.txt");
}

TEST_F(FtpFacade, ListsPlainFileNamesFromElementOne) {
    if (!usePeer("facade6")) GTEST_SKIP() << "no FTP peer (scripts/peers/ftp.sh) in this run";
    for (const char* n : {"b.txt", "a.txt", "c.dat"}) ASSERT_TRUE(VBA::writeFileAtomically(root + "/facade6/" + n, "1"));
    // A folder whose name fits the mask, to show that folders are left out by kind and not by
    // name.
    QDir(root + "/facade6").mkdir("sub.txt");
    // Longer than the result, so the old elements past the end must go as well.
    QStringList names{"kept", "old1", "old2", "old3", "old4"};
    ftp.ListaFicheiros("*.txt", names);
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0], "kept");
    // The server's order is not fixed, so the names are sorted before the comparison.
    QStringList got = names.mid(1);
    got.sort();
    EXPECT_EQ(got, QStringList({"a.txt", "b.txt"}));
    // No match, or only folders: the array stays as it was.
    QStringList untouched{"x", "y"};
    ftp.ListaFicheiros("*.none", untouched);
    // This mask matches only the folder sub.txt, which leaves no file to list.
    ftp.ListaFicheiros("sub*", untouched);
    EXPECT_EQ(untouched, QStringList({"x", "y"}));
    EXPECT_TRUE(msg->asked.isEmpty());
}

TEST_F(FtpFacade, AHostileListingGivesOnlyPlainNames) {
    // The scripted server can send names that a real file system would not hold. Four of them
    // contain a separator or are the parent folder, and just the last is a plain name.
    TestSupport::ScriptedFtp server([](int) {}, "226 x\r\n",
                                    "-rw-r--r-- 1 o g 1 Jan 15 10:30 ../x\r\n"
                                    "-rw-r--r-- 1 o g 1 Jan 15 10:30 a/b\r\n"
                                    "-rw-r--r-- 1 o g 1 Jan 15 10:30 ..\r\n"
                                    "-rw-r--r-- 1 o g 1 Jan 15 10:30 c\\d\r\n"
                                    "-rw-r--r-- 1 o g 1 Jan 15 10:30 fine.txt\r\n");
    WinInet::testing::setDefaultFtpPort(server.port());
    Parametros::GravarServidorFTP(ini, "127.0.0.1");
    Parametros::GravarTipoLigacaoFTP(ini, "1");
    QStringList names;
    ftp.ListaFicheiros("*", names);
    // Element 0 is blank because the array came in empty and the names start at 1. The refused
    // names leave no gaps.
    EXPECT_EQ(names, QStringList({"", "fine.txt"}));
}

TEST_F(FtpFacade, ShowsTheSettingsWindowWithoutWaiting) {
    ftp.ShowConfig();
    // ShowConfig returns while the window is still open, so the test has to look for it among the
    // visible top-level windows.
    frmConfigFTP* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<frmConfigFTP*>(top); c && c->isVisible()) w = c;
    ASSERT_TRUE(w);
    // The window works on the same settings file as the class.
    EXPECT_EQ(w->percurso, ini);
    w->close();
    ftpFlushDeletes();
}
