/*
 * Presents a recordset to Qt views by asking it for each cell on demand and holding only
 * per-column settings itself. setRecordset swaps the recordset inside a model reset and links its
 * change signals, which become further resets or, for one changed row, a dataChanged. Reads go
 * through value, which checks the range, then text, which formats; data and headerData build on
 * these. Edits travel the other way through setData, which moves the recordset's cursor, sets the
 * field and updates.
 */
#include "RecordsetModel.h"
#include "Format.h"
#include "Services.h"

namespace DDSharpGridOLEDB2 {

RecordsetModel::RecordsetModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordsetModel::~RecordsetModel() { disconnectRecordset(); }

void RecordsetModel::disconnectRecordset() {
    for (const auto& c : m_links) disconnect(c);
    m_links.clear();
}

void RecordsetModel::setRecordset(ADODB::RecordsetPtr rs) {
    if (!rs && !m_rs) return;   // nothing shown before or after: no reset
    beginResetModel();
    // The links go before the pointer changes, so an old recordset still held elsewhere no longer
    // drives this model.
    disconnectRecordset();
    m_rs = std::move(rs);
    // Clearing discards the previous captions, formats and editable flags; resetColumns alone
    // would keep them when both recordsets have the same number of fields.
    m_columns.clear();
    resetColumns();
    if (m_rs) {
        auto* r = m_rs.get();
        // Any change of rows or columns is taken as a reset: the recordset reports it after
        // the fact, and the grids shown here hold at most a few thousand rows.
        auto reset = [this] { beginResetModel(); resetColumns(); endResetModel(); };
        m_links << connect(r, &ADODB::Recordset::rowsReset, this, reset)
                << connect(r, &ADODB::Recordset::rowInserted, this, [this](int) { beginResetModel(); endResetModel(); })
                << connect(r, &ADODB::Recordset::rowRemoved, this, [this](int) { beginResetModel(); endResetModel(); })
                << connect(r, &ADODB::Recordset::rowChanged, this, [this](int row) {
                       if (row >= 0 && row < rowCount() && columnCount() > 0)
                           emit dataChanged(index(row, 0), index(row, columnCount() - 1));
                   });
    }
    endResetModel();
}

void RecordsetModel::resetColumns() {
    const int n = m_rs && m_rs->State() == ADODB::adStateOpen ? m_rs->columnCount() : 0;
    // Settings are kept by position: going from 3 to 5 fields keeps the first three and adds two
    // blank ones. A closed recordset counts 0 fields, which drops them all.
    if (n != m_columns.size()) m_columns.resize(n);
}

VBA::Variant RecordsetModel::value(int row, int column) const {
    // rowCount is 0 without an open recordset, so this test also guards the dereference of m_rs
    // below.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
    return m_rs->value(row, column);
}

QString RecordsetModel::text(int row, int column) const {
    const VBA::Variant v = value(row, column);
    if (v.isNull() || v.isEmpty()) return {};
    // The reference to a member of the returned temporary keeps that temporary alive until the
    // function ends.
    const QString& pattern = m_columns.value(column).format;
    if (!pattern.isEmpty() && (v.isNumeric() || v.varType() == VBA::vbDate)) return VBA::Format(v, pattern);
    return VBA::DisplayText(v);
}

QString RecordsetModel::fieldName(int column) const {
    if (column < 0 || column >= columnCount()) return {};
    return m_rs->Fields(column)->Name();
}

QString RecordsetModel::caption(int column) const {
    const QString c = m_columns.value(column).caption;
    return c.isEmpty() ? fieldName(column) : c;
}

void RecordsetModel::setCaption(int column, const QString& caption) {
    if (column < 0 || column >= m_columns.size()) return;
    m_columns[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString RecordsetModel::format(int column) const { return m_columns.value(column).format; }

void RecordsetModel::setFormat(int column, const QString& pattern) {
    if (column < 0 || column >= m_columns.size()) return;
    m_columns[column].format = pattern;
    if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

bool RecordsetModel::editable(int column) const { return m_columns.value(column).editable; }

void RecordsetModel::setEditable(int column, bool editable) {
    if (column < 0 || column >= m_columns.size()) return;
    m_columns[column].editable = editable;
}

bool RecordsetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !editable(index.column()) || index.row() >= rowCount()) return false;
    const QString text = value.toString();
    // Unchanged text counts as success without moving the cursor or writing the field. The
    // comparison uses the formatted text because data gives the editor that same text.
    if (text == this->text(index.row(), index.column())) return true;
    try {
        // Recordset positions count from 1 and model rows from 0, so row 0 is position 1.
        m_rs->setAbsolutePosition(index.row() + 1);
        m_rs->Fields(index.column())->setValue(text);
        m_rs->Update();
        return true;
    } catch (const VBA::Error& e) {
        // An error from the cancel is swallowed so that the user sees the one that made the edit
        // fail.
        try { m_rs->CancelUpdate(); } catch (const VBA::Error&) {}
        Ui::ShowError(e);
        return false;
    }
}

int RecordsetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_rs || m_rs->State() != ADODB::adStateOpen) return 0;
    return m_rs->rowCount();
}

int RecordsetModel::columnCount(const QModelIndex& parent) const {
    // Counts the settings and not the recordset's fields, so the number views see changes only
    // within a model reset.
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const VBA::Variant v = value(index.row(), index.column());
        return int((v.isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) return caption(section);
    return section + 1;
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return editable(index.column()) ? base | Qt::ItemIsEditable : base;
}

} // namespace DDSharpGridOLEDB2
