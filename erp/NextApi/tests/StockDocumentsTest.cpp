// Stock movement documents and the sales quotation against the ERP stand-in: every operation's
// type, third party, warehouses, validation point and lots read back from its tables; delivery
// note text lines; the one-shot price switch; the failure log of the four logging operations;
// raised errors; the 16-bit line counter; the consumption return's lot correction.
#include "NextSessionFixture.h"
#include "Clock.h"
#include "Locale.h"
#include <QRegularExpression>
#include "TestSupport.h"
#include "VbError.h"
#include "modErrorHandling.h"

using namespace VeltrixNextApi;
using namespace VeltrixNextApi::testing;
using SageApiNextPlus::Journal;

namespace {

// Runs seven stock movement operations and the sales quotation through the DAL_Next worker and
// reads the results back from the ERP's tables and call journal. run() and quote() turn a test's
// arrays into the right call and leave the outcome in the fixture's key and error. Index 0 of an
// array is a filler; document lines start at 1. The line switches live on the worker: a call that
// succeeds turns them off, so a test that wants the caller's prices sets them before each call.
// The type below selects the branch in run().
enum class Op { Entrada, EntradaMultiArm, Fornecedor, Saida, SaidaMultiArm, Guia, Devolucao };

// t, key and error are shared by the calls within one test, so tests that check the key clear it
// before a new call. error starts at -1, which a successful operation must leave.
class StockDocuments : public NextSession {
protected:
    // Runs one operation with the given lines; the per-line warehouses serve the
    // multi-warehouse operations, the texts the delivery note.
    bool run(Op op, DAL_Next::TextArray art, DAL_Next::NumberArray quant, DAL_Next::NumberArray price,
             std::shared_ptr<cDocLotes> lots = {}, DAL_Next::TextArray arm = {}, DAL_Next::TextArray serie = {})
    {
        DAL_Next& w = f.worker();
        QString processo = QStringLiteral("OF24/001"), fornecedor = QStringLiteral("F001"), vosso = QStringLiteral("FT 77"),
                cliente = QStringLiteral("C001");
        // Entries and the delivery note get the finished goods warehouse (A3), consumption and its
        // return the raw materials one (A2). Arguments an operation has no use for are dropped
        // here: Entrada ignores lots, arm and serie, for example.
        switch (op) {
        case Op::Entrada:
            return w.MovEntradaProducaoCriar(tpDefault, t, t.ArmAcabados, processo, art, quant, price, key, error);
        case Op::EntradaMultiArm:
            return w.MovEntradaProdMultiArmCriar(tpDefault, t, t.ArmAcabados, processo, art, quant, price, arm, lots, key, error);
        case Op::Fornecedor:
            return w.MovEntradaFornecedorCriar(tpDefault, t, t.ArmAcabados, fornecedor, processo, vosso, art, quant, price, key,
                                               error);
        case Op::Saida:
            return w.MovSaidaDeConsumoCriar(tpDefault, t, t.ArmMatPrima, processo, art, quant, price, lots, key, error);
        case Op::SaidaMultiArm:
            return w.MovSaidaConsMultiArmCriar(tpDefault, t, t.ArmMatPrima, processo, art, quant, price, arm, lots, key, error);
        case Op::Guia:
            return w.MovGuiaRemessaCriar(tpDefault, t, t.ArmAcabados, cliente, processo, art, serie, quant, price, key, error);
        case Op::Devolucao:
            return w.MovDevolucaoSaidaDeConsumoCriar(tpDefault, t, t.ArmMatPrima, processo, art, quant, price, lots, key, error);
        }
        return false;
    }
    // Where the document's own Validar came: "before date", "after date" or "never".
    QString validationPoint()
    {
        // Positions in the journal of the first Validar, the first write of Data and the first
        // AdicionaLinha; -1 means not found yet.
        int validar = -1, data = -1, firstLine = -1, i = 0;
        for (const auto& e : Journal::entries()) {
            if (e.className == u"DocumentoComercial" && e.member == u"Validar" && validar < 0) validar = i;
            if (e.member == u"Data" && e.call == u"let" && data < 0) data = i;
            if (e.className == u"DocumentoComercial" && e.member == u"AdicionaLinha" && firstLine < 0) firstLine = i;
            ++i;
        }
        // A Validar after the first line belongs to the insertion and not to the operation's early
        // check. With Data at 5, the first line at 9 and Validar at 3 the answer is "before date",
        // at 7 "after date", at 12 "never".
        if (validar > firstLine) return QStringLiteral("never");
        return validar < data ? QStringLiteral("before date") : QStringLiteral("after date");
    }
    // Gives one "lot@warehouse/their lot" text per movement in ID order, such as L2401@A2/V1. An
    // empty third part still leaves the slash.
    QStringList lotRows(const KeyDocumNext& k)
    {
        QStringList out;
        for (auto rs = rows(QStringLiteral("SELECT CODLOT, ARMAZEM, VOSSLOTE FROM LOTEMOVS") + where(k, "TPDOCUM")
                            + QStringLiteral(" ORDER BY ID"));
             !rs->EOF_(); rs->MoveNext())
            out << VBA::CStr(rs->value(QStringLiteral("CODLOT"))) + u'@' + VBA::CStr(rs->value(QStringLiteral("ARMAZEM"))) + u'/'
                       + VBA::CStr(rs->value(QStringLiteral("VOSSLOTE")));
        return out;
    }

