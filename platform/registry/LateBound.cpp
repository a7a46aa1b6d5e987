/*
 * Reads, assigns and calls members of a QObject by name at run time, ignoring case, with VBA
 * Variants as the currency. Get and Call share `access`, which hands the request to the object
 * itself when it is a Dispatch and otherwise searches Qt's meta-object. Arguments pass through
 * ToQVariant into typed storage, the method runs on pointers to that storage, and FromQVariant
 * turns the result and by-reference arguments back. Set follows the same route, with a "set"
 * method as its fallback. Lookups report a missing name as nullopt or -1, so the caller can try
 * the next kind of member before it raises an error.
 */
#include "LateBound.h"
#include "VbError.h"
#include <QDate>
#include <QDateTime>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QStringList>
#include <QTime>
#include <QVariantList>
#include <cmath>
#include <limits>

namespace LateBound {
namespace {

const QString kSource = QStringLiteral("LateBound");

bool sameName(const char* memberName, const QString& name) {
    return QString::compare(QLatin1String(memberName), name, Qt::CaseInsensitive) == 0;
}

// An exact match goes first, so properties that differ only in case stay reachable by their own
// spelling. The scan after it takes the lowest index, and Qt numbers base-class properties before
// derived ones.
int findProperty(const QMetaObject* mo, const QString& name) {
    int exact = mo->indexOfProperty(name.toLatin1().constData());
    if (exact >= 0) return exact;
    for (int i = 0; i < mo->propertyCount(); ++i)
        if (sameName(mo->property(i).name(), name)) return i;
    return -1;
}

// Returns every overload, base-class methods first. moc lists a method with default arguments once
// for each count it can be called with, so callMethod needs no handling of defaults.
QList<QMetaMethod> findMethods(const QMetaObject* mo, const QString& name) {
    QList<QMetaMethod> found;
    for (int i = 0; i < mo->methodCount(); ++i) {
        QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Constructor && sameName(m.name().constData(), name)) found << m;
    }
    return found;
}

QObject* findChildByName(QObject* object, const QString& name) {
    // Without this, an empty name would match the first child that has no object name.
    if (name.isEmpty()) return nullptr;
    if (QObject* exact = object->findChild<QObject*>(name)) return exact;
    const QList<QObject*> all = object->findChildren<QObject*>();
    for (QObject* child : all)
        if (QString::compare(child->objectName(), name, Qt::CaseInsensitive) == 0) return child;
    return nullptr;
}

bool isByReference(const QMetaMethod& m, int i) {
    // Qt's normalized signatures drop `const T&` to `T`, so a trailing & marks a parameter the
    // method can write to. An index out of range gives an empty name and so false.
    QByteArray type = m.parameterTypes().value(i);
    return type.endsWith('&') && !type.startsWith("const ");
}

QMetaType parameterType(const QMetaMethod& m, int i) {
    QMetaType t = m.parameterMetaType(i);
    if (t.isValid()) return t;
    // Falls back to the type's name without the &, so `QString&` gets storage of type QString. A
    // name Qt does not know gives an invalid type, which convertArguments reports as a type
    // mismatch.
    QByteArray name = m.parameterTypes().value(i);
    if (name.endsWith('&')) name.chop(1);
    return QMetaType::fromName(name);
}

template <class Int> QVariant integerOf(QMetaType type, double v) {
    v = VBA::RoundHalfEven(v);
    // Checked after rounding and before the cast: for a ushort, 65535.4 becomes 65535 and passes,
    // while 65535.5 rounds to 65536 and overflows. The negated form also catches NaN, for which
    // both comparisons are false.
    if (!(v >= double(std::numeric_limits<Int>::min()) && v <= double(std::numeric_limits<Int>::max())))
        VBA::Raise(VBA::errOverflow, kSource);
    Int i = Int(v);
    return QVariant(type, &i);
}

QVariant enumOf(QMetaType type, const VBA::Variant& value) {
    qint64 v = VBA::CLng(value);
    // QVariant copies as many bytes as the enum type has, so the integer behind the pointer must
    // have the same width. The number need not belong to a declared enumerator.
    switch (type.sizeOf()) {
    case 1: { qint8 x = qint8(v); return QVariant(type, &x); }
    case 2: { qint16 x = qint16(v); return QVariant(type, &x); }
    case 8: { qint64 x = v; return QVariant(type, &x); }
    default: { qint32 x = qint32(v); return QVariant(type, &x); }
    }
}

// The value as a QVariant of its own natural type (for QVariant parameters and lists).
QVariant natural(const VBA::Variant& value) {
    return std::visit([&](const auto& v) -> QVariant {
        using T = std::decay_t<decltype(v)>;
        // Empty and Null stay distinct: an invalid QVariant and a nullptr one, which FromQVariant
        // maps back to Empty and Null.
        if constexpr (std::is_same_v<T, VBA::Variant::EmptyT>) return QVariant();
        else if constexpr (std::is_same_v<T, VBA::Variant::NullT>) return QVariant::fromValue(nullptr);
        else if constexpr (std::is_same_v<T, std::shared_ptr<VBA::VariantArray>>) {
            QVariantList list;
            for (const VBA::Variant& item : *v) list << natural(item);
            return list;
        } else if constexpr (std::is_same_v<T, VBA::ObjectRef>) {
            // The QVariant carries a borrowed pointer and does not keep the object alive. A
            // reference to something other than a shared QObject travels as the whole VBA::Variant
            // instead.
            if (auto* p = std::any_cast<std::shared_ptr<QObject>>(&v.ptr)) return QVariant::fromValue(p->get());
            return QVariant::fromValue(value);
        } else return QVariant::fromValue(v);
    }, value.raw());
}

} // namespace

