// Mail senders against msmtp, the command-line SMTP client a user would compare them with, on the
// same data, in the same run, to the SMTP peer (scripts/peers/smtp.sh; VELTRIX_SMTP_PORT set),
// every side one connection and one message with a 10 MB attachment:
//   Send        clsSendMail's Send: MAIL FROM, RCPT TO, DATA, the headers, the Base64 attachment
//               in 11400-byte blocks with the client's pacing, ".", QUIT;
//   SendEmail   the mail manager behind cl_SMTP and the SMTP sender: the message composed, then
//               sent in 64 KB writes;
//   Msmtp       msmtp (no login, no TLS, a private configuration file) reading the same message,
//               composed and encoded by Python's email package, from a file on its standard input.
// The attachment is made by head -c from /dev/urandom.
// Wall time; the ratios and goals are printed at the end (BenchCompare::Reporter).
#include "AtomicFile.h"
#include "BenchCompare.h"
#include "BenchFiles.h"
#include "MailManager.h"
#include "clsSendMail.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A message with a text part and the attachment in Base64, CR LF line ends: argv[1] the
// attachment, argv[2] the message file.
const char* kCompose = R"PY(
import sys, email.policy
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
m = MIMEMultipart()
m["From"] = "<bench@veltrix.test>"
m["To"] = "<rui@veltrix.test>"
m["Subject"] = "bench"
m.attach(MIMEText("texto"))
m.attach(MIMEApplication(open(sys.argv[1], "rb").read(), Name="anexo.bin"))
open(sys.argv[2], "wb").write(m.as_bytes(policy=email.policy.SMTP))
)PY";

struct Data {
    QTemporaryDir dir;
    QString file, message, config;
    quint16 port = quint16(qEnvironmentVariableIntValue("VELTRIX_SMTP_PORT"));

    Data() {
        file = dir.filePath(QStringLiteral("anexo.bin"));
        message = dir.filePath(QStringLiteral("message.eml"));
        // The message msmtp sends is composed by Python's email package, as a mail program would.
        if (!BenchFiles::randomFile(file, 10 * 1024 * 1024) ||
            !BenchFiles::run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kCompose), file, message}))
            std::abort();
        config = dir.filePath(QStringLiteral("msmtprc"));
        VBA::writeFileAtomically(config, "defaults\nauth off\ntls off\n", nullptr, 0600);
    }
};

Data& data() {
    static Data d;
    return d;
}

#define NEED_SMTP() \
    if (!data().port) return state.SkipWithError("VELTRIX_SMTP_PORT is not set (scripts/peers/smtp.sh)")

void BM_Send(benchmark::State& state) {
    NEED_SMTP();
    Data& d = data();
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

void BM_SendEmail(benchmark::State& state) {
    NEED_SMTP();
    Data& d = data();
    for (auto _ : state) {
        Mail::MailManager manager;
        manager.setSmtpHost(QStringLiteral("127.0.0.1"));
        manager.setSmtpPort(d.port);
        Mail::EmailMessage email;
        email.setFrom(QStringLiteral("bench@veltrix.test"));
        email.AddTo(QString(), QStringLiteral("rui@veltrix.test"));
        email.setSubject(QStringLiteral("bench"));
        email.setBody(QStringLiteral("texto"));
        email.AddFileAttachment(d.file);
        const int sent = manager.SendEmail(&email);
        manager.CloseSmtpConnection();
        if (sent != 1) state.SkipWithError(manager.LastErrorText().toStdString().c_str());
    }
}

void BM_Msmtp(benchmark::State& state) {
    NEED_SMTP();
    Data& d = data();
    for (auto _ : state) {
        QProcess p;
        p.setStandardInputFile(d.message);
        p.start(QStringLiteral("msmtp"), {QStringLiteral("-C"), d.config, QStringLiteral("--host=127.0.0.1"),
                                          QStringLiteral("--port=") + QString::number(d.port),
                                          QStringLiteral("--from=bench@veltrix.test"), QStringLiteral("rui@veltrix.test")});
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            state.SkipWithError(("msmtp failed: " + QString::fromLocal8Bit(p.readAllStandardError())).toStdString().c_str());
    }
}

void compare(benchmark::internal::Benchmark* b) { BenchCompare::compared(b); }

BENCHMARK(BM_Send)->Apply(compare);
BENCHMARK(BM_SendEmail)->Apply(compare);
BENCHMARK(BM_Msmtp)->Apply(compare);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchCompare::initialize(&argc, argv);
    data();
    BenchCompare::Reporter reporter({{"BM_Send", "BM_Msmtp", 1.5, "clsSendMail Send / msmtp, 10 MB"},
                                     {"BM_SendEmail", "BM_Msmtp", 1.2, "MailManager SendEmail / msmtp, 10 MB"}},
                                    "msmtp (no login, no TLS) sending the same message, composed and encoded by Python's email package, to the same peer");
    const int rc = BenchCompare::runAll(reporter);
    return rc;
}
