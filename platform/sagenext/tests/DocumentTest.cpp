// Commercial documents of the stand-in against its tables: round trips of header, lines and
// lots, numbering, every refusal with its number and text, transactions that leave nothing
// behind, stock and lot movements, accounting documents and discount rules.
#include "Classes.h"
#include "Contabilidade.h"
#include "Descontos.h"
#include "Documento.h"
#include "ErpErrors.h"
#include "ErpSession.h"
#include "ErpTestDatabase.h"
#include "Journal.h"
#include "Locale.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace SageApiNextPlus;
using SageApiNextPlus::testing::ErpTestDatabase;

namespace {

// Drives commercial and accounting documents through their public calls and compares the answers
// with rows read directly by SQL. Each test gets a session of its own, but the database lasts for
// the whole program, so documents, counters and stock left by one test are seen by the next. Tests
// therefore measure a value first and expect a difference, or keep to a document type and year
// that the others leave alone. make and addLot only build objects in memory; the tables change
// when a test calls Inserir, Alterar or Remover.
class ErpDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        db = ErpTestDatabase::instance(&why);
        // GTEST_SKIP in SetUp also keeps the test body from running, so the bodies can use db and
        // ss without testing them for null.
        if (!db) GTEST_SKIP() << why.toStdString();
        ASSERT_EQ(db->startSession(), 0);
        // The session exists only after startSession has succeeded, so the pointer is fetched here
        // for each test and not kept from one to the next.
        ss = Session::current();
    }
    void TearDown() override
    {
        // TearDown runs after a skip too, and db is null then. It also runs when startSession was
        // refused, so endSession has to cope with a session that never began.
        if (db) db->endSession();
    }

    // One line for make. An empty artigo asks for a text line, which gets a fixed description
    // instead of an article.
    struct Line {
        QString artigo, armazem;
        double quantidade = 0, preco = 0;
    };
    // Builds a document without inserting it. Neither Ano nor NossoNoDocumento is set, so Inserir
    // has to find both: the year from Data and the number from the counter. A test that wants a
    // given number sets it on the header afterwards.
    std::shared_ptr<DocumentoComercial> make(const QString& tipo, const QString& terceiro, const QList<Line>& lines,
                                             const QString& data = QStringLiteral("15-03-2024"), int serie = 1)
    {
        auto d = std::make_shared<DocumentoComercial>();
        auto& cab = *d->cab();
        cab.setField(QStringLiteral("TipoDocumento"), tipo);
        cab.setField(QStringLiteral("Serie"), serie);
        cab.setField(QStringLiteral("Terceiro"), terceiro);
        cab.setField(QStringLiteral("Data"), data);
        for (const auto& l : lines) {
            auto line = std::make_shared<DocumentosGcLin>();
            // Text lines get the same TipoDeLinha as article lines; what tells them apart is the
            // empty Artigo.
            line->setField(QStringLiteral("TipoDeLinha"), 1);
            line->setField(QStringLiteral("Artigo"), l.artigo);
            line->setField(QStringLiteral("Armazem"), l.armazem);
            line->setField(QStringLiteral("Quantidade"), l.quantidade);
            line->setField(QStringLiteral("PrecoUnitario"), l.preco);
            if (l.artigo.isEmpty()) line->setField(QStringLiteral("Descricao"), QStringLiteral("Nota de linha"));
            d->AdicionaLinha(line);
        }
        return d;
    }
    // Attaches a lot to a document in memory. line counts article lines only, so a text line in
    // between does not use up a number. The VossoLote value is derived from the code (L2405 gives
    // V-L2405), which lets a test check it after a read.
    void addLot(DocumentoComercial& d, int line, const QString& artigo, const QString& lote, const QString& armazem, double q)
    {
        auto lot = std::make_shared<LotesLinha>();
        lot->campos()->setField(QStringLiteral("CodigoLote"), lote);
        lot->campos()->setField(QStringLiteral("Artigo"), artigo);
        lot->campos()->setField(QStringLiteral("Armazem"), armazem);
        lot->campos()->setField(QStringLiteral("VossoLote"), QStringLiteral("V-") + lote);
        lot->setField(QStringLiteral("QuantidadeMovimentada"), q);
        lot->setField(QStringLiteral("NumeroLinhaDocComercial"), line);
        d.AdicionaLote(lot);
    }
    // A Null result reads as 0, so an article without a stock figure in that warehouse compares
    // like one whose stock is zero.
    double stock(const QString& artigo, const QString& armazem)
    {
        return VBA::CDbl(VBA::NullTo(ss->scalar(QStringLiteral("SELECT EXISTENC FROM ARTARM WHERE ARTIGO = ? AND ARMAZEM = ?"),
                                                {artigo, armazem}), 0));
    }
    // The column name is put into the SQL text because a placeholder can only stand for a value;
    // the three keys are bound. A Null result reads as -1, which keeps a missing lot apart from a
    // lot whose quantity is 0. A caller that wants to add to the result must clamp it first.
    double lotColumn(const QString& column, const QString& artigo, const QString& lote, const QString& armazem)
    {
        return VBA::CDbl(VBA::NullTo(ss->scalar(QStringLiteral("SELECT %1 FROM ARTLOT WHERE ARTIGO = ? AND CODLOTE = ? AND ARMAZEM = ?").arg(column),
                                                {artigo, lote, armazem}), -1));
    }
    // Reads any single whole number, not just a COUNT(*): tests also use it for NUMLINHA, NUM and
    // VALOR. The result is converted to long, so it does not suit a column with a fraction.
    long count(const QString& sql, const VBA::VariantArray& p = {}) { return VBA::CLng(ss->scalar(sql, p)); }

    ErpTestDatabase* db = nullptr;
    Session* ss = nullptr;
};

