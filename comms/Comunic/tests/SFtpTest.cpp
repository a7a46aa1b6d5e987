// The SFTP class with a settings file against the private sshd (scripts/peers/sshd.sh, root):
// uploads with and without "Directoria", Erro and its four texts, a list with one bad file, the
// progress window of a list upload, and the type mismatch of a port that is not a number.
#include "AtomicFile.h"
#include "LoopPasses.h"
#include "LayoutCheck.h"
#include "ParametrosComunic.h"
#include "ScriptedServices.h"
#include "SftpClient.h"
#include "TestSupport.h"
#include "Twips.h"
#include "cl_SFtp.h"
#include "frmConfigSFTP.h"
#include "frmProgresso.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vexCom;

namespace {

// Holds copies of the four texts of one Erro. The signal passes references, and the tests look at
// the texts after the call that raised them has returned.
struct SFtpRaised {
    QString erro, text, html, xml;
};

// Connects one cl_SFtp to a private settings file and records each Erro it raises. The tests
// change settings through Parametros on the same file and expect the client to follow them.
class SFtp : public ::testing::Test {
protected:
    void SetUp() override {
        ini = dir.filePath("vex.ini");
        s.setFileini(ini);
        QObject::connect(&s, &cl_SFtp::Erro, [this](QString& e, QString& t, QString& h, QString& x) {
            raised.append({e, t, h, x});
        });
        // The known hosts file is set for the class, not for this client, so TearDown has to clear
        // it before the temporary folder goes away.
        Net::SftpClient::setKnownHostsFile(dir.filePath("known_hosts"));
    }
    void TearDown() override { Net::SftpClient::setKnownHostsFile({}); }
    // Fills the settings from the environment and returns false when no port is given, which the
    // tests turn into a skip. The time-outs are not written, so their defaults of 5000 and 10000
    // apply. home is set here and nowhere else, so call this before using it.
    bool usePeer(const QString& folder = {}) {
        const QString port = qEnvironmentVariable("VELTRIX_SSHD_PORT");
        if (port.isEmpty()) return false;
        home = qEnvironmentVariable("VELTRIX_SSHD_HOME");
        Parametros::GravarServidorSFTP(ini, "127.0.0.1");
        Parametros::GravarPortaSFTP(ini, port);
        Parametros::GravarUserNameSFTP(ini, qEnvironmentVariable("VELTRIX_SSHD_USER"));
        Parametros::GravarPasswordSFTP(ini, qEnvironmentVariable("VELTRIX_SSHD_PASSWORD"));
        Parametros::GravarDirectoriaSFTP(ini, folder);
        return true;
    }
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a QString.
    QString local(const QString& name, const QByteArray& bytes) {
        const QString p = dir.filePath(name);
        EXPECT_TRUE(VBA::writeFileAtomically(p, bytes));
        return p;
    }
    // The marker text keeps a file that is not there apart from one that is there but empty.
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Declared first, hence destroyed last: the folder outlives the client that has its files in
    // it.
    QTemporaryDir dir;
    QString ini, home;
    cl_SFtp s;
    QList<SFtpRaised> raised;
};

} // namespace

