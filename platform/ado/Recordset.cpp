/*
 * Keeps an ADO-style cursor over rows held in memory: a store of rows, and a view that lists the
 * store rows shown, along which the position moves. Rows come from a driver through Requery or
 * makeRecordset, or are added to fields defined in memory. Edits change the store first; Update
 * then writes the row at once, or leaves it pending by its status until UpdateBatch writes the
 * pending rows in one transaction. Clones share the store but have their own view and position, so
 * changes are announced to them. Moving the cursor finishes an edit first, so a move can write and
 * can fail.
 */
#include "Recordset.h"
#include "Command.h"
#include "Connection.h"
#include "RecordsetCore.h"
#include "RecordsetFilter.h"
#include "RowWriter.h"
#include <QMetaMethod>
#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace ADODB {

using namespace detail;

// --- Recordset

RecordsetPtr Recordset::create() { return RecordsetPtr(new Recordset()); }

Recordset::Recordset() : Recordset(std::make_shared<RecordsetCore>()) {}

Recordset::Recordset(std::shared_ptr<RecordsetCore> core) : m_core(std::move(core))
{
    m_core->owner = this;
    m_fields = std::make_shared<ADODB::Fields>(m_core);
}

// The core is shared and may outlive this object, so its plain back pointer is cleared here. Code
// that emits through the core tests the pointer first.
Recordset::~Recordset() { m_core->owner = nullptr; }

namespace {

// Moves the rows into a new store, finds the table that changes go to and the fields holding its
// primary key, then attaches the store. A null `drv` skips the key look-up. The look-up can throw,
// and does so before the attach, so the core then still has its earlier store.
void fillStore(RecordsetCore& c, ResultSet&& rows, Driver* drv)
{
    auto s = std::make_shared<RowStore>();
    s->columns = std::move(rows.columns);
    s->cells = std::move(rows.cells);
    // A count above zero also says that the rows are still as read, which lets pendingRows and
    // UpdateBatch pass over the states per row.
    s->plainRows = rows.rows;
    // Ids serve as bookmarks. After 3 rows read the next id is 4, which leaves 1 to 3 to the rows
    // read.
    s->nextId = rows.rows + 1;
    // The table changes are written to: the first column read from a table.
    for (const auto& col : s->columns)
        if (!col.baseTable.isEmpty()) { s->table = col.baseTable; break; }
    if (drv && !s->table.isEmpty()) {
        const QStringList pk = drv->primaryKey(s->table);
        std::vector<int> keys;
        for (const QString& k : pk) {
            int found = -1;
            for (int f = 0; f < s->ncols(); ++f) {
                const ColumnInfo& col = s->columns[f];
                // A column selected under an alias is found by its base name; the result name
                // counts when the driver gave no base name. The table test keeps a joined table's
                // column of the same name from passing as the key.
                if (sameName(col.baseTable, s->table) && sameName(col.baseColumn.isEmpty() ? col.name : col.baseColumn, k)) {
                    found = f;
                    break;
                }
            }
            if (found < 0) { keys.clear(); break; }   // key not fully selected: compare all values
            keys.push_back(found);
        }
        s->keyFields = keys;
        for (int f : keys) s->columns[f].key = true;
    }
    c.attach(std::move(s));
}

// Takes off the brackets because quoteIdentifier puts on the driver's own quotes: "[Order
// Details]" gives "Order Details".
QString tableName(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']')) t = t.mid(1, t.size() - 2);
    return t;
}

// Tells a table name from a statement when the type of the source was left open. Without brackets,
// letters, digits, "_" and "." are accepted, so the space in "SELECT 1" rules it out. Empty text
// is no table.
bool looksLikeTable(const QString& text)
{
    const QString t = text.trimmed();
    // One bracketed name may hold spaces. "[a].[b]" has a "]" inside, so it falls through to the
    // loop and fails there on its first character.
    if (t.startsWith(u'[') && t.endsWith(u']') && !t.mid(1, t.size() - 2).contains(u']')) return true;
    for (QChar ch : t)
        if (!(ch.isLetterOrNumber() || ch == u'_' || ch == u'.')) return false;
    return !t.isEmpty();
}

} // namespace

