// Header pieces: zone text (summer time included), date, boundary, Message-ID with a pinned clock
// and random source, and content types from a pinned table.
#include "MessagePieces.h"
#include "TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace Mail;

// Each row is taken at noon on its own date, so the date decides whether summer time counts:
// Lisbon gives +0000 in January and +0100 in July.
TEST(MessagePieces, ZoneTextFollowsTheOffsetOfTheMoment) {
    struct Case { const char* zone; QDate date; const char* text; };
    const Case cases[] = {
        {"UTC", {2015, 3, 1}, "+0000"},
        {"Europe/Lisbon", {2015, 1, 10}, "+0000"},
        {"Europe/Lisbon", {2015, 7, 10}, "+0100"},
        {"Europe/Paris", {2015, 7, 10}, "+0200"},   // UTC+01:00 in summer time
        {"America/Sao_Paulo", {2021, 7, 10}, "-0300"},
        {"Asia/Kolkata", {2015, 7, 10}, "+0530"},
        {"America/St_Johns", {2015, 1, 10}, "-0330"},
        {"Africa/Monrovia", {1970, 1, 10}, "-0044"},   // under an hour west: the sign stays
        {"UTC-00:30", {2015, 1, 10}, "-0030"},
        {"UTC+00:30", {2015, 1, 10}, "+0030"},
    };
    for (const Case& c : cases) {
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone;
        const QDateTime t(c.date, QTime(12, 0), zone);
        EXPECT_EQ(timeZoneText(t), c.text) << c.zone;
    }
}

TEST(MessagePieces, DateBoundaryAndMessageIdFromThePinnedClock) {
    const QDateTime t(QDate(2015, 3, 1), QTime(12, 5, 9), QTimeZone::utc());
    // The day of the month has no leading zero, unlike the hour, minute and second.
    EXPECT_EQ(formatMessageDate(t), "Sun, 1 Mar 2015 12:05:09 +0000");
    EXPECT_EQ(formatMessageDate(QDateTime(QDate(2026, 12, 17), QTime(0, 0, 0), QTimeZone("Europe/Lisbon"))),
              "Thu, 17 Dec 2026 00:00:00 +0000");
    // Day 42064 since 30 December 1899 = A450; 12:05:09 = 0.50357... of the day.
    EXPECT_EQ(makeBoundary(t), "----_=_NextPart_000_0000A450." + (QString("00000000") + QString::number(qint64(std::nearbyint(43509.0 / 86400 * 1e8)), 16).toUpper()).right(8));

    // Paris is one hour ahead of UTC on this date, so 13:05:09.007 must appear in the ID as
    // 12:05:09.007, written 20150301120509007.
    setClock([] { return QDateTime(QDate(2015, 3, 1), QTime(13, 5, 9, 7), QTimeZone("Europe/Paris")); });
    int next = 0;
    // Counting up from 0 makes the random part predictable: 0 gives A, 1 gives B, and twenty draws
    // end at T.
    setRandom([&](int bound) { EXPECT_EQ(bound, 61); return next++ % bound; });
    EXPECT_EQ(makeMessageId("mail.example.pt"), "20150301120509007.ABCDEFGHIJKLMNOPQRST@mail.example.pt");
    // Draws 52 to 60 give the digits 0 to 8, then 61 % 61 = 0 starts again at A. The 17 time
    // digits and the dot are skipped by mid(18, 20).
    next = 52;
    EXPECT_EQ(makeMessageId("h").mid(18, 20), "012345678ABCDEFGHIJK");
    setClock({});
    // The random source refers to the local variable next, so it must not stay installed after the
    // test returns.
    setRandom({});
}

TEST(MessagePieces, ContentTypesFromTheBuiltInAndThePinnedTable) {
    QTemporaryDir dir;
    const QString table = dir.filePath("mime.types");
    QFile f(table);
    f.open(QIODevice::WriteOnly);
    // The lines cover a comment, a type with two extensions, a type with none and a type the
    // built-in list also knows.
    f.write("# comment\napplication/x-veltrix-formula  vxf fml\ntext/x-odd\nimage/png png\n");
    f.close();
    setContentTypeTable(table);
    struct Case { const char* name; const char* type; };
    const Case cases[] = {
        {"logo.PNG", "image/png"}, {"a.b.pdf", "application/pdf"}, {"f.vxf", "application/x-veltrix-formula"},
        {"F.FML", "application/x-veltrix-formula"}, {"noextension", "dflt"}, {"x.unknownext", "dflt"}, {"dot.", "dflt"},
    };
    // The last dot decides, letter case does not, and a missing, unknown or empty extension gives
    // the fallback.
    for (const Case& c : cases) EXPECT_EQ(contentTypeOf(c.name, "dflt"), c.type) << c.name;
    // Pointing at a file that does not exist must drop the entries read before, while the built-in
    // types still answer.
    setContentTypeTable(dir.filePath("missing"));
    EXPECT_EQ(contentTypeOf("f.vxf", "dflt"), "dflt");
    EXPECT_EQ(contentTypeOf("f.jpg", "dflt"), "image/jpeg");
    setContentTypeTable({});
}
