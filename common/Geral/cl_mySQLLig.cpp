/*
 * Looks each value up in File_ini on every call and edits them through frmMySql, so a save shows
 * at the next read.
 */
#include "cl_mySQLLig.h"
#include "Parametros.h"
#include "VbError.h"
#include "frmMySql.h"

namespace vex_geral {

QString cl_mySQLLig::Servidor() const { return Parametros::LerMySql_Host(File_ini).trimmed(); }
QString cl_mySQLLig::BaseDados() const { return Parametros::LerMySql_BaseDados(File_ini).trimmed(); }
QString cl_mySQLLig::User() const { return Parametros::LerMySql_User(File_ini).trimmed(); }
QString cl_mySQLLig::password() const { return Parametros::LerMySql_Password(File_ini).trimmed(); }

void cl_mySQLLig::MostraJanela() {
    frmMySql f;
    f.percurso = File_ini;
    f.Form_Load();
    f.exec();
    // The window only records a saving error; it is thrown once exec has returned.
    if (f.failure) throw *f.failure;
}

} // namespace vex_geral
