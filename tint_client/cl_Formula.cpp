#include "cl_Formula.h"
#include "CDataAccess.h"
#include "Leituras.h"
#include "Services.h"
#include "Variant.h"
#include "VbError.h"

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
    if (n == INT16_MAX) VBA::Raise(VBA::errOverflow);
    return int16_t(n + 1);
}

void fechar(const ADODB::RecordsetPtr& rs) {
    if (rs && rs->State() == ADODB::adStateOpen) rs->Close();
}

// The result recordset: in memory, no connection.
ADODB::RecordsetPtr novoResultado() {
    using namespace ADODB;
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

ADODB::RecordsetPtr cl_Formula::lerLinhas(const QString& sql) {
    const VBA::VariantArray chave{Variant(m_corRal), Variant(VBA::CLng(Variant(m_sistemaId))),
                                  Variant(m_tipoDeVerniz), Variant(m_origemCodigo), Variant(m_nuance)};
    return Leituras::Ler(m_bd.get(), sql, chave);
}

ADODB::RecordsetPtr cl_Formula::Ler_Recordset() {
    try {
        return lerLinhas(Leituras::LinhasFormula);
    } catch (const VBA::Error& e) {
        Ui::ShowError(e, kNaLerRecordset, Ui::vbOKOnly);
        return nullptr;
    }
}

void cl_Formula::LerFactorDiluicao(double& FactorPigmento) {
    ADODB::RecordsetPtr rs = lerLinhas(Leituras::LinhasDiluicao);
    if (rs->EOF_()) {
        FactorPigmento = 1.0;
    } else {
        const long n = rs->RecordCount();
        double acumulado = 0;
        for (int16_t i = 0; !rs->EOF_(); i = mais1(i), rs->MoveNext())
            if (i == n - 2) acumulado = VBA::CDbl(rs->value(QStringLiteral("Formula_Acumulado")));
        FactorPigmento = dividir(Variant(333.33), Variant(acumulado));
    }
    fechar(rs);
}

Currency cl_Formula::CalculaDensidadeProduto() {
    ADODB::RecordsetPtr rs;
    try {
        rs = Ler_Recordset();
        if (!rs) VBA::Raise(VBA::errObjectVariableNotSet);
        Currency densidade = Currency::fromLong(1);
        if (!rs->EOF_()) {
            Currency gramas, mililitros;
            for (; !rs->EOF_(); rs->MoveNext()) {
                gramas = somar(gramas, rs->value(QStringLiteral("Formula_Qtd")));
                mililitros = somar(mililitros, rs->value(QStringLiteral("Formula_Volume")));
            }
            densidade = VBA::CCur(VBA::Div(Variant(gramas), Variant(mililitros)));
        }
        fechar(rs);
        return densidade;
    } catch (const VBA::Error& e) {
        fechar(rs);
        Ui::ShowError(e, kNaCalculaDensidade, Ui::vbOKOnly);
        return Currency();
    }
}

ADODB::RecordsetPtr cl_Formula::CalculaFormula(int32_t Tipo, Currency Quantidade, Currency& out_QuantidadeTotal,
                                               Currency& Out_QuantidadeTotalMl, Currency& out_Custo,
                                               Currency& out_Densidade, Currency& out_Venda) {
    ADODB::RecordsetPtr linhas;
    try {
        const Currency mil = Currency::fromLong(1000);
        Currency G;
        if (Tipo == Quilos) G = Quantidade * mil;
        else if (Tipo == Litros) G = (Quantidade * mil) * CalculaDensidadeProduto();

        ADODB::RecordsetPtr rs = novoResultado();
        linhas = Ler_Recordset();
        if (!linhas) VBA::Raise(VBA::errObjectVariableNotSet);
        if (linhas->EOF_()) {
            fechar(linhas);
            return nullptr;
        }

        double F = 1.0;
        if (m_diluicao != QLatin1String("0")) LerFactorDiluicao(F);

        Currency RG, RM;
        Out_QuantidadeTotalMl = Currency();
        out_Custo = Currency();
        out_Venda = Currency();
        double S = 0;
        int16_t n = 0;
        const long totalLinhas = linhas->RecordCount();
        const Variant cem(100);
        const Variant gramasPedidas(G);

        for (; !linhas->EOF_(); linhas->MoveNext()) {
            n = mais1(n);
            rs->AddNew();
            rs->setValue(QStringLiteral("Linha"), linhas->value(QStringLiteral("Formula_Linha")));
            rs->setValue(QStringLiteral("Codigo"), linhas->value(QStringLiteral("Componentes_Id")));
            rs->setValue(QStringLiteral("Descricao"), linhas->value(QStringLiteral("Componentes_Nome")));
            const Variant P = linhas->value(QStringLiteral("Formula_Percentagem"));
            const Variant D = linhas->value(QStringLiteral("Componentes_Densidade"));

            double g;
            if (VBA::CDbl(Variant(m_diluicao)) == 0) {
                rs->setValue(QStringLiteral("Percentagem"), P);
                g = vezes(gramasPedidas, VBA::Div(P, cem));
            } else if (n != totalLinhas) {
                const Variant FP = VBA::Mul(Variant(F), P);
                rs->setValue(QStringLiteral("Percentagem"), FP);
                S = VBA::CDbl(VBA::Add(Variant(S), FP));
                g = vezes(gramasPedidas, VBA::Mul(Variant(F), VBA::Div(P, cem)));
            } else {
                rs->setValue(QStringLiteral("Percentagem"), Variant(100 - S));
                g = vezes(gramasPedidas, Variant((100 - S) / 100));
            }

            rs->setValue(QStringLiteral("Qtd(g)"), Variant(g));
            const double vol = VBA::RoundHalfEven(dividir(Variant(g), D), 4);
            rs->setValue(QStringLiteral("Vol(ml)"), Variant(vol));
            Out_QuantidadeTotalMl = somar(Out_QuantidadeTotalMl, Variant(vol));
            RG = somar(RG, Variant(g));
            rs->setValue(QStringLiteral("QtdAcu(g)"), Variant(RG));
            RM = somar(RM, Variant(vol));
            rs->setValue(QStringLiteral("VolAcu(ml)"), Variant(RM));
            rs->setValue(QStringLiteral("Densidade"), D);
            // Custo is given no value; a field without one counts as 0 in the total.
            out_Custo = somar(out_Custo, VBA::NullTo(rs->value(QStringLiteral("Custo")), Variant(0)));
            const double venda = dividir(VBA::Mul(linhas->value(QStringLiteral("PrecoVenda")), Variant(vol)), Variant(1000));
            rs->setValue(QStringLiteral("Venda"), Variant(venda));
            out_Venda = somar(out_Venda, Variant(venda));
            rs->Update();
        }
        fechar(linhas);

        out_QuantidadeTotal = RG;
        out_Densidade = VBA::CCur(Variant(
            VBA::RoundHalfEven(dividir(Variant(RG), Variant(Out_QuantidadeTotalMl)), 4)));
        return rs;
    } catch (const VBA::Error& e) {
        fechar(linhas);
        Ui::ShowError(e, kNaCalculaFormula, Ui::vbOKOnly);
        return nullptr;
    }
}

} // namespace cliMorvela