// Takes one document through its whole life: insert, read into a second object, remove, a refused
// second removal, insert again and a refused second insert. The last successful insert stays in
// the database, so its 10 units of PG001 and 2.5 of PG002 remain in stock for whatever runs later.
TEST_F(ErpDocuments, RoundTripOfHeaderLinesAndLots)
{
    auto d = make(QStringLiteral("GEF"), QStringLiteral("F001"),
                  {{QStringLiteral("PG001"), QStringLiteral("A2"), 10, 6.5}, {{}, {}, 0, 0}, {QStringLiteral("PG002"), QStringLiteral("A2"), 2.5, 11}});
    auto& cab = *d->cab();
    cab.setField(QStringLiteral("VossoNoDocumento"), QStringLiteral("GT 2024/118"));
    // Both kinds of quote are in the text, so it comes back unchanged only if the value is not
    // taken for part of the SQL.
    cab.setField(QStringLiteral("Observacoes"), QStringLiteral("Entrega parcial; 'aspas' e \"mais\""));
    cab.setField(QStringLiteral("ComissaoVendedor"), 2.5);
    // -1 is True in Visual Basic, and the read below expects -1 again, not 1. The Null on the next
    // line is expected back as an empty text.
    cab.setField(QStringLiteral("IvaIncluido"), -1);
    cab.setField(QStringLiteral("RegimeIva"), VBA::Variant::Null());
    d->setField(QStringLiteral("Origem"), 2);
    addLot(*d, 1, QStringLiteral("PG001"), QStringLiteral("L2410"), QStringLiteral("A2"), 10);
    addLot(*d, 2, QStringLiteral("PG002"), QStringLiteral("L2405"), QStringLiteral("A2"), 2.5);
    const double pg1 = stock(QStringLiteral("PG001"), QStringLiteral("A2"));
    const double lotIn = lotColumn(QStringLiteral("QTDENT"), QStringLiteral("PG002"), QStringLiteral("L2405"), QStringLiteral("A2"));
    // L2410 is made by the first insert; a run before this one in the same database has it.
    const double newLotIn = std::max(0.0, lotColumn(QStringLiteral("QTDENT"), QStringLiteral("PG001"), QStringLiteral("L2410"), QStringLiteral("A2")));

    // An assertion rather than an expectation, because everything after it needs the number this
    // insert gives.
    ASSERT_EQ(d->Inserir(), 0) << d->UltimaMensagem().toStdString();
    // make left the number unset; Inserir writes the one it took into the header of the same
    // object.
    const int numero = VBA::CLng(cab.field(QStringLiteral("NossoNoDocumento")));
    EXPECT_GT(numero, 0);
    EXPECT_EQ(VBA::CInt(cab.field(QStringLiteral("Ano"))), 2024);   // Ano 0 is the year of Data
    EXPECT_EQ(cab.text(QStringLiteral("Moeda")), QStringLiteral("EUR"));

    EXPECT_DOUBLE_EQ(stock(QStringLiteral("PG001"), QStringLiteral("A2")), pg1 + 10);
    EXPECT_DOUBLE_EQ(lotColumn(QStringLiteral("QTDENT"), QStringLiteral("PG001"), QStringLiteral("L2410"), QStringLiteral("A2")), newLotIn + 10);
    // L2405 was already there, so its entries grow by the 2.5 of this document, whereas L2410 may
    // start from nothing.
    EXPECT_DOUBLE_EQ(lotColumn(QStringLiteral("QTDENT"), QStringLiteral("PG002"), QStringLiteral("L2405"), QStringLiteral("A2")), lotIn + 2.5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCGCLIN WHERE TPDOCUM = 'GEF' AND NNUMDOC = ?"), {int32_t(numero)}), 3);
    // The lot of the second article line sits on document line 3 (line 2 is a text line).
    EXPECT_EQ(count(QStringLiteral("SELECT NUMLINHA FROM LOTEMOVS WHERE TPDOCUM = 'GEF' AND NNUMDOC = ? AND CODLOT = 'L2405'"), {int32_t(numero)}), 3);

    // The read goes into a fresh object, so the values compared below come from the tables and not
    // from fields still held by d.
    DocumentoComercial r;
    ASSERT_EQ(r.Ler(QStringLiteral("GEF"), numero, 1, 2024), 0);
    const auto& rc = *r.cab();
    EXPECT_EQ(rc.text(QStringLiteral("Data")), QStringLiteral("15-03-2024"));
    EXPECT_EQ(rc.text(QStringLiteral("Terceiro")), QStringLiteral("F001"));
    EXPECT_EQ(rc.text(QStringLiteral("VossoNoDocumento")), QStringLiteral("GT 2024/118"));
    EXPECT_EQ(rc.text(QStringLiteral("Observacoes")), QStringLiteral("Entrega parcial; 'aspas' e \"mais\""));
    // Both sides are converted to currency, so the comparison does not depend on the type the
    // field has after the read.
    EXPECT_EQ(VBA::CCur(rc.field(QStringLiteral("ComissaoVendedor"))), VBA::CCur(2.5));
    EXPECT_EQ(VBA::CInt(rc.field(QStringLiteral("IvaIncluido"))), -1);
    EXPECT_EQ(rc.text(QStringLiteral("RegimeIva")), QString());
    EXPECT_EQ(VBA::CLng(r.field(QStringLiteral("Origem"))), 2);
    ASSERT_EQ(r.linhas()->items.size(), 3);
    EXPECT_EQ(r.linhas()->items[1]->text(QStringLiteral("Descricao")), QStringLiteral("Nota de linha"));
    EXPECT_EQ(VBA::CCur(r.linhas()->items[2]->field(QStringLiteral("Quantidade"))), VBA::CCur(2.5));
    EXPECT_EQ(VBA::CInt(r.linhas()->items[2]->field(QStringLiteral("NumeroDaLinha"))), 3);
    ASSERT_EQ(r.lotes().size(), 2);
    EXPECT_EQ(r.lotes()[1]->campos()->text(QStringLiteral("CodigoLote")), QStringLiteral("L2405"));
    EXPECT_EQ(r.lotes()[1]->campos()->text(QStringLiteral("VossoLote")), QStringLiteral("V-L2405"));
    // addLot sets no entry date and the document is dated 15-03-2024, so this date belongs to the
    // lot that existed before: an insert that adds to a known lot does not redate it.
    EXPECT_EQ(r.lotes()[1]->campos()->text(QStringLiteral("DataEntrada")), QStringLiteral("14-05-2024"));
    EXPECT_EQ(VBA::CInt(r.lotes()[1]->field(QStringLiteral("NumeroLinhaDocComercial"))), 2);

    // Removing undoes the stock and the lots.
    ASSERT_EQ(r.Remover(), 0);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("PG001"), QStringLiteral("A2")), pg1);
    EXPECT_DOUBLE_EQ(lotColumn(QStringLiteral("QTDENT"), QStringLiteral("PG002"), QStringLiteral("L2405"), QStringLiteral("A2")), lotIn);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCGCLIN WHERE TPDOCUM = 'GEF' AND NNUMDOC = ?"), {int32_t(numero)}), 0);
    // r keeps its key fields after the removal, so the second call looks for the same document and
    // can name it in its message.
    EXPECT_EQ(r.Remover(), erpDocumentoInexistente);
    EXPECT_EQ(r.UltimaMensagem(), QStringLiteral("Documento inexistente: GEF 1/%1 de 2024").arg(numero));

    // A read (and removed) document inserts anew, under the same number now free.
    EXPECT_EQ(r.Inserir(), 0) << r.UltimaMensagem().toStdString();
    EXPECT_EQ(VBA::CLng(r.cab()->field(QStringLiteral("NossoNoDocumento"))), numero);
    // The same object again, now holding a number that is taken: the refusal must come from the
    // row in the database, not from any state of r.
    EXPECT_EQ(r.Inserir(), erpNumeroEmUso);
    EXPECT_EQ(r.UltimaMensagem(), QStringLiteral("Já existe o documento GEF 1/%1 de 2024.").arg(numero));
}

