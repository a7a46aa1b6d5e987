// Stored menus: snapshots under keys, their file byte for byte, and readers that change nothing
// on a bad, short or corrupt file.
#include "AtomicFile.h"
#include "FullDisk.h"
#include "TestSupport.h"
#include "cPopupMenu.h"
#include "pcStoreMenu.h"
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;

namespace {

// Numbers are stored in 4 bytes, low byte first, on any machine: 7 becomes 07 00 00 00.
QByteArray le32(qint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}
// Booleans are stored this way too: True is -1, the bytes FF FF, and False is 0.
QByteArray le16(qint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}
// A text inside an item record: a 2-byte count of bytes, then the bytes, so "k" becomes 01 00 6B.
// The version and the key of a snapshot have a 4-byte count instead.
QByteArray txt(const QByteArray& s) { return le16(qint16(s.size())) + s; }

// The menu must hold at least one snapshot, because StoreToFile raises error 9 when there is
// nothing to save.
QByteArray fileOf(cPopupMenu& m) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    m.StoreToFile(&buffer);
    return buffer.data();
}

// Gives back the error raised, with number 0 if reading worked, so a test can check a good and a
// bad file the same way. The data is set before the buffer is opened, as QBuffer requires.
TestSupport::Raised restoreBytes(cPopupMenu& m, const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return TestSupport::raised([&] { m.RestoreFromFile(&buffer); });
}

// In list order, which isn't the screen order when an item was inserted into a menu.
QStringList captions(const cPopupMenu& m) {
    QStringList out;
    for (qint32 i = 1; i <= m.Count(); ++i) out << m.Caption(i);
    return out;
}

// A menu with two snapshots: "main" (submenu, shortcut, marks, header) and "" (one item).
void twoSnapshots(cPopupMenu& m) {
    m.AddItem("-Tools");
    m.AddItem("&Open\tCtrl+O", "opens", 42, 0, 3, true);
    m.AddItem("Recent");
    // Disabled, keyed and a child of item 3, so a round trip has to bring back a submenu and
    // values that differ from a new item's.
    m.AddItem("a.txt", {}, 0, 3, -1, false, false, "a");
    m.setRadioCheck(4, true);
    m.setDefault(2, true);
    m.Store("main");
    // Clear empties the list but keeps the snapshots, so the second one holds only Solo, next to
    // "main".
    m.Clear();
    m.AddItem("Solo");
    m.Store("");
}

} // namespace

TEST(StoreMenu, BlockBytesAreExact) {
    tMenuItem it;
    it.sHelpText = "h";
    it.sInputCaption = "&Ol\xc3\xa1\tCtrl+O";   // "Olá": one byte in the code page
    it.sCaption = QString::fromUtf8("&Ol\xc3\xa1");
    it.sMnemonic = "O";
    it.sShortcutText = "Ctrl+O";
    it.iShortcutShift = 2;
    it.iShortcutKey = 79;
    it.lCommandID = 2049;
    it.lNativeID = 2049;
    // A negative number, to show that the sign survives the 4 bytes.
    it.lItemData = -889271554;
    it.lParentNativeID = 0;
    it.lIconIndex = -1;
    it.bChecked = true;
    it.bEnabled = true;
    it.hMenu = 0x1234;
    it.lHeight = 22;
    it.lWidth = 80;
    it.bReserved1 = true;
    it.lTextOffset = 50;
    it.sKey = "k";
    it.lParentIndex = 0;
    it.bVisible = true;
    it.bShowCheckAndIcon = true;
    pcStoreMenu s;
    s.setKey("A");
    // SetItems gets the number of items beside the list, and it becomes the item count in the
    // block.
    s.SetItems({it}, 1);

    const QByteArray T = le16(-1), F = le16(0);
    // The fields stand in the order in which they are written. Handles, height and width are
    // written as plain numbers.
    QByteArray item = txt("h") + txt("&Ol\xe1\tCtrl+O") + txt("&Ol\xe1") + txt("O") + txt("Ctrl+O") + le16(2)
                      + le16(79) + le32(2049) + le32(2049) + le32(-889271554) + le32(0) + le32(0) + le32(-1) + T + F
                      + T + le32(0x1234) + le32(22) + le32(80) + T + F + le32(50) + F + txt("k") + le32(0);
    // Thirteen Booleans end the record. The sixth is bVisible and the last bShowCheckAndIcon, the
    // two that were set above.
    item += F + F + F + F + F + T + F + F + F + F + F + F + T;   // bHeader .. bShowCheckAndIcon
    // A record takes 98 bytes besides its texts, including the six 2-byte counts. Here the texts
    // add 1 for the help, 11 for the typed caption, 4 for the caption, 1 for the mnemonic, 6 for
    // the shortcut and 1 for the key: 122 in all.
    EXPECT_EQ(item.size(), 98 + 1 + 11 + 4 + 1 + 6 + 1);
    // The block is a mark of 10 bytes, the version text and the key with their 4-byte lengths, the
    // item count and then the records.
    const QByteArray expected = QByteArray("cStoreMenu") + le32(7) + "1:0,116" + le32(1) + "A" + le32(1) + item;
    // Compared as hex so that a failure prints readable bytes.
    EXPECT_EQ(s.Block().toHex(), expected.toHex());

    QBuffer buffer;
    buffer.setData(expected);
    buffer.open(QIODevice::ReadOnly);
    pcStoreMenu back;
    ASSERT_TRUE(back.Deserialise(buffer)) << back.LastError().toStdString();
    // Writing the block again compares all the stored fields at once, without naming them one by
    // one.
    EXPECT_EQ(back.Block(), expected) << "every field read back as written";
    EXPECT_EQ(back.Items()[0].sCaption, QString::fromUtf8("&Ol\xc3\xa1"));
}

