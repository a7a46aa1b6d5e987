// Documents from values and arrays against the ERP stand-in: each member of the generic and
// multi-warehouse families, number requests, the one-shot line flags, note lines, lots on the
// warehouse of their line, discounts, transport data, and the failure logs against golden files.
#include "ErpDocFixture.h"
#include "ErpSession.h"
#include "LogErrosApi.h"
#include "Locale.h"
#include "Recordset.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>

using namespace VeltrixNextApi;
using SageApiNextPlus::Journal;
namespace {

using Texts = VBA::BoundedArray<QString>;
using Numbers = VBA::BoundedArray<double>;

// The two lines of most documents here.
struct TwoLines {
    // TB002 and BS001 also have descriptions in the ERP, such as "Tinta acetinada branca 5 L" for
    // TB002. The names here differ from those, so the DESCR of a stored line shows which source
    // was used.
    Texts art = linesOfTexts({QStringLiteral("TB002"), QStringLiteral("BS001")});
    Texts nome = linesOfTexts({QStringLiteral("Acetinado da sala"), QStringLiteral("Base do quarto")});
    Numbers quant = linesOfNumbers({2, 3});
    // The 20 for TB002 differs from the ERP's own 24.5, so PRUNIT shows whether the caller's price
    // or the ERP's was taken.
    Numbers preco = linesOfNumbers({20, 15.5});
    // An empty note adds no line to the document, so with these notes the stored line numbers
    // match the positions in the arrays.
    Texts notas = linesOfTexts({QString(), QString()});
};

// Inheriting from TwoLines lets the tests name art, nome, quant, preco and notas directly.
// GoogleTest builds a new object for each test, so a change to one of the arrays would not reach
// the next test.
class DocGen : public ErpDocLogFixture, protected TwoLines {
protected:
    // The column name goes into the SQL as it stands, so pass only literals. The value is read
    // back as text, which lets dates be compared in the dd-mm-yyyy form the tests pass in.
    QString header(const KeyDocumNext& k, const char* column)
    {
        return VBA::CStr(scalar(QStringLiteral("SELECT %1 FROM DOCGCCAB").arg(QLatin1String(column)) + where(k)));
    }
    // (ARTIGO, ARMAZEM, TPLINHA, DESCR) of each line in number order, as "ART/ARM/type/descr".
    QStringList lines(const KeyDocumNext& k)
    {
        // A note line has neither article nor warehouse, so it reads as "//1/Entregar com a base":
        // two empty parts, the line type and the text.
        QStringList out;
        // The type column is TPDOCUM in the line table but TPDOC in the header table, hence the
        // second argument of where. ID settles the order should two lines carry the same number.
        auto rs = db->connection()->Execute(QStringLiteral("SELECT ARTIGO, ARMAZEM, TPLINHA, DESCR FROM DOCGCLIN") +
                                            where(k, "TPDOCUM") + " ORDER BY NUMLINHA, ID");
        for (; !rs->EOF_(); rs->MoveNext())
            out << QStringLiteral("%1/%2/%3/%4")
                       .arg(VBA::CStr(rs->Fields()->Item(0)->Value()), VBA::CStr(rs->Fields()->Item(1)->Value()))
                       .arg(VBA::CLng(rs->Fields()->Item(2)->Value()))
                       .arg(VBA::CStr(rs->Fields()->Item(3)->Value()));
        return out;
    }
    // The line is the stored NUMLINHA, not the position in the caller's arrays. A note line takes
    // a number too, so an article that follows one note is found one further on. The added AND
    // relies on where having already opened the condition.
    double lineValue(const KeyDocumNext& k, int line, const char* column)
    {
        return VBA::CDbl(scalar(QStringLiteral("SELECT %1 FROM DOCGCLIN").arg(QLatin1String(column)) + where(k, "TPDOCUM") +
                                QStringLiteral(" AND NUMLINHA = %1").arg(line)));
    }