    TipificacaoTransf t = seededTyping();
    KeyDocumNext key;
    NextError error{-1, QString()};
    VBA::ScopedLocale pt{VBA::LocaleProfile::portuguese()};
};

TEST_F(StockDocuments, EveryOperationAsATable)
{
    struct Case {
        Op op;
        const char* name;
        QString tipo, terceiro;
        DAL_Next::TextArray art, arm;
        std::shared_ptr<cDocLotes> lots;
        QStringList lines;   // ARTIGO/ARMAZEM/ in order
        QString validation;
        QStringList lotRows;   // CODLOT@ARMAZEM/VOSSLOTE
    };
    const auto two = [](const char* a, const char* b) { return texts({{}, QString::fromLatin1(a), QString::fromLatin1(b)}); };
    const Case cases[] = {
        {Op::Entrada, "production entry", "EPR", "PROD", two("TB001", "TB002"), {}, {},
         {"TB001/A3/", "TB002/A3/"}, "before date", {}},
        {Op::EntradaMultiArm, "production entry, several warehouses", "EPR", "PROD", two("TB001", "TB002"), two("A3", "A1"),
         lotsOf({{1, "TB001", "E-L1", 1, "V1"}, {2, "TB002", "E-L2", 1, "V2"}}),
         {"TB001/A3/", "TB002/A1/"}, "after date", {"E-L1@A3/V1", "E-L2@A1/V2"}},
        {Op::Fornecedor, "supplier entry note", "GEF", "F001", two("TB001", "TB002"), {}, {},
         {"TB001/A3/", "TB002/A3/"}, "after date", {}},
        {Op::Saida, "consumption exit", "SCO", "PROD", two("PG001", "PG002"), {},
         lotsOf({{1, "PG001", "L2401", 1, "V1"}}), {"PG001/A2/", "PG002/A2/"}, "after date", {"L2401@A2/V1"}},
        {Op::SaidaMultiArm, "consumption exit, several warehouses", "SCO", "PROD", two("TB002", "PG002"), two("A1", "A2"),
         lotsOf({{2, "PG002", "L2405", 1, "V2"}}), {"TB002/A1/", "PG002/A2/"}, "after date", {"L2405@A2/"}},
        {Op::Guia, "delivery note", "GR", "C001", two("TB001", "TB002"), {}, {}, {"TB001/A3/", "TB002/A3/"}, "never", {}},
        {Op::Devolucao, "consumption return", "DSC", "PROD", two("PG001", "PG002"), {},
         lotsOf({{1, "PG001", "L2401", 1, "V1"}}), {"PG001/A2/", "PG002/A2/"}, "after date", {"L2401@A2/"}},
    };
    for (const Case& c : cases) {
        Journal::clear();
        // Needed in every round, because the operation before it turned the switches off.
        allLineFlagsOn();
        key = {};
        ASSERT_TRUE(run(c.op, c.art, numbers({0, 2, 3}), numbers({0, 1.5, 2.5}), c.lots, c.arm, texts({{}, {}, {}})))
            << c.name << ": " << error.sTextoErro.toStdString();
        EXPECT_EQ(key.sTpDoc, c.tipo) << c.name;
        EXPECT_EQ(key.iSerie, 1) << c.name;
        EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT TERCEIRO FROM DOCGCCAB") + where(key))), c.terceiro) << c.name;
        EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT PROCESSO FROM DOCGCCAB") + where(key))), QStringLiteral("OF24/001"))
            << c.name;
        // The stock operations take no origin from the caller; all seven store NaoAplicavel.
        EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(key))), NaoAplicavel) << c.name;
        QStringList expectedLines;
        for (const QString& l : c.lines) expectedLines << l;
        // The lines got the caller's prices (the switch was on) and nothing else.
        QStringList got = linesOf(key);
        // Cuts the description off: "TB001/A3/text" becomes "TB001/A3/", the form used in the
        // table.
        for (QString& l : got) l = l.section(u'/', 0, 1) + u'/';
        EXPECT_EQ(got, expectedLines) << c.name;
        // Quantities 2 and 3 at 1.5 and 2.5 give 3 + 7.5 = 10.5; a price replaced by the ERP's
        // suggestion would change the sum.
        EXPECT_EQ(VBA::CDbl(scalar(QStringLiteral("SELECT SUM(PRUNIT * QUANT) FROM DOCGCLIN") + where(key, "TPDOCUM"))),
                  1.5 * 2 + 2.5 * 3)
            << c.name;
        // The plain production entry validates before the date is set, the delivery note has no
        // check of its own before its lines, and the other five validate after the date.
        EXPECT_EQ(validationPoint(), c.validation) << c.name;
        // Their lot survives in the entry and in the plain exit (V1), but the several-warehouse
        // exit and the return store it blank although the cases supply V2 and V1.
        EXPECT_EQ(lotRows(key), c.lotRows) << c.name;
        EXPECT_TRUE(allLineFlagsOff()) << c.name;
        EXPECT_EQ(error.lUltimoErro, -1) << c.name;
    }
    const QString vosso = VBA::CStr(scalar(QStringLiteral("SELECT VNUMDOC FROM DOCGCCAB WHERE TPDOC = 'GEF' ORDER BY NNUMDOC DESC LIMIT 1")));
    EXPECT_EQ(vosso, QStringLiteral("FT 77"));
}

