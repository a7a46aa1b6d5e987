// The SQL Server administration class and window against the TDS test server (skipped without
// VELTRIX_TDS_PORT): the class's six operations, and the window offscreen with the scripted services
// (tree, frames, progress from the server's messages, errors into the message fields, refusals on
// the server node). With VELTRIX_SCREENSHOTS=<folder> the window is saved with each frame open.
#include "ADODB.h"
#include "Placement.h"
#include <QScreen>
#include <QScrollBar>
#include "LayoutCheck.h"
#include "ScriptedServices.h"
#include "WindowScript.h"
#include "cl_MsSql.h"
#include "frmGestor.h"
#include "Twips.h"
#include <QCoreApplication>
#include <stdexcept>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vex_MsSql;

namespace {

// "host,port" is SQL Server's form for a TCP port. The same text is what the tree shows on its
// server node, so the window tests also use it as a key for select().
QString address() { return QStringLiteral("127.0.0.1,") + qEnvironmentVariable("VELTRIX_TDS_PORT"); }
QString user() { return qEnvironmentVariable("VELTRIX_TDS_USER"); }
QString password() { return qEnvironmentVariable("VELTRIX_TDS_PASSWORD"); }
// A name of this process and this run (repeated runs and other processes never meet it).
QString unique(const char* stem)
{
    // The process id separates processes and the counter separates calls. In process 4711,
    // unique("Loja") gives "Loja4711x1" on the first call, and the next call ends in "x2" whatever
    // its stem.
    static int next = 0;
    return QString::fromLatin1(stem) + QString::number(QCoreApplication::applicationPid()) + u'x' + QString::number(++next);
}

// Common ground of the tests. The class under test works with its own login, while master is a
// second, direct connection that checks the results and cleans up, so a wrong result cannot hide
// behind the class's own view of the server. Message boxes are replaced by a scripted service for
// the length of each test, because a real one would wait for a user.
class MsSql : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from this function alone. The test body is not run, but TearDown still
        // is, and a derived SetUp carries on after its call of this one, so both have to allow for
        // members that were never filled.
        if (qEnvironmentVariableIsEmpty("VELTRIX_TDS_PORT")) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
        boxes = std::make_shared<Ui::ScriptedMessageBox>();
        // install hands back the service it replaces. It is kept so that TearDown can put it back
        // for the tests that follow.
        previous = Ui::Services::install(boxes);
        c.setServidor(address());
        c.setUserId(user());
        c.setUserPassWord(password());
        master = ADODB::Connection::create();
        master->Open(QStringLiteral("Provider=SQLOLEDB;Data Source=%1;Initial Catalog=master;User ID=%2;Password=%3")
                         .arg(address(), user(), password()));
    }
    void TearDown() override
    {
        // Both pointers are still null after a skip. If Open threw instead, master is set but the
        // lists are empty, so the cleanup sends no statement over the unopened connection.
        if (boxes) Ui::Services::install(previous);
        if (master) removeWhatWasMade();
    }
    // A database of this test: removed at the end, attached or detached.
    QString database(const char* stem)
    {
        const QString name = unique(stem);
        // Noted before the database exists, so a test that stops halfway is still cleaned up. A
        // name that was never created does no harm: the cleanup looks for it first.
        madeDatabases << name;
        return name;
    }
    // A file of this test on the server's disk: removed at the end.
    QString serverFile(const QString& winPath)
    {
        madeFiles << winPath;
        return winPath;
    }
    // The order matters. Databases go first, because dropping an attached one deletes its files
    // too; then the backup devices, then the loose files. The last loop checks that nothing stayed
    // behind, so a leak fails the test that caused it.
    void removeWhatWasMade()
    {
        const QString data = root() + QStringLiteral("\\data\\");
        for (const QString& name : std::as_const(madeDatabases)) {
            const QString quoted = u'[' + name + u']';
            try {
                // A detached database is unknown to the server while its .mdf still lies on the
                // disk. Attaching it again gives DROP DATABASE something to drop, and the drop
                // then removes both files.
                if (!exists(name) && QFile::exists(hostFile(data + name + QStringLiteral(".mdf"))))
                    master->Execute(QStringLiteral("EXEC sp_attach_db N'%1', N'%2', N'%3'")
                                        .arg(name, data + name + QStringLiteral(".mdf"), data + name + QStringLiteral(".ldf")));
                if (exists(name)) master->Execute(QStringLiteral("DROP DATABASE ") + quoted);
            } catch (const VBA::Error& e) {
                // A non-fatal failure: the test is marked as failed, but the loop goes on with the
                // remaining databases and the devices and files after them.
                ADD_FAILURE() << "database " << name.toStdString() << " left: " << e.Description().toStdString();
            }
        }
        // Without 'delfile' the procedure removes just the device's entry and leaves its file,
        // which is why the files have a loop of their own. The entry is looked up first because
        // dropping an unknown device is an error.
        for (const QString& device : std::as_const(madeDevices))
            if (!rows(QStringLiteral("SELECT name FROM sys.backup_devices WHERE name = N'%1'").arg(device)).isEmpty())
                master->Execute(QStringLiteral("EXEC sp_dropdevice N'%1'").arg(device));
        // A file goes with a device of its own dropped with 'delfile'.
        for (const QString& file : std::as_const(madeFiles)) {
            if (!QFile::exists(hostFile(file))) continue;
            const QString device = unique("vxDel");
            master->Execute(QStringLiteral("EXEC sp_addumpdevice 'disk', N'%1', N'%2'").arg(device, file));
            master->Execute(QStringLiteral("EXEC sp_dropdevice N'%1', 'delfile'").arg(device));
            EXPECT_FALSE(QFile::exists(hostFile(file))) << file.toStdString();
        }
        for (const QString& name : std::as_const(madeDatabases)) {
            EXPECT_FALSE(exists(name)) << name.toStdString();
            EXPECT_FALSE(QFile::exists(hostFile(data + name + QStringLiteral(".mdf")))) << name.toStdString();
        }
    }
    // Turns a result into one string per row with the cells joined by '|', such as
    // "DMO_BKP_DEV|C:\...\x.bak", so a test can compare the whole result, order included, with one
    // QStringList. No rows give an empty list.
    QStringList rows(const QString& sql)
    {
        auto rs = master->Execute(sql);
        QStringList out;
        while (!rs->EOF_()) {
            QStringList cells;
            for (long i = 0; i < rs->Fields()->Count(); ++i) cells << VBA::CStr(rs->Fields(i)->Value());
            out << cells.join(u'|');
            rs->MoveNext();
        }
        return out;
    }
    bool exists(const QString& db) { return !rows(QStringLiteral("SELECT name FROM sys.databases WHERE name = N'%1'").arg(db)).isEmpty(); }
    QString root() { return QStringLiteral("C:\\Program Files\\Microsoft SQL Server\\MSSQL"); }
    // The server's file for a Windows path of the test server.
    QString hostFile(const QString& winPath)
    {
        // "C:\Dados\A.mdf" becomes "c:/dados/a.mdf"; left(1) takes the drive letter and mid(2)
        // skips the colon, which gives <state>/fs/c/dados/a.mdf. The lower case matters on a host
        // whose file names are case-sensitive.
        QString p = winPath.toLower();
        p.replace(u'\\', u'/');
        return qEnvironmentVariable("VELTRIX_TDS_STATE") + QStringLiteral("/fs/") + p.left(1) + p.mid(2);
    }
    int backupSets(const QString& winPath)
    {
        QFile f(hostFile(winPath));
        // -1 tells a file that cannot be opened from one that holds no set, which gives 0.
        if (!f.open(QIODevice::ReadOnly)) return -1;
        return int(f.readAll().count("VXTDSBAK"));
    }

    cl_MsSql c;
    ADODB::ConnectionPtr master;
    // Filled by database() and serverFile(), except for madeDevices, to which the tests add the
    // device name themselves.
    QStringList madeDatabases, madeFiles, madeDevices;
    std::shared_ptr<Ui::ScriptedMessageBox> boxes;
    std::shared_ptr<Ui::MessageBoxService> previous;
};