    // Being a member, the locale is in force from the construction of the test object to its
    // destruction, so the whole test body converts dates and numbers under the Portuguese profile.
    VBA::ScopedLocale pt{VBA::LocaleProfile::portuguese()};
};

const QRegularExpression kSeconds(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$"));
// Both patterns are anchored, so they exclude each other: "10:30" matches only this one and
// "10:30:15" only kSeconds. That is how the tests tell members that store the time with seconds
// from those that store it without.
const QRegularExpression kMinutes(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));

// Each table entry calls one member through a lambda, and the loop then makes the same header
// checks on the key it returned. A further member can be covered by adding an entry with its
// expected type, ORIGEM and, if wanted, lines.
TEST_F(DocGen, EachGenericVariant)
{
    // Lines count from 1, so slot 0 is left unset. The types 3 and 5 belong to TB002 and BS001 and
    // must come back in those lines.
    VBA::BoundedArray<int16_t> tipos(0, 2);
    tipos[1] = 3;
    tipos[2] = 5;
    // The note belongs to the second article and is stored before it, so the expected order is
    // TB002, note, BS001. The note line has type 1 and not the 5 of its article.
    const Texts withNote = linesOfTexts({QString(), QStringLiteral("Entregar com a base")});
    struct Case {
        const char* name;
        std::function<bool(KeyDocumNext&, NextError&)> run;
        QString tipo;
        // Where the caller's origin is kept, Preparacao is stored as 3 and NaoIndicado as 0. The
        // Auto member stores 2 although it too is passed Preparacao.
        int origem;
        // An empty list means that the lines of this case are not compared, not that the document
        // should have none.
        QStringList lines;
    } cases[] = {
        {"generic", [&](KeyDocumNext& k, NextError& e) {
             return w().DocGenInserir(Preparacao, tpDefault, QStringLiteral("FA"), QStringLiteral("LOG"), 1, QStringLiteral("C001"),
                                      QStringLiteral("P-7"), QStringLiteral("V/123"), QStringLiteral("03-04-2024"),
                                      QStringLiteral("Obs."), QStringLiteral("A1"), false, QStringLiteral("V09"), art, nome, quant,
                                      preco, notas, k, e);
         }, QStringLiteral("FA"), 3,
         {QStringLiteral("TB002/A1/1/Tinta acetinada branca 5 L"), QStringLiteral("BS001/A1/1/Base incolor para afinação 4 L")}},
        {"external invoice number that does not convert", [&](KeyDocumNext& k, NextError& e) {
             // "A-12" is no number, and the insert must still succeed.
             return w().DocGenInserirAuto(Preparacao, tpDefault, QStringLiteral("FA"), QStringLiteral("LOG"), 1, QStringLiteral("C001"),
                                          {}, {}, QStringLiteral("03-04-2024"), {}, QStringLiteral("A1"), false, {}, art, nome,
                                          quant, preco, notas, QStringLiteral("SX"), QStringLiteral("A-12"), k, e);
         }, QStringLiteral("FA"), 2, {}},
        {"credit note", [&](KeyDocumNext& k, NextError& e) {
             return w().DocNotaCreditoInserir(Preparacao, QStringLiteral("FA 1/7"), QStringLiteral("Devolução"), tpDefault,
                                              QStringLiteral("NC"), QStringLiteral("LOG"), 1, QStringLiteral("C002"), {}, {},
                                              QStringLiteral("03-04-2024"), {}, QStringLiteral("A1"), true, {}, art, nome,
                                              quant, preco, notas, k, e);
         }, QStringLiteral("NC"), 3, {}},
        {"line types, the note line keeping 1", [&](KeyDocumNext& k, NextError& e) {
             return w().DocGenInserirTipoLinha(NaoIndicado, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C001"), {},
                                               {}, QStringLiteral("03-04-2024"), {}, QStringLiteral("A1"), false, {}, art,
                                               nome, quant, preco, withNote, tipos, k, e);
         }, QStringLiteral("ORC"), 0,
         {QStringLiteral("TB002/A1/3/Tinta acetinada branca 5 L"), QStringLiteral("//1/Entregar com a base"),
          QStringLiteral("BS001/A1/5/Base incolor para afinação 4 L")}},
    };
    for (auto& c : cases) {
        KeyDocumNext key;
        NextError e{-1, {}};
        // A failed insert ends the whole test here, because the checks below need the key that the
        // member filled in.
        ASSERT_TRUE(c.run(key, e)) << c.name << ": " << e.sTextoErro.toStdString();
        EXPECT_EQ(key.sTpDoc, c.tipo) << c.name;
        // The key starts out empty, so the year can only come from the document date, 03-04-2024.
        EXPECT_EQ(key.iAno, 2024) << c.name;
        EXPECT_EQ(headerRows(key), 1) << c.name;
        EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(key))), c.origem) << c.name;
        // No due date or loading date is passed to these members, so both must have been filled
        // from the document date.
        EXPECT_EQ(header(key, "DATAVENC"), QStringLiteral("03-04-2024")) << c.name;
        EXPECT_EQ(header(key, "DTCARGA"), QStringLiteral("03-04-2024")) << c.name;
        EXPECT_TRUE(kSeconds.match(header(key, "HORA")).hasMatch()) << c.name;
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(lines(key), c.lines) << c.name;
        }
    }
    KeyDocumNext k;
    NextError e;
    // An external number made of digits becomes the document's own number: "1234" gives lNumDoc
    // 1234, and the text is also kept in MANEXTNUM.
    ASSERT_TRUE(w().DocGenInserirAuto(NaoIndicado, tpDefault, QStringLiteral("FA"), {}, 2, QStringLiteral("C001"), {}, {},
                                      QStringLiteral("03-04-2024"), {}, QStringLiteral("A1"), false, {}, art, nome, quant, preco,
                                      notas, QStringLiteral("SX"), QStringLiteral("1234"), k, e));
    EXPECT_EQ(k.lNumDoc, 1234);
    EXPECT_EQ(header(k, "MANEXTSER"), QStringLiteral("SX"));
    EXPECT_EQ(header(k, "MANEXTNUM"), QStringLiteral("1234"));
    // Reference and reason of the credit note, the seller only when given.
    const int32_t nc = VBA::CLng(scalar(QStringLiteral("SELECT MAX(NNUMDOC) FROM DOCGCCAB WHERE TPDOC = 'NC'")));
    // The keys of the table cases ended with the loop, so this one is put together again: year,
    // type, series and the highest NC number. It holds only while the credit note of this test is
    // the one with that number.
    const KeyDocumNext ncKey{2024, QStringLiteral("NC"), 1, nc};
    EXPECT_EQ(header(ncKey, "REFERENCIA"), QStringLiteral("FA 1/7"));
    EXPECT_EQ(header(ncKey, "MOTIVO"), QStringLiteral("Devolução"));
    // The credit note is the one case that passes true after the warehouse. The flag is stored the
    // VBA way, where True is -1.
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT IVAINC FROM DOCGCCAB") + where(ncKey))), -1);
}

