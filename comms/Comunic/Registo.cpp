// The library's public classes, created by their registered names ("vexCom.<class>").
#include "cl_Fax.h"
#include "cl_SMTP.h"
#include "frmProgresso.h"
#include "Registry.h"

namespace vexCom {
namespace {

const Registry::Registration registosvexCom[] = {
    {QStringLiteral("vexCom.cl_SMTP"), [] { return static_cast<QObject*>(new cl_SMTP); }},
    {QStringLiteral("vexCom.cl_Fax"), [] { return static_cast<QObject*>(new cl_Fax); }},
};

} // namespace
} // namespace vexCom