// Opens from a Command, from a source text, or from nothing but fields appended earlier. Arguments
// left unspecified keep what the properties were set to before.
void Recordset::Open(const VBA::Variant& source, const ConnectionPtr& activeConnection, CursorTypeEnum cursorType,
                     LockTypeEnum lockType, long options)
{
    if (auto cmd = source.object<Command>()) {
        Open(cmd, cursorType, lockType);
        return;
    }
    RecordsetCore& c = *m_core;
    if (c.state == adStateOpen) raiseAdo(adErrObjectOpen, kRecordsetSource);
    if (cursorType != adOpenUnspecified) c.cursorType = cursorType;
    if (lockType != adLockUnspecified) { c.lockType = lockType; c.lockSet = true; }
    if (activeConnection) c.connection = activeConnection;
    const QString text = (source.isEmpty() || source.isNull()) ? QString() : VBA::CStr(source);
    if (text.isEmpty()) {
        if (c.store->columns.isEmpty())
            raiseAdo(adErrInvalidArgument, kRecordsetSource, QStringLiteral("A recordset without a source needs its fields appended first."));
        // In memory: the fields defined with Fields.Append, no rows yet.
        auto s = std::make_shared<RowStore>();
        s->columns = c.store->columns;
        // Lets UpdateBatch accept changes to these rows although there is no table to write them
        // to.
        s->fabricated = true;
        c.attach(s);
        // lockSet tells a lock type the caller chose from the default. An unchosen one becomes
        // batch optimistic here, but read-only in Requery, where the rows come from a source.
        if (!c.lockSet) c.lockType = adLockBatchOptimistic;
        c.cursorType = adOpenStatic;
        c.connection.reset();
        // With an empty source text a later Requery has nothing to run and just rebuilds the view
        // over the rows in memory.
        c.source = {};
    } else {
        SourceInfo si;
        si.text = text;
        si.options = options;
        // The source is stored before the run, so that a later Requery repeats it with the same
        // options. Requery also sets the open state and sends the signals, hence the return after
        // it.
        c.source = si;
        Requery();
        return;
    }
    c.state = adStateOpen;
    c.filter = VBA::Variant(QString());
    c.rebuildView();
    m_fields->reset();
    c.notifyReset();
}

// Copies the command's text, type and parameter values, so a later Requery runs with the values of
// this moment even when the command's parameters have changed since.
void Recordset::Open(const CommandPtr& command, CursorTypeEnum cursorType, LockTypeEnum lockType)
{
    RecordsetCore& c = *m_core;
    if (!command) raiseAdo(adErrInvalidArgument, kRecordsetSource);
    if (c.state == adStateOpen) raiseAdo(adErrObjectOpen, kRecordsetSource);
    if (cursorType != adOpenUnspecified) c.cursorType = cursorType;
    if (lockType != adLockUnspecified) { c.lockType = lockType; c.lockSet = true; }
    if (command->ActiveConnection()) c.connection = command->ActiveConnection();
    SourceInfo si;
    si.text = command->CommandText();
    si.options = command->CommandType();
    si.procedure = command->CommandType() == adCmdStoredProc;
    for (const auto& p : command->Parameters()->items())
        si.params.append(BoundParam{p->Name(), p->Type(), p->Direction(), p->Size(), p->Precision(), p->NumericScale(),
                                    coerce(p->Value(), p->Type(), p->NumericScale())});
    c.source = si;
    Requery();
}

// Runs the stored source and puts a new store in place of the old one. It does not ask for an open
// recordset, since Open calls it while still closed. The old store stays attached until the new
// rows are complete, so a failing statement leaves the rows as they were. Changes still pending in
// the old store are not carried over.
void Recordset::Requery(long)
{
    RecordsetCore& c = *m_core;
    if (c.source.text.isEmpty()) {
        if (c.state == adStateOpen) { c.rebuildView(); c.notifyReset(); }
        return;
    }
    if (!c.connection) raiseAdo(adErrInvalidConnection, kRecordsetSource);
    ConnectionImpl& ci = c.connection->impl();
    Driver& drv = ci.requireOpen();
    const long type = commandTypeOf(c.source.options);
    ResultSet rows;
    const int timeout = c.connection->CommandTimeout();
    const bool gaveRows = ci.call([&] {
        long long affected = 0;
        if (type == adCmdStoredProc || c.source.procedure)
            return drv.callProcedure(c.source.text, c.source.params, timeout, &rows, &affected);
        QString sql = c.source.text;
        // A bare name becomes a SELECT when the options say it is a table. With the type left open
        // that happens for "Access" files alone; other drivers get the text unchanged.
        if (type == adCmdTable || type == adCmdTableDirect ||
            ((type == adCmdUnspecified || type == adCmdUnknown) && drv.isAccess() && looksLikeTable(sql)))
            sql = QStringLiteral("SELECT * FROM ") + drv.quoteIdentifier(tableName(sql));
        // MaxRecords takes effect on this route and not for procedures, as callProcedure has no
        // row limit. 0 means no limit.
        return drv.execute(sql, c.source.params, timeout, &rows, &affected, int(c.maxRecords));
    });
    ci.publishInfo();
    if (!gaveRows) return;   // an action statement: it ran, and the recordset stays closed
    try {
        // The key look-up in fillStore asks the driver outside ci.call, so its ProviderError has
        // to be turned into a raised error here.
        fillStore(c, std::move(rows), &drv);
    } catch (const ProviderError& e) {
        ci.raise(e);
    }
    if (!c.lockSet) c.lockType = adLockReadOnly;
    if (c.cursorLocation == adUseClient) c.cursorType = adOpenStatic;
    c.state = adStateOpen;
    c.editMode = adEditNone;
    c.filter = VBA::Variant(QString());
    // The view has to match the new store before notifyReset, because a listener may read rows
    // from within the signal.
    c.rebuildView();
    m_fields->reset();
    c.notifyReset();
}