// Three inserts in a row show how long the flags last: the first uses them, the second must run as
// if they had never been set, and the third has no lines at all.
TEST_F(DocGen, NumberRequestFlagsAndNotes)
{
    // A negative year in the key asks for a given number: -2024 with 57 must come back as year
    // 2024, number 57. The type and series left blank here are taken from the arguments of the
    // call.
    KeyDocumNext key{-2024, QString(), 0, 57};
    NextError e{-1, {}};
    // The flags hold for one successful insert, so a caller has to set them again before each
    // document that needs them.
    w().setUsaPrecoUnitario(true);
    w().setUsaDescricao(true);
    w().setUsaDescontoLinha(true);
    const Texts withNote = linesOfTexts({QStringLiteral("Nota da primeira"), QString()});
    ASSERT_TRUE(w().DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C003"), {}, {},
                                  QStringLiteral("04-04-2024"), {}, QStringLiteral("A1"), false, {}, art, nome, quant, preco,
                                  withNote, key, e))
        << e.sTextoErro.toStdString();
    EXPECT_EQ(key.lNumDoc, 57);
    EXPECT_EQ(key.iAno, 2024);
    EXPECT_EQ(lines(key), (QStringList{QStringLiteral("//1/Nota da primeira"), QStringLiteral("TB002/A1/1/Acetinado da sala"),
                                       QStringLiteral("BS001/A1/1/Base do quarto")}));
    EXPECT_EQ(lineValue(key, 2, "PRUNIT"), 20);
    EXPECT_EQ(lineValue(key, 2, "PRUNITI"), 20);
    EXPECT_EQ(lineValue(key, 2, "QUANTORI"), 2);
    EXPECT_EQ(lineValue(key, 2, "TXDESC"), 0);   // no discount in this family
    // A successful insert clears the line discount flag as well, even though this member made no
    // use of it.
    EXPECT_FALSE(w().UsaPrecoUnitario() || w().UsaDescricao() || w().UsaDescontoLinha() || w().UsaDescontoLinhaComposto());

    // The next document runs with the flags off: the ERP's values, and sNome and dPrUnit unread.
    KeyDocumNext next;
    // Empty arrays stand in for names and prices. The short quantity array in
    // FailureLogsAndRaisedErrors shows that reading past the end raises an error, so a successful
    // insert means that neither array was read.
    const Texts noNames;
    const Numbers noPrices;
    ASSERT_TRUE(w().DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C003"), {}, {},
                                  QStringLiteral("04-04-2024"), {}, QStringLiteral("A1"), false, {}, art, noNames, quant, noPrices,
                                  notas, next, e));
    EXPECT_EQ(lines(next).first(), QStringLiteral("TB002/A1/1/Tinta acetinada branca 5 L"));
    EXPECT_EQ(lineValue(next, 1, "PRUNIT"), 24.5);

    // A header alone goes to the ERP as it is.
    const Texts none;
    // With empty article arrays there is nothing to loop over, so the document ends up with one
    // header row and no line rows.
    KeyDocumNext bare;
    ASSERT_TRUE(w().DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C001"), {}, {},
                                  QStringLiteral("04-04-2024"), {}, QStringLiteral("A1"), false, {}, none, none, Numbers(),
                                  Numbers(), none, bare, e));
    EXPECT_EQ(lineRows(bare), 0);
    EXPECT_EQ(headerRows(bare), 1);
}

