// Transfers against the tools a user compares them with, on the same 50 MB file and the same
// loopback peers, in the same run:
//   FTP (scripts/peers/ftp.sh, VELTRIX_FTP_* set), passive binary, against curl (-T / -o, the
//   login in a private netrc file); every side opens its own connection:
//     SimpleFTPPutFile / SimpleFTPGetFile   cFTP's whole-file transfers;
//     FTPUploadFile / FTPDownloadFile       cFTP's chunked transfers: 255-byte pieces with a
//                                           progress event and event processing after each;
//   SFTP (scripts/peers/sshd.sh, root, VELTRIX_SSHD_* set), against OpenSSH's sftp (batch file
//   with one put) and scp, same account, password, server key and file; each side connects, logs
//   in and uploads:
//     SFtpUpload   cl_SFtp's Ligacao_Abrir and EnviarFicheiro.
// The SFTP class only uploads, so there is no download pair for it. The bare sides are the
// command-line tools themselves (curl, sftp, scp), run as child processes. Wall time; the
// ratios and goals are printed at the end (BenchCompare::Reporter).
#include "AtomicFile.h"
#include "BenchCompare.h"
#include "BenchFiles.h"
#include "ParametrosComunic.h"
#include "SftpClient.h"
#include "WinInet.h"
#include "cFTP.h"
#include "cl_SFtp.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Both the size of the random file made in BenchData and the bytes each iteration is credited
// with, so the two cannot drift apart: 3 iterations count as 3 * 52,428,800 = 157,286,400 bytes.
// The LL suffix keeps the product in 64-bit arithmetic.
constexpr qint64 kBytes = 50LL * 1024 * 1024;

// Everything the benchmarks share: the generated file, the tools' configuration files and the
// peers' settings from the environment. A port variable that is not set reads as 0, which NEED_FTP
// and NEED_SSH take as "peer not running". All the files lie in the temporary directory and go
// away with it, so the object has to outlive every transfer.
struct BenchData {
    QTemporaryDir dir;
    QString file, netrc, ini, askpass, batch;
    quint16 ftpPort = quint16(qEnvironmentVariableIntValue("VELTRIX_FTP_PORT"));
    QString ftpUser = qEnvironmentVariable("VELTRIX_FTP_USER"), ftpPassword = qEnvironmentVariable("VELTRIX_FTP_PASSWORD");
    int sshPort = qEnvironmentVariableIntValue("VELTRIX_SSHD_PORT");
    QString sshUser = qEnvironmentVariable("VELTRIX_SSHD_USER"), sshPassword = qEnvironmentVariable("VELTRIX_SSHD_PASSWORD");

    BenchData() {
        file = dir.filePath(QStringLiteral("fifty.bin"));
        if (!BenchFiles::randomFile(file, kBytes)) std::abort();
        netrc = dir.filePath(QStringLiteral("netrc"));
        // Mode 0600 because the file holds the password in clear; through it the login stays off
        // curl's command line.
        VBA::writeFileAtomically(netrc, ("machine 127.0.0.1 login " + ftpUser + " password " + ftpPassword + "\n").toUtf8(),
                                 nullptr, 0600);
        ini = dir.filePath(QStringLiteral("vex.ini"));
        // Without an SSH port the SFTP benchmarks skip themselves, so the files and settings only
        // they use are not written.
        if (sshPort) {
            Net::SftpClient::setKnownHostsFile(dir.filePath(QStringLiteral("known_hosts")));
            vexCom::Parametros::GravarServidorSFTP(ini, QStringLiteral("127.0.0.1"));
            vexCom::Parametros::GravarPortaSFTP(ini, QString::number(sshPort));
            vexCom::Parametros::GravarUserNameSFTP(ini, sshUser);
            vexCom::Parametros::GravarPasswordSFTP(ini, sshPassword);
            // The password reaches sftp and scp as it reaches a user's: through ssh's askpass.
            askpass = dir.filePath(QStringLiteral("askpass.sh"));
            // The script holds no password itself: it prints the variable it inherits from the
            // environment when ssh runs it. It needs the execute bit, hence 0700.
            VBA::writeFileAtomically(askpass, "#!/bin/sh\nprintf '%s\\n' \"$VELTRIX_SSHD_PASSWORD\"\n", nullptr, 0700);
            batch = dir.filePath(QStringLiteral("batch"));
            VBA::writeFileAtomically(batch, ("put " + file + " sftp.bin\n").toUtf8());
        }
        // openEngine passes only host, user and password to OpenConnection, so the peer's port has
        // to be set here, before the first connection.
        WinInet::testing::setDefaultFtpPort(ftpPort);
    }
};

