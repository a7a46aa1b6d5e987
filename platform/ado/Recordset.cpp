#include "Recordset.h"
#include "Command.h"
#include "Connection.h"
#include "VbError.h"
// Interim: the row store lands next.
namespace ADODB {
namespace detail { struct RecordsetCore {}; }
[[noreturn]] static void pending() { VBA::Raise(adErrFeatureNotAvailable, QStringLiteral("ADODB"), QStringLiteral("Not available yet.")); }
QString Field::Name() const { pending(); }
DataTypeEnum Field::Type() const { pending(); }
long Field::DefinedSize() const { pending(); }
long Field::ActualSize() const { pending(); }
long Field::Attributes() const { pending(); }
int Field::Precision() const { pending(); }
int Field::NumericScale() const { pending(); }
VBA::Variant Field::Value() const { pending(); }
void Field::setValue(const VBA::Variant&) { pending(); }
VBA::Variant Field::OriginalValue() const { pending(); }
VBA::Variant Field::UnderlyingValue() const { pending(); }
void Field::AppendChunk(const VBA::Variant&) { pending(); }
VBA::Variant Field::GetChunk(long) { pending(); }
long Fields::Count() const { pending(); }
FieldPtr Fields::Item(int) const { pending(); }
FieldPtr Fields::Item(const QString&) const { pending(); }
int Fields::indexOf(const QString&) const { pending(); }
void Fields::Append(const QString&, DataTypeEnum, long, long, const VBA::Variant&) { pending(); }
void Fields::Delete(const VBA::Variant&) { pending(); }
void Fields::reset() {}
Recordset::Recordset() : m_core(std::make_shared<detail::RecordsetCore>()), m_fields(std::make_shared<ADODB::Fields>(m_core)) {}
Recordset::Recordset(std::shared_ptr<detail::RecordsetCore> c) : m_core(std::move(c)), m_fields(std::make_shared<ADODB::Fields>(m_core)) {}
Recordset::~Recordset() = default;
RecordsetPtr Recordset::create() { return RecordsetPtr(new Recordset()); }
void Recordset::Open(const VBA::Variant&, const ConnectionPtr&, CursorTypeEnum, LockTypeEnum, long) { pending(); }
void Recordset::Open(const CommandPtr&, CursorTypeEnum, LockTypeEnum) { pending(); }
void Recordset::Close() { pending(); }
void Recordset::Requery(long) { pending(); }
RecordsetPtr Recordset::Clone(LockTypeEnum) { pending(); }
ConnectionPtr Recordset::ActiveConnection() const { pending(); }
void Recordset::setActiveConnection(const ConnectionPtr&) { pending(); }
CursorLocationEnum Recordset::CursorLocation() const { pending(); }
void Recordset::setCursorLocation(CursorLocationEnum) { pending(); }
CursorTypeEnum Recordset::CursorType() const { pending(); }
void Recordset::setCursorType(CursorTypeEnum) { pending(); }
LockTypeEnum Recordset::LockType() const { pending(); }
void Recordset::setLockType(LockTypeEnum) { pending(); }
QString Recordset::Source() const { pending(); }
void Recordset::setSource(const QString&) { pending(); }
int Recordset::State() const { pending(); }
long Recordset::MaxRecords() const { pending(); }
void Recordset::setMaxRecords(long) { pending(); }
EditModeEnum Recordset::EditMode() const { pending(); }
long Recordset::Status() const { pending(); }
bool Recordset::EOF_() const { pending(); }
bool Recordset::BOF() const { pending(); }
long Recordset::RecordCount() const { pending(); }
long Recordset::AbsolutePosition() const { pending(); }
void Recordset::setAbsolutePosition(long) { pending(); }
VBA::Variant Recordset::Bookmark() const { pending(); }
void Recordset::setBookmark(const VBA::Variant&) { pending(); }
void Recordset::MoveFirst() { pending(); }
void Recordset::MoveLast() { pending(); }
void Recordset::MoveNext() { pending(); }
void Recordset::MovePrevious() { pending(); }
void Recordset::Move(long, const VBA::Variant&) { pending(); }
void Recordset::Find(const QString&, long, SearchDirectionEnum, const VBA::Variant&) { pending(); }
FieldsPtr Recordset::Fields() const { return m_fields; }
FieldPtr Recordset::Fields(int i) const { return m_fields->Item(i); }
FieldPtr Recordset::Fields(const QString& n) const { return m_fields->Item(n); }
VBA::Variant Recordset::value(const QString& n) const { return Fields(n)->Value(); }
void Recordset::setValue(const QString& n, const VBA::Variant& v) { Fields(n)->setValue(v); }
void Recordset::AddNew() { pending(); }
void Recordset::AddNew(const QStringList&, const VBA::VariantArray&) { pending(); }
void Recordset::Update() { pending(); }
void Recordset::Update(const QStringList&, const VBA::VariantArray&) { pending(); }
void Recordset::CancelUpdate() { pending(); }
void Recordset::Delete(AffectEnum) { pending(); }
void Recordset::UpdateBatch(AffectEnum) { pending(); }
void Recordset::CancelBatch(AffectEnum) { pending(); }
VBA::Variant Recordset::Filter() const { pending(); }
void Recordset::setFilter(const VBA::Variant&) { pending(); }
QString Recordset::Sort() const { pending(); }
void Recordset::setSort(const QString&) { pending(); }
int Recordset::rowCount() const { pending(); }
int Recordset::columnCount() const { pending(); }
const VBA::Variant& Recordset::value(int, int) const { pending(); }
void Recordset::setValue(int, int, const VBA::Variant&) { pending(); }
int Recordset::currentRow() const { pending(); }
void Recordset::setCurrentRow(int) { pending(); }
long Recordset::rowStatus(int) const { pending(); }
RecordsetPtr Command::Execute(long*, const VBA::Variant&, long) { pending(); }
}
