// The work class's operations on one document against the ERP stand-in: a new document from the
// record, loading as recordsets, removal by key (saving an empty VAT regime first), the unit
// price of an article, the fully converted mark, and the client-side transaction.
#include "ErpDocFixture.h"
#include "NxDocComercial.h"
#include "Recordset.h"

using namespace VeltrixNextApi;
using SageApiNextPlus::Journal;

namespace {

// Adds nothing to ErpDocFixture; it only gives these tests a suite of their own. They work on one
// worker, w(), which also keeps the list of documents of the client-side transaction.
class DocCore : public ErpDocFixture {};

TEST_F(DocCore, NewDocumentFromTheRecord)
{
    NxDocComercialCab cab;
    cab.setTipoDocumento(QStringLiteral("ORC"));
    cab.setSerie(1);
    cab.setTerceiro(QStringLiteral("C002"));
    cab.setData(QStringLiteral("10-06-2024"));
    cab.setIvaIncluido(true);   // not copied
    cab.setOrigem(Preparacao);
    NxDocComercialLinhas lines;
    // The two lines take opposite paths. The first passes -1 for factor and VAT code and ends with
    // the ERP's 1 and 3; the second passes 2 and 1, and these are stored as given.
    auto l1 = lines.Add(QStringLiteral("A1"), QStringLiteral("TB001"), VBA::Currency::fromDouble(40), VBA::Currency::fromLong(3));
    l1->setDescricao(QStringLiteral("Branco para a fachada"));
    l1->setFactor(VBA::Currency::fromLong(-1));   // left to the ERP
    l1->setIvaLinhas(-1);
    auto l2 = lines.Add(QStringLiteral("A2"), QStringLiteral("PG001"), VBA::Currency::fromDouble(12.5), VBA::Currency::fromDouble(0.5));
    l2->setFactor(VBA::Currency::fromLong(2));
    l2->setIvaLinhas(1);
    NextError e{-1, {}};
    ASSERT_TRUE(w().DocComercialNovo(cab, lines, e)) << e.sTextoErro.toStdString();
    // DocComercialNovo returns no key, so the number is read back as the highest ORC. This holds
    // as long as no other series or year has a higher one.
    const int32_t number = VBA::CLng(scalar(QStringLiteral("SELECT MAX(NNUMDOC) FROM DOCGCCAB WHERE TPDOC = 'ORC'")));
    const KeyDocumNext key{2024, QStringLiteral("ORC"), 1, number};
    // The record asked for VAT included, yet 0 is stored, which shows that the value was not taken
    // over.
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT IVAINC FROM DOCGCCAB") + where(key))), 0);
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(key))), 3);
    auto rs = db->connection()->Execute(QStringLiteral("SELECT DESCR, FACTOR, IVA, PRUNIT, QUANT, QUANTORI, TPLINHA FROM DOCGCLIN") +
                                        where(key, "TPDOCUM") + " ORDER BY NUMLINHA");
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(VBA::CStr(rs->Fields()->Item(0)->Value()), QStringLiteral("Branco para a fachada"));
    EXPECT_EQ(VBA::CDbl(rs->Fields()->Item(1)->Value()), 1);    // the ERP's suggestion
    EXPECT_EQ(VBA::CLng(rs->Fields()->Item(2)->Value()), 3);    // the article's VAT code
    EXPECT_EQ(VBA::CDbl(rs->Fields()->Item(3)->Value()), 40);
    EXPECT_EQ(VBA::CDbl(rs->Fields()->Item(5)->Value()), 3);
    EXPECT_EQ(VBA::CLng(rs->Fields()->Item(6)->Value()), 1);
    rs->MoveNext();
    // No description was set on the second line, so the article's own name is stored.
    EXPECT_EQ(VBA::CStr(rs->Fields()->Item(0)->Value()), QStringLiteral("Pigmento amarelo óxido 1 L"));
    EXPECT_EQ(VBA::CDbl(rs->Fields()->Item(1)->Value()), 2);
    EXPECT_EQ(VBA::CLng(rs->Fields()->Item(2)->Value()), 1);
    EXPECT_EQ(VBA::CDbl(rs->Fields()->Item(4)->Value()), 0.5);

    // A refusal fills the error record.
    cab.setTerceiro(QStringLiteral("C404"));
    EXPECT_FALSE(w().DocComercialNovo(cab, lines, e));
    EXPECT_EQ(e.lUltimoErro, 203);
}

