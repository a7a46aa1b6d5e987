/*
 * Shows a recordset as a table whose columns are addressed by number, with the row header as
 * column 0 and field n - 1 as column n. SGGrid owns the model and the view state, while SGColumn
 * is a light handle that sends captions, formats and editable flags to the model, and widths and
 * visibility to the headers. Binding a recordset resets all of these, so column settings must be
 * applied after setDataSource. Both headers are GridHeader objects, which share one program-wide
 * cache of heading sizes.
 */
#include "SGGrid.h"
#include "Twips.h"
#include "VbError.h"
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>
#include <QStyle>

namespace DDSharpGridOLEDB2 {

namespace {
// 1440 twips make one inch.
constexpr int kDefaultWidthTwips = 1440;
const char* const kGridSource = "SGGrid";

// A heading's size depends on its text, font and style, not on the grid: measured once for all
// the grids of the program (a grid rebound to the same columns measures nothing).
class GridHeader : public QHeaderView {
public:
    // A plain QHeaderView starts with clicking and highlighting off, so a header built by hand has
    // to turn them on.
    GridHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        QAbstractItemModel* m = model();
        // Style sheet rules can affect a heading through properties the key does not hold, so such
        // headers are measured each time.
        if (!m || testAttribute(Qt::WA_StyleSheet)) return QHeaderView::sectionSizeFromContents(logicalIndex);
        const Qt::Orientation o = orientation();
        const QVariant alignment = m->headerData(logicalIndex, o, Qt::TextAlignmentRole);
        const int align = alignment.isValid() ? alignment.toInt() : int(defaultAlignment());
        // Word wrap, a size hint or an icon can influence the size and is not fully described by
        // the key, so these sections bypass the cache.
        if ((align & Qt::TextWordWrap) || m->headerData(logicalIndex, o, Qt::SizeHintRole).isValid() ||
            m->headerData(logicalIndex, o, Qt::DecorationRole).isValid())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        const QVariant f = m->headerData(logicalIndex, o, Qt::FontRole);
        // Polishing may change the font, so it comes before the font is read into the key.
        ensurePolished();
        Key key{m->headerData(logicalIndex, o, Qt::DisplayRole).toString(),
                f.isValid() && f.canConvert<QFont>() ? qvariant_cast<QFont>(f) : font(),
                style(),
                logicalDpiY(),
                devicePixelRatio(),
                o,
                align,
                textElideMode(),
                isSortIndicatorShown()};
        auto& cache = sizes();
        if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
        const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        // The cache is emptied whole when it reaches kKept entries, which bounds it without
        // tracking which sizes are in use.
        if (cache.size() >= kKept) cache.clear();
        // A style gone takes its sizes with it (another may come at its address).
        if (!styles().contains(key.style)) {
            // The set limits each living style to one connection, however many headings are
            // measured under it.
            styles().insert(key.style);
            // The pointer is captured as a plain value and used only as a set key; it is not
            // dereferenced while the style is being destroyed.
            QObject::connect(key.style, &QObject::destroyed, [s = key.style] {
                styles().remove(s);
                sizes().clear();
            });
        }
        cache.insert(key, size);
        return size;
    }

    bool event(QEvent* e) override {
        // The cache is cleared before the base class handles the event, so any measuring that
        // follows starts afresh.
        if (e->type() == QEvent::StyleChange) sizes().clear();
        return QHeaderView::event(e);
    }

private:
    struct Key {
        QString text;
        QFont font;
        const QStyle* style;
        int dpi;
        qreal ratio;
        Qt::Orientation orientation;
        int alignment;
        Qt::TextElideMode elide;
        bool sortIndicator;
        bool operator==(const Key& k) const {
            return text == k.text && font == k.font && style == k.style && dpi == k.dpi && ratio == k.ratio &&
                   orientation == k.orientation && alignment == k.alignment && elide == k.elide &&
                   sortIndicator == k.sortIndicator;
        }
    };
    // The pixel ratio is left out of the hash but compared in operator==. Keys that differ only
    // there collide, yet remain separate entries.
    friend size_t qHash(const Key& k, size_t seed) {
        return qHashMulti(seed, k.text, k.font, quintptr(k.style), k.dpi, int(k.orientation), k.alignment, int(k.elide),
                          k.sortIndicator);
    }
    static constexpr int kKept = 1024;
    // Created on first use and shared by every GridHeader. There is no lock, as widgets belong to
    // the GUI thread.
    static QHash<Key, QSize>& sizes() {
        static QHash<Key, QSize> cache;
        return cache;
    }
    static QSet<const QStyle*>& styles() {
        static QSet<const QStyle*> watched;
        return watched;
    }
};
}

// ---- SGColumn ---------------------------------------------------------------------------------

QString SGColumn::Key() const {
    // The handle stores just a number, so it is checked at each access. After rebinding to fewer
    // columns it may raise error 9; otherwise it refers to whichever field now has that position.
    m_grid->checkColumn(m_index);
    return m_index == 0 ? QString() : m_grid->m_model->fieldName(m_grid->section(m_index));
}

