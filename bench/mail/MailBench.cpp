// clsSendMail against a bare QTcpSocket, on the same data, in the same run, to the SMTP peer
// (scripts/peers/smtp.sh; VELTRIX_SMTP_PORT must be set):
//   Send       a message with a 10 MB attachment: MAIL FROM, RCPT TO, DATA, the headers, the
//              Base64 attachment in 11400-byte blocks with the pacing of the client, ".", QUIT;
//   BareSocket one connection doing HELO, MAIL FROM, RCPT TO, DATA, then the whole message as
//              clsSendMail encodes it, written at once, ".", QUIT.
// Both sides use wall time; the ratio Send / BareSocket is printed at the end (goal: within 1.5).
#include "MailText.h"
#include "clsSendMail.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

struct Data {
    QTemporaryDir dir;
    QString file;
    QByteArray message;   // the bare side's DATA content
    quint16 port = quint16(qEnvironmentVariableIntValue("VELTRIX_SMTP_PORT"));

    Data() {
        QByteArray bytes(10 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(20261217).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        file = dir.filePath(QStringLiteral("anexo.bin"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        message = "From: <bench@veltrix.test>\r\nTo: <rui@veltrix.test>\r\nSubject: bench\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/mixed;\r\n\tboundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\ntexto\r\n\r\n--b\r\n"
                  "Content-Type: application/octet-stream;\r\n\tname=\"anexo.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        message += Mail::encodeBase64Lines(bytes);
        message += "\r\n--b--\r\n.\r\n";
    }
};

Data& data() {
    static Data d;
    return d;
}

void BM_Send(benchmark::State& state) {
    Data& d = data();
    if (!d.port) return state.SkipWithError("VELTRIX_SMTP_PORT is not set (scripts/peers/smtp.sh)");
    for (auto _ : state) {
        vexCom::clsSendMail m;
        bool ok = false;
        QObject::connect(&m, &vexCom::clsSendMail::SendSuccesful, [&] { ok = true; });
        m.setSMTPHost(QStringLiteral("127.0.0.1"));
        m.setSMTPPort(d.port);
        m.setFrom(QStringLiteral("bench@veltrix.test"));
        m.setRecipient(QStringLiteral("rui@veltrix.test"));
        m.setSubject(QStringLiteral("bench"));
        m.setMessage(QStringLiteral("texto"));
        m.setAttachment(d.file);
        m.Send();
        if (!ok) state.SkipWithError("Send failed");
    }
}

QByteArray reply(QTcpSocket& s) {
    QByteArray all;
    while (s.waitForReadyRead(30000)) {
        all += s.readAll();
        const qsizetype start = all.lastIndexOf('\n', all.size() - 2) + 1;
        if (all.endsWith("\r\n") && all.size() - start >= 4 && all[start + 3] == ' ') break;
    }
    return all;
}

void BM_BareSocket(benchmark::State& state) {
    Data& d = data();
    if (!d.port) return state.SkipWithError("VELTRIX_SMTP_PORT is not set (scripts/peers/smtp.sh)");
    for (auto _ : state) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), d.port);
        if (!s.waitForConnected(10000)) return state.SkipWithError("no connection");
        reply(s);
        for (const char* c : {"HELO veltrix.test\r\n", "MAIL FROM: <bench@veltrix.test>\r\n", "RCPT TO: <rui@veltrix.test>\r\n", "DATA\r\n"}) {
            s.write(c);
            reply(s);
        }
        s.write(d.message);
        if (!reply(s).startsWith("250")) state.SkipWithError("message refused");
        s.write("QUIT\r\n");
        reply(s);
    }
}

BENCHMARK(BM_Send)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BareSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                std::string name = r.benchmark_name();
                times[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (times.count("BM_Send") && times.count("BM_BareSocket"))
            std::printf("BM_Send / BM_BareSocket: %.2f (goal: within 1.5)\n", times["BM_Send"] / times["BM_BareSocket"]);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
