// The rows one recordset shows: holes for the rows taken out, positions through a Fenwick tree.
#include "RowView.h"
#include <algorithm>
#include <bit>

namespace ADODB::detail {

namespace {
// Maps positions among the visible rows to entries of m_rows, where a row taken out leaves a hole
// so that nothing has to shift. While there are holes, a Fenwick tree counts the rows kept, and
// m_where leads from a store row to its entry. Both are built when first needed, even by const
// calls, then kept up by push_back and eraseIndex, and dropped by assign and renumber. Once holes
// outnumber rows, compact closes them.
size_t lowest(size_t j) { return j & (~j + 1); }
// Steps tried from the last position located before the tree is asked.
constexpr int NearSteps = 8;
} // namespace

void RowView::assign(std::vector<int> rows)
{
    m_rows = std::move(rows);
    m_holes = 0;
    m_tree.clear();
    m_where.clear();
    m_lastPos = SIZE_MAX;
}

void RowView::push_back(int row)
{
    m_rows.push_back(row);
    const size_t n = m_rows.size();
    if (!m_tree.empty()) {
        // Node n covers (n - lowest(n), n]: the rows kept in it before this one, and this one.
        int kept = 1;
        // For n = 6 the node covers entries 5 and 6: the loop adds m_tree[5] and stops at 4.
        for (size_t j = n - 1; j > n - lowest(n); j -= lowest(j)) kept += m_tree[j];
        m_tree.push_back(kept);
    }
    if (!m_where.empty()) {
        if (size_t(row) >= m_where.size()) m_where.resize(size_t(row) + 1, -1);
        m_where[size_t(row)] = int(n - 1);
    }
}

void RowView::eraseAt(size_t i) { eraseIndex(locate(i)); }

// A row not in this view is ignored, so the store can call this on every view. The map built here
// spares later removals a scan.
void RowView::eraseRow(int row)
{
    if (row < 0) return;
    if (m_where.empty()) buildWhere();
    if (size_t(row) >= m_where.size() || m_where[size_t(row)] < 0) return;
    eraseIndex(size_t(m_where[size_t(row)]));
}

// Gives the position among visible rows, not the entry: in {4, Hole, 7} row 7 is at 1. It uses the
// map if there is one but does not build it.
long long RowView::indexOf(int row) const
{
    if (row < 0) return -1;
    if (!m_where.empty()) {
        if (size_t(row) >= m_where.size() || m_where[size_t(row)] < 0) return -1;
        return (long long)before(size_t(m_where[size_t(row)]));
    }
    long long pos = 0;
    for (int r : m_rows) {
        if (r == row) return pos;
        if (r != Hole) ++pos;
    }
    return -1;
}

std::vector<int> RowView::rows() const
{
    std::vector<int> out;
    out.reserve(size());
    for (int r : m_rows)
        if (r != Hole) out.push_back(r);
    return out;
}

// `to` needs an entry for every row still shown. Rows are written back in place, which works
// because `kept` never passes the entry being read.
void RowView::renumber(const std::vector<int>& to)
{
    count(m_rows.size());
    size_t kept = 0;
    for (int r : m_rows) {
        if (r == Hole) continue;
        const int n = to[size_t(r)];
        if (n >= 0) m_rows[kept++] = n;
    }
    m_rows.resize(kept);
    m_holes = 0;
    m_tree.clear();
    m_where.clear();
    m_lastPos = SIZE_MAX;
}

// `i` must be below size(). The last answer is remembered, which makes repeated calls and single
// steps cheap.
size_t RowView::locate(size_t i) const
{
    if (!m_holes) return i;
    if (i == m_lastPos) return m_lastIndex;
    // A walk goes one position at a time: the next or previous row is a few entries away.
    if (m_lastPos != SIZE_MAX && (i == m_lastPos + 1 || i + 1 == m_lastPos)) {
        const bool up = i > m_lastPos;
        size_t k = m_lastIndex;
        for (int step = 0; step < NearSteps; ++step) {
            if (up ? k + 1 >= m_rows.size() : k == 0) break;
            k = up ? k + 1 : k - 1;
            if (m_rows[k] != Hole) {
                m_lastPos = i;
                return m_lastIndex = k;
            }
        }
    }
    if (m_tree.empty()) buildTree();
    // The lowest index with i + 1 rows kept up to it.
    const size_t n = m_rows.size();
    size_t at = 0;
    int left = int(i) + 1;
    // Skips blocks holding fewer rows than still needed. For {3, Hole, Hole, 8} and i = 1, `left`
    // starts at 2: the block of 4 holds 2 and is not skipped, the next 2 entries hold 1 and are,
    // then the third holds 0 and is, giving index 3.
    for (size_t step = std::bit_floor(n); step; step >>= 1)
        if (at + step <= n && m_tree[at + step] < left) {
            at += step;
            left -= m_tree[at];
        }
    m_lastPos = i;
    return m_lastIndex = at;
}

// Counts the rows kept in the entries ahead of `index`, the reverse of locate.
size_t RowView::before(size_t index) const
{
    if (!m_holes) return index;
    if (m_tree.empty()) buildTree();
    size_t kept = 0;
    for (size_t j = index; j > 0; j -= lowest(j)) kept += size_t(m_tree[j]);
    return kept;
}

// The entry must still hold a row; a hole would be counted twice.
void RowView::eraseIndex(size_t index)
{
    const int row = m_rows[index];
    m_rows[index] = Hole;
    ++m_holes;
    // The tree counts from 1, so entry `index` is node index + 1; each node covering it loses one.
    if (!m_tree.empty())
        for (size_t j = index + 1; j < m_tree.size(); j += lowest(j)) --m_tree[j];
    if (!m_where.empty()) m_where[size_t(row)] = -1;
    // Positions past the hole move down by one.
    if (m_lastPos != SIZE_MAX) {
        if (m_lastIndex > index) --m_lastPos;
        else if (m_lastIndex == index) m_lastPos = SIZE_MAX;
    }
    if (m_holes * 2 > m_rows.size()) compact();
}

void RowView::compact()
{
    count(m_rows.size());
    size_t kept = 0;
    for (int r : m_rows)
        if (r != Hole) m_rows[kept++] = r;
    m_rows.resize(kept);
    m_holes = 0;
    m_tree.clear();
    // Rows taken out are already -1 in the map, so only those kept need their new index.
    if (!m_where.empty())
        for (size_t i = 0; i < kept; ++i) m_where[size_t(m_rows[i])] = int(i);
    m_lastPos = SIZE_MAX;
}

void RowView::buildTree() const
{
    count(m_rows.size());
    const size_t n = m_rows.size();
    m_tree.assign(n + 1, 0);
    for (size_t j = 1; j <= n; ++j) {
        m_tree[j] += m_rows[j - 1] != Hole ? 1 : 0;
        const size_t up = j + lowest(j);
        // Each node is complete when reached, as the nodes feeding it have lower numbers, so one
        // pass builds the tree.
        if (up <= n) m_tree[up] += m_tree[j];
    }
}

void RowView::buildWhere() const
{
    count(m_rows.size());
    int top = -1;
    for (int r : m_rows) top = std::max(top, r);
    // One slot per store row up to the highest shown, -1 for rows not in the view.
    m_where.assign(size_t(top + 1), -1);
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] != Hole) m_where[size_t(m_rows[i])] = int(i);
}

} // namespace ADODB::detail