TEST(StoreMenu, OneEmptySnapshotIs45Bytes) {
    cPopupMenu m;
    m.Store("A");
    const QByteArray bytes = fileOf(m);
    // 11 bytes of file mark and 4 of snapshot count, then 10 for the block's mark, 4 + 7 for the
    // version, 4 + 1 for the key and 4 for an item count of 0. Other tests use this sum to find
    // the first record.
    EXPECT_EQ(bytes.size(), 45);
    EXPECT_EQ(bytes, QByteArray("tavoNewMenu") + le32(1) + "cStoreMenu" + le32(7) + "1:0,116" + le32(1) + "A"
                         + le32(0));
}

TEST(StoreMenu, TwoSnapshotsRoundTripThroughAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("menus.bin");
    {
        // The writing menu is gone before the file is read, so what comes back can only be from
        // the file.
        cPopupMenu m;
        twoSnapshots(m);
        EXPECT_TRUE(m.StoreToFile(path).isEmpty());
    }
    cPopupMenu m;
    m.AddItem("Before");
    // Reading loads the snapshots and empties the list, but puts none of them in the menu. That
    // takes a Restore with a key.
    EXPECT_TRUE(VBA::CBool(m.RestoreFromFile(path)));
    EXPECT_EQ(m.Count(), 0) << "reading clears the menu";
    EXPECT_EQ(m.CurrentlyRestoredKey(), "");
    m.Restore("main");
    EXPECT_EQ(m.CurrentlyRestoredKey(), "main");
    EXPECT_EQ(captions(m), (QStringList{"Tools", "&Open", "Recent", "a.txt"}));
    EXPECT_TRUE(m.Header(1));
    EXPECT_EQ(m.Item(2).iShortcutShift, 2);
    EXPECT_EQ(m.Item(2).iShortcutKey, 79);
    EXPECT_EQ(m.HelpText(2), "opens");
    EXPECT_EQ(m.ItemData(2), 42);
    EXPECT_EQ(m.ItemIcon(2), 3);
    EXPECT_TRUE(m.Checked(2));
    EXPECT_TRUE(m.Default(2));
    EXPECT_EQ(m.ItemParentIndex(4), 3);
    // Native handles are made anew on Restore. The child must sit in the submenu its parent has
    // now, not in one whose number was stored.
    EXPECT_EQ(m.Item(4).hMenu, m.IDForItem(3));
    EXPECT_TRUE(m.RadioCheck(4));
    EXPECT_FALSE(m.Enabled(4));
    EXPECT_EQ(m.ItemKey(4), "a");
    m.Restore("");
    EXPECT_EQ(captions(m), QStringList{"Solo"}) << "the empty key";
    // An unknown key leaves the menu as it is and raises nothing.
    m.Restore("nothing");
    EXPECT_EQ(captions(m), QStringList{"Solo"});
}

TEST(StoreMenu, SnapshotsInMemory) {
    cPopupMenu m;
    m.AddItem("One");
    m.Store("k");
    m.AddItem("Two");
    // A second Store under the same key replaces the first snapshot. The 4 bytes after the 11-byte
    // file mark hold the number of snapshots, still 1.
    m.Store("k");
    m.Clear();
    m.Restore("k");
    EXPECT_EQ(captions(m), (QStringList{"One", "Two"})) << "one snapshot, the later items";
    EXPECT_EQ(fileOf(m).mid(11, 4), le32(1));

    m.Restore("k");   // current and intact: nothing happens
    EXPECT_EQ(m.Count(), 2);
    // The current key alone isn't enough to skip the work: the list was emptied, so Restore has to
    // build it again.
    m.Clear();
    m.Restore("k");
    EXPECT_EQ(captions(m), (QStringList{"One", "Two"})) << "the current key rebuilds an emptied menu";

    // An item inserted into a submenu comes back at the end of the root menu.
    m.Clear();
    m.AddItem("P");
    m.AddItem("C", {}, 0, 1);
    // The new item is shown in P's submenu, but its parent index is 0. Restore places items by
    // that index, so item 3 shares the root menu with item 1.
    m.InsertItem("I", VBA::Variant(2));
    m.Store("ins");
    m.Clear();
    m.Restore("ins");
    EXPECT_EQ(m.Item(3).hMenu, m.Item(1).hMenu);
}

