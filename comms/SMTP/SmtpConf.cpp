/*
 * Opens a new settings window per call, giving it the path before it loads.
 */
#include "SmtpConf.h"
#include "frmConfMail.h"

namespace vex_SMTP {

void SmtpConf::Configuracao() {
    auto* form = new frmConfMail(m_janelaPai);
    form->ficheiroIni = m_ficheiroIni;
    form->mostra(m_janelaPai);
}

} // namespace vex_SMTP
