// Deleting rows one at a time, as a loop over a recordset does: every view of the rows (the
// recordset's own, filtered, and its clones', sorted and filtered) follows each delete in its
// counts, positions, bookmarks and values, whether the deletes wait for UpdateBatch or are
// written at once; and the work of following them grows with the rows, not with the rows times
// the deletes.
#include "AdoTestSupport.h"
#include "CellVector.h"
#include "RowView.h"
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

using namespace ADODB;
using namespace AdoTest;

namespace {

enum class Kind {
    Memory,         // Fields.Append, rows added and accepted: deletes wait for UpdateBatch
    Added,          // Fields.Append, rows added and not accepted: a delete takes the row out
    Disconnected,   // read from the database and detached: deletes wait for UpdateBatch
    Immediate,      // read with optimistic locking: each delete is written at once
};

// Rows k = 0..n-1 (v = "r<k>") in `kind`'s recordset, the cursor on the first.
struct Rows {
    QTemporaryDir dir;
    ConnectionPtr conn;
    RecordsetPtr rs;

    Rows(Kind kind, int n)
    {
        if (kind == Kind::Memory || kind == Kind::Added) {
            rs = Recordset::create();
            rs->Fields()->Append(QStringLiteral("k"), adInteger);
            rs->Fields()->Append(QStringLiteral("v"), adVarChar, 20);
            rs->Open();
            for (int k = 0; k < n; ++k) rs->AddNew({QStringLiteral("k"), QStringLiteral("v")}, {k, QStringLiteral("r%1").arg(k)});
            if (kind == Kind::Memory) rs->UpdateBatch();
            rs->MoveFirst();
            return;
        }
        conn = SqliteBackend::open(dir.path());
        exec(conn, QStringLiteral("CREATE TABLE t (k LONG PRIMARY KEY, v TEXT(20))"));
        conn->BeginTrans();
        for (int k = 0; k < n; ++k) exec(conn, QStringLiteral("INSERT INTO t (k, v) VALUES (%1, 'r%1')").arg(k));
        conn->CommitTrans();
        const QString sql = QStringLiteral("SELECT k, v FROM t ORDER BY k");
        if (kind == Kind::Disconnected) {
            rs = disconnected(conn, sql);
            return;
        }
        rs = Recordset::create();
        rs->setActiveConnection(conn);
        rs->setCursorType(adOpenKeyset);
        rs->setLockType(adLockOptimistic);
        rs->Open(VBA::Variant(sql));
    }
    std::set<int> table() const
    {
        std::set<int> keys;
        auto t = conn->Execute(QStringLiteral("SELECT k FROM t"));
        for (int r = 0; r < t->rowCount(); ++r) keys.insert(VBA::CLng(t->value(r, 0)));
        return keys;
    }
};

// What one recordset over the rows should show: its rows' keys in its order, and its cursor.
struct Shown {
    std::string name;
    RecordsetPtr rs;
    std::function<bool(int)> filter;
    bool descending = false;
    std::vector<int> keys;
    long long pos = 0;
    bool onDeleted = false;