// Built on the first call and kept until the program exits; later calls return the same object.
BenchData& benchData() {
    static BenchData d;
    return d;
}

// Sets passive mode and binary type before the connection is opened; the result is false when the
// login or connection fails.
bool openEngine(vexCom::cFTP& ftp) {
    BenchData& d = benchData();
    ftp.SetModePassive();
    ftp.SetTransferBinary();
    return ftp.OpenConnection(QStringLiteral("127.0.0.1"), d.ftpUser, d.ftpPassword);
}

// Runs one tool to its end and reports a failure through state, with the tool's own error text;
// the caller gets no return value. Standard input is the null device, so a tool that tries to read
// an answer gets end of file instead of waiting for one.
void runTool(benchmark::State& state, const QString& program, const QStringList& args,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    // A program that cannot be started also makes waitForFinished return false, as does one still
    // running after 600,000 ms (10 minutes); the exit code is looked at only after a normal exit.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        state.SkipWithError((program + " failed: " + QString::fromLocal8Bit(p.readAllStandardError())).toStdString().c_str());
}

// -s drops the progress meter and -S keeps the error messages, so what runTool reads from standard
// error is the reason of a failure.
void runCurl(benchmark::State& state, const QStringList& args) {
    runTool(state, QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--netrc-file"),
                                                        benchData().netrc} + args);
}

QString ftpUrl(const QString& name) {
    return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(benchData().ftpPort).arg(name);
}

// These macros return from the function they stand in, so they fit only in functions returning
// void and must come before the timed loop.
#define NEED_FTP() \
    if (!benchData().ftpPort) return state.SkipWithError("VELTRIX_FTP_PORT is not set (scripts/peers/ftp.sh)")
#define NEED_SSH() \
    if (!benchData().sshPort) return state.SkipWithError("VELTRIX_SSHD_PORT is not set (scripts/peers/sshd.sh, root)")

// The file every download reads, put there once by curl.
void ensureSource(benchmark::State& state) {
    // Shared by all callers, since a benchmark function can be entered more than once and either
    // side's download may come first when a filter is used. Callers run this before their loop, so
    // the upload is not timed.
    static bool done = false;
    if (done) return;
    runCurl(state, {QStringLiteral("-T"), benchData().file, ftpUrl(QStringLiteral("source.bin"))});
    done = true;
}

