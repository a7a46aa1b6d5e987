/*
 * Reads each value afresh from File_ini through Parametros, so what MostraJanela saves is seen by
 * the next read.
 */
#include "cl_LigacaoNext.h"
#include "Parametros.h"
#include "frmNext.h"

namespace vex_geral {

QString cl_LigacaoNext::Ler_Password() const { return Parametros::LerNext_Password(File_ini); }
QString cl_LigacaoNext::ler_Username() const { return Parametros::LerNext_Login(File_ini); }
QString cl_LigacaoNext::Ler_CodigoEmpresa() const { return Parametros::LerNext_Empresa(File_ini); }
QString cl_LigacaoNext::Ler_PercursoLog() const { return Parametros::LerNext_PercLog(File_ini); }
QString cl_LigacaoNext::Ler_PercursoNext() const { return Parametros::LerNext_PercWindows(File_ini); }

bool cl_LigacaoNext::MostraJanela() {
    frmNext f;
    f.percurso = File_ini;
    f.Form_Load();
    f.exec();
    // Saving errors are kept in failure while the window's event loop runs and are thrown here,
    // after exec has returned.
    if (f.failure) throw *f.failure;
    return false;
}

} // namespace vex_geral
