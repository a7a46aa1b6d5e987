// Mail through the mail client: the class's steps and boxes over the scripted Simple MAPI double,
// and the default service over a recording stand-in program and over msmtp set up for the SMTP
// test server (smtp.sh).
#include "MailSettings.h"
#include "ScriptedServices.h"
#include "SendmailMapi.h"
#include "SimpleMapi.h"
#include "SmtpPeer.h"
#include "TestSupport.h"
#include "UserRegistry.h"
#include "cl_enviarMail.h"
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using vex_MapiMail::cl_enviarMail;
namespace Mapi = Ui::Mapi;

namespace {

// Gives each test its own temporary folder, with the registry file inside it, and puts scripted
// doubles in place of the message box and the mail client. The doubles are shared pointers, so a
// test can queue answers in them and read back what the class under test passed on.
class EnviarMail : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<Ui::ScriptedMessageBox> msg = std::make_shared<Ui::ScriptedMessageBox>();
    std::shared_ptr<Ui::ScriptedSimpleMapi> mapi = std::make_shared<Ui::ScriptedSimpleMapi>();
    std::shared_ptr<Ui::MessageBoxService> previousBox;
    std::shared_ptr<Ui::SimpleMapiService> previousMapi;

    void SetUp() override {
        Win32::RegistryKey::setFile(dir.filePath("hkcu.ini"));
        // install hands back the service it replaces, which is kept so that TearDown can put it
        // back for the tests that follow.
        previousBox = Ui::Services::install(msg);
        previousMapi = Ui::SimpleMapi::install(mapi);
    }
    // Runs before the members are destroyed, so the registry stops using its file while the
    // temporary folder still exists.
    void TearDown() override {
        Ui::SimpleMapi::install(previousMapi);
        Ui::Services::install(previousBox);
        Win32::RegistryKey::setFile({});
    }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The QFile closes as it goes out of scope, so the bytes are flushed before a caller runs
        // or reads the file at this path.
        return path;
    }
    // An executable script in the test folder.
    QString script(const QString& name, const QByteArray& text) {
        const QString path = write(name, text);
        // Replaces the permissions as a whole: only the owner may read, write and run it. Without
        // the execute right the script could not be started as the mail program.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

} // namespace

// Walks one object through no session, an open one, a closed one and a refused logon, checking the
// code of each step and whether the call reached the double.
TEST_F(EnviarMail, StepsAnswerTheirCodes) {
    cl_enviarMail m;
    QStringList none;
    EXPECT_EQ(m.Compose(), Mapi::MAPI_E_INVALID_SESSION);
    EXPECT_EQ(m.Send(0), Mapi::MAPI_E_INVALID_SESSION);
    EXPECT_EQ(m.Logoff(0), 0) << "nothing to log off";
    EXPECT_TRUE(mapi->loggedOff.isEmpty());
    EXPECT_EQ(m.Logon(77), 0);
    EXPECT_EQ(mapi->logonFlags, QList<long>{Mapi::MAPI_LOGON_UI});
    EXPECT_EQ(m.Logon(77), Mapi::MAPI_E_TOO_MANY_SESSIONS);
    EXPECT_EQ(mapi->logons, 1) << "the second logon does not reach the mail client";
    EXPECT_EQ(m.Compose(), 0);
    EXPECT_EQ(m.Logoff(0), 0);
    // The double gave out handle 1, and exactly that handle must come back, once; the earlier
    // Logoff without a session added nothing to the list.
    EXPECT_EQ(mapi->loggedOff, QList<long>{1});
    EXPECT_EQ(m.Send(0), Mapi::MAPI_E_INVALID_SESSION);

    // A queued answer is used up by the next logon. The refusal must leave the handle at 0, or
    // later steps would take the session for open.
    mapi->logonAnswers.push_back(Mapi::MAPI_USER_ABORT);
    EXPECT_EQ(m.Logon(0), Mapi::MAPI_USER_ABORT);
    EXPECT_EQ(m.session(), 0);
}

