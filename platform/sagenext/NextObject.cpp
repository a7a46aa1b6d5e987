// Fields, late-bound dispatch, journal and refusals of the ERP stand-in's objects.
#include "NextObject.h"
#include "Journal.h"
#include "VbError.h"
#include <QHash>

namespace SageApiNextPlus {

namespace {
// Gives each object its typed field values and resolves late-bound names against them. A call
// enters through invoke, which journals it, lets a waiting fault take its place, then tries the
// class's own member override, the two error properties and last the field table. Field writes,
// late-bound or direct, pass through convert, so a stored value has the form of its field's kind.
// Direct field access skips the journal and the faults.
const QString kSource = QStringLiteral("SageApiNextPlus");

// Numbers start at 1 and are not reused, so an id in the journal still points to one object after
// that object is gone.
int nextObjectId()
{
    static int id = 0;
    return ++id;
}

// Name -> index of each class's field table, built once per table.
const QHash<QString, int>& indexOf(std::span<const FieldDef> defs)
{
    // Keyed by the address of the table's first entry, so a field table must stay in place,
    // unchanged, for as long as the process uses it. Objects keep just a span on it as well.
    static QHash<const FieldDef*, QHash<QString, int>> cache;
    auto it = cache.find(defs.data());
    if (it == cache.end()) {
        QHash<QString, int> map;
        for (size_t i = 0; i < defs.size(); ++i) map.insert(QString::fromLatin1(defs[i].name).toLower(), int(i));
        it = cache.insert(defs.data(), map);
    }
    return *it;
}

VBA::Variant defaultOf(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::DateText: return QString();
    case FieldKind::Int16:
    case FieldKind::Bool16: return int16_t(0);
    case FieldKind::Int32: return int32_t(0);
    case FieldKind::Double: return 0.0;
    case FieldKind::Currency: return VBA::Currency();
    case FieldKind::Date: return VBA::Date();
    }
    return {};
}
} // namespace

NextObject::NextObject(const QString& className, std::span<const FieldDef> fields)
    : m_className(className), m_id(nextObjectId()), m_defs(fields)
{
    resetFields();
}

NextObject::~NextObject() = default;

// Values are held in table order: index i in m_values belongs to m_defs[i], which fieldIndex and
// setFieldAt rely on.
void NextObject::resetFields()
{
    m_values.clear();
    for (const auto& d : m_defs) m_values << defaultOf(d.kind);
}

VBA::Variant NextObject::convert(FieldKind kind, const VBA::Variant& v)
{
    // Handled before the switch, so a Null or Empty write resets the field to its default instead
    // of reaching a conversion.
    if (v.isNull() || v.isEmpty()) return defaultOf(kind);
    switch (kind) {
    case FieldKind::Text: return VBA::CStr(v);
    case FieldKind::Int16:
    // Flags take the same path as 16-bit numbers, so writing 5 stores 5 and not -1.
    case FieldKind::Bool16: return VBA::CInt(v);
    case FieldKind::Int32: return VBA::CLng(v);
    case FieldKind::Double: return VBA::CDbl(v);
    case FieldKind::Currency: return VBA::CCur(v);
    case FieldKind::Date: return VBA::CDate(v);
    case FieldKind::DateText:
        // A real date keeps its type; anything else is stored as text without checking that it is
        // a date.
        if (v.varType() == VBA::vbDate) return v;
        return VBA::CStr(v);
    }
    return v;
}

int NextObject::fieldIndex(const QString& name) const
{
    return indexOf(m_defs).value(name.toLower(), -1);
}

VBA::Variant NextObject::field(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0) raise(438, QStringLiteral("Object doesn't support this property or method: ") + name);
    return m_values.at(i);
}

void NextObject::setField(const QString& name, const VBA::Variant& value)
{
    const int i = fieldIndex(name);
    if (i < 0) raise(438, QStringLiteral("Object doesn't support this property or method: ") + name);
    setFieldAt(i, value);
}

void NextObject::setFieldAt(int index, const VBA::Variant& value)
{
    // A conversion error is raised before the assignment, so the field keeps its old value. The
    // index is the caller's to check.
    m_values[index] = convert(m_defs[size_t(index)].kind, value);
}

