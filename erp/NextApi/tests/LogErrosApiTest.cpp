// The API error log against golden files (clock pinned, Portuguese grouping): cut fields, the
// blank zero price, 1.235 for 1234.56, lots, lines numbered from 0, appends, both separators,
// duplicates refused, failures swallowed.
#include "LogErrosApi.h"
#include "Clock.h"
#include "Locale.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace VeltrixNextApi;

namespace {

// Checks the text block LogErrosApi builds and appends to its log file. Tests fill a log through
// the setters, HdrAdd and LinAdd, then either Save it into a temporary folder and compare the
// bytes with a golden file, or read blockLines() with no file involved. The fixture pins the clock
// and the number format, because both show in the text. One test starts this program again as
// three child processes to prove that simultaneous appends do not mix.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ApiLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock::set([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)); });
    }
    void TearDown() override { clock::set({}); }
    QString golden(const char* name) { return QDir(TestSupport::dataDir()).filePath(QString::fromLatin1(name)); }
    QString logIn(const QTemporaryDir& d) { return QDir(d.path()).filePath(LogErrosApi::fileName()); }
    void line(LogErrosApi& log, int n, QString art, QString nom, double pr, double q, QString arm)
    {
        int16_t i = int16_t(n);
        log.LinAdd(i, art, nom, pr, q, arm);
    }
    // HdrAdd takes the value before the name; this helper turns the two round so that calls read
    // name first.
    void hdr(LogErrosApi& log, QString name, QString value) { log.HdrAdd(value, name); }
    VBA::ScopedLocale pt{VBA::LocaleProfile::portuguese()};
};

TEST_F(ApiLog, FullBlockMatchesItsGoldenFile)
{
    QTemporaryDir dir;
    LogErrosApi log;
    log.setErroNum(201);
    log.setErroTxt(QStringLiteral("Erro ao validar: ") + QString(183, u'x'));
    log.setErroModulo(QStringLiteral("DAL_Next: e um módulo longo"));
    log.setErroRotina(QStringLiteral("MovEntradaProducaoCriar"));
    log.setErroOperacao(QStringLiteral("Inserção"));
    hdr(log, QStringLiteral("uArm.DocEntProd"), QStringLiteral("EPR"));
    hdr(log, QStringLiteral("uArm.Sector"), QStringLiteral("PROD"));
    hdr(log, QStringLiteral("uArm.SerieEntProd"), QStringLiteral(" 1"));
    hdr(log, QStringLiteral("um nome de cabeçalho comprido"), QStringLiteral("valor à parte"));
    line(log, 1, QStringLiteral("  PG001 "), QStringLiteral("not written"), 1234.56, 2.6, QStringLiteral("A2"));
    line(log, 2, QStringLiteral("TB001-CODIGO-LONGO"), {}, 0, 1000000, QStringLiteral("ARMAZEM LONGO DEMAIS"));
    auto lots = std::make_shared<cDocLotes>();
    auto l1 = std::make_shared<colLotes>();
    l1->Add(QStringLiteral("PG001"), 2.6, QStringLiteral(" L2401 "), {});
    // Lots are tied to a line by its number, so 1 and 2 here must match the numbers given to
    // line() above.
    lots->SetLotesDaLinha(1, l1);
    auto l2 = std::make_shared<colLotes>();
    l2->Add(QStringLiteral("TB001"), 12345.6, QStringLiteral("LOTE-COM-NOME-LONGO"), {});
    lots->SetLotesDaLinha(2, l2);
    log.setLotes(lots);
    // Save returns false here too, although the block is written. Its result does not tell success
    // from failure, so the tests look at the file.
    EXPECT_FALSE(log.Save(dir.path()));
    EXPECT_EQ(readAll(logIn(dir)), readAll(golden("log-full.log")));
    EXPECT_EQ(log.ErroNum(), 201);
}

