// The stand-in's classes as a client reaches them: created by name under both families and
// driven through the late-bound helper (get, set, call by name; 438 for a missing member, 91
// for Nothing).
#include "ErpTestDatabase.h"
#include "Journal.h"
#include "LateBound.h"
#include "Registry.h"
#include "SageRegistration.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace SageApiNextPlus;

namespace {

// Creates each of the thirteen class names under both family prefixes, then takes one family away
// to show that the two are registered apart. The registry outlives the test, so the order matters:
// the removal has to be undone before the test ends.
TEST(ErpByName, EveryClassIsRegisteredUnderBothFamilies)
{
    registerClasses();
    for (const char* family : {"SAGENGCOAPI", "SageApiNextPlus"})
        for (const char* c : {"BaseNext", "ParametrosAplicacao", "Artigos", "Clientes", "Fornecedores", "DocumentoComercial",
                              "DocumentosGcLin", "LotesLinha", "DocumentoContabilistico", "ExcepDescontosComissoes",
                              "DocumentoFinanceiro", "DocumentosCcLin", "NumSerieLinha"})
            EXPECT_TRUE(Registry::CreateObject(QLatin1String(family) + u'.' + QLatin1String(c))) << family << '.' << c;
    // With the SAGENGCOAPI names gone, creating one raises 429, VBA's "can't create object". The
    // other family still resolves, and does so from an all lower-case name, so the lookup ignores
    // case.
    unregisterClasses(QStringLiteral("SAGENGCOAPI"));
    EXPECT_VB_ERROR(Registry::CreateObject(QStringLiteral("SAGENGCOAPI.Artigos")), 429);
    EXPECT_TRUE(Registry::CreateObject(QStringLiteral("sageapinextplus.artigos")));
    // Puts back the family removed above; the next test creates SAGENGCOAPI.DocumentoComercial
    // without registering anything itself.
    registerClasses();
}

TEST(ErpByName, LateBoundCallsReachTheFieldsAndMembers)
{
    auto line = Registry::CreateObject(QStringLiteral("SageApiNextPlus.DocumentosGcLin"));
    LateBound::Set(line.get(), QStringLiteral("artigo"), QStringLiteral("TB001"));
    // Null is accepted for a numeric field and reads back as zero Currency below. Factor is not
    // set here at all, so its 1 is the default of a new line.
    LateBound::Set(line.get(), QStringLiteral("Quantidade"), VBA::Variant::Null());
    EXPECT_EQ(VBA::CStr(LateBound::Get(line.get(), QStringLiteral("Artigo"))), QStringLiteral("TB001"));
    EXPECT_EQ(VBA::CCur(LateBound::Get(line.get(), QStringLiteral("Quantidade"))), VBA::Currency());
    EXPECT_EQ(VBA::CCur(LateBound::Get(line.get(), QStringLiteral("Factor"))), VBA::CCur(1));
    EXPECT_VB_ERROR(LateBound::Get(line.get(), QStringLiteral("Cor")), 438);
    // Values are converted on assignment: text that is no number is a type mismatch, and 70000
    // overflows because a 16-bit Integer ends at 32767.
    EXPECT_VB_ERROR(LateBound::Set(line.get(), QStringLiteral("Quantidade"), QStringLiteral("muito")), VBA::errTypeMismatch);
    EXPECT_VB_ERROR(LateBound::Set(line.get(), QStringLiteral("NumeroDaLinha"), 70000), VBA::errOverflow);
    EXPECT_VB_ERROR(LateBound::Get(nullptr, QStringLiteral("Artigo")), VBA::errObjectVariableNotSet);

    auto doc = Registry::CreateObject(QStringLiteral("SAGENGCOAPI.DocumentoComercial"));
    VBA::VariantArray add{LateBound::Wrap(line)};
    // The first line added gives 1, which is also the Count read from Linhas further down.
    EXPECT_EQ(VBA::CLng(LateBound::Call(doc.get(), QStringLiteral("AdicionaLinha"), add)), 1);
    QObject* cab = LateBound::ObjectOf(LateBound::Get(doc.get(), QStringLiteral("Cab")));
    LateBound::Set(cab, QStringLiteral("TipoDocumento"), QStringLiteral("FA"));
    EXPECT_EQ(VBA::CStr(LateBound::Get(cab, QStringLiteral("TipoDocumento"))), QStringLiteral("FA"));
    QObject* linhas = LateBound::ObjectOf(LateBound::Get(doc.get(), QStringLiteral("Linhas")));
    EXPECT_EQ(VBA::CLng(LateBound::Get(linhas, QStringLiteral("Count"))), 1);
    // Linhas takes an optional index that starts at 1. Comparing pointers shows that the document
    // holds the very object that was added, not a copy of it.
    QObject* first = LateBound::ObjectOf(LateBound::Get(doc.get(), QStringLiteral("Linhas"), {1}));
    EXPECT_EQ(first, line.get());
    // Without a session an action refuses with its number and text.
    EXPECT_EQ(VBA::CLng(LateBound::Call(doc.get(), QStringLiteral("Validar"))), 105);
    EXPECT_EQ(VBA::CStr(LateBound::Get(doc.get(), QStringLiteral("UltimaMensagem"))), QStringLiteral("Sessão do ERP não iniciada."));
}

} // namespace
