#pragma once
// The data grid: a read-only table over an ADODB::Recordset (through RecordsetModel, which
// reads the rows in place).
//
// Columns are numbered as the grid control numbers them: column 0 is the row-header column,
// column n (n >= 1) shows field n - 1. A column is reached by index or by key (its field name)
// and has a caption, a width in twips, a hidden flag and a display format in the platform's
// Format syntax. Rows are numbered from 0; -1 means no row.
#include "RecordsetModel.h"
#include <QFont>
#include <QTableView>

class QKeyEvent;

namespace DDSharpGridOLEDB2 {

class SGGrid;

// A handle on one column of a grid; valid while the grid keeps its columns.
class SGColumn {
public:
    SGColumn(SGGrid* grid, int index) : m_grid(grid), m_index(index) {}
    int Index() const { return m_index; }
    QString Key() const;                 // the field name; "" for the row-header column
    QString Caption() const;             // the heading: the caption given, else the key
    void setCaption(const QString& caption);
    int Width() const;                   // twips
    void setWidth(int twips);
    bool Hidden() const;
    void setHidden(bool hidden);
    QString Format() const;
    void setFormat(const QString& pattern);
    // Typed values of an editable column go to the bound recordset at once (when the grid's
    // AllowEdit is on); columns are read-only unless made editable.
    bool Editable() const;
    void setEditable(bool editable);
    // The type code of the column's values, as the platform numbers variant types: 6 currency,
    // 7 date, 8 text, 14 decimal, 0 for the others and for the row-header column.
    int DataType() const;

private:
    SGGrid* m_grid;
    int m_index;
};

class SGGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(bool AllowAddNew READ AllowAddNew WRITE setAllowAddNew)
    Q_PROPERTY(bool AllowDelete READ AllowDelete WRITE setAllowDelete)
    Q_PROPERTY(bool AllowEdit READ AllowEdit WRITE setAllowEdit)
    Q_PROPERTY(int Row READ Row WRITE setRow)
    Q_PROPERTY(int Col READ Col WRITE setCol)
public:
    explicit SGGrid(QWidget* parent = nullptr);
    ~SGGrid() override;

    // Binds the grid to `rs`: one column per field, in field order, headed by the field names,
    // with no format and the default width. nullptr unbinds.
    void setDataSource(ADODB::RecordsetPtr rs);
    ADODB::RecordsetPtr DataSource() const { return m_model->recordset(); }
    // Removes every row (and the columns built from the recordset): the grid shows nothing.
    void RemoveAllRows() { setDataSource(nullptr); }
    RecordsetModel* recordsetModel() const { return m_model; }

    // --- columns
    int ColumnCount() const;             // the row-header column included
    // By index (0 to ColumnCount - 1) or key; error 9 when there is no such column.
    SGColumn Columns(int index);
    SGColumn Columns(const QString& key);

    // --- rows and cells
    int RowCount() const;
    VBA::Variant CellValue(int row, int column) const;
    QString CellText(int row, int column) const;   // as shown, format applied
    int Row() const;                     // current row, -1 when none
    void setRow(int row);
    int Col() const;                     // current column, 0 when none
    void setCol(int column);
    void BringIntoView(int row, int column);

    // --- look and permissions
    QFont HeadingFont() const;
    void setHeadingFont(const QFont& font);
    bool AllowAddNew() const { return m_allowAddNew; }
    void setAllowAddNew(bool v) { m_allowAddNew = v; }
    bool AllowDelete() const { return m_allowDelete; }
    void setAllowDelete(bool v) { m_allowDelete = v; }
    // Off, no column takes typed values, editable or not.
    bool AllowEdit() const { return m_allowEdit; }
    void setAllowEdit(bool v) { m_allowEdit = v; updateEditTriggers(); }

signals:
    // Enter on a row (when KeyPressed left the key alone).
    void RowActivated(int row);
    void CellDoubleClicked(int row, int column);
    // Every key pressed on the grid comes here first with the event ignored; a receiver that
    // accepts it keeps it from the grid.
    void KeyPressed(QKeyEvent* event);
    void HeadingClicked(int column);
    void CurrentCellChanged(int row, int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class SGColumn;
    int section(int column) const { return column - 1; }
    void checkColumn(int column) const;
    void updateEditTriggers();

    RecordsetModel* m_model;
    QList<int> m_widthTwips;             // widths as given, per column; -1 = not given
    bool m_allowAddNew = true;
    bool m_allowDelete = true;
    bool m_allowEdit = true;
};

} // namespace DDSharpGridOLEDB2