// Checks how requested numbers and the counter work together for ORC in 2025. No other test here
// inserts a document of that type and year; one that did so between these calls would upset the
// sequence.
TEST_F(ErpDocuments, NumbersComeFromTheCounterOrAreTakenWhenFree)
{
    // Inserts one document and answers its number, or the negated error code when it was refused,
    // so that a single comparison covers both outcomes. A request for 0 leaves the choice to the
    // counter.
    auto next = [&](int requested) {
        auto d = make(QStringLiteral("ORC"), QStringLiteral("C001"), {{QStringLiteral("TB001"), QStringLiteral("A1"), 1, 45.9}},
                      QStringLiteral("02-01-2025"));
        d->cab()->setField(QStringLiteral("NossoNoDocumento"), requested);
        const long rc = d->Inserir();
        return rc ? -rc : VBA::CLng(d->cab()->field(QStringLiteral("NossoNoDocumento")));
    };
    // The first number is measured, not assumed, so the test also holds when it is repeated in the
    // same database. If it is 1, the calls below give 2, 11, 6, a refusal and 12, and the stored
    // counter ends at 12.
    const long first = next(0);
    EXPECT_EQ(next(0), first + 1);
    // Taking a free number above the counter moves the counter up to it, which is why the last
    // call gives first + 11 and not first + 2.
    EXPECT_EQ(next(first + 10), first + 10);
    EXPECT_EQ(next(first + 5), first + 5);          // a gap below the counter, free
    EXPECT_EQ(next(first + 5), -erpNumeroEmUso);    // now used
    EXPECT_EQ(next(0), first + 11);                 // the counter passed the highest number
    EXPECT_EQ(count(QStringLiteral("SELECT NUM FROM NUMDOC WHERE DOC = 'ORC' AND SERIE = 1 AND ANO = 2025")), first + 11);
}

