/*
 * Checks conversion between Unicode text and Windows-1252 bytes, and the line and file helpers
 * built on it. Decoding gives one character per byte and accepts all 256 values; encoding can
 * fail, and reports that through a flag while still returning bytes. The file test writes lines,
 * looks at the raw bytes, then reads the lines back.
 */
#include "Text1252.h"
#include "TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace VBA;

TEST(Cp1252, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all += char(b);
    const QString text = Cp1252::decode(all);
    ASSERT_EQ(text.size(), 256);
    bool ok = false;
    EXPECT_EQ(Cp1252::encode(text, &ok), all);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0xE7], QChar(0xE7));    // ç
    EXPECT_EQ(text[0x81], QChar(0x81));    // no character in the code page: the C1 control
}

TEST(Cp1252, CharactersOutsideTheCodePageAreReported) {
    // Starts true, so the test proves that encode clears the flag; the euro sign becomes byte 0x80
    // and the letter outside the page a "?".
    bool ok = true;
    EXPECT_EQ(Cp1252::encode(QString::fromUtf8("a€ł"), &ok), QByteArray("a\x80?"));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(Cp1252::canEncode(QString::fromUtf8("Ω")));
    EXPECT_TRUE(Cp1252::canEncode(QString::fromUtf8("Ligação Ç ñ")));
}

TEST(Cp1252, LinesSplitOnEveryLineEnd) {
    // CR LF is one line end, but LF CR is two, with an empty line between. A final line end adds
    // no extra line, so "\r\n" is one empty line and "" is none.
    struct Case { const char* in; QStringList out; } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}}, {"a\nb", {"a", "b"}}, {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n\rb", {"a", "", "b"}}, {"", {}}, {"\r\n", {""}},
        {"x\r\ny\nz\rw", {"x", "y", "z", "w"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Cp1252::splitLines(QString::fromLatin1(c.in)), c.out) << c.in;
    EXPECT_EQ(Cp1252::joinLines({"a", "b"}), "a\r\nb\r\n");
}

TEST(Cp1252, FilesAreWrittenWithCrLfAndReplacedWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    Cp1252::writeLines(path, {QString::fromUtf8("[Ligação]"), "a=1"});
    QFile f(path);
    // Opened without the Text flag, so the CR bytes stay visible.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Liga\xe7\xe3o]\r\na=1\r\n"));
    EXPECT_EQ(Cp1252::readLines(path), (QStringList{QString::fromUtf8("[Ligação]"), "a=1"}));
    EXPECT_VB_ERROR(Cp1252::readLines(dir.filePath("missing.ini")), errFileNotFound);
    EXPECT_VB_ERROR(Cp1252::writeText(dir.filePath("no/such/dir/x.ini"), "a"), errPathNotFound);
}
