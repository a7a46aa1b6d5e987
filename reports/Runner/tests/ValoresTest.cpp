// Parameter values from texts, by value type.
#include "CRAXDRT.h"
#include "TestSupport.h"
#include "Valores.h"
#include <gtest/gtest.h>

using namespace ReportRunner;

namespace {

TEST(ValorDoTexto, PorTipo) {
    // Numbers in the locale's format (the tests pin the Portuguese one); blank gives 0.
    EXPECT_EQ(valorDoTexto(QStringLiteral("1.234,5"), 7), VBA::Variant(1234.5));
    EXPECT_EQ(valorDoTexto(QStringLiteral("  "), 7), VBA::Variant(0.0));
    // Currency is a number too, kept exact.
    EXPECT_EQ(valorDoTexto(QStringLiteral("12,3456"), 8), VBA::Variant(VBA::Currency::fromRaw(123456)));
    EXPECT_EQ(valorDoTexto(QString(), 8), VBA::Variant(VBA::Currency()));
    // Dates lose their time.
    EXPECT_EQ(valorDoTexto(QStringLiteral("25/12/2023 10:30"), 10), VBA::Variant(VBA::DateSerial(2023, 12, 25)));
    EXPECT_EQ(valorDoTexto(QStringLiteral("01/02/2024"), 16), VBA::Variant(VBA::DateSerial(2024, 2, 1)));
    // Booleans: "Verdadeiro" exactly.
    EXPECT_EQ(valorDoTexto(QStringLiteral("Verdadeiro"), 9), VBA::Variant(true));
    EXPECT_EQ(valorDoTexto(QStringLiteral("verdadeiro"), 9), VBA::Variant(false));
    EXPECT_EQ(valorDoTexto(QStringLiteral("True"), 9), VBA::Variant(false));
    // Anything else as given.
    EXPECT_EQ(valorDoTexto(QStringLiteral(" a|b "), 12), VBA::Variant(QStringLiteral(" a|b ")));
    EXPECT_EQ(valorDoTexto(QStringLiteral("10:00"), 11), VBA::Variant(QStringLiteral("10:00")));
}

TEST(ValorDoTexto, TextoQueNaoSeLeDaErro13) {
    EXPECT_VB_ERROR(valorDoTexto(QStringLiteral("doze"), 7), VBA::errTypeMismatch);
    EXPECT_VB_ERROR(valorDoTexto(QStringLiteral("doze"), 8), VBA::errTypeMismatch);
    EXPECT_VB_ERROR(valorDoTexto(QStringLiteral("ontem"), 10), VBA::errTypeMismatch);
}

TEST(TiposDeValor, NumerosEDatas) {
    EXPECT_TRUE(tipoNumerico(7));
    EXPECT_TRUE(tipoNumerico(8));
    EXPECT_FALSE(tipoData(8));
    EXPECT_TRUE(tipoData(10));
    EXPECT_TRUE(tipoData(16));
    EXPECT_FALSE(tipoNumerico(12));
}

} // namespace