// Attaches an empty store instead of clearing the current one, which clones may still be using.
// The columns are kept, so an Open without a source afterwards starts from the same fields.
void Recordset::Close()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    auto s = std::make_shared<RowStore>();
    s->columns = c.store->columns;
    s->fabricated = c.store->fabricated;
    c.attach(s);
    c.state = adStateClosed;
    c.editMode = adEditNone;
    c.view.clear();
    c.pos = 0;
    c.notifyReset();
}

// Makes a second core on the same store. Values, statuses and pending changes are common to both,
// while position, filter and sort start anew and are not copied.
RecordsetPtr Recordset::Clone(LockTypeEnum lockType)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    auto core = std::make_shared<RecordsetCore>();
    core->attach(c.store);
    core->state = adStateOpen;
    core->cursorLocation = c.cursorLocation;
    core->cursorType = c.cursorType;
    core->lockType = lockType == adLockUnspecified ? c.lockType : lockType;
    core->lockSet = true;
    core->connection = c.connection;
    core->source = c.source;
    core->rebuildView();
    return RecordsetPtr(new Recordset(core));
}

ConnectionPtr Recordset::ActiveConnection() const { return m_core->connection; }
// Allowed while open, unlike the setters below. A recordset can thus be cut from its connection,
// and be given one again before UpdateBatch, which raises when there is none.
void Recordset::setActiveConnection(const ConnectionPtr& conn) { m_core->connection = conn; }
CursorLocationEnum Recordset::CursorLocation() const { return m_core->cursorLocation; }
void Recordset::setCursorLocation(CursorLocationEnum l)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, kRecordsetSource);
    m_core->cursorLocation = l;
}
CursorTypeEnum Recordset::CursorType() const { return m_core->cursorType; }
void Recordset::setCursorType(CursorTypeEnum t)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, kRecordsetSource);
    m_core->cursorType = t;
}
LockTypeEnum Recordset::LockType() const { return m_core->lockType; }
void Recordset::setLockType(LockTypeEnum t)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, kRecordsetSource);
    // Returning before lockSet is touched leaves the choice open, so that Open can still apply its
    // own default.
    if (t == adLockUnspecified) return;
    m_core->lockType = t;
    m_core->lockSet = true;
}
QString Recordset::Source() const { return m_core->source.text; }
void Recordset::setSource(const QString& s)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, kRecordsetSource);
    // The whole SourceInfo is replaced, so that parameters and the procedure flag of an earlier
    // command do not stay behind with the new text.
    m_core->source = SourceInfo{s, adCmdUnspecified, {}, false};
}
int Recordset::State() const { return m_core->state; }
long Recordset::MaxRecords() const { return m_core->maxRecords; }
void Recordset::setMaxRecords(long n)
{
    if (m_core->state == adStateOpen) raiseAdo(adErrObjectOpen, kRecordsetSource);
    m_core->maxRecords = n;
}
EditModeEnum Recordset::EditMode() const
{
    m_core->requireOpen();
    return m_core->editMode;
}
long Recordset::Status() const
{
    const long long r = m_core->currentStoreRow();
    return m_core->store->metaOf(r).status;
}

// The position runs from -1 to the size of the view: with 3 rows, 0 to 2 are rows, -1 is BOF and 3
// is EOF. An empty view is at both ends, whatever the position.
bool Recordset::EOF_() const
{
    m_core->requireOpen();
    return m_core->view.empty() || m_core->pos >= Row(m_core->view.size());
}

bool Recordset::BOF() const
{
    m_core->requireOpen();
    return m_core->view.empty() || m_core->pos < 0;
}

long Recordset::RecordCount() const
{
    m_core->requireOpen();
    return long(m_core->view.size());
}

// Counts from 1 where the position counts from 0. Outside the rows it gives one of the negative
// ADO codes, so callers must test for those before using it as a number.
long Recordset::AbsolutePosition() const
{
    m_core->requireOpen();
    if (m_core->view.empty()) return adPosUnknown;
    if (m_core->pos < 0) return adPosBOF;
    if (m_core->pos >= Row(m_core->view.size())) return adPosEOF;
    return long(m_core->pos + 1);
}

namespace {
// Ends an edit before the cursor moves, as ADO does.
void finishEdit(Recordset& rs, RecordsetCore& c)
{
    // Callers run this before they change the position, so when the write fails the cursor still
    // stands on the row being edited.
    if (c.editMode != adEditNone) rs.Update();
}
// Ends each cursor move: drops the mark of a deleted row and reports the new row, or -1 at BOF and
// EOF. Testing the watcher count first spares loops of moves the cost of a signal no one receives.
void moved(RecordsetCore& c)
{
    c.onDeleted = false;
    if (c.owner && c.cursorWatchers.load(std::memory_order_relaxed) > 0)
        emit c.owner->currentRowChanged(c.pos >= 0 && c.pos < Row(c.view.size()) ? int(c.pos) : -1);
}
} // namespace