TEST_F(ApiLog, EmptyBlockAndLinesFromZeroMatchTheirGoldenFiles)
{
    QTemporaryDir dir;
    LogErrosApi empty;
    empty.Save(dir.path() + u'/');   // a final separator gives the same file
    EXPECT_EQ(readAll(logIn(dir)), readAll(golden("log-empty.log")));

    QTemporaryDir dir2;
    LogErrosApi zero;
    zero.setErroTxt(QStringLiteral("Linhas de zero"));
    zero.setErroModulo(QStringLiteral("DAL_Next: "));
    zero.setErroRotina(QStringLiteral("DocGenInserir"));
    zero.setErroOperacao(QStringLiteral("Inserção"));
    line(zero, 0, QStringLiteral("A"), {}, 1, 1, QStringLiteral("A1"));
    line(zero, 1, QStringLiteral("B"), {}, 2, 1, QStringLiteral("A1"));
    // A closing backslash must count as a separator: the file has to land inside dir2 and not
    // beside it under a longer name.
    zero.Save(dir2.path() + u'\\');
    EXPECT_EQ(readAll(logIn(dir2)), readAll(golden("log-lines-from-zero.log")));
}

TEST_F(ApiLog, SavesAppendBlocksAndNeverTruncate)
{
    QTemporaryDir dir;
    LogErrosApi log;
    log.Save(dir.path());
    log.Save(dir.path());
    const QByteArray one = readAll(golden("log-empty.log"));
    // Save leaves the log's content in place, so a second call writes the same block again,
    // directly after the first.
    EXPECT_EQ(readAll(logIn(dir)), one + one);
}

TEST_F(ApiLog, GroupingFollowsTheLocale)
{
    VBA::ScopedLocale en(VBA::LocaleProfile::english());
    LogErrosApi log;
    line(log, 1, QStringLiteral("X"), {}, 1234.56, 0, QStringLiteral("A"));
    const QStringList lines = log.blockLines();
    // 1234.56 is rounded to 1,235, grouped with the English comma, and right-aligned. The quantity
    // 0 prints as blanks: eleven for its column and one before the warehouse.
    EXPECT_EQ(lines.value(9), QStringLiteral("    1 X                    1,235            A"));
}

TEST_F(ApiLog, DuplicatesAreRefusedAndKeepNothingOfTheSecond)
{
    LogErrosApi log;
    line(log, 1, QStringLiteral("A"), {}, 1, 1, QStringLiteral("X"));
    int16_t one = 1;
    QString art = QStringLiteral("B"), nom, arm = QStringLiteral("Y");
    double pr = 9, q = 9;
    EXPECT_VB_ERROR(log.LinAdd(one, art, nom, pr, q, arm), VBA::errKeyAlreadyAssociated);
    QString name = QStringLiteral("n"), v1 = QStringLiteral("1"), v2 = QStringLiteral("2");
    log.HdrAdd(v1, name);
    EXPECT_VB_ERROR(log.HdrAdd(v2, name), VBA::errKeyAlreadyAssociated);
    const QStringList lines = log.blockLines();
    // The first entries stay as they were: value 1 and not 2, and below price 1 and warehouse X,
    // not 9 and Y.
    EXPECT_TRUE(lines.contains(QStringLiteral("n                    = 1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    1 A                        1          1 X")));
}

