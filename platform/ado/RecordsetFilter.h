#pragma once
// Filter criteria ("Aplic = 1 AND (Nome LIKE 'a*' OR Data > #1/31/2020#)", "Campo = Null") and
// sort keys ("Nome ASC, Qtd DESC") of a Recordset.
#include "RecordsetCore.h"
#include <memory>
#include <vector>

namespace ADODB::detail {

// A chain of terms joined by one operator is one node holding them all, so the depth of the tree
// is that of the parentheses (capped), never the length of a chain.
struct FilterNode {
    enum Kind { And, Or, Compare } kind = Compare;
    std::vector<FilterNode> terms;   // And, Or: in the order written
    int field = -1;
    QString op;                // = <> < > <= >= LIKE
    VBA::Variant value;
};

// Raises 3001 for criteria that cannot be read.
std::shared_ptr<const FilterNode> parseFilter(const QString& criteria, const QList<ColumnInfo>& columns);
bool evalFilter(const FilterNode& n, const RowStore& store, long long row);

struct SortKey { int field; bool descending; };
std::vector<SortKey> parseSort(const QString& text, const QList<ColumnInfo>& columns);   // 3265 for an unknown field

// Order of two values as Filter and Sort see them: Null first, numbers and dates by value,
// text without regard to case.
int compareValues(const VBA::Variant& a, const VBA::Variant& b);

} // namespace ADODB::detail