// Takes one database through its whole life: create, back up, detach, attach, drop. The later
// parts rely on the state left by the earlier ones; the failure cases need the database to be gone
// by then.
TEST_F(MsSql, ClassOperations)
{
    const QString name = database("Loja");
    const QString data = root() + QStringLiteral("\\data\\");
    // Create: files in the server's data folder, with these logical names.
    c.Criar_BD(name);
    // Type 0 is the data file and 1 the log, so ORDER BY puts the .mdf first. The log's logical
    // name ends in ".log" although its file ends in ".ldf".
    EXPECT_EQ(rows(QStringLiteral("SELECT f.name, f.physical_name, f.type FROM sys.master_files f JOIN sys.databases d "
                                  "ON d.database_id = f.database_id WHERE d.name = N'%1' ORDER BY f.type").arg(name)),
              QStringList({name + u'|' + data + name + QStringLiteral(".mdf|0"), name + QStringLiteral(".log|") + data + name + QStringLiteral(".ldf|1")}));
    // Backup into an existing file: one set afterwards.
    const QString bak = serverFile(root() + QStringLiteral("\\Backup\\") + name + QStringLiteral(".bak"));
    c.Backup_Database(name, bak);
    // The second run has to replace the set of the first; if it were appended, the count below
    // would be 2.
    c.Backup_Database(name, bak);
    EXPECT_EQ(backupSets(bak), 1);
    // Detach keeps the files; attach takes them back by the bracketed list.
    c.DeAttach_bd(name);
    EXPECT_FALSE(exists(name));
    EXPECT_TRUE(QFile::exists(hostFile(data + name + QStringLiteral(".mdf"))));
    c.Attach_bd(name, data + name + QStringLiteral(".mdf"), data + name + QStringLiteral(".ldf"));
    EXPECT_TRUE(exists(name));
    // Drop removes database and files.
    c.Apagar_bd(name);
    EXPECT_FALSE(exists(name));
    EXPECT_FALSE(QFile::exists(hostFile(data + name + QStringLiteral(".mdf"))));
    // A missing database: the server's error; the object works on afterwards.
    const struct { const char* what; std::function<void()> run; long number; } failures[] = {
        {"drop", [&] { c.Apagar_bd(name); }, 3701},
        {"detach", [&] { c.DeAttach_bd(name); }, 15010},
        {"backup", [&] { c.Backup_Database(name, bak); }, 911},
        {"attach", [&] { c.Attach_bd(name, data + QStringLiteral("none.mdf"), data + QStringLiteral("none.ldf")); }, 5120},
    };
    // Each case must raise an error whose number is vbObjectError plus the server's own number,
    // for instance vbObjectError + 3701 for the drop. A case that raises nothing reaches
    // ADD_FAILURE instead, and the loop still tries the others.
    for (const auto& f : failures) {
        try {
            f.run();
            ADD_FAILURE() << f.what << " raised nothing";
        } catch (const VBA::Error& e) {
            EXPECT_EQ(e.Number(), SQLDMO::vbObjectError + f.number) << f.what << ": " << e.Description().toStdString();
        }
    }
    // The same object has just failed four times; creating the database again shows that no failed
    // call left it unusable.
    c.Criar_BD(name);
    EXPECT_TRUE(exists(name));
    c.Apagar_bd(name);
    // A wrong password: the server's login error, and the password in no text.
    c.setUserPassWord(QStringLiteral("wrong-secret"));
    try {
        // The password was changed after several successful operations, so this also shows that
        // the new value counts for the very next one and that no earlier login is reused.
        c.Criar_BD(name);
        ADD_FAILURE() << "connected with a wrong password";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), SQLDMO::vbObjectError + 18456);
        EXPECT_FALSE(e.Description().contains(QStringLiteral("wrong-secret")));
    }
}