QString SGColumn::Caption() const {
    m_grid->checkColumn(m_index);
    return m_index == 0 ? QString() : m_grid->m_model->caption(m_grid->section(m_index));
}

void SGColumn::setCaption(const QString& caption) {
    m_grid->checkColumn(m_index);
    if (m_index > 0) m_grid->m_model->setCaption(m_grid->section(m_index), caption);
}

int SGColumn::Width() const {
    m_grid->checkColumn(m_index);
    const QList<int>& widths = m_grid->m_widthTwips;
    // A width that was set is returned as given, since whole pixels could not reproduce it. At 96
    // dpi a pixel is 15 twips, so 100 twips has no exact pixel width.
    if (m_index < widths.size() && widths[m_index] >= 0) return widths[m_index];
    const int px = m_index == 0 ? m_grid->verticalHeader()->width()
                                : m_grid->horizontalHeader()->sectionSize(m_grid->section(m_index));
    return Ui::pxToTwips(px);
}

void SGColumn::setWidth(int twips) {
    m_grid->checkColumn(m_index);
    QList<int>& widths = m_grid->m_widthTwips;
    // The -1 filling marks the other columns as not given, so Width reads those from the header.
    // With 5 columns, setting column 2 first leaves -1, -1, the width, -1, -1.
    if (widths.size() < m_grid->ColumnCount()) widths.resize(m_grid->ColumnCount(), -1);
    widths[m_index] = twips;
    const int px = Ui::twipsToPx(twips);
    // The row header is a whole widget and not a section of one, so its width is fixed on the
    // widget itself.
    if (m_index == 0) m_grid->verticalHeader()->setFixedWidth(px);
    else m_grid->horizontalHeader()->resizeSection(m_grid->section(m_index), px);
}

bool SGColumn::Hidden() const {
    m_grid->checkColumn(m_index);
    // isHidden reports the header's own flag, so the answer is also right while the grid is not
    // yet on screen.
    return m_index == 0 ? m_grid->verticalHeader()->isHidden() : m_grid->isColumnHidden(m_grid->section(m_index));
}

void SGColumn::setHidden(bool hidden) {
    m_grid->checkColumn(m_index);
    if (m_index == 0) m_grid->verticalHeader()->setVisible(!hidden);
    else m_grid->setColumnHidden(m_grid->section(m_index), hidden);
}

QString SGColumn::Format() const {
    m_grid->checkColumn(m_index);
    return m_index == 0 ? QString() : m_grid->m_model->format(m_grid->section(m_index));
}

void SGColumn::setFormat(const QString& pattern) {
    m_grid->checkColumn(m_index);
    if (m_index > 0) m_grid->m_model->setFormat(m_grid->section(m_index), pattern);
}

bool SGColumn::Editable() const {
    m_grid->checkColumn(m_index);
    return m_index > 0 && m_grid->m_model->editable(m_grid->section(m_index));
}

void SGColumn::setEditable(bool editable) {
    m_grid->checkColumn(m_index);
    if (m_index == 0) return;
    m_grid->m_model->setEditable(m_grid->section(m_index), editable);
    // Edit triggers apply to the whole grid, so a change to one column means looking at all of
    // them again.
    m_grid->updateEditTriggers();
}

int SGColumn::DataType() const {
    m_grid->checkColumn(m_index);
    const ADODB::RecordsetPtr rs = m_grid->DataSource();
    if (m_index == 0 || !rs) return 0;
    // Field types outside the listed groups, integers among them, give 0.
    switch (rs->Fields(m_grid->section(m_index))->Type()) {
    case ADODB::adCurrency: return VBA::vbCurrency;
    case ADODB::adDecimal: case ADODB::adNumeric: case ADODB::adVarNumeric: return VBA::vbDecimal;
    case ADODB::adDate: case ADODB::adDBDate: case ADODB::adDBTimeStamp: case ADODB::adFileTime: return VBA::vbDate;
    case ADODB::adBSTR: case ADODB::adChar: case ADODB::adWChar: case ADODB::adVarChar: case ADODB::adVarWChar:
    case ADODB::adLongVarChar: case ADODB::adLongVarWChar:
        return VBA::vbString;
    default: return 0;
    }
}

// ---- SGGrid -----------------------------------------------------------------------------------

