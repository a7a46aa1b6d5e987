// The updater against an HTTP fixture on 127.0.0.1 (plain, and TLS with the test CA of ca.sh):
// the version check and its question, the download window's request, header reading, ends and
// labels, and the installer check before anything is started.
#include "HttpFixture.h"
#include "LayoutCheck.h"
#include "Locale.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "UpdateSupport.h"
#include "UserRegistry.h"
#include "cl_Update.h"
#include "frmUpdate.h"
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace vex_Update;
using UpdateTest::HttpFixture;
using UpdateTest::Reply;

namespace {

// A file that cannot be opened reads as empty bytes, so comparing a missing file with expected
// content fails the test without stopping it.
QByteArray readAllOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An Ed25519 key pair: the public key's 32 bytes and a signer of files.
struct Signer {
    // Null until key generation fills it. The struct owns the key and frees it once in the
    // destructor, so a Signer is used in place and not copied.
    EVP_PKEY* key = nullptr;
    Signer() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~Signer() { EVP_PKEY_free(key); }
    QByteArray publicKey() const {
        // An Ed25519 public key is 32 raw bytes. `size` goes in as the buffer's capacity and comes
        // back as the length written, which then sets the length of the result.
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &size);
        return QByteArray(reinterpret_cast<const char*>(raw), int(size));
    }
    QByteArray sign(const QByteArray& data) const {
        // An Ed25519 signature has 64 bytes; `size` is again capacity on the way in and length on
        // the way out.
        unsigned char sig[64];
        size_t size = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // The digest argument stays null because Ed25519 hashes the message itself. For the same
        // reason the data is signed in one EVP_DigestSign call and not fed in pieces.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, sig, &size, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(ctx);
        return QByteArray(reinterpret_cast<const char*>(sig), int(size));
    }
};

// Gives each test its own temporary folder, its own server on the loopback address, and a scripted
// message box and shell in place of the installed ones. Tests then judge the updater by the
// questions in `msg`, the commands in `shell`, the files in `folder` and the requests in `http`.
class Updater : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The closing slash is needed because file names are joined straight onto this text. It must
    // be declared after `dir`, whose path its initializer reads.
    QString folder = dir.path() + "/";
    std::shared_ptr<Ui::ScriptedMessageBox> msg = std::make_shared<Ui::ScriptedMessageBox>();
    std::shared_ptr<Ui::ScriptedShell> shell = std::make_shared<Ui::ScriptedShell>();
    // What the services held before the test; install hands back the old one, and TearDown puts
    // both back.
    std::shared_ptr<Ui::MessageBoxService> previousBox;
    std::shared_ptr<Ui::ShellService> previousShell;
    HttpFixture http;
    // The "installer": a script that records being run.
    QByteArray installer = "#!/bin/sh\necho corri > \"$(dirname \"$0\")/../" + QByteArray("corri-") +
                           QByteArray::number(qint64(QCoreApplication::applicationPid())) + "\"\n";

    void SetUp() override {
        // Points the registry at a file in the test's own folder, so settings of one test do not
        // reach the next.
        Win32::RegistryKey::setFile(dir.filePath("hkcu.ini"));
        previousBox = Ui::Services::install(msg);
        previousShell = Ui::Services::install(shell);
    }
    // Undoes SetUp in reverse order. It runs before the members are destroyed, so the registry
    // stops using its file before the temporary folder is deleted.
    void TearDown() override {
        Ui::Services::install(previousShell);
        Ui::Services::install(previousBox);
        Win32::RegistryKey::setFile({});
    }
    // Scripts the version file as one line ended by CR LF, replacing any earlier reply for that
    // path. The line holds the marker, the version and the installer address, separated by commas.
    void announce(const QByteArray& line) { http.routes["/versao.txt"] = Reply::ok(line + "\r\n"); }
    // Runs the whole update with the user answering `answer`.
    void update(const QString& actual, const QString& rule, int answer = Ui::vbYes) {
        cl_Update u;
        u.web_Site = http.base() + "/versao.txt";
        u.VersaoActual = actual;
        u.PercusoDeActualizacao = folder;
        u.VerificacaoInstalador = rule;
        // Two seconds without data end a download here, so a silent server cannot hold the test up
        // for long.
        u.stallTimeoutMs = 2000;
        // The answer has to be waiting before Update runs, because the question is asked inside
        // that call.
        msg->answer(answer);
        // False is expected on every use of this helper, even when the installer was started, so
        // the outcome must be read from `msg` and `shell`.
        EXPECT_FALSE(u.Update());
    }
    static QString sha256Rule(const QByteArray& bytes) {
        // The rule is the word sha256, a colon and the digest as 64 lower-case hexadecimal digits.
        return "sha256:" + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    // Downloads `path` of the fixture with a fresh window; gives the window.
    std::unique_ptr<frmUpdate> download(const QString& address, int stallMs = 2000) {
        auto f = std::make_unique<frmUpdate>();
        f->stallTimeoutMs = stallMs;
        f->FicheiroATrazer = address;
        f->FicheiroDestino = folder + "setup.exe";
        // The spy is attached before the start so that an early Terminado is not missed.
        QSignalSpy ended(f.get(), &frmUpdate::Terminado);
        f->Iniciar();
        // A download that already ended inside Iniciar will not signal again, and waiting for it
        // would use up the whole 15 seconds.
        if (!f->DownloadTerminado) ended.wait(15000);
        return f;
    }
};

} // namespace

