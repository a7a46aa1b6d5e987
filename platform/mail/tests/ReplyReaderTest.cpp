// Server replies are judged whole: split over reads, multi-line, any line end; limits hold.
#include "ReplyReader.h"
#include <gtest/gtest.h>

using Mail::ReplyReader;

TEST(ReplyReader, RepliesAreWholeHoweverTheyArrive) {
    // The last two lines end in a bare LF and in CR LF, so both line ends meet every cut.
    const QByteArray wire = "220 ready\r\n250-mail.example.pt\r\n250-AUTH LOGIN PLAIN\r\n250 OK\r\n334 VXNlcm5hbWU6\n550 5.1.1 no\r\n";
    // Every split of the stream into two reads gives the same four replies.
    for (int cut = 0; cut <= wire.size(); ++cut) {
        // A fresh reader for each cut keeps bytes of the last round out. The first and last cuts
        // also feed an empty array, which must be accepted.
        ReplyReader r;
        ASSERT_TRUE(r.feed(wire.left(cut)));
        ASSERT_TRUE(r.feed(wire.mid(cut)));
        QList<QByteArray> codes;
        QByteArray second;
        while (r.hasReply()) {
            const Mail::Reply reply = r.take();
            codes << reply.code();
            if (codes.size() == 2) second = reply.text;
        }
        ASSERT_EQ(codes, (QList<QByteArray>{"220", "250", "334", "550"})) << cut;
        EXPECT_EQ(second, "250-mail.example.pt\r\n250-AUTH LOGIN PLAIN\r\n250 OK\r\n");
    }
    ReplyReader r;
    r.feed("250");
    EXPECT_FALSE(r.hasReply());
    r.feed("\r");
    EXPECT_FALSE(r.hasReply());   // CR LF may still come
    r.feed("\n");
    ASSERT_TRUE(r.hasReply());
    const Mail::Reply bare = r.take();
    EXPECT_EQ(bare.number(), 250);
    // The bare LF and split CR LF cases come out alike, as text always ends in CR LF.
    EXPECT_EQ(bare.text, "250\r\n");
}

TEST(ReplyReader, LineModeTakesEachLineAndLimitsStopTheReader) {
    ReplyReader pop(ReplyReader::Line);
    // In Line mode the hyphen in "-ERR-no" must not open a multi-line reply.
    pop.feed("+OK POP3 ready\r\n-ERR-no\r\n");
    EXPECT_EQ(pop.take().code(), "+OK");
    EXPECT_EQ(pop.take().text, "-ERR-no\r\n");

    ReplyReader longLine;
    // There is no line end here, so the limit has to act on an unfinished line too.
    EXPECT_FALSE(longLine.feed("250 " + QByteArray(ReplyReader::MaxLineBytes, 'x')));
    EXPECT_FALSE(longLine.error().isEmpty());
    // The error is lasting: even a well-formed line is refused afterwards.
    EXPECT_FALSE(longLine.feed("250 OK\r\n"));

    ReplyReader manyLines;
    QByteArray many;
    // All of these are continuation lines, so no reply is ever complete and the count alone must
    // stop the reader.
    for (int i = 0; i < ReplyReader::MaxReplyLines + 1; ++i) many += "250-x\r\n";
    EXPECT_FALSE(manyLines.feed(many));
    EXPECT_FALSE(manyLines.hasReply());
    // A reply that does not start with a numeric code has number 0.
    EXPECT_EQ((Mail::Reply{"+OK\r\n", {}}.number()), 0);
}