// Adds a window that is connected and has its tree loaded, but is not shown. Tests that don't call
// show() therefore ask isVisibleTo(window), which tells whether a frame would be seen if the
// window were; isVisible() would be false for each frame.
class Gestor : public MsSql {
protected:
    void SetUp() override
    {
        MsSql::SetUp();
        // A skip in the base SetUp returns just to here. Without this line the window would try to
        // connect to a server that isn't there.
        if (IsSkipped()) return;
        w = std::make_unique<frmGestor>();
        // A fatal check: if the connection fails, the rest of SetUp and the test body are left
        // out, so no test works on an unconnected window.
        ASSERT_TRUE(w->Ligar(address(), user(), password()));
        w->CarregaArvores();
        w->Toolbar()->setEnabled(true);
    }
    // The server's text comes first, then its databases in the order of the tree. An empty tree
    // gives an empty list.
    QStringList tree()
    {
        QStringList out;
        QTreeWidgetItem* root = w->Arvore()->topLevelItem(0);
        if (!root) return out;
        out << root->text(0);
        for (int i = 0; i < root->childCount(); ++i) out << root->child(i)->text(0);
        return out;
    }
    // Makes the node with this text the current one, which is what the commands act on. The tree
    // must already have its server node. A name that isn't found leaves the selection as it was
    // and reports nothing, so a database made outside the window needs CarregaArvores first.
    void select(const QString& key)
    {
        QTreeWidgetItem* root = w->Arvore()->topLevelItem(0);
        if (root->text(0) == key) { w->Arvore()->setCurrentItem(root); return; }
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == key) w->Arvore()->setCurrentItem(root->child(i));
    }
    QString status() { return w->Status()->findChild<QLabel*>()->text(); }
    // The message field holds the error's number, a line break and the server's text.
    bool errorIn(int field, long serverNumber, const QString& text)
    {
        const QString t = w->Campo[field]->Text();
        const QString number = QString::number(SQLDMO::vbObjectError + serverNumber);
        // Both line ends are accepted, because a text field may hand "\r\n" back as a plain "\n".
        // The server's text is searched for in part, since the full message also names files or
        // databases that differ from run to run.
        return (t.startsWith(number + QStringLiteral("\r\n")) || t.startsWith(number + u'\n')) && t.contains(text);
    }
    std::unique_ptr<frmGestor> w;
};

TEST_F(Gestor, TreeShowsTheServerAndItsDatabases)
{
    const QStringList t = tree();
    ASSERT_GE(t.size(), 5);
    // Just the first five entries are compared: the server and the four system databases in this
    // fixed order. Databases of users may follow them.
    EXPECT_EQ(t.mid(0, 5), QStringList({address(), QStringLiteral("master"), QStringLiteral("tempdb"), QStringLiteral("model"),
                                        QStringLiteral("msdb")}));
    EXPECT_TRUE(w->Arvore()->topLevelItem(0)->isExpanded());
    EXPECT_EQ(status(), QStringLiteral("bases de dados carregadas..."));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Gestor SQL"));
}

