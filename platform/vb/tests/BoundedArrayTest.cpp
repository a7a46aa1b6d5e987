// Arrays with bounds of their own, and the atomic writer's link replacement for unpacked files.
#include "AtomicFile.h"
#include "BoundedArray.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace VBA;

// An array's count is UBound - LBound + 1, so an empty one reads 0 To -1 and has no valid index,
// not even 0.
TEST(BoundedArray, BoundsAndReDim) {
    BoundedArray<int> empty;
    EXPECT_EQ(empty.LBound(), 0);
    EXPECT_EQ(empty.UBound(), -1);
    EXPECT_VB_ERROR(empty[0], errSubscriptOutOfRange);

    // The second argument is the lower bound. Three values from 5 give 5 + 3 - 1 = 7 as the upper
    // bound, so 4 and 8 are the nearest indexes outside.
    BoundedArray<int> a({10, 20, 30}, 5);
    EXPECT_EQ(a.LBound(), 5);
    EXPECT_EQ(a.UBound(), 7);
    EXPECT_EQ(a[6], 20);
    EXPECT_VB_ERROR(a[4], errSubscriptOutOfRange);
    EXPECT_VB_ERROR(a[8], errSubscriptOutOfRange);

    // Going from 5 To 7 to 6 To 9 drops the 10 at index 5, and the new slots 8 and 9 start at
    // zero.
    a.ReDim(6, 9, true);   // keeps what survives at the same indexes
    EXPECT_EQ(a[6], 20);
    EXPECT_EQ(a[7], 30);
    EXPECT_EQ(a[9], 0);
    a.ReDim(1, 2);          // without Preserve everything is reset
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a.Count(), 2);
    // An upper bound one below the lower is a legal empty array; 3 To 1 is two below and raises.
    a.ReDim(1, 0);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_VB_ERROR(a.ReDim(3, 1), errSubscriptOutOfRange);
}

TEST(AtomicFile, ReplaceLinksNeverFollowsThem) {
    QTemporaryDir dir;
    const QString outside = dir.path() + "/outside.txt";
    ASSERT_TRUE(writeFileAtomically(outside, "untouched"));
    for (const QString& target : {outside, dir.path() + "/missing.txt"}) {   // a link, a dangling link
        const QString link = dir.path() + "/link.txt";
        // The second round finds the plain file that the first commit left under this name, and
        // QFile::link does not replace an existing file.
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));
        AtomicFile f(link);
        f.setReplaceLinks(true);
        ASSERT_TRUE(f.open()) << f.errorString().toStdString();
        f.device()->write("new");
        ASSERT_TRUE(f.commit());
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        QFile in(link);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), QByteArray("new"));
        // Writing through the dangling link would have created its target.
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing.txt"));
    }
    QFile in(outside);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("untouched"));
}
