#pragma once
// "Imprimir": the formula on show printed as the report "Mapas/formulacao.rpt" below the program's
// folder, on the screen, through the report runner.
#include "ADODB.h"
#include <QString>

class QWidget;

namespace cliMorvela {

// The choices on show: the texts of the lists' current items and of the quantity field.
struct EscolhasDaFormula {
    QString Sistema, Origem, Cor, Nuances, Proporcao, Binder, Quantidade, Unidade;
};

// The report's recordset, open and empty: Contador, the eight choices, and the line's Codigo,
// Descricao, QtdAcu(g), Qtd(g), Vol(ml), VolAcu(ml) and Venda.
ADODB::RecordsetPtr CriaRecordsetMapa();

// One report row per line of `formula` (the result recordset on show, every line included), each
// with the choices; then a new runner shows the report in a preview window of its own and is let
// go. `janela` takes no input while this runs and is enabled again however it ends. Errors reach
// the caller. It lives in libveltrix_tint_imprimir, which the window loads on its first print.
void ImprimeFormula(QWidget* janela, const EscolhasDaFormula& escolhas, const ADODB::RecordsetPtr& formula,
                    const QString& pastaPrograma);

} // namespace cliMorvela
