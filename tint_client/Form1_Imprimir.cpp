// "Imprimir": printing the formula on show goes through the report runner (PrintFormula).
#include "Form1.h"
#include "PrintFormula.h"
#include "SGGrid.h"
#include "vex_input.h"
#include <QComboBox>
#include <QCoreApplication>

namespace cliMorvela {

void Form1::btPrint_Click() {
    const EscolhasDaFormula escolhas{cbSistema->currentText(), cbOrigem->currentText(),   cbCor->currentText(),
                                     cbNuances->currentText(), cbProporcoes->currentText(), cbBinder->currentText(),
                                     Campo->Text(),            cbUnidades->currentText()};
    const QString pasta = m_pastaPrograma.isEmpty() ? QCoreApplication::applicationDirPath() : m_pastaPrograma;
    ImprimeFormula(this, escolhas, Grelha->DataSource(), pasta);
}

} // namespace cliMorvela