    long long n() const { return (long long)keys.size(); }
    bool current() const { return !onDeleted && pos >= 0 && pos < n(); }
    long long indexOf(int k) const
    {
        const auto it = std::find(keys.begin(), keys.end(), k);
        return it == keys.end() ? -1 : it - keys.begin();
    }
    // As the recordset builds its view again: the rows there are, through its filter and sort.
    void rebuild(const std::set<int>& live)
    {
        keys.clear();
        for (int k : live)
            if (!filter || filter(k)) keys.push_back(k);
        if (descending) std::reverse(keys.begin(), keys.end());
        pos = 0;
        onDeleted = false;
    }
};

void expectShows(const Shown& s, const std::string& step)
{
    const RecordsetPtr& rs = s.rs;
    const std::string where = s.name + " after " + step;
    ASSERT_EQ(rs->RecordCount(), long(s.n())) << where;
    ASSERT_EQ(rs->rowCount(), int(s.n())) << where;
    for (int i = 0; i < int(s.n()); ++i) ASSERT_EQ(VBA::CLng(rs->value(i, 0)), s.keys[size_t(i)]) << where << ", row " << i;
    for (int i = 0; i < int(s.n()); ++i) {
        QStringView text;
        ASSERT_TRUE(rs->textAt(i, 1, &text)) << where;
        ASSERT_EQ(text.mid(1).toInt(), s.keys[size_t(i)]) << where << ", row " << i;
    }
    const long long n = s.n();
    EXPECT_EQ(rs->EOF_(), n == 0 || s.pos >= n) << where;
    EXPECT_EQ(rs->BOF(), n == 0 || s.pos < 0) << where;
    EXPECT_EQ(rs->AbsolutePosition(), n == 0 ? long(adPosUnknown) : s.pos < 0 ? long(adPosBOF) : s.pos >= n ? long(adPosEOF) : long(s.pos + 1)) << where;
    EXPECT_EQ(rs->currentRow(), s.pos >= 0 && s.pos < n ? int(s.pos) : -1) << where;
    if (s.onDeleted) EXPECT_EQ(errorOf([&] { rs->Fields(0)->Value(); }), hresultNumber(0x80040E23u)) << where;
    else if (s.current()) EXPECT_EQ(VBA::CLng(rs->Fields(0)->Value()), s.keys[size_t(s.pos)]) << where;
}

// Deletes, moves, bookmarks, finds and added rows in random order through the recordset and its
// clones, each checked against what every view should show; then a filtered view deleted as a
// group, and the end each kind has.
struct Scenario {
    const char* name;
    Kind kind;
    const char* filter;        // the deleting recordset's
    bool clonesDelete;         // the clones delete and move too
    bool cancelAtEnd;          // CancelBatch rather than UpdateBatch
    unsigned seed;
};

TEST(DeletingRows, EveryViewFollowsEachDelete)
{
    const Scenario scenarios[] = {
        {"pending, accepted", Kind::Memory, "", false, false, 1},
        {"pending, filtered, clones deleting, accepted", Kind::Memory, "k >= 8", true, false, 2},
        {"pending, filtered, clones deleting, cancelled", Kind::Memory, "k >= 8", true, true, 3},
        {"added rows, clones deleting, cancelled", Kind::Added, "", true, true, 4},
        {"read and detached, filtered, clones deleting", Kind::Disconnected, "k >= 8", true, false, 5},
        {"written at once", Kind::Immediate, "", false, false, 6},
        {"written at once, filtered, clones deleting", Kind::Immediate, "k >= 8", true, false, 7},
    };
    constexpr int N = 64, Steps = 400;
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        Rows rows(sc.kind, N);
        std::set<int> live;
        for (int k = 0; k < N; ++k) live.insert(k);
        std::map<int, VBA::Variant> marks;
        for (rows.rs->MoveFirst(); !rows.rs->EOF_(); rows.rs->MoveNext()) marks[VBA::CLng(rows.rs->Fields(0)->Value())] = rows.rs->Bookmark();

        std::vector<Shown> views(3);
        views[0].name = "recordset";
        views[0].rs = rows.rs;
        if (*sc.filter) views[0].filter = [](int k) { return k >= 8; };
        rows.rs->setFilter(QString::fromLatin1(sc.filter));
        views[1].name = "sorted clone";
        views[1].rs = rows.rs->Clone();
        views[1].rs->setSort(QStringLiteral("k DESC"));
        views[1].descending = true;
        views[2].name = "filtered clone";
        views[2].rs = rows.rs->Clone();
        views[2].rs->setFilter(QStringLiteral("k < 40"));
        views[2].filter = [](int k) { return k < 40; };
        for (Shown& s : views) s.rebuild(live);
        for (const Shown& s : views) expectShows(s, "opening");

        // A row deleted leaves every view; the positions there stay as they are.
        auto deleted = [&](int k) {
            live.erase(k);
            for (Shown& o : views) {
                const long long at = o.indexOf(k);
                if (at >= 0) o.keys.erase(o.keys.begin() + at);
            }
        };
        std::mt19937 random(sc.seed);
        auto below = [&](long long n) { return static_cast<long long>(random() % std::max<unsigned long long>(1, static_cast<unsigned long long>(n))); };
        int nextKey = N;
        std::string step;
        for (int i = 0; i < Steps && !HasFatalFailure(); ++i) {
            Shown& a = views[sc.clonesDelete ? size_t(below(3)) : 0];
            const RecordsetPtr& rs = a.rs;
            const int op = int(below(12));
            step = a.name + " step " + std::to_string(i) + " op " + std::to_string(op);
            if (op <= 3) {   // Delete, MoveNext, as a loop over the rows does
                if (!a.current()) {
                    if (a.n() == 0) continue;
                    rs->MoveFirst();
                    a.pos = 0;
                    a.onDeleted = false;
                }
                const int k = a.keys[size_t(a.pos)];
                rs->Delete();
                deleted(k);
                a.onDeleted = true;
                if (op == 3) {
                    rs->MoveNext();
                    a.onDeleted = false;
                }
            } else if (op == 4) {
                if (!a.onDeleted && a.pos >= a.n()) continue;
                rs->MoveNext();
                if (a.onDeleted) a.onDeleted = false;
                else ++a.pos;
            } else if (op == 5) {
                if (a.pos < 0 || a.n() == 0) continue;
                rs->MovePrevious();
                --a.pos;
                a.onDeleted = false;
            } else if (op == 6) {
                if (a.n() == 0) continue;
                const long p = long(below(a.n())) + 1;
                rs->setAbsolutePosition(p);
                a.pos = p - 1;
                a.onDeleted = false;
            } else if (op == 7) {
                const long d = long(below(7)) - 3;
                const long long n = a.n();
                if (d != 0 && ((d < 0 && a.pos < 0) || (d > 0 && a.pos >= n))) {
                    EXPECT_EQ(errorOf([&] { rs->Move(d); }), adErrNoCurrentRecord) << step;
                    continue;
                }
                rs->Move(d);
                a.pos = std::clamp<long long>(a.pos + d, -1, n);
                a.onDeleted = false;
            } else if (op == 8) {   // a bookmark, of a row there or gone
                auto mark = marks.begin();
                std::advance(mark, below((long long)marks.size()));
                const long long at = live.count(mark->first) ? a.indexOf(mark->first) : -1;
                if (at < 0) {
                    EXPECT_EQ(errorOf([&] { rs->setBookmark(mark->second); }), adErrInvalidArgument) << step;
                    continue;
                }
                rs->setBookmark(mark->second);
                a.pos = at;
                a.onDeleted = false;
            } else if (op == 9) {
                const int k = int(below(nextKey + 2));
                rs->Find(QStringLiteral("k = %1").arg(k), 0, adSearchForward, int(adBookmarkFirst));
                const long long at = a.indexOf(k);
                a.pos = at >= 0 ? at : a.n();
                a.onDeleted = false;
            } else {   // a row added, kept or cancelled
                const long long before = a.pos;
                const int k = nextKey;
                rs->AddNew();
                rs->setValue(QStringLiteral("k"), k);
                rs->setValue(QStringLiteral("v"), QStringLiteral("a%1").arg(k));
                a.onDeleted = false;
                if (op == 10) {
                    rs->Update();
                    ++nextKey;
                    live.insert(k);
                    a.keys.push_back(k);
                    a.pos = a.n() - 1;
                    marks[k] = rs->Bookmark();
                } else {
                    rs->CancelUpdate();
                    a.pos = std::min(before, a.n());
                }
            }
            for (const Shown& s : views) expectShows(s, step);
        }
        if (HasFatalFailure()) return;

        // A filtered view deleted as a group: its rows leave every view.
        Shown& main = views[0];
        main.rs->setFilter(QStringLiteral("k < 20"));
        main.filter = [](int k) { return k < 20; };
        main.rebuild(live);
        const std::vector<int> group = main.keys;
        main.rs->Delete(adAffectGroup);
        for (int k : group) deleted(k);
        main.onDeleted = !group.empty();
        for (const Shown& s : views) expectShows(s, "the group deleted");
        if (HasFatalFailure()) return;

        switch (sc.kind) {
        case Kind::Memory:
        case Kind::Added:
            if (sc.cancelAtEnd) {
                // The deleted rows come back to the recordset's view; the added ones leave every view.
                main.rs->CancelBatch();
                std::set<int> read;
                for (int k = 0; k < N; ++k) read.insert(k);
                if (sc.kind == Kind::Added) read.clear();   // none of them was accepted
                for (Shown& o : views)
                    std::erase_if(o.keys, [&](int k) { return k >= N || !read.count(k); });
                live = read;
                main.rebuild(live);
            } else {
                main.rs->UpdateBatch();
            }
            break;
        case Kind::Disconnected:
            main.rs->setActiveConnection(rows.conn);
            main.rs->UpdateBatch();
            EXPECT_EQ(rows.table(), live);
            break;
        case Kind::Immediate:
            EXPECT_EQ(rows.table(), live);
            break;
        }
        for (const Shown& s : views) expectShows(s, "the end");
        // Built again, each view has the rows there are.
        for (Shown& s : views) {
            if (sc.kind == Kind::Memory || sc.kind == Kind::Added) s.rs->Requery();
            else s.rs->setFilter(s.rs->Filter());
            s.rebuild(live);
            expectShows(s, "requery");
        }
    }
}