TEST(StoreMenu, SnapshotTakenWhileItemsAreHidden) {
    cPopupMenu m;
    m.AddItem("Often");
    m.AddItem("Rare");
    m.setItemInfrequentlyUsed(2, true);
    m.setHideInfrequentlyUsed(true);
    // Two items and one chevron, which is a list item of its own.
    ASSERT_EQ(m.Count(), 3);
    // Storing twice shows that the first call left the menu fit for another. Both snapshots must
    // be free of the chevron although it was on screen.
    m.Store("h");
    m.Store("h2");
    EXPECT_EQ(m.Count(), 3) << "the chevron is back after storing";
    const QByteArray bytes = fileOf(m);
    EXPECT_EQ(bytes.count("v-chevron-v"), 0) << "snapshots hold no chevron";
    m.Clear();
    // Hiding is still switched on in this menu, so Restore makes a new chevron for the rare item.
    m.Restore("h");
    EXPECT_EQ(captions(m), (QStringList{"Often", "Rare", "v-chevron-v"}));
}

TEST(StoreMenu, ItemCountLimitsAndEmptySnapshots) {
    // Builds a file of two snapshots: the first has an empty version, an empty key and the given
    // item count and records, the second has the key "B" and no items. Finding "B" afterwards
    // shows that the reader stopped exactly at the end of the first.
    const auto file = [](qint32 items, const QByteArray& tail) {
        return QByteArray("tavoNewMenu") + le32(2) + "cStoreMenu" + le32(0) + le32(0) + le32(items) + tail
               + "cStoreMenu" + le32(7) + "1:0,116" + le32(1) + "B" + le32(0);
    };
    cPopupMenu m;
    QByteArray item;
    {
        cPopupMenu one;
        one.AddItem("x");
        one.Store("k");
        // Skips the 45 bytes in front of the first record. What is left is one record of 100
        // bytes: 98, plus the one-letter caption stored twice, as typed and as parsed.
        item = fileOf(one).mid(11 + 4 + 10 + 4 + 7 + 4 + 1 + 4);
        EXPECT_EQ(item.size(), 98 + 1 + 1);
    }
    EXPECT_EQ(restoreBytes(m, file(0, {})).number, 0) << "an empty snapshot, then the rest";
    m.Restore("B");
    EXPECT_EQ(m.CurrentlyRestoredKey(), "B");
    m.Restore("");
    EXPECT_EQ(m.Count(), 0);

    QByteArray many;
    // The records are really there, 3,276,600 bytes of them, so the highest accepted count is read
    // in full and isn't stopped by a short file.
    for (int i = 0; i < 32766; ++i) many += item;
    EXPECT_EQ(restoreBytes(m, file(32766, many)).number, 0) << "32766 accepted";
    // One more item is refused although its record is present, so the count itself is what fails.
    // A negative count gets the same error.
    const auto refused = restoreBytes(m, file(32767, many + item));
    EXPECT_EQ(refused.number, 9);
    EXPECT_EQ(refused.description, "Invalid number of Menu items");
    EXPECT_EQ(refused.source, cPopupMenu::ErrorSource());
    EXPECT_TRUE(cPopupMenu::ErrorSource().endsWith(".cPopupMenu"));
    EXPECT_EQ(restoreBytes(m, file(-1, {})).description, "Invalid number of Menu items");
}

