// Recordsets built in memory (Fields.Append + Open with no source): cursor, edits, filter, sort,
// clones, the grid read path and its change signals.
#include "AdoTestSupport.h"
#include "FullDisk.h"
#include <sys/stat.h>

using namespace ADODB;
using namespace AdoTest;

namespace {

// Builds the recordset most tests here start from: four rows at positions 1 to 4 in the order
// listed, with the cursor left on the last. UpdateBatch is not called, so the rows keep the status
// adRecNew. ModeloMapa is not set and so reads as Null. Tests address columns by the order of the
// Append calls, NomeMapa being 2 and ModeloMapa 3, so a field inserted earlier would shift them.
RecordsetPtr catalogue()
{
    auto rs = Recordset::create();
    rs->Fields()->Append(QStringLiteral("Aplic"), adInteger);
    rs->Fields()->Append(QStringLiteral("Mapa"), adInteger);
    rs->Fields()->Append(QStringLiteral("NomeMapa"), adVarChar, 50);
    rs->Fields()->Append(QStringLiteral("ModeloMapa"), adVarChar, 20, adFldIsNullable);
    rs->Fields()->Append(QStringLiteral("Data"), adDate, 0, adFldIsNullable);
    rs->Open();
    const struct { int aplic, mapa; const char* nome; int day; } rows[] = {
        {1, 1, "Vendas", 3}, {1, 2, "compras", 1}, {2, 1, "Stock", 2}, {1, 3, "Vendas por zona", 4}};
    // The days run 3, 1, 2, 4, so an order by Data differs from the order the rows were added in.
    for (const auto& r : rows) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Aplic"), r.aplic);
        rs->setValue(QStringLiteral("Mapa"), r.mapa);
        rs->setValue(QStringLiteral("NomeMapa"), QString::fromLatin1(r.nome));
        rs->setValue(QStringLiteral("Data"), VBA::DateSerial(2024, 5, r.day));
        rs->Update();
    }
    return rs;
}

// Reads column 2 by row number, which follows the recordset's current filter and sort and leaves
// the cursor where it is.
QStringList names(const RecordsetPtr& rs)
{
    QStringList out;
    for (int r = 0; r < rs->rowCount(); ++r) out << VBA::CStr(rs->value(r, 2));
    return out;
}

// Follows one recordset from definition through closing to reopening; the counts and positions
// rely on catalogue() leaving the cursor on row 4.
TEST(InMemory, FieldsAreDefinedThenRowsAdded)
{
    auto rs = catalogue();
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_EQ(rs->LockType(), adLockBatchOptimistic);
    EXPECT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(rs->Fields()->Count(), 5);
    EXPECT_EQ(rs->Fields(2)->Name(), QStringLiteral("NomeMapa"));
    EXPECT_EQ(rs->Fields(2)->Type(), adVarChar);
    EXPECT_EQ(rs->Fields(2)->DefinedSize(), 50);
    EXPECT_EQ(rs->Fields(0)->DefinedSize(), 4);
    EXPECT_EQ(rs->AbsolutePosition(), 4);   // on the last row added
    EXPECT_TRUE(rs->value(QStringLiteral("ModeloMapa")).isNull());
    // Update ended the edit of this row but did not accept the batch, so the row still counts as
    // new.
    EXPECT_EQ(rs->Status(), adRecNew);
    EXPECT_EQ(rs->columnCount(), 5);
    // Values are held as the field's type.
    rs->setValue(QStringLiteral("Mapa"), QStringLiteral("7"));
    // The text "7" went into an adInteger field, so it comes back as the number 7.
    EXPECT_EQ(rs->value(QStringLiteral("Mapa")), VBA::Variant(7));
    rs->Update();
    // Errors of the collection and of a closed recordset.
    EXPECT_EQ(errorOf([&] { rs->Fields(QStringLiteral("nope")); }), adErrItemNotFound);
    // Fields can be appended only while the recordset is closed.
    EXPECT_EQ(errorOf([&] { rs->Fields()->Append(QStringLiteral("x"), adInteger); }), adErrObjectOpen);
    rs->Close();
    EXPECT_EQ(errorOf([&] { rs->RecordCount(); }), adErrObjectClosed);
    rs->Open();   // the fields stay defined
    // Closing drops the rows but not the field definitions, so the reopened recordset is empty,
    // with BOF and EOF both true and no row for MoveFirst to go to.
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_TRUE(rs->EOF_() && rs->BOF());
    EXPECT_EQ(errorOf([&] { rs->MoveFirst(); }), adErrNoCurrentRecord);
}

