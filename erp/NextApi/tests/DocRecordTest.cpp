// The commercial document record against the ERP stand-in: a fresh record's defaults, the keyed
// line collection, insert then remove of the very document, reads that the ERP refuses or that
// meet lines it numbered twice, and a factory that gives no ERP object.
#include "Clock.h"
#include "ErpDocFixture.h"
#include "NxDocComercial.h"
#include <QDate>
#include <QRegularExpression>

using namespace VeltrixNextApi;
using SageApiNextPlus::Journal;

namespace {

// These tests drive one commercial document record through Ler, Inserir and Remover, and compare
// its header (Cab) and lines (Linhas) with the rows in DOCGCCAB and DOCGCLIN and with the journal
// of ERP calls. A refusal comes back as False with its number and text in UltimoErro, while a
// fault inside a read is raised as a VBA error. The fixture starts the session before each test
// and afterwards registers the ERP classes again and puts the stock back, so a test may insert
// documents or unregister classes.
VBA::Currency cur(double v) { return VBA::Currency::fromDouble(v); }

class DocRecord : public ErpDocFixture {
protected:
    // A quote for C001 with two lines, ready to insert.
    void fill(NxDocComercial& doc)
    {
        auto cab = doc.Cab();
        cab->setTipoDocumento(QStringLiteral("ORC"));
        cab->setAno(2024);
        cab->setSerie(1);
        cab->setTerceiro(QStringLiteral("C001"));
        cab->setData(QStringLiteral("05-06-2024"));
        cab->setObservacoes(QStringLiteral("Entrega à tarde"));
        cab->setIvaIncluido(true);
        // Not zero on purpose: the insert test can then tell a column that was never written,
        // which reads 0, from one that took this value.
        cab->setComissaoVendedor(cur(7));
        cab->setOrigem(Preparacao);
        // The arguments are warehouse, article, unit price and quantity. No line number is given,
        // so the two lines become 1 and 2, the numbers later lookups rely on.
        auto l1 = doc.Linhas()->Add(QStringLiteral("A1"), QStringLiteral("TB002"), cur(24.5), cur(2));
        l1->setDescricao(QStringLiteral("Acetinado para a sala"));
        l1->setTipoDeLinha(1);
        doc.Linhas()->Add(QStringLiteral("A2"), QStringLiteral("PG001"), cur(12.8), cur(1.25));
    }
};

TEST_F(DocRecord, AFreshRecordHasTheDefaults)
{
    // The clock is stopped only while the record is constructed and released before anything is
    // read, so the dates and times checked below must have been taken by the constructor.
    clock::set([] { return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)); });
    NxDocComercial doc;
    clock::set({});
    qint32 n = 0;
    // Both variables start with values other than the expected ones, which proves that UltimoErro
    // writes them even when there is no error.
    QString t = QStringLiteral("x");
    doc.UltimoErro(n, t);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(t, QString());
    auto cab = doc.Cab();
    for (const QString& d : {cab->Data(), cab->DataAprovacao(), cab->DataCarga(), cab->DataDescarga(), cab->DataVencimento()})
        EXPECT_EQ(d, QStringLiteral("31-12-2026"));
    EXPECT_EQ(cab->HoraCarga(), QStringLiteral("23:59:58"));
    EXPECT_EQ(cab->HoraCarga(), cab->HoraDescarga());
    EXPECT_EQ(cab->Moeda(), QStringLiteral("EUR"));
    EXPECT_EQ(cab->TipoPreco(), 1);
    EXPECT_FALSE(cab->IvaIncluido());
    EXPECT_EQ(cab->Origem(), NaoIndicado);
    EXPECT_EQ(cab->Ano(), 0);
    EXPECT_EQ(cab->NossoNumeroDocumento(), 0);
    EXPECT_EQ(doc.Linhas()->Count(), 0);

    NxDocComercialLin line;
    // The factor starts at 1, unlike the other amounts. A line made outside a collection has
    // number 0, since it is Add that numbers it.
    EXPECT_EQ(line.Factor(), cur(1));
    EXPECT_EQ(line.Quantidade(), cur(0));
    EXPECT_EQ(line.TaxaIVA(), cur(0));
    EXPECT_EQ(line.IvaLinhas(), 0);
    EXPECT_EQ(line.NumeroDaLinha(), 0);
    EXPECT_EQ(line.Descricao(), QString());
}