TEST_F(EnviarMail, RecipientsAttachmentsAndBlanksAsHandedOver) {
    cl_enviarMail m;
    ASSERT_EQ(m.Logon(0), 0);
    ASSERT_EQ(m.Compose(), 0);
    // The empty and the blank-led addresses are there on purpose: AddRecipients neither filters
    // nor trims, and only EnviarMail looks at a list's first element.
    QStringList to{"rui@veltrix.test", "", " eva@veltrix.test"}, cc{"cc@veltrix.test"};
    m.AddRecipients(cl_enviarMail::rtTo, to);
    m.AddRecipients(cl_enviarMail::rtcc, cc);
    m.setMessageText("Olá!");
    // One path with each kind of separator, so that both are cut down to their file name.
    QStringList files{"/tmp/a/relatorio.pdf", "C:\\dados\\nota.txt"};
    m.InsertAttachments(files);
    m.AppendToMessageText("fim");
    ASSERT_EQ(m.Send(9), 0);
    ASSERT_EQ(mapi->sent.size(), 1);
    const auto& s = mapi->sent[0];
    EXPECT_EQ(s.uiParam, 9);
    EXPECT_EQ(s.flags, 0) << "no compose window";
    // Three To entries plus one CC. The second AddRecipients call has to append behind the first;
    // the blank slot left by Compose must not be counted.
    EXPECT_EQ(s.message.RecipCount, 4);
    ASSERT_EQ(s.recips.size(), 4);
    struct Expected { long cls; const char* name; const char* address; };
    const Expected expected[] = {{1, "rui@veltrix.test", "SMTP:rui@veltrix.test"}, {1, "", "SMTP:"},
                                 {1, " eva@veltrix.test", "SMTP: eva@veltrix.test"}, {2, "cc@veltrix.test", "SMTP:cc@veltrix.test"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.recips[i].RecipClass, expected[i].cls) << i;
        EXPECT_EQ(s.recips[i].Name, expected[i].name) << i;
        EXPECT_EQ(s.recips[i].Address, expected[i].address) << i;
    }
    // The body of 4 characters gets its blanks at indexes 4 and 5, and "fim" follows them, so text
    // appended later does not move the attachment positions.
    EXPECT_EQ(s.message.NoteText, "Olá!  fim") << "a blank for each attachment";
    EXPECT_EQ(s.message.FileCount, 2);
    ASSERT_EQ(s.files.size(), 2);
    EXPECT_EQ(s.files[0].Position, 4);
    EXPECT_EQ(s.files[1].Position, 5);
    EXPECT_EQ(s.files[0].PathName, "/tmp/a/relatorio.pdf");
    EXPECT_EQ(s.files[0].FileName, "relatorio.pdf");
    EXPECT_EQ(s.files[1].FileName, "nota.txt");
    EXPECT_EQ(to, (QStringList{"rui@veltrix.test", "", " eva@veltrix.test"})) << "the lists are not changed";
}

// Sends several messages through one object, then forces a refused send and a refused logon, and
// checks the box shown for each result.
TEST_F(EnviarMail, EnviarMailTakesListsByTheirFirstElementAndShowsItsBoxes) {
    struct Case {
        const char* what;
        QStringList para, cc, bcc, ficheiros;
        long recipients, files;
    };
    const Case cases[] = {
        {"all lists", {"a@veltrix.test", "  "}, {"c@veltrix.test"}, {"b@veltrix.test"}, {"/x/um.txt", "/x/dois.txt"}, 4, 2},
        {"blank first CC", {"a@veltrix.test"}, {"  ", "c@veltrix.test"}, {}, {}, 1, 0},
        {"empty lists", {"a@veltrix.test"}, {}, {}, {""}, 1, 0},
    };
    cl_enviarMail m;
    for (const Case& c : cases) {
        // EnviarMail takes its lists by non-const reference, so the constant case data has to be
        // copied into variables first.
        QStringList para = c.para, cc = c.cc, bcc = c.bcc, ficheiros = c.ficheiros;
        EXPECT_TRUE(m.EnviarMail(para, cc, bcc, "Assunto", "12345", ficheiros, 3)) << c.what;
        const auto& s = mapi->sent.last();
        EXPECT_EQ(s.message.RecipCount, c.recipients) << c.what;
        EXPECT_EQ(s.message.FileCount, c.files) << c.what;
        EXPECT_EQ(s.message.Subject, "Assunto");
        // The body "12345" grows by one blank for each file: 7 characters with two files, 5 with
        // none. This also shows that nothing is left over from the message before.
        EXPECT_EQ(s.message.NoteText.size(), 5 + c.files) << c.what;
    }
    EXPECT_EQ(mapi->logons, 1) << "the open session is used again";
    ASSERT_EQ(msg->asked.size(), 3);
    EXPECT_EQ(msg->asked[0].prompt, "Mensagem enviada com sucesso !");
    EXPECT_EQ(msg->asked[0].title, "Envio de e-mail");
    EXPECT_EQ(msg->asked[0].style, Ui::vbInformation);

    // The service's answer 1 for this send has to turn up as the number at the end of the error
    // box.
    mapi->sendAnswers.push_back(Mapi::MAPI_USER_ABORT);
    QStringList para{"a@veltrix.test"}, none;
    EXPECT_FALSE(m.EnviarMail(para, none, none, "x", "x", none, 0));
    EXPECT_EQ(msg->asked.last().prompt, "Mensagem não foi enviada !\r\n Erro 1");
    EXPECT_EQ(msg->asked.last().style, Ui::vbCritical);

    // A new object is needed here: the first one still holds its session and would not call the
    // logon again.
    cl_enviarMail other;
    mapi->logonAnswers.push_back(Mapi::MAPI_E_FAILURE);
    EXPECT_FALSE(other.EnviarMail(para, none, none, "x", "x", none, 0));
    EXPECT_EQ(msg->asked.last().prompt, "Problemas na ligação ao programa de e_mail.\r\nNão foi possivel enviar o e-mail !");
    EXPECT_EQ(msg->asked.last().title, "Envio de e-mail");
    EXPECT_EQ(msg->asked.last().style, Ui::vbCritical);
}