TEST(InMemory, SizesAndNullsAreEnforced)
{
    auto rs = catalogue();
    // ModeloMapa holds 20 characters: 21 are refused with an error rather than cut, and exactly 20
    // fit.
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("ModeloMapa"), QString(21, u'm')); }), Provider::TextTooLong);
    rs->setValue(QStringLiteral("ModeloMapa"), QString(20, u'm'));
    rs->setValue(QStringLiteral("ModeloMapa"), VBA::Variant::Null());   // marked nullable
    // NomeMapa was appended without adFldIsNullable, so Null is refused here while ModeloMapa
    // takes it.
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("NomeMapa"), VBA::Variant::Null()); }), Provider::ErrorsOccurred);
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("Aplic"), QStringLiteral("x")); }), Provider::ErrorsOccurred);
}

// Each filter replaces the one before and is applied to all four rows, so the cases do not depend
// on their order, except that the last one sets the count the refused filters are checked against.
TEST(InMemory, FilterTakesTheCriteriaFormsInUse)
{
    auto rs = catalogue();
    // Text compares without regard to case, and = needs the whole value: 'VENDAS' finds "Vendas"
    // but not "Vendas por zona". Date literals are month first: #05/02/2024# is 2 May, which
    // leaves days 3 and 4; read as 5 February it would let all four rows through.
    const struct { const char* criteria; QStringList expected; } cases[] = {
        {"Aplic = 1 AND Mapa = 2", {"compras"}},
        {"NomeMapa = 'VENDAS'", {"Vendas"}},
        {"NomeMapa LIKE 'vendas*'", {"Vendas", "Vendas por zona"}},
        {"NomeMapa LIKE '%zona'", {"Vendas por zona"}},
        {"Data > #05/02/2024#", {"Vendas", "Vendas por zona"}},
        {"Aplic = 2 OR Mapa = 3", {"Stock", "Vendas por zona"}},
        {"(Aplic = 1 AND Mapa > 1) OR [NomeMapa] = 'Stock'", {"compras", "Stock", "Vendas por zona"}},
        {"ModeloMapa = Null", {"Vendas", "compras", "Stock", "Vendas por zona"}},
        {"ModeloMapa <> Null", {}},
        {"Mapa <= 1", {"Vendas", "Stock"}},
    };
    for (const auto& c : cases) {
        rs->setFilter(QString::fromLatin1(c.criteria));
        EXPECT_EQ(names(rs), c.expected) << c.criteria;
        EXPECT_EQ(rs->RecordCount(), c.expected.size()) << c.criteria;
        // Setting a filter puts the cursor on the first row that passes, or at EOF when none does.
        if (!c.expected.isEmpty()) EXPECT_EQ(rs->AbsolutePosition(), 1);
        else EXPECT_TRUE(rs->EOF_());
    }
    // In turn: an unknown field, a missing value, an unknown operator, a date with month 13 and a
    // quote left open.
    for (const char* bad : {"Nope = 1", "Aplic = ", "Aplic ~ 1", "Data = #13/45/2024#", "NomeMapa = 'open"}) {
        EXPECT_EQ(errorOf([&] { rs->setFilter(QString::fromLatin1(bad)); }), adErrInvalidArgument) << bad;
        // The 2 rows are those of the last case above, Mapa <= 1: "Vendas" and "Stock". Changing
        // that case changes this number.
        EXPECT_EQ(rs->RecordCount(), 2) << "a refused filter leaves the last one in place";
    }
    rs->setFilter(QString());
    EXPECT_EQ(rs->RecordCount(), 4);
}