// Follows one name through the create frame: a successful creation, the same name refused by the
// server, and the drop behind its question.
TEST_F(Gestor, CreateFrameFollowsTheNameAndReportsErrors)
{
    const QString name = database("Nova");
    w->command(QStringLiteral("Criar"))->trigger();
    EXPECT_TRUE(w->frame(0)->isVisibleTo(w.get()));
    EXPECT_FALSE(w->Toolbar()->isEnabled());
    const QString data = root() + QStringLiteral("\\data\\");
    // With no name typed yet, the file field holds the folder alone. Setting the name below makes
    // the window complete this path and the log's.
    EXPECT_EQ(w->Campo[1]->Text(), data);
    w->Campo[0]->setText(name);
    EXPECT_EQ(w->Campo[1]->Text(), data + name + QStringLiteral(".mdf"));
    EXPECT_EQ(w->Campo[2]->Text(), data + name + QStringLiteral(".ldf"));
    // The whole operation runs inside click(), so its outcome can be checked on the next line
    // without waiting.
    w->btConf[0]->click();
    EXPECT_FALSE(w->frame(0)->isVisibleTo(w.get()));
    EXPECT_TRUE(w->Toolbar()->isEnabled());
    EXPECT_TRUE(tree().contains(name));
    // arg() replaces %1 and leaves "%%" as it is; two wildcards in a row match the same as one.
    // The logical name expected for the data file ends in ".mdf" here, whereas Criar_BD of the
    // class gives the bare name.
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sys.master_files WHERE physical_name LIKE N'%%\\%1.%%' ORDER BY type").arg(name)),
              QStringList({name + QStringLiteral(".mdf"), name + QStringLiteral(".log")}));
    // The same name again: the server's error in the message field, the frame open.
    w->ActivaFrameCriacao();
    w->Campo[0]->setText(name);
    w->btConf[0]->click();
    EXPECT_TRUE(w->frame(0)->isVisibleTo(w.get()));
    EXPECT_TRUE(errorIn(3, 1801, QStringLiteral("already exists"))) << w->Campo[3]->Text().toStdString();
    w->btCancelar[0]->click();
    EXPECT_FALSE(w->frame(0)->isVisibleTo(w.get()));
    // Drop, after the question.
    select(name);
    // The answer is queued before the command, because the question is asked and answered inside
    // trigger().
    boxes->answer(Ui::vbYes);
    w->command(QStringLiteral("Apagar"))->trigger();
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked[0].prompt, QStringLiteral("Apagar ") + name + QStringLiteral(" ?"));
    EXPECT_EQ(boxes->asked[0].style, Ui::vbYesNo | Ui::vbExclamation);
    EXPECT_EQ(boxes->asked[0].title, QStringLiteral("Gestor SQL"));
    EXPECT_FALSE(tree().contains(name));
}

// With the server node selected, the four commands that need a database must answer with one
// information box, open no frame and leave the tree unchanged.
TEST_F(Gestor, RootNodeIsRefused)
{
    select(address());
    const struct { const char* key; const char* prompt; } cases[] = {
        {"Apagar", "Deve indicar uma base de dados para apagar !"},
        {"Deatach", "Deve indicar uma base de dados para remover !"},
        {"Backup", "Deve indicar uma base de dados para realizar o bakup !"},
        {"Restore", "Deve indicar uma base de dados para realizar o restore !"},
    };
    const QStringList before = tree();
    for (const auto& c : cases) {
        // Emptied for each case, so the count of one below belongs to this command alone.
        boxes->asked.clear();
        w->command(QString::fromLatin1(c.key))->trigger();
        ASSERT_EQ(boxes->asked.size(), 1) << c.key;
        EXPECT_EQ(boxes->asked[0].prompt, QString::fromUtf8(c.prompt));
        EXPECT_EQ(boxes->asked[0].style, Ui::vbInformation);
        EXPECT_EQ(boxes->asked[0].title, QStringLiteral("Gestor SQL"));
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(w->frame(i)->isVisibleTo(w.get())) << c.key;
    }
    EXPECT_EQ(tree(), before);
}

