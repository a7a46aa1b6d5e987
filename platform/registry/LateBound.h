#pragma once
// Late-bound calls: get, set and call a member of a QObject by name with Variant arguments,
// through the meta-object system, as a caller that does not link to the class reaches it.
//
// - Names compare without regard to case. A member is a Q_PROPERTY, a Q_INVOKABLE method,
//   slot or signal; for Get with no arguments, also a descendant object of that object name
//   (a control of a window reached by its name).
// - A method is chosen by name and argument count (optional arguments are the overloads moc
//   makes for default values); among several, the first whose arguments convert.
// - Arguments convert to the parameter's type by the runtime's rules (CStr, CLng, CBool, ...):
//   a value that does not convert raises 13, 6 or 94 as the conversion does. A parameter of
//   type VBA::Variant takes the value as it is; a QObject pointer takes an object argument.
// - A non-const reference parameter is by reference: its value after the call is written back
//   into the caller's argument.
// - Results: numbers, text, Boolean, Currency, Date and VBA::Variant come back as Variants; a
//   QObject pointer comes back as an object (not owned: its owner keeps it); void as Empty.
// - Errors: object Nothing 91; no such member 438; a member that exists with another argument
//   count 450; a read-only property set 383; the member's own errors pass through unchanged.
#include "Variant.h"
#include <QObject>
#include <QString>
#include <initializer_list>
#include <memory>

namespace LateBound {

// Errors of late-bound calls besides the runtime's common ones (91 object not set, 424 object
// required, 13 type mismatch).
constexpr long errReadOnlyProperty = 383;      // "Set not supported (read-only property)"
constexpr long errObjectDoesntSupport = 438;   // "Object doesn't support this property or method"
constexpr long errWrongArguments = 450;        // "Wrong number of arguments or invalid property assignment"

// An object that answers calls by name itself, as a component with a dispatch interface of its
// own does (the ERP stand-in's objects, whose members are tables of fields): Get, Set and Call
// hand it the member first. It raises 438 for a name it does not have.
class Dispatch {
public:
    enum class Kind { Get, Set, Call };
    virtual ~Dispatch() = default;
    // Set passes the value as the last argument.
    virtual VBA::Variant dispatch(const QString& name, Kind kind, VBA::VariantArray& args) = 0;
};

// The object a Variant holds (from Registry::CreateObject or a late-bound result); nullptr for
// Nothing; 424 when the value is not an object.
QObject* ObjectOf(const VBA::Variant& value);
// An object Variant over `object`, not owning it (Nothing for nullptr).
VBA::Variant Wrap(QObject* object);
VBA::Variant Wrap(std::shared_ptr<QObject> object);

// obj.Name or obj.Name(args): a property, a method returning a value, or a child by name.
VBA::Variant Get(QObject* object, const QString& name, VBA::VariantArray& args);
VBA::Variant Get(QObject* object, const QString& name, std::initializer_list<VBA::Variant> args = {});

// obj.Name = value, or obj.Name(args) = value through an invokable "setName(args..., value)".
void Set(QObject* object, const QString& name, const VBA::Variant& value, std::initializer_list<VBA::Variant> args = {});

// obj.Name args: a method (a property read when no method has that name and there are no
// arguments). By-reference arguments are written back into `args`.
VBA::Variant Call(QObject* object, const QString& name, VBA::VariantArray& args);
VBA::Variant Call(QObject* object, const QString& name, std::initializer_list<VBA::Variant> args = {});

// Whether the object has a property or method of that name.
bool HasMember(const QObject* object, const QString& name);

// The conversions the calls use, for callers that move values through QVariant themselves.
VBA::Variant FromQVariant(const QVariant& value);
QVariant ToQVariant(const VBA::Variant& value, QMetaType type);   // 13 when it cannot convert

} // namespace LateBound