TEST_F(SFtp, UploadsIntoTheStartingFolderOrUnderDirectoria) {
    if (!usePeer()) GTEST_SKIP() << "no SSH peer: scripts/peers/sshd.sh needs root and openssh-server";
    ASSERT_TRUE(s.Ligacao_Abrir()) << (raised.isEmpty() ? "" : raised[0].text.toStdString());
    QString name = local("plain.txt", "plain");
    ASSERT_TRUE(s.EnviarFicheiro(name));
    EXPECT_EQ(bytesOf(home + "/plain.txt"), "plain");

    // "Directoria" is put before the name as it is: here a folder with its separator, and a
    // prefix without one.
    QDir(home).mkdir("sub");
    // The test's own account owns the new folder, while the upload runs under the login account of
    // the peer, which may get in just by the bits for others.
    QFile::setPermissions(home + "/sub", QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                                             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Changed while the connection is open, so the setting has to be read again for each upload.
    // "sub/" and "win.txt" give "sub/win.txt"; below, "pre_" and "plain.txt" give "pre_plain.txt".
    Parametros::GravarDirectoriaSFTP(ini, "sub/");
    QString windowsName = local("win.txt", "w");
    ASSERT_TRUE(s.EnviarFicheiro(windowsName));
    EXPECT_EQ(bytesOf(home + "/sub/win.txt"), "w");
    Parametros::GravarDirectoriaSFTP(ini, "pre_");
    ASSERT_TRUE(s.EnviarFicheiro(name));
    EXPECT_EQ(bytesOf(home + "/pre_plain.txt"), "plain");
    // Checked before the failure is provoked, so that the count of 1 below belongs to that failure
    // alone.
    EXPECT_TRUE(raised.isEmpty());

    // A file the server will not take: Erro with the upload's number.
    Parametros::GravarDirectoriaSFTP(ini, "missing/");
    EXPECT_FALSE(s.EnviarFicheiro(name));
    ASSERT_EQ(raised.size(), 1);
    EXPECT_EQ(raised[0].erro, "0");
    EXPECT_TRUE(raised[0].text.startsWith("UploadFileByName: The remote file missing/")) << raised[0].text.toStdString();
    EXPECT_TRUE(raised[0].html.startsWith("<html>"));
    EXPECT_TRUE(raised[0].xml.startsWith("<?xml"));
}

TEST_F(SFtp, AListSendsEveryElementAndFailsWhenOneFailed) {
    if (!usePeer()) GTEST_SKIP() << "no SSH peer: scripts/peers/sshd.sh needs root and openssh-server";
    // The missing file stands in the middle, so the arrival of l2.txt shows that the list goes on
    // after a failure.
    QStringList files{local("l0.txt", "zero"), dir.filePath("not-there.txt"), local("l2.txt", "two")};
    int shots = 0;
    QObject::connect(s.component(), &Net::SftpClient::PercentDone, [&](int, bool&) {
        // Counts each event but lets just the first one inspect the window: shots++ gives 0 then,
        // and 1 or more afterwards. The handler stays connected for the second list too, where it
        // returns here.
        if (shots++ || !s.progressWindow()) return;
        frmProgresso* w = s.progressWindow();
        EXPECT_EQ(w->windowTitle(), "Transferência de ficheiros por SFTP");
        EXPECT_EQ(w->Label1->text(), "Transferência de ficheiros via SFTP");
        // The expected height is in twips, 1440 to the inch. At 96 dpi a pixel is 15 twips, so
        // 5280 comes to 352 pixels.
        EXPECT_EQ(w->height(), Ui::twipsToPx(5280));
        // The bar's maximum is the upper bound of the list, not its length: three files give 2.
        EXPECT_EQ(w->PbNf->maximum(), 2);
        EXPECT_READABLE(w);
        LayoutCheck::screenshot(w, "frmProgresso_SFTP");
    });
    // No Ligacao_Abrir comes before, so the list upload has to open the connection itself.
    EXPECT_FALSE(s.EnviarVariosFicheiros(files));
    EXPECT_EQ(bytesOf(home + "/l0.txt"), "zero");
    EXPECT_EQ(bytesOf(home + "/l2.txt"), "two");
    // One bad file gives one Erro; the false result of the whole list adds no second one.
    ASSERT_EQ(raised.size(), 1);
    EXPECT_EQ(raised[0].erro, "0");
    EXPECT_TRUE(raised[0].text.contains("not-there.txt"));
    // If no event had come, the window checks in the handler would have been passed over without a
    // failure.
    EXPECT_GT(shots, 0);
    EXPECT_EQ(s.progressWindow(), nullptr);

    // A single element (upper bound 0) is sent.
    QStringList one{local("single.txt", "1")};
    EXPECT_TRUE(s.EnviarVariosFicheiros(one));
    EXPECT_EQ(bytesOf(home + "/single.txt"), "1");
}

// A file that cannot be sent whole (missing here, or its upload cancelled) leaves the server's
// file of that name as it was.
TEST_F(SFtp, AFileNotSentWholeLeavesTheServersFile) {
    if (!usePeer()) GTEST_SKIP() << "no SSH peer: scripts/peers/sshd.sh needs root and openssh-server";
    ASSERT_TRUE(s.Ligacao_Abrir()) << (raised.isEmpty() ? "" : raised[0].text.toStdString());
    const QByteArray old = "eighteen bytes old";
    // Written straight into the peer's folder, which is a local path, so the old content does not
    // depend on an upload.
    ASSERT_TRUE(VBA::writeFileAtomically(home + "/report.txt", old));
    QString missing = dir.filePath("report.txt");
    EXPECT_FALSE(s.EnviarFicheiro(missing));
    ASSERT_EQ(raised.size(), 1);
    EXPECT_TRUE(raised[0].text.contains("report.txt")) << raised[0].text.toStdString();
    EXPECT_EQ(bytesOf(home + "/report.txt"), old);

    // The cancel needs a progress event before the upload is complete, hence 2 MiB. The file also
    // takes the name that was missing a moment ago.
    QString big = local("report.txt", QByteArray(2 * 1024 * 1024, 'r'));
    // The connection is kept in a variable so that it can be undone; left in place, it would
    // cancel the full upload below as well.
    const QMetaObject::Connection cancel =
        QObject::connect(s.component(), &Net::SftpClient::PercentDone, [](int, bool& abort) { abort = true; });
    EXPECT_FALSE(s.EnviarFicheiro(big));
    QObject::disconnect(cancel);
    EXPECT_EQ(bytesOf(home + "/report.txt"), old);
    // No Ligacao_Abrir comes in between, so a cancelled upload must leave the client able to send
    // again.
    EXPECT_TRUE(s.EnviarFicheiro(big));
    EXPECT_EQ(bytesOf(home + "/report.txt").size(), 2 * 1024 * 1024);
    // Looks for leftovers of partial uploads. Names that begin with a dot are listed only with
    // QDir::Hidden.
    EXPECT_EQ(QDir(home).entryList({".report.txt.*"}, QDir::Files | QDir::Hidden), QStringList());
    QFile::remove(home + "/report.txt");
}

TEST_F(SFtp, AConnectionThatFailsSendsNothing) {
    if (!usePeer()) GTEST_SKIP() << "no SSH peer: scripts/peers/sshd.sh needs root and openssh-server";
    // Overwrites the password that usePeer has just stored, so it must come after that call.
    Parametros::GravarPasswordSFTP(ini, "wrong");
    QStringList files{local("never.txt", "n")};
    EXPECT_FALSE(s.EnviarVariosFicheiros(files));
    // The failed login is reported once, and the files that were not sent add no errors of their
    // own.
    ASSERT_EQ(raised.size(), 1);
    EXPECT_EQ(raised[0].erro, "0");
    EXPECT_TRUE(raised[0].text.startsWith("AuthenticatePw: "));
    EXPECT_FALSE(QFile::exists(home + "/never.txt"));
}

// Needs no peer: the bad text has to raise while the settings are converted, before a connection
// matters.
TEST_F(SFtp, SettingsThatAreNotNumbersAreATypeMismatch) {
    Parametros::GravarServidorSFTP(ini, "127.0.0.1");
    for (const char* key : {"Porta", "ConnectTimeOut", "IdleTimeOut"}) {
        // All three are set back to good numbers in each pass, so that the error can come from
        // just the one key spoiled below.
        Parametros::GravarPortaSFTP(ini, "22");
        Parametros::GravarConnectTimeOutSFTP(ini, "5000");
        Parametros::GravarIdleTimeOutSFTP(ini, "10000");
        if (QString(key) == "Porta") Parametros::GravarPortaSFTP(ini, "x");
        // Starts with a number, but must not be read as 5.
        if (QString(key) == "ConnectTimeOut") Parametros::GravarConnectTimeOutSFTP(ini, "5 s");
        if (QString(key) == "IdleTimeOut") Parametros::GravarIdleTimeOutSFTP(ini, "-");
        EXPECT_VB_ERROR(s.Ligacao_Abrir(), 13);
    }
    // A type mismatch goes to the caller as a raised error and not through Erro.
    EXPECT_TRUE(raised.isEmpty());
}

TEST_F(SFtp, ShowsTheSettingsWindowWithoutWaiting) {
    // Must return with the window still open; a modal window would hold the test here with nobody
    // to close it.
    s.ShowConfig();
    frmConfigSFTP* w = nullptr;
    // ShowConfig hands back no pointer, so the window is looked up among the top-level ones. The
    // visibility check passes over closed windows that still wait to be deleted.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<frmConfigSFTP*>(top); c && c->isVisible()) w = c;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->percurso, ini);
    w->close();
    // No event loop runs in the test, and Qt holds deferred deletions back unless they are asked
    // for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The progress window is painted, and the interface let run, once for each progress or status
// event of a list upload.
TEST_F(SFtp, EachProgressOrStatusEventRunsTheInterfaceOnce) {
    if (!usePeer()) GTEST_SKIP() << "no SSH peer: scripts/peers/sshd.sh needs root and openssh-server";
    QByteArray bytes(400000, 'p');
    QStringList files{local("passes.bin", bytes)};
    int events = 8;   // status lines: four of the connection, four of the file
    QObject::connect(s.component(), &Net::SftpClient::PercentDone, [&](int, bool&) { ++events; });
    QObject::connect(s.component(), &Net::SftpClient::ProgressInfo, [&](const QString&, const QString&) { ++events; });
    // Delivers what earlier code has posted, so that it is not counted as a pass of the upload.
    QCoreApplication::sendPostedEvents();
    LoopPasses loop;
    EXPECT_TRUE(s.EnviarVariosFicheiros(files));
    // Set as soon as the upload returns, so that later runs of the event loop do not add passes.
    loop.stop = true;
    // The lower bound shows that no event went by without a pass. With three progress events, for
    // example, events is 11 and passes must lie between 11 and 13.
    EXPECT_GE(loop.passes, events);
    EXPECT_LE(loop.passes, events + 2) << events << " events";   // and one before each file
    QCoreApplication::sendPostedEvents(&loop);
    QFile::remove(home + "/passes.bin");
}
