// Libraries loaded on first use: found beside the suite's own, their entries looked up, and a
// missing library or entry raised as 429 with the loader's own words.
#include "LibraryOnUse.h"
#include "TestSupport.h"
#include "VbError.h"
#include <gtest/gtest.h>

namespace {

TEST(LibraryOnUse, FoundBesideTheSuiteOrRaisedWithTheLoadersText)
{
    // The library itself: found through the suite's folder, its entry is the function it exports.
    EXPECT_EQ(VBA::requireLibraryEntry("libveltrix_platform_vb.so", "_ZN3VBA19requireLibraryEntryEPKcS1_"),
              reinterpret_cast<void*>(&VBA::requireLibraryEntry));
    EXPECT_NE(VBA::requireLibraryEntry("libveltrix_platform_vb.so"), nullptr);

    struct Case { const char* file; const char* entry; const char* said; } cases[] = {
        {"libveltrix_no_such_library.so", nullptr, "libveltrix_no_such_library.so"},
        {"libveltrix_no_such_library.so", "entry", "libveltrix_no_such_library.so"},
        {"libveltrix_platform_vb.so", "no_such_entry", "no_such_entry"},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(VBA::libraryEntry(c.file, c.entry, &why), nullptr) << c.file;
        EXPECT_TRUE(why.contains(QLatin1String(c.said))) << why.toStdString();
        const auto r = TestSupport::raised([&] { VBA::requireLibraryEntry(c.file, c.entry); });
        EXPECT_EQ(r.number, VBA::errCantCreateObject) << c.file;
        EXPECT_TRUE(r.description.contains(QLatin1String(c.said))) << r.description.toStdString();
    }
}

} // namespace