void Recordset::setAbsolutePosition(long position)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    // Checked before the edit is finished, so a bad position raises without writing anything.
    if (position < 1 || position > long(c.view.size())) raiseAdo(adErrInvalidArgument, kRecordsetSource);
    finishEdit(*this, c);
    c.pos = position - 1;
    moved(c);
}

// The bookmark is the row's id and not its place, so sorting or filtering does not make it point
// at another row. A double holds whole numbers exactly up to 2^53.
VBA::Variant Recordset::Bookmark() const
{
    const long long r = m_core->currentStoreRow();
    return VBA::Variant(double(m_core->store->metaOf(r).id));
}

void Recordset::setBookmark(const VBA::Variant& bookmark)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    long long id = 0;
    try { id = static_cast<long long>(VBA::CDbl(bookmark)); } catch (const VBA::Error&) { raiseAdo(adErrInvalidArgument, kRecordsetSource); }
    const long long r = c.store->find(id);
    // A row that is in the store but not in this view, for example one filtered out, is refused
    // like an unknown id.
    const long long at = r < 0 ? -1 : c.view.indexOf(int(r));
    if (at < 0) raiseAdo(adErrInvalidArgument, kRecordsetSource, QStringLiteral("The bookmark is not valid."));
    finishEdit(*this, c);
    c.pos = at;
    moved(c);
}

void Recordset::MoveFirst()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    if (c.view.empty()) raiseAdo(adErrNoCurrentRecord, kRecordsetSource);
    c.pos = 0;
    moved(c);
}

void Recordset::MoveLast()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    if (c.view.empty()) raiseAdo(adErrNoCurrentRecord, kRecordsetSource);
    c.pos = Row(c.view.size()) - 1;
    moved(c);
}

// Stepping off the last row is no error. With 3 rows, position 2 becomes 3, which is EOF, and the
// next call raises.
void Recordset::MoveNext()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    if (c.onDeleted) { moved(c); return; }   // the row after the deleted one took its place
    if (c.pos >= Row(c.view.size())) raiseAdo(adErrNoCurrentRecord, kRecordsetSource);
    ++c.pos;
    moved(c);
}

void Recordset::MovePrevious()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    if (c.pos < 0 || c.view.empty()) raiseAdo(adErrNoCurrentRecord, kRecordsetSource);
    // Needs no case for a deleted row. After B of A, B, C is deleted, position 1 already names C,
    // so one step back lands on A.
    --c.pos;
    moved(c);
}

void Recordset::Move(long numRecords, const VBA::Variant& start)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    long long from = c.pos;
    if (!start.isEmpty()) {
        const long s = VBA::CLng(start);
        if (s == adBookmarkFirst) from = 0;
        else if (s == adBookmarkLast) from = Row(c.view.size()) - 1;
        else if (s != adBookmarkCurrent) {
            setBookmark(start);
            from = c.pos;
        }
    }
    if (numRecords == 0) { c.pos = from; moved(c); return; }
    if ((numRecords < 0 && from < 0) || (numRecords > 0 && from >= Row(c.view.size())))
        raiseAdo(adErrNoCurrentRecord, kRecordsetSource);
    // A move too long stops at BOF or EOF instead of raising: from position 8 of 10 rows, 5
    // forward gives 13, cut to 10. Only a start already past that end raises, in the test above.
    c.pos = std::clamp<long long>(from + numRecords, -1, Row(c.view.size()));
    moved(c);
}

// Walks the view from the start row until one meets the comparison. The start row itself is tested
// when skipRecords is 0, so a loop over matches has to skip 1. The criteria are parsed first, so
// bad text raises before an edit is finished.
void Recordset::Find(const QString& criteria, long skipRecords, SearchDirectionEnum direction, const VBA::Variant& start)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    const auto node = parseFilter(criteria, c.store->columns);
    if (node->kind != FilterNode::Compare)
        raiseAdo(adErrInvalidArgument, kRecordsetSource, QStringLiteral("Find takes one comparison."));
    finishEdit(*this, c);
    long long p = c.pos;
    if (!start.isEmpty()) {
        const long s = VBA::CLng(start);
        if (s == adBookmarkFirst) p = 0;
        else if (s == adBookmarkLast) p = Row(c.view.size()) - 1;
        else if (s != adBookmarkCurrent) { setBookmark(start); p = c.pos; }
    }
    const long long n = Row(c.view.size());
    const int step = direction == adSearchBackward ? -1 : 1;
    for (p += step * skipRecords; p >= 0 && p < n; p += step)
        if (evalFilter(*node, *c.store, c.view[size_t(p)])) break;
    // Without a match the cursor ends at EOF, or at BOF when searching backward. A large skip can
    // overshoot: from position 2 of 4 rows, skipping 5 gives 7, brought back to 4.
    c.pos = direction == adSearchBackward ? std::max<long long>(p, -1) : std::min(p, n);
    moved(c);
}