TEST_F(DocRecord, LinesAreKeyedByTheirNumber)
{
    struct Step {
        const char* name;
        QList<int> added;   // -1 = without Linha
        QList<int> numbers; // NumeroDaLinha in position order
    } steps[] = {
        {"numbered from one", {-1, -1}, {1, 2}},
        {"a given number, then Count + 1", {10, -1}, {10, 2}},
        {"zero and negative numbers kept", {0, -5, -1}, {0, -5, 3}},
    };
    for (const auto& s : steps) {
        NxDocComercialLinhas lines;
        for (int n : s.added) lines.Add(QStringLiteral("A1"), QStringLiteral("TB001"), cur(1), cur(1), int16_t(n));
        QList<int> got;
        for (const auto& l : lines) got << l->NumeroDaLinha();
        EXPECT_EQ(got, s.numbers) << s.name;
        // Text looks a line up by its number and an integer by its position from 1, so Item("10")
        // and Item(10) are different requests.
        for (int n : s.numbers) EXPECT_EQ(lines.Item(QString::number(n))->NumeroDaLinha(), n) << s.name;
    }

    NxDocComercialLinhas lines;
    auto first = lines.Add(QStringLiteral("A1"), QStringLiteral("TB001"), cur(1), cur(1));
    lines.Add(QStringLiteral("A1"), QStringLiteral("TB002"), cur(2), cur(2));
    lines.Add(QStringLiteral("A1"), QStringLiteral("BS001"), cur(3), cur(3));
    EXPECT_EQ(lines.Item(1), first);   // the stored line itself
    EXPECT_EQ(lines.Item(QStringLiteral("2"))->Artigo(), QStringLiteral("TB002"));
    lines.Remove(QStringLiteral("1"));
    EXPECT_EQ(lines.Item(1)->Artigo(), QStringLiteral("TB002"));   // later lines move up
    // Two lines are left, so the new one would be numbered 2 + 1 = 3, which BS001 still holds. The
    // failed Add leaves the collection unchanged.
    EXPECT_VB_ERROR(lines.Add(QStringLiteral("A1"), QStringLiteral("VR001"), cur(1), cur(1)), VBA::errKeyAlreadyAssociated);
    EXPECT_EQ(lines.Count(), 2);
    // An unknown key and a position out of range give different errors. With two lines, the valid
    // positions are 1 and 2.
    EXPECT_VB_ERROR(lines.Item(QStringLiteral("7")), VBA::errInvalidProcedureCall);
    EXPECT_VB_ERROR(lines.Item(3), VBA::errSubscriptOutOfRange);
    EXPECT_VB_ERROR(lines.Remove(0), VBA::errSubscriptOutOfRange);
}

