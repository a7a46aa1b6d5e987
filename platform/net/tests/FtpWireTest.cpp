// The FTP readers on hand-made bytes: replies, passive answers, listings of Unix, DOS and MLSD
// servers, and the name patterns.
#include "FtpWire.h"
#include <gtest/gtest.h>

using namespace Net::Ftp;

TEST(FtpReplyReader, JudgesOnlyCompleteReplies) {
    ReplyReader r;
    // True means only that nothing is wrong so far; without a line end there is no reply to judge
    // yet.
    ASSERT_TRUE(r.feed("220 rea"));
    EXPECT_FALSE(r.hasReply());
    // One piece ends the first reply and opens a second of several lines. It stops after "211",
    // where the next character decides: a blank ends the reply, a dash goes on.
    ASSERT_TRUE(r.feed("dy\r\n211-Features:\r\n MLST type*;size*;\r\n211"));
    ASSERT_TRUE(r.hasReply());
    const Reply first = r.take();
    EXPECT_EQ(first.code, 220);
    EXPECT_EQ(first.text, "220 ready\r\n");
    // Taking the first reply leaves the second waiting, as its last line is still open.
    EXPECT_FALSE(r.hasReply());
    // A line starting with another code, or with the code but a dash, does not end the reply.
    ASSERT_TRUE(r.feed("-more\r\n230 not the end\r\n211 End\n"));
    ASSERT_TRUE(r.hasReply());
    const Reply feat = r.take();
    EXPECT_EQ(feat.code, 211);
    // "211" and "-more" were joined across two feeds. Every line is kept, and the bare LF of the
    // last one became CR LF.
    EXPECT_EQ(feat.text, "211-Features:\r\n MLST type*;size*;\r\n211-more\r\n230 not the end\r\n211 End\r\n");
    // A code with nothing after it is a complete reply.
    ASSERT_TRUE(r.feed("200\r\n"));
    EXPECT_EQ(r.take().code, 200);
}

TEST(FtpReplyReader, RefusesWhatIsNotFtpAndOverlongReplies) {
    for (const QByteArray& bad : {QByteArray("HTTP/1.1 400 Bad\r\n"), QByteArray("22 short\r\n"),
                                 QByteArray("2200 long\r\n"), QByteArray("012 zero\r\n")}) {
        // A new reader for each case, so that one error cannot hide the next. The cases are no
        // code at all, two digits, four digits, and a code starting with 0.
        ReplyReader r;
        EXPECT_FALSE(r.feed(bad)) << bad.constData();
        EXPECT_FALSE(r.error().isEmpty());
    }
    ReplyReader line;
    // No line end is sent, so the limit has to act while the line is still being gathered.
    EXPECT_FALSE(line.feed(QByteArray(ReplyReader::kMaxLine + 1, 'x')));
    ReplyReader multi;
    ASSERT_TRUE(multi.feed("211-start\r\n"));
    bool ok = true;
    // No line here ends the reply or is too long by itself. Only a limit on the whole reply can
    // stop it, before about 204000 bytes (2000 lines of 102).
    for (int i = 0; i < 2000 && ok; ++i) ok = multi.feed(QByteArray(100, 'y') + "\r\n");
    EXPECT_FALSE(ok);
}