// Chains of a million terms are read, applied and freed without running out of stack, on rows
// and on an empty recordset; parentheses stay capped.
TEST(InMemory, FilterChainsOfAMillionTerms)
{
    constexpr int kTerms = 1000000;
    // Joins 999,999 copies of the term and its operator, then the last term, which makes a
    // million. The longest pair, "Mapa > 0" with " AND ", takes 13 characters, so the 16 reserved
    // per term avoid growing the text again and again.
    const auto chain = [](const char* term, const char* op, const char* last) {
        QString text;
        text.reserve(kTerms * 16);
        for (int t = 1; t < kTerms; ++t) text += QLatin1String(term) + QLatin1String(op);
        return text + QLatin1String(last);
    };
    // The repeated term decides nothing: Mapa > 0 holds for every row and Mapa = 9 for none. The
    // result therefore hangs on the last term, and a chain cut short would give all four rows or
    // no row.
    const struct { const char *term, *op, *last; QStringList expected; } cases[] = {
        {"Mapa > 0", " AND ", "Aplic = 2", {"Stock"}},
        {"Mapa = 9", " OR ", "(Mapa = 2 OR Aplic = 2 AND Mapa < 3)", {"compras", "Stock"}},
    };
    for (const auto& c : cases) {
        auto rs = catalogue();
        rs->setFilter(chain(c.term, c.op, c.last));
        EXPECT_EQ(names(rs), c.expected) << c.term << c.op;
        rs->setFilter(QString());
        EXPECT_EQ(rs->RecordCount(), 4);
    }
    auto empty = Recordset::create();
    empty->Fields()->Append(QStringLiteral("Mapa"), adInteger);
    empty->Open();
    // With no rows there is nothing to test against the terms, but the text must still be read and
    // its parsed form released.
    empty->setFilter(chain("Mapa > 0", " AND ", "Mapa < 9"));
    EXPECT_EQ(empty->RecordCount(), 0);
    empty->setFilter(QString());
    empty->Close();

    auto rs = catalogue();
    // The limit is 64 levels of nesting: 65 are refused as an invalid argument, 64 are accepted.
    EXPECT_EQ(errorOf([&] { rs->setFilter(QString(65, u'(') + QStringLiteral("Mapa = 1") + QString(65, u')')); }), adErrInvalidArgument);
    rs->setFilter(QString(64, u'(') + QStringLiteral("Mapa = 1") + QString(64, u')'));
    EXPECT_EQ(names(rs), (QStringList{"Vendas", "Stock"}));
}

// The steps build on one another: the sort is cleared before Find so that positions are again
// those of the adding order, and each move starts where the last one ended.
TEST(InMemory, SortFindAndBookmarks)
{
    auto rs = catalogue();
    rs->setSort(QStringLiteral("NomeMapa DESC"));
    // "compras" comes last because the sort ignores case; by character code its small c would put
    // it first in descending order.
    EXPECT_EQ(names(rs), (QStringList{"Vendas por zona", "Vendas", "Stock", "compras"}));
    rs->setSort(QStringLiteral("Aplic, [Data] DESC"));
    // DESC belongs to Data alone. Aplic rises, and within Aplic 1 the days fall 4, 3, 1; "Stock",
    // the one row with Aplic 2, ends the list.
    EXPECT_EQ(names(rs), (QStringList{"Vendas por zona", "Vendas", "compras", "Stock"}));
    // An unknown field gives adErrItemNotFound here, where a filter naming one gives
    // adErrInvalidArgument.
    EXPECT_EQ(errorOf([&] { rs->setSort(QStringLiteral("Nope")); }), adErrItemNotFound);
    rs->setSort(QString());
    rs->MoveFirst();
    rs->Find(QStringLiteral("NomeMapa = 'stock'"));
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    const VBA::Variant mark = rs->Bookmark();
    rs->Find(QStringLiteral("Mapa = 9"));
    // A search that finds nothing leaves the cursor at EOF, so a caller who wants the old row back
    // needs a bookmark taken beforehand.
    EXPECT_TRUE(rs->EOF_());
    rs->setBookmark(mark);
    EXPECT_EQ(rs->value(QStringLiteral("NomeMapa")), VBA::Variant(QStringLiteral("Stock")));
    rs->Move(-2);
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    // From position 1 a step back lands on BOF without an error; setAbsolutePosition, by contrast,
    // refuses a number beyond the 4 rows.
    rs->Move(-1);
    EXPECT_TRUE(rs->BOF());
    rs->setAbsolutePosition(4);
    EXPECT_EQ(rs->value(QStringLiteral("Mapa")), VBA::Variant(3));
    EXPECT_EQ(errorOf([&] { rs->setAbsolutePosition(5); }), adErrInvalidArgument);
}

