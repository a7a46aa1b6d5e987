#pragma once
// ADODB.Recordset, Fields and Field.
//
// Every recordset keeps its rows on the client: a query is read to the end when it opens and
// the statement is finished, so no lock stays on the database. What differs is how changes go
// back: a recordset with an active connection and optimistic or pessimistic locking writes each
// Update/Delete at once; batch-optimistic locking keeps the changes until UpdateBatch (one
// transaction, keyed by the primary key or, without one, by all original values); a recordset
// without a connection (detached, or in-memory from Fields.Append + Open with no source) keeps
// them in memory.
//
// Besides ADO's cursor API there is a read path for grids that does not move the cursor
// (rowCount/value) and signals that tell a view what changed.
#include "AdoForward.h"
#include "Variant.h"
#include <QObject>
#include <QString>
#include <QStringList>

namespace ADODB {

class Field {
public:
    QString Name() const;
    DataTypeEnum Type() const;
    long DefinedSize() const;
    long ActualSize() const;               // length of the current value (characters or bytes)
    long Attributes() const;
    int Precision() const;
    int NumericScale() const;
    // The current record's value (a copy: it does not follow later changes of the row). 3021
    // when there is no current record.
    VBA::Variant Value() const;
    // Converts to the field's type (3421 when it cannot), checks DefinedSize (0x80040E57) and,
    // with no edit in progress, starts one on the current record.
    void setValue(const VBA::Variant& v);
    VBA::Variant OriginalValue() const;    // the value as read (or as last written back)
    VBA::Variant UnderlyingValue() const;  // as OriginalValue: the database is not read again
    void AppendChunk(const VBA::Variant& data);
    VBA::Variant GetChunk(long length);
    int Index() const { return m_index; }

    Field(std::shared_ptr<detail::RecordsetCore> core, int index) : m_core(std::move(core)), m_index(index) {}

private:
    std::shared_ptr<detail::RecordsetCore> m_core;
    int m_index;
    long m_chunkOffset = 0;
    mutable QString m_text;   // the last text read, its buffer reused while no one else holds it
};

class Fields {
public:
    long Count() const;
    // By 0-based index or by name (case-insensitive). 3265 when there is no such field.
    FieldPtr Item(int index) const;
    FieldPtr Item(const QString& name) const;
    FieldPtr operator[](int index) const { return Item(index); }
    FieldPtr operator[](const QString& name) const { return Item(name); }
    // Index of a field by name, -1 when none.
    int indexOf(const QString& name) const;
    // Defines a field of a recordset that is not open (3705 when it is). definedSize 0 takes the
    // type's own size. The field takes Null only with adFldIsNullable or adFldMayBeNull.
    void Append(const QString& name, DataTypeEnum type, long definedSize = 0,
                long attributes = adFldUnspecified, const VBA::Variant& fieldValue = {});
    void Delete(const VBA::Variant& index);
    void Refresh() {}

    explicit Fields(std::shared_ptr<detail::RecordsetCore> core) : m_core(std::move(core)) {}
    void reset();   // forget the Field objects after the columns changed

private:
    std::shared_ptr<detail::RecordsetCore> m_core;
    mutable QList<FieldPtr> m_fields;
};

class Recordset : public QObject, public std::enable_shared_from_this<Recordset> {
    Q_OBJECT
    Q_PROPERTY(int State READ State)
    Q_PROPERTY(int RecordCount READ RecordCount)
    Q_PROPERTY(int AbsolutePosition READ AbsolutePosition WRITE setAbsolutePosition)
public:
    static RecordsetPtr create();
    ~Recordset() override;

    // --- opening and closing
    // `source`: SQL text, a table name, a procedure name, or a Command (Variant::fromObject);
    // Empty opens a recordset built with Fields.Append. A null `activeConnection` takes the
    // one set through setActiveConnection. An action statement runs and leaves it closed.
    void Open(const VBA::Variant& source = {}, const ConnectionPtr& activeConnection = nullptr,
              CursorTypeEnum cursorType = adOpenUnspecified, LockTypeEnum lockType = adLockUnspecified,
              long options = adCmdUnspecified);
    void Open(const CommandPtr& command, CursorTypeEnum cursorType = adOpenUnspecified,
              LockTypeEnum lockType = adLockUnspecified);
    void Close();
    void Requery(long options = adOptionUnspecified);
    // A second recordset over the same rows (changes through one are seen through the other).
    RecordsetPtr Clone(LockTypeEnum lockType = adLockUnspecified);

