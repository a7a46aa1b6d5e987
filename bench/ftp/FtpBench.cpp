// The FTP engine and the SFTP class against bare tools on the same 50 MB file, in the same run:
//   FTPUploadFile / FTPDownloadFile  cFTP (255-byte chunks, progress and event processing after
//                  each) against curl (-T and -o) on the FTP peer (scripts/peers/ftp.sh,
//                  VELTRIX_FTP_* set), passive binary, the login in a private netrc file;
//   SFtpUpload     cl_SFtp's EnviarFicheiro on an open session against a bare libssh session
//                  writing the file with sftp_write in 32 KB pieces, on the SSH peer
//                  (scripts/peers/sshd.sh, root, VELTRIX_SSHD_* set).
// Wall time; the ratios are printed at the end (BenchCompare::Reporter).
#include "AtomicFile.h"
#include "BenchCompare.h"
#include "Parametros.h"
#include "SftpClient.h"
#include "WinInet.h"
#include "cFTP.h"
#include "cl_SFtp.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <cstdio>

namespace {

constexpr qint64 kBytes = 50LL * 1024 * 1024;

struct BenchData {
    QTemporaryDir dir;
    QString file, netrc, ini;
    quint16 ftpPort = quint16(qEnvironmentVariableIntValue("VELTRIX_FTP_PORT"));
    QString ftpUser = qEnvironmentVariable("VELTRIX_FTP_USER"), ftpPassword = qEnvironmentVariable("VELTRIX_FTP_PASSWORD");
    int sshPort = qEnvironmentVariableIntValue("VELTRIX_SSHD_PORT");
    QString sshUser = qEnvironmentVariable("VELTRIX_SSHD_USER"), sshPassword = qEnvironmentVariable("VELTRIX_SSHD_PASSWORD");

    BenchData() {
        QByteArray bytes(kBytes, Qt::Uninitialized);
        QRandomGenerator rng(20261217);
        rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        file = dir.filePath(QStringLiteral("fifty.bin"));
        VBA::writeFileAtomically(file, bytes);
        netrc = dir.filePath(QStringLiteral("netrc"));
        VBA::writeFileAtomically(netrc, ("machine 127.0.0.1 login " + ftpUser + " password " + ftpPassword + "\n").toUtf8(),
                                 nullptr, 0600);
        ini = dir.filePath(QStringLiteral("vex.ini"));
        if (sshPort) {
            Net::SftpClient::setKnownHostsFile(dir.filePath(QStringLiteral("known_hosts")));
            vexCom::Parametros::GravarServidorSFTP(ini, QStringLiteral("127.0.0.1"));
            vexCom::Parametros::GravarPortaSFTP(ini, QString::number(sshPort));
            vexCom::Parametros::GravarUserNameSFTP(ini, sshUser);
            vexCom::Parametros::GravarPasswordSFTP(ini, sshPassword);
        }
        WinInet::testing::setDefaultFtpPort(ftpPort);
    }
};

BenchData& benchData() {
    static BenchData d;
    return d;
}

bool openEngine(vexCom::cFTP& ftp) {
    BenchData& d = benchData();
    ftp.SetModePassive();
    ftp.SetTransferBinary();
    return ftp.OpenConnection(QStringLiteral("127.0.0.1"), d.ftpUser, d.ftpPassword);
}

void runCurl(benchmark::State& state, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--netrc-file"),
                                                benchData().netrc} + args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("curl failed");
}

QString ftpUrl(const QString& name) {
    return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(benchData().ftpPort).arg(name);
}