TEST_F(DocRecord, InsertThenRemoveTheVeryDocument)
{
    NxDocComercial doc;
    fill(doc);
    ASSERT_TRUE(doc.Inserir());
    // Copied now because a successful Remover replaces the header, and the number is still needed
    // to look for leftover rows.
    const int32_t number = doc.Cab()->NossoNumeroDocumento();
    ASSERT_GT(number, 0);
    KeyDocumNext key{2024, QStringLiteral("ORC"), 1, number};
    EXPECT_EQ(headerRows(key), 1);
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(key))), 3);
    // True is stored as -1, the VBA value, and the read further down accepts only that form.
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT IVAINC FROM DOCGCCAB") + where(key))), -1);
    EXPECT_EQ(VBA::CDbl(scalar(QStringLiteral("SELECT COMISSAO FROM DOCGCCAB") + where(key))), 0);   // not written
    // The line table names its type column TPDOCUM where the header table has TPDOC, hence the
    // extra argument to where.
    EXPECT_EQ(VBA::CDbl(scalar(QStringLiteral("SELECT QUANT FROM DOCGCLIN") + where(key, "TPDOCUM") + " AND NUMLINHA = 2")),
              1.25);

    // A second record, so that the values checked come from the database and not from what fill
    // set in memory.
    NxDocComercial reader;
    ASSERT_TRUE(reader.Ler(QStringLiteral("ORC"), number, 1, 2024));
    auto cab = reader.Cab();
    EXPECT_EQ(cab->Terceiro(), QStringLiteral("C001"));
    EXPECT_EQ(cab->Observacoes(), QStringLiteral("Entrega à tarde"));
    EXPECT_EQ(cab->Ano(), 2024);
    EXPECT_TRUE(cab->IvaIncluido());
    EXPECT_EQ(cab->Origem(), NaoIndicado);   // never read
    ASSERT_EQ(reader.Linhas()->Count(), 2);
    auto l1 = reader.Linhas()->Item(QStringLiteral("1"));
    EXPECT_EQ(l1->Artigo(), QStringLiteral("TB002"));
    EXPECT_EQ(l1->Descricao(), QStringLiteral("Acetinado para a sala"));
    EXPECT_EQ(l1->PrecoUnitario(), cur(24.5));
    EXPECT_EQ(reader.Linhas()->Item(2)->Armazem(), QStringLiteral("A2"));

    // The ERP's commission is read, and an IvaIncluido of 1 is not true.
    db->connection()->Execute(QStringLiteral("UPDATE DOCGCCAB SET COMISSAO = 3.5, IVAINC = 1") + where(key));
    ASSERT_TRUE(reader.Ler(QStringLiteral("ORC"), number, 1, 2024));
    EXPECT_EQ(reader.Cab()->ComissaoVendedor(), cur(3.5));
    EXPECT_FALSE(reader.Cab()->IvaIncluido());

    // Held to show that a successful removal gives the record a new header object instead of
    // blanking the old one, so a caller that kept the old pointer no longer sees the record's
    // header.
    const auto oldCab = doc.Cab();
    ASSERT_TRUE(doc.Remover());
    EXPECT_EQ(headerRows(key), 0);
    EXPECT_EQ(lineRows(key), 0);
    EXPECT_NE(doc.Cab(), oldCab);
    EXPECT_EQ(doc.Cab()->NossoNumeroDocumento(), 0);
    EXPECT_EQ(doc.Cab()->TipoDocumento(), QString());
    EXPECT_EQ(doc.Linhas()->Count(), 0);
    qint32 n = 0;
    QString t;
    doc.UltimoErro(n, t);
    EXPECT_EQ(n, -1);
}

TEST_F(DocRecord, RefusalsKeepTheRecordAndTheErpError)
{
    NxDocComercial doc;
    fill(doc);
    const auto cab = doc.Cab();
    EXPECT_FALSE(doc.Ler(QStringLiteral("ORC"), 987654, 1, 2024));
    qint32 n = 0;
    QString t;
    doc.UltimoErro(n, t);
    EXPECT_EQ(n, 209);
    EXPECT_EQ(t, QStringLiteral("Documento inexistente: ORC 1/987654 de 2024"));
    // The same header object and both lines from fill are still there: a refused read neither
    // clears nor replaces the content.
    EXPECT_EQ(doc.Cab(), cab);
    EXPECT_EQ(doc.Linhas()->Count(), 2);

    // A validation refusal: the ERP's Inserir is never called.
    doc.Cab()->setTerceiro(QStringLiteral("C404"));
    // Drops the calls of the read above, so that the list below holds only what Inserir caused.
    Journal::clear();
    EXPECT_FALSE(doc.Inserir());
    EXPECT_EQ(actions(QStringLiteral("DocumentoComercial"), {QStringLiteral("Validar"), QStringLiteral("Inserir")}),
              QStringList{QStringLiteral("Validar")});
    doc.UltimoErro(n, t);
    EXPECT_EQ(n, 203);
    EXPECT_EQ(t, QStringLiteral("Cliente desconhecido: C404"));

    // A later success clears the error.
    const KeyDocumNext key = inserted();
    // This read also loads the document into doc, and the Remover below works on it.
    EXPECT_TRUE(doc.Ler(key.sTpDoc, key.lNumDoc, key.iSerie, key.iAno));
    doc.UltimoErro(n, t);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(t, QString());

    // Removing a document that is gone leaves the record as it was.
    ASSERT_TRUE(w().DocNextRemover(NaoAplicavel, const_cast<KeyDocumNext&>(key), f.lastError()));
    // The worker has just deleted the document without going through doc, which still holds its
    // key. Its own Remover therefore gets 209, the same error as reading a missing document.
    const auto before = doc.Cab();
    EXPECT_FALSE(doc.Remover());
    EXPECT_EQ(doc.Cab(), before);
    doc.UltimoErro(n, t);
    EXPECT_EQ(n, 209);
}

