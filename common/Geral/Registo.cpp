// The library's public classes, created by their registered names ("vex_geral.<class>").
#include "CL_Backup_and_Restores.h"
#include "CL_Windows.h"
#include "Cl_Seg.h"
#include "Cl_SysInfo.h"
#include "Cl_ean13.h"
#include "Cl_ini.h"
#include "FormataLigacao.h"
#include "ModelosMapas.h"
#include "ShellFolders.h"
#include "cFindFile.h"
#include "cl_Directorias.h"
#include "cl_Extenso.h"
#include "cl_LigacaoAuto.h"
#include "cl_LigacaoNext.h"
#include "cl_Logotipo.h"
#include "cl_SQLLig.h"
#include "cl_about.h"
#include "cl_mySQLLig.h"
#include "Registry.h"

namespace vex_geral {
namespace {

// Each entry pairs the text by which a class is requested with Registry::make instantiated for
// that class. The text is independent of the C++ identifier, so renaming a class in the code must
// leave its string as it is, including the mixed CL_, Cl_ and cl_ prefixes, for callers that ask
// by name. A new public class needs both its header among the includes and an entry here. The
// array has internal linkage, so no other source file can refer to it by name, and its QString
// members are set up during static initialization or at compile time.
const Registry::Registration registosvexgeral[] = {
    {QStringLiteral("vex_geral.CL_Windows"), Registry::make<CL_Windows>},
    {QStringLiteral("vex_geral.Cl_Seg"), Registry::make<Cl_Seg>},
    {QStringLiteral("vex_geral.Cl_SysInfo"), Registry::make<Cl_SysInfo>},
    {QStringLiteral("vex_geral.Cl_ean13"), Registry::make<Cl_ean13>},
    {QStringLiteral("vex_geral.Cl_ini"), Registry::make<Cl_ini>},
    {QStringLiteral("vex_geral.FormataLigacao"), Registry::make<FormataLigacao>},
    {QStringLiteral("vex_geral.ShellFolders"), Registry::make<ShellFolders>},
    {QStringLiteral("vex_geral.cFindFile"), Registry::make<cFindFile>},
    {QStringLiteral("vex_geral.cl_Directorias"), Registry::make<cl_Directorias>},
    {QStringLiteral("vex_geral.cl_Extenso"), Registry::make<cl_Extenso>},
    {QStringLiteral("vex_geral.cl_about"), Registry::make<cl_about>},
    {QStringLiteral("vex_geral.cl_SQLLig"), Registry::make<cl_SQLLig>},
    {QStringLiteral("vex_geral.cl_mySQLLig"), Registry::make<cl_mySQLLig>},
    {QStringLiteral("vex_geral.cl_LigacaoNext"), Registry::make<cl_LigacaoNext>},
    {QStringLiteral("vex_geral.cl_LigacaoAuto"), Registry::make<cl_LigacaoAuto>},
    {QStringLiteral("vex_geral.CL_Backup_and_Restores"), Registry::make<CL_Backup_and_Restores>},
    {QStringLiteral("vex_geral.cl_Logotipo"), Registry::make<cl_Logotipo>},
    {QStringLiteral("vex_geral.ModelosMapas"), Registry::make<ModelosMapas>},
};

} // namespace
} // namespace vex_geral
