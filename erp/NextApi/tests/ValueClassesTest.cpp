// The value classes of the interface: the types' values, the article record, the lots and the
// pending documents, with the collections' edge cases as tables.
#include "DocPendentes.h"
#include "Enum_Next.h"
#include "Lotes.h"
#include "NxArtigo.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace VeltrixNextApi;

namespace {

// Checks value classes entirely in memory, through their public calls. Enumeration values and
// default fields are compared directly, while the article record is written and read back around
// calls that must leave it alone. For lots, a helper builds a collection, a document object files
// it under a line number, and a second helper flattens the document to text so that one string
// comparison covers order, grouping and line numbers at once. The remaining tests pin object
// sharing, key and position lookup, error numbers and insertion order.
TEST(NextTypes, PriceTypesKeepTheirDeclaredValues)
{
    EXPECT_EQ(tpCustoMedioFlutuante, 6);
    EXPECT_EQ(tpStandard, 3);
    EXPECT_EQ(tpFichaComposicao, 5);
    EXPECT_EQ(PRESEL_ORDFAB_APAGADAS, 7);
    EXPECT_EQ(Preparacao, 3);
    NextError e;
    EXPECT_EQ(e.lUltimoErro, 0);
    EXPECT_TRUE(e.sTextoErro.isEmpty());
}

TEST(NextArticleRecord, PropertiesStoreWhatIsWrittenAndMethodsDoNothing)
{
    NxArtigo a;
    EXPECT_EQ(a.Codigo(), QString());
    EXPECT_EQ(a.StDisp(), VBA::Currency());
    EXPECT_EQ(a.DtEntr(), VBA::Date());
    a.setCodigo(QStringLiteral("TB001"));
    a.setIVA(3);
    a.setUltPmp(VBA::CCur(28.4));
    // 70000 does not fit in 16 bits, so the check on it below fails if the property is narrowed to
    // int16_t.
    a.setNumero(70000);
    EXPECT_FALSE(a.Ler(QStringLiteral("PG001")));
    EXPECT_EQ(a.Codigo(), QStringLiteral("TB001"));
    EXPECT_EQ(a.IVA(), 3);
    EXPECT_EQ(a.UltPmp(), VBA::CCur(28.4));
    EXPECT_EQ(a.Numero(), 70000);
    // The || chain stops at the first true, so the expectation holds only when all five methods
    // run and each returns false.
    EXPECT_FALSE(a.Inserir() || a.Alterar() || a.Validar() || a.Remover() || a.Herdar());
    // Subtracting the offset leaves out properties inherited from the base classes, so adding or
    // removing one in NxArtigo means changing 73.
    EXPECT_EQ(a.metaObject()->propertyCount() - a.metaObject()->propertyOffset(), 73);
}

// Lots are added without a key and with Linha still 0; the document numbers them when
// SetLotesDaLinha stores the collection.
std::shared_ptr<colLotes> lots(std::initializer_list<const char*> codes)
{
    auto l = std::make_shared<colLotes>();
    for (const char* c : codes) l->Add(QStringLiteral("PG001"), 1, QString::fromLatin1(c), {});
    return l;
}

QString describe(const cDocLotes& d)
{
    QStringList parts;
    for (int i = 1; i <= d.Count(); ++i) {
        QStringList codes;
        for (const auto& lot : *d.Item(i)) codes << lot->Lote() + u'@' + QString::number(lot->Linha());
        parts << codes.join(u',');
    }
    return parts.join(u" | ");
}

TEST(DocumentLots, LineOperationsAsATable)
{
    struct Case {
        const char* name;
        std::function<bool(cDocLotes&)> act;
        bool answer;
        const char* after;
    } cases[] = {
        {"reading a line without lots stores nothing", [](cDocLotes& d) { return d.LotesDaLinha(9)->Count() == 0; }, true,
         "A@2 | B@3"},
        {"set replaces a line's lots and moves it last", [](cDocLotes& d) { return d.SetLotesDaLinha(2, lots({"C"})); }, true,
         "B@3 | C@2"},
        {"move to a free line", [](cDocLotes& d) { return d.AlteraLinhaLote(2, 7); }, true, "B@3 | A@7"},
        {"move a line onto itself", [](cDocLotes& d) { return d.AlteraLinhaLote(2, 2); }, true, "B@3 | A@2"},
        {"move from nothing to nothing stores an empty line", [](cDocLotes& d) { return d.AlteraLinhaLote(5, 6); }, true,
         "A@2 | B@3 | "},
        {"move onto a line with lots changes nothing", [](cDocLotes& d) { return d.AlteraLinhaLote(2, 3); }, false, "A@2 | B@3"},
        {"a line beyond 16 bits keeps the lots' Linha", [](cDocLotes& d) { return d.SetLotesDaLinha(70000, lots({"D"})); }, true,
         "A@2 | B@3 | D@0"},
        {"negative line", [](cDocLotes& d) { d.SetLotesDaLinha(-4, lots({"E"})); return d.Item(QStringLiteral("-4"))->Count() == 1; },
         true, "A@2 | B@3 | E@-4"},
    };
    for (const auto& c : cases) {
        cDocLotes d;
        d.SetLotesDaLinha(2, lots({"A"}));
        d.SetLotesDaLinha(3, lots({"B"}));
        EXPECT_EQ(c.act(d), c.answer) << c.name;
        EXPECT_EQ(describe(d), QString::fromLatin1(c.after)) << c.name;
    }
}

// The pointers are compared, not the contents: a copy made on storing or reading would fail here,
// and the lot added later through `l` would not be counted.
TEST(DocumentLots, SetKeepsTheCallersObjectShared)
{
    cDocLotes d;
    auto l = lots({"A", "B"});
    d.SetLotesDaLinha(5, l);
    EXPECT_EQ(d.LotesDaLinha(5), l);
    EXPECT_EQ(d.Item(QStringLiteral("5")), l);
    l->Add(QStringLiteral("PG002"), 2, QStringLiteral("C"), {});
    EXPECT_EQ(d.LotesDaLinha(5)->Count(), 3);
    EXPECT_EQ(d.LotesDaLinha(5)->Item(3)->Linha(), 0);   // until the next SetLotesDaLinha
    EXPECT_VB_ERROR(d.Item(QStringLiteral("6")), 5);
    // An int is a position and a text is a key: with one line stored, position 2 raises 9, whereas
    // the unknown key "6" raises 5.
    EXPECT_VB_ERROR(d.Item(2), 9);
    d.Remove(QStringLiteral("5"));
    EXPECT_EQ(d.Count(), 0);
}

TEST(LineLots, AddKeysAndPositions)
{
    colLotes l;
    auto a = l.Add(QStringLiteral("PG001"), 2.5, QStringLiteral("L1"), QStringLiteral("V1"));
    l.Add(QStringLiteral("PG001"), 2.5, QStringLiteral("L1"), QStringLiteral("V1"));   // no key: may repeat
    auto k = l.Add(QStringLiteral("PG002"), 1, QStringLiteral("L2"), {}, QStringLiteral("chave"));
    // The refused duplicate key must add nothing, which the count of 3 confirms.
    EXPECT_VB_ERROR(l.Add(QStringLiteral("PG003"), 1, QStringLiteral("L3"), {}, QStringLiteral("chave")), 457);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Item(1), a);
    EXPECT_EQ(l.Item(QStringLiteral("chave")), k);
    EXPECT_EQ(a->Artigo(), QStringLiteral("PG001"));
    EXPECT_DOUBLE_EQ(a->Quantidade(), 2.5);
    EXPECT_EQ(a->VossoLote(), QStringLiteral("V1"));
    EXPECT_EQ(a->Linha(), 0);
    a->setQuantidade(4);   // the stored object itself
    EXPECT_DOUBLE_EQ(l.Item(1)->Quantidade(), 4);
    l.Remove(1);
    // Removing position 1 moves the later lots down, so `k` goes from position 3 to 2.
    EXPECT_EQ(l.Item(2), k);
    EXPECT_VB_ERROR(l.Item(0), 9);
    EXPECT_VB_ERROR(l.Remove(QStringLiteral("nenhuma")), 5);
}

TEST(PendingDocuments, AddKeepsTheFieldsAndTheOrder)
{
    coDoclPendentes p;
    auto first = p.Add(2024, QStringLiteral("FA"), 1, 15);
    p.Add(2024, QStringLiteral("GR"), 2, 7);
    EXPECT_EQ(first->Ano(), 2024);
    EXPECT_EQ(first->TipoDocumento(), QStringLiteral("FA"));
    EXPECT_EQ(first->Serie(), 1);
    EXPECT_EQ(first->NumeroDocumento(), 15);
    QStringList order;
    for (const auto& d : p) order << d->TipoDocumento();
    EXPECT_EQ(order, (QStringList{QStringLiteral("FA"), QStringLiteral("GR")}));
}

} // namespace