TEST_F(StockDocuments, DeliveryNoteTextLinesFollowTheirArticle)
{
    struct Case {
        const char* name;
        // serie[i] is written as a line of its own right after article i, with no article and no
        // warehouse, which linesOf shows as "//NS 123-456". An empty entry adds nothing.
        DAL_Next::TextArray art, serie;
        QStringList lines;
    } cases[] = {
        {"no texts", texts({{}, "TB001", "TB002", "VR001"}), texts({{}, {}, {}, {}}),
         {"TB001/A3/Tinta plástica branca mate 15 L", "TB002/A3/Tinta acetinada branca 5 L", "VR001/A3/Verniz aquoso incolor 1 L"}},
        {"text after the second", texts({{}, "TB001", "TB002", "VR001"}), texts({{}, {}, "NS 123-456", {}}),
         {"TB001/A3/Tinta plástica branca mate 15 L", "TB002/A3/Tinta acetinada branca 5 L", "//NS 123-456",
          "VR001/A3/Verniz aquoso incolor 1 L"}},
        {"every article with a text", texts({{}, "TB001", "TB002"}), texts({{}, "S1", "S2"}),
         {"TB001/A3/Tinta plástica branca mate 15 L", "//S1", "TB002/A3/Tinta acetinada branca 5 L", "//S2"}},
        {"no articles", texts({{}}), texts({{}}), {}},
    };
    for (const auto& c : cases) {
        key = {};
        // Quantities and prices take the upper bound of art. Their zeros do not matter here; for
        // "no articles" the bound is 0, so only the filler is there.
        DAL_Next::NumberArray q(0, c.art.UBound()), p(0, c.art.UBound());
        ASSERT_TRUE(run(Op::Guia, c.art, q, p, {}, {}, c.serie)) << c.name << ": " << error.sTextoErro.toStdString();
        EXPECT_EQ(linesOf(key), c.lines) << c.name;
    }
}

TEST_F(StockDocuments, PriceSwitchIsOneShot)
{
    for (bool on : {true, false}) {
        allLineFlagsOn();
        f.UsaPrecoUnitario(on);
        key = {};
        ASSERT_TRUE(run(Op::Entrada, texts({{}, "TB002"}), numbers({0, 1}), numbers({0, 99.5})));
        // Off: the ERP's suggestion (the article's last average cost) stays.
        EXPECT_EQ(VBA::CDbl(scalar(QStringLiteral("SELECT PRUNIT FROM DOCGCLIN") + where(key, "TPDOCUM"))), on ? 99.5 : 14.75);
        EXPECT_TRUE(allLineFlagsOff());
    }
}