TEST(UpdateHelpers, TextsOfSizesTimesAndTheQuestion) {
    struct Bytes { double n; const char* text; };
    // The rows sit on the unit changes: 1023 is still bytes and 1024 is the first KB. The step to
    // MB divides the KB by 1000: 2048000 / 1024 = 2000 KB, shown as 2,00 MB, while 1024000 gives
    // exactly 1000 KB and stays in KB. Only the MB text has a thousands separator.
    const Bytes bytes[] = {{0, "0 Bytes"},         {1023, "1023 Bytes"},           {1024, "1,00 KB"},
                           {2048, "2,00 KB"},      {1024000, "1000,00 KB"},        {2048000, "2,00 MB"},
                           {1536000000, "1.500,00 MB"}};
    for (const Bytes& b : bytes) EXPECT_EQ(frmUpdate::File_ByteConversion(b.n), b.text) << b.n;
    struct Time { long seconds; const char* text; };
    // The last row uses all three fields: 3725 = 1 x 3600 + 2 x 60 + 5.
    const Time times[] = {{0, "00:00:00"}, {30, "00:00:30"}, {59, "00:00:59"}, {60, "00:01:00"}, {3725, "01:02:05"}};
    for (const Time& t : times) EXPECT_EQ(frmUpdate::ConvertTime(t.seconds), t.text) << t.seconds;
    EXPECT_EQ(cl_Update::Pergunta("1.0", "1.1"),
              "Está disponivel uma nova versão da sua aplicação.\r\nVersão instalada : 1.0\r\n"
              "Nova versão      : 1.1\r\nDeseja actualizar a sua versão ?");
    // The request line carries the whole address and not just the path, and the closing empty line
    // ends the header.
    EXPECT_EQ(frmUpdate::request("http://h.test/d/setup.exe", "h.test", "vex_Update"),
              "GET http://h.test/d/setup.exe HTTP/1.0\r\nAccept: *.*, */*\r\nUser-Agent: vex_Update\r\nReferer: h.test\r\n\r\n");
}

TEST(UpdateHelpers, SizesFollowTheLocale) {
    // The English profile holds until the end of this test; only the decimal and thousands signs
    // change, the figures are those of the test above.
    VBA::ScopedLocale en(VBA::LocaleProfile::english());
    EXPECT_EQ(frmUpdate::File_ByteConversion(2048), "2.00 KB");
    EXPECT_EQ(frmUpdate::File_ByteConversion(1536000000), "1,500.00 MB");
}