// The first insert uses simple discounts, the second composite ones and the third none. The first
// two pass both discount arrays, so only the flags decide which one reaches the lines.
TEST_F(DocGen, MultiWarehouseLinesLotsAndDiscounts)
{
    // The two lines use different warehouses, so the lot movement can show that it follows its own
    // line (A2) and not the first one (A1).
    const Texts arms = linesOfTexts({QStringLiteral("A1"), QStringLiteral("A2")});
    const Texts arts = linesOfTexts({QStringLiteral("TB002"), QStringLiteral("PG001")});
    const Texts withNote = linesOfTexts({QString(), QStringLiteral("Pigmento à parte")});
    const Numbers desc = linesOfNumbers({10, 5});
    const Texts descComp = linesOfTexts({QStringLiteral("10+5"), QStringLiteral("3")});
    auto lots = std::make_shared<cDocLotes>();
    auto l2 = std::make_shared<colLotes>();
    // The lot covers 1.5 of the 3 units on the line. The movement must carry the lot's quantity,
    // not the line's.
    l2->Add(QStringLiteral("PG001"), 1.5, QStringLiteral("L2401"), QStringLiteral("VL-9"));
    lots->SetLotesDaLinha(2, l2);
    w().setUsaDescontoLinha(true);
    KeyDocumNext key;
    NextError e{-1, {}};
    // The journal keeps earlier calls, so it is emptied to make the counts below cover this insert
    // alone.
    Journal::clear();
    ASSERT_TRUE(w().DocGenInserirMultiArm(NaoIndicado, tpDefault, QStringLiteral("FA"), QStringLiteral("LOG"), 1,
                                          QStringLiteral("C001"), {}, {}, 0, QStringLiteral("05-04-2024"), {}, false,
                                          QStringLiteral("2"), {}, arts, nome, quant, preco, withNote, arms, desc, descComp, lots,
                                          key, e))
        << e.sTextoErro.toStdString();
    EXPECT_EQ(lines(key), (QStringList{QStringLiteral("TB002/A1/1/Tinta acetinada branca 5 L"), QStringLiteral("//1/Pigmento à parte"),
                                       QStringLiteral("PG001/A2/1/Pigmento amarelo óxido 1 L")}));
    EXPECT_EQ(lineValue(key, 1, "TXDESC"), 10);
    EXPECT_EQ(lineValue(key, 3, "TXDESC"), 5);
    // Only the simple discount flag was set, so the composite text "10+5" that was passed as well
    // must not show up.
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT DESCONTO FROM DOCGCLIN") + where(key, "TPDOCUM") + " AND NUMLINHA = 1")), QString());
    EXPECT_EQ(header(key, "RGIVA"), QStringLiteral("2"));
    EXPECT_TRUE(kMinutes.match(header(key, "HORA")).hasMatch());
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoCab"), QStringLiteral("DescontoCabecalho")), 1);   // 0 is written too
    auto rs = db->connection()->Execute(QStringLiteral("SELECT CODLOT, ARMAZEM, QUANT, VOSSLOTE FROM LOTEMOVS") + where(key, "TPDOCUM"));
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(VBA::CStr(rs->Fields()->Item(0)->Value()), QStringLiteral("L2401"));
    EXPECT_EQ(VBA::CStr(rs->Fields()->Item(1)->Value()), QStringLiteral("A2"));
    EXPECT_EQ(VBA::CDbl(rs->Fields()->Item(2)->Value()), 1.5);
    const auto lotCalls = Journal::calls(QStringLiteral("LotesLinha"), QStringLiteral("NumeroLinhaDocComercial"));
    ASSERT_EQ(lotCalls.size(), 1);
    // The ERP is given the position in the arrays, 2, and not the stored line number, 3.
    EXPECT_EQ(lotCalls[0].args.value(0), QStringLiteral("2"));

    // The composite discount alone, for one document; then neither.
    w().setUsaDescontoLinhaComposto(true);
    KeyDocumNext second;
    // The first insert cleared the simple discount flag, so only the composite one is on. "10+5"
    // goes to DESCONTO and TXDESC stays 0. A null lot collection is accepted here, and the header
    // discount of 2.5 must reach DESCCAB.
    ASSERT_TRUE(w().DocGenInserirMultiArm(NaoIndicado, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C001"), {}, {}, 2.5,
                                          QStringLiteral("05-04-2024"), {}, false, {}, {}, arts, nome, quant, preco, notas, arms,
                                          desc, descComp, nullptr, second, e));
    EXPECT_EQ(lineValue(second, 1, "TXDESC"), 0);
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT DESCONTO FROM DOCGCLIN") + where(second, "TPDOCUM") + " AND NUMLINHA = 1")),
              QStringLiteral("10+5"));
    EXPECT_EQ(header(second, "RGIVA"), QString());
    EXPECT_EQ(VBA::CDbl(scalar(QStringLiteral("SELECT DESCCAB FROM DOCGCCAB") + where(second))), 2.5);
    KeyDocumNext third;
    // With neither flag on, the discount arrays may be empty, and a lot collection without entries
    // is as acceptable as a null one.
    ASSERT_TRUE(w().DocGenInserirMultiArm(NaoIndicado, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C001"), {}, {}, 0,
                                          QStringLiteral("05-04-2024"), {}, false, {}, {}, arts, nome, quant, preco, notas, arms,
                                          Numbers(), Texts(), std::make_shared<cDocLotes>(), third, e));
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT DESCONTO FROM DOCGCLIN") + where(third, "TPDOCUM") + " AND NUMLINHA = 1")), QString());
}