TEST_F(DocCore, LoadRunsTheTwoQueries)
{
    const KeyDocumNext key = inserted();
    ADODB::RecordsetPtr cab, lin;
    // The key passed in is empty, so what is loaded depends on the two SQL texts alone.
    KeyDocumNext unused;
    NextError e{-1, {}};
    ASSERT_TRUE(w().DocComercialCarregar(unused, QStringLiteral("SELECT * FROM DOCGCCAB") + where(key),
                                         QStringLiteral("SELECT * FROM DOCGCLIN") + where(key, "TPDOCUM"), cab, lin, e));
    EXPECT_EQ(cab->RecordCount(), 1);
    EXPECT_EQ(lin->RecordCount(), 1);
    // Success leaves the error record as it was, so the caller must judge by the return value.
    EXPECT_EQ(e.lUltimoErro, -1);
    // A query that cannot run raises and does not answer False.
    const auto r = TestSupport::raised(
        [&] { w().DocComercialCarregar(unused, QStringLiteral("SELECT * FROM NOTHING_HERE"), QString(), cab, lin, e); });
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: DocComercialCarregar"));
}

TEST_F(DocCore, RemovalSavesAnEmptyVatRegimeFirst)
{
    KeyDocumNext key = inserted();
    // The rest depends on this: only a document whose regime is empty takes the way through the
    // extra save.
    ASSERT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT RGIVA FROM DOCGCCAB") + where(key))), QString());
    // The filter for the journal; other calls on the document do not appear in the compared lists.
    const QStringList acts{QStringLiteral("Ler"), QStringLiteral("Validar"), QStringLiteral("Alterar"), QStringLiteral("Remover")};

    // The save is refused: nothing removed, the save's error.
    Journal::clear();
    // The failure is used up by the next Alterar, so the second removal below goes through with
    // the same key.
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Alterar"), 777, QStringLiteral("Gravação recusada"));
    NextError e{-1, {}};
    EXPECT_FALSE(w().DocNextRemover(NaoIndicado, key, e));
    EXPECT_EQ(actions(QStringLiteral("DocumentoComercial"), acts),
              (QStringList{QStringLiteral("Ler"), QStringLiteral("Validar"), QStringLiteral("Alterar")}));
    EXPECT_EQ(e.lUltimoErro, 777);
    EXPECT_EQ(e.sTextoErro, QStringLiteral("Gravação recusada"));
    EXPECT_EQ(headerRows(key), 1);

    Journal::clear();
    EXPECT_TRUE(w().DocNextRemover(NaoIndicado, key, e));
    EXPECT_EQ(actions(QStringLiteral("DocumentoComercial"), acts),
              (QStringList{QStringLiteral("Ler"), QStringLiteral("Validar"), QStringLiteral("Alterar"), QStringLiteral("Remover")}));
    EXPECT_EQ(headerRows(key), 0);

    // A document with a regime is removed at once; a missing one answers False, error untouched.
    KeyDocumNext other = inserted();
    // Written directly to the table, so the removal reads a regime and goes from Ler straight to
    // Remover, without validating or saving.
    db->connection()->Execute(QStringLiteral("UPDATE DOCGCCAB SET RGIVA = '2'") + where(other));
    Journal::clear();
    EXPECT_TRUE(w().DocNextRemover(NaoIndicado, other, e));
    EXPECT_EQ(actions(QStringLiteral("DocumentoComercial"), acts), (QStringList{QStringLiteral("Ler"), QStringLiteral("Remover")}));
    // This document was removed just above. The preset text and number show that a missing
    // document is reported by the False alone.
    NextError untouched{-1, QStringLiteral("antes")};
    EXPECT_FALSE(w().DocNextRemover(NaoIndicado, other, untouched));
    EXPECT_EQ(untouched.lUltimoErro, -1);
    EXPECT_EQ(untouched.sTextoErro, QStringLiteral("antes"));
}