void Recordset::connectNotify(const QMetaMethod& signal)
{
    // Qt calls this in the thread that makes the connection, which need not be the one moving the
    // cursor, so the count is atomic.
    if (signal == QMetaMethod::fromSignal(&Recordset::currentRowChanged)) ++m_core->cursorWatchers;
}

// A disconnection of every signal at once, or a receiver's end, leaves the count above the
// connections: the moves then emit to no one, as before.
void Recordset::disconnectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&Recordset::currentRowChanged)) --m_core->cursorWatchers;
}

FieldsPtr Recordset::Fields() const { return m_fields; }
FieldPtr Recordset::Fields(int index) const { return m_fields->Item(index); }
FieldPtr Recordset::Fields(const QString& name) const { return m_fields->Item(name); }
VBA::Variant Recordset::value(const QString& fieldName) const { return m_fields->Item(fieldName)->Value(); }
void Recordset::setValue(const QString& fieldName, const VBA::Variant& v) { m_fields->Item(fieldName)->setValue(v); }

// Adds an empty row to the store and to the end of this view, whatever filter or sort is set. The
// database is not touched until Update.
void Recordset::AddNew()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    c.requireUpdatable();
    // The core tracks one edit at a time in editMode and editRow, so an earlier one has to be
    // finished before these are set again.
    finishEdit(*this, c);
    const long long r = c.store->appendRow();
    c.store->metaAt(r).status = adRecNew;
    // CancelUpdate returns the cursor to this position.
    c.posBeforeAdd = c.pos;
    c.view.push_back(int(r));
    c.pos = Row(c.view.size()) - 1;
    c.onDeleted = false;
    c.editMode = adEditAdd;
    c.editRow = r;
    c.editBackup.clear();
    if (c.owner) emit rowInserted(int(c.pos));
    c.notifyOthers();
    moved(c);
}

void Recordset::AddNew(const QStringList& fieldNames, const VBA::VariantArray& values)
{
    // Compared before the row is added, so unequal lists leave no stray row. A value refused
    // later, in the loop, leaves the new row in progress for the caller to correct or cancel.
    if (fieldNames.size() != values.size()) raiseAdo(adErrInvalidArgument, kRecordsetSource);
    AddNew();
    for (qsizetype i = 0; i < fieldNames.size(); ++i) setValue(fieldNames[i], values[i]);
    Update();
}

void Recordset::Update(const QStringList& fieldNames, const VBA::VariantArray& values)
{
    if (fieldNames.size() != values.size()) raiseAdo(adErrInvalidArgument, kRecordsetSource);
    for (qsizetype i = 0; i < fieldNames.size(); ++i) setValue(fieldNames[i], values[i]);
    Update();
}

// Ends the edit of one row: compares it with its backup, marks its status and, with an immediate
// lock, writes it. Otherwise the status alone keeps it pending for UpdateBatch. Without an edit it
// does nothing.
void Recordset::Update()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (c.editMode == adEditNone) return;
    RowStore& s = *c.store;
    const long long r = c.editRow;
    // Both values are taken before the marks below, so that a failed write can put the row's state
    // back.
    const long statusBefore = s.metaOf(r).status;
    const bool hadOriginal = s.metaOf(r).original >= 0;
    if (c.editMode == adEditInProgress) {
        const bool changed = c.editBackup != s.row(r);
        // An edit that set the same values again ends here, with no new status, no statement and
        // no signal.
        if (!changed) { c.editMode = adEditNone; return; }
        // A new row stays new after further edits: it is still to be inserted whole and has no
        // values as read to keep. Other rows keep theirs, which CancelBatch puts back.
        if (!(s.metaOf(r).status & adRecNew)) {
            s.keepOriginal(r, c.editBackup);
            s.markEdited(r, c.editBackup);
            s.metaAt(r).status = adRecModified;
        }
    }
    if (c.immediate()) {
        // Written at once; when that fails the edit stays in progress as it was.
        auto undo = [&] {
            s.metaAt(r).status = statusBefore;
            // Values as read that were kept by an earlier pending edit are left alone, since this
            // call did not add them.
            if (!hadOriginal) s.dropOriginal(r);
        };
        ConnectionImpl& ci = c.connection->impl();
        Driver& drv = ci.requireOpen();
        RowWriter w(drv, s, c.connection->CommandTimeout());
        std::vector<std::pair<int, VBA::Variant>> generated;
        bool found = false;
        try {
            found = ci.call([&] { return w.write(r, generated); });
        } catch (...) {
            undo();
            throw;
        }
        // No exception is thrown when the write finds no matching row, so the state is put back
        // here as well before the conflict is raised.
        if (!found) {
            undo();
            raiseConflict(ci, 1);
        }
        settle(s, r, generated);
    }
    c.editMode = adEditNone;
    c.editBackup.clear();
    if (c.owner) emit rowChanged(int(c.pos));
    c.notifyOthers();
}

