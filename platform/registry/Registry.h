#pragma once
// Creation of components by their registered name ("Library.Class"), as a host creates an
// outside component it does not link to. A library registers a factory for each of its public
// classes; a caller creates by name and reaches the object late-bound (LateBound.h).
//
// Names compare without regard to case, as registered names do. An unknown name raises 429
// "ActiveX component can't create object"; so does a factory that throws or returns nothing.
// Tests unregister a name to see a caller's "component missing" path.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace Registry {

// Returns a new object; the caller of CreateObject owns it.
using Factory = std::function<QObject*()>;

// Registers (or replaces) the factory for `name`.
void Register(const QString& name, Factory factory);
// Removes `name`; false when it was not registered.
bool Unregister(const QString& name);
bool IsRegistered(const QString& name);
QStringList RegisteredNames();

// A new object of the class registered as `name`, owned by the returned pointer. An object
// later given a Qt parent belongs to that parent: the pointer then no longer deletes it.
std::shared_ptr<QObject> CreateObject(const QString& name);

// As CreateObject, typed; 13 when the class is not a T.
template <class T> std::shared_ptr<T> CreateObjectAs(const QString& name);

// The factory of a class made with no arguments: `{"Lib.Class", Registry::make<C>}`.
template <class T> QObject* make() { return new T; }

// Registers at load time: `static const Registry::Registration r("Lib.Class", Registry::make<C>);`
struct Registration {
    Registration(const QString& name, Factory factory) { Register(name, std::move(factory)); }
};

[[noreturn]] void RaiseNotAnObjectOf(const QString& name);

template <class T> std::shared_ptr<T> CreateObjectAs(const QString& name) {
    std::shared_ptr<QObject> o = CreateObject(name);
    T* typed = qobject_cast<T*>(o.get());
    if (!typed) RaiseNotAnObjectOf(name);
    return std::shared_ptr<T>(std::move(o), typed);
}

} // namespace Registry
