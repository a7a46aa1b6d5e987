// UpdateBatch of many rows on every backend: the rows of one shape go to ODBC servers together,
// and what reaches the table, the conflicts found and what stays pending are those of writing
// the rows one by one.
#include "ConnectionImpl.h"
#include "AdoTestSupport.h"
#include "NewBytes.h"
#include <malloc.h>
#include <map>

using namespace ADODB;
using namespace AdoTest;

namespace {

template <class B> QStringList wideSchema()
{
    const QString name = QString::fromLatin1(B::name);
    if (name == u"Access")
        return {QStringLiteral("CREATE TABLE wide (id LONG PRIMARY KEY, qty LONG, name TEXT(40) NOT NULL, note MEMO, "
                               "price CURRENCY, made DATETIME, pic LONGBINARY)"),
                QStringLiteral("CREATE UNIQUE INDEX wide_name ON wide (name)")};
    if (name == u"MariaDB")
        return {QStringLiteral("CREATE TABLE wide (id INT PRIMARY KEY, qty INT, name VARCHAR(40) NOT NULL, note LONGTEXT, "
                               "price DECIMAL(19,4), made DATETIME, pic LONGBLOB, UNIQUE KEY wide_name (name)) ENGINE=InnoDB CHARACTER SET utf8mb4")};
    return {QStringLiteral("CREATE TABLE wide (id INT PRIMARY KEY, qty INT, name NVARCHAR(40) NOT NULL, note NTEXT, "
                           "price MONEY, made DATETIME, pic IMAGE, CONSTRAINT wide_name UNIQUE (name))")};
}

template <class B> class BatchWrite : public BackendTest<B> {
protected:
    void SetUp() override
    {
        BackendTest<B>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        exec(this->conn, QStringLiteral("DROP TABLE IF EXISTS wide"));
        for (const QString& s : wideSchema<B>()) exec(this->conn, s);
    }
    void TearDown() override
    {
        if (this->conn && this->conn->State() == adStateOpen) exec(this->conn, QStringLiteral("DROP TABLE IF EXISTS wide"));
    }

    // Rows 1..n: qty = id, name "n<id>", no note, price id/4, made a day of 2024.
    void seed(int n)
    {
        auto rs = Recordset::create();
        rs->setActiveConnection(this->conn);
        rs->setCursorLocation(adUseClient);
        rs->setLockType(adLockBatchOptimistic);
        rs->Open(VBA::Variant(QStringLiteral("SELECT id, qty, name, note, price, made FROM wide")), nullptr, adOpenStatic);
        for (int id = 1; id <= n; ++id) {
            rs->AddNew();
            rs->setValue(QStringLiteral("id"), id);
            rs->setValue(QStringLiteral("qty"), id);
            rs->setValue(QStringLiteral("name"), QStringLiteral("n%1").arg(id));
            rs->setValue(QStringLiteral("price"), VBA::Currency::fromRaw(int64_t(id) * 2500));
            rs->setValue(QStringLiteral("made"), VBA::DateSerial(2024, 1 + id % 12, 1 + id % 28));
        }
        rs->UpdateBatch();
        rs->Close();
    }
    RecordsetPtr all() { return disconnected(this->conn, QStringLiteral("SELECT id, qty, name, note, price, made FROM wide ORDER BY id")); }
    // Every row as text, by id.
    static std::map<int, QStringList> rowsOf(const RecordsetPtr& rs)
    {
        std::map<int, QStringList> out;
        for (int r = 0; r < rs->rowCount(); ++r) {
            QStringList cells;
            for (int f = 1; f < rs->columnCount(); ++f) {
                const VBA::Variant v = rs->value(r, f);
                cells << (v.isNull() ? QStringLiteral("<null>") : VBA::CStr(v));
            }
            out[VBA::CLng(rs->value(r, 0))] = cells;
        }
        return out;
    }
    std::map<int, QStringList> table() { return rowsOf(all()); }
    void write(const RecordsetPtr& rs)
    {
        rs->setActiveConnection(this->conn);
        rs->UpdateBatch();
        rs->setActiveConnection(nullptr);
    }
    long pending(const RecordsetPtr& rs)
    {
        rs->setFilter(int(adFilterPendingRecords));
        const long n = rs->RecordCount();
        rs->setFilter(QString());
        return n;
    }
};

TYPED_TEST_SUITE(BatchWrite, Backends, BackendNames);

TYPED_TEST(BatchWrite, ManyRowsOfOneShapeAreEachWritten)
{
    // The usual, and ten times as many where the server is not the slow stand-in.
    for (const int n : {1000, TypeParam::name == std::string("SqlServer") ? 0 : 10000}) {
        if (n == 0) continue;
        exec(this->conn, QStringLiteral("DELETE FROM wide"));
        this->seed(n);
        auto rs = this->all();
        ASSERT_EQ(rs->RecordCount(), n);
        for (int r = 0; r < n; ++r) rs->setValue(r, 1, r % 97 == 0 ? VBA::Variant::Null() : VBA::Variant(-(r + 1) * 3));
        const auto expected = this->rowsOf(rs);
        this->write(rs);
        EXPECT_EQ(this->pending(rs), 0);
        EXPECT_EQ(this->table(), expected) << n;
        EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT COUNT(*) FROM wide WHERE qty IS NULL"))), (n + 96) / 97);
    }
}

TYPED_TEST(BatchWrite, ConflictsAreThoseOfRowByRowAndNothingIsWritten)
{
    this->seed(1000);
    auto rs = this->all();
    // Someone else changes two rows and deletes a third meanwhile.
    auto other = this->second();
    exec(other, QStringLiteral("UPDATE wide SET qty = 5000 WHERE id = 10"));
    exec(other, QStringLiteral("UPDATE wide SET name = 'x500' WHERE id = 500"));
    exec(other, QStringLiteral("DELETE FROM wide WHERE id = 700"));
    other->Close();
    for (int r = 0; r < 1000; ++r) rs->setValue(r, 1, r + 2000);
    rs->setValue(499, 2, QStringLiteral("mine500"));   // the name someone else changed
    rs->setAbsolutePosition(900);
    rs->Delete();
    const auto before = this->table();
    rs->setActiveConnection(this->conn);
    QString text;
    EXPECT_EQ(errorOf([&] { rs->UpdateBatch(); }, &text), Provider::RowChanged);
    EXPECT_TRUE(text.contains(QStringLiteral("(3 rows)"))) << text.toStdString();
    EXPECT_EQ(this->table(), before);   // nothing of the batch was written
    rs->setFilter(int(adFilterConflictingRecords));
    std::vector<int> conflicting;
    for (int r = 0; r < rs->rowCount(); ++r) {
        conflicting.push_back(VBA::CLng(rs->value(r, 0)));
        EXPECT_TRUE(rs->Status() & adRecConcurrencyViolation);
    }
    EXPECT_EQ(conflicting, (std::vector<int>{10, 500, 700}));
    rs->setFilter(QString());
    EXPECT_EQ(this->pending(rs), 999);
    // Without the conflicting changes the rest goes through.
    rs->setFilter(int(adFilterConflictingRecords));
    rs->CancelBatch(adAffectGroup);
    rs->setFilter(QString());
    rs->UpdateBatch();
    EXPECT_EQ(this->pending(rs), 0);
    const auto after = this->table();
    EXPECT_EQ(after.size(), 998u);
    EXPECT_EQ(after.count(900), 0u);
    EXPECT_EQ(after.at(1).at(0), QStringLiteral("2000"));
    EXPECT_EQ(after.at(10).at(0), QStringLiteral("5000"));
    EXPECT_EQ(after.at(500).at(1), QStringLiteral("x500"));
}

TYPED_TEST(BatchWrite, AFailingRowInARunWritesNothing)
{
    this->seed(1000);
    auto rs = this->all();
    for (int r = 0; r < 1000; ++r) rs->setValue(r, 2, QStringLiteral("m%1").arg(r + 1));
    rs->setValue(600, 2, QStringLiteral("m3"));   // the name row 3 takes too: unique index
    const auto before = this->table();
    rs->setActiveConnection(this->conn);
    EXPECT_EQ(errorOf([&] { rs->UpdateBatch(); }), Provider::Integrity);
    EXPECT_EQ(this->table(), before);
    EXPECT_EQ(this->pending(rs), 1000);
    rs->setFilter(int(adFilterConflictingRecords));
    EXPECT_EQ(rs->RecordCount(), 0);
}

TYPED_TEST(BatchWrite, UpdatesDeletesAndInsertsMixedKeepTheirOrder)
{
    this->seed(300);
    auto rs = this->all();
    for (int r = 0; r < 300; ++r)
        if (r % 3 == 0) rs->setValue(r, 1, 7000 + r);
    // Deleted rows between the updated ones, and a new row taking a deleted row's key and name.
    for (const int id : {250, 120, 5}) {
        rs->setFilter(QStringLiteral("id = %1").arg(id));
        rs->Delete();
    }
    rs->setFilter(QString());
    for (const int id : {5, 301, 302, 303}) {
        rs->AddNew();
        rs->setValue(QStringLiteral("id"), id);
        rs->setValue(QStringLiteral("qty"), id * 10);
        rs->setValue(QStringLiteral("name"), QStringLiteral("n%1").arg(id));
        rs->setValue(QStringLiteral("note"), QStringLiteral("new"));
        rs->Update();
    }
    const auto expected = this->rowsOf(rs);
    this->write(rs);
    EXPECT_EQ(this->pending(rs), 0);
    EXPECT_EQ(this->table(), expected);
    EXPECT_EQ(this->table().size(), 300u - 3 + 4);
}

TYPED_TEST(BatchWrite, ManyDeletedRowsGoInOnePassAndPositionsStay)
{
    // Ten times the usual rows where the server is not the slow stand-in; half of them deleted.
    const int n = TypeParam::name == std::string("SqlServer") ? 1000 : 10000;
    this->seed(n);
    auto rs = this->all();
    auto clone = rs->Clone();
    clone->setFilter(QStringLiteral("qty < 100"));
    clone->setSort(QStringLiteral("id DESC"));
    std::map<int, VBA::Variant> marks;
    for (const int id : {2, 3, n / 2, n - 1, n}) {
        rs->setAbsolutePosition(id);
        marks[id] = rs->Bookmark();
    }
    for (int r = 99; r < n; r += 10) rs->setValue(r, 1, -(r + 1));
    for (int r = n - 1; r >= 0; r -= 2) {   // the odd ids
        rs->setCurrentRow(r - 1);
        rs->Delete();
    }
    ASSERT_EQ(rs->RecordCount(), n / 2);
    ASSERT_EQ(clone->RecordCount(), 49);
    rs->setBookmark(marks[n / 2]);
    const auto expected = this->rowsOf(rs);
    const uint64_t movedBefore = detail::CellVector::moved();
    this->write(rs);
    // One compaction: no value moves more than once.
    EXPECT_LE(detail::CellVector::moved() - movedBefore, uint64_t(n) * 6);
    // The current row, bookmarks and positions are those of the rows kept.
    EXPECT_EQ(VBA::CLng(rs->value(QStringLiteral("id"))), n / 2);
    EXPECT_EQ(rs->AbsolutePosition(), n / 4);
    EXPECT_EQ(this->pending(rs), 0);
    EXPECT_EQ(this->table(), expected);
    EXPECT_EQ(this->rowsOf(rs), expected);
    for (const auto& [id, mark] : marks) {
        if (id % 2) {
            const auto gone = mark;
            EXPECT_NE(errorOf([&] { rs->setBookmark(gone); }), 0) << id;
            continue;
        }
        rs->setBookmark(mark);
        EXPECT_EQ(VBA::CLng(rs->value(QStringLiteral("id"))), id);
        EXPECT_EQ(rs->AbsolutePosition(), id / 2);
        EXPECT_EQ(rs->Status(), long(adRecUnmodified));
    }
    for (int r = 0; r < rs->rowCount(); ++r) {
        const int id = 2 * (r + 1);
        ASSERT_EQ(VBA::CLng(rs->value(r, 0)), id);
        EXPECT_EQ(VBA::CLng(rs->value(r, 1)), id % 10 == 0 && id >= 100 ? -id : id);
    }
    // Filters, the clone's (made before, sorted) and a new one.
    ASSERT_EQ(clone->RecordCount(), 49);
    for (int r = 0; r < clone->rowCount(); ++r) EXPECT_EQ(VBA::CLng(clone->value(r, 0)), 98 - 2 * r);
    rs->setFilter(QStringLiteral("id > %1").arg(n - 100));
    EXPECT_EQ(rs->RecordCount(), 50);
    EXPECT_EQ(VBA::CLng(rs->value(0, 0)), n - 98);
    rs->setFilter(QString());
    EXPECT_EQ(rs->RecordCount(), n / 2);
}

TYPED_TEST(BatchWrite, FieldsOfEveryEditAreWritten)
{
    this->seed(200);
    auto rs = this->all();
    for (int r = 0; r < 200; ++r) {
        // The first edit of a row changes qty (to the ends of a Long on some rows) ...
        rs->setValue(r, 1, r % 50 == 2 ? INT32_MIN : r % 50 == 1 ? INT32_MAX : 1000 + r);
        // ... a second one the name on every third row, and sets qty back on every fifth.
        if (r % 3 == 0) rs->setValue(r, 2, QStringLiteral("e%1").arg(r));
        if (r % 5 == 0) rs->setValue(r, 1, r + 1);
    }
    // A value set to what the cell holds is no change.
    rs->setValue(7, 5, rs->value(7, 5));
    const auto expected = this->rowsOf(rs);
    this->write(rs);
    EXPECT_EQ(this->pending(rs), 0);
    EXPECT_EQ(this->table(), expected);
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT COUNT(*) FROM wide WHERE name LIKE 'e%'"))), 67);
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT COUNT(*) FROM wide WHERE qty = id"))), 40);
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT COUNT(*) FROM wide WHERE qty = 2147483647"))), 4);
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT COUNT(*) FROM wide WHERE qty = -2147483648"))), 4);
}

TYPED_TEST(BatchWrite, RowsOfDifferentShapesAreEachWritten)
{
    this->seed(400);
    exec(this->conn, QStringLiteral("UPDATE wide SET qty = NULL, price = NULL WHERE id > 350"));
    auto rs = this->all();
    for (int r = 0; r < 400; ++r) {
        switch ((r / 50 + r % 3) % 5) {   // blocks of a shape, and shapes in turn
        case 0: rs->setValue(r, 1, r * 2); break;
        case 1: rs->setValue(r, 2, QStringLiteral("s%1").arg(r)); break;
        case 2: rs->setValue(r, 1, VBA::Variant::Null()); rs->setValue(r, 2, QStringLiteral("t%1").arg(r)); break;
        case 3: rs->setValue(r, 4, VBA::Currency::fromRaw(int64_t(r) * 12345)); rs->setValue(r, 5, VBA::DateSerial(2020, 2, 29)); break;
        default: rs->setValue(r, 5, VBA::Variant::Null()); rs->setValue(r, 3, QStringLiteral("note %1").arg(r)); break;
        }
    }
    const auto expected = this->rowsOf(rs);
    this->write(rs);
    EXPECT_EQ(this->pending(rs), 0);
    EXPECT_EQ(this->table(), expected);
}

TYPED_TEST(BatchWrite, RowsLeavingARunMidwayAreEachWritten)
{
    this->seed(300);
    auto rs = this->all();
    for (int r = 0; r < 300; ++r) {
        // Names and notes of every width (now and then one long enough to go as a long text),
        // then a price that every eleventh row sets back to its value as read: such rows leave
        // a run after its earlier fields were taken.
        rs->setValue(r, 2, QStringLiteral("t") + QString(r % 13, u'x') + QString::number(r));
        rs->setValue(r, 3, QString(r % 17 == 5 ? 4001 + r : 10 + r % 50, QChar(u'a' + r % 26)));
        const VBA::Variant price = rs->value(r, 4);
        rs->setValue(r, 4, VBA::Currency::fromRaw(int64_t(r) * 7 + 3));
        if (r % 11 == 4) rs->setValue(r, 4, price);
    }
    const auto expected = this->rowsOf(rs);
    this->write(rs);
    EXPECT_EQ(this->pending(rs), 0);
    EXPECT_EQ(this->table(), expected);
}

TYPED_TEST(BatchWrite, NullsAndLongTextsGoWhole)
{
    this->seed(40);
    auto rs = this->all();
    const QString astral = QString::fromUtf8("\xF0\x9F\x8E\xA8 tinta \xC3\xA7\xC3\xA3o ");
    const QList<QString> notes = {QString(), QStringLiteral(""), QStringLiteral("a"), QString(4000, u'x'), QString(4001, u'y'),
                                  astral.repeated(700), QString(100000, u'z'), QString()};
    for (int r = 0; r < 40; ++r) {
        const QString& note = notes[r % notes.size()];
        rs->setValue(r, 3, note.isNull() ? VBA::Variant::Null() : VBA::Variant(note));
        rs->setValue(r, 1, r % 2 ? VBA::Variant::Null() : VBA::Variant(r));
    }
    const auto expected = this->rowsOf(rs);
    this->write(rs);
    EXPECT_EQ(this->pending(rs), 0);
    const auto back = this->table();
    ASSERT_EQ(back.size(), expected.size());
    for (const auto& [id, cells] : expected) {
        EXPECT_EQ(back.at(id).at(2).size(), cells.at(2).size()) << id;
        EXPECT_TRUE(back.at(id) == cells) << id;
    }
}

TYPED_TEST(BatchWrite, BinaryValuesGoWhole)
{
    this->seed(30);
    auto rs = disconnected(this->conn, QStringLiteral("SELECT id, pic FROM wide ORDER BY id"));
    QByteArray all256;
    for (int i = 0; i < 256; ++i) all256.append(char(i));
    const QList<QByteArray> pics = {QByteArray(), QByteArray(1, '\0'), all256, all256.repeated(31) + "x", all256.repeated(40), QByteArray()};
    std::map<int, QByteArray> expected;
    for (int r = 0; r < 30; ++r) {
        const QByteArray& pic = pics[r % pics.size()];
        if (r % pics.size() == 0) continue;   // stays Null
        rs->setValue(r, 1, pic);
        expected[VBA::CLng(rs->value(r, 0))] = pic;
    }
    this->write(rs);
    auto back = disconnected(this->conn, QStringLiteral("SELECT id, pic FROM wide ORDER BY id"));
    for (int r = 0; r < back->rowCount(); ++r) {
        const int id = VBA::CLng(back->value(r, 0));
        const VBA::Variant v = back->value(r, 1);
        if (!expected.count(id)) {
            EXPECT_TRUE(v.isNull()) << id;
            continue;
        }
        ASSERT_TRUE(v.isByteArray()) << id;
        EXPECT_EQ(v.bytes(), expected[id]) << id;
    }
}

// Statements the server was sent on this connection.
long questions(const ConnectionPtr& c)
{
    auto rs = c->Execute(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"));
    return VBA::CLng(rs->Fields(1)->Value());
}

// The wide table on MariaDB, filled with rows 1..n: qty = id, name "n<id>".
class MariaBatchWrite : public BatchWrite<MariaBackend> {
protected:
    void fill(int n)
    {
        QStringList values;
        for (int id = 1; id <= n; ++id) values << QStringLiteral("(%1, %1, 'n%1')").arg(id);
        exec(conn, QStringLiteral("INSERT INTO wide (id, qty, name) VALUES ") + values.join(u','));
    }
};

TEST_F(MariaBatchWrite, RowsOfOneShapeGoInAHandfulOfStatements)
{
    fill(1000);
    auto rs = disconnected(conn, QStringLiteral("SELECT id, qty, name FROM wide ORDER BY id"));
    for (int r = 0; r < 1000; ++r) {
        rs->setValue(r, 1, r % 10 == 0 ? VBA::Variant::Null() : VBA::Variant(r * 7));
        if (r >= 500) rs->setValue(r, 2, QStringLiteral("m%1").arg(r));
    }
    rs->setActiveConnection(conn);
    const long before = questions(conn);
    rs->UpdateBatch();
    const long sent = questions(conn) - before - 1;
    EXPECT_LT(sent, 20) << "statements for 1000 rows of two shapes";
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM wide WHERE qty IS NULL"))), 100);
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT SUM(qty) FROM wide"))), 7 * (999 * 1000 / 2 - 10 * (99 * 100 / 2)));
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM wide WHERE name LIKE 'm%'"))), 500);
}

// Memory a write takes fresh costs page faults: a batch takes the memory of one run of
// parameter arrays (and no list of its rows), however many rows it writes.
TEST_F(MariaBatchWrite, ABatchTakesTheMemoryOfOneRunWhateverItsRows)
{
    auto bytesOfBatch = [&](int rows) {
        exec(conn, QStringLiteral("DELETE FROM wide"));
        fill(rows);
        auto rs = disconnected(conn, QStringLiteral("SELECT id, qty, name FROM wide ORDER BY id"));
        for (int r = 0; r < rows; ++r) rs->setValue(r, 1, r + 5);
        rs->setActiveConnection(conn);
        size_t bytes = 0;
        {
            const NewBytes counted(&bytes);
            rs->UpdateBatch();
        }
        EXPECT_EQ(VBA::CDbl(scalar(conn, QStringLiteral("SELECT SUM(qty) FROM wide"))), double(rows) * (rows - 1) / 2 + 5.0 * rows);
        return bytes;
    };
    const size_t few = bytesOfBatch(4000), many = bytesOfBatch(20000);
    EXPECT_LT(many, few + 16000 * 2) << "bytes for 4000 rows: " << few << ", for 20000: " << many;
}

// MariaDB's driver loses a converted time for each row of an array of timestamps; batches of
// dates sent over and over must hold no more memory.
TEST_F(MariaBatchWrite, DatesWrittenOverAndOverHoldNoMoreMemory)
{
    constexpr int rows = 5000;
    fill(rows);
    auto rs = disconnected(conn, QStringLiteral("SELECT id, made FROM wide ORDER BY id"));
    rs->setActiveConnection(conn);
    auto round = [&](int n) {
        for (int r = 0; r < rows; ++r) rs->setValue(r, 1, VBA::DateSerial(2024, 1 + (r + n) % 12, 1 + (r + n) % 28));
        rs->UpdateBatch();
    };
    round(0);
    round(1);
    const size_t before = mallinfo2().uordblks;
    for (int n = 2; n < 6; ++n) round(n);
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after > before ? after - before : 0, size_t(rows) * 40) << "bytes held after four more batches";
    EXPECT_EQ(VBA::CLng(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM wide WHERE made = '2024-06-06'"))), rows / 84 + 1);
}

} // namespace