    // --- properties
    ConnectionPtr ActiveConnection() const;
    // nullptr detaches (the rows stay; batch changes stay pending), a connection re-attaches.
    void setActiveConnection(const ConnectionPtr& c);
    CursorLocationEnum CursorLocation() const;
    void setCursorLocation(CursorLocationEnum l);
    CursorTypeEnum CursorType() const;
    void setCursorType(CursorTypeEnum t);
    LockTypeEnum LockType() const;
    void setLockType(LockTypeEnum t);
    QString Source() const;
    void setSource(const QString& s);
    int State() const;
    long MaxRecords() const;
    void setMaxRecords(long n);
    EditModeEnum EditMode() const;
    long Status() const;                   // RecordStatusEnum flags of the current record

    // --- position
    bool EOF_() const;                     // "EOF" is a C macro
    bool BOF() const;
    long RecordCount() const;              // rows visible through the filter
    long AbsolutePosition() const;         // 1-based, or adPosBOF/adPosEOF/adPosUnknown
    void setAbsolutePosition(long position);
    VBA::Variant Bookmark() const;         // 3021 with no current record
    void setBookmark(const VBA::Variant& bookmark);
    void MoveFirst();
    void MoveLast();
    void MoveNext();                       // 3021 past EOF
    void MovePrevious();                   // 3021 before BOF
    void Move(long numRecords, const VBA::Variant& start = {});
    // Criteria as Filter takes them, one comparison ("Name LIKE 'A*'", "Qty >= 3").
    void Find(const QString& criteria, long skipRecords = 0,
              SearchDirectionEnum direction = adSearchForward, const VBA::Variant& start = {});

    // --- fields
    FieldsPtr Fields() const;
    FieldPtr Fields(int index) const;
    FieldPtr Fields(const QString& name) const;
    // Shorthands for Fields(name)->Value() / setValue().
    VBA::Variant value(const QString& fieldName) const;
    void setValue(const QString& fieldName, const VBA::Variant& v);

    // --- editing
    void AddNew();
    void AddNew(const QStringList& fieldNames, const VBA::VariantArray& values);
    void Update();
    void Update(const QStringList& fieldNames, const VBA::VariantArray& values);
    void CancelUpdate();
    void Delete(AffectEnum affect = adAffectCurrent);
    // Writes the pending changes (added, changed, deleted rows) in one transaction. A row that
    // someone else changed or deleted meanwhile makes the whole batch fail with 0x80040E38;
    // nothing is written, the pending changes stay, and that row's Status has
    // adRecConcurrencyViolation.
    void UpdateBatch(AffectEnum affect = adAffectAll);
    void CancelBatch(AffectEnum affect = adAffectAll);

    // --- filter and sort
    // Criteria text ("Aplic = 1 AND Mapa = 2", "Nome LIKE 'a*'", "Data > #01/31/2020#",
    // "Campo = Null", OR of AND groups) or a FilterGroupEnum value; "" or adFilterNone clears.
    VBA::Variant Filter() const;
    void setFilter(const VBA::Variant& criteria);
    QString Sort() const;
    void setSort(const QString& sortFields);   // "Name ASC, Qty DESC"; "" for the read order

    // --- fast access for grids (0-based visible rows; the cursor does not move)
    int rowCount() const;
    int columnCount() const;
    VBA::Variant value(int row, int column) const;
    // The text of a cell as the recordset keeps it, without a copy (valid until the rows
    // change); false when the cell holds no text or a long one kept apart.
    bool textAt(int row, int column, QStringView* out) const;
    // The number, money or date of a cell; false when it holds none of these.
    bool orderAt(int row, int column, OrderValue* out) const;
    // Writes one cell as Field.Value + Update on that row would.
    void setValue(int row, int column, const VBA::Variant& v);
    int currentRow() const;                // -1 at BOF/EOF
    void setCurrentRow(int row);
    long rowStatus(int row) const;

    std::shared_ptr<detail::RecordsetCore> core() const { return m_core; }

signals:
    void rowsReset();                      // opened, closed, requeried, filtered or sorted
    void rowInserted(int row);             // AddNew
    void rowRemoved(int row);              // Delete, CancelUpdate of an AddNew
    void rowChanged(int row);              // a value changed
    void currentRowChanged(int row);       // the cursor moved

protected:
    // Count the connections to currentRowChanged, so that a move with none emits nothing.
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    Recordset();
    explicit Recordset(std::shared_ptr<detail::RecordsetCore> core);
    friend struct detail::RecordsetCore;

    std::shared_ptr<detail::RecordsetCore> m_core;
    FieldsPtr m_fields;
};

} // namespace ADODB