TEST_F(ApiLog, FailuresWriteNothingAndRaiseNothing)
{
    QTemporaryDir dir;
    LogErrosApi log;
    EXPECT_FALSE(log.Save(dir.path() + QStringLiteral("/missing")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/missing")));
    QDir(dir.path()).mkdir(LogErrosApi::fileName());   // a folder where the file should be
    EXPECT_FALSE(log.Save(dir.path()));
    EXPECT_TRUE(QFileInfo(logIn(dir)).isDir());
}

// Three processes save 300 blocks each into one log at once.
TEST_F(ApiLog, ConcurrentProcessesKeepEveryBlockWhole)
{
    QTemporaryDir dir;
    constexpr int processes = 3, blocks = 300;
    QList<QStringList> savers;
    for (int p = 0; p < processes; ++p)
        savers << QStringList{QStringLiteral("VELTRIX_API_LOG_FOLDER=") + dir.path(), QStringLiteral("VELTRIX_API_LOG_SAVER=%1").arg(p),
                              QStringLiteral("VELTRIX_API_LOG_BLOCKS=%1").arg(blocks)};
    EXPECT_EQ(TestSupport::runSelves(QStringLiteral("ApiLogProcess.SavesItsShareOfBlocks"), savers), QList<int>(processes, 0));
    const QStringList lines = QString::fromLatin1(readAll(logIn(dir))).split(QStringLiteral("\r\n"));
    // Every block is whole: its error line follows its stamp, and its own header and line follow.
    QSet<QString> seen;
    // The bound keeps lines[i + 9], the furthest one read, inside the list.
    for (qsizetype i = 0; i + 10 < lines.size(); ++i) {
        if (!lines[i].startsWith(QStringLiteral("----- "))) continue;
        const QString txt = lines[i + 2];
        // "P2 B17" becomes "2" and "17": mid(1) drops the P and the split removes " B".
        const QStringList pb = txt.mid(1).split(QStringLiteral(" B"));
        ASSERT_EQ(pb.size(), 2) << qPrintable(txt);
        EXPECT_EQ(lines[i + 6], QStringLiteral("Processo             = ") + pb[0]);
        // The space after the number matters: without it ART1 would also match ART17.
        EXPECT_TRUE(lines[i + 9].startsWith(QStringLiteral("    1 ART") + pb[1] + u' ')) << qPrintable(lines[i + 9]);
        seen.insert(txt);
    }
    // Each text is unique, P0 B0 to P2 B299, so 900 distinct ones mean that no block was lost.
    EXPECT_EQ(seen.size(), processes * blocks);
}

// The process that ConcurrentProcessesKeepEveryBlockWhole starts three times.
VELTRIX_CHILD_TEST(ApiLogProcess, SavesItsShareOfBlocks)
{
    const QString folder = qEnvironmentVariable("VELTRIX_API_LOG_FOLDER");
    const int p = qEnvironmentVariableIntValue("VELTRIX_API_LOG_SAVER");
    const int blocks = qEnvironmentVariableIntValue("VELTRIX_API_LOG_BLOCKS");
    // A child runs without the ApiLog fixture, so it sets the number format and the clock itself.
    VBA::ScopedLocale pt{VBA::LocaleProfile::portuguese()};
    clock::set([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)); });
    for (int i = 0; i < blocks; ++i) {
        LogErrosApi log;
        log.setErroTxt(QStringLiteral("P%1 B%2").arg(p).arg(i));
        QString value = QString::number(p), name = QStringLiteral("Processo");
        log.HdrAdd(value, name);
        int16_t n = 1;
        QString art = QStringLiteral("ART%1").arg(i), nom, arm = QStringLiteral("A1");
        double price = 1, quantity = 2;
        log.LinAdd(n, art, nom, price, quantity, arm);
        log.Save(folder);
    }
    clock::set({});
}

TEST_F(ApiLog, ALogOfAnySizeIsAppendedTo)
{
    QTemporaryDir dir;
    const QString path = logIn(dir);
    {
        QFile f(path);   // a sparse log larger than any cap a reader might have
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(300LL * 1024 * 1024));
    }
    LogErrosApi log;
    log.Save(dir.path());
    const QByteArray block = readAll(golden("log-empty.log"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The sparse part does not end where a block ends: the block starts on a line of its own.
    EXPECT_EQ(f.size(), 300LL * 1024 * 1024 + 2 + block.size());
    // Reads from where the old content ended. The 2 bytes added to the expected size above are the
    // line break that closes the unfinished line.
    ASSERT_TRUE(f.seek(300LL * 1024 * 1024));
    EXPECT_EQ(f.readAll(), "\r\n" + block);
}

TEST_F(ApiLog, AnEmptyFolderIsTheCurrentOne)
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    LogErrosApi log;
    log.Save(QString());
    // The old folder is restored before the checks and before dir is removed, so later tests do
    // not run in a folder that is gone.
    QDir::setCurrent(before);
    EXPECT_EQ(readAll(logIn(dir)), readAll(golden("log-empty.log")));
    // Joining an empty folder with a slash would put the file in the root.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/") + LogErrosApi::fileName()));
}

TEST_F(ApiLog, OnlySpacesAreTrimmed)
{
    LogErrosApi log;
    line(log, 1, QStringLiteral(" \tA\u00A0 "), {}, 0, 0, QStringLiteral("X"));
    const QStringList lines = log.blockLines();
    // Outer spaces go, the tab and the no-break space stay. The line number and its space take 6
    // characters, the article 3, and 35 blanks lead to the warehouse at column 45; price and
    // quantity are both 0 and so blank.
    EXPECT_EQ(lines.value(9), QStringLiteral("    1 \tA\u00A0") + QString(35, u' ') + u'X');
}

} // namespace