// Takes a new row out of the store again, or gives an edited row its backup values. Without an
// edit it does nothing.
void Recordset::CancelUpdate()
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (c.editMode == adEditAdd) {
        const long long viewIndex = c.pos;
        c.store->removeRow(c.editRow);
        c.editMode = adEditNone;
        // The view may have become shorter since AddNew, so the old position is held to at most
        // EOF.
        c.pos = std::min<long long>(c.posBeforeAdd, Row(c.view.size()));
        if (c.owner) emit rowRemoved(int(viewIndex));
        c.notifyOthers();
        moved(c);
        return;
    }
    if (c.editMode == adEditInProgress) {
        c.store->setRow(c.editRow, c.editBackup);
        c.editMode = adEditNone;
        if (c.owner) emit rowChanged(int(c.pos));
    }
}

// Deletes the current row in one of three ways. A new row just leaves the store; with an immediate
// lock the database row goes first and the stored one after it; otherwise the row stays in the
// store, marked for UpdateBatch.
void Recordset::Delete(AffectEnum affect)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    c.requireUpdatable();
    if (affect != adAffectCurrent) {
        // Every row of the filtered view, from the last: deleting one leaves those before it
        // where they are.
        for (long long i = Row(c.view.size()) - 1; i >= 0; --i) {
            c.pos = i;
            c.onDeleted = false;
            Delete(adAffectCurrent);
        }
        return;
    }
    // An unfinished new row exists in the store alone, so cancelling it is the whole deletion.
    if (c.editMode == adEditAdd) { CancelUpdate(); return; }
    // Puts the values from before the edit back, so that the deletion does not work with
    // half-entered ones.
    if (c.editMode == adEditInProgress) CancelUpdate();
    const long long r = c.currentStoreRow();
    RowStore& s = *c.store;
    const long long viewIndex = c.pos;
    if (s.metaOf(r).status & adRecNew) {
        s.removeRow(r);
    } else if (c.immediate()) {
        ConnectionImpl& ci = c.connection->impl();
        Driver& drv = ci.requireOpen();
        RowWriter w(drv, s, c.connection->CommandTimeout());
        std::vector<std::pair<int, VBA::Variant>> generated;
        // The same write call serves inserts, updates and deletes, so the status has to say which
        // before it runs. Both ways of failing take the mark off again.
        s.metaAt(r).status |= adRecDeleted;
        bool found = false;
        try {
            found = ci.call([&] { return w.write(r, generated); });
        } catch (...) {
            s.metaAt(r).status &= ~adRecDeleted;
            throw;
        }
        if (!found) {
            s.metaAt(r).status &= ~adRecDeleted;
            raiseConflict(ci, 1);
        }
        s.removeRow(r);
    } else {
        // The row must stay in the store for UpdateBatch to find, so the views alone lose it.
        // Deleted replaces Modified, as an update before the delete would be pointless: status 2
        // becomes 4.
        s.metaAt(r).status = (s.metaOf(r).status & ~adRecModified) | adRecDeleted;
        c.view.eraseAt(size_t(viewIndex));
        for (RecordsetCore* other : s.cores)
            if (other != &c) other->view.eraseRow(int(r));
    }
    // The position is not changed and now names the row after the deleted one. This mark keeps
    // MoveNext from stepping over that row.
    c.onDeleted = true;
    if (c.owner) emit rowRemoved(int(viewIndex));
    c.notifyOthers();
}

namespace {
// Rows with changes not yet written, in store order: the current one, those of the filter, or all.
RowList pendingRows(RecordsetCore& c, AffectEnum affect)
{
    const RowStore& s = *c.store;
    auto pending = [&](long long r) { return (s.metaOf(r).status & (adRecNew | adRecModified | adRecDeleted)) != 0; };
    RowList rows;
    rows.reserve(size_t(s.nrows()));
    if (affect == adAffectCurrent) {
        const long long r = c.currentStoreRow();
        if (pending(r)) rows.push_back(r);
    } else if (affect == adAffectGroup) {
        std::vector<long long> group;
        for (long long r : c.view.rows()) if (pending(r)) group.push_back(r);
        // The view follows the sort and the rows are wanted in store order.
        std::sort(group.begin(), group.end());
        for (long long r : group) rows.push_back(r);
    } else if (!s.plainRows) {   // else every row is as read
        // By stretches of pending rows.
        const RowMeta* meta = s.meta.data();
        const size_t n = s.meta.size();
        constexpr int changes = adRecNew | adRecModified | adRecDeleted;
        // Finds each stretch as [r, end) and appends it in one call. Statuses 0, 1, 2, 0, 4 give
        // the stretches [1, 3) and [4, 5), so rows 1, 2 and 4.
        for (size_t r = 0; r < n;) {
            while (r < n && !(meta[r].status & changes)) ++r;
            size_t end = r;
            while (end < n && (meta[end].status & changes)) ++end;
            if (end > r) rows.append((long long)r, end - r);
            r = end;
        }
    }
    return rows;
}
} // namespace

