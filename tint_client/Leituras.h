#pragma once
// The reads of the formula database, in the Access SQL the data-access layer runs. Filter
// values are always bound as statement parameters, in the order of the "?" markers.
#include "ADODB.h"
#include "Variant.h"
#include <QString>

namespace VeltrixDataAccess { class CDataAccess; }

namespace cliMorvela::Leituras {

extern const QString Sistemas;          // no filter
extern const QString Origens;           // Sistema_Codigo
extern const QString Cores;             // Sistema_Codigo, tabelaOrigem_Codigo
extern const QString CorDaLinha;        // LinhaId
extern const QString NuancesDaCor;      // Sistema_Codigo, TabelaOrigem_Codigo, Ral_Id
extern const QString TiposVerniz;       // no filter
extern const QString LinhasFormula;     // Ral_Id, Sistema_Codigo, TipoVerniz_Id, tabelaOrigem_Codigo, Formula_Nuances
extern const QString LinhasDiluicao;    // as LinhasFormula

// Runs `sql` on the connection held by `bd` with `parametros` bound in order and gives the
// rows as a disconnected copy positioned on the first row. Errors come as the data-access
// layer raises them; with no data-access object, error 91.
ADODB::RecordsetPtr Ler(VeltrixDataAccess::CDataAccess* bd, const QString& sql,
                        const VBA::VariantArray& parametros = {});
// How many reads Ler has sent to the database in this process, failed ones included.
long LeiturasFeitas();

// Runs the action statement `sql` on the held connection with `parametros` bound; true when
// done. Errors as for Ler.
bool Executar(VeltrixDataAccess::CDataAccess* bd, const QString& sql, const VBA::VariantArray& parametros);

// A command for `sql` with `parametros` bound, on the held connection, to open through
// CDataAccess (as a Variant holding it).
VBA::Variant Comando(VeltrixDataAccess::CDataAccess* bd, const QString& sql, const VBA::VariantArray& parametros);

} // namespace cliMorvela::Leituras