// Covers the three ways out of a change: an edit cancelled, an added row cancelled and a row
// deleted. The counts go 4, 5, 4, 3.
TEST(InMemory, EditsCanBeCancelledAndDeletedRowsLeave)
{
    auto rs = catalogue();
    rs->MoveFirst();
    rs->setValue(QStringLiteral("NomeMapa"), QStringLiteral("changed"));
    EXPECT_EQ(rs->EditMode(), adEditInProgress);
    // The original value is the one from before this edit, although the row itself is new and has
    // not been accepted.
    EXPECT_EQ(rs->Fields(QStringLiteral("NomeMapa"))->OriginalValue(), VBA::Variant(QStringLiteral("Vendas")));
    rs->CancelUpdate();
    EXPECT_EQ(rs->value(QStringLiteral("NomeMapa")), VBA::Variant(QStringLiteral("Vendas")));
    rs->AddNew();
    // A row being added counts from AddNew on, before Update; CancelUpdate takes it out again.
    EXPECT_EQ(rs->RecordCount(), 5);
    rs->CancelUpdate();
    EXPECT_EQ(rs->RecordCount(), 4);
    rs->MoveFirst();
    rs->Delete();
    // After Delete the cursor stays on the deleted row, so reading a value fails until the cursor
    // moves.
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("Mapa")); }), hresultNumber(0x80040E23u));
    rs->MoveNext();
    // MoveNext goes to the row that followed the deleted one. It does not skip it, even though
    // that row now has the first position.
    EXPECT_EQ(rs->value(QStringLiteral("NomeMapa")), VBA::Variant(QStringLiteral("compras")));
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->UpdateBatch();   // in memory: accepted as they are
    rs->setFilter(int(adFilterPendingRecords));
    // Accepting the batch clears the pending state of the added rows and of the delete, so the
    // filter for pending records finds no row.
    EXPECT_EQ(rs->RecordCount(), 0);
}

// Both recordsets work on the same rows, so an edit through the clone shows in the original, while
// moving or closing one does not affect the other.
TEST(InMemory, ClonesShareRowsButNotTheCursor)
{
    auto rs = catalogue();
    auto copy = rs->Clone();
    EXPECT_EQ(copy->RecordCount(), 4);
    // The clone starts on its first row, although the original is on row 4.
    EXPECT_EQ(copy->AbsolutePosition(), 1);
    copy->MoveLast();
    copy->setValue(QStringLiteral("NomeMapa"), QStringLiteral("shared"));
    copy->Update();
    rs->MoveLast();
    EXPECT_EQ(rs->value(QStringLiteral("NomeMapa")), VBA::Variant(QStringLiteral("shared")));
    rs->Close();
    EXPECT_EQ(copy->RecordCount(), 4);   // closing one leaves the other
}

// The listeners are connected after catalogue() has added its rows, so the list holds only the
// signals of the calls below. Row numbers in the signals and the grid calls count from 0, unlike
// AbsolutePosition.
TEST(InMemory, GridPathAndSignals)
{
    auto rs = catalogue();
    QList<QString> events;
    QObject::connect(rs.get(), &Recordset::rowInserted, [&](int r) { events << QStringLiteral("ins %1").arg(r); });
    QObject::connect(rs.get(), &Recordset::rowRemoved, [&](int r) { events << QStringLiteral("rem %1").arg(r); });
    QObject::connect(rs.get(), &Recordset::rowChanged, [&](int r) { events << QStringLiteral("chg %1").arg(r); });
    QObject::connect(rs.get(), &Recordset::rowsReset, [&] { events << QStringLiteral("reset"); });
    QObject::connect(rs.get(), &Recordset::currentRowChanged, [&](int r) { events << QStringLiteral("cur %1").arg(r); });

    EXPECT_EQ(rs->rowCount(), 4);
    EXPECT_EQ(rs->value(1, 2), VBA::Variant(QStringLiteral("compras")));
    EXPECT_EQ(rs->currentRow(), 3);
    rs->setValue(1, 3, QStringLiteral("mod"));   // one cell, written as Field.Value + Update
    // The grid write also moved the cursor from row 3 to row 1, which is why a read by name finds
    // the new value.
    EXPECT_EQ(rs->value(QStringLiteral("ModeloMapa")), VBA::Variant(QStringLiteral("mod")));
    EXPECT_EQ(rs->rowStatus(1), adRecNew);
    rs->AddNew();
    rs->CancelUpdate();
    rs->setFilter(QStringLiteral("Aplic = 2"));
    // The grid write gives "cur 1", then one "chg 1" for the value and one for Update. AddNew
    // gives "ins 4" and "cur 4"; CancelUpdate removes the row and returns to row 1. The filter
    // gives a single "reset" with no separate cursor signal, so a listener must read the cursor
    // again on reset.
    EXPECT_EQ(events, (QStringList{"cur 1", "chg 1", "chg 1", "ins 4", "cur 4", "rem 4", "cur 1", "reset"}));
    // The filter left one row, so row 5 is outside the view; column 9 is beyond the five fields.
    EXPECT_EQ(errorOf([&] { rs->value(5, 0); }), adErrNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->value(0, 9); }), adErrItemNotFound);
}

