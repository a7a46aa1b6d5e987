/*
 * Runs database compaction end to end on files in a temporary folder, and checks its two text
 * helpers on their own. The fixture swaps the message box service for a scripted one, so what a
 * run reports can be read back from a list instead of waiting for a click. The compaction tests
 * build a database whose rows are mostly deleted, close it, call compactar() and then look at file
 * size or content, leftovers in the folder and the single box shown.
 */
#include "Compactar.h"
#include "ADODB.h"
#include "Adox.h"
#include "Locale.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vex_Acess::Compactar;

namespace {

class Compaction : public ::testing::Test {
protected:
    // The scripted box has to be in place before compactar() runs; the service it replaces is kept
    // for TearDown.
    void SetUp() override
    {
        boxes = std::make_shared<Ui::ScriptedMessageBox>();
        previous = Ui::Services::install(boxes);
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("loja.mdb"));
    }
    // Puts the earlier service back, as the installed one would otherwise stay in force after this
    // fixture is gone.
    void TearDown() override { Ui::Services::install(previous); }

    QString connectionString(const QString& password) const
    {
        // Both values go in with one arg() call, so a "%2" inside the path would not be taken for
        // the password's place. The password is not quoted here, so it must not contain a
        // semicolon.
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=%2").arg(db, password);
    }
    // A database of `rows` rows of about 1 KB each, of which all but `keep` are then deleted.
    void makeDatabase(const QString& password, int rows, int keep)
    {
        auto cat = ADOX::Catalog::create();
        // Create returns a connection to the new file, so the rows are written without a separate
        // Open.
        auto c = cat->Create(connectionString(password));
        c->Execute(QStringLiteral("CREATE TABLE Linhas (Id COUNTER PRIMARY KEY, Texto MEMO)"));
        // One transaction spans all the inserts, which spares a commit for each row.
        c->BeginTrans();
        for (int i = 0; i < rows; ++i)
            c->Execute(QStringLiteral("INSERT INTO Linhas (Texto) VALUES ('%1')").arg(QString(1000, QChar(u'a' + i % 26))));
        c->CommitTrans();
        // COUNTER numbers the rows from 1, so with 2000 rows and keep = 10 this deletes ids 11 to
        // 2000. The file does not shrink by itself, and that unused space is what compaction has
        // to recover.
        c->Execute(QStringLiteral("DELETE FROM Linhas WHERE Id > %1").arg(keep));
        // Must be closed before compacting: a connection still open makes compactar() fail with
        // "file already in use".
        c->Close();
    }
    QByteArray bytes(const QString& path)
    {
        // A file that cannot be opened gives an empty array, the same as an empty file.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString db;
    std::shared_ptr<Ui::ScriptedMessageBox> boxes;
    std::shared_ptr<Ui::MessageBoxService> previous;
};

TEST_F(Compaction, ShrinksTheDatabaseInPlaceAndReportsTheReduction)
{
    makeDatabase(QStringLiteral("chave"), 2000, 10);
    const qint64 before = QFileInfo(db).size();
    Compactar k;
    k.Base_de_Dados = db;
    k.PassWord = QStringLiteral("chave");
    // value(0) yields an empty entry when no box was shown, where [0] would be out of range.
    ASSERT_TRUE(k.compactar()) << boxes->asked.value(0).prompt.toStdString();
    const qint64 after = QFileInfo(db).size();
    // About 2 MB of text was written and about 10 KB of it kept, so a tenth of the old size leaves
    // a wide margin.
    EXPECT_LT(after, before / 10);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("backup.mdb"))));
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked[0].prompt, QStringLiteral("A base de dados %1 foi compactada.\r\nRedução de %2").arg(db, Compactar::reductionText(before, after)));
    EXPECT_TRUE(boxes->asked[0].prompt.contains(u',')) << "the locale's decimal separator";
    EXPECT_EQ(boxes->asked[0].style, Ui::vbOKOnly | Ui::vbInformation);
    EXPECT_EQ(boxes->asked[0].title, QStringLiteral("Compactação de Base de Dados Acess"));

    // The rows and the password came along.
    auto c = ADODB::Connection::create();
    c->Open(connectionString(QStringLiteral("chave")));
    EXPECT_EQ(VBA::CLng(c->Execute(QStringLiteral("SELECT COUNT(*) FROM Linhas"))->Fields(0)->Value()), 10);
    c->Close();
    // A different password must still be refused, which shows that the new file did not simply
    // lose its protection.
    EXPECT_ANY_THROW(ADODB::Connection::create()->Open(connectionString(QStringLiteral("outra"))));
}

