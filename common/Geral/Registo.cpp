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

const Registry::Registration registosvexgeral[] = {
    {QStringLiteral("vex_geral.CL_Windows"), [] { return static_cast<QObject*>(new CL_Windows); }},
    {QStringLiteral("vex_geral.Cl_Seg"), [] { return static_cast<QObject*>(new Cl_Seg); }},
    {QStringLiteral("vex_geral.Cl_SysInfo"), [] { return static_cast<QObject*>(new Cl_SysInfo); }},
    {QStringLiteral("vex_geral.Cl_ean13"), [] { return static_cast<QObject*>(new Cl_ean13); }},
    {QStringLiteral("vex_geral.Cl_ini"), [] { return static_cast<QObject*>(new Cl_ini); }},
    {QStringLiteral("vex_geral.FormataLigacao"), [] { return static_cast<QObject*>(new FormataLigacao); }},
    {QStringLiteral("vex_geral.ShellFolders"), [] { return static_cast<QObject*>(new ShellFolders); }},
    {QStringLiteral("vex_geral.cFindFile"), [] { return static_cast<QObject*>(new cFindFile); }},
    {QStringLiteral("vex_geral.cl_Directorias"), [] { return static_cast<QObject*>(new cl_Directorias); }},
    {QStringLiteral("vex_geral.cl_Extenso"), [] { return static_cast<QObject*>(new cl_Extenso); }},
    {QStringLiteral("vex_geral.cl_about"), [] { return static_cast<QObject*>(new cl_about); }},
    {QStringLiteral("vex_geral.cl_SQLLig"), [] { return static_cast<QObject*>(new cl_SQLLig); }},
    {QStringLiteral("vex_geral.cl_mySQLLig"), [] { return static_cast<QObject*>(new cl_mySQLLig); }},
    {QStringLiteral("vex_geral.cl_LigacaoNext"), [] { return static_cast<QObject*>(new cl_LigacaoNext); }},
    {QStringLiteral("vex_geral.cl_LigacaoAuto"), [] { return static_cast<QObject*>(new cl_LigacaoAuto); }},
    {QStringLiteral("vex_geral.CL_Backup_and_Restores"), [] { return static_cast<QObject*>(new CL_Backup_and_Restores); }},
    {QStringLiteral("vex_geral.cl_Logotipo"), [] { return static_cast<QObject*>(new cl_Logotipo); }},
    {QStringLiteral("vex_geral.ModelosMapas"), [] { return static_cast<QObject*>(new ModelosMapas); }},
};

} // namespace
} // namespace vex_geral