// Nothing is a valid object value and gives nullptr; a value that is no object, or a reference to
// something other than a QObject, raises an error. The pointer is borrowed from the Variant.
QObject* ObjectOf(const VBA::Variant& value) {
    if (!value.isObject()) VBA::Raise(VBA::errObjectRequired, kSource);
    const VBA::ObjectRef& ref = std::get<VBA::ObjectRef>(value.raw());
    if (ref.isNothing()) return nullptr;
    if (auto* p = std::any_cast<std::shared_ptr<QObject>>(&ref.ptr)) return p->get();
    VBA::Raise(VBA::errObjectRequired, kSource);
}

// The empty deleter leaves the object alone when the last Variant goes, so its C++ owner must keep
// it alive for as long as a Variant refers to it.
VBA::Variant Wrap(QObject* object) {
    if (!object) return VBA::Variant::Nothing();
    return VBA::Variant::fromObject(std::shared_ptr<QObject>(object, [](QObject*) {}));   // not owned
}

VBA::Variant Wrap(std::shared_ptr<QObject> object) {
    if (!object) return VBA::Variant::Nothing();
    return VBA::Variant::fromObject(std::move(object));
}

QVariant ToQVariant(const VBA::Variant& value, QMetaType type) {
    // These types get their ids at run time, so they cannot be case labels and are compared before
    // the switch.
    if (type == QMetaType::fromType<VBA::Variant>()) return QVariant::fromValue(value);
    if (type == QMetaType::fromType<VBA::Currency>()) return QVariant::fromValue(VBA::CCur(value));
    if (type == QMetaType::fromType<VBA::Date>()) return QVariant::fromValue(VBA::CDate(value));
    if (type == QMetaType::fromType<std::shared_ptr<QObject>>()) {
        if (!value.isObject()) VBA::Raise(VBA::errTypeMismatch, kSource);
        return QVariant::fromValue(value.object<QObject>());
    }
    switch (type.id()) {
    case QMetaType::QString: return VBA::CStr(value);
    case QMetaType::Bool: return VBA::CBool(value);
    case QMetaType::Short: return QVariant::fromValue(VBA::CInt(value));
    case QMetaType::Int: return QVariant::fromValue(int(VBA::CLng(value)));
    case QMetaType::Long: return QVariant::fromValue(long(VBA::CLng(value)));
    case QMetaType::UChar: return QVariant::fromValue(uchar(VBA::CByte(value)));
    case QMetaType::Double: return VBA::CDbl(value);
    case QMetaType::Float: return QVariant::fromValue(VBA::CSng(value));
    // These integer types go through a Double, and integerOf applies the target's own range: -1
    // for a uint raises an overflow instead of wrapping.
    case QMetaType::UShort: return integerOf<ushort>(type, VBA::CDbl(value));
    case QMetaType::UInt: return integerOf<uint>(type, VBA::CDbl(value));
    case QMetaType::LongLong: return integerOf<qlonglong>(type, VBA::CDbl(value));
    case QMetaType::ULongLong: return integerOf<qulonglong>(type, VBA::CDbl(value));
    case QMetaType::ULong: return integerOf<ulong>(type, VBA::CDbl(value));
    // Both use the signed range, so 127 converts and 128 overflows.
    case QMetaType::SChar:
    case QMetaType::Char: return integerOf<signed char>(type, VBA::CDbl(value));
    case QMetaType::QByteArray: return value.bytes();
    case QMetaType::QDate: return VBA::CDate(value).toQDate();
    case QMetaType::QDateTime: return VBA::CDate(value).toQDateTime();
    case QMetaType::QTime: return VBA::CDate(value).toQTime();
    case QMetaType::QVariant: return natural(value);
    case QMetaType::QStringList: {
        QStringList list;
        for (const VBA::Variant& item : value.array()) list << VBA::CStr(item);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const VBA::Variant& item : value.array()) list << natural(item);
        return list;
    }
    default: break;
    }
    // Nothing passes as a null pointer; other objects must be of the declared class or derive from
    // it, since the called code uses the pointer without a check. QVariant copies the pointer
    // itself, hence the address of `object`.
    if (type.flags() & QMetaType::PointerToQObject) {
        QObject* object = ObjectOf(value);
        if (object && !object->metaObject()->inherits(type.metaObject())) VBA::Raise(VBA::errTypeMismatch, kSource);
        return QVariant(type, &object);
    }
    if (type.flags() & QMetaType::IsEnumeration) return enumOf(type, value);
    VBA::Raise(VBA::errTypeMismatch, kSource);
}