// Backs a database up and restores it through the window, with a failed restore in between, and
// detaches it at the end. Later steps use the file written by the first one.
TEST_F(Gestor, BackupAndRestoreShowProgressAndErrors)
{
    const QString name = database("Copia");
    c.Criar_BD(name);
    // The database was made through the class and not the window, so the tree has to be loaded
    // again before select() can find it.
    w->CarregaArvores();
    select(name);
    w->command(QStringLiteral("Backup"))->trigger();
    ASSERT_TRUE(w->frame(2)->isVisibleTo(w.get()));
    // The proposed file name carries the time of the moment, so it is read from the field rather
    // than predicted. It is noted for removal before the backup writes it.
    const QString proposed = serverFile(w->Campo[9]->Text());
    // The backup leaves a device of this fixed name on the server, as the query further down
    // shows, so it has to be dropped afterwards.
    madeDevices << QStringLiteral("DMO_BKP_DEV");
    EXPECT_TRUE(proposed.startsWith(root() + QStringLiteral("\\Backup\\") + name + u'_')) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".bak")));
    // The time can't be foreseen, but its length can: eight digits, an underscore and six digits.
    // The sample date serves for its length and is never compared.
    EXPECT_EQ(proposed.size(), (root() + QStringLiteral("\\Backup\\") + name + QStringLiteral("_20101216_092825.bak")).size());
    QList<int> progress;
    // Connected before the click, since the progress arrives while click() is still running.
    QObject::connect(w->backupPB(), &QProgressBar::valueChanged, [&](int v) { progress << v; });
    w->btConf[2]->click();
    EXPECT_FALSE(w->frame(2)->isVisibleTo(w.get()));
    ASSERT_FALSE(progress.isEmpty());
    // Index 1 is the second change recorded; the first is not checked. value() returns 0 for a
    // missing index, so a list that is too short fails here instead of crashing.
    EXPECT_EQ(progress.value(1), 5);
    EXPECT_EQ(progress.last(), 100);
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_TRUE(boxes->asked[0].prompt.startsWith(QStringLiteral("Backup Terminado\r\nBACKUP DATABASE successfully processed")));
    EXPECT_EQ(w->Campo[8]->Text(), QStringLiteral("Backup Terminado"));
    EXPECT_EQ(rows(QStringLiteral("SELECT name, physical_name FROM sys.backup_devices")),
              QStringList({QStringLiteral("DMO_BKP_DEV|") + proposed}));
    // Restore from a file that does not exist: the server's error, the frame open.
    boxes->asked.clear();
    w->command(QStringLiteral("Restore"))->trigger();
    // The restore frame leaves the toolbar enabled, unlike the other three frames.
    EXPECT_TRUE(w->Toolbar()->isEnabled());
    w->Campo[11]->setText(root() + QStringLiteral("\\Backup\\missing.bak"));
    w->btConf[3]->click();
    EXPECT_TRUE(w->frame(3)->isVisibleTo(w.get()));
    EXPECT_TRUE(errorIn(10, 3201, QStringLiteral("Cannot open backup device"))) << w->Campo[10]->Text().toStdString();
    // And from the backup just made.
    QList<int> restored;
    QObject::connect(w->RestorePB(), &QProgressBar::valueChanged, [&](int v) { restored << v; });
    w->Campo[11]->setText(proposed);
    // The frame is still open after the error, so a corrected path and a second click must be
    // enough.
    w->btConf[3]->click();
    EXPECT_FALSE(w->frame(3)->isVisibleTo(w.get()));
    ASSERT_FALSE(restored.isEmpty());
    EXPECT_EQ(restored.last(), 100);
    // The list was last emptied before the failed restore. One box in all therefore also shows
    // that the failure went to the message field and opened no box.
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_TRUE(boxes->asked[0].prompt.startsWith(QStringLiteral("Restore Terminado\r\nRESTORE DATABASE successfully processed")));
    // Detach, with its question; then the name is gone from the tree.
    boxes->asked.clear();
    boxes->answer(Ui::vbYes);
    select(name);
    w->command(QStringLiteral("Deatach"))->trigger();
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked[0].prompt, QStringLiteral("Remover ") + name + QStringLiteral(" ?\r\n(Não apaga fisicamente o ficheiro)"));
    EXPECT_FALSE(tree().contains(name));
}

TEST_F(Gestor, AttachTrimsTheName)
{
    const QString name = database("Anexa");
    c.Criar_BD(name);
    // Detaching leaves the two files on the server's disk, which is the state the attach frame
    // needs.
    c.DeAttach_bd(name);
    const QString data = root() + QStringLiteral("\\data\\");
    w->command(QStringLiteral("Attach"))->trigger();
    w->Campo[5]->setText(data + name + QStringLiteral(".mdf"));
    w->Campo[6]->setText(data + name + QStringLiteral(".ldf"));
    // Two spaces before and one after; the tree and the query below must find the name without
    // them.
    w->Campo[7]->setText(QStringLiteral("  ") + name + QStringLiteral(" "));
    w->btConf[1]->click();
    EXPECT_FALSE(w->frame(1)->isVisibleTo(w.get())) << w->Campo[4]->Text().toStdString();
    EXPECT_TRUE(tree().contains(name));
    // The data file keeps the logical name from its creation. The log, created as name.log, is
    // expected to carry its full path as logical name after this attach.
    EXPECT_EQ(rows(QStringLiteral("SELECT f.name FROM sys.master_files f JOIN sys.databases d ON d.database_id = f.database_id "
                                  "WHERE d.name = N'%1' ORDER BY f.type").arg(name)),
              QStringList({name, data + name + QStringLiteral(".ldf")}));
    // A missing file: the server's error in the message field.
    w->ActivaFrameAttach();
    w->Campo[5]->setText(data + QStringLiteral("nothing.mdf"));
    w->Campo[6]->setText(data + QStringLiteral("nothing.ldf"));
    w->Campo[7]->setText(QStringLiteral("nothing"));
    w->btConf[1]->click();
    EXPECT_TRUE(errorIn(4, 5120, QStringLiteral("Unable to open the physical file"))) << w->Campo[4]->Text().toStdString();
    c.Apagar_bd(name);
}