TEST_F(DocGen, TransportCreditAndAutoMultiWarehouseMembers)
{
    const Texts arms = linesOfTexts({QStringLiteral("A1"), QStringLiteral("A1")});
    KeyDocumNext gt;
    NextError e{-1, {}};
    Journal::clear();
    // The loading date and time are left empty, so the document date and the current time in hours
    // and minutes must take their place. The second transport document passes both and must keep
    // them.
    ASSERT_TRUE(w().DocGTInserirMultiArm(NaoIndicado, tpDefault, QStringLiteral("GR"), {}, 1, QStringLiteral("C001"), {}, {}, 0,
                                         QStringLiteral("06-04-2024"), {}, false, {}, {}, art, nome, quant, preco, notas, arms,
                                         Numbers(), Texts(), nullptr, {}, {}, QStringLiteral("Rua Nova, 1"), QStringLiteral("Braga"),
                                         {}, QStringLiteral("PT"), QStringLiteral("07-04-2024"), QStringLiteral("10:30"),
                                         QStringLiteral("Armazém"), {}, QStringLiteral("12-AB-34"), gt, e))
        << e.sTextoErro.toStdString();
    EXPECT_EQ(header(gt, "DTCARGA"), QStringLiteral("06-04-2024"));
    EXPECT_TRUE(kMinutes.match(header(gt, "HORA")).hasMatch());
    EXPECT_EQ(header(gt, "MORADADSG"), QStringLiteral("Rua Nova, 1"));
    EXPECT_EQ(header(gt, "DATADES"), QStringLiteral("07-04-2024"));
    EXPECT_EQ(header(gt, "MATRICUL"), QStringLiteral("12-AB-34"));
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoCab"), QStringLiteral("CodigoPostalDescarga")), 1);   // empty, still written
    // Unlike the postal code, an empty ATDocCodeID is not handed to the ERP at all. The next
    // document passes "AT-99" and finds it in ATDOCID.
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoCab"), QStringLiteral("ATDocCodeID")), 0);

    KeyDocumNext gt2;
    ASSERT_TRUE(w().DocGTInserirMultiArm(NaoIndicado, tpDefault, QStringLiteral("GR"), {}, 1, QStringLiteral("C001"), {}, {}, 0,
                                         QStringLiteral("06-04-2024"), {}, false, {}, {}, art, nome, quant, preco, notas, arms,
                                         Numbers(), Texts(), nullptr, QStringLiteral("08-04-2024"), QStringLiteral("07:15"), {}, {},
                                         {}, {}, {}, {}, {}, QStringLiteral("AT-99"), {}, gt2, e));
    EXPECT_EQ(header(gt2, "DTCARGA"), QStringLiteral("08-04-2024"));
    EXPECT_EQ(header(gt2, "HORA"), QStringLiteral("07:15"));
    EXPECT_EQ(header(gt2, "ATDOCID"), QStringLiteral("AT-99"));

    KeyDocumNext nc;
    ASSERT_TRUE(w().DocNotaCreditoInserirMultiArm(Preparacao, QStringLiteral("FA 1/9"), QStringLiteral("Avaria"), tpDefault,
                                                  QStringLiteral("NC"), {}, 1, QStringLiteral("C001"), {}, {}, 1,
                                                  QStringLiteral("06-04-2024"), {}, false, {}, {}, art, nome, quant, preco, notas,
                                                  arms, Numbers(), Texts(), nullptr, nc, e));
    // This member stores the time with seconds, unlike DocGTInserirMultiArm and
    // DocGenInserirMultiArm, which stop at the minutes.
    EXPECT_TRUE(kSeconds.match(header(nc, "HORA")).hasMatch());
    EXPECT_EQ(header(nc, "MOTIVO"), QStringLiteral("Avaria"));
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(nc))), 3);

    // The credit note's external number is not its own, and its origin is the caller's.
    KeyDocumNext ncAuto;
    ASSERT_TRUE(w().DocNotaCreditoInserirMultiArmAuto(Preparacao, {}, {}, tpDefault, QStringLiteral("NC"), {}, 1,
                                                      QStringLiteral("C001"), {}, {}, 0, QStringLiteral("06-04-2024"), {}, false,
                                                      {}, {}, art, nome, quant, preco, notas, arms, Numbers(), Texts(), nullptr,
                                                      QStringLiteral("M"), QStringLiteral("4321"), ncAuto, e));
    // "4321" consists of digits and would be a number request in the generic Auto member. Here it
    // is only recorded in MANEXTNUM.
    EXPECT_NE(ncAuto.lNumDoc, 4321);
    EXPECT_EQ(header(ncAuto, "MANEXTNUM"), QStringLiteral("4321"));
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(ncAuto))), 3);

    // The multi-warehouse Auto: letters leave the number to the ERP, digits ask for it; Finalizado.
    for (const QString& invoice : {QStringLiteral("A-12"), QString(), QStringLiteral("4322")}) {
        KeyDocumNext k;
        ASSERT_TRUE(w().DocGenInserirMultiArmAuto(Preparacao, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C001"), {}, {},
                                                  0, QStringLiteral("06-04-2024"), {}, false, {}, {}, art, nome, quant, preco,
                                                  notas, arms, Numbers(), Texts(), nullptr, QStringLiteral("M"), invoice, k, e))
            << invoice.toStdString();
        if (invoice == u"4322") {
            EXPECT_EQ(k.lNumDoc, 4322);
        } else {
            EXPECT_NE(k.lNumDoc, 4322);
        }
        // ORIGEM is 2 in each round although Preparacao is passed. The credit note above was given
        // the same origin and stored 3.
        EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(k))), 2);
    }
    // A negative year overrides the external number.
    KeyDocumNext asked{-2024, QString(), 0, 4400};
    ASSERT_TRUE(w().DocGenInserirMultiArmAuto(NaoIndicado, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C001"), {}, {}, 0,
                                              QStringLiteral("06-04-2024"), {}, false, {}, {}, art, nome, quant, preco, notas, arms,
                                              Numbers(), Texts(), nullptr, {}, QStringLiteral("4401"), asked, e));
    EXPECT_EQ(asked.lNumDoc, 4400);
}

TEST_F(DocGen, OverlongTextsAreRefusedWithANumberAndWriteNothing)
{
    f.UsaLogQuarnel(true);
    // The count at the end of the test reads the whole log, so text left from earlier must go
    // first.
    QFile::remove(logFile());
    const long before = VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB")));
    struct Case {
        const char* name;
        QString processo;
        Texts notas;
        QString message;
    } cases[] = {
        {"process", QString(300, u'P'), linesOfTexts({QString(), QString()}),
         QStringLiteral("Texto demasiado longo: Processo (300 caracteres, máximo 40)")},
        {"line note", QStringLiteral("P-1"), linesOfTexts({QString(), QString(1000, u'n')}),
         QStringLiteral("Texto demasiado longo: Descricao (1000 caracteres, máximo 255) (linha 2)")},
    };
    for (auto& c : cases) {
        KeyDocumNext key;
        NextError e{-1, {}};
        // With this flag on, the line descriptions come from the names argument. The call passes
        // the same array as names and as notes, so the long text is present in both.
        w().setUsaDescricao(true);
        EXPECT_FALSE(w().DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("FA"), {}, 1, QStringLiteral("C001"), c.processo,
                                       QStringLiteral("V/1"), QStringLiteral("03-04-2024"), QStringLiteral("Obs"), QStringLiteral("A1"),
                                       false, {}, art, c.notas, quant, preco, c.notas, key, e))
            << c.name;
        EXPECT_EQ(e.lUltimoErro, 212) << c.name;
        EXPECT_EQ(e.sTextoErro, c.message) << c.name;
    }
    // An unchanged header count shows that the refusal left no header behind, in the line case as
    // well, where the process and the other header texts were acceptable.
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB"))), before);
    EXPECT_EQ(fileBytes(logFile()).count("Texto demasiado longo: "), 2);
}

