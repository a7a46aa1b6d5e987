// A field of the current row, and the fields of a recordset.
#include "Recordset.h"
#include "Command.h"
#include "Connection.h"
#include "RecordsetCore.h"
#include "RecordsetFilter.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace ADODB {

using namespace detail;

// --- Field

namespace {
// The reference points into the store's column list, so it must not be held across Fields::Append
// or Fields::Delete. The index is not checked here; Fields::Item checks it when it makes the
// Field.
const ColumnInfo& column(const std::shared_ptr<RecordsetCore>& c, int i) { return c->store->columns[i]; }
}

QString Field::Name() const { return column(m_core, m_index).name; }
DataTypeEnum Field::Type() const { return column(m_core, m_index).type; }
long Field::DefinedSize() const { return column(m_core, m_index).definedSize; }
long Field::Attributes() const { return column(m_core, m_index).attributes; }
int Field::Precision() const { return column(m_core, m_index).precision; }
int Field::NumericScale() const { return column(m_core, m_index).scale; }

// Characters for text, bytes for binary data, 0 for Null or Empty, and the defined size for other
// types.
long Field::ActualSize() const
{
    const VBA::Variant v = Value();
    if (v.isNull() || v.isEmpty()) return 0;
    if (v.isString()) return long(std::get<QString>(v.raw()).size());
    if (v.isByteArray()) return long(std::get<QByteArray>(v.raw()).size());
    return DefinedSize();
}

namespace {
// A text handed out through `buffer`: a walk over the rows reads text after text, and the copy
// handed out shares the buffer, which is written again only once that copy is gone. Apart from
// Value, so that numbers go without its set-up.
[[gnu::noinline]] VBA::Variant reusedText(QString& buffer, QStringView text)
{
    // While an earlier Variant still shares the buffer it is not detached, and writing into it
    // would change that caller's text. With enough capacity the resize needs no new allocation.
    if (buffer.isDetached() && buffer.capacity() >= text.size()) {
        if (buffer.size() != text.size()) buffer.resize(text.size());
        std::memcpy(static_cast<void*>(buffer.data()), text.data(), size_t(text.size()) * sizeof(QChar));
    } else {
        buffer = text.toString();
    }
    return VBA::Variant(buffer);
}
} // namespace

VBA::Variant Field::Value() const
{
    const RecordsetCore& c = *m_core;
    int shown = 0;
    // The usual case, an open recordset on a row the view can place, is answered here. `shown` is
    // set only when the first two tests pass; the rest goes to currentStoreRow for its error.
    const bool current = c.state == adStateOpen && !c.onDeleted && c.view.rowAt(c.pos, &shown);
    const long long r = current ? shown : c.currentStoreRow();   // raises
    const RowStore& s = *c.store;
    return s.cells.get(s.index(r, m_index), [this](QStringView text) { return reusedText(m_text, text); });
}

// Conversion and the Null and length checks come before the edit starts, so a value they refuse
// leaves the edit mode, the backup and the stored row as they were.
void Field::setValue(const VBA::Variant& in)
{
    RecordsetCore& c = *m_core;
    const long long r = c.currentStoreRow();
    c.requireUpdatable();
    const ColumnInfo& col = column(m_core, m_index);
    VBA::Variant v;
    try {
        v = coerce(in, col.type, col.scale);
    } catch (const ProviderError& e) {
        // coerce throws a ProviderError; callers of a Field get a raised error instead, with the
        // first record's number and text and the cursor engine as its source.
        VBA::Raise(e.records.first().number, kCursorEngine, e.records.first().description);
    }
    // Concerns stores whose columns were made by Fields::Append. Append with adFldUnspecified sets
    // neither of the two Null flags, so such a field refuses Null.
    if (v.isNull() && c.store->fabricated && !(col.attributes & (adFldIsNullable | adFldMayBeNull)))
        VBA::Raise(Provider::ErrorsOccurred, kCursorEngine,
                   QStringLiteral("Multiple-step operation generated errors. Check each status value. "
                                  "(field '%1' does not accept Null)").arg(col.name));
    // With a defined size of 10, 10 characters pass and 11 raise. Long types have no limit here,
    // nor does a defined size of 0.
    if (v.isString() && isTextType(col.type) && !isLongType(col.type) && col.definedSize > 0 &&
        std::get<QString>(v.raw()).size() > col.definedSize)
        VBA::Raise(Provider::TextTooLong, kCursorEngine,
                   QStringLiteral("The text is too long for field '%1': %2 characters, at most %3.")
                       .arg(col.name, QString::number(std::get<QString>(v.raw()).size()), QString::number(col.definedSize)));
    if (isBinaryType(col.type) && !isLongType(col.type) && v.isByteArray() && col.definedSize > 0 &&
        std::get<QByteArray>(v.raw()).size() > col.definedSize)
        VBA::Raise(Provider::TextTooLong, kCursorEngine,
                   QStringLiteral("The data is too long for field '%1'.").arg(col.name));
    // The first change to a row starts the edit. The backup must be taken before the set below,
    // and only once, or it would hold values already edited; OriginalValue reads from it.
    if (c.editMode == adEditNone) {
        c.editMode = adEditInProgress;
        c.editRow = r;
        c.editBackup = c.store->row(r);
    }
    c.store->set(r, m_index, v);
    // Sent after the store holds the new value, so that a listener reads it. It carries the
    // position in the view, not the store row r.
    if (c.owner) emit c.owner->rowChanged(int(c.pos));
}

