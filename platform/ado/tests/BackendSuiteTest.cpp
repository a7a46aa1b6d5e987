// The same recordset, command, stream, transaction and error tests on an "Access" file, on MariaDB
// and on SQL Server (the TDS test server through FreeTDS).
#include "AdoTestSupport.h"

using namespace ADODB;
using namespace AdoTest;

namespace {

// Adds the seed rows and two ways of reading them to the backend fixture. Each test below is
// instantiated once per type in Backends, and what differs between servers comes from TypeParam.
// Members are reached through this-> because the base class depends on B.
template <class B> class Suite : public BackendTest<B> {
protected:
    // Three rows through a typed command.
    void seed()
    {
        auto cmd = Command::create();
        cmd->setActiveConnection(this->conn);
        // The id is left out, so the database assigns it; rows inserted in turn are later read in
        // id order.
        cmd->setCommandText(QStringLiteral("INSERT INTO items (name, qty, price, made, active, note) VALUES (?, ?, ?, ?, ?, ?)"));
        cmd->setCommandType(adCmdText);
        auto p = cmd->Parameters();
        // The question marks are filled by position, so the parameters must be appended in the
        // order of the column list, although the loop below sets them by name.
        p->Append(Command::CreateParameter(QStringLiteral("name"), adVarWChar, adParamInput, 20));
        p->Append(Command::CreateParameter(QStringLiteral("qty"), adInteger));
        p->Append(Command::CreateParameter(QStringLiteral("price"), adCurrency));
        p->Append(Command::CreateParameter(QStringLiteral("made"), adDate));
        p->Append(Command::CreateParameter(QStringLiteral("active"), adBoolean));
        p->Append(Command::CreateParameter(QStringLiteral("note"), adLongVarWChar));
        // Prices are kept as text so that Currency gets its four decimals exactly; 1000.0001 would
        // show a rounding through a narrower type.
        const struct { const char* name; int qty; const char* price; int day; bool active; } rows[] = {
            {"alpha", 1, "1.5", 1, true}, {"Beta", 2, "2.25", 2, false}, {"gamma", 3, "1000.0001", 3, true}};
        for (const auto& r : rows) {
            // One command serves all rows: only the parameter values change between executions, so
            // each must be set again for every row.
            p->Item(QStringLiteral("name"))->setValue(QString::fromLatin1(r.name));
            p->Item(QStringLiteral("qty"))->setValue(r.qty);
            p->Item(QStringLiteral("price"))->setValue(VBA::Currency::fromInvariant(QString::fromLatin1(r.price)));
            p->Item(QStringLiteral("made"))->setValue(VBA::DateSerial(2024, 1, r.day));
            p->Item(QStringLiteral("active"))->setValue(r.active);
            p->Item(QStringLiteral("note"))->setValue(VBA::Variant::Null());
            long affected = 0;
            cmd->Execute(&affected, {}, adExecuteNoRecords);
            ASSERT_EQ(affected, 1);
        }
    }
    // Sorted by id, the seeded rows are alpha, Beta and gamma at rows 0, 1 and 2, with name in
    // column 1. Tests rely on both when they use positions.
    RecordsetPtr all() { return disconnected(this->conn, QStringLiteral("SELECT id, name, qty, price, made, active, note, pic FROM items ORDER BY id")); }
    long count(const QString& where = {})
    {
        // The condition is glued on as it stands, so callers pass it with a leading space and the
        // word WHERE; with no argument all rows are counted.
        return VBA::CLng(scalar(this->conn, QStringLiteral("SELECT COUNT(*) FROM items") + where));
    }
};

TYPED_TEST_SUITE(Suite, Backends, BackendNames);

TYPED_TEST(Suite, ReadsTypedValuesAndMoves)
{
    this->seed();
    auto rs = this->all();
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_EQ(rs->ActiveConnection(), nullptr);
    ASSERT_EQ(rs->RecordCount(), 3);
    EXPECT_FALSE(rs->BOF());
    // AbsolutePosition counts from 1, while value(row, column) and Fields(index) count from 0.
    EXPECT_EQ(rs->AbsolutePosition(), 1);

    EXPECT_EQ(rs->Fields(QStringLiteral("name"))->Type(), adVarWChar);
    EXPECT_EQ(rs->Fields(QStringLiteral("name"))->DefinedSize(), 20);
    EXPECT_EQ(rs->Fields(QStringLiteral("qty"))->Type(), adInteger);
    // Servers report money and dates under different type codes, so the expected ones come from
    // the backend.
    EXPECT_EQ(rs->Fields(QStringLiteral("price"))->Type(), TypeParam::priceType);
    EXPECT_EQ(rs->Fields(QStringLiteral("made"))->Type(), TypeParam::dateType);
    EXPECT_EQ(rs->Fields(QStringLiteral("active"))->Type(), adBoolean);
    // Either long text type will do here, the wide or the narrow one.
    EXPECT_EQ(rs->Fields(QStringLiteral("note"))->Type() == adLongVarWChar || rs->Fields(QStringLiteral("note"))->Type() == adLongVarChar, true);
    EXPECT_EQ(rs->Fields(QStringLiteral("pic"))->Type(), adLongVarBinary);
    EXPECT_FALSE(rs->Fields(QStringLiteral("name"))->Attributes() & adFldIsNullable);
    EXPECT_TRUE(rs->Fields(QStringLiteral("qty"))->Attributes() & adFldIsNullable);

    EXPECT_EQ(rs->Fields(1)->Value(), VBA::Variant(QStringLiteral("alpha")));
    EXPECT_EQ(rs->value(QStringLiteral("qty")), VBA::Variant(1));
    EXPECT_EQ(rs->value(QStringLiteral("price")), VBA::Variant(VBA::Currency::fromInvariant(QStringLiteral("1.5"))));
    EXPECT_EQ(rs->value(QStringLiteral("made")), VBA::Variant(VBA::DateSerial(2024, 1, 1)));
    EXPECT_EQ(rs->value(QStringLiteral("active")), VBA::Variant(true));
    EXPECT_TRUE(rs->value(QStringLiteral("note")).isNull());

    // Kept while row one is current, to show further down that a bookmark leads back even from
    // past the end.
    const VBA::Variant first = rs->Bookmark();
    rs->MoveNext();
    EXPECT_EQ(rs->value(QStringLiteral("active")), VBA::Variant(false));
    rs->MoveLast();
    EXPECT_EQ(rs->value(QStringLiteral("price")), VBA::Variant(VBA::Currency::fromInvariant(QStringLiteral("1000.0001"))));
    rs->MoveNext();
    EXPECT_TRUE(rs->EOF_());
    // Stepping from the last row to the end is allowed; one more step from there is an error, and
    // so is reading a value.
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }), adErrNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("name")); }), adErrNoCurrentRecord);
    rs->setBookmark(first);
    EXPECT_EQ(rs->value(QStringLiteral("name")), VBA::Variant(QStringLiteral("alpha")));
    // Going back from the first row reaches BOF without an error, mirroring the end of the
    // recordset.
    rs->MovePrevious();
    EXPECT_TRUE(rs->BOF());
    // The grid path reads without moving.
    EXPECT_EQ(rs->value(2, 1), VBA::Variant(QStringLiteral("gamma")));
    EXPECT_TRUE(rs->BOF());
}