// Opens its own connection per transfer, as curl does.
template <class F> void ftpTransfer(benchmark::State& state, F&& transfer) {
    NEED_FTP();
    ensureSource(state);
    for (auto _ : state) {
        vexCom::cFTP ftp;
        // Without a connection there is nothing to transfer, so the loop is left at once.
        if (!openEngine(ftp)) return state.SkipWithError("no FTP connection");
        if (!transfer(ftp)) state.SkipWithError(ftp.GetLastErrorMessage().toStdString().c_str());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

// Uploads write to names of their own, never to source.bin, which the downloads read.
void BM_SimpleFTPPutFile(benchmark::State& state) {
    ftpTransfer(state, [](vexCom::cFTP& f) { return f.SimpleFTPPutFile(benchData().file, QStringLiteral("ours.bin")); });
}
void BM_SimpleFTPGetFile(benchmark::State& state) {
    const QString target = benchData().dir.filePath(QStringLiteral("ours.down"));
    // The local path comes first and the remote name second, for downloads as for uploads.
    ftpTransfer(state, [&](vexCom::cFTP& f) { return f.SimpleFTPGetFile(target, QStringLiteral("source.bin")); });
}
void BM_FTPUploadFile(benchmark::State& state) {
    ftpTransfer(state, [](vexCom::cFTP& f) { return f.FTPUploadFile(benchData().file, QStringLiteral("ours.bin")); });
}
void BM_FTPDownloadFile(benchmark::State& state) {
    const QString target = benchData().dir.filePath(QStringLiteral("ours.down"));
    ftpTransfer(state, [&](vexCom::cFTP& f) { return f.FTPDownloadFile(target, QStringLiteral("source.bin")); });
}

void BM_CurlUpload(benchmark::State& state) {
    NEED_FTP();
    // A new curl process each time: its start, login and connection are timed, as the new cFTP
    // object is in ftpTransfer.
    for (auto _ : state) runCurl(state, {QStringLiteral("-T"), benchData().file, ftpUrl(QStringLiteral("curl.bin"))});
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_CurlDownload(benchmark::State& state) {
    NEED_FTP();
    ensureSource(state);
    const QString target = benchData().dir.filePath(QStringLiteral("curl.down"));
    for (auto _ : state) runCurl(state, {QStringLiteral("-o"), target, ftpUrl(QStringLiteral("source.bin"))});
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_SFtpUpload(benchmark::State& state) {
    NEED_SSH();
    BenchData& d = benchData();
    QString name = d.file;
    for (auto _ : state) {
        vexCom::cl_SFtp s;
        // The ini file carries the host, port, user and password written by BenchData, so it has
        // to be set before Ligacao_Abrir.
        s.setFileini(d.ini);
        if (!s.Ligacao_Abrir() || !s.EnviarFicheiro(name)) state.SkipWithError("SFTP upload failed");
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

// Options common to sftp and scp. Only password login is tried, so a key of the user's cannot
// change what is measured; accept-new stores an unknown host key without asking but still refuses
// a changed one, in a file apart from the user's own.
QStringList sshOptions(const QString& portFlag) {
    BenchData& d = benchData();
    return {portFlag, QString::number(d.sshPort), QStringLiteral("-o"), QStringLiteral("BatchMode=no"), QStringLiteral("-o"),
            QStringLiteral("StrictHostKeyChecking=accept-new"), QStringLiteral("-o"),
            QStringLiteral("UserKnownHostsFile=") + d.dir.filePath(QStringLiteral("tools_known_hosts")), QStringLiteral("-o"),
            QStringLiteral("PreferredAuthentications=password"), QStringLiteral("-q")};
}

QProcessEnvironment askpassEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SSH_ASKPASS"), benchData().askpass);
    // With "force", ssh calls the askpass program even when a terminal is present or no display is
    // set.
    env.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    return env;
}

void BM_SftpPut(benchmark::State& state) {
    NEED_SSH();
    BenchData& d = benchData();
    // sftp's -b turns batch mode on, which would rule out password login. ssh keeps the first
    // value it gets for an option, so BatchMode=no from sshOptions must stand before -b.
    const QStringList args = sshOptions(QStringLiteral("-P")) + QStringList{QStringLiteral("-b"), d.batch, d.sshUser + "@127.0.0.1"};
    for (auto _ : state) runTool(state, QStringLiteral("sftp"), args, askpassEnvironment());
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_ScpPut(benchmark::State& state) {
    NEED_SSH();
    BenchData& d = benchData();
    // The colon makes the target remote; without it scp would copy to a local file of that name.
    const QStringList args = sshOptions(QStringLiteral("-P")) + QStringList{d.file, d.sshUser + "@127.0.0.1:scp.bin"};
    for (auto _ : state) runTool(state, QStringLiteral("scp"), args, askpassEnvironment());
    state.SetBytesProcessed(state.iterations() * kBytes);
}

// All benchmarks are registered through this one function, so both sides of a pair run under the
// same settings.
void compare(benchmark::internal::Benchmark* b) { BenchCompare::compared(b, 3); }

BENCHMARK(BM_SimpleFTPPutFile)->Apply(compare);
BENCHMARK(BM_SimpleFTPGetFile)->Apply(compare);
BENCHMARK(BM_FTPUploadFile)->Apply(compare);
BENCHMARK(BM_FTPDownloadFile)->Apply(compare);
BENCHMARK(BM_CurlUpload)->Apply(compare);
BENCHMARK(BM_CurlDownload)->Apply(compare);
BENCHMARK(BM_SFtpUpload)->Apply(compare);
BENCHMARK(BM_SftpPut)->Apply(compare);
BENCHMARK(BM_ScpPut)->Apply(compare);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchCompare::initialize(&argc, argv);
    // Makes the 50 MB file and stores the settings before any benchmark starts.
    benchData();
    // Each entry names our benchmark, the tool's, the goal for their ratio and a label. The names
    // must match the registered functions. With a goal of 1.1, a curl upload of 1.00 s allows cFTP
    // 1.10 s; the chunked transfers are allowed 2.00 s.
    BenchCompare::Reporter reporter(
        {{"BM_SimpleFTPPutFile", "BM_CurlUpload", 1.1, "cFTP whole-file up / curl -T"},
         {"BM_SimpleFTPGetFile", "BM_CurlDownload", 1.1, "cFTP whole-file down / curl -o"},
         {"BM_FTPUploadFile", "BM_CurlUpload", 2.0, "cFTP 255-byte chunks up / curl -T"},
         {"BM_FTPDownloadFile", "BM_CurlDownload", 2.0, "cFTP 255-byte chunks down / curl -o"},
         {"BM_SFtpUpload", "BM_SftpPut", 1.1, "cl_SFtp upload / sftp put"},
         {"BM_SFtpUpload", "BM_ScpPut", 1.1, "cl_SFtp upload / scp"}},
        "the command-line tools on the same peers and 50 MB file: curl (FTP), OpenSSH sftp -b and scp (SFTP)");
    const int rc = BenchCompare::runAll(reporter);
    return rc;
}