// Every way an error of the server reaches the user gives its text the same way: the server's
// own words, without the driver's "[...]" prefixes.
TEST_F(Gestor, ErrorTextsAreTheServersWordsOnEveryPath)
{
    const QString name = database("Erros");
    c.Criar_BD(name);
    w->CarregaArvores();
    QStringList texts;
    // a message field
    w->ActivaFrameAttach();
    w->Campo[5]->setText(root() + QStringLiteral("\\data\\nothing.mdf"));
    w->Campo[6]->setText(root() + QStringLiteral("\\data\\nothing.ldf"));
    w->Campo[7]->setText(QStringLiteral("nothing"));
    w->btConf[1]->click();
    texts << w->Campo[4]->Text();
    w->desactivaFRames();
    // the detach box and the box of a command without a trap of its own, on a database gone behind the window's back
    c.Apagar_bd(name);
    select(name);
    boxes->answer(Ui::vbYes);
    w->command(QStringLiteral("Deatach"))->trigger();
    boxes->answer(Ui::vbYes);
    w->command(QStringLiteral("Apagar"))->trigger();
    // Four boxes by now: the detach question, its error, the drop question and its error. With the
    // field's text before them and the connection box after them that makes six, and texts[4], the
    // same as asked[3], is the drop's error.
    for (const auto& a : boxes->asked) texts << a.prompt;
    // the connection box
    frmGestor other;
    // A second window with its own server object, so the failed connection doesn't disturb the
    // first. Port 1 stands for an address where no server answers.
    EXPECT_FALSE(other.Ligar(QStringLiteral("127.0.0.1,1"), user(), password()));
    texts << boxes->asked.last().prompt;
    ASSERT_EQ(texts.size(), 6) << texts.join(u'|').toStdString();
    for (const QString& t : texts) {
        EXPECT_FALSE(t.contains(u'[')) << t.toStdString();
        EXPECT_FALSE(t.trimmed().isEmpty());
    }
    EXPECT_TRUE(errorIn(4, 5120, QStringLiteral("Unable to open the physical file"))) << texts[0].toStdString();
    // the box of a command without a trap of its own gives the same number and text as a message field
    const QString dropped = QString::number(SQLDMO::vbObjectError + 3701) + QStringLiteral("\r\n");
    EXPECT_TRUE(texts[4].startsWith(dropped)) << texts[4].toStdString();
    EXPECT_EQ(boxes->asked[3].style, Ui::vbCritical);
    EXPECT_EQ(boxes->asked[3].title, QStringLiteral("Gestor SQL"));
}

TEST_F(Gestor, EscapeClosesThroughTheClosePath)
{
    // Shown first, so that the check after Escape proves that the window closed and not that it
    // was never open.
    w->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->server().connected());
}

// While the server object runs a statement, Escape, closing and the commands wait for it: the
// window stays, the operation ends, and the user is told why in Portuguese.
TEST_F(Gestor, CommandsAndEscapeWaitForARunningOperation)
{
    const QString name = database("Ocupada");
    c.Criar_BD(name);
    w->CarregaArvores();
    select(name);
    w->show();
    w->command(QStringLiteral("Backup"))->trigger();
    serverFile(w->Campo[9]->Text());
    madeDevices << QStringLiteral("DMO_BKP_DEV");
    bool tried = false;
    // Runs in the middle of the backup, inside the click below. Values under 5 and from 100 on are
    // passed over so that the attempts fall while the server is at work, and the flag is set first
    // so that later progress cannot repeat them.
    QObject::connect(w->backupPB(), &QProgressBar::valueChanged, [&](int v) {
        if (tried || v < 5 || v >= 100) return;
        tried = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &escape);
        w->menuCommand(QStringLiteral("mCriar"))->trigger();
        w->close();
    });
    w->btConf[2]->click();
    ASSERT_TRUE(tried);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->server().connected());
    EXPECT_FALSE(w->frame(0)->isVisible());
    EXPECT_EQ(w->Campo[8]->Text(), QStringLiteral("Backup Terminado"));
    const QString busy = QStringLiteral("O servidor está ocupado com outra operação. Aguarde que termine.");
    QStringList prompts;
    for (const auto& a : boxes->asked) prompts << a.prompt;
    // One refusal for each attempt: Escape, the menu entry and close(). The backup's own closing
    // message is in the list too, hence the count by text.
    EXPECT_EQ(prompts.count(busy), 3) << prompts.join(u'|').toStdString();
    for (const QString& p : prompts) EXPECT_FALSE(p.contains(QStringLiteral("busy"))) << p.toStdString();
    // Once the operation has ended, the same call that was refused before has to work.
    w->close();
    EXPECT_FALSE(w->isVisible());
}