SGGrid::SGGrid(QWidget* parent) : QTableView(parent), m_model(new RecordsetModel(this)) {
    // The headers are installed first because the settings and connections below would otherwise
    // go to the default ones being replaced.
    setVerticalHeader(new GridHeader(Qt::Vertical, this));
    setHorizontalHeader(new GridHeader(Qt::Horizontal, this));
    setModel(m_model);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setTabKeyNavigation(false);          // Tab leaves the grid for the next control
    setWordWrap(false);
    setAlternatingRowColors(true);
    horizontalHeader()->setDefaultSectionSize(Ui::twipsToPx(kDefaultWidthTwips));
    // Undoes what GridHeader turned on, for the column headings only; the row header still
    // highlights the current row.
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    // Signals carry grid column numbers, so model column 0 is reported as 1.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        emit CellDoubleClicked(i.row(), i.column() + 1);
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) { emit HeadingClicked(s + 1); });
    // setModel creates the selection model, so this connection has to come after it. An invalid
    // index is reported as row -1, column 0.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) {
                emit CurrentCellChanged(now.isValid() ? now.row() : -1, now.isValid() ? now.column() + 1 : 0);
            });
}

SGGrid::~SGGrid() = default;

void SGGrid::setDataSource(ADODB::RecordsetPtr rs) {
    m_widthTwips.clear();
    m_model->setRecordset(std::move(rs));
    for (int s = 0; s < m_model->columnCount(); ++s) {
        // Visibility and size belong to the view and not the model, so they are set back
        // explicitly; nothing then carries over by position from the previous recordset.
        setColumnHidden(s, false);
        horizontalHeader()->resizeSection(s, horizontalHeader()->defaultSectionSize());
    }
    updateEditTriggers();
}

void SGGrid::updateEditTriggers() {
    bool any = false;
    for (int s = 0; s < m_model->columnCount(); ++s) any = any || m_model->editable(s);
    // One editable column is enough to turn the triggers on; the model's flags still keep editors
    // out of the read-only ones.
    setEditTriggers(any && m_allowEdit ? DoubleClicked | EditKeyPressed | AnyKeyPressed : NoEditTriggers);
}

int SGGrid::ColumnCount() const { return m_model->columnCount() + 1; }

void SGGrid::checkColumn(int column) const {
    if (column < 0 || column >= ColumnCount()) VBA::Raise(VBA::errSubscriptOutOfRange, kGridSource);
}

SGColumn SGGrid::Columns(int index) {
    checkColumn(index);
    return SGColumn(this, index);
}

SGColumn SGGrid::Columns(const QString& key) {
    // Case is ignored and the leftmost match wins. The row header is not searched, so it can be
    // reached by index only.
    for (int s = 0; s < m_model->columnCount(); ++s)
        if (m_model->fieldName(s).compare(key, Qt::CaseInsensitive) == 0) return SGColumn(this, s + 1);
    VBA::Raise(VBA::errSubscriptOutOfRange, kGridSource);
}

int SGGrid::RowCount() const { return m_model->rowCount(); }

VBA::Variant SGGrid::CellValue(int row, int column) const {
    checkColumn(column);
    // Column 0 gives the row number counted from 1, so row 4 yields 5 without asking the model.
    return column == 0 ? VBA::Variant(row + 1) : m_model->value(row, section(column));
}

QString SGGrid::CellText(int row, int column) const {
    checkColumn(column);
    return column == 0 ? QString::number(row + 1) : m_model->text(row, section(column));
}

int SGGrid::Row() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void SGGrid::setRow(int row) {
    // Keeps the current column, or takes the first field when there is none. A row outside the
    // model gives an invalid index, which leaves no current cell.
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(m_model->index(row, col));
}

int SGGrid::Col() const { return currentIndex().isValid() ? currentIndex().column() + 1 : 0; }

void SGGrid::setCol(int column) {
    checkColumn(column);
    if (column == 0) return;
    // Without a current row the first one is used, so setting a column can also make row 0
    // current.
    setCurrentIndex(m_model->index(Row() < 0 ? 0 : Row(), section(column)));
}

void SGGrid::BringIntoView(int row, int column) {
    checkColumn(column);
    // The row header has no model index, so column 0 scrolls to the first field instead.
    scrollTo(m_model->index(row, column == 0 ? 0 : section(column)));
}

QFont SGGrid::HeadingFont() const { return horizontalHeader()->font(); }

void SGGrid::setHeadingFont(const QFont& font) {
    horizontalHeader()->setFont(font);
    verticalHeader()->setFont(font);
}

void SGGrid::changeEvent(QEvent* event) {
    // The row height follows from the grid's font; this formula has to match the one in the
    // constructor, or rows change height at the first font change.
    if (event->type() == QEvent::FontChange) verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QTableView::changeEvent(event);
}

void SGGrid::keyPressEvent(QKeyEvent* event) {
    // Key events arrive accepted. Ignoring the event before the signal lets isAccepted tell
    // afterwards whether a receiver took the key.
    event->ignore();
    emit KeyPressed(event);
    if (event->isAccepted()) return;
    // Restores the state in which Qt delivers the event, so the base class makes its own decision
    // about it.
    event->accept();
    // Enter with a current row stops here and does not reach QTableView; without one it is handled
    // like any other key.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Row() >= 0) {
        emit RowActivated(Row());
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace DDSharpGridOLEDB2