// Runs a table of documents with one fault each. The third-party cases use codes that are valid
// elsewhere: F001 is a good supplier for GEF but no customer for FA, and C001 is a good customer
// but neither a supplier nor a sector. The document type thus decides where the code is looked up.
TEST_F(ErpDocuments, EachRefusalHasItsNumberAndTextAndLeavesNoRow)
{
    struct Case {
        const char* name;
        QString tipo, terceiro, data;
        int serie;
        QList<Line> lines;
        QString lot;   // a lot on line 1 of PG001 in A2 with this code (empty: none)
        int lotLine;
        long rc;
        QString message;
    } cases[] = {
        {"unknown type", QStringLiteral("XX"), QStringLiteral("C001"), QStringLiteral("01-02-2024"), 1, {}, {}, 0, erpTipoDocDesconhecido,
         QStringLiteral("Tipo de documento desconhecido: XX")},
        {"unknown series", QStringLiteral("FA"), QStringLiteral("C001"), QStringLiteral("01-02-2024"), 7, {}, {}, 0, erpSerieDesconhecida,
         QStringLiteral("Série desconhecida: 7 do tipo FA")},
        {"bad date", QStringLiteral("FA"), QStringLiteral("C001"), QStringLiteral("2024-02-01"), 1, {}, {}, 0, erpDataInvalida,
         QStringLiteral("Data inválida: 2024-02-01")},
        {"impossible date", QStringLiteral("FA"), QStringLiteral("C001"), QStringLiteral("31-02-2024"), 1, {}, {}, 0, erpDataInvalida,
         QStringLiteral("Data inválida: 31-02-2024")},
        {"unknown customer", QStringLiteral("FA"), QStringLiteral("F001"), QStringLiteral("01-02-2024"), 1, {}, {}, 0, erpTerceiroDesconhecido,
         QStringLiteral("Cliente desconhecido: F001")},
        {"unknown supplier", QStringLiteral("GEF"), QStringLiteral("C001"), QStringLiteral("01-02-2024"), 1, {}, {}, 0, erpTerceiroDesconhecido,
         QStringLiteral("Fornecedor desconhecido: C001")},
        {"unknown sector", QStringLiteral("SCO"), QStringLiteral("C001"), QStringLiteral("01-02-2024"), 1, {}, {}, 0, erpTerceiroDesconhecido,
         QStringLiteral("Sector desconhecido: C001")},
        {"unknown article", QStringLiteral("FA"), QStringLiteral("C001"), QStringLiteral("01-02-2024"), 1,
         {{QStringLiteral("ZZ9"), QStringLiteral("A1"), 1, 1}}, {}, 0, erpArtigoDesconhecido, QStringLiteral("Artigo desconhecido: ZZ9 (linha 1)")},
        {"unknown warehouse", QStringLiteral("FA"), QStringLiteral("C001"), QStringLiteral("01-02-2024"), 1,
         {{QStringLiteral("TB001"), QStringLiteral("A9"), 1, 1}}, {}, 0, erpArmazemDesconhecido, QStringLiteral("Armazém desconhecido: A9 (linha 1)")},
        {"no warehouse on a stock line", QStringLiteral("FA"), QStringLiteral("C001"), QStringLiteral("01-02-2024"), 1,
         {{QStringLiteral("TB001"), {}, 1, 1}}, {}, 0, erpArmazemDesconhecido, QStringLiteral("Armazém desconhecido:  (linha 1)")},
        {"unknown lot on an exit", QStringLiteral("SCO"), QStringLiteral("PROD"), QStringLiteral("01-02-2024"), 1,
         {{QStringLiteral("PG001"), QStringLiteral("A2"), 1, 1}}, QStringLiteral("L0000"), 1, erpLoteDesconhecido,
         QStringLiteral("Lote desconhecido: L0000 do artigo PG001 no armazém A2")},
        {"unknown lot on a return", QStringLiteral("DSC"), QStringLiteral("PROD"), QStringLiteral("01-02-2024"), 1,
         {{QStringLiteral("PG001"), QStringLiteral("A2"), 1, 1}}, QStringLiteral("L0000"), 1, erpLoteDesconhecido,
         QStringLiteral("Lote desconhecido: L0000 do artigo PG001 no armazém A2")},
        {"lot without its line", QStringLiteral("EPR"), QStringLiteral("PROD"), QStringLiteral("01-02-2024"), 1,
         {{QStringLiteral("PG001"), QStringLiteral("A2"), 1, 1}}, QStringLiteral("L7"), 2, erpLoteSemLinha,
         QStringLiteral("O lote L7 não corresponde a nenhuma linha de artigo (2).")},
    };
    // Totals over the whole tables, so rows left by earlier tests do not matter. They are compared
    // once after the loop: a case that leaves a row behind makes the test fail, but without naming
    // the case.
    const long before = count(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB"));
    const long linesBefore = count(QStringLiteral("SELECT COUNT(*) FROM DOCGCLIN"));
    for (const auto& c : cases) {
        auto d = make(c.tipo, c.terceiro, c.lines, c.data, c.serie);
        if (!c.lot.isEmpty()) addLot(*d, c.lotLine, QStringLiteral("PG001"), c.lot, QStringLiteral("A2"), 1);
        // Validar and Inserir must give the same code, so a caller that skips the validation is
        // refused in the same way. Validar comes first, so the message checked next is its own.
        EXPECT_EQ(d->Validar(), c.rc) << c.name;
        EXPECT_EQ(d->UltimaMensagem(), c.message) << c.name;
        EXPECT_EQ(d->Inserir(), c.rc) << c.name;
        EXPECT_EQ(d->UltimoErro(), c.rc) << c.name;
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB")), before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCGCLIN")), linesBefore);
}

