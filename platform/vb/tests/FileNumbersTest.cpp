// Numbered files: free numbers, puts at byte positions (written in place), and the runtime's
// error numbers.
#include "AtomicFile.h"
#include "FileNumbers.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace VBA;

namespace {
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(FileNumbers, PutsLandAtTheirBytePositions) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    const int n = FreeFile();
    OpenFile(path, FileMode::Binary, n);
    EXPECT_EQ(contents(path), QByteArray());   // a missing file is created empty
    EXPECT_NE(FreeFile(), n);
    PutBytes(n, 1, "abc");
    PutBytes(n, 6, "xy");                      // the gap is filled with zero bytes
    EXPECT_EQ(contents(path), QByteArray("abc\0\0xy", 7));
    PutBytes(n, 2, "ZZ");                      // overwrites in place, keeps the rest
    EXPECT_EQ(contents(path), QByteArray("aZZ\0\0xy", 7));
    CloseFile(n);
    CloseFile(n);                              // closing twice does nothing
    EXPECT_EQ(FreeFile(), n);

    OpenFile(path, FileMode::Binary, n);       // an existing file keeps its bytes
    PutBytes(n, 8, "!");
    CloseFile(n);
    EXPECT_EQ(contents(path), QByteArray("aZZ\0\0xy!", 8));

    OpenFile(path, FileMode::Output, n);       // output empties it
    CloseFile(n);
    EXPECT_EQ(contents(path), QByteArray());
}

TEST(FileNumbers, FailuresCarryTheRuntimesNumbers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int n = FreeFile();
    EXPECT_VB_ERROR(PutBytes(n, 1, "a"), errBadFileName);                              // not open
    EXPECT_VB_ERROR(OpenFile(path, FileMode::Binary, 0), errBadFileName);
    EXPECT_VB_ERROR(OpenFile(path, FileMode::Binary, 512), errBadFileName);
    EXPECT_VB_ERROR(OpenFile(dir.filePath("none/f.bin"), FileMode::Output, n), errPathNotFound);
    EXPECT_VB_ERROR(OpenFile(dir.filePath("none/f.bin"), FileMode::Binary, n), errPathNotFound);
    EXPECT_VB_ERROR(OpenFile(dir.path(), FileMode::Binary, n), errPathFileAccess);     // a folder
    EXPECT_VB_ERROR(OpenFile(fifo, FileMode::Binary, n), errPathFileAccess);
    EXPECT_VB_ERROR(OpenFile(fifo, FileMode::Output, n), errPathFileAccess);
    EXPECT_VB_ERROR(OpenFile({}, FileMode::Output, n), errPathFileAccess);
    EXPECT_EQ(FreeFile(), n);                  // failed openings take no number

    OpenFile(path, FileMode::Output, n);
    EXPECT_VB_ERROR(OpenFile(path, FileMode::Binary, n), errFileAlreadyOpen);
    EXPECT_VB_ERROR(PutBytes(n, 1, "a"), errBadFileMode);
    CloseFile(n);

    OpenFile(path, FileMode::Binary, n);
    EXPECT_VB_ERROR(PutBytes(n, 0, "a"), errBadRecordNumber);
    ASSERT_TRUE(dir.remove());
    EXPECT_VB_ERROR(PutBytes(n, 1, "a"), errPathNotFound);   // the folder went away
    CloseFile(n);
}

// Past the file-size limit the put fails with EFBIG and is rolled back: the program goes on and
// the file is as it was. Run in a child, which takes the limit with the signal at its default.
TEST(FileNumbers, AFailedPutLeavesFileAndImageAsTheyWere) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    const int n = FreeFile();
    OpenFile(path, FileMode::Binary, n);
    PutBytes(n, 1, "first;");
    for (const qint64 at : {7, 3}) {                // a new end, then over bytes already there
        const int code = TestSupport::childUnderFileSizeLimit(8, [&] {   // stops at the eighth byte
            try {
                PutBytes(n, at, "second;");
                return 11;                          // a failed write was not reported
            } catch (const Error& e) {
                if (e.Number() != errPathFileAccess) return 12;
                if (!e.Description().contains(path)) return 13;
            }
            return 0;
        });
        EXPECT_EQ(code, 0) << at << ": a negative code is the signal that ended the child";
        EXPECT_EQ(contents(path), QByteArray("first;")) << at;
    }
    PutBytes(n, 7, "third");
    EXPECT_EQ(contents(path), QByteArray("first;third"));
    CloseFile(n);
}

TEST(FileNumbers, NumbersRunOutAt255) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    ASSERT_TRUE(writeFileAtomically(path, "x"));
    std::vector<int> numbers;
    for (int i = 0; i < 255; ++i) {
        numbers.push_back(FreeFile());
        OpenFile(path, FileMode::Binary, numbers.back());
    }
    EXPECT_VB_ERROR(FreeFile(), errTooManyFiles);
    OpenFile(path, FileMode::Binary, 300);     // numbers above 255 are taken only when named
    CloseFile(300);
    CloseFile(numbers[41]);
    EXPECT_EQ(FreeFile(), numbers[41]);
    for (int number : numbers) CloseFile(number);
}
