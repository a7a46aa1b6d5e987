/*
 * Holds the SQL texts of the formula database and the functions that run them. A caller passes a
 * text with its values in the order of the question marks; one shared helper turns them into a
 * parameterised command on the connection held by the data-access object. That command is then
 * opened as a detached recordset, executed without rows, or handed back unexecuted. Only the
 * recordset reads are counted.
 */
#include "Leituras.h"
#include "CDataAccess.h"
#include "VbError.h"
#include <algorithm>
#include <atomic>

namespace cliMorvela::Leituras {

using VBA::Variant;

const QString Sistemas = QStringLiteral(
    "SELECT Sistema_Nome, Sistema_Codigo FROM TabelaSistema ORDER BY Sistema_Nome");

const QString Origens = QStringLiteral(
    "SELECT tabelaOrigem_Codigo FROM SistemaOrigens WHERE Sistema_Codigo = ? ORDER BY tabelaOrigem_Codigo");

const QString Cores = QStringLiteral(
    "SELECT Ral_Nome AS Nome, LinhaId AS Id, Ral_Id FROM TabelaCor "
    "WHERE Sistema_Codigo = ? AND tabelaOrigem_Codigo = ? ORDER BY Ral_Id");

const QString CorDaLinha = QStringLiteral("SELECT Ral_Id FROM TabelaCor WHERE LinhaId = ?");

// The values go in as system, origin, Ral_Id. The left join keeps a nuance code that has no row in
// Nuances; its Nome and Id then come back null.
const QString NuancesDaCor = QStringLiteral(
    "SELECT NuancesCorOrigenSistema.Formula_Nuances AS Codigo, Nuances.Nuances_Descricao AS Nome, "
    "Nuances.Nuances_Id AS Id "
    "FROM NuancesCorOrigenSistema LEFT JOIN Nuances "
    "ON NuancesCorOrigenSistema.Formula_Nuances = Nuances.Nuances_Codigo "
    "WHERE NuancesCorOrigenSistema.Sistema_Codigo = ? AND NuancesCorOrigenSistema.TabelaOrigem_Codigo = ? "
    "AND NuancesCorOrigenSistema.Ral_Id = ? "
    "ORDER BY Nuances.Nuances_Descricao");

const QString TiposVerniz = QStringLiteral(
    "SELECT TipoVerniz_Descricao, TipoVerniz_Id FROM TipoVerniz ORDER BY TipoVerniz_Id");

// Left joins keep a formula line even when its component or colour is missing, with nulls in those
// columns. TabelaCor is matched on system and origin too, as a Ral_Id repeated under another
// system would otherwise duplicate lines. The volume is quantity over density to 4 decimals: 100 /
// 1.3 gives 76.9231.
const QString LinhasFormula = QStringLiteral(
    "SELECT Formulas.Ral_Id, TabelaCor.Ral_Nome, Formulas.Sistema_Codigo, TabelaSistema.Sistema_Nome, "
    "TabelaComponentes.Componentes_Id, TabelaComponentes.Componentes_Nome, "
    "TabelaComponentes.Componentes_Densidade, Formulas.Formula_Acumulado, Formulas.Formula_Percentagem, "
    "Formulas.Formula_Qtd, Formulas.Formula_Linha, Formulas.TipoVerniz_Id, Formulas.tabelaOrigem_Codigo, "
    "Formulas.Formula_Nuances, "
    "Round(Formulas.Formula_Qtd / TabelaComponentes.Componentes_Densidade, 4) AS Formula_Volume, "
    "TabelaComponentes.Compoenentes_PrecoVenda AS PrecoVenda "
    "FROM ((Formulas LEFT JOIN TabelaSistema ON Formulas.Sistema_Codigo = TabelaSistema.Sistema_Codigo) "
    "LEFT JOIN TabelaComponentes ON Formulas.Componentes_Id = TabelaComponentes.Componentes_Id) "
    "LEFT JOIN TabelaCor ON (Formulas.Ral_Id = TabelaCor.Ral_Id) "
    "AND (Formulas.Sistema_Codigo = TabelaCor.Sistema_Codigo) "
    "AND (Formulas.tabelaOrigem_Codigo = TabelaCor.tabelaOrigem_Codigo) "
    "WHERE Formulas.Ral_Id = ? AND Formulas.Sistema_Codigo = ? AND Formulas.TipoVerniz_Id = ? "
    "AND Formulas.tabelaOrigem_Codigo = ? AND Formulas.Formula_Nuances = ? "
    "ORDER BY Formulas.Formula_Linha");

// Takes the same five values in the same order as LinhasFormula, so one parameter array serves
// both.
const QString LinhasDiluicao = QStringLiteral(
    "SELECT Formula_Acumulado, Formula_Percentagem, Formula_Qtd, Formula_Linha FROM Formulas "
    "WHERE Ral_Id = ? AND Sistema_Codigo = ? AND TipoVerniz_Id = ? AND tabelaOrigem_Codigo = ? "
    "AND Formula_Nuances = ? ORDER BY Formula_Linha");

namespace {
// Statement parameters: whole numbers as 32-bit integers, everything else as text.
ADODB::ParameterPtr parametro(const VBA::Variant& v) {
    if (v.isNumeric())
        return ADODB::Command::CreateParameter({}, ADODB::adInteger, ADODB::adParamInput, 4, Variant(VBA::CLng(v)));
    const QString texto = VBA::CStr(v);
    // ADO wants a size above zero for variable-length text, so an empty string is declared with
    // size 1 while its value stays empty.
    return ADODB::Command::CreateParameter({}, ADODB::adVarWChar, ADODB::adParamInput,
                                           std::max<long>(1, texto.size()), Variant(texto));
}

ADODB::CommandPtr novoComando(VeltrixDataAccess::CDataAccess* bd, const QString& sql,
                              const VBA::VariantArray& parametros) {
    if (!bd) VBA::Raise(VBA::errObjectVariableNotSet);
    ADODB::ConnectionPtr ligacao;
    bd->GetConnection(ligacao);
    ADODB::CommandPtr comando = ADODB::Command::create();
    comando->setActiveConnection(ligacao);
    comando->setCommandType(ADODB::adCmdText);
    comando->setCommandText(sql);
    // Parameters have no names and are matched by position, so the array must follow the question
    // marks.
    for (const Variant& v : parametros) comando->Parameters()->Append(parametro(v));
    return comando;
}

// Atomic so that reads on different threads can count; relaxed order suffices because no other
// data depends on the number.
std::atomic<long> g_leituras{0};
} // namespace

long LeiturasFeitas() { return g_leituras.load(std::memory_order_relaxed); }

ADODB::RecordsetPtr Ler(VeltrixDataAccess::CDataAccess* bd, const QString& sql, const VBA::VariantArray& parametros) {
    // Checked outside the try, so this error is raised directly and not passed on under the
    // DataAccessAPI name.
    if (!bd) VBA::Raise(VBA::errObjectVariableNotSet);
    // The reads bind their filter values, so they run as a command on the held connection;
    // the rows come back as the data-access layer gives them: a client-side, static copy,
    // detached from the connection.
    try {
        ADODB::CommandPtr comando = novoComando(bd, sql, parametros);
        // Counted before opening: a read that fails in Open still counts, one whose command cannot
        // be built does not.
        g_leituras.fetch_add(1, std::memory_order_relaxed);
        ADODB::RecordsetPtr rs = ADODB::Recordset::create();
        rs->setCursorLocation(ADODB::adUseClient);
        rs->Open(comando, ADODB::adOpenStatic, ADODB::adLockBatchOptimistic);
        // Only a client-side cursor can outlive its connection, which is why the cursor location
        // is set before Open.
        rs->setActiveConnection(nullptr);
        return rs;
    } catch (const VBA::Error& e) {
        VBA::ReRaise(e, QStringLiteral("DataAccessAPI"));
    }
}

// True is the only value returned; a failure arrives as a raised error, so callers must catch it
// and not test for false.
bool Executar(VeltrixDataAccess::CDataAccess* bd, const QString& sql, const VBA::VariantArray& parametros) {
    if (!bd) VBA::Raise(VBA::errObjectVariableNotSet);
    try {
        novoComando(bd, sql, parametros)->Execute(nullptr, {}, ADODB::adExecuteNoRecords);
        return true;
    } catch (const VBA::Error& e) {
        VBA::ReRaise(e, QStringLiteral("DataAccessAPI"));
    }
}

// Nothing runs here: the caller gets the command with its values bound and its connection set, and
// errors in building it are not renamed.
VBA::Variant Comando(VeltrixDataAccess::CDataAccess* bd, const QString& sql, const VBA::VariantArray& parametros) {
    return Variant::fromObject(novoComando(bd, sql, parametros));
}

} // namespace cliMorvela::Leituras