// Texts of every length and script come back whole, next to Nulls and empty texts.
TYPED_TEST(Suite, TextsOfAnyLengthAndScriptReadBackWhole)
{
    auto cmd = Command::create();
    cmd->setActiveConnection(this->conn);
    cmd->setCommandText(QStringLiteral("INSERT INTO items (name, qty, note) VALUES (?, ?, ?)"));
    cmd->setCommandType(adCmdText);
    auto p = cmd->Parameters();
    p->Append(Command::CreateParameter(QStringLiteral("name"), adVarWChar, adParamInput, 20));
    p->Append(Command::CreateParameter(QStringLiteral("qty"), adInteger));
    p->Append(Command::CreateParameter(QStringLiteral("note"), adLongVarWChar));
    QString mixed;
    // Cycles through characters of one, two, three and one bytes in UTF-8. The 5000 characters are
    // 1250 cycles of 7 bytes, 8750 bytes in all, so a length taken in characters where bytes are
    // meant would cut the text.
    for (int i = 0; i < 5000; ++i) mixed += QChar(u"aç漢 "[i % 4]);
    // QString() stands for Null and the empty literal for an empty text. The two must stay apart
    // on the way there and back, and isNull() is what separates them.
    const struct { const char* name; QString note; } rows[] = {
        {"ação", QString()}, {"漢字 ü", QStringLiteral("")}, {"plain", QStringLiteral("çé")},
        {"long", mixed}, {"longer", QString(40000, u'y') + QStringLiteral("ão")}};
    int qty = 0;
    for (const auto& r : rows) {
        p->Item(QStringLiteral("name"))->setValue(QString::fromUtf8(r.name));
        // Numbered from 1 in the order of the array; sorting by it lets row i of the result be
        // compared with rows[i].
        p->Item(QStringLiteral("qty"))->setValue(++qty);
        p->Item(QStringLiteral("note"))->setValue(r.note.isNull() ? VBA::Variant::Null() : VBA::Variant(r.note));
        cmd->Execute(nullptr, {}, adExecuteNoRecords);
    }
    auto rs = disconnected(this->conn, QStringLiteral("SELECT name, note, qty FROM items ORDER BY qty"));
    ASSERT_EQ(rs->RecordCount(), int(std::size(rows)));
    for (int i = 0; i < rs->rowCount(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rs->value(i, 0), VBA::Variant(QString::fromUtf8(rows[i].name)));
        const VBA::Variant note = rs->value(i, 1);
        if (rows[i].note.isNull()) EXPECT_TRUE(note.isNull());
        else EXPECT_EQ(VBA::CStr(note), rows[i].note);
        EXPECT_EQ(rs->value(i, 2), VBA::Variant(i + 1));
    }
}