// The loop of an ADO user over N rows deleting most of them, under a filter and with clones
// open: the view entries and cells moved to follow the deletes stay a few per row.
TEST(DeletingRows, OneAtATimeMovesEachRowAFewTimesAtMost)
{
    const struct {
        const char* name;
        Kind kind;
        int rows;
        const char* filter;
        int clones;
        int keepEvery;   // rows whose k is a multiple of it stay
    } cases[] = {
        {"pending", Kind::Memory, 20000, "", 0, 2},
        {"pending, two clones", Kind::Memory, 20000, "", 2, 3},
        {"pending, filtered, two clones", Kind::Memory, 20000, "k >= 100", 2, 3},
        {"added rows, two clones", Kind::Added, 20000, "", 2, 3},
        {"read and detached, a clone", Kind::Disconnected, 8000, "", 1, 2},
        {"written at once, filtered, a clone", Kind::Immediate, 4000, "k >= 100", 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows(c.kind, c.rows);
        RecordsetPtr rs = rows.rs;
        rs->setFilter(QString::fromLatin1(c.filter));
        std::vector<RecordsetPtr> clones;
        for (int i = 0; i < c.clones; ++i) {
            clones.push_back(rs->Clone());
            if (i == 1) clones.back()->setSort(QStringLiteral("k DESC"));
        }
        const int first = *c.filter ? 100 : 0;
        const uint64_t viewsBefore = detail::RowView::moved(), cellsBefore = detail::CellVector::moved();
        if (rows.conn) rows.conn->BeginTrans();
        auto k = rs->Fields(QStringLiteral("k"));
        for (rs->MoveFirst(); !rs->EOF_(); rs->MoveNext())
            if (VBA::CLng(k->Value()) % c.keepEvery) rs->Delete();
        if (rows.conn) rows.conn->CommitTrans();
        const uint64_t views = detail::RowView::moved() - viewsBefore, cells = detail::CellVector::moved() - cellsBefore;
        EXPECT_LE(views, uint64_t(c.rows) * 4 * uint64_t(1 + c.clones));
        EXPECT_LE(cells, uint64_t(c.rows) * 2 * uint64_t(rs->columnCount()));

        std::vector<int> kept;
        for (int key = first; key < c.rows; ++key)
            if (key % c.keepEvery == 0) kept.push_back(key);
        ASSERT_EQ(rs->RecordCount(), long(kept.size()));
        for (int r = 0; r < rs->rowCount(); ++r) ASSERT_EQ(VBA::CLng(rs->value(r, 0)), kept[size_t(r)]);
        // The clones have no filter: the rows before the first looked at stay there too.
        for (size_t i = 0; i < clones.size(); ++i) {
            std::vector<int> expected;
            for (int key = 0; key < c.rows; ++key)
                if (key < first || key % c.keepEvery == 0) expected.push_back(key);
            if (i == 1) std::reverse(expected.begin(), expected.end());
            ASSERT_EQ(clones[i]->RecordCount(), long(expected.size()));
            for (int r = 0; r < clones[i]->rowCount(); ++r) ASSERT_EQ(VBA::CLng(clones[i]->value(r, 0)), expected[size_t(r)]);
        }
        if (c.kind == Kind::Immediate) EXPECT_EQ(int(rows.table().size()), first + int(kept.size()));
    }
}

} // namespace