// Shows that the insert is one transaction. A trigger makes the server fail in the middle of it,
// and afterwards the header, the counter and the stock must all be as before.
TEST_F(ErpDocuments, AFailureInsideTheInsertLeavesNoRowAndNoCounter)
{
    // The year matters: the check on NUMDOC below expects no counter at all for FA in 2023. The
    // other test that uses this type and year is refused before it writes, so a new test that
    // inserts an FA document dated 2023 would break this one.
    auto d = make(QStringLiteral("FA"), QStringLiteral("C002"), {{QStringLiteral("TB002"), QStringLiteral("A1"), 1, 24.5}},
                  QStringLiteral("20-06-2023"));
    // The server refuses the line after the header and the counter were written.
    db->connection()->Execute(QStringLiteral("CREATE TRIGGER TESTE_FALHA BEFORE INSERT ON DOCGCLIN FOR EACH ROW "
                                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falha de teste'"));
    const long heads = count(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB"));
    const double tb2 = stock(QStringLiteral("TB002"), QStringLiteral("A1"));
    // The error is caught here, so the trigger is dropped on the next line even though the insert
    // failed. If it stayed, it would refuse each later document with lines in this database.
    const long raised = TestSupport::raised([&] { d->Inserir(); }).number;
    db->connection()->Execute(QStringLiteral("DROP TRIGGER TESTE_FALHA"));
    // A failure of the server is raised as an error, unlike the refusals in the other tests, which
    // come back as the result of Inserir.
    EXPECT_NE(raised, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB")), heads);
    // The counter row would have been the first for this year, so the rollback must remove it
    // altogether and not just set it back.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM NUMDOC WHERE DOC = 'FA' AND ANO = 2023")), 0);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("TB002"), QStringLiteral("A1")), tb2);
}

// A text that does not fit its column is answered with a code and a message that names the field,
// its length and the limit. Without that check the outcome would be left to the server and its SQL
// mode.
TEST_F(ErpDocuments, OverlongTextsAreRefusedBeforeAnythingIsWritten)
{
    auto d = make(QStringLiteral("FA"), QStringLiteral("C002"), {{QStringLiteral("TB002"), QStringLiteral("A1"), 1, 24.5}},
                  QStringLiteral("20-06-2023"));
    d->cab()->setField(QStringLiteral("Processo"), QString(300, u'x'));
    const long heads = count(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB"));
    EXPECT_EQ(d->Inserir(), erpTextoLongo);
    EXPECT_EQ(d->UltimaMensagem(), QStringLiteral("Texto demasiado longo: Processo (300 caracteres, máximo 40)"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB")), heads);
}

// Tests both sides of the limit of 40 with characters that take two UTF-16 units each. A check
// based on QString::size would count 80 for the text that fits and refuse it.
TEST_F(ErpDocuments, TextLengthsCountCharactersAsTheDatabaseDoes)
{
    // Characters outside the basic plane are two UTF-16 units but one character of the column.
    const QString brush = QString::fromUcs4(U"\U0001F3A8"), kanji = QString::fromUcs4(U"\U00020BB7");
    QString fits;
    // Twenty pairs make 40 characters and 80 UTF-16 units, exactly the limit of the column. One
    // more brush, added further down, makes 41 characters, and that is the number the message must
    // show.
    for (int i = 0; i < 20; ++i) fits += brush + kanji;
    ASSERT_EQ(fits.size(), 80);
    auto d = make(QStringLiteral("FA"), QStringLiteral("C002"), {{QStringLiteral("TB002"), QStringLiteral("A1"), 1, 24.5}},
                  QStringLiteral("20-06-2027"));
    d->cab()->setField(QStringLiteral("Processo"), fits);
    ASSERT_EQ(d->Inserir(), 0) << d->UltimaMensagem().toStdString();
    // The order follows the placeholders of the query below: type, series, number, year.
    const VBA::VariantArray key{QStringLiteral("FA"), int16_t(1), VBA::CLng(d->cab()->field(QStringLiteral("NossoNoDocumento"))), int16_t(2027)};
    // The text is read from the column itself, so a cut or a replaced character would show. These
    // characters need four bytes in UTF-8, which the utf8mb4 character set of the test database
    // can hold.
    EXPECT_EQ(VBA::CStr(ss->scalar(QStringLiteral("SELECT PROCESSO FROM DOCGCCAB WHERE TPDOC = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?"), key)),
              fits);
    EXPECT_EQ(d->Remover(), 0);
    // Clears the counter for 2027 as well, so the test leaves neither a document nor a number for
    // that year.
    ss->exec(QStringLiteral("DELETE FROM NUMDOC WHERE DOC = 'FA' AND ANO = 2027"));

    auto over = make(QStringLiteral("FA"), QStringLiteral("C002"), {{QStringLiteral("TB002"), QStringLiteral("A1"), 1, 24.5}},
                     QStringLiteral("20-06-2027"));
    over->cab()->setField(QStringLiteral("Processo"), fits + brush);
    const long heads = count(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB"));
    EXPECT_EQ(over->Inserir(), erpTextoLongo);
    EXPECT_EQ(over->UltimaMensagem(), QStringLiteral("Texto demasiado longo: Processo (41 caracteres, máximo 40)"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB")), heads);
}

// Follows one article and one lot through a quote, an invoice, an exit, a return, a change and the
// removals. The expected values are offsets from the quantities measured here, so each step builds
// on the one before and the order cannot be changed.
TEST_F(ErpDocuments, StockAndLotsMoveByTheDocumentType)
{
    const double tb1 = stock(QStringLiteral("TB001"), QStringLiteral("A1"));
    const double pg1 = stock(QStringLiteral("PG001"), QStringLiteral("A2"));
    const double out = lotColumn(QStringLiteral("QTDSID"), QStringLiteral("PG001"), QStringLiteral("L2401"), QStringLiteral("A2"));

    // A quote moves no stock, even though its line has an article, a warehouse and a quantity of
    // 3.
    auto quote = make(QStringLiteral("ORC"), QStringLiteral("C001"), {{QStringLiteral("TB001"), QStringLiteral("A1"), 3, 45.9}});
    ASSERT_EQ(quote->Inserir(), 0);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("TB001"), QStringLiteral("A1")), tb1);

    // The second line has quantity 0 and must not stop the insert. The first has an article
    // without stock keeping, so its warehouse must not gain a negative figure.
    auto service = make(QStringLiteral("FA"), QStringLiteral("C001"),
                        {{QStringLiteral("SV001"), QStringLiteral("A1"), 1, 3.5}, {QStringLiteral("TB001"), QStringLiteral("A1"), 0, 45.9}});
    ASSERT_EQ(service->Inserir(), 0) << service->UltimaMensagem().toStdString();
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("SV001"), QStringLiteral("A1")), 0);   // keeps no stock

    // The line and its lot carry the same 2.5: the line lowers the stock in ARTARM and the lot
    // raises QTDSID in ARTLOT.
    auto exit = make(QStringLiteral("SCO"), QStringLiteral("PROD"), {{QStringLiteral("PG001"), QStringLiteral("A2"), 2.5, 0}});
    addLot(*exit, 1, QStringLiteral("PG001"), QStringLiteral("L2401"), QStringLiteral("A2"), 2.5);
    ASSERT_EQ(exit->Inserir(), 0) << exit->UltimaMensagem().toStdString();
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("PG001"), QStringLiteral("A2")), pg1 - 2.5);
    EXPECT_DOUBLE_EQ(lotColumn(QStringLiteral("QTDSID"), QStringLiteral("PG001"), QStringLiteral("L2401"), QStringLiteral("A2")), out + 2.5);

    // The return brings 1 back, so the stock stands at -2.5 + 1 = -1.5 from the start. QTDSID
    // stays at + 2.5, so a return is not booked as a smaller exit of the lot.
    auto back = make(QStringLiteral("DSC"), QStringLiteral("PROD"), {{QStringLiteral("PG001"), QStringLiteral("A2"), 1, 0}});
    addLot(*back, 1, QStringLiteral("PG001"), QStringLiteral("L2401"), QStringLiteral("A2"), 1);
    ASSERT_EQ(back->Inserir(), 0);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("PG001"), QStringLiteral("A2")), pg1 - 1.5);
    EXPECT_DOUBLE_EQ(lotColumn(QStringLiteral("QTDSID"), QStringLiteral("PG001"), QStringLiteral("L2401"), QStringLiteral("A2")), out + 2.5);

    // Changing the exit replaces its movements.
    exit->linhas()->items[0]->setField(QStringLiteral("Quantidade"), 4);
    // The lot has its own quantity, so it is changed together with the line to keep the two equal.
    exit->lotes()[0]->setField(QStringLiteral("QuantidadeMovimentada"), 4);
    ASSERT_EQ(exit->Alterar(), 0) << exit->UltimaMensagem().toStdString();
    // The old 2.5 is taken back before the new 4 counts: -4 + 1 = -3. If Alterar only added its
    // movements, the stock would be at -5.5 and QTDSID at + 6.5.
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("PG001"), QStringLiteral("A2")), pg1 - 3);
    EXPECT_DOUBLE_EQ(lotColumn(QStringLiteral("QTDSID"), QStringLiteral("PG001"), QStringLiteral("L2401"), QStringLiteral("A2")), out + 4);
    // Removing both documents must bring the stock and the lot back to the measured start. The
    // quote and the invoice stay in the database.
    ASSERT_EQ(exit->Remover(), 0);
    ASSERT_EQ(back->Remover(), 0);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("PG001"), QStringLiteral("A2")), pg1);
    EXPECT_DOUBLE_EQ(lotColumn(QStringLiteral("QTDSID"), QStringLiteral("PG001"), QStringLiteral("L2401"), QStringLiteral("A2")), out);
}