// Writes the pending rows in one transaction, so that either all changes reach the database or
// none. Rows are settled after the commit, so after a failure the changes are still pending and
// the call can be repeated.
void Recordset::UpdateBatch(AffectEnum affect)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (c.editMode != adEditNone) Update();
    RowStore& s = *c.store;
    const RowList rows = pendingRows(c, affect);
    if (rows.empty()) return;
    if (s.table.isEmpty()) {
        if (!s.fabricated)
            VBA::Raise(Provider::Unspecified, kCursorEngine, QStringLiteral("Insufficient base table information for updating or refreshing."));
        // Rows built in memory: the changes are simply accepted.
        settleRows(s, rows, {});
        c.notifyReset();
        return;
    }
    if (!c.connection) raiseAdo(adErrInvalidConnection, kRecordsetSource);
    ConnectionImpl& ci = c.connection->impl();
    Driver& drv = ci.requireOpen();
    RowWriter w(drv, s, c.connection->CommandTimeout());
    GeneratedByRow generated;
    std::vector<long long> conflicts;
    ci.call([&] {
        drv.begin();
        try {
            // Drivers that take arrays try whole runs first. When writeInRuns gives false, the
            // rows go one by one, as they do for the other drivers.
            if (!drv.sendsArrays() || !w.writeInRuns(rows, generated))
                for (size_t i = 0; i < rows.size(); ++i) {
                    std::vector<std::pair<int, VBA::Variant>> g;
                    // The loop goes on after a conflict, so that all conflicting rows are found
                    // and marked in one call. A single one still rolls everything back.
                    if (!w.write(rows[i], g)) conflicts.push_back(rows[i]);
                    // Keyed by the place in `rows`, not by the store row; settleRows gets both
                    // together.
                    if (!g.empty()) generated[i] = std::move(g);
                }
            if (!conflicts.empty()) drv.rollback();
            else drv.commit();
        } catch (...) {
            // The transaction may already be over when the error arrives, so its depth is tested
            // first. An error of the rollback is swallowed to let the first one reach the caller.
            if (drv.transactionDepth() > 0) {
                try { drv.rollback(); } catch (...) {}
            }
            throw;
        }
    });
    // Clears the conflict marks of an earlier attempt over the whole store, so that the marks set
    // below belong to this one.
    if (!s.plainRows)   // rows as read have no other state
        for (RowMeta& m : s.meta) m.status &= ~adRecConcurrencyViolation;
    if (!conflicts.empty()) {
        for (long long r : conflicts) s.metaAt(r).status |= adRecConcurrencyViolation;
        raiseConflict(ci, int(conflicts.size()));
    }
    settleRows(s, rows, generated);
    if (c.owner) emit rowsReset();
    c.notifyOthers();
}

// Gives up pending changes without asking the database: new rows are removed, and changed ones get
// back their values as read.
void Recordset::CancelBatch(AffectEnum affect)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (c.editMode != adEditNone) CancelUpdate();
    RowStore& s = *c.store;
    const RowList rows = pendingRows(c, affect);
    std::vector<long long> added;
    for (long long r : rows) {
        RowMeta& m = s.metaAt(r);
        // New rows are gathered and removed after the loop, so that the row numbers in `rows` stay
        // valid while it runs.
        if (m.status & adRecNew) { added.push_back(r); continue; }
        // A row that was deleted but not changed has no kept values; resetting its status is
        // enough.
        if (m.original >= 0) {
            s.setRow(r, s.originalRow(r));
            s.dropOriginal(r);
        }
        m.status = adRecUnmodified;
    }
    s.removeRows(added);
    c.rebuildView();
    c.notifyReset();
    c.notifyOthers();
}

VBA::Variant Recordset::Filter() const { return m_core->filter; }

// Takes criteria text or the number of a filter group. Empty text, Empty, Null and adFilterNone
// all clear the filter, which is then stored as an empty string.
void Recordset::setFilter(const VBA::Variant& criteria)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    finishEdit(*this, c);
    const VBA::Variant saved = c.filter;
    if (criteria.isString() || criteria.isEmpty() || criteria.isNull()) {
        const QString text = criteria.isString() ? std::get<QString>(criteria.raw()) : QString();
        if (!text.trimmed().isEmpty()) parseFilter(text, c.store->columns);   // 3001 before anything changes
        c.filter = VBA::Variant(text);
    } else {
        const long group = VBA::CLng(criteria);
        if (group != adFilterNone && group != adFilterPendingRecords && group != adFilterAffectedRecords &&
            group != adFilterFetchedRecords && group != adFilterConflictingRecords)
            raiseAdo(adErrInvalidArgument, kRecordsetSource);
        c.filter = (group == adFilterNone) ? VBA::Variant(QString()) : VBA::Variant(int(group));
    }
    try {
        c.rebuildView();
    } catch (...) {
        // Criteria that parse can still fail on the rows. The old filter is put back and the view
        // rebuilt from it, so that the two agree again before the error goes on.
        c.filter = saved;
        c.rebuildView();
        throw;
    }
    c.notifyReset();
}

