/*
 * Scans one column in model row order and compares each cell's text with two inclusive bounds,
 * stopping at the first match.
 */
#include "GridSearch.h"

namespace DDSharpGridOLEDB2 {

int FindRowBetween(SGGrid& grid, const QString& columnKey, const QString& low, const QString& high,
                   int fromRow) {
    const int section = grid.Columns(columnKey).Index() - 1;
    const RecordsetModel& model = *grid.recordsetModel();
    const int rows = model.rowCount();
    for (int r = fromRow < 0 ? 0 : fromRow; r < rows; ++r) {
        const VBA::Variant v = model.value(r, section);
        const QString* s = std::get_if<QString>(&v.raw());
        // A stored string is compared in place; only other types pay for building their formatted
        // text.
        const QString shown = s ? QString() : model.text(r, section);
        const QString& t = s ? *s : shown;
        if (t.compare(low, Qt::CaseInsensitive) >= 0 && t.compare(high, Qt::CaseInsensitive) <= 0) return r;
    }
    return -1;
}

} // namespace DDSharpGridOLEDB2