TEST_F(DocGen, TwoProcessesNumberOneSeriesWithoutGapOrRepeat)
{
    // Each process has its own session; none is inherited.
    ASSERT_TRUE(f.ApiTermina());
    db->endSession();
    constexpr int perProcess = 15;
    // The other tests in this file use dates in 2024. A year of its own lets the counts and the
    // deletes below pick out just the invoices of the two processes.
    const QString date = QStringLiteral("03-04-2031");
    // The child test reads these same variable names, so a change to one has to be made in both
    // places.
    const QStringList process = {QStringLiteral("VELTRIX_DOCGEN_CONNECTION=") + db->connectionString(),
                                 QStringLiteral("VELTRIX_DOCGEN_INI=") + db->iniFolder(),
                                 QStringLiteral("VELTRIX_DOCGEN_LOG=") + db->logFolder(),
                                 QStringLiteral("VELTRIX_DOCGEN_COMPANY=") + db->company(),
                                 QStringLiteral("VELTRIX_DOCGEN_LOGIN=") + db->login(),
                                 QStringLiteral("VELTRIX_DOCGEN_PASSWORD=") + db->password(),
                                 QStringLiteral("VELTRIX_DOCGEN_COUNT=%1").arg(perProcess),
                                 QStringLiteral("VELTRIX_DOCGEN_DATE=") + date};
    // Both processes get the same settings and must end with exit code 0. This is an EXPECT, so
    // the clean-up below still runs when one of them fails.
    EXPECT_EQ(TestSupport::runSelves(QStringLiteral("DocGenProcess.InsertsItsShareOfOneSeries"), {process, process}),
              (QList<int>{0, 0}));
    const QString docs = QStringLiteral(" FROM DOCGCCAB WHERE TPDOC = 'FA' AND SERIE = 1 AND ANO = 2031");
    const long n = VBA::CLng(scalar(QStringLiteral("SELECT COUNT(DISTINCT NNUMDOC)") + docs));
    // With 30 documents, 30 different numbers and a span of 30 leave no room for a gap or a
    // repeat. Skipping one number, as in 1 to 31 without 7, would make the span 31; using one
    // twice would make the distinct count 29.
    const long span = VBA::CLng(scalar(QStringLiteral("SELECT MAX(NNUMDOC) - MIN(NNUMDOC) + 1") + docs));
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*)") + docs)), 2 * perProcess);
    EXPECT_EQ(n, 2 * perProcess);
    EXPECT_EQ(span, 2 * perProcess);
    // The lines are deleted before their headers, and then the NUMDOC rows for the same type and
    // year, so that nothing of 2031 stays in these tables for a later run.
    db->connection()->Execute(QStringLiteral("DELETE FROM DOCGCLIN WHERE TPDOCUM = 'FA' AND SERIE = 1 AND ANO = 2031"));
    db->connection()->Execute(QStringLiteral("DELETE") + docs);
    db->connection()->Execute(QStringLiteral("DELETE FROM NUMDOC WHERE DOC = 'FA' AND ANO = 2031"));
}

