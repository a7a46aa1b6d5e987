// The cells of a result: a small result takes little memory, and values stay what was stored
// while the cells grow past their blocks, shrink and grow again.
#include "CellVector.h"
#include "NewBytes.h"
#include <gtest/gtest.h>
#include <random>

using ADODB::detail::CellVector;

namespace {

// Checks every cell against the values stored.
::testing::AssertionResult sameCells(const CellVector& cells, const std::vector<VBA::Variant>& want)
{
    if (cells.size() != want.size())
        return ::testing::AssertionFailure() << cells.size() << " cells, " << want.size() << " stored";
    for (size_t i = 0; i < want.size(); ++i) {
        const VBA::Variant got = cells.get(i);
        if (got.varType() != want[i].varType() || !(got == want[i]))
            return ::testing::AssertionFailure() << "cell " << i << ": " << VBA::CStr(got).left(40).toStdString() << " where "
                                                 << VBA::CStr(want[i]).left(40).toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// A lookup of a few rows: its cells and texts take a few hundred bytes, not a block of thousands.
TEST(CellVector, AFewValuesTakeAFewHundredBytes)
{
    std::vector<VBA::Variant> want;
    for (int row = 0; row < 3; ++row)
        want.insert(want.end(), {VBA::Variant(QStringLiteral("Componente %1").arg(row)), VBA::Variant(1000 + row),
                                 VBA::Variant(0.1 * row), VBA::Variant(VBA::Currency::fromRaw(12345 * row)),
                                 VBA::Variant(QStringLiteral("RAL"))});
    size_t bytes = 0;
    {
        CellVector cells;
        {
            const AdoTest::NewBytes counted(&bytes);
            for (int row = 0; row < 3; ++row) {
                const QByteArray name = "Componente " + QByteArray::number(row);
                cells.appendUtf8(name.constData(), name.size());
                cells.appendWhole(1000 + row);
                cells.appendDouble(0.1 * row);   // 8 bytes: kept on the block's side list
                cells.appendCurrency(VBA::Currency::fromRaw(12345 * row));
                cells.appendUtf8("RAL", 3);
            }
        }
        EXPECT_TRUE(sameCells(cells, want));
    }
    EXPECT_LT(bytes, 2048u);
}

// Values of every kind, appended and overwritten in random order past the first block's growth
// and whole blocks, rows taken out and cut off, then grown again; a text once stored is read
// where it was while cells are added after it.
TEST(CellVector, ValuesStayAsTheCellsGrowShrinkAndGrowAgain)
{
    std::mt19937 random(20261218);
    const QString longText = QString(5000, u'ç');
    auto value = [&](int k) -> VBA::Variant {
        switch (k % 9) {
        case 0: return VBA::Variant(QStringLiteral("texto %1 ação").arg(k));
        case 1: return VBA::Variant(k);
        case 2: return VBA::Variant(0.1 + k);                          // wide
        case 3: return VBA::Variant(VBA::Currency::fromRaw(int64_t(k) << 40));   // wide
        case 4: return VBA::Variant::Null();
        case 5: return VBA::Variant(QString(300 + k % 700, QChar(u'a' + k % 26)));
        case 6: return VBA::Variant(longText + QString::number(k));   // kept on the side
        case 7: return VBA::Variant(QByteArray(k % 5, '\1'));
        default: return VBA::Variant(k % 2 == 0);
        }
    };
    CellVector cells;
    std::vector<VBA::Variant> want;
    cells.appendUtf8("primeiro", 8);
    want.emplace_back(QStringLiteral("primeiro"));
    QStringView first;
    ASSERT_TRUE(cells.textAt(0, &first));
    const char16_t* firstAt = first.utf16();
    int k = 0;
    for (const size_t until : {size_t(63), size_t(64), size_t(65), size_t(300), size_t(4095), size_t(4097), size_t(9000)}) {
        while (want.size() < until) {
            const VBA::Variant v = value(k++);
            cells.push_back(v);
            want.push_back(v);
            if (random() % 4 == 0) {   // over an earlier cell
                const size_t i = 1 + random() % (want.size() - 1);
                const VBA::Variant w = value(k++);
                cells.set(i, w);
                want[i] = w;
            }
        }
        ASSERT_TRUE(sameCells(cells, want)) << "at " << until;
        ASSERT_TRUE(cells.textAt(0, &first));
        ASSERT_EQ(first.utf16(), firstAt);
    }
    // Cut to rows of 7, every third row out, then cut to fewer than the first block held, then
    // grown again.
    cells.resize(want.size() / 7 * 7, VBA::Variant());
    want.resize(want.size() / 7 * 7);
    std::vector<long long> groups;
    for (long long g = 0; g < static_cast<long long>(want.size() / 7); g += 3) groups.push_back(g);
    cells.eraseGroups(7, groups);
    std::vector<VBA::Variant> left;
    for (size_t i = 0; i < want.size(); ++i)
        if ((i / 7) % 3 != 0) left.push_back(want[i]);
    want = left;
    ASSERT_TRUE(sameCells(cells, want));
    cells.resize(40, VBA::Variant());
    want.resize(40);
    ASSERT_TRUE(sameCells(cells, want));
    cells.resize(5000, VBA::Variant(7));
    want.resize(5000, VBA::Variant(7));
    for (int i = 0; i < 3000; ++i) {
        const VBA::Variant v = value(k++);
        cells.push_back(v);
        want.push_back(v);
    }
    ASSERT_TRUE(sameCells(cells, want));
    cells.clear();
    EXPECT_TRUE(cells.empty());
    cells.appendUtf8("de novo", 7);
    EXPECT_TRUE(sameCells(cells, {VBA::Variant(QStringLiteral("de novo"))}));
}