TEST_F(DocCore, UnitPriceOfAnArticle)
{
    KeyDocumNext key = inserted(QStringLiteral("GR"), QStringLiteral("C001"), {{QStringLiteral("TB002"), 2}, {QStringLiteral("BS001"), 4}});
    // Reads the table at each call, so it shows what was saved and not what the worker holds.
    auto price = [&](int line) {
        return VBA::CDbl(scalar(QStringLiteral("SELECT PRUNIT FROM DOCGCLIN") + where(key, "TPDOCUM") +
                                QStringLiteral(" AND NUMLINHA = %1").arg(line)));
    };
    NextError e{-1, {}};
    bool guia = false;
    // An article on no line: saved unchanged, True.
    EXPECT_TRUE(w().DocNextAlteraPrcUnit(NaoIndicado, guia, key, QStringLiteral("VR001"), VBA::Currency::fromDouble(3), e));
    EXPECT_EQ(price(1), 10);
    EXPECT_EQ(price(2), 10);
    // Only the line of BS001 changes; the state passed as first argument is stored as the
    // document's origin in the same save.
    EXPECT_TRUE(w().DocNextAlteraPrcUnit(Finalizado, guia, key, QStringLiteral("BS001"), VBA::Currency::fromDouble(7.25), e));
    EXPECT_EQ(price(1), 10);
    EXPECT_EQ(price(2), 7.25);
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(key))), 2);

    // A delivery note keeps its prices and gets the movement values of the article's lines.
    guia = true;
    // Kept to compare afterwards, since the movement value of the line not concerned must stay as
    // it is.
    const double line2Before =
        VBA::CDbl(scalar(QStringLiteral("SELECT VALMOV FROM DOCGCLIN") + where(key, "TPDOCUM") + " AND NUMLINHA = 2"));
    EXPECT_TRUE(w().DocNextAlteraPrcUnit(NaoIndicado, guia, key, QStringLiteral("TB002"), VBA::Currency::fromDouble(1.5), e));
    EXPECT_EQ(price(1), 10);
    // Price times quantity: 1.5 x 2 = 3, for the movement value and the stock value alike, while
    // PRUNIT stays at 10.
    EXPECT_EQ(VBA::CDbl(scalar(QStringLiteral("SELECT VALMOV FROM DOCGCLIN") + where(key, "TPDOCUM") + " AND NUMLINHA = 1")), 3);
    EXPECT_EQ(VBA::CDbl(scalar(QStringLiteral("SELECT VALSTK FROM DOCGCLIN") + where(key, "TPDOCUM") + " AND NUMLINHA = 1")), 3);
    EXPECT_EQ(VBA::CDbl(scalar(QStringLiteral("SELECT VALMOV FROM DOCGCLIN") + where(key, "TPDOCUM") + " AND NUMLINHA = 2")), line2Before);

    KeyDocumNext missing{2024, QStringLiteral("GR"), 1, 999999};
    guia = false;
    EXPECT_FALSE(w().DocNextAlteraPrcUnit(NaoIndicado, guia, missing, QStringLiteral("TB002"), VBA::Currency(), e));
    EXPECT_EQ(e.lUltimoErro, 209);
    // Done last, because from here on the worker has no open database. With guia true the error
    // comes from DocNextAltPCMArtigo, the method that writes the movement values.
    w().setDataAccess(VBA::Variant::fromObject(std::make_shared<VeltrixDataAccess::CDataAccess>()));   // not open
    guia = true;
    const auto r = TestSupport::raised(
        [&] { w().DocNextAlteraPrcUnit(NaoIndicado, guia, key, QStringLiteral("TB002"), VBA::Currency::fromLong(1), e); });
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: DocNextAltPCMArtigo"));
}

TEST_F(DocCore, FullyConvertedMark)
{
    KeyDocumNext key = inserted(QStringLiteral("ECL"), QStringLiteral("C001"), {{QStringLiteral("TB002"), 2}, {QStringLiteral("BS001"), 4}});
    NextError e{-1, {}};
    ASSERT_TRUE(w().SetTotalmenteConvertido(NaoIndicado, key, e)) << e.sTextoErro.toStdString();
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT CONVERTIDO FROM DOCGCCAB") + where(key))), -1);
    // The absolute values keep a positive and a negative quantity from cancelling out, so a sum of
    // 0 means that every line is at 0. The lines themselves stay.
    EXPECT_EQ(VBA::CDbl(scalar(QStringLiteral("SELECT SUM(ABS(QUANT)) FROM DOCGCLIN") + where(key, "TPDOCUM"))), 0);
    EXPECT_EQ(lineRows(key), 2);

    // A document without lines has no quantities to clear and is still marked.
    KeyDocumNext bare = inserted(QStringLiteral("ECL"), QStringLiteral("C001"), {});
    EXPECT_TRUE(w().SetTotalmenteConvertido(NaoIndicado, bare, e));
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT CONVERTIDO FROM DOCGCCAB") + where(bare))), -1);

    KeyDocumNext missing{2024, QStringLiteral("ECL"), 1, 999999};
    EXPECT_FALSE(w().SetTotalmenteConvertido(NaoIndicado, missing, e));
    EXPECT_EQ(e.lUltimoErro, 209);
    EXPECT_EQ(e.sTextoErro, QStringLiteral("Documento inexistente: ECL 1/999999 de 2024"));
}