// The cursor's moves reach whoever is connected at the time, however connections come and go.
TEST(InMemory, CursorSignalFollowsItsConnections)
{
    auto rs = catalogue();
    QStringList events;
    // The name is captured by value because the connected lambda outlives this call; the list is
    // captured by reference and must outlive the connections.
    auto watch = [&](const QString& who) {
        return QObject::connect(rs.get(), &Recordset::currentRowChanged, [&events, who](int r) { events << who + QString::number(r); });
    };
    rs->MoveFirst();
    const auto a = watch(QStringLiteral("a"));
    rs->MoveNext();
    QObject::disconnect(a);
    rs->MoveNext();
    {
        // Destroying the context object at the end of the block ends its connection, so the
        // MoveFirst after it goes unheard.
        QObject context;
        QObject::connect(rs.get(), &Recordset::currentRowChanged, &context, [&](int r) { events << QStringLiteral("c%1").arg(r); });
        rs->MovePrevious();
    }
    rs->MoveFirst();
    const auto b = watch(QStringLiteral("b"));
    const auto d = watch(QStringLiteral("d"));
    rs->MoveLast();
    QObject::disconnect(b);
    rs->MovePrevious();
    // Without arguments, disconnect drops every receiver of this object's signals, so the next
    // MoveFirst is not recorded.
    rs->disconnect();
    rs->MoveFirst();
    watch(QStringLiteral("e"));
    auto copy = rs->Clone();
    // The clone has a cursor of its own, and moving it does not raise the original's signal.
    copy->MoveLast();
    rs->MoveNext();
    EXPECT_EQ(events, (QStringList{"a1", "c1", "b3", "d3", "d2", "e1"}));
}

// A value read is a copy: moving on, reading the next row and changing the row leave it as read.
TEST(InMemory, ValuesReadStayAsRead)
{
    auto rs = catalogue();
    rs->MoveFirst();
    auto name = rs->Fields(QStringLiteral("NomeMapa"));
    const VBA::Variant first = name->Value();
    // Held by reference: if Value returned a reference to storage it uses again, the later moves
    // and the edit would show through here.
    const VBA::Variant& bound = name->Value();
    const VBA::Variant grid = rs->value(0, 2);
    rs->MoveNext();
    EXPECT_EQ(name->Value(), VBA::Variant(QStringLiteral("compras")));
    EXPECT_EQ(name->Value(), VBA::Variant(QStringLiteral("compras")));
    rs->MovePrevious();
    // The new value is readable at once, before Update.
    name->setValue(QStringLiteral("Outro"));
    EXPECT_EQ(name->Value(), VBA::Variant(QStringLiteral("Outro")));
    rs->Update();
    for (const VBA::Variant* v : {&first, &bound, &grid}) EXPECT_EQ(*v, VBA::Variant(QStringLiteral("Vendas")));
}