TYPED_TEST(Suite, DisconnectedBatchWritesInsertsUpdatesAndDeletes)
{
    this->seed();
    auto rs = this->all();
    rs->Find(QStringLiteral("name = 'beta'"));   // text compares ignore case
    ASSERT_FALSE(rs->EOF_());
    rs->setValue(QStringLiteral("qty"), 20);
    // Quotes, a semicolon and a comment mark would end or change the statement if the value were
    // pasted into the SQL unescaped.
    rs->setValue(QStringLiteral("note"), QStringLiteral("it's; \"quoted\" -- text"));
    rs->Update();
    // Moving away ends the edit of Beta; the row deleted next is alpha.
    rs->MoveFirst();
    rs->Delete();
    rs->AddNew();
    rs->setValue(QStringLiteral("name"), QStringLiteral("delta"));
    rs->setValue(QStringLiteral("qty"), 4);
    rs->setValue(QStringLiteral("price"), VBA::Currency::fromInvariant(QStringLiteral("0.0001")));
    rs->setValue(QStringLiteral("made"), VBA::DateSerial(2023, 12, 31));
    rs->setValue(QStringLiteral("active"), false);
    rs->Update();
    // Three rows, less alpha, plus delta.
    EXPECT_EQ(rs->RecordCount(), 3);
    // Nothing reached the database yet.
    EXPECT_EQ(this->count(), 3);
    rs->setFilter(int(adFilterPendingRecords));
    // Three changes are pending, but the deleted alpha is not among the rows shown: only Beta and
    // delta are counted.
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->setFilter(QString());

    // The recordset was read disconnected, so it needs a connection to write its batch; taking it
    // away again leaves the rows usable in memory.
    rs->setActiveConnection(this->conn);
    rs->UpdateBatch();
    rs->setActiveConnection(nullptr);

    EXPECT_EQ(this->count(), 3);
    EXPECT_EQ(this->count(QStringLiteral(" WHERE name = 'alpha'")), 0);
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT qty FROM items WHERE name = 'Beta'"))), 20);
    EXPECT_EQ(VBA::CStr(scalar(this->conn, QStringLiteral("SELECT note FROM items WHERE name = 'Beta'"))),
              QStringLiteral("it's; \"quoted\" -- text"));
    // The new row got the key the database gave it.
    rs->MoveLast();
    // The new row is last in the recordset. Its id was never set here, so a value can only have
    // come back with the write.
    const VBA::Variant id = rs->value(QStringLiteral("id"));
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(VBA::CStr(scalar(this->conn, QStringLiteral("SELECT name FROM items WHERE id = ") + VBA::CStr(id))), QStringLiteral("delta"));
    EXPECT_EQ(rs->Status(), adRecUnmodified);
    // A change after the write goes by that key.
    rs->setValue(QStringLiteral("qty"), 40);
    rs->setActiveConnection(this->conn);
    rs->UpdateBatch();
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT qty FROM items WHERE name = 'delta'"))), 40);
}

