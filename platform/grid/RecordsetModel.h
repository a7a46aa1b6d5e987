#pragma once
// Table model over an ADODB::Recordset, read in place through the recordset's grid access
// (rowCount/value): no row is copied and the recordset's cursor never moves. Model column c is
// field c; each column may carry a caption and a display format of the platform's Format.
// The model knows nothing of any view, so list windows, previews and exports can share it.
#include "Recordset.h"
#include <QAbstractTableModel>
#include <QList>
#include <QMetaObject>

namespace DDSharpGridOLEDB2 {

class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject* parent = nullptr);
    ~RecordsetModel() override;

    // Shows `rs` (nullptr shows nothing). The recordset stays the caller's; the model only keeps
    // a reference and follows its change signals.
    void setRecordset(ADODB::RecordsetPtr rs);
    ADODB::RecordsetPtr recordset() const { return m_rs; }

    // Raw value of a cell (Empty outside the rows).
    VBA::Variant value(int row, int column) const;
    // Text of a cell as shown: the column's format applied to numbers and dates under the
    // locale service, otherwise the value's display text; Null shows as "".
    QString text(int row, int column) const;

    QString fieldName(int column) const;
    // Heading of a column: its caption, or the field name when it has none.
    QString caption(int column) const;
    void setCaption(int column, const QString& caption);
    QString format(int column) const;
    void setFormat(int column, const QString& pattern);
    // An editable column takes typed values: each one is written to the recordset's row at
    // once (the cursor moves to that row) and a failure is shown in the "Erro " box.
    bool editable(int column) const;
    void setEditable(int column, bool editable);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct Column { QString caption; QString format; bool editable = false; };
    void resetColumns();
    void disconnectRecordset();

    ADODB::RecordsetPtr m_rs;
    QList<Column> m_columns;
    QList<QMetaObject::Connection> m_links;
};

} // namespace DDSharpGridOLEDB2