// A command that fails with something other than a server error leaves the window free: the next
// command runs and the window closes.
TEST_F(Gestor, AFailedCommandLeavesTheWindowFree)
{
    select(address());
    w->show();
    bool thrown = false;
    // Throws at the first box only: exchange returns the old false and leaves true behind, so
    // later boxes pass. The exception comes up inside the command, and trigger() must still return
    // normally.
    boxes->onShow = [&](const Ui::AskedMessage&) {
        if (!std::exchange(thrown, true)) throw std::runtime_error("no box");
    };
    w->command(QStringLiteral("Apagar"))->trigger();
    ASSERT_TRUE(thrown);
    // The lambda holds a reference to a local variable, while the service lives on past this test
    // body, so the hook is taken out before it can outlast the variable.
    boxes->onShow = {};
    boxes->asked.clear();
    // If the failed command still counted as running, this one would be refused with the busy
    // message and the window would not close.
    w->command(QStringLiteral("Apagar"))->trigger();
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked[0].prompt, QStringLiteral("Deve indicar uma base de dados para apagar !"));
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->server().connected());
}

// A menu entry while a frame is open shows its own frame alone.
TEST_F(Gestor, OneWorkFrameAtATime)
{
    const QString name = database("Quadros");
    c.Criar_BD(name);
    w->CarregaArvores();
    select(name);
    w->show();
    // The entries are triggered one after another with no frame closed in between, so each step
    // starts with the previous frame still open. The toolbar stays enabled for restore alone.
    const struct { const char* menu; int frame; bool toolbar; } steps[] = {
        {"mCriar", 0, false}, {"mbackup", 2, false}, {"mRestore", 3, true}, {"mAtach", 1, false}};
    for (const auto& st : steps) {
        w->menuCommand(QString::fromLatin1(st.menu))->trigger();
        // Lets pending layout and paint events run, so that the check and the screenshot see the
        // finished frame.
        QCoreApplication::processEvents();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(w->frame(i)->isVisible(), i == st.frame) << st.menu << " frame " << i;
        EXPECT_EQ(w->Toolbar()->isEnabled(), st.toolbar) << st.menu;
        EXPECT_READABLE(w.get());
    }
    LayoutCheck::screenshot(w.get(), QStringLiteral("frmGestor-menu-after-frame"));
    w->desactivaFRames();
}

// Uses the plain fixture, because the other one must connect in its SetUp. Gestor() has to return
// by itself: a modal window opened here would keep the test waiting.
TEST_F(MsSql, FailedConnectionShowsTheBoxAndNoWindow)
{
    c.setUserPassWord(QStringLiteral("secret-wrong"));
    c.Gestor();
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_TRUE(boxes->asked[0].prompt.startsWith(QStringLiteral("Não foi possivel ligar ao servidor.\r\n")));
    EXPECT_FALSE(boxes->asked[0].prompt.contains(QStringLiteral("secret-wrong")));
    EXPECT_EQ(boxes->asked[0].style, Ui::vbCritical);
    EXPECT_EQ(boxes->asked[0].title, QStringLiteral("Gestor SQL"));
}

TEST_F(Gestor, SplitterAndWindowLimits)
{
    w->show();
    float width = 700;
    w->SizeControls(width);
    // The width is passed by reference, and the raised value is written back: 700 goes in, 1500
    // comes out, and the tree really has that width. At 15 twips to the pixel this is 100 pixels,
    // so the conversion loses nothing.
    EXPECT_EQ(width, 1500);
    EXPECT_EQ(Ui::pxToTwips(w->Arvore()->width()), 1500);
    w->resize(Ui::twipsToPx(2000), w->height());
    EXPECT_EQ(Ui::pxToTwips(w->width()), 3000);
}

TEST_F(MsSql, GestorShowsTheWindowModallyUntilItIsClosed)
{
    bool seen = false;
    // Set up before Gestor() is called, because that call doesn't return until the window closes.
    // The callback therefore has to end with mSair; without it the test would hang.
    TestSupport::whenShown(QStringLiteral("frmGestor"), [&](QWidget* w) {
        auto* g = static_cast<frmGestor*>(w);
        seen = true;
        EXPECT_TRUE(g->isModal());
        EXPECT_TRUE(g->Toolbar()->isEnabled());
        EXPECT_TRUE(g->Arvore()->isVisible());
        EXPECT_EQ(g->Arvore()->topLevelItem(0)->text(0), address());
        g->menuCommand(QStringLiteral("mSair"))->trigger();
    });
    c.Gestor();
    // Shows that the callback really ran; otherwise its checks could have been left out unnoticed.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(boxes->asked.isEmpty());
}

TEST_F(Gestor, EachFrameShowsItsFieldsWhole)
{
    const QString name = database("Vista");
    c.Criar_BD(name);
    w->CarregaArvores();
    select(name);
    w->show();
    const struct { const char* key; int frame; const char* shot; } frames[] = {
        {"Criar", 0, "frmGestor-criar"}, {"Attach", 1, "frmGestor-attach"},
        {"Backup", 2, "frmGestor-backup"}, {"Restore", 3, "frmGestor-restore"}};
    for (const auto& f : frames) {
        w->command(QString::fromLatin1(f.key))->trigger();
        QCoreApplication::processEvents();
        ASSERT_TRUE(w->frame(f.frame)->isVisible()) << f.key;
        EXPECT_READABLE(w.get());
        LayoutCheck::screenshot(w.get(), QString::fromLatin1(f.shot));
        // Closes the frame and enables the toolbar, so each command starts from the same state.
        w->desactivaFRames();
    }
    w->close();
    c.Apagar_bd(name);
}

