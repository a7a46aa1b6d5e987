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
    {QStringLiteral("vexCom.cl_SMTP"), Registry::make<cl_SMTP>},
    {QStringLiteral("vexCom.cl_Fax"), Registry::make<cl_Fax>},
    {QStringLiteral("vexCom.cl_ftp"), Registry::make<cl_ftp>},
    {QStringLiteral("vexCom.cl_SFtp"), Registry::make<cl_SFtp>},
};

} // namespace
} // namespace vexCom
