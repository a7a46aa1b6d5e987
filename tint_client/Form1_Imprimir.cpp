// "Imprimir": printing the formula on show goes through the report runner (PrintFormula). The
// runner, the report engine and the preview live in libraries the window loads on its first
// print, not at start-up.
#include "Form1.h"
#include "LibraryOnUse.h"
#include "PrintFormula.h"
#include "SGGrid.h"
#include "vex_input.h"
#include <QComboBox>
#include <QCoreApplication>

namespace cliMorvela {

using namespace ADODB;

RecordsetPtr CriaRecordsetMapa() {
    RecordsetPtr rs = Recordset::create();
    FieldsPtr f = rs->Fields();
    f->Append(QStringLiteral("Contador"), adInteger);
    for (const char* nome : {"Sistema", "Origem", "Cor", "Nuances", "Propor  o", "Binder"})
        f->Append(QString::fromLatin1(nome), adVarChar, 50);
    f->Append(QStringLiteral("Quantidade"), adCurrency);
    f->Append(QStringLiteral("Unidade"), adVarChar, 50);
    f->Append(QStringLiteral("Codigo"), adVarChar, 20);
    f->Append(QStringLiteral("Descricao"), adVarChar, 50);
    for (const char* nome : {"QtdAcu(g)", "Qtd(g)", "Vol(ml)", "VolAcu(ml)", "Venda"})
        f->Append(QString::fromLatin1(nome), adDouble);
    rs->Open();
    return rs;
}

namespace {

using Imprime = void (*)(QWidget*, const EscolhasDaFormula&, const RecordsetPtr&, const QString&);

// The printing library, loaded once (found beside this one) and kept: its previews outlive the click.
Imprime impressao() {
    static Imprime imprime = nullptr;
    if (imprime) return imprime;
    imprime = reinterpret_cast<Imprime>(VBA::requireLibraryEntry("libveltrix_tint_imprimir.so", "veltrixTintImprimeFormula"));
    return imprime;
}

} // namespace

void Form1::btPrint_Click() {
    const EscolhasDaFormula escolhas{cbSistema->currentText(), cbOrigem->currentText(),   cbCor->currentText(),
                                     cbNuances->currentText(), cbProporcoes->currentText(), cbBinder->currentText(),
                                     Campo->Text(),            cbUnidades->currentText()};
    const QString pasta = m_pastaPrograma.isEmpty() ? QCoreApplication::applicationDirPath() : m_pastaPrograma;
    impressao()(this, escolhas, Grelha->DataSource(), pasta);
}

} // namespace cliMorvela
