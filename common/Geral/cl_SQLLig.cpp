/*
 * Serves the stored connection values straight from File_ini and edits them through frmSql. No
 * value is cached here, so the readers see what the window has saved.
 */
#include "cl_SQLLig.h"
#include "DialogSupport.h"
#include "Parametros.h"
#include "frmSql.h"
#include <QCheckBox>

namespace vex_geral {

QString cl_SQLLig::readerGroup() const {
    // A group of blanks counts as not set here, and an unset group reads the default one.
    return DialogSupport::blank(m_grupo) ? Parametros::GrupoLigacao : m_grupo;
}

QString cl_SQLLig::Servidor() const { return Parametros::LerLigacao_Servidor(File_ini, readerGroup()).trimmed(); }
QString cl_SQLLig::User() const { return Parametros::LerLigacao_Username(File_ini, readerGroup()).trimmed(); }
QString cl_SQLLig::password() const { return Parametros::LerLigacao_Password(File_ini, readerGroup()).trimmed(); }
QString cl_SQLLig::BaseDados() const { return Parametros::LerLigacao_Empresa(File_ini, readerGroup()).trimmed(); }

void cl_SQLLig::MostraJanela() {
    frmSql f;
    // The members come first, as CarregaServidores and CarregaCampos take no arguments and work
    // from what the window holds.
    f.percurso = File_ini;
    f.PodeCriarBD = m_criarBD;
    f.CatalogoBd = PercursoCatalogos;
    f.Ch_bd->setHidden(!m_criarBD);
    if (!m_titulo.isEmpty()) f.setWindowTitle(m_titulo);
    // The window takes a group of blanks as it is.
    f.GrupoINI = m_grupo.isEmpty() ? Parametros::GrupoLigacao : m_grupo;
    f.CarregaServidores();
    f.CarregaCampos();
    DialogSupport::centre(&f);
    f.exec();
}

} // namespace vex_geral