// Every kind of value keeps its type and value through storing, overwriting with another kind,
// and the deletion of rows before it (which moves the rows after it down).
TEST(InMemory, CellsKeepTheirKindThroughEditsAndDeletes)
{
    QString longText;
    for (int i = 0; i < 5000; ++i) longText += QChar(u"aç漢 "[i % 4]);
    const QString hugeText = QString(40000, u'x') + QStringLiteral("ão");
    VBA::VariantArray array{VBA::Variant(1), VBA::Variant(QStringLiteral("two"))};
    const std::vector<VBA::Variant> kinds = {
        VBA::Variant(), VBA::Variant::Null(), VBA::Variant(int16_t(-7)), VBA::Variant(-2147483647 - 1),
        VBA::Variant(1.5f), VBA::Variant(-0.0), VBA::Variant(1e300), VBA::Variant(VBA::Currency::fromRaw(-922337203685477580LL)),
        VBA::Variant(VBA::DateSerial(1899, 12, 30)), VBA::Variant(true), VBA::Variant(false), VBA::Variant(uint8_t(255)),
        VBA::Variant(QString()), VBA::Variant(QStringLiteral("ação ü 漢字 \U0001F600")), VBA::Variant(longText),
        VBA::Variant(hugeText), VBA::Variant(QByteArray("\0\1\2", 3)), VBA::Variant(QByteArray()), VBA::Variant(array),
        VBA::Variant(45292.0), VBA::Variant(0.1), VBA::Variant(-3.0), VBA::Variant(VBA::Currency::fromRaw(123)),
        VBA::Variant(VBA::Currency::fromRaw(-5)), VBA::Variant(VBA::Date{45292.75}), VBA::Variant(VBA::Date{45292.123456789}),
        VBA::Variant(2147483647), VBA::Variant(int16_t(-32768)), VBA::Variant(QStringLiteral("Norte"))};
    // There are 29 kinds. As 29 and 3 share no factor, deleting every third row still leaves rows
    // of each kind.
    const int n = int(kinds.size());
    auto rs = Recordset::create();
    rs->Fields()->Append(QStringLiteral("k"), adInteger);
    rs->Fields()->Append(QStringLiteral("v"), adVariant, 0, adFldIsNullable);
    rs->Open();
    // Enough rows to span several blocks of cells and of text.
    const int rows = 3000;
    for (int r = 0; r < rows; ++r) {
        rs->AddNew();
        rs->setValue(QStringLiteral("k"), r);
        rs->setValue(QStringLiteral("v"), kinds[size_t(r % n)]);
        rs->Update();
    }
    // Checks the 2000 rows left, finding each by its key in column 0, so it works in any order.
    // The shift says how far the expected kind is from the stored one: with shift 1, k = 28
    // expects kind (28 + 1) % 29 = 0, the empty Variant. A failed ASSERT leaves only this lambda,
    // and the test goes on.
    auto expect = [&](int shift, const char* step) {
        ASSERT_EQ(rs->rowCount(), rows - rows / 3) << step;
        for (int i = 0; i < rs->rowCount(); ++i) {
            const int k = VBA::CLng(rs->value(i, 0));
            const VBA::Variant& want = kinds[size_t((k + shift) % n)];
            const VBA::Variant got = rs->value(i, 1);
            ASSERT_EQ(got.varType(), want.varType()) << step << " row " << k;
            ASSERT_TRUE(got == want) << step << " row " << k << ": " << VBA::TypeName(got).toStdString();
            // The ordering read gives the same number, money or date, and nothing for the rest.
            OrderValue o;
            const bool ordered = rs->orderAt(i, 1, &o);
            const int t = want.varType();
            if (t == VBA::vbCurrency) {
                ASSERT_TRUE(ordered && o.kind == OrderValue::Money) << step << " row " << k;
                // Money is compared as its scaled 64-bit integer, because a double cannot hold
                // values near the ends of the range exactly.
                ASSERT_EQ(o.money, std::get<VBA::Currency>(want.raw()).raw()) << step << " row " << k;
            } else if (t == VBA::vbDate) {
                ASSERT_TRUE(ordered && o.kind == OrderValue::Date) << step << " row " << k;
                ASSERT_EQ(o.real, std::get<VBA::Date>(want.raw()).serial) << step << " row " << k;
            } else if (t == VBA::vbInteger || t == VBA::vbLong || t == VBA::vbSingle || t == VBA::vbDouble || t == VBA::vbByte) {
                ASSERT_TRUE(ordered && o.kind == OrderValue::Number) << step << " row " << k;
                ASSERT_EQ(o.real, VBA::CDbl(want)) << step << " row " << k;
            } else {
                ASSERT_FALSE(ordered) << step << " row " << k;
            }
        }
    };
    // Every third row goes: the rest move down over the block boundaries.
    for (int i = rows - 3; i >= 0; i -= 3) {
        // Going from the end, row i still holds k = i when its turn comes, 2997 first and 0 last,
        // so exactly the multiples of 3 go.
        rs->setCurrentRow(i);
        rs->Delete();
    }
    // Accepts the added rows and the deletes, which makes this the state that CancelBatch returns
    // to further down.
    rs->UpdateBatch();
    expect(0, "stored");
    // Each cell overwritten with the next kind, through the cursor and through the grid path.
    for (int i = 0; i < rs->rowCount(); ++i) {
        const int k = VBA::CLng(rs->value(i, 0));
        if (i % 2) {
            rs->setValue(i, 1, kinds[size_t((k + 1) % n)]);
        } else {
            rs->setCurrentRow(i);
            rs->Fields(1)->setValue(kinds[size_t((k + 1) % n)]);
            // While the edit is open, the original value is still the kind stored first.
            EXPECT_TRUE(rs->Fields(1)->OriginalValue() == kinds[size_t(k % n)]);
            rs->Update();
        }
    }
    expect(1, "overwritten");
    rs->CancelBatch();
    expect(0, "cancelled");
    rs->setSort(QStringLiteral("k DESC"));
    // The highest key, 2999, is not a multiple of 3 and so was kept. Sorting by k means the
    // rewriting of v below cannot reorder the rows.
    EXPECT_EQ(VBA::CLng(rs->value(0, 0)), rows - 1);
    // Every cell set again and again between a value that takes 8 bytes and one that does not.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < rs->rowCount(); ++i) {
            rs->setValue(i, 1, VBA::Variant(0.1 * (i + round)));
            rs->setValue(i, 1, VBA::Variant(double(i)));
        }
    for (int i = 0; i < rs->rowCount(); ++i) rs->setValue(i, 1, kinds[size_t(VBA::CLng(rs->value(i, 0)) % n)]);
    expect(0, "set back");
}