// The inner block ends the object's life before the check, so the logoff can only come from its
// destructor.
TEST_F(EnviarMail, TheEndOfTheObjectLogsOff) {
    {
        cl_enviarMail m;
        ASSERT_EQ(m.Logon(0), 0);
    }
    EXPECT_EQ(mapi->loggedOff, QList<long>{1});
}

// Runs the real default service against a shell script that records how it was called, then checks
// the codes for refused messages and for programs that fail or are missing.
TEST_F(EnviarMail, TheDefaultServiceHandsTheMessageToTheProgramAsArguments) {
    Ui::SimpleMapi::install(nullptr);   // the default service
    const QString record = dir.filePath("chamada");
    // The script writes its arguments, one on each line, to the .args file and its standard input
    // to the .msg file. Both "%1" marks are filled with the same base path.
    Mail::setSendmailProgram(script("sendmail", QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.args'\ncat > '%1.msg'\n")
                                                    .arg(record).toUtf8()));
    const QString anexo = write("nota.txt", "linha\r\n");
    cl_enviarMail m;
    QStringList para{"rui@veltrix.test"}, cc{"cc@veltrix.test"}, bcc{"oculto@veltrix.test"}, ficheiros{anexo};
    ASSERT_TRUE(m.EnviarMail(para, cc, bcc, "Orçamento", "Segue.", ficheiros, 0));
    QFile args(record + ".args"), message(record + ".msg");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // No address is on the command line: -t makes a sendmail program take the recipients from the
    // headers, and -oi keeps a line with a single dot from ending the message.
    EXPECT_EQ(args.readAll(), "-t\n-oi\n");
    ASSERT_TRUE(message.open(QIODevice::ReadOnly));
    const QByteArray text = message.readAll();
    EXPECT_TRUE(text.contains("\r\nTo: rui@veltrix.test\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("\r\nCc: cc@veltrix.test\r\n"));
    // With -t the program learns of the hidden recipient from this header alone, so it has to be
    // in the text handed over.
    EXPECT_TRUE(text.contains("\r\nBcc: oculto@veltrix.test\r\n"));
    EXPECT_TRUE(text.contains("filename=\"nota.txt\"")) << text.constData();

    // Refusals come back as codes and run nothing.
    QFile::remove(record + ".args");
    // Each case spoils one thing only, so the code can be traced to it. The last one names a path
    // that exists but is a folder, and gets the same code as a missing file.
    struct Case { const char* what; QStringList para; QString subject; QStringList files; long code; };
    const Case cases[] = {
        {"option-like recipient", {"-oQ/tmp/x"}, "x", {}, Mapi::MAPI_E_INVALID_RECIPS},
        {"line break in a recipient", {"rui@veltrix.test\nBcc: x@veltrix.test"}, "x", {}, Mapi::MAPI_E_INVALID_RECIPS},
        {"blank in a recipient", {"rui @veltrix.test"}, "x", {}, Mapi::MAPI_E_INVALID_RECIPS},
        {"line break in the subject", {"rui@veltrix.test"}, "x\r\nBcc: x@veltrix.test", {}, Mapi::MAPI_E_FAILURE},
        {"missing attachment", {"rui@veltrix.test"}, "x", {dir.filePath("nao-existe.txt")}, Mapi::MAPI_E_ATTACHMENT_NOT_FOUND},
        {"folder as attachment", {"rui@veltrix.test"}, "x", {dir.path()}, Mapi::MAPI_E_ATTACHMENT_NOT_FOUND},
    };
    // The session from the first send is still open, so each case goes straight to the send.
    // EnviarMail returns just a bool; the code can be read only from the box text.
    for (const Case& c : cases) {
        QStringList p = c.para, none, f = c.files;
        EXPECT_FALSE(m.EnviarMail(p, none, none, c.subject, "x", f, 0)) << c.what;
        EXPECT_EQ(msg->asked.last().prompt, "Mensagem não foi enviada !\r\n Erro " + QString::number(c.code)) << c.what;
    }
    // The file recorded by the first send was deleted before the loop, so its absence shows that
    // none of the cases started the program.
    EXPECT_FALSE(QFile::exists(record + ".args"));

    // A program that fails is a failure; a missing one fails the logon.
    Mail::setSendmailProgram(script("falha", "#!/bin/sh\ncat >/dev/null\nexit 75\n"));
    QStringList p{"rui@veltrix.test"}, none;
    EXPECT_FALSE(m.EnviarMail(p, none, none, "x", "x", none, 0));
    // The script's exit status 75 is not passed on; the box shows the general failure code 2.
    EXPECT_EQ(msg->asked.last().prompt, "Mensagem não foi enviada !\r\n Erro 2");
    Mail::setSendmailProgram(dir.filePath("nao-existe"));
    // A fresh object, because the logon is where a missing program is noticed and the other object
    // already has its session.
    cl_enviarMail other;
    EXPECT_EQ(other.Logon(0), Mapi::MAPI_E_FAILURE);
}

// Sends a message with two attachments through the real msmtp to the test server and compares what
// the server kept. It is skipped when the server or msmtp is not available.
TEST_F(EnviarMail, AMessageThroughMsmtpReachesTheServer) {
    if (!SmtpPeer::available()) GTEST_SKIP() << "no SMTP server: VELTRIX_SMTP_PORT is not set";
    const QString msmtp = QStandardPaths::findExecutable("msmtp");
    if (msmtp.isEmpty()) GTEST_SKIP() << "msmtp is not installed";
    Ui::SimpleMapi::install(nullptr);
    // Eight hex digits that go into the sender address and the subject, so this message can be
    // found among others kept by the server.
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    const QString from = "mapi-" + marker + "@veltrix.test";
    // The call with several arguments fills all the marks in one pass, so a percent sign inside a
    // value, such as the password, is not taken for another mark.
    const QString rc = write("msmtprc", QString("account default\nhost 127.0.0.1\nport %1\nfrom %2\n"
                                                "tls on\ntls_starttls on\ntls_trust_file %3\n"
                                                "auth on\nuser %4\npassword %5\n")
                                            .arg(qEnvironmentVariable("VELTRIX_SMTP_TLS_PORT"), from,
                                                 qEnvironmentVariable("VELTRIX_CA_FILE"),
                                                 qEnvironmentVariable("VELTRIX_SMTP_USER"),
                                                 qEnvironmentVariable("VELTRIX_SMTP_PASSWORD"))
                                            .toUtf8());
    // msmtp refuses a configuration file holding a password when users other than its owner have
    // access to it.
    QFile::setPermissions(rc, QFile::ReadOwner | QFile::WriteOwner);
    // The wrapper adds its own configuration option and passes the service's arguments on
    // unchanged. With exec, msmtp takes the shell's place, so its exit status is the one the
    // service sees.
    Mail::setSendmailProgram(script("msmtp-peer", QString("#!/bin/sh\nexec '%1' -C '%2' \"$@\"\n").arg(msmtp, rc).toUtf8()));
    const QString a = write("nota.txt", "linha 1\r\nlinha 2\r\n");
    const QString b = write("tabela.csv", "1;2\r\n");
    cl_enviarMail m;
    QStringList para{"rui@veltrix.test"}, cc{"cc@veltrix.test"}, bcc{"oculto@veltrix.test"}, ficheiros{a, b};
    ASSERT_TRUE(m.EnviarMail(para, cc, bcc, "Pelo cliente " + marker, "Olá", ficheiros, 0)) << msg->asked.last().prompt.toStdString();
    const QJsonObject kept = SmtpPeer::kept(marker);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(SmtpPeer::headers(kept, "to"), QStringList{"rui@veltrix.test"});
    // The hidden recipient must be gone from the delivered headers and still be in the envelope
    // checked at the end.
    EXPECT_TRUE(SmtpPeer::headers(kept, "bcc").isEmpty());
    const QJsonArray parts = kept["parts"].toArray();
    // One text part and two attachments, in the order in which the files were listed.
    ASSERT_EQ(parts.size(), 3);
    // The two blanks at the end are the places of the two attachments.
    EXPECT_EQ(parts[0].toObject()["content"].toString(), "Olá  ");
    EXPECT_EQ(parts[1].toObject()["filename"].toString(), "nota.txt");
    EXPECT_EQ(parts[1].toObject()["content"].toString(), "linha 1\r\nlinha 2\r\n");
    EXPECT_EQ(parts[2].toObject()["filename"].toString(), "tabela.csv");
    EXPECT_EQ(kept["envelope"].toObject()["rcpt_tos"].toArray(),
              QJsonArray({"rui@veltrix.test", "cc@veltrix.test", "oculto@veltrix.test"}));
}