TEST_F(Gestor, PickersFillTheirFields)
{
    auto files = std::make_shared<Ui::ScriptedFileDialog>();
    // The fixture restores just the message box service, so the file dialog replaced here is put
    // back at the end of the test.
    auto before = Ui::Services::install(files);
    const QString data = root() + QStringLiteral("\\data\\");
    w->show();
    w->ActivaFrameCriacao();
    // Name blank: the chosen path stays; the save dialog proposes the field's text with the bare pattern.
    files->answers.push_back(QStringLiteral("D:\\outro\\dados.mdf"));
    w->btLista[0]->click();
    EXPECT_EQ(w->Campo[1]->Text(), QStringLiteral("D:\\outro\\dados.mdf"));
    ASSERT_EQ(files->asked.size(), 1);
    EXPECT_EQ(files->asked[0].fileName, data);
    EXPECT_TRUE(files->asked[0].filter.startsWith(QStringLiteral("*.mdf")));
    // Name typed: the change handler takes the field back to the name's path.
    w->Campo[0]->setText(QStringLiteral("Loja"));
    files->answers.push_back(QStringLiteral("D:\\outro\\dados.mdf"));
    w->btLista[0]->click();
    EXPECT_EQ(w->Campo[1]->Text(), data + QStringLiteral("Loja.mdf"));
    // Cancelled: the field is emptied, then follows the name again.
    files->answers.push_back(std::nullopt);
    // Buttons and fields are numbered apart: btLista 0 and 1 fill fields 1 and 2 of the create
    // frame, and btLista 2 fills field 5 of the attach frame.
    w->btLista[1]->click();
    EXPECT_EQ(w->Campo[2]->Text(), data + QStringLiteral("Loja.ldf"));
    w->desactivaFRames();
    // Open pickers of the attach frame.
    w->ActivaFrameAttach();
    files->answers.push_back(QStringLiteral("C:\\dados\\velha.mdf"));
    w->btLista[2]->click();
    EXPECT_EQ(w->Campo[5]->Text(), QStringLiteral("C:\\dados\\velha.mdf"));
    EXPECT_TRUE(files->asked.last().filter.startsWith(QStringLiteral("*.mdf")));
    Ui::Services::install(before);
}

} // namespace

// The tree shows every database's whole name and the work frames stay whole beside it; Escape
// with a frame open closes the frame (as its Cancel does), and only then the window.
TEST_F(Gestor, TheTreeShowsWholeNamesAndEscapeClosesTheFrameFirst)
{
    const QString name = database("FormulasDeTintas");
    c.Criar_BD(name);
    w->CarregaArvores();
    w->show();
    QTreeWidget* t = w->Arvore();
    // The viewport is the area left for the items, without the tree's border or a vertical scroll
    // bar, so it is the width a name really has.
    const int room = t->viewport()->width();
    QTreeWidgetItem* root = t->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    // Whole names, unless the window already takes the screen's width (a name then scrolls).
    const bool screenWide =
        w->frameGeometry().width() >= w->screen()->availableGeometry().width() - Ui::NonClientSize(*w).width();
    // -1 stands for the server's node, so its name is measured along with the databases.
    for (int i = -1; i < root->childCount(); ++i) {
        QTreeWidgetItem* item = i < 0 ? root : root->child(i);
        const QRect r = t->visualItemRect(item);
        // The text starts after the indentation and the icon. Below, right() is left plus width
        // minus 1, hence the + 1, and the scroll bar's maximum is how much further the user can
        // move the view.
        const int textEnd = r.left() + t->iconSize().width() + t->fontMetrics().horizontalAdvance(item->text(0));
        if (screenWide) EXPECT_LE(textEnd, r.right() + 1 + t->horizontalScrollBar()->maximum()) << item->text(0).toStdString();
        else EXPECT_LE(textEnd, room) << item->text(0).toStdString();
    }
    for (int f = 0; f < 4; ++f) {
        QGroupBox* frame = w->frame(f);
        EXPECT_LE(frame->x() + frame->width(), frame->parentWidget()->width()) << f;
        EXPECT_GT(frame->x(), t->geometry().right()) << f;
    }

    w->menuCommand(QStringLiteral("mCriar"))->trigger();
    ASSERT_TRUE(w->frame(0)->isVisible());
    w->Campo[0]->setText(QStringLiteral("Escrita"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the field that has the text, not to the window, because that is where the key
    // arrives while a user is typing. It must still close the frame and leave the window open and
    // connected.
    QCoreApplication::sendEvent(w->Campo[0], &escape);
    EXPECT_FALSE(w->frame(0)->isVisible());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Toolbar()->isEnabled());
    EXPECT_TRUE(w->server().connected());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &again);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->server().connected());
}