TEST_F(DocCore, CancelRemovesTheRecordedDocumentsOldestFirst)
{
    w().TransaccaoCancelar();   // nothing open: nothing happens
    EXPECT_FALSE(w().TransaccaoCancelarRecusa());
    // Inserted before the transaction begins, so it is not recorded and must survive the cancel.
    const KeyDocumNext outside = inserted();

    w().TransaccaoIniciar();
    const KeyDocumNext forgotten = inserted();
    w().TransaccaoIniciar();   // restarted: the one before is forgotten, not removed
    const KeyDocumNext a = inserted(), b = inserted(), c = inserted();
    // Three and not four: the second start began a new list without the document recorded before
    // it.
    ASSERT_EQ(w().pendentes()->Count(), 3);
    Journal::clear();
    w().TransaccaoCancelar();
    QList<int> removed;
    // The removal of each document begins by reading it, so the numbers passed to Ler show the
    // order in which the list is worked through.
    for (const auto& j : Journal::calls(QStringLiteral("DocumentoComercial"), QStringLiteral("Ler"))) removed << j.args.value(1).toInt();
    EXPECT_EQ(removed, (QList<int>{a.lNumDoc, b.lNumDoc, c.lNumDoc}));
    for (const auto& k : {a, b, c}) EXPECT_EQ(headerRows(k), 0);
    EXPECT_EQ(headerRows(forgotten), 1);
    EXPECT_EQ(headerRows(outside), 1);
    // A cancel that reaches the end drops the list, so a second one would find nothing to remove.
    EXPECT_FALSE(w().pendentes());
    EXPECT_FALSE(w().TransaccaoCancelarRecusa());

    // After Terminar a cancel removes nothing.
    w().TransaccaoIniciar();
    const KeyDocumNext kept = inserted();
    w().TransaccaoTerminar();
    w().TransaccaoCancelar();
    EXPECT_EQ(headerRows(kept), 1);
}

TEST_F(DocCore, CancelKeepsTheFirstRefusalAndGoesOn)
{
    w().TransaccaoIniciar();
    const KeyDocumNext a = inserted(), b = inserted(), c = inserted();
    // A copy, because the key is passed by non-const reference and a is still needed for the
    // message below.
    KeyDocumNext gone = a;
    NextError e;
    ASSERT_TRUE(w().DocNextRemover(NaoAplicavel, gone, e));   // removed behind the list's back
    // This hits the removal of b: a is already gone and fails at the read, so it never gets as far
    // as Remover. The later 612 must not replace the 209 of a.
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Remover"), 612, QStringLiteral("Documento bloqueado"));
    w().TransaccaoCancelar();
    ASSERT_TRUE(w().TransaccaoCancelarRecusa());
    EXPECT_EQ(w().TransaccaoCancelarRecusa()->lUltimoErro, 209);   // the first: the read of the document gone
    EXPECT_EQ(w().TransaccaoCancelarRecusa()->sTextoErro,
              QStringLiteral("Documento inexistente: ORC 1/%1 de 2024").arg(a.lNumDoc));
    EXPECT_EQ(headerRows(b), 1);   // refused, stays
    EXPECT_EQ(headerRows(c), 0);   // the walk went on
    EXPECT_FALSE(w().pendentes());

    // An error stops the walk and keeps the list.
    w().TransaccaoIniciar();
    const KeyDocumNext d = inserted(), g = inserted();
    // The last argument makes the call raise where it would otherwise answer with a refusal.
    // Unlike a refusal, this ends the cancel at d, and both documents stay in the table and in the
    // list.
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Ler"), 5, QStringLiteral("Falha"), true);
    const auto r = TestSupport::raised([&] { w().TransaccaoCancelar(); });
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: DocNextRemover"));
    ASSERT_TRUE(w().pendentes());
    EXPECT_EQ(w().pendentes()->Count(), 2);
    EXPECT_EQ(headerRows(d), 1);
    EXPECT_EQ(headerRows(g), 1);
    // Drops the two documents still listed without removing them, so no transaction is left open.
    w().TransaccaoTerminar();
}

} // namespace