TYPED_TEST(Suite, BatchConflictWritesNothingAndMarksTheRow)
{
    this->seed();
    auto rs = this->all();
    // Someone else changes the second row meanwhile.
    exec(this->conn, QStringLiteral("UPDATE items SET qty = 99 WHERE name = 'Beta'"));
    rs->MoveFirst();
    rs->setValue(QStringLiteral("qty"), 11);
    // Moving ends the edit of alpha and leaves it pending; in batch mode nothing is sent yet.
    rs->MoveNext();
    rs->setValue(QStringLiteral("qty"), 22);
    rs->AddNew();
    rs->setValue(QStringLiteral("name"), QStringLiteral("new"));
    rs->Update();
    rs->setActiveConnection(this->conn);
    QString text;
    EXPECT_EQ(errorOf([&] { rs->UpdateBatch(); }, &text), Provider::RowChanged);
    EXPECT_TRUE(text.contains(QStringLiteral("Row cannot be located for updating")));
    EXPECT_EQ(this->conn->Errors()->Count(), 1);
    // Nothing of the batch was written.
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT qty FROM items WHERE name = 'alpha'"))), 1);
    EXPECT_EQ(this->count(QStringLiteral(" WHERE name = 'new'")), 0);
    // The conflicting row is marked; every change is still pending.
    rs->setFilter(int(adFilterConflictingRecords));
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->value(QStringLiteral("name")), VBA::Variant(QStringLiteral("Beta")));
    EXPECT_TRUE(rs->Status() & adRecConcurrencyViolation);
    rs->setFilter(int(adFilterPendingRecords));
    // The refused batch loses nothing: alpha, Beta and the new row all remain to be written.
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->setFilter(QString());
    // Without the conflicting change the rest goes through.
    rs->setFilter(QStringLiteral("name = 'Beta'"));
    // adAffectGroup reaches only the rows the current filter shows, so the filter must be set
    // first. Without it the changes to alpha and the new row would be cancelled too.
    rs->CancelBatch(adAffectGroup);
    rs->setFilter(QString());
    rs->UpdateBatch();
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT qty FROM items WHERE name = 'alpha'"))), 11);
    // Cancelling gave up our 22, so the value written by the other party stands.
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT qty FROM items WHERE name = 'Beta'"))), 99);
    EXPECT_EQ(this->count(QStringLiteral(" WHERE name = 'new'")), 1);
}

TYPED_TEST(Suite, BatchWithAFailingRowWritesNothing)
{
    this->seed();
    auto rs = this->all();
    // A freshly opened recordset stands on its first row, so this changes alpha.
    rs->setValue(QStringLiteral("qty"), 100);
    rs->AddNew();
    rs->setValue(QStringLiteral("name"), QStringLiteral("x1"));
    // A second AddNew closes the edit of x1 and keeps that row pending.
    rs->AddNew();
    rs->setValue(QStringLiteral("name"), QStringLiteral("gamma"));   // already there: unique index
    rs->Update();
    rs->setActiveConnection(this->conn);
    EXPECT_EQ(errorOf([&] { rs->UpdateBatch(); }), Provider::Integrity);
    EXPECT_EQ(this->count(), 3);
    // The valid update of alpha must not remain either, whichever row was sent first.
    EXPECT_EQ(this->count(QStringLiteral(" WHERE qty = 100")), 0);
    rs->setFilter(int(adFilterPendingRecords));
    EXPECT_EQ(rs->RecordCount(), 3);
}

