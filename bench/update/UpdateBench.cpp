// frmUpdate downloading 100 MB from a loopback HTTP server (the tests' fixture, in a thread of
// its own) against curl -o, the tool a user would compare it with, and a bare QTcpSocket that
// sends the same request and writes the body to a file as it arrives. All read the same reply in
// the same run; the ratios of their times are printed.
#include "BenchCompare.h"
#include "HttpFixture.h"
#include "Locale.h"
#include "ScriptedServices.h"
#include "frmUpdate.h"
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <atomic>
#include <cstdio>

namespace {

// 104,857,600 bytes. The server builds its reply from this and the bare socket stops reading at
// it, so both sides must use the same constant.
constexpr qint64 kBytes = 100LL * 1024 * 1024;

// The fixture runs in its own thread, so the bare side may block on its socket.
class ServerThread : public QThread {
public:
    // Stays 0 until the fixture is ready; written by the server thread and polled by the thread
    // that started it.
    std::atomic<int> port{0};
    // The fixture is a local of run, so it is created, served and destroyed in this thread. The
    // route is set before the port is published: whoever sees a port other than 0 can already
    // request the file.
    void run() override {
        UpdateTest::HttpFixture http;
        http.routes["/setup.exe"] = UpdateTest::Reply::ok(QByteArray(kBytes, 'v'));
        port = http.serverPort();
        exec();
    }
};

// The first call starts the thread and waits until it has a port; later calls return the same
// thread. The object is never deleted, so main has to stop it.
ServerThread& server() {
    static ServerThread* t = [] {
        auto* s = new ServerThread;
        s->start();
        while (s->port == 0) QThread::msleep(10);
        return s;
    }();
    return *t;
}

// Shared by the three downloads, each under its own file name, and removed with its contents when
// the static is destroyed at exit.
QTemporaryDir& folder() {
    static QTemporaryDir d;
    return d;
}

QString address() { return QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(server().port.load()); }

void BM_FrmUpdate(benchmark::State& state) {
    for (auto _ : state) {
        vex_Update::frmUpdate f;
        f.FicheiroATrazer = address();
        f.FicheiroDestino = folder().filePath("setup.exe");
        QEventLoop wait;
        // Connected before Iniciar, so a signal sent during that call is not missed.
        QObject::connect(&f, &vex_Update::frmUpdate::Terminado, &wait, &QEventLoop::quit);
        f.Iniciar();
        // A quit that comes before exec has no effect, so entering the loop after the download has
        // already ended would wait for a signal that is past.
        if (!f.DownloadTerminado) wait.exec();
        // A download that broke off early would look fast, so it is reported as an error instead
        // of a time.
        if (!f.Completo()) return state.SkipWithError("the download did not complete");
    }
}

void BM_BareSocket(benchmark::State& state) {
    for (auto _ : state) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), quint16(server().port.load()));
        if (!s.waitForConnected(10000)) return state.SkipWithError("no connection");
        s.write("GET " + address().toLatin1() + " HTTP/1.0\r\nAccept: *.*, */*\r\nUser-Agent: bench\r\nReferer: 127.0.0.1\r\n\r\n");
        QFile out(folder().filePath("bare.bin"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return state.SkipWithError("no file");
        QByteArray head;
        bool inBody = false;
        qint64 body = 0;
        // Reading stops at the expected size without waiting for the server to close. A disconnect
        // or 30 seconds of silence also ends the loop, and the size check below then rejects the
        // short body.
        while (body < kBytes && s.waitForReadyRead(30000)) {
            QByteArray data = s.readAll();
            // The header may arrive in pieces, so reads are gathered until the blank line turns
            // up. What follows its four bytes is already body: with the blank line at index 76,
            // the body starts at 80. Later reads go straight to the file.
            if (!inBody) {
                head += data;
                const qsizetype end = head.indexOf("\r\n\r\n");
                if (end < 0) continue;
                data = head.mid(end + 4);
                inBody = true;
            }
            out.write(data);
            body += data.size();
        }
        // Closed inside the timed loop, so flushing the buffered data counts too.
        out.close();
        if (body != kBytes) return state.SkipWithError("short read");
    }
}

void BM_Curl(benchmark::State& state) {
    for (auto _ : state) {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        // With -f an HTTP error status becomes a failing exit code; -s hides the progress meter
        // while -S keeps the error text that is reported below.
        p.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-f"), QStringLiteral("-o"),
                                         folder().filePath("curl.bin"), address()});
        // False from waitForFinished covers both a curl that could not start and one still running
        // after ten minutes.
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return state.SkipWithError(("curl failed: " + QString::fromLocal8Bit(p.readAllStandardError())).toStdString().c_str());
    }
}

// Wall time is needed because the server thread and the curl process do work that this thread's
// CPU time leaves out. One iteration is a whole 100 MB transfer, repeated three times.
BENCHMARK(BM_FrmUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_BareSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VBA::Locale::set(VBA::LocaleProfile::portuguese());
    Ui::ScriptedServices services;
    BenchCompare::initialize(&argc, argv);
    // Started here so that the first benchmark's time does not include filling the reply and
    // waiting for the port.
    server();
    BenchCompare::Reporter reporter({{"BM_FrmUpdate", "BM_Curl", 1.2, "frmUpdate download / curl -o, 100 MB"},
                                     {"BM_FrmUpdate", "BM_BareSocket", 1.2, "frmUpdate download / QTcpSocket, 100 MB"}},
                                    "curl -o on the same URL; a QTcpSocket sending the same request and writing the body to a file");
    const int rc = BenchCompare::runAll(reporter);
    // quit ends the event loop in run, and wait then lets the fixture be destroyed in its own
    // thread before main returns.
    server().quit();
    server().wait();
    return rc;
}
