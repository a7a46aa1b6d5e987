#pragma once
// Filter conditions of a grid. Each condition compares the values of one column with a value;
// a row that fails any condition is filtered out: it stays in the grid (row numbers, RowCount
// and cell access are unchanged) but is hidden from view, from the exports and from printing.
//
// The conditions belong to the grid: SGFilterConditions::of(grid) makes them on first use.
// Binding the grid to other rows drops every condition.
#include "SGGrid.h"
#include <QRegularExpression>
#include <optional>
#include <vector>

namespace DDSharpGridOLEDB2 {

// Operators in the grid's numbering; sgFilterNot added to one negates it.
enum SGFilterOperator : int {
    sgFilterLess = 2,
    sgFilterLessOrEqual = 3,
    sgFilterGreater = 4,
    sgFilterGreaterOrEqual = 5,
    sgFilterEqual = 6,
    sgFilterContains = 8,
    sgFilterMatchesRegExp = 9,
    sgFilterNot = 16384,
};

// Options of the whole set of conditions.
enum SGFilterOption : int { sgFilterOptionCase = 16 };
// Values of sgFilterOptionCase.
enum SGFilterCase : int { sgFilterIgnoreCase = 0, sgFilterMatchCase = 2 };

class SGFilterConditions : public QObject {
    Q_OBJECT
public:
    static SGFilterConditions& of(SGGrid& grid);

    int Count() const { return int(m_conditions.size()); }
    bool Exists(const QString& key) const { return find(key) >= 0; }

    // Adds a condition under `key` on the column whose key is `columnKey`: a row passes when its
    // value compared by `op` with `value` holds. Numbers and dates compare as such when `value`
    // reads as one; everything else compares as the text the cell shows. Errors: 457 when the
    // key is taken, 9 when no column has that key, 5 for an unknown operator or a value that is
    // not a regular expression (with sgFilterMatchesRegExp).
    void Add(const QString& key, const QString& columnKey, int op, const QString& value);
    // Error 9 when there is no condition under `key`.
    void Remove(const QString& key);
    void Clear();
    // Evaluates the conditions again over the grid's rows (for rows changed since).
    void Apply(int reserved = 0);

    int Option(int code) const;
    void setOption(int code, int value);   // unknown codes raise 5

    // --- the result
    bool RowFilteredOut(int row) const;
    int VisibleRowCount() const;
    // The rows that pass, in order.
    std::vector<int> VisibleRows() const;

signals:
    void Changed();

private:
    struct Condition {
        QString key;
        int section = -1;      // model column
        int op = 0;            // without sgFilterNot
        bool negate = false;
        QString value;
        std::optional<double> number;
        std::optional<double> date;     // serial
        QRegularExpression regex;
    };

    explicit SGFilterConditions(SGGrid& grid);
    int find(const QString& key) const;
    void compile(Condition& c) const;
    bool passes(const Condition& c, int row) const;
    void evaluate();
    void showRows(const std::vector<char>& out);
    void reset();

    SGGrid& m_grid;
    std::vector<Condition> m_conditions;
    std::vector<char> m_out;               // per row: filtered out
    int m_outCount = 0;
    bool m_matchCase = false;
};

} // namespace DDSharpGridOLEDB2