TYPED_TEST(Suite, KeysetRecordsetWritesEachUpdateAtOnce)
{
    this->seed();
    auto rs = Recordset::create();
    rs->setActiveConnection(this->conn);
    // Keyset with optimistic locking is the pair that makes Update write straight to the table,
    // unlike the batch recordsets above.
    rs->setCursorType(adOpenKeyset);
    rs->setLockType(adLockOptimistic);
    // Beta and gamma match. The filter applies at opening only: eps, added below, joins them in
    // the recordset.
    rs->Open(VBA::Variant(QStringLiteral("SELECT id, name, qty, pic FROM items WHERE qty >= 2")));
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->AddNew();
    rs->setValue(QStringLiteral("name"), QStringLiteral("eps"));
    rs->setValue(QStringLiteral("qty"), 5);
    // The length is given because the first byte is zero, which would otherwise end the literal at
    // once.
    rs->setValue(QStringLiteral("pic"), QByteArray("\x00\x01\xff", 3));
    rs->Update();
    EXPECT_EQ(this->count(QStringLiteral(" WHERE name = 'eps'")), 1);
    // The key assigned by the database is read back into the row, which later updates need to find
    // it.
    EXPECT_FALSE(rs->value(QStringLiteral("id")).isNull());
    rs->MoveFirst();
    rs->setValue(QStringLiteral("qty"), 7);
    rs->MoveNext();   // moving ends the edit and writes it
    EXPECT_EQ(this->count(QStringLiteral(" WHERE qty = 7")), 1);
    // The move above left gamma current, so gamma is deleted, and at once: alpha, Beta and eps
    // remain in the table.
    rs->Delete();
    EXPECT_EQ(this->count(), 3);
    // The deleted row stays current until the next move, and reading it gives an error different
    // from the one for no current record.
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("name")); }), hresultNumber(0x80040E23u));
    rs->MoveNext();
    EXPECT_EQ(rs->value(QStringLiteral("name")), VBA::Variant(QStringLiteral("eps")));
    EXPECT_EQ(rs->value(QStringLiteral("pic")), VBA::Variant(QByteArray("\x00\x01\xff", 3)));
    EXPECT_EQ(rs->RecordCount(), 2);
    // An optimistic update of a row that changed meanwhile is refused.
    exec(this->conn, QStringLiteral("UPDATE items SET qty = 50 WHERE name = 'eps'"));
    rs->setValue(QStringLiteral("qty"), 6);
    EXPECT_EQ(errorOf([&] { rs->Update(); }), Provider::RowChanged);
    rs->CancelUpdate();
    // The value returns to the 5 that was last read, not to the 50 now in the table: cancelling
    // does not read the row again.
    EXPECT_EQ(rs->value(QStringLiteral("qty")), VBA::Variant(5));
    EXPECT_EQ(rs->Status(), adRecUnmodified);   // nothing left pending by the refused write
    // An action statement as a source runs and leaves the recordset closed.
    auto action = Recordset::create();
    action->Open(VBA::Variant(QStringLiteral("UPDATE items SET qty = 8 WHERE name = 'eps'")), this->conn);
    EXPECT_EQ(action->State(), adStateClosed);
    EXPECT_EQ(this->count(QStringLiteral(" WHERE qty = 8")), 1);
}

TYPED_TEST(Suite, TableWithoutKeyIsWrittenByItsOriginalValues)
{
    exec(this->conn, QStringLiteral("INSERT INTO nokey (k, v) VALUES ('a', 1)"));
    // The Null matters: in SQL a comparison with = NULL is never true, so a row found by its
    // original values needs a separate test for Null.
    exec(this->conn, QStringLiteral("INSERT INTO nokey (k, v) VALUES ('b', NULL)"));
    auto rs = disconnected(this->conn, QStringLiteral("SELECT k, v FROM nokey ORDER BY k"));
    rs->MoveLast();
    rs->setValue(QStringLiteral("v"), 2);
    // Ends the edit of row b and makes row a current, so one batch carries both an update and a
    // delete without a key.
    rs->MoveFirst();
    rs->Delete();
    rs->setActiveConnection(this->conn);
    rs->UpdateBatch();
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT COUNT(*) FROM nokey"))), 1);
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT v FROM nokey WHERE k = 'b'"))), 2);
}

