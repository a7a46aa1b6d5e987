/*
 * Runs the calls that show boxes, open files, choose fonts or colours and play sounds against
 * scripted services, which ScriptedServices puts in place for as long as it lives. A test queues
 * answers, makes the call, then reads back the requests the script recorded. One test puts the
 * real sound service back for a while to see what its player is given. The last tests check the
 * twips conversion and Qt's translations, which need no script.
 */
#include "ScriptedServices.h"
#include "Translations.h"
#include "Twips.h"
#include "VbError.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace Ui;

TEST(Services, ScriptedMessageBoxAnswersInOrderAndRecords) {
    ScriptedServices s;
    s.msg->answer(vbRetry);
    s.msg->answer(vbCancel);
    EXPECT_EQ(MsgBox("Falhou", vbRetryCancel | vbCritical, QStringLiteral("Problemas")), vbRetry);
    EXPECT_EQ(MsgBox("Outra vez", vbRetryCancel), vbCancel);
    EXPECT_EQ(MsgBox("Sem guião", vbYesNo), vbYes);          // out of answers: first button
    // The first button here would be Retry, and a caller that loops while it gets Retry would
    // never end, so the script falls back to Cancel.
    EXPECT_EQ(MsgBox("De novo?", vbRetryCancel), vbCancel);  // ... but never Retry
    ASSERT_EQ(s.msg->asked.size(), 4);
    EXPECT_EQ(s.msg->asked[0].prompt, "Falhou");
    EXPECT_EQ(s.msg->asked[0].style, vbRetryCancel | vbCritical);
    EXPECT_EQ(s.msg->asked[0].title, "Problemas");
    EXPECT_EQ(s.msg->asked[1].title, QCoreApplication::applicationName());   // default title
}

TEST(Services, NestedScriptsRestoreTheOuterOne) {
    ScriptedServices outer;
    {
        // The inner script takes over until its block ends; its destructor gives the calls back to
        // the outer one, which must have recorded only the later box.
        ScriptedServices inner;
        MsgBox("dentro");
        EXPECT_EQ(inner.msg->asked.size(), 1);
    }
    MsgBox("fora");
    EXPECT_EQ(outer.msg->asked.size(), 1);
    EXPECT_EQ(outer.msg->asked[0].prompt, "fora");
}

TEST(Services, ErrorBoxTextAndGuard) {
    ScriptedServices s;
    EXPECT_EQ(ErrorText(11, "Division by zero", "Na função CalculaFormula do cl_Formula"),
              "Erro 11\r\n(Division by zero)\r\nNa função CalculaFormula do cl_Formula");
    // Guard catches the raised error, shows its text with the given place through the message
    // service, and returns false. Type mismatch is number 13, hence the first line of the prompt.
    const bool ok = Guard([] { VBA::Raise(VBA::errTypeMismatch); }, "Na função X do Y");
    EXPECT_FALSE(ok);
    ASSERT_EQ(s.msg->asked.size(), 1);
    EXPECT_EQ(s.msg->asked[0].prompt, "Erro 13\r\n(Type mismatch)\r\nNa função X do Y");
    EXPECT_EQ(s.msg->asked[0].style, vbOKOnly | vbCritical);
    EXPECT_TRUE(Guard([] {}));
}

TEST(Services, DialogsAnswerCancelWhenUnscripted) {
    ScriptedServices s;
    EXPECT_EQ(InputBox("Nome?"), "");
    s.input->answers.push_back(QString("Ana"));
    EXPECT_EQ(InputBox("Nome?", QString("T"), "x"), "Ana");
    // The index is 1 because the unanswered call before it was recorded as well.
    EXPECT_EQ(s.input->asked[1].defaultText, "x");
    FileDialogRequest r;
    r.filter = "Excel (*.xls)|*.xls";
    EXPECT_FALSE(Services::fileDialog().saveFile(r).has_value());
    EXPECT_EQ(s.files->asked[0].filter, r.filter);
    EXPECT_TRUE(Services::shell().open("/tmp/x.htm"));
    EXPECT_EQ(s.shell->opened, QStringList{"/tmp/x.htm"});
}

TEST(Services, FontAndColourDialogsAreScripted) {
    ScriptedServices s;
    EXPECT_FALSE(Services::fontDialog().chooseFont(QFont("Arial", 9)));
    EXPECT_EQ(s.fonts->asked.at(0).family(), "Arial");
    s.colors->answers.push_back(QColor(10, 20, 30));
    EXPECT_EQ(Services::colorDialog().chooseColor(Qt::black), QColor(10, 20, 30));
    // The single queued colour was used up by the call before, so this one counts as cancelled,
    // yet both are recorded.
    EXPECT_FALSE(Services::colorDialog().chooseColor(Qt::black));
    EXPECT_EQ(s.colors->asked.size(), 2);
    Services::sound().play("a b.wav");
    EXPECT_EQ(s.sound->played, QStringList{"a b.wav"});
}

// The real sound service, with a stand-in player first on the PATH that writes its arguments
// one a line: the name reaches the player as one argument, untouched by any shell.
TEST(Services, SoundFileIsOneArgumentOfThePlayer) {
    QTemporaryDir dir;
    const QString log = dir.filePath("args.txt");
    {
        QFile player(dir.filePath("paplay"));
        ASSERT_TRUE(player.open(QIODevice::WriteOnly));
        player.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.toUtf8() + "'; done\n");
        // Closing writes out the script and releases the file; Linux will not execute a file that
        // is still open for writing.
        player.close();
        player.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A shell would split this name at the space, end the command at the semicolon and run what
    // follows. As one argument it gives exactly one line in the log.
    const QString sound = dir.filePath("a b; touch x $(id).wav");
    {
        // The file may be empty but has to exist, because play does nothing for a missing file.
        QFile f(sound);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8() + ":" + oldPath);
    // Installing a null pointer brings back the real service and returns the scripted one, which
    // has to be installed again before the script object goes away.
    const auto scripted = Services::install(std::shared_ptr<SoundService>());   // the real one
    Services::sound().play(sound);
    Services::sound().play("");                       // nothing
    Services::sound().play(dir.filePath("none.wav")); // nothing: no such file
    Services::sound().play(dir.path());               // nothing: a folder
    Services::install(scripted);
    qputenv("PATH", oldPath);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The log is read without waiting, so the player must be done when play returns. A single line
    // also shows that the three later calls added nothing.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), sound + "\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("x")));
}

TEST(Twips, ConversionIsFifteenPerPixel) {
    EXPECT_EQ(twipsToPx(1440), 96);
    // Rounding is to the nearest pixel: 7 / 15 is 0.47 and gives 0, 8 / 15 is 0.53 and gives 1.
    EXPECT_EQ(twipsToPx(7), 0);
    EXPECT_EQ(twipsToPx(8), 1);
    EXPECT_EQ(pxToTwips(10), 150);
}

// Qt's dialogs speak the user's language once the program installs Qt's translations.
TEST(Translations, QtDialogsFollowTheLocale) {
    struct Case { const char* locale; bool installed; const char* print; };
    const Case cases[] = {
        {"pt_PT", true, "Imprimir"},
        {"pt_BR", true, "Imprimir"},
        {"C", false, "Print"},
    };
    for (const Case& c : cases) {
        // The result is null when nothing was installed, as for the C locale; otherwise the test
        // removes and deletes the translator itself.
        QTranslator* t = installQtTranslations(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(t != nullptr, c.installed) << c.locale;
        EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QString::fromUtf8(c.print)) << c.locale;
        if (t) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        // The English text must be back before the next row, or the C locale would be answered by
        // the translator of the row before.
        EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Print"));
    }
}