TEST(StoreMenu, BadShortOrCorruptFilesChangeNothing) {
    cPopupMenu source;
    twoSnapshots(source);
    const QByteArray good = fileOf(source);

    cPopupMenu m;
    m.AddItem("Keep");
    m.Store("kept");
    // The menu's own snapshots as bytes. Comparing them after each bad file shows a lost, added or
    // changed snapshot.
    const QByteArray before = fileOf(m);

    QByteArray corruptMark = good;
    // Offset 15, just after the file mark and the count, is the first letter of the first block's
    // mark.
    corruptMark[11 + 4] = 'x';
    // The key claims 2,147,483,647 bytes and only four follow. The reader must give an error here
    // and not take the length at its word.
    QByteArray hugeKey = good.left(11 + 4 + 10 + 4 + 7) + le32(0x7FFFFFFF) + "main";
    struct Case { QByteArray bytes; long number; QString description; };
    // The error tells how far reading got: a file that ends within its mark or its count gives 62,
    // while one that ends inside a snapshot gives 9 with the same text. A wrong mark gives 9 as
    // well, with a text of its own for the file and for the block.
    const Case cases[] = {
        {"tavoOldMenu" + le32(1), 9, "Not a cNewMenu file stream."},
        {"tavoNew", 62, "Input past end of file"},
        {"tavoNewMenu" + le16(1), 62, "Input past end of file"},
        {good.left(good.size() - 1), 9, "Input past end of file"},
        {good.left(40), 9, "Input past end of file"},
        {corruptMark, 9, "Not a cNewMenu data stream"},
        {hugeKey, 9, "Input past end of file"},
        {"tavoNewMenu" + le32(0x7FFFFFFF), 9, "Input past end of file"},
    };
    for (const Case& c : cases) {
        const auto r = restoreBytes(m, c.bytes);
        EXPECT_EQ(r.number, c.number) << c.bytes.toHex().toStdString();
        EXPECT_EQ(r.description, c.description) << c.bytes.toHex().toStdString();
        EXPECT_EQ(captions(m), QStringList{"Keep"});
        EXPECT_EQ(fileOf(m), before) << "the snapshots are as they were";
    }
    // A file without snapshots is accepted but doesn't clear the list, unlike a good file with
    // some.
    EXPECT_TRUE(VBA::CBool(restoreBytes(m, "tavoNewMenu" + le32(0)).number == 0));
    EXPECT_EQ(captions(m), QStringList{"Keep"}) << "a count of 0 changes nothing";

    // A record that names itself as its parent is read, but its snapshot is not restored: 9.
    cPopupMenu one;
    one.AddItem("x");
    one.Store("self");
    QByteArray selfParent = fileOf(one);
    // The records start at 48, because the key "self" is three bytes longer than a one-letter key.
    // In the record the parent index stands at 68 when the texts are empty, and the caption "x",
    // stored twice, moves it to 70.
    ASSERT_EQ(selfParent.mid(48 + 70, 4), le32(0));
    selfParent.replace(48 + 70, 4, le32(1));
    ASSERT_EQ(restoreBytes(m, selfParent).number, 0);
    EXPECT_EQ(TestSupport::raised([&] { m.Restore("self"); }).number, 9);
    // The list is empty because reading the file cleared "Keep", and the failed Restore put
    // nothing in its place.
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.CurrentlyRestoredKey(), "kept") << "reading changes no current key";
}

TEST(StoreMenu, FileMethodsErrorsAndTheCallersDevice) {
    cPopupMenu m;
    // Neither a device nor a path is given, which raises error 9 in both directions.
    const auto noTarget = TestSupport::raised([&] { m.StoreToFile(nullptr, {}); });
    EXPECT_EQ(noTarget.number, 9);
    EXPECT_EQ(noTarget.description, "Invalid call to RestoreFromFile; specify file name or handle.");
    EXPECT_EQ(TestSupport::raised([&] { m.RestoreFromFile(nullptr, {}); }).number, 9);
    // The check for something to save comes before the file is opened, so no empty file is left
    // behind.
    const auto none = TestSupport::raised([&] { m.StoreToFile("/tmp/never-written.bin"); });
    EXPECT_EQ(none.number, 9);
    EXPECT_EQ(none.description, "No stored menus to save");
    EXPECT_FALSE(QFile::exists("/tmp/never-written.bin"));

    m.AddItem("x");
    m.Store("k");
    QTemporaryDir dir;
    // A missing file gives 53 and a folder 75, the numbers Visual Basic uses for "File not found"
    // and "Path/File access error".
    EXPECT_EQ(TestSupport::raised([&] { m.RestoreFromFile(dir.filePath("missing")); }).number, 53);
    EXPECT_EQ(TestSupport::raised([&] { m.RestoreFromFile(dir.path()); }).number, 75) << "a folder is no file";

    // The caller's device: written where it stands, nothing before it touched, left open.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("HEAD");
    // When both a device and a path are given, the device is used and the path isn't touched.
    m.StoreToFile(&buffer, dir.filePath("ignored.bin"));
    EXPECT_TRUE(buffer.isOpen());
    EXPECT_TRUE(buffer.data().startsWith("HEADtavoNewMenu"));
    EXPECT_FALSE(QFile::exists(dir.filePath("ignored.bin")));
    buffer.write("TAIL");
    // Position 4 is just after "HEAD". Reading has to stop at the last byte of the menus, so that
    // a caller can keep data of its own behind them.
    buffer.seek(4);
    cPopupMenu back;
    EXPECT_TRUE(VBA::CBool(back.RestoreFromFile(&buffer)));
    EXPECT_TRUE(buffer.isOpen());
    EXPECT_EQ(buffer.read(4), "TAIL") << "positioned just after the menus";

    // A failing write leaves the old file.
    const QString path = dir.filePath("menus.bin");
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("old");
    }
    // Makes the write fail part way through. It is switched off again straight after the call, so
    // that later writes in the same process work.
    VBA::testing::failWritesAfter(20);
    const auto full = TestSupport::raised([&] { m.StoreToFile(path); });
    VBA::testing::failWritesAfter(-1);
    EXPECT_NE(full.number, 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old text is whole, so the file's contents are only replaced once the new ones have been
    // written.
    EXPECT_EQ(f.readAll(), "old");
}

