// The ERP object factory and the late-bound calls of the interface.
#include "modErrorHandling.h"
#include "LateBound.h"
#include "Registry.h"
#include "Services.h"
#include "VbError.h"

namespace VeltrixNextApi {

namespace {
// Turns a failed creation into Nothing, so NxtObjectoCriar can test the result with isObject and
// go on to the next prefix. Only VBA::Error is caught; an exception of another type passes
// through.
VBA::Variant tryCreate(const QString& name)
{
    try {
        return LateBound::Wrap(Registry::CreateObject(name));
    } catch (const VBA::Error&) {   // a family that is not installed: the next one is tried
        return VBA::Variant::Nothing();
    }
}
} // namespace

VBA::Variant NxtObjectoCriar(const QString& className)
{
    const qsizetype point = className.indexOf(u'.');
    if (point < 0) return VBA::Variant::Nothing();
    // Everything after the first point is kept: "Old.Sub.Class" gives "Sub.Class".
    const QString part = className.mid(point + 1);
    VBA::Variant o = tryCreate(QStringLiteral("SAGENGCOAPI.") + part);
    // Reached only when the first prefix gave no object, so SAGENGCOAPI wins when both can be
    // created.
    if (!erp::isObject(o)) o = tryCreate(QStringLiteral("SageApiNextPlus.") + part);
    if (!erp::isObject(o)) {
        Ui::MsgBox(QStringLiteral("Erro não conseguiu carregar nenhuma DLL da SAGEAPI"), Ui::vbOKOnly);
        return VBA::Variant::Nothing();
    }
    return o;
}

namespace erp {

// Nothing also counts as an object by its type, so the pointer is tested as well.
bool isObject(const VBA::Variant& v) { return v.isObject() && LateBound::ObjectOf(v) != nullptr; }

VBA::Variant get(const VBA::Variant& object, const QString& member)
{
    return LateBound::Get(LateBound::ObjectOf(object), member);
}

VBA::Variant get(const VBA::Variant& object, const QString& member, VBA::VariantArray& args)
{
    return LateBound::Get(LateBound::ObjectOf(object), member, args);
}

void let(const VBA::Variant& object, const QString& member, const VBA::Variant& value)
{
    LateBound::Set(LateBound::ObjectOf(object), member, value);
}

VBA::Variant call(const VBA::Variant& object, const QString& member, VBA::VariantArray& args)
{
    return LateBound::Call(LateBound::ObjectOf(object), member, args);
}

VBA::Variant call(const VBA::Variant& object, const QString& member)
{
    // A named array is needed because the overload takes it by non-const reference; what is
    // written back to it is dropped.
    VBA::VariantArray none;
    return call(object, member, none);
}

int32_t action(const VBA::Variant& object, const QString& member, VBA::VariantArray& args)
{
    // By-reference arguments changed by the action are already in args when the number is
    // returned.
    return VBA::CLng(call(object, member, args));
}

int32_t action(const VBA::Variant& object, const QString& member)
{
    VBA::VariantArray none;
    return action(object, member, none);
}

} // namespace erp

} // namespace VeltrixNextApi