TEST_F(StockDocuments, AHeaderOnlyDocumentIsStillSubmitted)
{
    Journal::clear();
    // Arrays with just the filler mean no lines. The operation still calls Inserir once and
    // succeeds, leaving a document with a header alone.
    EXPECT_TRUE(run(Op::Entrada, texts({{}}), numbers({0}), numbers({0})));
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("Inserir")), 1);
    EXPECT_TRUE(linesOf(key).isEmpty());
}

TEST_F(StockDocuments, OnlyTheFourLoggingOperationsWriteTheFailureLog)
{
    // The log block carries the time, so the clock is pinned to the one in the golden files.
    clock::set([] { return QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)); });
    struct Case {
        Op op;
        const char* golden;   // nullptr: never logs
    } cases[] = {
        {Op::Entrada, "stock-log-entrada.log"},
        {Op::EntradaMultiArm, "stock-log-entrada-multiarm.log"},
        {Op::Fornecedor, nullptr},
        {Op::Saida, "stock-log-saida.log"},
        {Op::SaidaMultiArm, "stock-log-saida-multiarm.log"},
        {Op::Guia, nullptr},
        {Op::Devolucao, nullptr},
    };
    for (const auto& c : cases) {
        for (bool logOn : {false, true}) {
            // Save appends, so a block left from the round before would spoil the comparison.
            QFile::remove(logPath());
            f.UsaLogQuarnel(logOn);
            // Line 2 names an article the ERP does not know: refused at validation.
            EXPECT_FALSE(run(c.op, texts({{}, "PG001", "ZZ999"}), numbers({0, 3, 1000000}), numbers({0, 1234.56, 0}),
                             lotsOf({{1, "PG001", "L2401", 3, "V1"}}), texts({{}, "A2", "A1"}), texts({{}, {}, {}})));
            EXPECT_EQ(error.lUltimoErro, 204);
            const QByteArray log = logText();
            // Nothing may be written when the switch is off or when the operation never logs,
            // which a null golden name marks.
            if (!logOn || !c.golden) {
                EXPECT_TRUE(log.isEmpty()) << c.golden;
                continue;
            }
            QFile golden(QDir(TestSupport::dataDir()).filePath(QString::fromLatin1(c.golden)));
            ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << c.golden;
            EXPECT_EQ(QString::fromLatin1(log), QString::fromLatin1(golden.readAll()))
                << c.golden;
        }
    }
    clock::set({});
}

TEST_F(StockDocuments, ARaisedErrorIsLoggedAndRaisedWithItsOwnNumber)
{
    f.UsaLogQuarnel(true);
    allLineFlagsOn();
    // Makes the next AdicionaLinha throw, so the error arises inside the operation before the
    // document is finalised.
    Journal::failNext(QStringLiteral("DocumentoComercial"), QStringLiteral("AdicionaLinha"), 4242, QStringLiteral("Linha recusada à força"),
                      true);
    try {
        run(Op::Saida, texts({{}, "PG001"}), numbers({0, 1}), numbers({0, 1}));
        FAIL() << "no error";
    } catch (const VBA::Error& e) {
        // Number and description pass through unchanged, while the source names the operation that
        // was running.
        EXPECT_EQ(e.Number(), 4242);
        EXPECT_EQ(e.Source(), QStringLiteral("DAL_Next: MovSaidaDeConsumoCriar"));
        EXPECT_EQ(e.Description(), QStringLiteral("Linha recusada à força"));
    }
    EXPECT_TRUE(QString::fromLatin1(logText()).contains(QString::fromUtf8("Linha recusada ").toLatin1()));
    EXPECT_TRUE(f.worker().UsaPrecoUnitario());   // the error came before the flags were cleared
    // A missing price entry is logged empty; the error is the array's own.
    QFile::remove(logPath());
    try {
        // Two articles but a price array that ends at index 1: reading price 2 raises the
        // subscript error. The log line checked below still has the article, quantity 2 and
        // warehouse A3.
        run(Op::Entrada, texts({{}, "TB001", "TB002"}), numbers({0, 1, 2}), numbers({0, 5}));
        FAIL() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errSubscriptOutOfRange);
        EXPECT_EQ(e.Source(), QStringLiteral("DAL_Next: MovEntradaProducaoCriar"));
    }
    // Line 2 with no price entry: an empty price column.
    EXPECT_TRUE(QString::fromLatin1(logText()).contains(QRegularExpression(QStringLiteral("\r\n    2 TB002 {31}2 A3\r\n"))));
}

