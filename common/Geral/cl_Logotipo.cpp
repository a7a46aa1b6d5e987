#include "cl_Logotipo.h"
#include "frmSelLogo.h"

namespace vex_geral {

void cl_Logotipo::EscolherLogoTipo(std::shared_ptr<VeltrixDataAccess::CDataAccess>& Bd) {
    frmSelLogo f;
    f.mybd = Bd;
    f.Form_Load();
    f.exec();
}

} // namespace vex_geral
