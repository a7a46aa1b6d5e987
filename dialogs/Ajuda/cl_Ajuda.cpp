#include "cl_Ajuda.h"
#include "frmAjuda.h"
#include <memory>

namespace Ajuda {

void cl_Ajuda::Mostra_Ajuda(const QString& Ficheiro) {
    auto w = std::make_unique<frmAjuda>();
    w->NecessitaPassword = Precisa_Password;
    w->setPassword(password);
    w->AbrirFicheiro(Ficheiro);
    w->show();
    w.release();   // the window lives until the user closes it
}

} // namespace Ajuda