// SugereValoresLin fills a line from its article under seven switches. The line is passed beside
// the document and is not added to it; the document supplies the type and the third party, and
// nothing is inserted.
TEST_F(ErpDocuments, SuggestedValuesComeFromTheArticleByEachSwitch)
{
    auto d = make(QStringLiteral("FA"), QStringLiteral("C001"), {}, QStringLiteral("10-10-2024"));
    auto line = std::make_shared<DocumentosGcLin>();
    line->setField(QStringLiteral("Artigo"), QStringLiteral("TB001"));
    // The quantity has a part in the discount: with 6 units the composite is 10+5, while the
    // discount test below gets only 10 for the same article and customer with 2 units.
    line->setField(QStringLiteral("Quantidade"), 6);
    const bool all[7] = {true, true, true, true, true, true, true};
    ASSERT_EQ(d->SugereValoresLin(line, all), 0);
    EXPECT_EQ(line->text(QStringLiteral("Descricao")), QStringLiteral("Tinta plástica branca mate 15 L"));
    EXPECT_EQ(line->text(QStringLiteral("Unidade")), QStringLiteral("UN"));
    EXPECT_EQ(VBA::CCur(line->field(QStringLiteral("PrecoUnitario"))), VBA::CCur(45.9));
    EXPECT_EQ(line->text(QStringLiteral("Desconto")), QStringLiteral("10+5"));
    // The parts of 10+5 apply one after the other: 100 less 10% is 90, and 90 less 5% is 85.5, so
    // the rate is 14.5 and not 15.
    EXPECT_EQ(VBA::CCur(line->field(QStringLiteral("TaxaDesconto"))), VBA::CCur(14.5));
    EXPECT_EQ(VBA::CLng(line->field(QStringLiteral("IvaLinhas"))), 3);
    EXPECT_EQ(VBA::CCur(line->field(QStringLiteral("TaxaIVA"))), VBA::CCur(23));
    EXPECT_EQ(line->text(QStringLiteral("Armazem")), QStringLiteral("A1"));

    // Off switches leave their fields; a supplier document prices at the average cost.
    auto in = make(QStringLiteral("GEF"), QStringLiteral("F001"), {});
    auto l2 = std::make_shared<DocumentosGcLin>();
    l2->setField(QStringLiteral("Artigo"), QStringLiteral("PG001"));
    l2->setField(QStringLiteral("Descricao"), QStringLiteral("minha"));
    // The first switch is off, so the description typed before must survive. The price and the
    // warehouse are still filled in.
    const bool some[7] = {false, true, true, false, true, false, true};
    ASSERT_EQ(in->SugereValoresLin(l2, some), 0);
    EXPECT_EQ(l2->text(QStringLiteral("Descricao")), QStringLiteral("minha"));
    EXPECT_EQ(VBA::CCur(l2->field(QStringLiteral("PrecoUnitario"))), VBA::CCur(6.35));
    EXPECT_EQ(l2->text(QStringLiteral("Armazem")), QStringLiteral("A2"));

    // A text line is left alone; an unknown article is refused.
    auto note = std::make_shared<DocumentosGcLin>();
    note->setField(QStringLiteral("Descricao"), QStringLiteral("nota"));
    // All switches are on, yet a line without an article is a success that changes nothing; only
    // an article code that cannot be found is an error.
    EXPECT_EQ(d->SugereValoresLin(note, all), 0);
    EXPECT_EQ(note->text(QStringLiteral("Unidade")), QString());
    auto ghost = std::make_shared<DocumentosGcLin>();
    ghost->setField(QStringLiteral("Artigo"), QStringLiteral("ZZ9"));
    EXPECT_EQ(d->SugereValoresLin(ghost, all), erpArtigoDesconhecido);
}