VBA::Variant FromQVariant(const QVariant& value) {
    // A void method leaves its result invalid, so calling one yields Empty.
    if (!value.isValid()) return VBA::Variant();
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<VBA::Variant>()) return value.value<VBA::Variant>();
    if (type == QMetaType::fromType<VBA::Currency>()) return value.value<VBA::Currency>();
    if (type == QMetaType::fromType<VBA::Date>()) return value.value<VBA::Date>();
    if (type == QMetaType::fromType<std::shared_ptr<QObject>>()) return Wrap(value.value<std::shared_ptr<QObject>>());
    // An unsigned 3000000000 is above 2147483647, so it comes back as a Double rather than as a
    // negative Long.
    auto wide = [](double v) -> VBA::Variant {   // a Long when it fits, else a Double
        if (v >= -2147483648.0 && v <= 2147483647.0) return VBA::Variant(int(v));
        return VBA::Variant(v);
    };
    switch (type.id()) {
    case QMetaType::Nullptr: return VBA::Variant::Null();
    case QMetaType::QString: return value.toString();
    case QMetaType::QChar: return QString(value.toChar());
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Short: return VBA::Variant(int16_t(value.value<short>()));
    case QMetaType::Int: return VBA::Variant(value.toInt());
    case QMetaType::UChar: return VBA::Variant(uint8_t(value.value<uchar>()));
    // A VBA Byte has no negative values, so signed characters widen to an Integer.
    case QMetaType::SChar:
    case QMetaType::Char: return VBA::Variant(int16_t(value.toInt()));
    // A ushort reaches 65535, past the Integer limit of 32767, so it becomes a Long.
    case QMetaType::UShort: return VBA::Variant(int(value.toUInt()));
    case QMetaType::Long:
    case QMetaType::LongLong: return wide(double(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: return wide(double(value.toULongLong()));
    case QMetaType::Double: return value.toDouble();
    case QMetaType::Float: return value.toFloat();
    case QMetaType::QByteArray: return value.toByteArray();
    case QMetaType::QDate: return VBA::Date::fromQDate(value.toDate());
    case QMetaType::QDateTime: return VBA::Date::fromQDateTime(value.toDateTime());
    // VBA counts days from 30 December 1899, so a bare time gets day zero and only the fraction
    // remains: 06:00 is 0.25.
    case QMetaType::QTime: return VBA::Date::fromQDateTime(QDateTime(QDate(1899, 12, 30), value.toTime()));
    case QMetaType::QStringList: {
        VBA::VariantArray list;
        for (const QString& s : value.toStringList()) list << VBA::Variant(s);
        return list;
    }
    case QMetaType::QVariantList: {
        VBA::VariantArray list;
        for (const QVariant& item : value.toList()) list << FromQVariant(item);
        return list;
    }
    default: break;
    }
    // The QVariant's data is the pointer, not the object, so it is read through one more level.
    // Wrap makes Nothing of a null one and takes no ownership.
    if (type.flags() & QMetaType::PointerToQObject) return Wrap(*static_cast<QObject* const*>(value.constData()));
    if (type.flags() & QMetaType::IsEnumeration) return wide(double(value.toLongLong()));
    VBA::Raise(VBA::errTypeMismatch, kSource,
               QStringLiteral("A value of type %1 has no Variant form").arg(QLatin1String(type.name())));
}

namespace {

// Converts every argument, or returns false when one does not convert (the error kept in `error`).
bool convertArguments(const QMetaMethod& m, const VBA::VariantArray& args, QList<QVariant>& out,
                      std::optional<VBA::Error>& error) {
    out.clear();
    for (int i = 0; i < args.size(); ++i) {
        // No count check is made here; callMethod passes only methods whose parameter count equals
        // the number of arguments.
        QMetaType type = parameterType(m, i);
        if (!type.isValid()) {
            error = VBA::Error(VBA::errTypeMismatch, kSource, VBA::DefaultDescription(VBA::errTypeMismatch));
            return false;
        }
        try {
            out << ToQVariant(args[i], type);
        } catch (const VBA::Error& e) {
            error = e;
            return false;
        }
    }
    return true;
}

VBA::Variant invoke(QObject* object, const QMetaMethod& m, QList<QVariant>& storage, VBA::VariantArray& args) {
    QVariant result;
    // Qt's calling convention: slot 0 takes the return value and stays null for void, and argument
    // i sits in slot i + 1.
    QList<void*> argv(storage.size() + 1, nullptr);
    if (m.returnMetaType().isValid() && m.returnMetaType().id() != QMetaType::Void) {
        result = QVariant(m.returnMetaType());
        argv[0] = result.data();
    }
    for (int i = 0; i < storage.size(); ++i) argv[i + 1] = storage[i].data();
    // Runs the method directly in the calling thread, with no queuing. The generated code casts
    // each slot to the declared type unchecked, which is why conversion comes first.
    QMetaObject::metacall(object, QMetaObject::InvokeMetaMethod, m.methodIndex(), argv.data());
    // A method writes through its reference into `storage`, so the new value is copied back to the
    // caller's array: an `int&` set to 5 leaves a Long 5 in args[i].
    for (int i = 0; i < storage.size(); ++i)
        if (isByReference(m, i)) args[i] = FromQVariant(storage[i]);
    return FromQVariant(result);
}

// Calls the method `name` that takes args.size() arguments. nullopt when no method has the
// name; 450 when some has it with another count.
std::optional<VBA::Variant> callMethod(QObject* object, const QString& name, VBA::VariantArray& args) {
    const QList<QMetaMethod> methods = findMethods(object->metaObject(), name);
    if (methods.isEmpty()) return std::nullopt;
    std::optional<VBA::Error> firstError;
    for (const QMetaMethod& m : methods) {
        if (m.parameterCount() != args.size()) continue;
        QList<QVariant> storage;
        std::optional<VBA::Error> error;
        // The first overload whose arguments all convert is taken, with no ranking: given the text
        // "12", an int overload listed before a QString one receives 12. An error raised inside
        // the method is not caught here, so no second overload runs after it.
        if (convertArguments(m, args, storage, error)) return invoke(object, m, storage, args);
        if (!firstError) firstError = error;
    }
    // When the count matched but no conversion worked, the first overload's error says more than a
    // wrong count would.
    if (firstError) throw *firstError;
    VBA::Raise(errWrongArguments, kSource);
}

std::optional<VBA::Variant> readProperty(QObject* object, const QString& name) {
    int index = findProperty(object->metaObject(), name);
    // nullopt means no such property; a property that holds nothing comes back as an Empty
    // Variant.
    if (index < 0) return std::nullopt;
    QMetaProperty p = object->metaObject()->property(index);
    return FromQVariant(p.read(object));
}

QObject* checked(QObject* object) {
    if (!object) VBA::Raise(VBA::errObjectVariableNotSet, kSource);
    return object;
}

VBA::Variant access(QObject* object, const QString& name, VBA::VariantArray& args, bool methodFirst) {
    checked(object);
    // A Dispatch object resolves its names itself, so neither the meta-object nor the children are
    // searched for it.
    if (auto* d = dynamic_cast<Dispatch*>(object))
        return d->dispatch(name, methodFirst ? Dispatch::Kind::Call : Dispatch::Kind::Get, args);
    // Get prefers a property to a method of the same name, and Call the reverse. With arguments
    // the property is passed over, because a property read takes none.
    if (!methodFirst && args.isEmpty())
        if (auto v = readProperty(object, name)) return *v;
    // Raises an error when the name exists but the arguments do not fit, so the steps below run
    // only if no method has the name.
    if (auto v = callMethod(object, name, args)) return *v;
    if (args.isEmpty()) {
        if (auto v = readProperty(object, name)) return *v;
        // Children come last, so a property or method hides a child object of the same name.
        if (QObject* child = findChildByName(object, name)) return Wrap(child);
    } else if (findProperty(object->metaObject(), name) >= 0) {
        VBA::Raise(errWrongArguments, kSource);
    }
    VBA::Raise(errObjectDoesntSupport, kSource);
}

} // namespace

VBA::Variant Get(QObject* object, const QString& name, VBA::VariantArray& args) {
    return access(object, name, args, false);
}

VBA::Variant Get(QObject* object, const QString& name, std::initializer_list<VBA::Variant> args) {
    // By-reference results land in this copy and are dropped; a caller that needs them uses the
    // overload taking an array.
    VBA::VariantArray copy(args);
    return access(object, name, copy, false);
}

VBA::Variant Call(QObject* object, const QString& name, VBA::VariantArray& args) {
    return access(object, name, args, true);
}

VBA::Variant Call(QObject* object, const QString& name, std::initializer_list<VBA::Variant> args) {
    VBA::VariantArray copy(args);
    return access(object, name, copy, true);
}

void Set(QObject* object, const QString& name, const VBA::Variant& value, std::initializer_list<VBA::Variant> args) {
    checked(object);
    if (auto* d = dynamic_cast<Dispatch*>(object)) {
        VBA::VariantArray all(args);
        // The new value goes last, after any index arguments, both for Dispatch and for the setter
        // call below.
        all << value;
        d->dispatch(name, Dispatch::Kind::Set, all);
        return;
    }
    const QMetaObject* mo = object->metaObject();
    // Index arguments rule out a plain property, so the assignment goes straight to the setter
    // method.
    int index = args.size() == 0 ? findProperty(mo, name) : -1;
    if (index >= 0) {
        QMetaProperty p = mo->property(index);
        if (!p.isWritable()) VBA::Raise(errReadOnlyProperty, kSource);
        if (!p.write(object, ToQVariant(value, p.metaType()))) VBA::Raise(VBA::errTypeMismatch, kSource);
        return;
    }
    VBA::VariantArray all(args);
    all << value;
    // Setting `Item` with index 3 calls setItem(3, value), matched without regard to case. The
    // setter's own result is ignored, and a setter with another parameter count raises an error
    // here.
    if (callMethod(object, QStringLiteral("set") + name, all)) return;
    // Separates a member that exists but cannot be assigned with these arguments from a name the
    // object does not have.
    if (findProperty(mo, name) >= 0 || !findMethods(mo, name).isEmpty()) VBA::Raise(errWrongArguments, kSource);
    VBA::Raise(errObjectDoesntSupport, kSource);
}

bool HasMember(const QObject* object, const QString& name) {
    if (!object) return false;
    // Asks the meta-object only: names that a Dispatch resolves itself, and child objects that Get
    // would find, do not count as members here.
    return findProperty(object->metaObject(), name) >= 0 || !findMethods(object->metaObject(), name).isEmpty();
}

} // namespace LateBound