void BM_FTPUploadFile(benchmark::State& state) {
    if (!benchData().ftpPort) return state.SkipWithError("VELTRIX_FTP_PORT is not set (scripts/peers/ftp.sh)");
    vexCom::cFTP ftp;
    if (!openEngine(ftp)) return state.SkipWithError("no FTP connection");
    for (auto _ : state)
        if (!ftp.FTPUploadFile(benchData().file, QStringLiteral("ours.bin"))) state.SkipWithError("upload failed");
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_CurlUpload(benchmark::State& state) {
    if (!benchData().ftpPort) return state.SkipWithError("VELTRIX_FTP_PORT is not set (scripts/peers/ftp.sh)");
    for (auto _ : state) runCurl(state, {QStringLiteral("-T"), benchData().file, ftpUrl(QStringLiteral("curl.bin"))});
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_FTPDownloadFile(benchmark::State& state) {
    if (!benchData().ftpPort) return state.SkipWithError("VELTRIX_FTP_PORT is not set (scripts/peers/ftp.sh)");
    vexCom::cFTP ftp;
    if (!openEngine(ftp) || !ftp.FTPUploadFile(benchData().file, QStringLiteral("source.bin")))
        return state.SkipWithError("no FTP connection");
    const QString target = benchData().dir.filePath(QStringLiteral("ours.down"));
    for (auto _ : state)
        if (!ftp.FTPDownloadFile(target, QStringLiteral("source.bin"))) state.SkipWithError("download failed");
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_CurlDownload(benchmark::State& state) {
    if (!benchData().ftpPort) return state.SkipWithError("VELTRIX_FTP_PORT is not set (scripts/peers/ftp.sh)");
    const QString target = benchData().dir.filePath(QStringLiteral("curl.down"));
    for (auto _ : state) runCurl(state, {QStringLiteral("-o"), target, ftpUrl(QStringLiteral("source.bin"))});
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_SFtpUpload(benchmark::State& state) {
    BenchData& d = benchData();
    if (!d.sshPort) return state.SkipWithError("VELTRIX_SSHD_PORT is not set (scripts/peers/sshd.sh, root)");
    vexCom::cl_SFtp s;
    s.setFileini(d.ini);
    if (!s.Ligacao_Abrir()) return state.SkipWithError("no SFTP session");
    QString name = d.file;
    for (auto _ : state)
        if (!s.EnviarFicheiro(name)) state.SkipWithError("upload failed");
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_LibsshWriteLoop(benchmark::State& state) {
    BenchData& d = benchData();
    if (!d.sshPort) return state.SkipWithError("VELTRIX_SSHD_PORT is not set (scripts/peers/sshd.sh, root)");
    ssh_session ssh = ssh_new();
    const bool no = false;
    unsigned port = unsigned(d.sshPort);
    const QByteArray user = d.sshUser.toUtf8(), password = d.sshPassword.toUtf8();
    ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(ssh, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(ssh, SSH_OPTIONS_PORT, &port);
    ssh_options_set(ssh, SSH_OPTIONS_USER, user.constData());
    sftp_session sftp = nullptr;
    if (ssh_connect(ssh) != SSH_OK || ssh_userauth_password(ssh, nullptr, password.constData()) != SSH_AUTH_SUCCESS ||
        !(sftp = sftp_new(ssh)) || sftp_init(sftp) != SSH_OK) {
        state.SkipWithError("no bare SFTP session");
    } else {
        QByteArray buffer(32 * 1024, Qt::Uninitialized);
        for (auto _ : state) {
            QFile in(d.file);
            in.open(QIODevice::ReadOnly);
            sftp_file f = sftp_open(sftp, "bare.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (!f) {
                state.SkipWithError("open failed");
                break;
            }
            qint64 n;
            while ((n = in.read(buffer.data(), buffer.size())) > 0)
                if (sftp_write(f, buffer.constData(), size_t(n)) != n) state.SkipWithError("write failed");
            sftp_close(f);
        }
    }
    if (sftp) sftp_free(sftp);
    ssh_disconnect(ssh);
    ssh_free(ssh);
    state.SetBytesProcessed(state.iterations() * kBytes);
}

BENCHMARK(BM_FTPUploadFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FTPDownloadFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SFtpUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LibsshWriteLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchData();
    BenchCompare::Reporter reporter({{"BM_FTPUploadFile", "BM_CurlUpload", 0, "cFTP upload / curl -T, 50 MB"},
                                     {"BM_FTPDownloadFile", "BM_CurlDownload", 0, "cFTP download / curl -o, 50 MB"},
                                     {"BM_SFtpUpload", "BM_LibsshWriteLoop", 0, "cl_SFtp upload / sftp_write, 50 MB"}},
                                    "curl on the same FTP peer and file; a bare libssh sftp_write loop (32 KB)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