TEST(UpdateHelpers, HeaderValuesAddressesAndRules) {
    const QString header = "HTTP/1.0 200 OK\r\ncontent-length: 42\r\nX: y";
    // The name is found whatever its case, and the value is all that follows the colon up to the
    // line end, leading space included.
    EXPECT_EQ(frmUpdate::GETDATAHEAD(header, "Content-Length:"), " 42");
    EXPECT_EQ(frmUpdate::GETDATAHEAD(header, "X:"), " y");
    EXPECT_EQ(frmUpdate::GETDATAHEAD("", "X:"), "");
    // A name that is not in the header gives the same empty text as an empty header, so callers
    // cannot tell the two apart.
    EXPECT_EQ(frmUpdate::GETDATAHEAD(header, "Etag:"), "");
    // Accepts the leading space that GETDATAHEAD leaves in place; text without a number in front
    // counts as 0.
    EXPECT_EQ(leadingNumber(" 42"), 42);
    EXPECT_EQ(leadingNumber(" x"), 0);

    struct Case { const char* url; const char* scheme; const char* host; int port; bool valid; };
    // A missing scheme means http, the scheme is lowered, and an IPv6 host loses its brackets.
    // Other schemes and ports outside 1 to 65535 make the address invalid.
    const Case cases[] = {
        {"http://h.test/a/setup.exe", "http", "h.test", 80, true},
        {"https://h.test/setup.exe", "https", "h.test", 443, true},
        {"HTTPS://h.test:8443/setup.exe", "https", "h.test", 8443, true},
        {"h.test/setup.exe", "http", "h.test", 80, true},
        {"http://[::1]:81/x", "http", "::1", 81, true},
        {"ftp://h.test/x", "ftp", "h.test", 80, false},
        {"http://h.test:0/x", "http", "h.test", 80, false},
        {"http://h.test:99999/x", "http", "h.test", 80, false},
    };
    for (const Case& c : cases) {
        const Target t = targetOf(c.url);
        EXPECT_EQ(t.valid, c.valid) << c.url;
        // Scheme, host and port are compared for valid addresses only; in the invalid rows those
        // columns are just filler.
        if (!c.valid) continue;
        EXPECT_EQ(t.scheme, c.scheme) << c.url;
        EXPECT_EQ(t.host, c.host) << c.url;
        EXPECT_EQ(t.port, c.port) << c.url;
    }

    // A SHA-256 digest is 32 bytes, hence 64 digits. One digit short, or a letter beyond f, turns
    // the whole rule into None instead of a weaker match.
    const QString hex(64, 'a');
    EXPECT_EQ(readInstallerRule("sha256:" + hex).kind, InstallerRule::Sha256);
    EXPECT_EQ(readInstallerRule("sha256:" + hex.left(63)).kind, InstallerRule::None);
    EXPECT_EQ(readInstallerRule("sha256:" + hex.left(63) + "g").kind, InstallerRule::None);
    // The key is the Base64 text of exactly 32 bytes; with 31 bytes the rule is refused.
    EXPECT_EQ(readInstallerRule("ed25519:" + QByteArray(32, 'k').toBase64()).kind, InstallerRule::Ed25519);
    EXPECT_EQ(readInstallerRule("ed25519:" + QByteArray(31, 'k').toBase64()).kind, InstallerRule::None);
    EXPECT_EQ(readInstallerRule("").kind, InstallerRule::None);
    EXPECT_EQ(readInstallerRule("md5:abc").kind, InstallerRule::None);
}