// Saving on a full disk fails and keeps the old file; a FIFO is neither read (no blocking) nor
// replaced.
TEST(StreamObject, FilesAreWrittenWholeAndOnlyRegularFilesRead)
{
    // The disk holds 16 KB and the stream 64 KB, so the save cannot succeed.
    TestSupport::FullDisk disk(16 * 1024);
    disk.seed("s.bin", "old");
    const QString fifo = disk.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto st = Stream::create();
    st->setType(adTypeBinary);
    st->Open();
    st->Write(QByteArray(64 * 1024, 'x'));
    EXPECT_EQ(errorOf([&] { st->SaveToFile(disk.filePath("s.bin"), adSaveCreateOverWrite); }), adErrWriteFile);
    EXPECT_EQ(errorOf([&] { st->SaveToFile(fifo, adSaveCreateOverWrite); }), adErrWriteFile);
    EXPECT_EQ(errorOf([&] { st->LoadFromFile(fifo); }), adErrOpeningFile);
    EXPECT_EQ(errorOf([&] { st->LoadFromFile(disk.path()); }), adErrOpeningFile);
    st->LoadFromFile(disk.filePath("s.bin"));
    // Loading replaces the 64 KB in the stream and leaves the position at the start, so Read gives
    // just the three bytes of the old file.
    EXPECT_EQ(st->Read(), VBA::Variant(QByteArray("old")));
    EXPECT_EQ(disk.strayFiles({"s.bin", "fifo"}), QStringList());
}

// Text read in pieces ends at EOS and gives what one read gives, whatever the bytes: a lone
// byte-order mark, a last character cut short, bytes that are no character.
TEST(StreamObject, TextReadInPiecesReachesTheEndWithNothingLost)
{
    const QByteArray samples[] = {
        QByteArray("Ol\xc3\xa1\r\nlinha 2\r\n"), QByteArray("\xef\xbb\xbf"), QByteArray("\xff\xfe"),
        QByteArray("\xff\xfe" "a\0b"), QByteArray("a\0b\0c"), QByteArray("\xe2\x41\x82"),
        QByteArray("x\xef\xbb\xbfy"), QByteArray("\x3d\xd8\x00\xde"), QByteArray("\xf0\x9f\x98\x80!"), QByteArray(),
    };
    for (const char* charset : {"unicode", "utf-8", "windows-1252", "iso-8859-1"}) {
        for (const QByteArray& bytes : samples) {
            auto whole = Stream::create();
            whole->setCharset(QString::fromLatin1(charset));
            whole->Open();
            whole->setType(adTypeBinary);
            whole->Write(bytes);
            // ADO lets a stream's type change only at position 0, and Write leaves the position at
            // the end.
            whole->setPosition(0);
            whole->setType(adTypeText);
            const QString all = whole->ReadText();
            EXPECT_TRUE(whole->EOS());
            for (long piece : {1L, 2L, 3L, 7L}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(charset), QString::fromLatin1(bytes.toHex())).arg(piece).toStdString());
                whole->setPosition(0);
                QString joined;
                int reads = 0;
                // The limit on reads stops the loop if ReadText gets stuck, so the EOS check below
                // fails instead of the test hanging. An empty sample is at EOS from the start and
                // is not read at all.
                while (!whole->EOS() && reads <= bytes.size()) {
                    const QString part = whole->ReadText(piece);
                    // A piece may be one unit longer than asked for, so that a character made of
                    // two UTF-16 units is not split.
                    EXPECT_LE(part.size(), piece + 1);
                    joined += part;
                    ++reads;
                }
                EXPECT_TRUE(whole->EOS());
                EXPECT_EQ(joined, all);
            }
        }
    }
}

// Bytes that form no character become U+FFFD and reading goes on after them. In e2 41 82 the e2
// lacks its continuation, 41 is the letter A and 82 stands alone, which gives U+FFFD, A, U+FFFD. A
// leading byte-order mark is not part of the text.
TEST(StreamObject, BrokenTextReadsAsReplacementCharacters)
{
    // The unicode cases pass a length because a QByteArray made from a bare char pointer stops at
    // the first zero byte.
    const struct { const char* charset; QByteArray bytes; QString text; } cases[] = {
        {"utf-8", QByteArray("\xef\xbb\xbf" "Ol\xc3\xa1"), QStringLiteral("Olá")},
        {"utf-8", QByteArray("\xe2\x41\x82"), QStringLiteral("\uFFFDA\uFFFD")},
        {"utf-8", QByteArray("\xe2\x82\xac\xe2\x82"), QStringLiteral("€\uFFFD")},
        {"utf-8", QByteArray("\xf0\x9f\x98\x80"), QString::fromUtf8("\xf0\x9f\x98\x80")},
        {"unicode", QByteArray("\xff\xfe" "a\0b", 5), QStringLiteral("a\uFFFD")},
        {"unicode", QByteArray("\x00\xd8" "a\0", 4), QStringLiteral("\uFFFDa")},
    };
    for (const auto& c : cases) {
        auto st = Stream::create();
        st->setCharset(QString::fromLatin1(c.charset));
        st->Open();
        st->setType(adTypeBinary);
        st->Write(c.bytes);
        st->setPosition(0);
        st->setType(adTypeText);
        EXPECT_EQ(st->ReadText(), c.text) << c.bytes.toHex().constData();
    }
}