// An accounting document needs a commercial one that is already inserted. The first part goes
// through the two refusals before that point and then the success; the second uses a third party
// whose invoice is accepted but whose accounting document is not.
TEST_F(ErpDocuments, AccountingDocumentsAreRefusedForThirdPartiesSoMarked)
{
    auto ok = make(QStringLiteral("FA"), QStringLiteral("C001"), {{QStringLiteral("TB002"), QStringLiteral("A1"), 2, 24.5}});
    auto ctb = std::make_shared<DocumentoContabilistico>();
    EXPECT_EQ(ctb->Validar(), erpSemDocumentoComercial);
    ctb->setDocumento(ok);
    EXPECT_EQ(ctb->Validar(), erpDocumentoNaoInserido);
    // ctb shares the object ok, so it sees this insert without a second call to setDocumento.
    ASSERT_EQ(ok->Inserir(), 0);
    EXPECT_EQ(ctb->Inserir(), 0) << ctb->UltimaMensagem().toStdString();
    // The amount is 2 x 24.5 = 49; make gives the line neither a discount nor a tax rate. Being
    // whole, it can be read through count.
    EXPECT_EQ(count(QStringLiteral("SELECT VALOR FROM DOCCTB WHERE TPDOC = 'FA' AND NNUMDOC = ?"),
                    {ok->cab()->field(QStringLiteral("NossoNoDocumento"))}), 49);

    auto marked = make(QStringLiteral("FA"), QStringLiteral("C999"), {{QStringLiteral("TB002"), QStringLiteral("A1"), 1, 24.5}});
    ASSERT_EQ(marked->Inserir(), 0);
    auto refused = std::make_shared<DocumentoContabilistico>();
    refused->setDocumento(marked);
    EXPECT_EQ(refused->Inserir(), erpTerceiroSemContabilidade);
    EXPECT_EQ(refused->UltimaMensagem(), QStringLiteral("O terceiro C999 não tem ligação à contabilidade."));
}