QString Recordset::Sort() const { return m_core->sort; }

void Recordset::setSort(const QString& sortFields)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    // Called for its errors alone: a bad sort text raises here, before an edit is finished or the
    // old sort replaced.
    parseSort(sortFields, c.store->columns);
    finishEdit(*this, c);
    c.sort = sortFields;
    c.rebuildView();
    c.notifyReset();
}

// Gives 0 when closed where RecordCount raises, so that a grid can ask at any time.
int Recordset::rowCount() const { return m_core->state == adStateOpen ? int(m_core->view.size()) : 0; }
int Recordset::columnCount() const { return int(m_core->store->columns.size()); }

// Reads a cell of the view by its place without moving the cursor, so an edit in progress goes on.
// `row` is a place in the view, not a store row.
VBA::Variant Recordset::value(int row, int column) const
{
    const RecordsetCore& c = *m_core;
    c.requireOpen();
    if (row < 0 || row >= Row(c.view.size())) raiseAdo(adErrNoCurrentRecord, kRecordsetSource);
    if (column < 0 || column >= c.store->ncols()) raiseAdo(adErrItemNotFound, kRecordsetSource);
    return c.store->at(c.view[size_t(row)], column);
}

// Gives a cell's text without making a Variant. A place out of range or a closed recordset gives
// false instead of an error. The view returned does not own its characters, so use it before the
// rows change.
bool Recordset::textAt(int row, int column, QStringView* out) const
{
    const RecordsetCore& c = *m_core;
    if (c.state != adStateOpen || row < 0 || row >= Row(c.view.size()) || column < 0 || column >= c.store->ncols())
        return false;
    return c.store->cells.textAt(c.store->index(c.view[size_t(row)], column), out);
}

bool Recordset::orderAt(int row, int column, OrderValue* out) const
{
    const RecordsetCore& c = *m_core;
    if (c.state != adStateOpen || row < 0 || row >= Row(c.view.size()) || column < 0 || column >= c.store->ncols())
        return false;
    return c.store->cells.orderAt(c.store->index(c.view[size_t(row)], column), out);
}

// Writes one cell as a complete edit: the cursor moves to the row, which finishes an edit on
// another row, and Update follows. With an immediate lock that is one write to the database per
// changed cell.
void Recordset::setValue(int row, int column, const VBA::Variant& v)
{
    setCurrentRow(row);
    m_fields->Item(column)->setValue(v);
    Update();
}

int Recordset::currentRow() const
{
    const RecordsetCore& c = *m_core;
    if (c.state != adStateOpen || c.pos < 0 || c.pos >= Row(c.view.size())) return -1;
    return int(c.pos);
}

void Recordset::setCurrentRow(int row)
{
    RecordsetCore& c = *m_core;
    c.requireOpen();
    if (row < 0 || row >= Row(c.view.size())) raiseAdo(adErrInvalidArgument, kRecordsetSource);
    // Staying on the same row must not finish its edit. After a deletion the same position names
    // another row, so the move is carried out and reported.
    if (row == c.pos && !c.onDeleted) return;
    finishEdit(*this, c);
    c.pos = row;
    moved(c);
}

long Recordset::rowStatus(int row) const
{
    const RecordsetCore& c = *m_core;
    c.requireOpen();
    if (row < 0 || row >= Row(c.view.size())) raiseAdo(adErrNoCurrentRecord, kRecordsetSource);
    return c.store->metaOf(c.view[size_t(row)]).status;
}

namespace detail {

// Wraps rows already read, so it does not run the statement itself. The result is read-only, and
// no signal is sent, as a recordset just made has no listeners.
RecordsetPtr makeRecordset(ResultSet&& rows, bool gaveRows, const ConnectionPtr& connection, const QString& source)
{
    RecordsetPtr rs = Recordset::create();
    RecordsetCore& c = *rs->core();
    c.connection = connection;
    c.source = SourceInfo{source, adCmdUnspecified, {}, false};
    if (!gaveRows) return rs;   // closed, as ADO returns for action statements
    // Without a connection there is no driver to ask, and the store is filled without key fields.
    fillStore(c, std::move(rows), connection ? connection->impl().driver.get() : nullptr);
    c.lockType = adLockReadOnly;
    c.lockSet = true;
    c.state = adStateOpen;
    c.rebuildView();
    return rs;
}

} // namespace detail

} // namespace ADODB
