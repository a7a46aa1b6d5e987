// The library's public classes, created by their registered names ("vexCom.<class>").
#include "cl_Fax.h"
#include "cl_SFtp.h"
#include "cl_SMTP.h"
#include "cl_ftp.h"
#include "frmProgresso.h"
#include "Registry.h"

namespace vexCom {
namespace {

const Registry::Registration registosvexCom[] = {
    {QStringLiteral("vexCom.cl_SMTP"), [] { return static_cast<QObject*>(new cl_SMTP); }},
    {QStringLiteral("vexCom.cl_Fax"), [] { return static_cast<QObject*>(new cl_Fax); }},
    {QStringLiteral("vexCom.cl_ftp"), [] { return static_cast<QObject*>(new cl_ftp); }},
    {QStringLiteral("vexCom.cl_SFtp"), [] { return static_cast<QObject*>(new cl_SFtp); }},
};

} // namespace
} // namespace vexCom
