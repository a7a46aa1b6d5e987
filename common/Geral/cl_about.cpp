/*
 * Copies the current texts into a new window, so later changes to this object do not reach one
 * already open.
 */
#include "cl_about.h"
#include "frmAbout.h"

namespace vex_geral {

void cl_about::MostraAbout() const {
    auto* form = new frmAbout();   // deletes itself when closed
    form->Aplicacao = m_aplicacao;
    form->Versao = m_versao;
    form->Aviso = m_aviso;
    form->Descricao = m_descricao;
    // Without its own name the window shows Aplicacao; with both empty the heading keeps the
    // window's initial value.
    if (!m_nomeDaAplicacao.isEmpty()) form->NomeDaAplicacao = m_nomeDaAplicacao;
    else if (!m_aplicacao.isEmpty()) form->NomeDaAplicacao = m_aplicacao;
    form->Form_Load();
    form->show();
}

} // namespace vex_geral
