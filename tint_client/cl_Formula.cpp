/*
 * Scales stored formulas to a requested quantity and maintains their rows in vex_Cor_Formulas. For
 * the calculation, the key set on the object selects the lines through lerLinhas; CalculaFormula
 * turns the quantity into grams, with a density pass for litres and a factor read for dilution,
 * then fills an in-memory recordset line by line. Removing and adding use the same key, while
 * copying and the pickers take theirs as arguments. The copy and the replacement run in a
 * transaction. Errors end in a box and a null, false, zero or empty result, except in
 * LerFactorDiluicao, whose errors reach CalculaFormula.
 */
#include "cl_Formula.h"
#include "LibraryOnUse.h"
#include "CDataAccess.h"
#include "Leituras.h"
#include "Listas.h"
#include "Registry.h"
#include "Services.h"
#include "SqlLiteral.h"
#include "Variant.h"
#include "VbError.h"
#include <functional>

namespace cliMorvela {

using VBA::Currency;
using VBA::Variant;

namespace {

const QString kNaCalculaFormula = QStringLiteral("Na função CalculaFormula do cl_Formula");
const QString kNaLerRecordset = QStringLiteral("Na função Ler_Recordset do cl_Formula");
const QString kNaCalculaDensidade = QStringLiteral("Na função CalculaDensidadeProduto do cl_Formula");

// Arithmetic as the runtime does it on these types: a currency total plus a double is a double
// that goes back into the total rounded half-even to four decimals; Null fails with 94; a
// division by zero fails with 11 (0/0 with 6).
Currency somar(Currency total, const Variant& parcela) { return VBA::CCur(VBA::Add(Variant(total), parcela)); }
double vezes(const Variant& a, const Variant& b) { return VBA::CDbl(VBA::Mul(a, b)); }
double dividir(const Variant& a, const Variant& b) { return VBA::CDbl(VBA::Div(a, b)); }

// The 16-bit counters of the calculation overflow past 32767.
int16_t mais1(int16_t n) {
    // Tested before adding, because 32768 does not fit the type and the cast would typically wrap
    // to -32768 instead of failing.
    if (n == INT16_MAX) VBA::Raise(VBA::errOverflow);
    return int16_t(n + 1);
}

void fechar(const ADODB::RecordsetPtr& rs) {
    // Accepts a null or already closed recordset, so an error path can call it whatever stage was
    // reached; in ADO, closing a closed recordset is itself an error.
    if (rs && rs->State() == ADODB::adStateOpen) rs->Close();
}

// The result recordset: in memory, no connection.
ADODB::RecordsetPtr novoResultado() {
    using namespace ADODB;
    // The order of the Append calls is a contract: ImprimeFormula reads these fields by position.
    // As in ADO, fields are appended while the recordset is still closed.
    RecordsetPtr rs = Recordset::create();
    FieldsPtr f = rs->Fields();
    f->Append(QStringLiteral("Linha"), adInteger);
    f->Append(QStringLiteral("Codigo"), adVarChar, 20);
    f->Append(QStringLiteral("Descricao"), adVarChar, 50);
    for (const char* nome : {"Qtd(g)", "QtdAcu(g)", "Vol(ml)", "VolAcu(ml)", "Percentagem", "Densidade", "Preco",
                             "Custo", "Venda"})
        f->Append(QString::fromLatin1(nome), adDouble);
    rs->Open();
    return rs;
}

} // namespace

cl_Formula::cl_Formula(QObject* parent) : QObject(parent) {}
cl_Formula::~cl_Formula() = default;

ADODB::RecordsetPtr cl_Formula::ResultadoSemLinhas() { return novoResultado(); }

ADODB::RecordsetPtr cl_Formula::lerLinhas(const QString& sql) {
    // The order is that of the "?" markers, which LinhasFormula and LinhasDiluicao share, so one
    // array serves both. The system code is bound as a number: "12" becomes 12, and a text that is
    // no number fails before the database is asked.
    const VBA::VariantArray chave{Variant(m_corRal), Variant(VBA::CLng(Variant(m_sistemaId))),
                                  Variant(m_tipoDeVerniz), Variant(m_origemCodigo), Variant(m_nuance)};
    return Leituras::Ler(m_bd.get(), sql, chave);
}

ADODB::RecordsetPtr cl_Formula::Ler_Recordset() {
    try {
        return lerLinhas(Leituras::LinhasFormula);
    } catch (const VBA::Error& e) {
        Ui::ShowError(e, kNaLerRecordset, Ui::vbOKOnly);
        // Null means a failed read, while a key without lines gives an open recordset at its end;
        // callers have to tell the two apart.
        return nullptr;
    }
}

void cl_Formula::LerFactorDiluicao(double& FactorPigmento) {
    ADODB::RecordsetPtr rs = lerLinhas(Leituras::LinhasDiluicao);
    if (rs->EOF_()) {
        // A neutral factor: without lines there is no running total to divide by.
        FactorPigmento = 1.0;
    } else {
        const long n = rs->RecordCount();
        double acumulado = 0;
        // The index starts at 0, so i == n - 2 is the second-last line: with 4 lines, the third.
        // With a single line n - 2 is -1, nothing matches and the total stays 0, so the division
        // below fails with error 11.
        for (int16_t i = 0; !rs->EOF_(); i = mais1(i), rs->MoveNext())
            if (i == n - 2) acumulado = VBA::CDbl(rs->value(QStringLiteral("Formula_Acumulado")));
        // A running total of 666.66 gives 0.5, halving the stored percentages; one of 333.33 gives
        // 1 and leaves them as they are.
        FactorPigmento = dividir(Variant(333.33), Variant(acumulado));
    }
    fechar(rs);
}

// Adds up the stored grams and millilitres of the lines and divides the totals, which weights each
// line by its volume where an average of line densities would not. After an error it shows its
// box, gives 0 and leaves `lidas` untouched.
Currency cl_Formula::CalculaDensidadeProduto(ADODB::RecordsetPtr* lidas) {
    ADODB::RecordsetPtr rs;
    try {
        rs = Ler_Recordset();
        // The read has already shown its own box; raising here sends the null through the same
        // error exit as the rest.
        if (!rs) VBA::Raise(VBA::errObjectVariableNotSet);
        Currency densidade = Currency::fromLong(1);
        if (!rs->EOF_()) {
            Currency gramas, mililitros;
            // A Field gives the value of the current row, so one lookup before the loop is enough.
            const ADODB::FieldPtr qtd = rs->Fields()->Item(QStringLiteral("Formula_Qtd"));
            const ADODB::FieldPtr volume = rs->Fields()->Item(QStringLiteral("Formula_Volume"));
            for (; !rs->EOF_(); rs->MoveNext()) {
                // Each addition rounds the total to four decimals again, and a Null quantity stops
                // the sum instead of counting as 0.
                gramas = somar(gramas, qtd->Value());
                mililitros = somar(mililitros, volume->Value());
            }
            // Rounded to four decimals by the conversion: 1200 g over 1000 ml gives 1.2, and 1000
            // g over 900 ml gives 1.1111. Lines whose volumes add up to 0 fail here.
            densidade = VBA::CCur(VBA::Div(Variant(gramas), Variant(mililitros)));
            // The sum has left the cursor at the end, and the caller loops from the first row. An
            // empty recordset is kept out of this, as MoveFirst without rows is an error in ADO.
            if (lidas) rs->MoveFirst();
        }
        // With `lidas` the open recordset changes hands and the caller closes it; without it
        // nobody else can, so it is closed here.
        if (lidas) *lidas = std::move(rs);
        else fechar(rs);
        return densidade;
    } catch (const VBA::Error& e) {
        fechar(rs);
        Ui::ShowError(e, kNaCalculaDensidade, Ui::vbOKOnly);
        return Currency();
    }
}

// Works in three stages: the quantity becomes grams, each line takes its share of those grams, and
// the totals go to the output arguments. The row's volume follows from its grams and density, and
// its sale value from that volume.
ADODB::RecordsetPtr cl_Formula::CalculaFormula(int32_t Tipo, Currency Quantidade, Currency& out_QuantidadeTotal,
                                               Currency& Out_QuantidadeTotalMl, Currency& out_Custo,
                                               Currency& out_Densidade, Currency& out_Venda) {
    ADODB::RecordsetPtr linhas;
    try {
        const Currency mil = Currency::fromLong(1000);
        // Stays 0 for a Tipo that is neither of the two units.
        Currency G;
        if (Tipo == Quilos) G = Quantidade * mil;
        else if (Tipo == Litros) G = (Quantidade * mil) * CalculaDensidadeProduto(&linhas);

        ADODB::RecordsetPtr rs = novoResultado();
        // Reads for kilograms, and for litres when the density pass handed nothing over.
        if (!linhas) linhas = Ler_Recordset();
        if (!linhas) VBA::Raise(VBA::errObjectVariableNotSet);
        // A key without lines is no error: null is returned without a box, and the output
        // arguments keep what the caller had in them.
        if (linhas->EOF_()) {
            fechar(linhas);
            return nullptr;
        }

        double F = 1.0;
        // Compared as text, so a value such as "00" reads the factor as well; the loop compares as
        // a number and then leaves the factor unused.
        if (m_diluicao != QLatin1String("0")) LerFactorDiluicao(F);

        Currency RG, RM;
        // The loop adds straight into the caller's variables, so they must start from zero. If a
        // line fails, they keep the sums reached so far, while out_QuantidadeTotal and
        // out_Densidade are written only after the loop.
        Out_QuantidadeTotalMl = Currency();
        out_Custo = Currency();
        out_Venda = Currency();
        double S = 0;
        int16_t n = 0;
        // Tells the loop which line is the last; the diluted branch treats that one differently.
        const long totalLinhas = linhas->RecordCount();
        const Variant cem(100);
        const Variant gramasPedidas(G);

        // The fields, found by name once for all the lines.
        const auto de = [&](const char* nome) { return linhas->Fields()->Item(QLatin1String(nome)); };
        const auto para = [&](const char* nome) { return rs->Fields()->Item(QLatin1String(nome)); };
        // Each Field follows the current row of its recordset, so MoveNext on one side and AddNew
        // on the other redirect them without a new lookup.
        const ADODB::FieldPtr formulaLinha = de("Formula_Linha"), componentesId = de("Componentes_Id"),
                              componentesNome = de("Componentes_Nome"), percentagem = de("Formula_Percentagem"),
                              densidadeLinha = de("Componentes_Densidade"), precoVenda = de("PrecoVenda");
        const ADODB::FieldPtr rLinha = para("Linha"), rCodigo = para("Codigo"), rDescricao = para("Descricao"),
                              rPercentagem = para("Percentagem"), rQtd = para("Qtd(g)"), rVol = para("Vol(ml)"),
                              rQtdAcu = para("QtdAcu(g)"), rVolAcu = para("VolAcu(ml)"), rDensidade = para("Densidade"),
                              rCusto = para("Custo"), rVenda = para("Venda");

        for (; !linhas->EOF_(); linhas->MoveNext()) {
            // Counted up before use, so the first line is 1 and the last equals totalLinhas.
            n = mais1(n);
            rs->AddNew();
            rLinha->setValue(formulaLinha->Value());
            rCodigo->setValue(componentesId->Value());
            rDescricao->setValue(componentesNome->Value());
            // Kept as Variants so that a Null percentage or density reaches the arithmetic and
            // fails there, where a conversion to a default would hide it.
            const Variant P = percentagem->Value();
            const Variant D = densidadeLinha->Value();

            double g;
            // Undiluted: the stored percentage applies as it is. For 1000 g, a line of 25 gives
            // 1000 * 0.25 = 250 g.
            if (VBA::CDbl(Variant(m_diluicao)) == 0) {
                rPercentagem->setValue(P);
                g = vezes(gramasPedidas, VBA::Div(P, cem));
            } else if (n != totalLinhas) {
                // Diluted, for the lines before the last: with a factor of 0.5 a stored 40 becomes
                // 20, which is 200 g of 1000 g. S collects these reduced percentages for the last
                // line.
                const Variant FP = VBA::Mul(Variant(F), P);
                rPercentagem->setValue(FP);
                S = VBA::CDbl(VBA::Add(Variant(S), FP));
                g = vezes(gramasPedidas, VBA::Mul(Variant(F), VBA::Div(P, cem)));
            } else {
                // The last line takes whatever the others left, so the percentages add up to 100;
                // its stored percentage is not used. With a factor of 0.5, stored 40 and 30 become
                // 20 and 15, S is 35, and the last line gets 65, or 650 g of 1000 g. This depends
                // on the lines arriving in ascending Formula_Linha.
                rPercentagem->setValue(Variant(100 - S));
                g = vezes(gramasPedidas, Variant((100 - S) / 100));
            }

            rQtd->setValue(Variant(g));
            // 250 g at a density of 1.2 is 208.3333 ml. A density of 0 fails in the division and
            // ends the whole calculation.
            const double vol = VBA::RoundHalfEven(dividir(Variant(g), D), 4);
            rVol->setValue(Variant(vol));
            Out_QuantidadeTotalMl = somar(Out_QuantidadeTotalMl, Variant(vol));
            // The row keeps its grams unrounded, while the running total is rounded to four
            // decimals at each step, so the last QtdAcu(g) can differ slightly from the plain sum
            // of Qtd(g).
            RG = somar(RG, Variant(g));
            rQtdAcu->setValue(Variant(RG));
            // Runs in step with Out_QuantidadeTotalMl: both start at 0 and add the same rounded
            // volumes, so the last VolAcu(ml) equals the total handed out.
            RM = somar(RM, Variant(vol));
            rVolAcu->setValue(Variant(RM));
            rDensidade->setValue(D);
            // Custo is given no value; a field without one counts as 0 in the total.
            out_Custo = somar(out_Custo, VBA::NullTo(rCusto->Value(), Variant(0)));
            // The price counts per 1000 ml: at 12, a line of 250 ml sells for 12 * 250 / 1000 = 3.
            // A Null price fails the calculation.
            const double venda = dividir(VBA::Mul(precoVenda->Value(), Variant(vol)), Variant(1000));
            rVenda->setValue(Variant(venda));
            out_Venda = somar(out_Venda, Variant(venda));
            rs->Update();
        }
        fechar(linhas);

        out_QuantidadeTotal = RG;
        // The density handed out comes from the calculated totals, not from the pass made for
        // litres: 1000 g over 833.3333 ml gives 1.2. A total volume of 0 fails here, so no result
        // is returned even though the rows were built.
        out_Densidade = VBA::CCur(Variant(
            VBA::RoundHalfEven(dividir(Variant(RG), Variant(Out_QuantidadeTotalMl)), 4)));
        return rs;
    } catch (const VBA::Error& e) {
        // Also reached before any lines were read; a null recordset is passed over.
        fechar(linhas);
        Ui::ShowError(e, kNaCalculaFormula, Ui::vbOKOnly);
        return nullptr;
    }
}

// ---- Maintenance of the server copy -------------------------------------------------------------

namespace {

const QString kNaDuplica = QStringLiteral("Na função DuplicaFormula do cl_Formula");
const QString kNaSeSo = QStringLiteral("Na função SeSoExistirUmaNuance do cl_Formula");
const QString kNaTiposVerniz = QStringLiteral("Na função ListaTiposVerniz_recordset do FrmFormulacoes");
const QString kNaDiluicoes = QStringLiteral("Na função MostraListaDiluições do cl_Formula");
const QString kNaNuances = QStringLiteral("Na função MostraListaNuances do cl_Formula");
const QString kNaRemove = QStringLiteral("Na função RemoveFormula do cl_Formula");
const QString kNaAdd = QStringLiteral("Na função addFormula do cl_Formula");

// The columns of a formula line, in the order the copy reads them.
const QString kColunasLinha = QStringLiteral(
    "Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, "
    "Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id");
// Parameters: Ral_Id, Sistema_Codigo, Formula_Nuances, TipoVerniz_Id, tabelaOrigem_Codigo.
const QString kLinhasDoVerniz = QStringLiteral(
    "SELECT %1 FROM vex_Cor_Formulas WHERE Ral_Id = ? AND Sistema_Codigo = ? AND Formula_Nuances = ? "
    "AND TipoVerniz_Id = ? AND tabelaOrigem_Codigo = ? ORDER BY Formula_Linha").arg(kColunasLinha);

// The system code as the whole number its column holds (13 when it is not one).
Variant sistema(const QString& codigo) { return Variant(VBA::CLng(Variant(codigo))); }

// Rolls back the transaction begun by a member that failed; its own failure adds nothing to
// the box that follows.
void desfazer(VeltrixDataAccess::CDataAccess* bd, bool emTransaccao) {
    // The flag is false when BeginTrans itself failed or when a commit or rollback has already
    // been tried, and then there is nothing to roll back.
    if (!emTransaccao || !bd) return;
    try {
        bd->RollbackTrans();
    } catch (const VBA::Error&) {
    }
}

// A list window on bd's own connection, for `sql`, with the column widths (twips) of
// columns 1 and 2; gives the picked code.
QString escolher(VeltrixDataAccess::CDataAccess* bd, const QString& titulo,
                 const std::function<QString(const ADODB::SqlLiteral&)>& sql, int largura1, int largura2) {
    // Checked before the list library is loaded and before the pointer is used.
    if (!bd) VBA::Raise(VBA::errObjectVariableNotSet);
    // The list windows' library is loaded when a list is first shown, not with the program.
    VBA::requireLibraryEntry("libveltrix_listas.so");
    const auto lista = Registry::CreateObjectAs<vex_listas::_Listas>(QStringLiteral("vex_listas.Listas"));
    ADODB::ConnectionPtr ligacao;
    bd->GetConnection(ligacao);
    lista->setLigacaoBD(ligacao);
    lista->setTitulo_Lista(titulo);
    // The text is built only now because the literals are made for the connection just obtained;
    // that is why callers pass a function and not a finished statement.
    lista->setQuestaoSQL(sql(ADODB::SqlLiteral(ligacao)));
    lista->Lista_Extrai();
    DDSharpGridOLEDB2::SGColumns colunas = lista->Colunas();
    // Lista_mostra returns the picked code, so a width set after it would come too late for the
    // choice.
    colunas.Item(1).setWidth(largura1);
    colunas.Item(2).setWidth(largura2);
    return lista->Lista_mostra();
}

} // namespace

// Opens the rows of the new varnish type first, both to see whether there are any and to receive
// the copies, then reads the source rows and adds them one by one under the new type.
bool cl_Formula::DuplicaFormula(const QString& Cor, const QString& Sistema, const QString& nuances,
                                const int16_t& TipoVerniz, const QString& Origem, const int16_t& NewTipoVerniz,
                                const QString& NewCodigoVerniz) {
    ADODB::RecordsetPtr destino, origem;
    bool emTransaccao = false;
    try {
        if (!m_bd) VBA::Raise(VBA::errObjectVariableNotSet);
        // One transaction, so a copy that fails half way leaves nothing behind.
        m_bd->BeginTrans();
        // Set only once BeginTrans has succeeded, so the error path never rolls back a transaction
        // that was not begun.
        emTransaccao = true;
        const Variant codigoSistema = sistema(Sistema);
        // Connected and with optimistic locking, so the rows added below go to the database on the
        // connection that holds the transaction. The varnish type bound here is the new one; the
        // source read further down binds the old one.
        m_bd->GetConnectedRecordset(
            Leituras::Comando(m_bd.get(), kLinhasDoVerniz,
                              {Variant(Cor), codigoSistema, Variant(nuances), Variant(int32_t(NewTipoVerniz)), Variant(Origem)}),
            destino, VeltrixDataAccess::LT_Optimistic, VeltrixDataAccess::QO_UseDefault);
        // One row is enough to refuse the copy. Asking for the same varnish type as the source
        // also ends here when the formula exists.
        if (!destino->EOF_()) {
            Ui::MsgBox(QStringLiteral("A nova formula já existe!"), Ui::vbOKOnly);
            fechar(destino);
            // Cleared before the call: if the rollback raises, the catch block does not try a
            // second one.
            emTransaccao = false;
            m_bd->RollbackTrans();
            return false;
        }
        // With no source rows the loop adds nothing, and the empty transaction is committed with a
        // true result.
        origem = Leituras::Ler(m_bd.get(), kLinhasDoVerniz,
                               {Variant(Cor), codigoSistema, Variant(nuances), Variant(int32_t(TipoVerniz)), Variant(Origem)});
        const long total = origem->RecordCount();
        int16_t n = 0;
        for (; !origem->EOF_(); origem->MoveNext()) {
            // Counted from 1, so n equals the total on the last row. Of three lines the third gets
            // NewCodigoVerniz and the first two keep their component; ORDER BY Formula_Linha
            // decides which is last.
            n = mais1(n);
            destino->AddNew();
            for (const char* nome : {"Ral_Id", "Sistema_Codigo", "tabelaOrigem_Codigo", "Formula_Nuances", "Formula_Linha"})
                destino->setValue(QString::fromLatin1(nome), origem->value(QString::fromLatin1(nome)));
            destino->setValue(QStringLiteral("Componentes_Id"),
                              n == total ? Variant(NewCodigoVerniz) : origem->value(QStringLiteral("Componentes_Id")));
            for (const char* nome : {"Formula_Acumulado", "Formula_Percentagem", "Formula_Qtd"})
                destino->setValue(QString::fromLatin1(nome), origem->value(QString::fromLatin1(nome)));
            destino->setValue(QStringLiteral("TipoVerniz_Id"), Variant(int32_t(NewTipoVerniz)));
            destino->Update();
        }
        fechar(origem);
        fechar(destino);
        // Cleared ahead of the commit for the same reason as before the rollback: a failing commit
        // goes to the box without a further rollback.
        emTransaccao = false;
        m_bd->CommitTrans();
        return true;
    } catch (const VBA::Error& e) {
        fechar(origem);
        try {
            if (destino && destino->State() == ADODB::adStateOpen) {
                // A failure between AddNew and Update leaves a row pending, and ADO refuses to
                // close a recordset in that state. Errors of this cleanup are dropped so that the
                // box shows the original one.
                if (destino->EditMode() != ADODB::adEditNone) destino->CancelUpdate();
                destino->Close();
            }
        } catch (const VBA::Error&) {
        }
        // Done before the box, so the transaction is not held open while the user reads the
        // message.
        desfazer(m_bd.get(), emTransaccao);
        Ui::ShowError(e, kNaDuplica, Ui::vbOKOnly);
        return false;
    }
}

QString cl_Formula::SeSoExistirUmaNuance(const QString& Sistema, const QString& Origem, const QString& Cor,
                                         QString& mensagem) {
    ADODB::RecordsetPtr rs;
    try {
        rs = Leituras::Ler(m_bd.get(),
                           QStringLiteral("SELECT Nuances FROM vex_View_NuacesPorCorOrigemSistema "
                                          "WHERE Sistema = ? AND Origem = ? AND Cor = ?"),
                           {Variant(Sistema), Variant(Origem), Variant(Cor)});
        // The base colour is a flag and the nuances a count: several blank rows still make one
        // base colour.
        bool base = false;
        int16_t nuancesContadas = 0;
        QString resultado;
        const long linhas = rs->RecordCount();
        // A value counts as the base colour when it trims to the empty text; a Null never does.
        const auto eBase = [](const Variant& v) { return !v.isNull() && VBA::CStr(v).trimmed().isEmpty(); };
        if (linhas == 1) {
            const Variant v = rs->value(QStringLiteral("Nuances"));
            if (eBase(v)) base = true;
            else nuancesContadas = 1;
            // The value is returned untrimmed, so a base colour stored as blanks comes back as
            // those blanks.
            resultado = VBA::CStr(v);
        } else if (linhas > 1) {
            // With several rows no single value can be given; they are only counted and the result
            // stays empty. Rows "", "A" and "B" give a base colour and 2 nuances.
            for (; !rs->EOF_(); rs->MoveNext()) {
                if (eBase(rs->value(QStringLiteral("Nuances")))) base = true;
                else nuancesContadas = mais1(nuancesContadas);
            }
        }
        fechar(rs);
        const QString n = QString::number(nuancesContadas);
        // Written only after every row was read, which is what leaves the caller's text alone
        // after an error. The order of the tests matters: the second is reached with a base only
        // when there are no nuances.
        if (base && nuancesContadas > 0) mensagem = QStringLiteral("Existe 1 cor base e ") + n + QStringLiteral(" nuance(s).");
        else if (base) mensagem = QStringLiteral("Existe 1 cor base");
        else if (nuancesContadas == 0) mensagem = QStringLiteral("Não existe cor base e nem nuances.");
        else mensagem = QStringLiteral("Não existe cores base e existe(m) ") + n + QStringLiteral(" nuance(s).");
        return resultado;
    } catch (const VBA::Error& e) {
        fechar(rs);
        Ui::ShowError(e, kNaSeSo, Ui::vbOKOnly);
        return QString();
    }
}

ADODB::RecordsetPtr cl_Formula::ListaTiposVerniz_recordset() {
    try {
        // Needed here because the object is called directly; the members that read through
        // Leituras::Ler get the same error 91 from there.
        if (!m_bd) VBA::Raise(VBA::errObjectVariableNotSet);
        ADODB::RecordsetPtr rs;
        m_bd->GetRecordset(QString(),
                           QStringLiteral("SELECT TipoVerniz_Descricao, TipoVerniz_Id FROM vex_Cor_TipoVerniz ORDER BY TipoVerniz_Id"),
                           rs, VeltrixDataAccess::QO_UseDefault, false);
        return rs;
    } catch (const VBA::Error& e) {
        Ui::ShowError(e, kNaTiposVerniz, Ui::vbOKOnly);
        return nullptr;
    }
}

QString cl_Formula::MostraListaDiluições(const QString& Sistema, const QString& Origem, const QString& Cor,
                                         const QString& Nuance) {
    try {
        return escolher(
            m_bd.get(), QStringLiteral("Lista de Diluições "),
            [&](const ADODB::SqlLiteral& q) {
                // The list window takes a finished statement, so the values go in as literals and
                // not as bound parameters. The four go to a single arg call, which replaces all
                // places in one pass; chained calls would also replace a "%2" inside a value.
                // DISTINCT folds the many lines of a formula into one entry per dilution, and the
                // inner join leaves out codes without a description row.
                return QStringLiteral(
                           "SELECT DISTINCT vex_Cor_Formulas.Diluicao_Codigo AS Código, vex_Cor_Diluicao.Diluicao_descricao "
                           "FROM vex_Cor_Formulas INNER JOIN vex_Cor_Diluicao "
                           "ON vex_Cor_Formulas.Diluicao_Codigo = vex_Cor_Diluicao.Diluicao_Codigo "
                           "WHERE vex_Cor_Formulas.Sistema_Codigo = %1 AND vex_Cor_Formulas.tabelaOrigem_Codigo = %2 "
                           "AND vex_Cor_Formulas.Ral_Id = %3 AND vex_Cor_Formulas.Formula_Nuances = %4")
                    .arg(q.text(Sistema), q.text(Origem), q.text(Cor), q.text(Nuance));
            },
            1000, 3000);
    } catch (const VBA::Error& e) {
        Ui::ShowError(e, kNaDiluicoes, Ui::vbOKOnly);
        // The empty text, never a text a caller could take for a picked code.
        return QString();
    }
}

QString cl_Formula::MostraListaNuances(const QString& Sistema, const QString& Origem, const QString& Cor) {
    try {
        // All three parts are needed to narrow the list; if one is blank, the whole nuance table
        // is offered.
        const bool daCor = !Sistema.trimmed().isEmpty() && !Origem.trimmed().isEmpty() && !Cor.trimmed().isEmpty();
        return escolher(
            m_bd.get(), QStringLiteral("Lista de Nuances "),
            [&](const ADODB::SqlLiteral& q) {
                if (!daCor)
                    return QStringLiteral("SELECT Nuances_Codigo AS Código, Nuances_Descricao AS Descrição FROM vex_Cor_Nuances");
                // The left join keeps a nuance that is used in formulas but missing from
                // vex_Cor_Nuances, with an empty description; an inner join would hide it from the
                // choice.
                return QStringLiteral(
                           "SELECT DISTINCT vex_Cor_Formulas.Formula_Nuances AS Nuances, vex_Cor_Nuances.Nuances_Descricao "
                           "FROM vex_Cor_Formulas LEFT JOIN vex_Cor_Nuances "
                           "ON vex_Cor_Formulas.Formula_Nuances = vex_Cor_Nuances.Nuances_Codigo "
                           "WHERE vex_Cor_Formulas.Sistema_Codigo = %1 AND vex_Cor_Formulas.tabelaOrigem_Codigo = %2 "
                           "AND vex_Cor_Formulas.Ral_Id = %3")
                    .arg(q.text(Sistema), q.text(Origem), q.text(Cor));
            },
            1500, 1500);
    } catch (const VBA::Error& e) {
        Ui::ShowError(e, kNaNuances, Ui::vbOKOnly);
        return QString();
    }
}

bool cl_Formula::RemoveFormula() {
    try {
        // The varnish type is left out of the condition on purpose of scope: one call clears the
        // colour's formula in all of them. Being a single statement, it needs no transaction of
        // its own.
        return Leituras::Executar(m_bd.get(),
                                  QStringLiteral("DELETE FROM vex_Cor_Formulas WHERE Ral_Id = ? AND Sistema_Codigo = ? "
                                                 "AND tabelaOrigem_Codigo = ? AND Formula_Nuances = ?"),
                                  {Variant(m_corRal), sistema(m_sistemaId), Variant(m_origemCodigo), Variant(m_nuance)});
    } catch (const VBA::Error& e) {
        Ui::ShowError(e, kNaRemove, Ui::vbOKOnly);
        return false;
    }
}

// Deletes the old lines and inserts the new ones in one transaction, so a bad list or a failed
// insert brings the old formula back.
bool cl_Formula::addFormula(const QStringList& Codigo, const QList<Currency>& QtdAc, const QList<Currency>& QTD,
                            const QList<Currency>& Perc, const VBA::Variant& volume) {
    Q_UNUSED(volume);
    ADODB::RecordsetPtr rs;
    bool emTransaccao = false;
    try {
        if (!m_bd) VBA::Raise(VBA::errObjectVariableNotSet);
        m_bd->BeginTrans();
        emTransaccao = true;
        const Variant codigoSistema = sistema(m_sistemaId);
        // Unlike RemoveFormula, this also filters on the varnish type, so formulas of the same
        // colour in other types stay.
        Leituras::Executar(m_bd.get(),
                           QStringLiteral("DELETE FROM vex_Cor_Formulas WHERE Ral_Id = ? AND Sistema_Codigo = ? "
                                          "AND tabelaOrigem_Codigo = ? AND Formula_Nuances = ? AND TipoVerniz_Id = ?"),
                           {Variant(m_corRal), codigoSistema, Variant(m_origemCodigo), Variant(m_nuance),
                            Variant(m_tipoDeVerniz)});
        // The condition is never true: the recordset opens with the columns and no rows, only to
        // receive new ones.
        m_bd->GetConnectedRecordset(
            QStringLiteral("SELECT Ral_Id, Sistema_Codigo, Formula_Linha, Componentes_Id, Formula_Acumulado, "
                           "Formula_Percentagem, Formula_Qtd, tabelaOrigem_Codigo, Formula_Nuances, TipoVerniz_Id "
                           "FROM vex_Cor_Formulas WHERE 1 = 0"),
            rs, VeltrixDataAccess::LT_Optimistic, VeltrixDataAccess::QO_UseDefault);
        const auto item = [](const QList<Currency>& a, qsizetype i) {
            // Codigo sets the number of lines. A shorter amount list fails here and the
            // replacement is rolled back; extra entries in a longer one are ignored.
            if (i >= a.size()) VBA::Raise(VBA::errSubscriptOutOfRange);
            return Variant(a.at(i));
        };
        // An empty Codigo skips the loop, and the commit then leaves the key without lines. More
        // than 32767 codes overflow the counter and undo everything.
        for (int16_t i = 0; i < Codigo.size(); i = mais1(i)) {
            rs->AddNew();
            rs->setValue(QStringLiteral("Ral_Id"), Variant(m_corRal));
            rs->setValue(QStringLiteral("Sistema_Codigo"), codigoSistema);
            rs->setValue(QStringLiteral("tabelaOrigem_Codigo"), Variant(m_origemCodigo));
            rs->setValue(QStringLiteral("Formula_Nuances"), Variant(m_nuance));
            // This number is the order in which the lines are later read, and so decides which one
            // counts as last or second-last in the dilution arithmetic.
            rs->setValue(QStringLiteral("Formula_Linha"), Variant(int32_t(i)));
            rs->setValue(QStringLiteral("Componentes_Id"), Variant(Codigo.at(i)));
            rs->setValue(QStringLiteral("Formula_Acumulado"), item(QtdAc, i));
            rs->setValue(QStringLiteral("Formula_Percentagem"), item(Perc, i));
            rs->setValue(QStringLiteral("Formula_Qtd"), item(QTD, i));
            rs->setValue(QStringLiteral("TipoVerniz_Id"), Variant(m_tipoDeVerniz));
            rs->Update();
        }
        fechar(rs);
        // From here on the catch block no longer rolls back, even if the commit raises.
        emTransaccao = false;
        m_bd->CommitTrans();
        return true;
    } catch (const VBA::Error& e) {
        try {
            if (rs && rs->State() == ADODB::adStateOpen) {
                // The row pending from AddNew is dropped first, as ADO does not close a recordset
                // in the middle of an edit.
                if (rs->EditMode() != ADODB::adEditNone) rs->CancelUpdate();
                rs->Close();
            }
        } catch (const VBA::Error&) {
        }
        desfazer(m_bd.get(), emTransaccao);
        Ui::ShowError(e, kNaAdd, Ui::vbOKOnly);
        return false;
    }
}

} // namespace cliMorvela