TEST_F(Updater, VersionsAreComparedAsText) {
    struct Case { const char* actual; QByteArray line; bool asked; };
    // Comparison goes character by character: "1.10" sorts before "1.9" because 1 comes before 9
    // at the third character, so 1.9 is not offered 1.10. An empty installed version sorts before
    // everything. The marker is case-sensitive, but a longer word beginning with it is accepted,
    // and a fourth item is ignored.
    const Case cases[] = {
        {"1.9", "vexVersao,1.10,http://127.0.0.1:1/setup.exe", false},
        {"1.10", "vexVersao,1.9,http://127.0.0.1:1/setup.exe", true},
        {"", "vexVersao,1.0,http://127.0.0.1:1/setup.exe", true},
        {"2.0", "vexVersao,2.0,http://127.0.0.1:1/setup.exe", false},
        {"1.0", "VEXVERSAO,2.0,http://127.0.0.1:1/setup.exe", false},
        {"1.0", "vexVersaoExtra,2.0,http://127.0.0.1:1/setup.exe,ignorado", true},
    };
    for (const Case& c : cases) {
        msg->asked.clear();
        announce(c.line);
        update(c.actual, {}, Ui::vbNo);
        EXPECT_EQ(msg->asked.size(), c.asked ? 1 : 0) << c.line.constData();
        // Guards the index below, since a failed EXPECT does not leave the test.
        if (c.asked && !msg->asked.isEmpty()) {
            EXPECT_EQ(msg->asked[0].title, "Actualização automática");
            EXPECT_EQ(msg->asked[0].style, Ui::vbYesNo | Ui::vbInformation);
            EXPECT_TRUE(msg->asked[0].prompt.contains("Versão instalada : " + QString(c.actual) + "\r\n"));
        }
        EXPECT_EQ(readAllOf(folder + "versao.txt"), c.line + "\r\n") << "the old file is replaced";
        // Rows without a question leave their answer unused; it is dropped so that it cannot
        // answer a later row.
        msg->answers.clear();
    }
    // The user answered No in every row, so no installer may have been fetched or started.
    EXPECT_FALSE(QFile::exists(folder + "setup.exe"));
    EXPECT_TRUE(shell->ran.isEmpty());
}

TEST_F(Updater, BrokenVersionFilesRaise) {
    struct Case { const char* what; Reply reply; long number; };
    // An empty file has no first line to read, which is error 62, input past the end of file. A
    // line with two items has no third one for the address, which is error 9, subscript out of
    // range.
    const Case cases[] = {
        {"empty", Reply::ok(""), 62},
        {"two items", Reply::ok("vexVersao,2.0\r\n"), 9},
    };
    for (const Case& c : cases) {
        http.routes["/versao.txt"] = c.reply;
        cl_Update u;
        u.web_Site = http.base() + "/versao.txt";
        u.PercusoDeActualizacao = folder;
        SCOPED_TRACE(c.what);
        EXPECT_VB_ERROR(u.Update(), c.number);
    }
    // An error page is read like any version file: no marker, no question.
    http.routes["/versao.txt"] = {"HTTP/1.0 404 Not Found\r\nContent-Length: 9", "Not Found"};
    update("1.0", {});
    EXPECT_TRUE(msg->asked.isEmpty());
    EXPECT_EQ(readAllOf(folder + "versao.txt"), "Not Found");

    // Listening and closing again yields a port number on which nothing answers, so the connection
    // is refused at once.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    cl_Update u;
    u.web_Site = "http://127.0.0.1:" + QString::number(port) + "/versao.txt";
    u.PercusoDeActualizacao = folder;
    // The HTTPS test expects this same number when the certificate is rejected.
    EXPECT_VB_ERROR(u.Update(), 35754);
}