// A process that TwoProcessesNumberOneSeriesWithoutGapOrRepeat starts twice: a session of its own
// on the database it is given, inserting its share of the invoices.
VELTRIX_CHILD_TEST(DocGenProcess, InsertsItsShareOfOneSeries)
{
    const QString connection = qEnvironmentVariable("VELTRIX_DOCGEN_CONNECTION");
    Ui::ScriptedServices ui;
    // The classes are registered before the session starts. CloneAndRemove shows that a member
    // raises an error once they are gone.
    SageApiNextPlus::registerClasses();
    VBA::ScopedLocale pt{VBA::LocaleProfile::portuguese()};
    // A child test has no DocGen fixture behind it, so it makes its own copy of the two lines.
    TwoLines l;
    auto own = std::make_shared<VeltrixDataAccess::CDataAccess>();
    ASSERT_TRUE(own->OpenConnection(connection));
    BAL_Next g;
    // The data access object must be open and handed over before ApiInicia, which then starts the
    // session with it.
    g.setDataAccess(VBA::Variant::fromObject(own));
    ASSERT_TRUE(g.ApiInicia(qEnvironmentVariable("VELTRIX_DOCGEN_INI"), qEnvironmentVariable("VELTRIX_DOCGEN_LOG"),
                            qEnvironmentVariable("VELTRIX_DOCGEN_COMPANY"), qEnvironmentVariable("VELTRIX_DOCGEN_LOGIN"),
                            qEnvironmentVariable("VELTRIX_DOCGEN_PASSWORD")));
    // Qt returns 0 when the variable is missing or is no number. The loop would then insert
    // nothing and this process would still pass; the parent's total of 30 is what would reveal it.
    const int count = qEnvironmentVariableIntValue("VELTRIX_DOCGEN_COUNT");
    const QString date = qEnvironmentVariable("VELTRIX_DOCGEN_DATE");
    for (int i = 0; i < count; ++i) {
        KeyDocumNext key;
        NextError e{-1, {}};
        const auto r = TestSupport::raised([&] {
            ASSERT_TRUE(g.worker().DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("FA"), {}, 1, QStringLiteral("C001"), {},
                                                 {}, date, {}, QStringLiteral("A1"), false, {}, l.art, l.nome, l.quant, l.preco,
                                                 l.notas, key, e))
                << e.sTextoErro.toStdString();
        });
        ASSERT_EQ(r.number, 0) << r.description.toStdString();
        // The ASSERT_TRUE above returns only from the lambda it stands in. Without this check the
        // loop would go on inserting after a refused document.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Either of two outcomes is accepted, a whole document or none at all. After that, a restarted
// session must be able to insert again.
TEST_F(DocGen, ALostServerConnectionLeavesNoHalfDocumentAndANewSessionWorks)
{
    // The id has to be asked through the session's own connection, because CONNECTION_ID() answers
    // for whichever connection runs it. The KILL is sent over the fixture's connection, which
    // stays usable for the counts below.
    const QVariant id = VBA::CLng(SageApiNextPlus::Session::current()->scalar(QStringLiteral("SELECT CONNECTION_ID()")));
    db->connection()->Execute(QStringLiteral("KILL CONNECTION %1").arg(id.toLongLong()));
    const long before = VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB")));
    KeyDocumNext key;
    NextError e{-1, {}};
    // If the insert raises an error, the assignment in the lambda never happens, so false covers
    // both a refusal and a raised error.
    bool inserted = false;
    const auto r = TestSupport::raised([&] {
        inserted = w().DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("FA"), {}, 1, QStringLiteral("C001"), {}, {},
                                     QStringLiteral("03-04-2024"), {}, QStringLiteral("A1"), false, {}, art, nome, quant, preco,
                                     notas, key, e);
    });
    // The driver may connect again by itself: then the document is there whole; else the insert
    // failed with an error and wrote nothing.
    if (inserted) {
        // Two article lines were passed, so a count of 1 or 0 would mean a header stored with only
        // part of its lines.
        EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCLIN") + where(key, "TPDOCUM"))), 2);
        EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB"))), before + 1);
    } else {
        // The failure may arrive as a raised error or as a false return with an error number.
        // Either will do, as long as no header was added.
        EXPECT_TRUE(r.number != 0 || e.lUltimoErro > 0);
        EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB"))), before);
    }

    // Ending the broken session and starting again gives a working one.
    EXPECT_TRUE(f.ApiTermina());
    // The insert below cannot work without a session, so a failure here ends the test, while one
    // in ApiTermina does not.
    ASSERT_TRUE(f.ApiInicia(db->iniFolder(), db->logFolder(), db->company(), db->login(), db->password()));
    KeyDocumNext again;
    EXPECT_TRUE(w().DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C001"), {}, {},
                                  QStringLiteral("03-04-2024"), {}, QStringLiteral("A1"), false, {}, art, nome, quant, preco,
                                  notas, again, e))
        << e.lUltimoErro << ' ' << qPrintable(e.sTextoErro);
    // The documents this test made go again.
    for (const KeyDocumNext& k : {key, again}) {
        // A number of 0 means that the first insert never produced a document, so there is nothing
        // to delete for that key.
        if (k.lNumDoc == 0) continue;
        db->connection()->Execute(QStringLiteral("DELETE FROM DOCGCLIN") + where(k, "TPDOCUM"));
        db->connection()->Execute(QStringLiteral("DELETE FROM DOCGCCAB") + where(k));
    }
}

// A refusal returns false and fills in the error structure; a raised error leaves that structure
// alone and reaches the caller as an exception. The test goes through both and compares the log
// each one leaves.
TEST_F(DocGen, FailureLogsAndRaisedErrors)
{
    f.UsaLogQuarnel(true);
    KeyDocumNext key;
    NextError e{-1, {}};
    // A refusal: one block, nothing raised.
    EXPECT_FALSE(w().DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("FA"), QStringLiteral("LOG"), 1, QStringLiteral("C404"),
                                   QStringLiteral("P-1"), QStringLiteral("V/1"), QStringLiteral("03-04-2024"), QStringLiteral("Obs"),
                                   QStringLiteral("A1"), false, {}, art, nome, linesOfNumbers({2, 1234.56}), preco, notas, key, e));
    EXPECT_EQ(e.lUltimoErro, 203);
    EXPECT_TRUE(sameAsGolden(fileBytes(logFile()), "docgen-refused.log"));

    // A short quantity array: logged with a blank column, raised under the member's name, the
    // flags as they were.
    QFile::remove(logFile());
    w().setUsaDescricao(true);
    const Texts arms = linesOfTexts({QStringLiteral("A1"), QStringLiteral("A2")});
    // These starting values let the test see that a raised error does not write to the structure:
    // -1 must still be there afterwards.
    NextError untouched{-1, QStringLiteral("antes")};
    const auto r = TestSupport::raised([&] {
        w().DocGenInserirMultiArm(NaoIndicado, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C001"), {}, {}, 0,
                                  QStringLiteral("03-04-2024"), {}, false, {}, {}, art, nome, linesOfNumbers({2}), preco, notas, arms,
                                  Numbers(), Texts(), nullptr, key, untouched);
    });
    EXPECT_EQ(r.number, VBA::errSubscriptOutOfRange);
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: DocGenInserirMultiArm"));
    // Only a successful insert clears the flags. After a raised error the caller still has them
    // set, and they apply to the next insert.
    EXPECT_TRUE(w().UsaDescricao());
    EXPECT_EQ(untouched.lUltimoErro, -1);
    EXPECT_TRUE(sameAsGolden(fileBytes(logFile()), "docgen-short.log"));

    // With the log off nothing is written.
    QFile::remove(logFile());
    f.UsaLogQuarnel(false);
    EXPECT_FALSE(w().DocGenInserir(NaoIndicado, tpDefault, QStringLiteral("FA"), {}, 1, QStringLiteral("C404"), {}, {},
                                   QStringLiteral("03-04-2024"), {}, QStringLiteral("A1"), false, {}, art, nome, quant, preco, notas,
                                   key, e));
    EXPECT_FALSE(QFile::exists(logFile()));

    // More lines than a 16-bit counter holds: overflow before the document is finalised.
    Texts many(0, 32768);
    Journal::clear();
    const auto o = TestSupport::raised([&] {
        w().DocGenInserirTipoLinha(NaoIndicado, tpDefault, QStringLiteral("ORC"), {}, 1, QStringLiteral("C001"), {}, {},
                                   QStringLiteral("03-04-2024"), {}, QStringLiteral("A1"), false, {}, many, many, Numbers(),
                                   Numbers(), many, VBA::BoundedArray<int16_t>(), key, e);
    });
    // The quantity, price and type arrays are empty, so reading one would have given a subscript
    // error. Getting the overflow instead shows that it comes before any of them is used.
    EXPECT_EQ(o.number, VBA::errOverflow);
    EXPECT_EQ(o.source, QStringLiteral("DAL_Next: DocGenInserirTipoLinha"));
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("Inserir")), 0);
}