TYPED_TEST(Suite, CommandParametersRoundTripEveryType)
{
    auto cmd = Command::create();
    cmd->setActiveConnection(this->conn);
    cmd->setCommandText(QStringLiteral("INSERT INTO items (name, qty, price, made, active, note) VALUES (?, ?, ?, ?, ?, ?)"));
    auto p = cmd->Parameters();
    const QString tricky = QStringLiteral("O'Brien; DROP TABLE items; --");
    // The first 20 characters are "O'Brien; DROP TABLE ", with a trailing space. That just fills
    // the name column and keeps the quote and semicolon that would break a statement built from
    // text.
    p->Append(Command::CreateParameter(QStringLiteral("name"), adVarChar, adParamInput, 40, tricky.left(20)));
    // A 16-bit parameter for an integer column: the negative value must keep its sign when
    // widened.
    p->Append(Command::CreateParameter(QStringLiteral("qty"), adSmallInt, adParamInput, 0, int16_t(-7)));
    p->Append(Command::CreateParameter(QStringLiteral("price"), adCurrency, adParamInput, 0, VBA::Currency::fromInvariant(QStringLiteral("-12.3456"))));
    p->Append(Command::CreateParameter(QStringLiteral("made"), adDate, adParamInput, 0, VBA::DateSerial(1999, 12, 31)));
    p->Append(Command::CreateParameter(QStringLiteral("active"), adBoolean, adParamInput, 0, VBA::Variant::Null()));
    p->Append(Command::CreateParameter(QStringLiteral("note"), adVarWChar, adParamInput, 100, QStringLiteral("çãé €")));
    cmd->Execute();
    auto q = Command::create();
    q->setActiveConnection(this->conn);
    q->setCommandText(QStringLiteral("SELECT name, qty, price, made, active, note FROM items WHERE name = ?"));
    // The same text is used as a search value, so the row is found only if it was stored unchanged
    // and is compared as data.
    q->Parameters()->Append(Command::CreateParameter(QStringLiteral("n"), adVarWChar, adParamInput, 20, tricky.left(20)));
    auto rs = q->Execute();
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(rs->value(QStringLiteral("name")), VBA::Variant(tricky.left(20)));
    EXPECT_EQ(VBA::CLng(rs->value(QStringLiteral("qty"))), -7);
    // Converted before comparing, because the type a price is read back as depends on the backend.
    EXPECT_EQ(VBA::CCur(rs->value(QStringLiteral("price"))), VBA::Currency::fromInvariant(QStringLiteral("-12.3456")));
    EXPECT_EQ(VBA::CDate(rs->value(QStringLiteral("made"))), VBA::DateSerial(1999, 12, 31));
    // A backend may keep the Null or store it as False; both are accepted.
    EXPECT_TRUE(rs->value(QStringLiteral("active")).isNull() || rs->value(QStringLiteral("active")) == VBA::Variant(false));
    EXPECT_EQ(rs->value(QStringLiteral("note")), VBA::Variant(QStringLiteral("çãé €")));
    // A value longer than its parameter's size is refused before it reaches the database.
    p->Item(0)->setSize(3);
    EXPECT_EQ(errorOf([&] { cmd->Execute(); }), Provider::TextTooLong);
}

TYPED_TEST(Suite, TransactionsCommitAndRollBack)
{
    // BeginTrans returns the nesting level, which is 1 for an outermost transaction.
    EXPECT_EQ(this->conn->BeginTrans(), 1);
    exec(this->conn, QStringLiteral("INSERT INTO items (name) VALUES ('t1')"));
    this->conn->RollbackTrans();
    EXPECT_EQ(this->count(), 0);
    this->conn->BeginTrans();
    exec(this->conn, QStringLiteral("INSERT INTO items (name) VALUES ('t2')"));
    // The refused Close must leave the transaction open, or the commit that follows could not keep
    // the row.
    EXPECT_EQ(errorOf([&] { this->conn->Close(); }), adErrInTransaction);
    this->conn->CommitTrans();
    EXPECT_EQ(this->count(), 1);
    // The transaction has ended, so a second commit has nothing to act on and raises an error.
    EXPECT_EQ(errorOf([&] { this->conn->CommitTrans(); }), hresultNumber(0x8004D00Eu));
}

TYPED_TEST(Suite, ProviderErrorsCarryTheirNumbers)
{
    // The duplicate case needs alpha to exist already.
    this->seed();
    // Pairs each statement with the error number that every backend must give for it, whatever its
    // server reports. The last name has 39 characters for a field of 20.
    const struct { const char* sql; long number; } cases[] = {
        {"SELEC name FROM items", Provider::Syntax},
        {"SELECT name FROM no_such_table", Provider::NoSuchTable},
        {"INSERT INTO items (name) VALUES ('alpha')", Provider::Integrity},
        {"INSERT INTO items (name) VALUES ('this name is far too long for the field')", Provider::TextTooLong},
    };
    for (const auto& c : cases) {
        QString text;
        EXPECT_EQ(errorOf([&] { this->conn->Execute(QString::fromLatin1(c.sql)); }, &text), c.number) << c.sql;
        EXPECT_FALSE(text.isEmpty()) << c.sql;
        ASSERT_GE(this->conn->Errors()->Count(), 1) << c.sql;
        // The thrown error and the connection's Errors list must agree on the number, as callers
        // may look at either.
        auto e = this->conn->Errors()->Item(0);
        EXPECT_EQ(e->Number(), c.number);
        EXPECT_FALSE(e->Source().isEmpty());
        EXPECT_FALSE(e->SQLState().isEmpty()) << c.sql;
    }
    // The list is cleared by the next call that works.
    this->conn->Execute(QStringLiteral("SELECT name FROM items"));
    EXPECT_EQ(this->conn->Errors()->Count(), 0);
    // Nothing was half-written.
    EXPECT_EQ(this->count(), 3);
}

