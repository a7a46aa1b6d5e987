// Registration of the ERP stand-in's classes by name.
#include "SageRegistration.h"
#include "Classes.h"
#include "Registry.h"

namespace SageApiNextPlus {

namespace {
const QStringList kFamilies{QStringLiteral("SAGENGCOAPI"), QStringLiteral("SageApiNextPlus")};

struct AtLoad {
    AtLoad() { registerClasses(); }
} atLoad;
} // namespace

void registerClasses()
{
    for (const QString& family : kFamilies)
        for (const QString& name : classNames())
            Registry::Register(family + u'.' + name, [name]() -> QObject* {
                // The registry owns what its factory gives: hand over a plain object.
                return newObject(name).release();
            });
}

void unregisterClasses(const QString& family)
{
    for (const QString& name : classNames()) Registry::Unregister(family + u'.' + name);
}

} // namespace SageApiNextPlus