TEST_F(StockDocuments, TheLineCounterOverflowsBeforeTheDocumentIsFinalised)
{
    // The line counter is a 16-bit integer with 32767 as its highest value. With 32768 lines the
    // error comes before the first is added. With 32767 all lines go in, and the step past the
    // last one overflows.
    for (long n : {32768L, 32767L}) {
        Journal::clear();
        allLineFlagsOn();
        DAL_Next::TextArray art(0, n);
        DAL_Next::NumberArray q(0, n), p(0, n);
        try {
            run(Op::Entrada, art, q, p);
            FAIL() << n;
        } catch (const VBA::Error& e) {
            EXPECT_EQ(e.Number(), VBA::errOverflow) << n;
            EXPECT_EQ(e.Source(), QStringLiteral("DAL_Next: MovEntradaProducaoCriar")) << n;
        }
        EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("AdicionaLinha")), n > 32767 ? 0 : 32767);
        // The overflow comes before Inserir in both cases, so no document is stored, and the
        // switches stay on.
        EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("Inserir")), 0) << n;
        EXPECT_TRUE(f.worker().UsaPrecoUnitario()) << n;
    }
}

TEST_F(StockDocuments, AConsumptionReturnCorrectsItsLotsOnlyWhenInserted)
{
    const QString lot = QStringLiteral("SELECT QTDSID FROM ARTLOT WHERE ARTIGO = 'PG001' AND CODLOTE = 'L2401' AND ARMAZEM = 'A2'");
    // Taken at the start, because other tests here also move lot L2401.
    const double before = VBA::CDbl(scalar(lot));
    EXPECT_TRUE(run(Op::Devolucao, texts({{}, "PG001"}), numbers({0, 2.5}), numbers({0, 0}), lotsOf({{1, "PG001", "L2401", 2.5, {}}})));
    EXPECT_EQ(VBA::CDbl(scalar(lot)), before - 2.5);
    // Refused (an unknown article on line 2): no lot changes.
    EXPECT_FALSE(run(Op::Devolucao, texts({{}, "PG001", "ZZ999"}), numbers({0, 2.5, 1}), numbers({0, 0, 0}),
                     lotsOf({{1, "PG001", "L2401", 2.5, {}}})));
    EXPECT_EQ(VBA::CDbl(scalar(lot)), before - 2.5);
    // The same under another locale.
    VBA::ScopedLocale en{VBA::LocaleProfile::english()};
    EXPECT_TRUE(run(Op::Devolucao, texts({{}, "PG001"}), numbers({0, 2.5}), numbers({0, 0}), lotsOf({{1, "PG001", "L2401", 2.5, {}}})));
    // Two accepted returns of 2.5 make 5; the refused one in between adds nothing. The last ran
    // with a decimal point in place of the Portuguese comma, so the amount does not depend on the
    // locale.
    EXPECT_EQ(VBA::CDbl(scalar(lot)), before - 5);
}

// --- the sales quotation

class Quotation : public StockDocuments {
protected:
    bool quote(DAL_Next::TextArray art, DAL_Next::TextArray des, const QString& complemento = {},
               NextOrigemDocumento origem = Finalizado)
    {
        const long n = art.UBound();
        DAL_Next::NumberArray qnt(0, n), prc(0, n), desc(0, n);
        DAL_Next::TextArray nome(0, n);
        for (long i = 1; i <= n; ++i) {
            qnt[i] = double(i);
            prc[i] = 100 + i;
            desc[i] = 10;
            nome[i] = QStringLiteral("Nome %1").arg(i);
        }
        QString tipo = QStringLiteral("ORC"), sector = QStringLiteral("LOG"), terceiro = QStringLiteral("C002"),
                processo = QStringLiteral("P-9"), arm = QStringLiteral("A1");
        int16_t serie = 1;
        key = {};
        return f.worker().MovOrcamentoVendaInserir(origem, tpDefault, tipo, sector, serie, terceiro, processo, complemento,
                                                   QStringLiteral("V/ ref"), QStringLiteral("Obs."), arm, art, qnt, prc, des,
                                                   nome, desc, key, error);
    }
};