VBA::Variant Field::OriginalValue() const
{
    RecordsetCore& c = *m_core;
    const long long r = c.currentStoreRow();
    // The first source that applies wins: the original kept in the store (negative means none),
    // then the backup of a running edit, then Null for a new row, and last the stored value, which
    // is unchanged.
    if (c.store->metaOf(r).original >= 0) return c.store->originalAt(r, m_index);
    if (c.editMode == adEditInProgress && c.editRow == r) return c.editBackup[size_t(m_index)];
    if (c.store->metaOf(r).status & adRecNew) return VBA::Variant::Null();
    return c.store->at(r, m_index);
}

// Does not ask the data source again.
VBA::Variant Field::UnderlyingValue() const { return OriginalValue(); }

void Field::AppendChunk(const VBA::Variant& data)
{
    // At offset 0 the chunk replaces the old value; later chunks are added to it. "ab" and then
    // "cd" store "abcd" and leave the offset at 4. GetChunk uses the same offset. It moves only
    // after setValue succeeds.
    const VBA::Variant cur = m_chunkOffset == 0 ? VBA::Variant::Null() : Value();
    if (data.isByteArray()) {
        QByteArray b = cur.isByteArray() ? cur.bytes() : QByteArray();
        b += data.bytes();
        setValue(VBA::Variant(b));
        m_chunkOffset = long(b.size());
    } else {
        const QString s = (cur.isNull() ? QString() : VBA::CStr(cur)) + VBA::CStr(data);
        setValue(VBA::Variant(s));
        m_chunkOffset = long(s.size());
    }
}

// Reads on from the last offset. A length of 4 on "abcdefghij" gives "abcd", "efgh", "ij" and then
// Null, which also puts the offset back to 0, so the next call starts over. An empty value gives
// Null at once.
VBA::Variant Field::GetChunk(long length)
{
    const VBA::Variant v = Value();
    if (v.isNull()) return v;
    if (v.isByteArray()) {
        const QByteArray b = v.bytes();
        if (m_chunkOffset >= b.size()) { m_chunkOffset = 0; return VBA::Variant::Null(); }
        const QByteArray part = b.mid(m_chunkOffset, length);
        m_chunkOffset += long(part.size());
        return VBA::Variant(part);
    }
    const QString s = VBA::CStr(v);
    if (m_chunkOffset >= s.size()) { m_chunkOffset = 0; return VBA::Variant::Null(); }
    const QString part = s.mid(m_chunkOffset, length);
    m_chunkOffset += long(part.size());
    return VBA::Variant(part);
}

// --- Fields

long Fields::Count() const { return long(m_core->store->columns.size()); }

int Fields::indexOf(const QString& name) const
{
    const auto& cols = m_core->store->columns;
    for (int i = 0; i < cols.size(); ++i)
        if (sameName(cols[i].name, name)) return i;
    return -1;
}

FieldPtr Fields::Item(int index) const
{
    if (index < 0 || index >= Count()) raiseAdo(adErrItemNotFound, QStringLiteral("ADODB.Fields"));
    // Field objects are made on demand and kept, so repeated calls give the same Field with its
    // chunk offset and text buffer. A changed column count drops them all.
    if (m_fields.size() != Count()) {
        m_fields.clear();
        m_fields.resize(Count());
    }
    FieldPtr& f = m_fields[index];
    if (!f) f = std::make_shared<Field>(m_core, index);
    return f;
}

FieldPtr Fields::Item(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        raiseAdo(adErrItemNotFound, QStringLiteral("ADODB.Fields"),
                 adoText(adErrItemNotFound) + QStringLiteral(" ('%1')").arg(name));
    return Item(i);
}

void Fields::Append(const QString& name, DataTypeEnum type, long definedSize, long attributes, const VBA::Variant&)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, QStringLiteral("ADODB.Fields"));
    if (name.isEmpty()) raiseAdo(adErrInvalidArgument, QStringLiteral("ADODB.Fields"));
    if (indexOf(name) >= 0) raiseAdo(adErrObjectInCollection, QStringLiteral("ADODB.Fields"));
    ColumnInfo c;
    c.name = name;
    c.type = type;
    c.definedSize = definedSize > 0 ? definedSize : defaultSize(type);
    long attr = attributes == adFldUnspecified ? 0 : attributes;
    attr |= adFldUpdatable | adFldUnknownUpdatable;
    // adInteger counts as fixed. adVarWChar does not, its default size being 0, and the long types
    // are excluded although theirs is not.
    if (defaultSize(type) > 0 && !isLongType(type) && !isTextType(type) && !isBinaryType(type)) attr |= adFldFixed;
    if (isLongType(type)) attr |= adFldLong;
    c.attributes = attr;
    // setValue passes this scale to coerce, where 4 means the value is kept as a Currency.
    if (type == adNumeric || type == adDecimal) { c.precision = 18; c.scale = 4; }
    m_core->store->columns.append(c);
    m_core->store->fabricated = true;
    reset();
}

void Fields::Delete(const VBA::Variant& index)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, QStringLiteral("ADODB.Fields"));
    // A string is taken as a name, even "2"; other values are converted to a position. An unknown
    // name gives -1 and fails the range check below.
    const int i = index.isString() ? indexOf(VBA::CStr(index)) : int(VBA::CLng(index));
    if (i < 0 || i >= Count()) raiseAdo(adErrItemNotFound, QStringLiteral("ADODB.Fields"));
    m_core->store->columns.removeAt(i);
    // Columns after the removed one move down by one, so a cached Field would name the wrong
    // column.
    reset();
}

void Fields::reset() { m_fields.clear(); }

} // namespace ADODB