TYPED_TEST(Suite, FieldRefusesTextLongerThanItsSize)
{
    this->seed();
    auto rs = this->all();
    // One character over the field's size of 20. The check is made on assignment, before any
    // connection is involved, and the old value stays; exactly 20 characters are accepted below.
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("name"), QString(21, u'x')); }), Provider::TextTooLong);
    EXPECT_EQ(rs->value(QStringLiteral("name")), VBA::Variant(QStringLiteral("alpha")));
    rs->setValue(QStringLiteral("name"), QString(20, u'x'));
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("qty"), QStringLiteral("abc")); }), Provider::ErrorsOccurred);
}

TYPED_TEST(Suite, StreamCarriesBinaryFieldsToAndFromFiles)
{
    this->seed();
    QByteArray picture;
    // As 7 is odd, the values run through all 256 bytes before they repeat, zeros included, and
    // 70,000 bytes are more than 65,536, so both text handling and a 16-bit length would show.
    for (int i = 0; i < 70000; ++i) picture.append(char(i * 7));
    const QString in = this->dir.filePath(QStringLiteral("in.jpg")), out = this->dir.filePath(QStringLiteral("out.jpg"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(picture);
    f.close();

    auto st = Stream::create();
    st->setType(adTypeBinary);
    st->Open();
    st->LoadFromFile(in);
    EXPECT_EQ(st->Size(), picture.size());
    auto rs = Recordset::create();
    rs->setActiveConnection(this->conn);
    rs->setCursorType(adOpenKeyset);
    rs->setLockType(adLockOptimistic);
    rs->Open(VBA::Variant(QStringLiteral("SELECT id, name, pic FROM items WHERE name = 'gamma'")));
    // Read without a size takes everything from the current position, so loading must leave the
    // stream at its start.
    rs->setValue(QStringLiteral("pic"), st->Read());
    rs->Update();
    st->Close();

    auto back = this->conn->Execute(QStringLiteral("SELECT pic FROM items WHERE name = 'gamma'"));
    auto st2 = Stream::create();
    st2->setType(adTypeBinary);
    st2->Open();
    st2->Write(back->value(QStringLiteral("pic")));
    st2->SaveToFile(out, adSaveCreateOverWrite);
    // Without the overwrite option an existing file is refused; the comparison below also shows
    // that this attempt left it whole.
    EXPECT_EQ(errorOf([&] { st2->SaveToFile(out); }), adErrWriteFile);
    QFile g(out);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), picture);
}

TYPED_TEST(Suite, StatementPastItsTimeoutIsCancelled)
{
    // The limit is in seconds and is set on the connection, so Execute needs no argument for it.
    this->conn->setCommandTimeout(1);
    const auto t0 = std::chrono::steady_clock::now();
    QString text;
    EXPECT_EQ(errorOf([&] { this->conn->Execute(TypeParam::slowQuery()); }, &text), Provider::Timeout);
    // Allows much more than the one second, for slow machines, yet still fails if the call does
    // not come back soon after the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    // The connection is still usable.
    EXPECT_EQ(VBA::CLng(scalar(this->conn, QStringLiteral("SELECT COUNT(*) FROM items"))), 0);
}

TYPED_TEST(Suite, ReportsItsConnectionStringWithoutThePassword)
{
    const QString reported = this->conn->ConnectionString();
    // Both spellings are looked for: PWD as in ODBC strings and Password as in OLE DB ones.
    EXPECT_FALSE(reported.contains(QStringLiteral("PWD=")));
    EXPECT_FALSE(reported.contains(QStringLiteral("Password=")));
    EXPECT_EQ(this->conn->State(), adStateOpen);
    this->conn->Close();
    EXPECT_EQ(this->conn->State(), adStateClosed);
    // A closed connection refuses to execute; it does not open itself again.
    EXPECT_EQ(errorOf([&] { this->conn->Execute(QStringLiteral("SELECT 1")); }), adErrInvalidConnection);
}

} // namespace