TEST(StoreMenu, EachBooleanOfARecordHasItsOwnPlace) {
    // One Boolean set per row: its two bytes are -1 at its own offset of the item record (texts
    // empty), every other Boolean 0, and it reads back alone.
    struct Row { const char* name; bool tMenuItem::*field; int offset; };
    // The offsets have gaps where other fields lie: 44 to 55 holds the menu handle, height and
    // width, 60 to 63 the text offset, and 66 to 71 the key's count and the parent index. A new
    // field in the middle of the record moves the offsets after it.
    const Row rows[] = {
        {"bChecked", &tMenuItem::bChecked, 38}, {"bRadioCheck", &tMenuItem::bRadioCheck, 40},
        {"bEnabled", &tMenuItem::bEnabled, 42}, {"bReserved1", &tMenuItem::bReserved1, 56},
        {"bReserved2", &tMenuItem::bReserved2, 58}, {"bRemoving", &tMenuItem::bRemoving, 64},
        {"bHeader", &tMenuItem::bHeader, 72}, {"bDefault", &tMenuItem::bDefault, 74},
        {"bOwnerDraw", &tMenuItem::bOwnerDraw, 76}, {"bMenuBarBreak", &tMenuItem::bMenuBarBreak, 78},
        {"bMenuBreak", &tMenuItem::bMenuBreak, 80}, {"bVisible", &tMenuItem::bVisible, 82},
        {"bHeaderSelectable", &tMenuItem::bHeaderSelectable, 84},
        {"bInfrequentlyUsed", &tMenuItem::bInfrequentlyUsed, 86}, {"bReserved3", &tMenuItem::bReserved3, 88},
        {"bReserved4", &tMenuItem::bReserved4, 90}, {"bChevron", &tMenuItem::bChevron, 92},
        {"bRedisplayMenuOnClick", &tMenuItem::bRedisplayMenuOnClick, 94},
        {"bShowCheckAndIcon", &tMenuItem::bShowCheckAndIcon, 96},
    };
    const int itemStart = 10 + 4 + 7 + 4 + 4;   // mark, version, empty key, count
    // For each row the other Booleans are checked too, first in the bytes and then after reading.
    // Two fields swapped in both the writer and the reader would pass a plain round trip but fail
    // on the bytes.
    for (const Row& row : rows) {
        tMenuItem it;
        it.*row.field = true;
        pcStoreMenu s;
        s.SetItems({it}, 1);
        const QByteArray block = s.Block();
        ASSERT_EQ(block.size(), itemStart + 98) << row.name;
        for (const Row& other : rows) {
            EXPECT_EQ(block.mid(itemStart + other.offset, 2), le16(&other == &row ? -1 : 0))
                << row.name << " set, " << other.name << " read";
        }
        QBuffer buffer;
        buffer.setData(block);
        buffer.open(QIODevice::ReadOnly);
        pcStoreMenu back;
        ASSERT_TRUE(back.Deserialise(buffer)) << row.name;
        for (const Row& other : rows) EXPECT_EQ(back.Items()[0].*other.field, &other == &row) << row.name << " " << other.name;
    }
}