TEST_F(Quotation, ComplementFirstAndTextLinesWhateverTheArticle)
{
    ASSERT_TRUE(quote(texts({{}, "TB001", "TB002", "VR001"}), texts({{}, {}, "Texto livre", {}}), QStringLiteral("Obra da Rua Direita")));
    EXPECT_EQ(linesOf(key), (QStringList{"//Obra da Rua Direita", "TB001/A1/Tinta plástica branca mate 15 L", "//Texto livre",
                                         "VR001/A1/Verniz aquoso incolor 1 L"}));
    // Unlike the stock operations, the quotation stores the origin it was given.
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(key))), Finalizado);
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT OBSERV FROM DOCGCCAB") + where(key))), QStringLiteral("Obs."));
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT VNUMDOC FROM DOCGCCAB") + where(key))), QStringLiteral("V/ ref"));
    // No lines: not even the complement.
    ASSERT_TRUE(quote(texts({{}}), texts({{}}), QStringLiteral("Obra"), Preparacao));
    EXPECT_TRUE(linesOf(key).isEmpty());
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(key))), Preparacao);
}

TEST_F(Quotation, SwitchesDecideWhatTheCallerGives)
{
    for (bool on : {true, false}) {
        // Set in the first round only: the quotation turns the switches off itself, so the second
        // round starts with all of them off.
        if (on) allLineFlagsOn();
        ASSERT_TRUE(quote(texts({{}, "TB002", {}}), texts({{}, {}, {}})));
        auto rs = rows(QStringLiteral("SELECT ARTIGO, DESCR, PRUNIT, TXDESC, QUANT FROM DOCGCLIN") + where(key, "TPDOCUM")
                       + QStringLiteral(" ORDER BY NUMLINHA"));
        // Line 1: an article line; line 2: neither text nor article, added bare with its quantity.
        EXPECT_EQ(VBA::CStr(rs->value(QStringLiteral("DESCR"))), on ? QStringLiteral("Nome 1") : QStringLiteral("Tinta acetinada branca 5 L"));
        // With the switches off the ERP's own price for TB002, 24.5, stays, and the discount is 0.
        EXPECT_EQ(VBA::CDbl(rs->value(QStringLiteral("PRUNIT"))), on ? 101 : 24.5);
        EXPECT_EQ(VBA::CDbl(rs->value(QStringLiteral("TXDESC"))), on ? 10 : 0);
        rs->MoveNext();
        EXPECT_EQ(VBA::CStr(rs->value(QStringLiteral("ARTIGO"))), QString());
        EXPECT_EQ(VBA::CStr(rs->value(QStringLiteral("DESCR"))), on ? QStringLiteral("Nome 2") : QString());
        EXPECT_EQ(VBA::CDbl(rs->value(QStringLiteral("PRUNIT"))), on ? 102 : 0);
        EXPECT_EQ(VBA::CDbl(rs->value(QStringLiteral("QUANT"))), 2);
        EXPECT_TRUE(allLineFlagsOff());
    }
}

TEST_F(Quotation, ARefusalAndARaisedError)
{
    QString tipo = QStringLiteral("ORC"), sector = QStringLiteral("LOG"), terceiro = QStringLiteral("C404"), processo, arm;
    int16_t serie = 1;
    DAL_Next::TextArray art = texts({{}, "TB001"}), empty = texts({{}, {}});
    DAL_Next::NumberArray n = numbers({0, 1});
    // C404 is a refusal: false comes back, with 203 in error and nothing thrown.
    EXPECT_FALSE(f.worker().MovOrcamentoVendaInserir(Finalizado, tpDefault, tipo, sector, serie, terceiro, processo, {}, {}, {}, arm,
                                                     art, n, n, empty, empty, n, key, error));
    EXPECT_EQ(error.lUltimoErro, 203);
    DAL_Next::TextArray shortTexts = texts({{}});
    try {
        f.worker().MovOrcamentoVendaInserir(Finalizado, tpDefault, tipo, sector, serie, terceiro, processo, {}, {}, {}, arm, art, n,
                                            n, shortTexts, empty, n, key, error);
        FAIL();
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errSubscriptOutOfRange);
        EXPECT_EQ(e.Source(), QStringLiteral("DAL_Next: MovOrcamentoVendaInserir"));
    }
}

} // namespace
