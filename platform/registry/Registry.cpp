#include "Registry.h"
#include "VbError.h"
#include <QHash>
#include <QPointer>
#include <mutex>

namespace Registry {
namespace {

const QString kSource = QStringLiteral("Registry");

struct Table {
    std::mutex lock;
    QHash<QString, std::pair<QString, Factory>> byKey;   // folded name -> (name as registered, factory)
};

Table& table() {
    static Table t;
    return t;
}

QString keyOf(const QString& name) { return name.trimmed().toCaseFolded(); }

} // namespace

void Register(const QString& name, Factory factory) {
    Table& t = table();
    std::lock_guard g(t.lock);
    t.byKey.insert(keyOf(name), {name.trimmed(), std::move(factory)});
}

bool Unregister(const QString& name) {
    Table& t = table();
    std::lock_guard g(t.lock);
    return t.byKey.remove(keyOf(name)) > 0;
}

bool IsRegistered(const QString& name) {
    Table& t = table();
    std::lock_guard g(t.lock);
    return t.byKey.contains(keyOf(name));
}

QStringList RegisteredNames() {
    Table& t = table();
    std::lock_guard g(t.lock);
    QStringList names;
    for (const auto& entry : std::as_const(t.byKey)) names << entry.first;
    names.sort(Qt::CaseInsensitive);
    return names;
}

std::shared_ptr<QObject> CreateObject(const QString& name) {
    Factory factory;
    {
        Table& t = table();
        std::lock_guard g(t.lock);
        auto it = t.byKey.constFind(keyOf(name));
        if (it != t.byKey.cend()) factory = it->second;
    }
    if (!factory) VBA::Raise(VBA::errCantCreateObject, kSource);
    QObject* object = nullptr;
    try {
        object = factory();
    } catch (const VBA::Error& e) {
        // The class's own failure is kept in the text; the caller sees the creation failing.
        VBA::Raise(VBA::errCantCreateObject, kSource,
                   VBA::DefaultDescription(VBA::errCantCreateObject) + QStringLiteral(": ") + e.Description());
    }
    if (!object) VBA::Raise(VBA::errCantCreateObject, kSource);
    // A Qt parent that takes the object over (a control placed on a window) deletes it; the
    // guard keeps the pointer from deleting it a second time.
    QPointer<QObject> guard(object);
    return std::shared_ptr<QObject>(object, [guard](QObject* o) {
        if (guard && !o->parent()) delete o;
    });
}

void RaiseNotAnObjectOf(const QString& name) {
    VBA::Raise(VBA::errTypeMismatch, kSource,
               QStringLiteral("The object created as \"%1\" is not of the expected class").arg(name));
}

} // namespace Registry