TEST_F(Updater, TheRequestAndASplitHeaderWithALowerCaseLength) {
    setUserAgent("Teste/1.0");
    const QByteArray body(100000, 'b');
    Reply r = Reply::ok(body, "content-length");
    // The header arrives in two halves, the second 100 ms later together with the body, so the
    // window must collect bytes until the empty line before reading the length.
    r.mode = Reply::SplitHeader;
    http.routes["/dir/setup.exe"] = r;
    const QString address = http.base() + "/dir/setup.exe";
    const auto f = download(address);
    ASSERT_TRUE(f->DownloadTerminado);
    EXPECT_TRUE(f->Completo());
    EXPECT_EQ(readAllOf(folder + "setup.exe"), body);
    // An ASSERT, because the next check indexes the list.
    ASSERT_EQ(http.requests.size(), 1);
    // The host text in Referer includes the port, since this address names one.
    EXPECT_EQ(http.requests[0], "GET " + address.toLatin1() + " HTTP/1.0\r\nAccept: *.*, */*\r\nUser-Agent: Teste/1.0\r\n"
                                "Referer: 127.0.0.1:" + QByteArray::number(http.serverPort()) + "\r\n\r\n");
    EXPECT_EQ(f->lblStatus->text(), "Download Terminado");
    // This window is never shown, so isVisible would be False for all its parts. isHidden tells
    // only whether the part itself was hidden.
    EXPECT_FALSE(f->lblStatus->isHidden());
    EXPECT_TRUE(f->Picture1->isHidden());
    EXPECT_EQ(f->lblSpeed->text(), "0");
    EXPECT_TRUE(f->cmdDownload->isEnabled());
}

TEST_F(Updater, EveryOtherEndFinishesTheWaitIncomplete) {
    const QByteArray body(8192, 'x');
    struct Case { const char* what; Reply reply; };
    Reply early = Reply::ok(body);
    // Announces 8192 bytes, sends 1000 and closes.
    early.mode = Reply::CloseEarly;
    early.bodyBytesSent = 1000;
    Reply stall = Reply::ok(body);
    stall.mode = Reply::Stall;
    stall.bodyBytesSent = 1000;
    // Each row breaks one condition of Completo. The 404 delivers its full announced length, so
    // only the status rules it out, and the last row sends 8192 bytes where 10 were announced.
    const Case cases[] = {
        {"error status", {"HTTP/1.0 404 Not Found\r\nContent-Length: 8192", body}},
        {"early close", early},
        {"no length", {"HTTP/1.0 200 OK\r\nContent-Type: x", body}},
        {"stall", stall},
        {"longer than announced", {"HTTP/1.0 200 OK\r\nContent-Length: 10", body}},
    };
    for (const Case& c : cases) {
        http.routes["/setup.exe"] = c.reply;
        QElapsedTimer clock;
        clock.start();
        // The 500 ms limit makes the stalled row end soon. The helper waits up to 15 seconds, so a
        // window that never ends fails both the flag and the 10-second check.
        const auto f = download(http.base() + "/setup.exe", 500);
        EXPECT_TRUE(f->DownloadTerminado) << c.what;
        EXPECT_FALSE(f->Completo()) << c.what;
        EXPECT_LT(clock.elapsed(), 10000) << c.what;
    }
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    // The port must be read while the server still listens.
    const QString refused = "http://127.0.0.1:" + QString::number(closed.serverPort()) + "/setup.exe";
    closed.close();
    const auto f = download(refused);
    EXPECT_TRUE(f->DownloadTerminado);
    EXPECT_FALSE(f->Completo());
}