TEST(FtpPassive, ReadsThePortAndRefusesNonsense) {
    // The port is the fifth number times 256 plus the sixth: 195 * 256 + 80 = 50000. The address
    // is not returned.
    EXPECT_EQ(parsePasv("227 Entering Passive Mode (127,0,0,1,195,80)."), std::optional<quint16>(195 * 256 + 80));
    // The numbers are found without brackets too: 4 * 256 + 1 = 1025.
    EXPECT_EQ(parsePasv("227 =10,1,2,3,4,1"), std::optional<quint16>(1025));
    // 300 does not fit in a byte, so the whole answer is refused.
    EXPECT_FALSE(parsePasv("227 (127,0,0,1,300,1)"));
    EXPECT_FALSE(parsePasv("227 nothing here"));
    EXPECT_EQ(parseEpsv("229 Entering Extended Passive Mode (|||6446|)"), std::optional<quint16>(6446));
    // The delimiter is whatever character the server chose, here "!".
    EXPECT_EQ(parseEpsv("229 ok (!!!21!)"), std::optional<quint16>(21));
    // In turn: port zero, a port above 65535, a delimiter too few, a port that is not all digits,
    // and no closing delimiter.
    for (const char* bad : {"229 (|||0|)", "229 (|||70000|)", "229 (||6446|)", "229 (|||64a|)", "229 (|||6446"})
        EXPECT_FALSE(parseEpsv(bad)) << bad;
}

TEST(FtpListing, ReadsUnixAndDosLines) {
    // A fixed "now" keeps the guessed years stable. In March 2024, Jan 15 is this year's, but Nov
    // 20 would lie ahead and so becomes 2023.
    const QDateTime now(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* line;
        const char* name;
        bool dir;
        bool readOnly;
        qint64 size;
        QDateTime when;
    };
    // Other rules shown here: a link keeps only the name before " -> "; sizes may exceed 32 bits;
    // two-digit years split into 2024 for 24 and 1999 for 99; 12:00AM is 00:00 while 12:05PM stays
    // 12:05.
    const Case cases[] = {
        {"-rw-r--r--   1 owner    group        1234 Jan 15 10:30 report.txt", "report.txt", false, false, 1234,
         QDateTime(QDate(2024, 1, 15), QTime(10, 30), Qt::UTC)},
        {"drwxr-xr-x   2 owner    group        4096 Dec  1  2022 old folder", "old folder", true, false, 4096,
         QDateTime(QDate(2022, 12, 1), QTime(0, 0), Qt::UTC)},
        // A date without a year that lies ahead of now belongs to last year.
        {"-r--r--r--   1 owner    group           7 Nov 20 08:05 future.bin", "future.bin", false, true, 7,
         QDateTime(QDate(2023, 11, 20), QTime(8, 5), Qt::UTC)},
        {"lrwxrwxrwx   1 owner    group          11 Mar  9 23:59 link -> target", "link", false, false, 11,
         QDateTime(QDate(2024, 3, 9), QTime(23, 59), Qt::UTC)},
        // No group column; blanks inside the name kept.
        {"-rw-rw-r-- 1 owner 5000000000 Feb 29 2024 two  blanks", "two  blanks", false, false, 5000000000LL,
         QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)},
        {"01-15-24  10:30AM                 1234 Dos File.TXT", "Dos File.TXT", false, false, 1234,
         QDateTime(QDate(2024, 1, 15), QTime(10, 30), Qt::UTC)},
        {"12-31-1999  12:05PM       <DIR>          Folder", "Folder", true, false, 0,
         QDateTime(QDate(1999, 12, 31), QTime(12, 5), Qt::UTC)},
        {"02-01-99  12:00AM 0 midnight", "midnight", false, false, 0,
         QDateTime(QDate(1999, 2, 1), QTime(0, 0), Qt::UTC)},
    };
    for (const Case& c : cases) {
        const std::optional<Entry> e = parseListLine(c.line, now);
        ASSERT_TRUE(e) << c.line;
        EXPECT_EQ(e->name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(e->directory, c.dir) << c.line;
        EXPECT_EQ(e->readOnly, c.readOnly) << c.line;
        EXPECT_EQ(e->size, c.size) << c.line;
        EXPECT_EQ(e->modified, c.when) << c.line;
    }
    // None of these may become an entry: the "total" heading, an empty line, free text, an unknown
    // month, day 32, a line without a name, month 13, and hour 13 on a 12-hour clock.
    for (const char* bad : {"total 12", "", "garbage line", "-rw-r--r-- 1 o g 12 Foo 15 10:30 x",
                            "-rw-r--r-- 1 o g 12 Jan 32 10:30 x", "-rw-r--r-- 1 o g 12 Jan 15 10:30",
                            "13-01-24  10:30AM 1 bad month", "01-15-24  13:30PM 1 bad hour"})
        EXPECT_FALSE(parseListLine(bad, now)) << bad;
}