TEST(StoreMenu, EachRestoredPropertyComesBackAlone) {
    // One property changed from a new item's value per row; after a file round trip and Restore,
    // only that property of that item differs.
    using Getter = bool (cPopupMenu::*)(qint32) const;
    struct Prop { const char* name; std::function<bool(cPopupMenu&, qint32)> get; };
    // Wraps a const getter so that it fits the same function type as the lambda for Checked.
    const auto plain = [](Getter g) { return [g](cPopupMenu& m, qint32 i) { return (m.*g)(i); }; };
    const Prop props[] = {
        {"Checked", [](cPopupMenu& m, qint32 i) { return m.Checked(i); }},
        {"Enabled", plain(&cPopupMenu::Enabled)}, {"RadioCheck", plain(&cPopupMenu::RadioCheck)},
        {"Visible", plain(&cPopupMenu::Visible)}, {"Header", plain(&cPopupMenu::Header)},
        {"Default", plain(&cPopupMenu::Default)}, {"OwnerDraw", plain(&cPopupMenu::OwnerDraw)},
        {"ItemInfrequentlyUsed", plain(&cPopupMenu::ItemInfrequentlyUsed)},
        {"ShowCheckAndIcon", plain(&cPopupMenu::ShowCheckAndIcon)},
        {"RedisplayMenuOnClick", plain(&cPopupMenu::RedisplayMenuOnClick)},
    };
    struct Row { const char* name; std::function<void(cPopupMenu&)> change; };
    const Row rows[] = {
        {"Checked", [](cPopupMenu& m) { m.setChecked(1, true); }},
        {"Enabled", [](cPopupMenu& m) { m.setEnabled(1, false); }},
        {"RadioCheck", [](cPopupMenu& m) { m.setRadioCheck(1, true); }},
        {"Visible", [](cPopupMenu& m) { m.setVisible(1, false); }},
        {"Header", [](cPopupMenu& m) { m.setHeader(1, true); }},
        {"Default", [](cPopupMenu& m) { m.setDefault(1, true); }},
        {"OwnerDraw", [](cPopupMenu& m) { m.setOwnerDraw(1, true); }},
        {"ItemInfrequentlyUsed", [](cPopupMenu& m) { m.setItemInfrequentlyUsed(1, true); }},
        {"ShowCheckAndIcon", [](cPopupMenu& m) { m.setShowCheckAndIcon(1, true); }},
        {"RedisplayMenuOnClick", [](cPopupMenu& m) { m.setRedisplayMenuOnClick(1, true); }},
    };
    // Gives the value each property has on a new item, so the test needs no table of defaults.
    cPopupMenu fresh;
    fresh.AddItem("A");
    for (const Row& row : rows) {
        cPopupMenu source;
        source.AddItem("A");
        source.AddItem("B");
        row.change(source);
        source.Store("k");
        cPopupMenu m;
        ASSERT_EQ(restoreBytes(m, fileOf(source)).number, 0) << row.name;
        m.Restore("k");
        ASSERT_EQ(m.Count(), 2) << row.name;
        for (const Prop& p : props) {
            // Rows and properties are matched by name, so a row needs the very same name in both
            // tables.
            const bool changed = QLatin1String(p.name) == QLatin1String(row.name);
            // For Booleans, != changed flips the new item's value only in the changed row. Enabled
            // is true on a new item, so its own row expects true != true, which is false, and the
            // other rows expect true.
            EXPECT_EQ(p.get(m, 1), p.get(fresh, 1) != changed) << row.name << " changed, " << p.name << " read";
            EXPECT_EQ(p.get(m, 2), p.get(fresh, 1)) << row.name << " changed, " << p.name << " of the other item";
        }
    }
}

TEST(StoreMenu, ASnapshotThatCannotBeRebuiltRestoresNothing) {
    // A file whose second snapshot holds a caption that does not parse (a shortcut past the key
    // range): reading it works, restoring it changes nothing and raises nothing.
    cPopupMenu source;
    source.AddItem("Abrir\tF9");
    source.AddItem("Fechar");
    source.Store("good");
    source.Store("bad");
    QByteArray bytes = fileOf(source);
    const QByteArray ok = txt("Abrir\tF9");
    // The same caption is in both snapshots, so the search starts at the key "bad" and finds the
    // copy after it. "good" stays readable.
    const qsizetype second = bytes.indexOf(ok, bytes.indexOf("bad"));
    ASSERT_GT(second, 0);
    // txt writes a new count for the longer caption, so the file itself stays well formed and only
    // parsing the caption fails.
    bytes.replace(second, ok.size(), txt("Abrir\tF99999"));

    cPopupMenu m;
    ASSERT_EQ(restoreBytes(m, bytes).number, 0);
    m.Restore("good");
    ASSERT_EQ(captions(m), (QStringList{"Abrir", "Fechar"}));
    // Contrast this with a bad parent index, which makes Restore raise error 9.
    EXPECT_EQ(TestSupport::raised([&] { m.Restore("bad"); }).number, 0);
    EXPECT_EQ(captions(m), (QStringList{"Abrir", "Fechar"})) << "the menu as it was";
    EXPECT_EQ(m.CurrentlyRestoredKey(), "good");
    // 120 is the key code of F9, so the shortcut of the good snapshot is still in place as well.
    EXPECT_EQ(m.Item(1).iShortcutKey, 120);
    EXPECT_NE(m.hMenu(1), 0);
}

