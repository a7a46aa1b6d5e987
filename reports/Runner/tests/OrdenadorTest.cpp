// The parameter order by prompt: exchange sort by character code.
#include "Ordenador.h"
#include <gtest/gtest.h>

using ReportRunner::Ordenador;

namespace {

struct Caso {
    const char* nome;
    QStringList lista;
    QStringList ordenada;
    QList<int32_t> indices;
};

class OrdenaTextos : public ::testing::TestWithParam<Caso> {};

TEST_P(OrdenaTextos, OrdenaEDizOndeEstavaCadaTexto) {
    const Caso& c = GetParam();
    QStringList lista = c.lista;
    QList<int32_t> indices;
    Ordenador::OrdenaTextos(lista, indices);
    EXPECT_EQ(lista, c.ordenada);
    EXPECT_EQ(indices, c.indices);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, OrdenaTextos,
    ::testing::Values(
        // Position 0 is the empty text of the runners' lists and stays first.
        Caso{"prefixos", {"", "10Dez", "02Dois", "2Dois", "01Um"},
             {"", "01Um", "02Dois", "10Dez", "2Dois"}, {0, 4, 2, 1, 3}},
        // Character codes: capitals before small letters, a text before the texts it begins.
        Caso{"codigos", {"", "b", "B", "a", "ab", "A"}, {"", "A", "B", "a", "ab", "b"}, {0, 5, 2, 3, 4, 1}},
        // Equal texts end in the order the exchange gives: for B, B, A the Bs end reversed.
        Caso{"iguais", {"", "B", "B", "A"}, {"", "A", "B", "B"}, {0, 3, 2, 1}},
        Caso{"iguaisSemTroca", {"", "A", "B", "B"}, {"", "A", "B", "B"}, {0, 1, 2, 3}},
        Caso{"vazia", {}, {}, {}},
        Caso{"acentos", {"", "02É", "02E", "01z"}, {"", "01z", "02E", "02É"}, {0, 3, 2, 1}}),
    [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

TEST(OrdenaTextosIndices, IndicesMaioresGuardamOResto) {
    QStringList lista{"", "b", "a"};
    QList<int32_t> indices{9, 9, 9, 9};
    Ordenador::OrdenaTextos(lista, indices);
    EXPECT_EQ(indices, (QList<int32_t>{0, 2, 1, 9}));
}

} // namespace
