// Modes of extracted files: many files extracted by several jobs on several threads at once,
// under umask 022 and 077 and a low descriptor limit. Every file gets 0666 less the umask, and
// the process's umask is the one set before, whatever the threads did meanwhile.
#include "InfoUnzip.h"
#include "ZipFixture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace ZipTest;

TEST(ExtractionMode, ModesAndUmaskWithJobsOnSeveralThreads) {
    constexpr int kFiles = 600;
    constexpr int kThreads = 4;
    Folder gen;
    const QString archive = gen("many.zip");
    ASSERT_EQ(python("import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                     "    for i in range(int(sys.argv[2])): z.writestr('f%04d.txt' % i, 'conteudo %d\\n' % i * 20)\n",
                     {archive, QString::number(kFiles)})
                  .exitCode,
              0);
    const mode_t original = ::umask(022);
    const auto restore = qScopeGuard([&] { ::umask(original); });
    // A soft descriptor limit as low as many systems set (1024 is common): the jobs together
    // must not run out of descriptors while their files wait to be committed.
    struct rlimit files;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    const struct rlimit low = {std::min<rlim_t>(files.rlim_cur, 256), files.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto restoreFiles = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &files); });
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        ::umask(mask);
        Folder dest;
        std::vector<std::thread> threads;
        std::vector<int> results(kThreads, -1);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                InfoUnzip::DCL options;
                options.ZipFile = archive;
                options.ExtractDir = dest(QString::number(t));
                results[size_t(t)] = InfoUnzip::Wiz_SingleEntryUnzip(0, {}, 0, {}, options, {});
            });
        }
        for (std::thread& t : threads) t.join();
        const mode_t now = ::umask(mask);
        EXPECT_EQ(now, mask) << "the process's umask changed";
        int files = 0, wrong = 0;
        QDirIterator it(dest.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(it.next()).constData(), &st), 0);
            ++files;
            if ((st.st_mode & 07777) != (0666 & ~mask)) ++wrong;
        }
        for (int r : results) EXPECT_EQ(r, 0) << std::oct << mask;
        EXPECT_EQ(files, kFiles * kThreads) << std::oct << mask;
        EXPECT_EQ(wrong, 0) << "files not 0" << std::oct << (0666 & ~mask) << " under umask 0" << mask;
    }
}