TEST_F(DocGen, CloneAndRemove)
{
    KeyDocumNext source = inserted(QStringLiteral("ORC"), QStringLiteral("C002"), {{QStringLiteral("TB001"), 4}});
    // The source is marked as settled so that the 0 expected in the copy shows a reset and not
    // just a value carried over.
    db->connection()->Execute(QStringLiteral("UPDATE DOCGCCAB SET LIQUIDADO = -1") + where(source));
    // Only the type and series of this key count as input. The year 1999 and the number 77 must be
    // replaced by the year of the new date and a number from the ERP.
    KeyDocumNext dest{1999, QStringLiteral("ECL"), 1, 77};
    NextError e{-1, {}};
    ASSERT_TRUE(w().DocGenClonarComo(NaoIndicado, source, dest, QStringLiteral("20-05-2024"), e)) << e.sTextoErro.toStdString();
    EXPECT_EQ(dest.sTpDoc, QStringLiteral("ECL"));
    EXPECT_EQ(dest.iAno, 2024);
    EXPECT_NE(dest.lNumDoc, 77);
    EXPECT_EQ(header(dest, "TERCEIRO"), QStringLiteral("C002"));
    // All three dates take the date passed to the call, whereas the customer comes from the
    // source.
    EXPECT_EQ(header(dest, "DATA"), QStringLiteral("20-05-2024"));
    EXPECT_EQ(header(dest, "DATALANC"), QStringLiteral("20-05-2024"));
    EXPECT_EQ(header(dest, "DATAVENC"), QStringLiteral("20-05-2024"));
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT LIQUIDADO FROM DOCGCCAB") + where(dest))), 0);
    EXPECT_EQ(lines(dest).size(), 1);
    EXPECT_EQ(headerRows(source), 1);

    // There is no document type ZZ, so the copy is refused with 201 and the source has to stay as
    // it was.
    KeyDocumNext unknown{0, QStringLiteral("ZZ"), 1, 0};
    EXPECT_FALSE(w().DocGenClonarComo(NaoIndicado, source, unknown, QStringLiteral("20-05-2024"), e));
    EXPECT_EQ(e.lUltimoErro, 201);
    EXPECT_EQ(headerRows(source), 1);

    // Removal: a document without a VAT regime is saved first; a refused save removes nothing.
    f.UsaLogQuarnel(true);
    // The prepared failure applies to one call of Alterar only. The first removal runs into it and
    // stops; the second, with the same arguments, goes through.
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Alterar"), 640, QStringLiteral("Regime recusado"));
    EXPECT_FALSE(w().DocGenRemover(NaoIndicado, source, e));
    EXPECT_EQ(e.lUltimoErro, 640);
    EXPECT_EQ(headerRows(source), 1);
    ASSERT_TRUE(w().DocGenRemover(NaoIndicado, source, e));
    EXPECT_EQ(headerRows(source), 0);
    // The log is on and the refused removal came earlier, so the file is cleared to leave only the
    // block for the missing document.
    QFile::remove(logFile());
    KeyDocumNext missing{2024, QStringLiteral("ORC"), 1, 999999};
    EXPECT_FALSE(w().DocGenRemover(NaoIndicado, missing, e));
    EXPECT_EQ(e.lUltimoErro, 209);
    EXPECT_TRUE(sameAsGolden(fileBytes(logFile()), "docgen-removal.log"));

    // The last argument, true, makes the prepared failure a raised error, where the one for
    // Alterar above came back as a refusal.
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("Ler"), 5, QStringLiteral("Falha"), true);
    const auto r = TestSupport::raised([&] { w().DocGenRemover(NaoIndicado, missing, e); });
    EXPECT_EQ(r.source, QStringLiteral("DAL_Next: DocGenRemover"));
    const auto c = TestSupport::raised([&] {
        // Without its registered classes the member cannot create the ERP objects and raises under
        // its own name. This stands last because further ERP calls in this test would fail in the
        // same way.
        SageApiNextPlus::unregisterClasses(QStringLiteral("SAGENGCOAPI"));
        SageApiNextPlus::unregisterClasses(QStringLiteral("SageApiNextPlus"));
        w().DocGenClonarComo(NaoIndicado, missing, dest, {}, e);
    });
    EXPECT_EQ(c.source, QStringLiteral("DAL_Next: DocGenClonarComo"));
}

} // namespace