TEST_F(DocRecord, ErpLinesNumberedTwiceFailTheRead)
{
    // Three different articles, so that each line can be recognised after its number is changed.
    const KeyDocumNext key = inserted(QStringLiteral("ORC"), QStringLiteral("C001"),
                                      {{QStringLiteral("TB001"), 1}, {QStringLiteral("TB002"), 2}, {QStringLiteral("BS001"), 3}});
    NxDocComercial doc;
    // A line numbered -1 takes Count + 1 of the lines loaded before it (the ERP gives them by number).
    db->connection()->Execute(QStringLiteral("UPDATE DOCGCLIN SET NUMLINHA = 5") + where(key, "TPDOCUM") + " AND NUMLINHA = 1");
    db->connection()->Execute(QStringLiteral("UPDATE DOCGCLIN SET NUMLINHA = -1") + where(key, "TPDOCUM") + " AND NUMLINHA = 3");
    // The stored numbers are now -1 (BS001), 2 (TB002) and 5 (TB001), read in that order. BS001
    // comes first with no lines before it, so it becomes 0 + 1 = 1.
    ASSERT_TRUE(doc.Ler(key.sTpDoc, key.lNumDoc, key.iSerie, key.iAno));
    QList<int> numbers;
    for (const auto& l : *doc.Linhas()) numbers << l->NumeroDaLinha();
    EXPECT_EQ(numbers, (QList<int>{1, 2, 5}));
    EXPECT_EQ(doc.Linhas()->Item(QStringLiteral("1"))->Artigo(), QStringLiteral("BS001"));

    // The stored numbers become -1, 1 and 5. BS001 again takes 1, and TB002, really numbered 1,
    // then collides with it.
    db->connection()->Execute(QStringLiteral("UPDATE DOCGCLIN SET NUMLINHA = 1") + where(key, "TPDOCUM") + " AND NUMLINHA = 2");
    const auto r = TestSupport::raised([&] { doc.Ler(key.sTpDoc, key.lNumDoc, key.iSerie, key.iAno); });
    EXPECT_EQ(r.number, VBA::errKeyAlreadyAssociated);
    EXPECT_EQ(r.source, QStringLiteral("NxDocComercial::Ler"));
    qint32 n = 0;
    QString t;
    doc.UltimoErro(n, t);
    EXPECT_EQ(n, -1);                      // the error state stays cleared
    // Unlike a refusal, this failure does not keep the earlier content: of the three lines loaded
    // before, only the newly read BS001 is there.
    EXPECT_EQ(doc.Linhas()->Count(), 1);   // the lines read before the failure
    EXPECT_EQ(doc.Cab()->NossoNumeroDocumento(), key.lNumDoc);
}

TEST_F(DocRecord, NoLinesAndNoErpObject)
{
    NxDocComercial doc;
    doc.Cab()->setTipoDocumento(QStringLiteral("ORC"));
    doc.Cab()->setSerie(1);
    doc.Cab()->setTerceiro(QStringLiteral("C002"));
    Journal::clear();
    // A document without lines is accepted, and the two journal checks show that no line object
    // was used and no line added.
    EXPECT_TRUE(doc.Inserir());
    EXPECT_TRUE(Journal::calls(QStringLiteral("DocumentosGcLin")).isEmpty());
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("AdicionaLinha")), 0);

    // With both libraries unregistered no ERP object can be created. The fixture's TearDown
    // registers them again, so later tests are not affected.
    SageApiNextPlus::unregisterClasses(QStringLiteral("SAGENGCOAPI"));
    SageApiNextPlus::unregisterClasses(QStringLiteral("SageApiNextPlus"));
    const auto r = TestSupport::raised([&] { doc.Ler(QStringLiteral("ORC"), 1, 1, 2024); });
    EXPECT_EQ(r.source, QStringLiteral("NxDocComercial::Ler"));
    EXPECT_EQ(r.number, VBA::errObjectVariableNotSet);
    // The scripted services belong to this test's fixture, so the count covers the whole test: one
    // message in all.
    EXPECT_EQ(ui.msg->asked.size(), 1);
}

} // namespace