// The amounts and quantities arrive as text in Portuguese notation, so the locale has to be set
// before the first calculation: 1.000,00 must be read as one thousand. The scoped object limits
// the change to this test.
TEST_F(ErpDocuments, DiscountRulesGiveAnAmountAndACompositeText)
{
    VBA::ScopedLocale pt(VBA::LocaleProfile::portuguese());
    ExcepDescontosComissoes e;
    // The calculation takes its input by position in an array of 13. The slots not set here stay
    // empty texts, not Null or Empty variants.
    auto params = [](QString artigo, QString grupo, QString cliente, QString grupoCli, QString data, QString valor, QString qtd) {
        VBA::VariantArray a(13, VBA::Variant(QString()));
        a[1] = grupo;
        a[4] = artigo;
        a[5] = grupoCli;
        a[6] = cliente;
        a[7] = data;
        a[8] = valor;
        a[9] = qtd;
        a[10] = QStringLiteral("0");
        a[11] = QStringLiteral("1");
        return a;
    };
    // The expected amounts follow from the composite text: 1000 at 10+5 gives 100 + 45 = 145, 200
    // at 10 gives 20, and 50.5 at 3 gives 1.515, which currency with its four decimals holds
    // exactly. The second case has the same article and customer as the first but a quantity of 2,
    // too few for the second part.
    struct Case {
        const char* name;
        VBA::VariantArray p;
        double amount;
        QString composite;
    } cases[] = {
        {"article and customer", params("TB001", "TINT", "C001", "REV", "10-10-2024", "1.000,00", "6"), 145, QStringLiteral("10+5")},
        {"below the minimum quantity", params("TB001", "TINT", "C001", "REV", "10-10-2024", "200,00", "2"), 20, QStringLiteral("10")},
        {"group only", params("PG002", "PIGM", "C002", "OBR", "10-10-2024", "50,5", "1"), 1.515, QStringLiteral("3")},
        {"no rule", params("VR001", "VERN", "C002", "OBR", "10-10-2024", "100", "1"), 0, QString()},
    };
    for (auto& c : cases) {
        EXPECT_EQ(e.CalcularDescontoComissao(c.p), VBA::CCur(c.amount)) << c.name;
        // One object serves all the cases, so the last one also shows that the composite text of
        // the case before is cleared when no rule applies.
        EXPECT_EQ(e.text(QStringLiteral("DescontoComposto")), c.composite) << c.name;
    }
    // A date that cannot be read is raised as a Visual Basic error, not answered as an amount of
    // 0, which would look like having no rule.
    EXPECT_VB_ERROR(e.CalcularDescontoComissao(params("TB001", "", "", "", "ontem", "1", "1")), VBA::errTypeMismatch);
}

// Uses a document only through names and variants, as a late-bound client does, and then checks
// the journal. The journal is cleared first because the count at the end expects exactly one
// Inserir.
TEST_F(ErpDocuments, LateBoundDocumentJournalsItsCalls)
{
    Journal::clear();
    auto doc = createObject(QStringLiteral("DocumentoComercial"));
    QList<VBA::Variant> none;
    auto cab = NextObject::unwrap<NextObject>(doc->invoke(QStringLiteral("Cab"), CallType::Get, none));
    ASSERT_TRUE(cab);
    auto let = [](NextObject& o, const char* name, VBA::Variant v) {
        QList<VBA::Variant> a{std::move(v)};
        o.invoke(QString::fromLatin1(name), CallType::Let, a);
    };
    let(*cab, "TipoDocumento", QStringLiteral("ORC"));
    let(*cab, "Serie", int16_t(1));
    let(*cab, "Terceiro", QStringLiteral("C003"));
    // Data is given as a date value here, while the other tests pass text, and Ano is an explicit
    // Null rather than unset. The insert must accept both.
    let(*cab, "Data", VBA::DateSerial(2024, 11, 5));
    let(*cab, "Ano", VBA::Variant::Null());
    auto line = createObject(QStringLiteral("DocumentosGcLin"));
    let(*line, "Artigo", QStringLiteral("VR001"));
    // The wrapped line comes first, then the seven switches one by one, where the direct call
    // takes them as an array.
    QList<VBA::Variant> sug{NextObject::wrap(line), true, true, true, false, true, false, true};
    EXPECT_EQ(VBA::CLng(doc->invoke(QStringLiteral("SugereValoresLin"), CallType::Method, sug)), 0);
    QList<VBA::Variant> add{NextObject::wrap(line)};
    // The first line added is answered with 1, the same index that Linhas takes below.
    EXPECT_EQ(VBA::CLng(doc->invoke(QStringLiteral("AdicionaLinha"), CallType::Method, add)), 1);
    EXPECT_EQ(VBA::CLng(doc->invoke(QStringLiteral("Inserir"), CallType::Method, none)), 0);
    QList<VBA::Variant> one{1};
    auto first = NextObject::unwrap<NextObject>(doc->invoke(QStringLiteral("Linhas"), CallType::Get, one));
    ASSERT_TRUE(first);
    // No description was set by this test, so it came from the article through SugereValoresLin,
    // which filled the same line object that was added afterwards.
    EXPECT_EQ(first->text(QStringLiteral("Descricao")), QStringLiteral("Verniz aquoso incolor 1 L"));
    QList<VBA::Variant> two{2};
    // Linhas counts from 1, so with one line the index 2 is already out of range and raises an
    // error instead of giving an empty object.
    EXPECT_VB_ERROR(doc->invoke(QStringLiteral("Linhas"), CallType::Get, two), VBA::errSubscriptOutOfRange);
    // 438 is Visual Basic's error for a property or method that the object does not support.
    EXPECT_VB_ERROR(doc->invoke(QStringLiteral("Imprimir"), CallType::Method, none), 438);
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("Inserir")), 1);
    // Journal entries name the object by class and id, so the assignment can be traced to this
    // very header and not just to some header.
    EXPECT_TRUE(Journal::lines().contains(QStringLiteral("DocumentoCab#%1.TipoDocumento=\"ORC\"").arg(cab->objectId())));
}

} // namespace