// A stored menu whose parents cannot be rebuilt (one further on, which a loop of parents needs,
// or one that does not exist) raises 9 on Restore, naming the item; the menu stays as it was.
TEST(StoreMenu, ASnapshotWithABadParentRaises9AndLeavesTheMenu) {
    // In the loop, item 1 names item 2, which isn't built yet when item 1 is, so the error names
    // item 1. In the other cases item 1 is good and item 2 is the one named.
    const struct {
        const char* name;
        qint32 firstParent, secondParent, badItem;
    } cases[] = {
        {"a loop", 2, 1, 1},
        {"a missing parent", 0, 7, 2},
        {"a negative parent", 0, -1, 2},
    };
    for (const auto& c : cases) {
        cPopupMenu source;
        source.AddItem("Pai");
        source.AddItem("Filho", {}, 0, 1);
        source.Store("bad");
        QByteArray bytes = fileOf(source);
        // A record's lParentIndex is the 4 bytes before its last thirteen Booleans (26 bytes);
        // the second record starts with its empty help text and then its caption.
        const qsizetype secondAt = bytes.size() - 26 - 4;
        // Counts back from the second record: 2 bytes for its empty help text, then the first
        // record's 26 bytes of Booleans and 4 of parent index.
        const qsizetype firstAt = bytes.indexOf(txt("Filho")) - 2 - 26 - 4;
        // Checks both places before anything is overwritten. If the record layout changes, the
        // test stops here instead of damaging some other field.
        ASSERT_EQ(bytes.mid(secondAt, 4), le32(1)) << c.name;
        ASSERT_EQ(bytes.mid(firstAt, 4), le32(0)) << c.name;
        bytes.replace(secondAt, 4, le32(c.secondParent));
        bytes.replace(firstAt, 4, le32(c.firstParent));
        cPopupMenu m;
        ASSERT_EQ(restoreBytes(m, bytes).number, 0) << c.name;
        // Added after reading, because reading clears the list. Store then makes "good" the
        // current key, which the failed Restore must not change.
        m.AddItem("Antes");
        m.Store("good");
        const TestSupport::Raised r = TestSupport::raised([&] { m.Restore("bad"); });
        EXPECT_EQ(r.number, 9) << c.name;
        EXPECT_TRUE(r.description.contains(QStringLiteral("item %1 of the stored menu 'bad'").arg(c.badItem)))
            << c.name << ": " << qPrintable(r.description);
        EXPECT_EQ(captions(m), QStringList{"Antes"}) << c.name;
        EXPECT_EQ(m.CurrentlyRestoredKey(), "good") << c.name;
    }
}