TEST(StreamObject, BinaryAndTextBuffers)
{
    auto st = Stream::create();
    EXPECT_EQ(errorOf([&] { st->Size(); }), adErrObjectClosed);
    st->setType(adTypeBinary);
    st->Open();
    st->Write(QByteArray("abcdef"));
    EXPECT_EQ(st->Position(), 6);
    EXPECT_TRUE(st->EOS());
    // At the end of the stream Read gives Null, not an empty byte array.
    EXPECT_TRUE(st->Read().isNull());
    st->setPosition(2);
    EXPECT_EQ(st->Read(2), VBA::Variant(QByteArray("cd")));
    // The read of 2 bytes from position 2 left the position at 4, and SetEOS cuts the stream
    // there, dropping "ef".
    st->SetEOS();
    EXPECT_EQ(st->Size(), 4);
    EXPECT_EQ(errorOf([&] { st->setPosition(9); }), adErrInvalidArgument);
    EXPECT_EQ(errorOf([&] { st->ReadText(); }), adErrIllegalOperation);
    EXPECT_EQ(errorOf([&] { st->LoadFromFile(QStringLiteral("/nonexistent/x")); }), adErrOpeningFile);
    st->Close();

    auto text = Stream::create();
    text->setCharset(QStringLiteral("windows-1252"));
    text->Open();
    text->WriteText(QStringLiteral("Olá €"), adWriteLine);
    // In windows-1252 á is the byte e1 and € is 80; adWriteLine adds the CR LF, which ReadText
    // then returns as part of the text.
    EXPECT_EQ(text->data(), QByteArray("Ol\xe1 \x80\r\n"));
    text->setPosition(0);
    EXPECT_EQ(text->ReadText(), QStringLiteral("Olá €\r\n"));
}

} // namespace

// Values that do not fit a cell's own bytes are kept beside it; rewriting cells between such
// values and short ones, after rows went, keeps every value.
TEST(InMemory, CellsRewrittenAgainAndAgainKeepTheirValues)
{
    auto rs = Recordset::create();
    rs->Fields()->Append(QStringLiteral("X"), adDouble);
    rs->Open();
    std::vector<double> expected;
    for (int i = 0; i < 50; ++i) {
        rs->AddNew();
        expected.push_back(i + 0.123456789);
        rs->setValue(QStringLiteral("X"), expected.back());
        rs->Update();
    }
    // Deleting the last row ten times leaves 40, the number the loop below wraps at.
    for (int i = 0; i < 10; ++i) {
        rs->MoveLast();
        rs->Delete();
        expected.pop_back();
    }
    for (int n = 0; n < 9000; ++n) {
        const int row = n % 40;
        // The 9000 writes pass over the 40 rows 225 times. The n * 1e-9 part gives each fractional
        // write a new value, so one left over from an earlier pass would be noticed.
        expected[size_t(row)] = n % 2 == 0 ? double(row) : row + 0.987654321 + n * 1e-9;
        // Positions count from 1, while the index into the expected values counts from 0.
        rs->setAbsolutePosition(row + 1);
        rs->setValue(QStringLiteral("X"), expected[size_t(row)]);
        rs->Update();
    }
    // Rows added after the rewriting must not disturb the values already kept; there are now 45.
    for (int i = 0; i < 5; ++i) {
        rs->AddNew();
        expected.push_back(i + 0.5 + 1e-9);
        rs->setValue(QStringLiteral("X"), expected.back());
        rs->Update();
    }
    ASSERT_EQ(rs->RecordCount(), long(expected.size()));
    rs->MoveFirst();
    for (double x : expected) {
        // Compared without a tolerance: a stored double must come back exactly.
        EXPECT_EQ(VBA::CDbl(rs->value(QStringLiteral("X"))), x);
        rs->MoveNext();
    }
}