TEST_F(Updater, LabelsWhileReceivingAndClosingTheWindow) {
    Reply stall = Reply::ok(QByteArray(4096, 'x'));
    stall.mode = Reply::Stall;
    // Half of the 4096 announced bytes arrive and then nothing, which holds the window at 50
    // percent for the checks below.
    stall.bodyBytesSent = 2048;
    http.routes["/setup.exe"] = stall;
    frmUpdate f;
    // Far longer than the loops below wait, so the stall limit cannot end the download while its
    // labels are examined.
    f.stallTimeoutMs = 30000;
    f.FicheiroATrazer = http.base() + "/setup.exe";
    f.FicheiroDestino = folder + "setup.exe";
    f.show();
    f.Iniciar();
    QElapsedTimer clock;
    // Both waiting loops share this clock and its limit of 5 seconds.
    clock.start();
    while (f.lblRecieve->text() != "2,00 KB" && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(f.lblRecieve->text(), "2,00 KB");
    EXPECT_EQ(f.lblSize->text(), "4,00 KB");
    while (f.lblElapsed->text().isEmpty() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The label is empty until the first tick and is read as soon as it has text, so it shows one
    // second.
    EXPECT_EQ(f.lblElapsed->text(), "00:00:01");
    EXPECT_FALSE(f.cmdDownload->isEnabled());
    EXPECT_FALSE(f.DownloadTerminado);
    EXPECT_READABLE(&f);
    LayoutCheck::screenshot(&f, "frmUpdate");
    // Half the bar is inverted: black on the left, white on the right.
    const QImage& bar = f.Picture1->image;
    // The samples are taken close to the two ends at mid-height, clear of the middle where black
    // meets white.
    EXPECT_EQ(bar.pixel(2, bar.height() / 2), qRgb(0, 0, 0));
    EXPECT_EQ(bar.pixel(bar.width() - 3, bar.height() / 2), qRgb(255, 255, 255));

    // Attached while the download is still running, so it counts what closing causes: exactly one
    // signal.
    QSignalSpy ended(&f, &frmUpdate::Terminado);
    f.close();
    EXPECT_EQ(ended.size(), 1);
    EXPECT_TRUE(f.DownloadTerminado);
    EXPECT_FALSE(f.Completo());
}

TEST_F(Updater, ADigestOrASignatureLetsTheCheckedCopyStart) {
    announce("vexVersao,2.0," + http.base().toLatin1() + "/setup.exe");
    http.routes["/setup.exe"] = Reply::ok(installer);
    update("1.0", sha256Rule(installer));
    // An ASSERT, because the lines below index the first command.
    ASSERT_EQ(shell->ran.size(), 1);
    const QString copy = shell->ran[0].value(0);
    EXPECT_EQ(shell->ran[0].size(), 1) << "no arguments";
    // What is started is a copy outside the download folder, so a later change to setup.exe does
    // not reach it.
    EXPECT_NE(QFileInfo(copy).absolutePath(), QDir(folder).absolutePath());
    // In Qt's permission flags the group and other rights fill the two low hexadecimal digits, so
    // this mask is zero only when the owner alone has access.
    EXPECT_EQ(QFileInfo(QFileInfo(copy).absolutePath()).permissions() & 0x0077, 0) << "a private folder";
    EXPECT_EQ(readAllOf(copy), installer);
    EXPECT_EQ(readAllOf(folder + "setup.exe"), installer);

    Signer signer;
    // The signature is fetched from the installer's address with .sig added, as the raw 64 bytes.
    http.routes["/setup.exe.sig"] = Reply::ok(signer.sign(installer));
    update("1.0", "ed25519:" + signer.publicKey().toBase64());
    EXPECT_EQ(shell->ran.size(), 2);

    // The real start: the installer runs and records it.
    Ui::Services::install(std::shared_ptr<Ui::ShellService>());
    update("1.0", sha256Rule(installer));
    // The script writes its record one level above its own folder. The copy started now has a
    // folder name not known here, so the parent is taken from the previous copy. The process
    // number in the name keeps parallel runs apart.
    const QString record = QFileInfo(QFileInfo(shell->ran[1].value(0)).absolutePath()).absolutePath() + "/corri-" +
                           QString::number(QCoreApplication::applicationPid());
    QElapsedTimer clock;
    clock.start();
    bool ran = false;
    while (!(ran = QFile::exists(record)) && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(ran) << record.toStdString();
    QFile::remove(record);
    Ui::Services::install(shell);
}

TEST_F(Updater, ATamperedFileAWrongKeyOrNoRuleStartNothing) {
    announce("vexVersao,2.0," + http.base().toLatin1() + "/setup.exe");
    QByteArray tampered = installer;
    tampered.append("rm -rf /tmp/nada\n");
    http.routes["/setup.exe"] = Reply::ok(tampered);
    Signer signer, other;
    // Signed over the untouched installer while the server hands out the longer one, so the
    // signature is genuine but belongs to other bytes.
    http.routes["/setup.exe.sig"] = Reply::ok(signer.sign(installer));
    const QString rules[] = {
        sha256Rule(installer),                                       // tampered file
        "ed25519:" + signer.publicKey().toBase64(),                  // signature of another file
        "",                                                          // no rule
        "sha1:" + QString(40, 'a'),                                  // unknown rule
    };
    for (const QString& rule : rules) update("1.0", rule);
    http.routes["/setup.exe"] = Reply::ok(installer);
    // File and signature now agree; only the key in the rule differs from the one that signed.
    update("1.0", "ed25519:" + other.publicKey().toBase64());        // wrong key
    // Without a route the server answers 404 for the signature.
    http.routes.remove("/setup.exe.sig");
    update("1.0", "ed25519:" + signer.publicKey().toBase64());       // no signature to fetch
    Reply cut = Reply::ok(installer);
    cut.mode = Reply::CloseEarly;
    cut.bodyBytesSent = 10;
    http.routes["/setup.exe"] = cut;
    // The digest is that of the ten bytes that do arrive, so it would match. Only the check for a
    // complete download can stop this one.
    update("1.0", sha256Rule(installer.left(10)));                   // incomplete download
    EXPECT_TRUE(shell->ran.isEmpty());
}

TEST_F(Updater, HttpsWithTheTestAuthority) {
    const QString cert = qEnvironmentVariable("VELTRIX_TLS_CERT"), key = qEnvironmentVariable("VELTRIX_TLS_KEY");
    if (cert.isEmpty()) GTEST_SKIP() << "no test CA: VELTRIX_TLS_CERT is not set (ca.sh)";
    // Set before the first connection, so the test authority is known when the certificate is
    // checked.
    setCaFile(qEnvironmentVariable("VELTRIX_CA_FILE"));
    HttpFixture tls(cert, key);
    tls.routes["/versao.txt"] = Reply::ok("vexVersao,2.0," + tls.base().toLatin1() + "/setup.exe\r\n");
    tls.routes["/setup.exe"] = Reply::ok(installer);
    cl_Update u;
    u.web_Site = tls.base() + "/versao.txt";
    u.VersaoActual = "1.0";
    u.PercusoDeActualizacao = folder;
    u.VerificacaoInstalador = sha256Rule(installer);
    msg->answer(Ui::vbYes);
    u.Update();
    EXPECT_EQ(shell->ran.size(), 1);
    EXPECT_EQ(readAllOf(folder + "setup.exe"), installer);

    HttpFixture untrusted(qEnvironmentVariable("VELTRIX_TLS_UNTRUSTED_CERT"), qEnvironmentVariable("VELTRIX_TLS_UNTRUSTED_KEY"));
    untrusted.routes["/setup.exe"] = Reply::ok(installer);
    // The same updater object is used again with only the site changed; the version fetch fails
    // before any question is reached.
    u.web_Site = untrusted.base() + "/versao.txt";
    EXPECT_VB_ERROR(u.Update(), 35754);
    const auto f = download(untrusted.base() + "/setup.exe");
    EXPECT_TRUE(f->DownloadTerminado);
    EXPECT_FALSE(f->Completo());
    // The server records a request only after decrypting it up to its empty line, so an empty list
    // shows that neither connection got past the handshake.
    EXPECT_TRUE(untrusted.requests.isEmpty()) << "nothing is sent before the certificate is checked";
}