// A full disk while the menus are stored is the disk's error, as for every other file, and the
// old file stays.
TEST(StoreMenu, AFullDiskWhileStoringGivesTheDiskError) {
    TestSupport::FullDisk disk(16 * 1024);
    disk.seed("menus.bin", "old");
    cPopupMenu m;
    // Each record takes over 200 bytes, its help text alone 100, so 200 items need more than
    // 40,000 bytes where the disk has 16,384.
    for (int i = 0; i < 200; ++i) m.AddItem(QStringLiteral("Item %1").arg(i), QString(100, QLatin1Char('h')));
    m.Store("k");
    const TestSupport::Raised r = TestSupport::raised([&] { m.StoreToFile(nullptr, disk.filePath("menus.bin")); });
    EXPECT_EQ(r.number, 61) << qPrintable(r.description);
    QFile f(disk.filePath("menus.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // No half-written file may be left beside the old one either.
    EXPECT_EQ(disk.strayFiles({"menus.bin"}), QStringList());
}

TEST(StoreMenu, TextLengthsAreSignedSixteenBitCounts) {
    // Writing: 32,767 bytes is the longest text; a longer one fails the snapshot with "Overflow".
    struct Write { int bytes; bool ok; };
    // The rows are the highest signed 16-bit count, the first number past it, and the highest that
    // an unsigned count could hold. The last two must both fail, so the count can't be taken as
    // unsigned.
    for (const Write w : {Write{32767, true}, Write{32768, false}, Write{65535, false}}) {
        cPopupMenu m;
        m.AddItem("A", QString(w.bytes, QLatin1Char('h')));
        m.Store("k");
        // Store takes the long text without complaint. The error comes when the snapshot is
        // written out.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const auto r = TestSupport::raised([&] { m.StoreToFile(&out); });
        if (!w.ok) {
            EXPECT_EQ(r.number, 9) << w.bytes;
            EXPECT_EQ(r.description, "Overflow") << w.bytes;
            continue;
        }
        ASSERT_EQ(r.number, 0) << w.bytes;
        cPopupMenu back;
        ASSERT_EQ(restoreBytes(back, out.data()).number, 0);
        back.Restore("k");
        EXPECT_EQ(back.HelpText(1).size(), w.bytes);
    }

    // Reading: a negative count is no text, even with that many bytes after it.
    cPopupMenu one;
    one.AddItem("A");
    one.Store("k");
    const QByteArray good = fileOf(one);
    // The 45 bytes in front of the first record. It begins with the count of the help text, which
    // is empty here.
    const int helpAt = 11 + 4 + 10 + 4 + 7 + 4 + 1 + 4;
    ASSERT_EQ(good.mid(helpAt, 2), le16(0));
    for (const qint16 count : {qint16(-1), qint16(-32768)}) {
        QByteArray bad = good;
        // Puts in as many bytes as the count would mean if read as unsigned: 65,535 for -1 and
        // 32,768 for -32768. The error must then come from the sign, not from a lack of data.
        bad.replace(helpAt, 2, le16(count) + QByteArray(quint16(count), 'x'));
        cPopupMenu m;
        const auto r = restoreBytes(m, bad);
        EXPECT_EQ(r.number, 9) << count;
        EXPECT_EQ(r.description, "Overflow") << count;
    }
}

namespace {

// Every item's record flags and native entry (state, type, submenu, data), and each menu's count.
QStringList nativeState(cPopupMenu& m) {
    QStringList out;
    for (qint32 i = 1; i <= m.Count(); ++i) {
        const tMenuItem& it = m.Item(i);
        Win32::MENUITEMINFO info;
        info.fMask = Win32::MIIM_STATE | Win32::MIIM_TYPE | Win32::MIIM_SUBMENU | Win32::MIIM_DATA;
        // Looks the entry up by ID in the item's own menu. The result goes into the text too, so
        // an item without a native entry can't pass as one whose fields are all 0.
        const bool found = Win32::GetMenuItemInfo(it.hMenu, it.lNativeID, false, info);
        // The submenu is noted as present or not, since handles differ between two menus that are
        // otherwise alike.
        out << QStringLiteral("%1 %2|%3 %4 %5 %6|%7%8%9%10%11%12%13%14%15")
                   .arg(m.Caption(i))
                   .arg(found)
                   .arg(info.fState)
                   .arg(info.fType)
                   .arg(info.hSubMenu != 0)
                   .arg(info.dwItemData)
                   .arg(it.bChecked)
                   .arg(it.bHeader)
                   .arg(it.bDefault)
                   .arg(it.bOwnerDraw)
                   .arg(it.bRadioCheck)
                   .arg(it.bVisible)
                   .arg(it.bInfrequentlyUsed)
                   .arg(it.bShowCheckAndIcon)
                   .arg(it.bRedisplayMenuOnClick)
            + QStringLiteral(" n%1").arg(Win32::GetMenuItemCount(it.hMenu));
    }
    return out;
}

} // namespace

// A restored item's flags and native entry are those its setters give it, one after the other.
TEST(StoreMenu, RestoredEntriesAreThoseTheSettersGive) {
    // Each row sets several flags together, because a setter may change what an earlier one did.
    struct Flags { bool header, def, owner, radio, visible, rare, showBoth, redisplay; };
    const Flags table[] = {
        {false, false, false, false, true, false, false, false}, {true, false, false, false, true, false, false, false},
        {false, true, false, false, true, false, true, false},   {false, false, true, true, true, false, false, true},
        {false, false, false, true, false, true, false, false},  {false, true, false, false, true, true, true, true},
        {true, true, true, true, false, true, true, true},       {false, false, false, false, true, true, false, false},
    };
    const auto build = [&](cPopupMenu& m) {
        const qint32 top = m.AddItem("Menu");
        qint32 n = 0;
        for (const Flags& f : table) {
            // Items with an even number start out checked. Items 4 and 6 also get a radio mark,
            // which clears the check mark again, and the restored menu has to end up the same way.
            const bool checked = n % 2 == 0;
            const QString caption = n == 3 ? QStringLiteral("-") : QStringLiteral("Item &%1\tCtrl+F%2").arg(n).arg(n + 1);
            // Items 0 to 3 go to the root menu and the rest into the submenu of "Menu". Item 3 is
            // a separator and item 2 is disabled.
            const qint32 i = m.AddItem(caption, QStringLiteral("h"), n, n < 4 ? 0 : top, -1, checked, n != 2);
            m.setHeader(i, f.header);
            m.setDefault(i, f.def);
            m.setOwnerDraw(i, f.owner);
            m.setRadioCheck(i, f.radio);
            m.setVisible(i, f.visible);
            m.setItemInfrequentlyUsed(i, f.rare);
            m.setShowCheckAndIcon(i, f.showBoth);
            m.setRedisplayMenuOnClick(i, f.redisplay);
            ++n;
        }
        // Switched on after all the items are there, so the chevron is added at the end of the
        // list and no item index used above shifts.
        m.setHideInfrequentlyUsed(true);
    };
    cPopupMenu built;
    build(built);
    cPopupMenu source;
    // A second menu built by the same steps, so the one used for comparison has never been stored.
    build(source);
    source.Store(QStringLiteral("s"));
    cPopupMenu restored;
    // The stored blocks have no place for this setting, so the new menu must be given it before
    // Restore. Without it, the rare items would have normal entries and the chevron would be
    // absent.
    restored.setHideInfrequentlyUsed(true);
    ASSERT_EQ(restoreBytes(restored, fileOf(source)).number, 0);
    restored.Restore(QStringLiteral("s"));
    EXPECT_EQ(nativeState(restored), nativeState(built));
}
