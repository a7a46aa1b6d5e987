/*
 * Opens the logo window over the caller's connection, which is handed over before Form_Load; the
 * overload taking a QObject converts it and forwards.
 */
#include "cl_Logotipo.h"
#include "DataAccessArg.h"
#include "frmSelLogo.h"

namespace vex_geral {

void cl_Logotipo::EscolherLogoTipo(std::shared_ptr<VeltrixDataAccess::CDataAccess>& Bd) {
    frmSelLogo f;
    f.mybd = Bd;
    f.Form_Load();
    f.exec();
}

void cl_Logotipo::EscolherLogoTipo(const std::shared_ptr<QObject>& Bd) {
    std::shared_ptr<VeltrixDataAccess::CDataAccess> bd = dataAccessOf(Bd, QStringLiteral("cl_Logotipo"));
    EscolherLogoTipo(bd);
}

} // namespace vex_geral