// Looks only at names and runs nothing, so a method a class adds in member is found only if
// extraMembers lists it too.
bool NextObject::hasMember(const QString& name) const
{
    if (fieldIndex(name) >= 0) return true;
    static const QStringList common{QStringLiteral("UltimoErro"), QStringLiteral("UltimaMensagem")};
    for (const auto& m : common + extraMembers())
        if (m.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

VBA::Variant NextObject::invoke(const QString& name, CallType type, QList<VBA::Variant>& args)
{
    // Recorded before anything can fail, so calls that are refused or raise are in the journal as
    // well.
    JournalEntry entry;
    entry.className = m_className;
    entry.objectId = m_id;
    entry.member = name;
    entry.call = type == CallType::Get ? QStringLiteral("get")
               : type == CallType::Let ? QStringLiteral("let")
               : type == CallType::Set ? QStringLiteral("set")
                                       : QStringLiteral("call");
    // A password is never kept, not even in the test journal.
    const bool secret = name.compare(u"PassWord", Qt::CaseInsensitive) == 0;
    for (const auto& a : args) entry.args << (secret ? QStringLiteral("***") : Journal::describe(a));
    Journal::record(std::move(entry));

    Journal::Fault fault;
    // Comes before member, so a faulted action has no effect on the object.
    if (Journal::takeFault(m_className, name, fault)) {
        const bool property = fieldIndex(name) >= 0 || type != CallType::Method;
        // A property has no result number in which to report a refusal, so its fault raises.
        if (fault.raise || property) VBA::Raise(fault.number, kSource + u'.' + m_className, fault.text);
        return int32_t(refuse(fault.number, fault.text));
    }

    bool found = false;
    // The class goes first, so its override can take over a field's name, for instance to compute
    // the value. With `found` false the result is dropped and the search goes on.
    VBA::Variant result = member(name, type, args, found);
    if (found) return result;

    // A Let on either error property, or a call with arguments, falls through to the fields and
    // ends in 438 unless the class has a field of that name.
    if (name.compare(u"UltimoErro", Qt::CaseInsensitive) == 0 && type != CallType::Let && args.isEmpty())
        return int32_t(m_lastError);
    if (name.compare(u"UltimaMensagem", Qt::CaseInsensitive) == 0 && type != CallType::Let && args.isEmpty())
        return m_lastMessage;

    const int i = fieldIndex(name);
    if (i >= 0) {
        if (type == CallType::Let || type == CallType::Set) {
            requireArgs(args, 1, 1, name);
            setFieldAt(i, args.last());
            return {};
        }
        if (!args.isEmpty()) raise(450, QStringLiteral("Wrong number of arguments or invalid property assignment: ") + name);
        return m_values.at(i);
    }
    raise(438, QStringLiteral("Object doesn't support this property or method: ") + name);
}

VBA::Variant NextObject::member(const QString&, CallType, QList<VBA::Variant>&, bool& found)
{
    found = false;
    return {};
}

// Returns the number it was given, so an action can record the refusal and answer it in one
// statement. The pair stays until the next refusal or clearError.
long NextObject::refuse(long number, const QString& message)
{
    m_lastError = number;
    m_lastMessage = message;
    return number;
}

void NextObject::raise(long number, const QString& description) const
{
    VBA::Raise(number, kSource + u'.' + m_className, description);
}

VBA::Variant NextObject::wrap(const std::shared_ptr<NextObject>& object)
{
    if (!object) return VBA::Variant::Nothing();
    // Stored as a QObject pointer because unwrap asks the Variant for that type and casts down
    // from it.
    return VBA::Variant::fromObject(std::static_pointer_cast<QObject>(object));
}

// Both limits are included: invoke passes 1 and 1 to demand exactly one value for a property
// write.
void requireArgs(const QList<VBA::Variant>& args, int minimum, int maximum, const QString& member)
{
    if (args.size() < minimum || args.size() > maximum)
        VBA::Raise(450, kSource, QStringLiteral("Wrong number of arguments or invalid property assignment: ") + member);
}

} // namespace SageApiNextPlus