TEST(FtpListing, ReadsMlsdFactsAndSkipsTheFolderItself) {
    // The name is all that follows the blank after the last fact, so its own blank stays. The
    // fraction of a second in the time is dropped.
    const std::optional<Entry> f =
        parseMlsdLine("type=file;size=42;modify=20240115103000.123;perm=radfw;unix.mode=0444; a b.txt");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name, "a b.txt");
    EXPECT_FALSE(f->directory);
    EXPECT_TRUE(f->readOnly);   // the mode wins over the permissions
    EXPECT_EQ(f->size, 42);
    EXPECT_EQ(f->modified, QDateTime(QDate(2024, 1, 15), QTime(10, 30), Qt::UTC));
    // Fact names are matched whatever their case: "Type" and "Modify" work like "type" and
    // "modify".
    const std::optional<Entry> d = parseMlsdLine("Type=dir;Modify=20231231235959;create=20200101000000; sub");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->directory);
    EXPECT_EQ(d->created, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    // The mode may also carry the octal prefix "0o".
    const std::optional<Entry> prefixed = parseMlsdLine("type=file;perm=radfw;unix.mode=0o444; p");
    ASSERT_TRUE(prefixed);
    EXPECT_TRUE(prefixed->readOnly);
    // Skipped entries: the folder itself, its parent, a line without a type, and one without a
    // name.
    EXPECT_FALSE(parseMlsdLine("type=cdir;modify=20240101000000; ."));
    EXPECT_FALSE(parseMlsdLine("type=pdir; .."));
    EXPECT_FALSE(parseMlsdLine("size=1; untyped"));
    EXPECT_FALSE(parseMlsdLine("type=file;size=1;"));
    const std::optional<Entry> odd = parseMlsdLine("type=file;size=-5;modify=20241399000000; odd");
    ASSERT_TRUE(odd);
    // A bad fact does not cost the entry: a negative size becomes 0 and month 13 leaves the date
    // unset.
    EXPECT_EQ(odd->size, 0);
    EXPECT_FALSE(odd->modified.isValid());

    const QList<Entry> all = parseListing("type=cdir; .\r\ntype=file;size=1; a\nbroken\r\n\r\ntype=dir; b\r\n", true,
                                          QDateTime::currentDateTimeUtc());
    // Five lines give two entries: the folder itself, the broken line and the blank one are
    // dropped without ending the list.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].name, "a");
    EXPECT_EQ(all[1].name, "b");
    // The last argument caps the number of entries, here 10 of 50. A bare LF ends a line as well
    // as CR LF.
    EXPECT_EQ(parseListing(QByteArray("type=file; x\n").repeated(50), true, {}, 10).size(), 10);
}

TEST(FtpPatterns, MatchStarsAndQuestionMarks) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The whole name has to match, and case counts. "*" may stand for nothing, "?" needs exactly
    // one character. In "xxaxxbxxcxxc" the first c is not the end, so the last star has to stretch
    // on to the final one.
    const Case cases[] = {
        {"*", "", true},           {"*", "anything", true},     {"*.txt", "a.txt", true},
        {"*.txt", "a.txt.bak", false}, {"a?c", "abc", true},    {"a?c", "ac", false},
        {"my?file.txt", "my file.txt", true}, {"*a*b*c", "xxaxxbxxcxxc", true}, {"*a*b*c", "acb", false},
        {"ABC", "abc", false},     {"**", "x", true},           {"?*", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
    // No blow-up on patterns made to backtrack.
    EXPECT_FALSE(wildcardMatch(QString("*a").repeated(200) + "b", QString(5000, 'a')));
}