// Puts every failing case through the same checks: compactar() returns false, one critical box
// names the database and the reason, and the database and its folder are as before.
TEST_F(Compaction, FailuresLeaveTheDatabaseByteForByte)
{
    makeDatabase(QStringLiteral("chave"), 50, 5);
    const QByteArray original = bytes(db);
    const QString prefix = QStringLiteral("Não foi possivel compactar a base de dados ");
    struct Case {
        const char* what;
        QString database, password;
        // Either may be left empty and is then skipped.
        std::function<void()> setup, teardown;
        const char* expected;   // part of the error text
    };
    // Declared outside the lambdas because setup opens it and teardown closes it, with compactar()
    // running in between.
    ADODB::ConnectionPtr holder;
    const QString backup = dir.filePath(QStringLiteral("backup.mdb"));
    const Case cases[] = {
        {"wrong password", db, QStringLiteral("errada"), {}, {}, "Not a valid password."},
        {"no password", db, QString(), {}, {}, "Not a valid password."},
        {"missing file", dir.filePath(QStringLiteral("nada.mdb")), QStringLiteral("chave"), {}, {}, "Could not find file"},
        {"open in another connection", db, QStringLiteral("chave"),
         [&] {
             holder = ADODB::Connection::create();
             holder->Open(connectionString(QStringLiteral("chave")));
         },
         [&] { holder->Close(); }, "file already in use"},
        {"backup.mdb already there", db, QStringLiteral("chave"), [&] { QFile(backup).open(QIODevice::WriteOnly); },
         [&] {
             // Still empty, so the run did not write into a file it had not made. The test removes
             // it itself, since the common checks below expect no backup.mdb.
             EXPECT_EQ(QFileInfo(backup).size(), 0);
             QFile::remove(backup);
         },
         "Database already exists."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->asked.clear();
        if (c.setup) c.setup();
        Compactar k;
        k.Base_de_Dados = c.database;
        k.PassWord = c.password;
        EXPECT_FALSE(k.compactar());
        // Has to come before the checks: they count the files in the folder, and a failing ASSERT
        // leaves the test at once, with the connection still open.
        if (c.teardown) c.teardown();
        ASSERT_EQ(boxes->asked.size(), 1);
        const QString prompt = boxes->asked[0].prompt;
        EXPECT_TRUE(prompt.startsWith(prefix + c.database + QStringLiteral("\r\n-"))) << prompt.toStdString();
        EXPECT_TRUE(prompt.contains(QString::fromUtf8(c.expected))) << prompt.toStdString();
        EXPECT_FALSE(prompt.contains(QStringLiteral("chave")));
        EXPECT_EQ(boxes->asked[0].style, Ui::vbOKOnly | Ui::vbCritical);
        // Compares db rather than c.database, so the missing-file case also shows that the
        // neighbouring database was left alone.
        EXPECT_EQ(bytes(db), original);
        EXPECT_FALSE(QFile::exists(backup));
        // Hidden files are counted too; the one file expected is loja.mdb.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
    }
}

// A bare file name has no folder part, so the work has to happen in the current folder, which is
// pointed at the test's own directory for the call.
TEST_F(Compaction, RelativePathCompactsInTheCurrentFolder)
{
    makeDatabase(QString(), 100, 1);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    Compactar k;
    k.Base_de_Dados = QStringLiteral("loja.mdb");
    const bool ok = k.compactar();
    // The current folder belongs to the whole process, so it is restored before any check can end
    // the test early.
    QDir::setCurrent(cwd);
    EXPECT_TRUE(ok) << boxes->asked.value(0).prompt.toStdString();
    EXPECT_TRUE(QFile::exists(db));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("backup.mdb"))));
    ASSERT_EQ(boxes->asked.size(), 1);
    // The box repeats the path as it was given, not a resolved one.
    EXPECT_TRUE(boxes->asked[0].prompt.startsWith(QStringLiteral("A base de dados loja.mdb foi compactada.")));
}

TEST(CompactarText, ReductionAndFolder)
{
    // The figure is (old - new) / old in percent, with two decimals: 3000 to 1 gives 2999 / 3000 =
    // 99,97%, and 4096 to 4095 gives 0,02%. A file that grew gives a negative figure, and equal
    // sizes give a plain "0%" without decimals.
    const struct { qint64 oldSize, newSize; const char* pt; const char* en; } reductions[] = {
        {1000, 1000, "0%", "0%"},
        {1000, 750, "25,00%", "25.00%"},
        {3000, 1, "99,97%", "99.97%"},
        {1000, 1050, "-5,00%", "-5.00%"},
        {4096, 4095, "0,02%", "0.02%"},
    };
    for (const auto& r : reductions) {
        EXPECT_EQ(Compactar::reductionText(r.oldSize, r.newSize), QString::fromUtf8(r.pt));
    }
    {
        // The English locale holds only inside this block; the loop above relies on one with a
        // decimal comma.
        VBA::ScopedLocale english(VBA::LocaleProfile::english());
        for (const auto& r : reductions) EXPECT_EQ(Compactar::reductionText(r.oldSize, r.newSize), QString::fromUtf8(r.en));
    }

    // The folder keeps its final separator, so a file name can be appended directly; a bare name
    // gives the empty text.
    EXPECT_EQ(Compactar::PastaDoFicheiro(QStringLiteral("C:\\dados\\loja.mdb")), QStringLiteral("C:\\dados\\"));
    EXPECT_EQ(Compactar::PastaDoFicheiro(QStringLiteral("/srv/dados/loja.mdb")), QStringLiteral("/srv/dados/"));
    EXPECT_EQ(Compactar::PastaDoFicheiro(QStringLiteral("loja.mdb")), QString());
}

} // namespace
