// What the work class does in the ERP database itself, against the stand-in on MariaDB: the
// print copies register, the production-order procedures, the recordset templates (the header
// one from the server's catalog), the document-type lookup, and the document insert from
// recordsets.
#include "Adox.h"
#include "NextSessionFixture.h"
#include "VbError.h"
#include "modErrorHandling.h"

using namespace VeltrixNextApi;
using namespace VeltrixNextApi::testing;
using SageApiNextPlus::Journal;

namespace {

// Fixture for the tests that look at the ERP tables directly. Its two helpers turn rows into lists
// of texts, so one comparison covers content, order and number of rows.
class DatabaseOperations : public NextSession {
protected:
    // Gives one text for each print copy of the user, such as "FA 15 via 1 #987655", sorted by
    // type, number and copy so that the order of insertion does not matter.
    QStringList copies(const QString& user)
    {
        QStringList out;
        // The name is put into the SQL text here, so its quotes are doubled: d'Ávila becomes
        // d''Ávila.
        for (auto rs = rows(QStringLiteral("SELECT TPDOC, NUMDOC, NUMVIA, CHAVE FROM IMPRESSA WHERE UTILIZ = '%1' ORDER BY TPDOC, NUMDOC, NUMVIA")
                                .arg(QString(user).replace(u'\'', QStringLiteral("''"))));
             !rs->EOF_(); rs->MoveNext())
            out << QStringLiteral("%1 %2 via %3 #%4")
                       .arg(VBA::CStr(rs->value(QStringLiteral("TPDOC"))), VBA::CStr(rs->value(QStringLiteral("NUMDOC"))),
                            VBA::CStr(rs->value(QStringLiteral("NUMVIA"))), VBA::CStr(rs->value(QStringLiteral("CHAVE"))));
        return out;
    }
    // Reads from the current record to the end and leaves the recordset there, so a second call on
    // the same recordset gives an empty list.
    QStringList orders(const ADODB::RecordsetPtr& rs)
    {
        QStringList out;
        for (; !rs->EOF_(); rs->MoveNext()) out << VBA::CStr(rs->value(QStringLiteral("NUMERO")));
        return out;
    }
};

TEST_F(DatabaseOperations, PrintCopiesAreRegisteredAndDeletedExactly)
{
    // The apostrophes in this user and in the type F'A would end an SQL text early if they were
    // joined in unescaped, so both the insert and the delete are tried with them.
    const QString user = QStringLiteral("d'Ávila");
    DAL_Next& w = f.worker();
    // With False as first argument SetNumVias deletes, with True it registers. Deleting first also
    // clears what an earlier run may have left, which would make the registering below fail on
    // duplicate rows.
    ASSERT_TRUE(f.SetNumVias(false, 0, user, QStringLiteral("F'A"), 2024, 1, 15, 0));   // nothing there yet: True
    ASSERT_TRUE(f.SetNumVias(false, 0, user, QStringLiteral("FA"), 2024, 1, 15, 0));
    // The last argument is the number of copies, so 3 gives via 1 to 3. In the rows expected below
    // CHAVE begins at 987655 for the first copy of each document and rises by one; the 123 passed
    // here does not show in it.
    ASSERT_TRUE(f.SetNumVias(true, 123, user, QStringLiteral("F'A"), 2024, 1, 15, 3));
    ASSERT_TRUE(w.SetNumVias(true, 0, user, QStringLiteral("FA"), 2024, 1, 15, 2));
    // The same document under another user, there to show that the delete further down is limited
    // by user as well as by document.
    ASSERT_TRUE(w.SetNumVias(true, 0, QStringLiteral("outro"), QStringLiteral("F'A"), 2024, 1, 15, 1));
    EXPECT_EQ(copies(user), (QStringList{"F'A 15 via 1 #987655", "F'A 15 via 2 #987656", "F'A 15 via 3 #987657",
                                         "FA 15 via 1 #987655", "FA 15 via 2 #987656"}));
    EXPECT_TRUE(w.SetNumVias(true, 0, user, QStringLiteral("GR"), 2024, 1, 15, 0));   // no copies, an empty batch
    // The delete takes the user's copies of that document only.
    ASSERT_TRUE(f.SetNumVias(false, 0, user, QStringLiteral("F'A"), 2024, 1, 15, 0));
    EXPECT_EQ(copies(user), (QStringList{"FA 15 via 1 #987655", "FA 15 via 2 #987656"}));
    EXPECT_EQ(copies(QStringLiteral("outro")), QStringList{"F'A 15 via 1 #987655"});
    // Registering again without deleting first: the database refuses the rows, False.
    EXPECT_FALSE(w.SetNumVias(true, 0, user, QStringLiteral("FA"), 2024, 1, 15, 1));
    // Removes the remaining rows of both users, so the register is left without this test's
    // copies.
    ASSERT_TRUE(w.SetNumVias(false, 0, user, QStringLiteral("FA"), 2024, 1, 15, 0));
    ASSERT_TRUE(w.SetNumVias(false, 0, QStringLiteral("outro"), QStringLiteral("F'A"), 2024, 1, 15, 0));
}

TEST_F(DatabaseOperations, PrintCopiesWithoutAnOpenRecordsetAnswerFalse)
{
    // Two states are tried: no data-access object at all, then an object that was never opened.
    // Both answer False, unlike the production-order calls, which raise when the object is
    // missing.
    BAL_Next other;
    EXPECT_FALSE(other.SetNumVias(true, 0, QStringLiteral("x"), QStringLiteral("FA"), 2024, 1, 1, 1));   // no data-access object
    auto closed = std::make_shared<VeltrixDataAccess::CDataAccess>();
    other.setDataAccess(VBA::Variant::fromObject(closed));
    EXPECT_FALSE(other.SetNumVias(true, 0, QStringLiteral("x"), QStringLiteral("FA"), 2024, 1, 1, 1));
    EXPECT_FALSE(other.SetNumVias(false, 0, QStringLiteral("x"), QStringLiteral("FA"), 2024, 1, 1, 1));
}

TEST_F(DatabaseOperations, ProductionOrdersThroughTheirProcedures)
{
    // Starts null; each call hands back its own recordset through this reference, which orders()
    // then reads to the end.
    ADODB::RecordsetPtr rs;
    ASSERT_TRUE(f.QN_LerPreSelecionadas(PRESEL_ORDFAB_TODAS, rs));
    EXPECT_EQ(orders(rs), (QStringList{"OF24/001", "OF24/002", "OF24/003", "OF24/004"}));
    // The optional date narrows the same list: of the four orders only 001 and 004 remain for 4
    // June 2024.
    VBA::Variant date = VBA::Variant(VBA::CDate(QStringLiteral("2024-06-04")));
    ASSERT_TRUE(f.QN_LerPreSelecionadas(PRESEL_ORDFAB_TODAS, rs, date));
    EXPECT_EQ(orders(rs), (QStringList{"OF24/001", "OF24/004"}));
    ASSERT_TRUE(f.QN_LerPreSelecionadas(PRESEL_ORDFAB_ACTIVAS, rs));
    EXPECT_EQ(orders(rs), QStringList{"OF24/001"});

    // The numbers are joined in the order of ORDEM_ID, so the first one belongs to order 1 and the
    // second to order 2. "20,10" therefore means that order 1 now holds 20.
    const QString seq = QStringLiteral("SELECT GROUP_CONCAT(SEQUENCIA ORDER BY ORDEM_ID) FROM ORDENSFABRICO WHERE ORDEM_ID IN (1, 2)");
    ASSERT_TRUE(f.QN_Ordens_TrocaSequencia(1, 2));
    EXPECT_EQ(VBA::CStr(scalar(seq)), QStringLiteral("20,10"));
    // Swapping an order with itself must change nothing; an exchange that overwrote one value
    // before reading it could lose the number here.
    ASSERT_TRUE(f.QN_Ordens_TrocaSequencia(1, 1));
    EXPECT_EQ(VBA::CStr(scalar(seq)), QStringLiteral("20,10"));
    // The arguments in reverse order swap the same pair again, which also puts the sequence back
    // to 10,20.
    ASSERT_TRUE(f.QN_Ordens_TrocaSequencia(2, 1));
    EXPECT_EQ(VBA::CStr(scalar(seq)), QStringLiteral("10,20"));
}

TEST_F(DatabaseOperations, ProductionOrdersWithoutADataAccessObjectRaise)
{
    BAL_Next other;
    ADODB::RecordsetPtr before = ADODB::Recordset::create();
    // The recordset passed in is not null, so the last check can tell whether the failing call
    // replaced it.
    ADODB::RecordsetPtr rs = before;
    // Runs the same checks for both methods: 0 is the reading of the orders, 1 the swap. FAIL
    // leaves the whole test, so a first call that does not raise also ends the loop.
    for (int member = 0; member < 2; ++member) {
        try {
            member == 0 ? other.QN_LerPreSelecionadas(PRESEL_ORDFAB_TODAS, rs) : other.QN_Ordens_TrocaSequencia(1, 2);
            FAIL() << member;
        } catch (const VBA::Error& e) {
            EXPECT_EQ(e.Number(), VBA::errObjectVariableNotSet);
            // The source names the outer class and the method called, so the expected text changes
            // with the member.
            EXPECT_EQ(e.Source(), member == 0 ? QStringLiteral("BAL_Next: QN_LerPreSelecionadas")
                                              : QStringLiteral("BAL_Next: QN_Ordens_TrocaSequencia"));
        }
    }
    EXPECT_EQ(rs, before);
}

TEST_F(DatabaseOperations, TemplatesHaveTheTablesColumnsAndNoRows)
{
    // What a recordset on the table reports, in the table's order.
    auto shapeOf = [&](const QString& sql) {
        // Each column becomes "name:type:size", the same form fieldsOf gives, so a template and a
        // table can be compared as lists, with the order of columns included.
        QStringList out;
        auto rs = rows(sql);
        for (long i = 0; i < rs->Fields()->Count(); ++i) {
            const auto fld = rs->Fields()->Item(int(i));
            out << QStringLiteral("%1:%2:%3").arg(fld->Name()).arg(int(fld->Type())).arg(fld->DefinedSize());
        }
        return out;
    };
    auto fieldsOf = [](const ADODB::RecordsetPtr& rs) {
        QStringList out;
        for (long i = 0; i < rs->Fields()->Count(); ++i) {
            const auto fld = rs->Fields()->Item(int(i));
            out << QStringLiteral("%1:%2:%3").arg(fld->Name()).arg(int(fld->Type())).arg(fld->DefinedSize());
        }
        return out;
    };
    const ADODB::RecordsetPtr cab = f.TemplateCabecalho();
    // The condition 1 = 0 is never true, so the query returns the columns of the table without
    // reading a row.
    const QStringList cabShape = shapeOf(QStringLiteral("SELECT * FROM DOCGCCAB WHERE 1 = 0"));
    EXPECT_EQ(fieldsOf(cab), cabShape);
    // Section 0 is the part before the first colon, the column name. Naming the first and last
    // column ties the comparison to a known table and does not rest on two lists merely being
    // equal.
    EXPECT_EQ(cabShape.first().section(u':', 0, 0), QStringLiteral("TPDOC"));
    EXPECT_EQ(cabShape.last().section(u':', 0, 0), QStringLiteral("ORIGEM"));
    EXPECT_EQ(cab->RecordCount(), 0);
    EXPECT_TRUE(cab->EOF_());

    const ADODB::RecordsetPtr lin1 = f.TemplateLinhas(), lin2 = f.TemplateLinhas();
    // Each call must build a new recordset. The row added to lin1 below shows it: lin1 counts 1
    // while lin2 stays at 0, so callers can fill their templates independently.
    EXPECT_NE(lin1, lin2);
    EXPECT_EQ(fieldsOf(lin1), shapeOf(QStringLiteral("SELECT * FROM DOCGCLIN WHERE 1 = 0")));
    lin1->AddNew();
    lin1->setValue(QStringLiteral("ARTIGO"), QStringLiteral("TB001"));
    lin1->Update();
    EXPECT_EQ(lin1->RecordCount(), 1);
    EXPECT_EQ(lin2->RecordCount(), 0);
    EXPECT_EQ(f.TemplateCabecalho()->RecordCount(), 0);

    const QStringList lotes = fieldsOf(f.TemplateLotes());
    // The lot template has one column more than the table, DTAENTRA at its end, so the last entry
    // is cut off before the comparison and checked by itself.
    EXPECT_EQ(lotes.mid(0, lotes.size() - 1), shapeOf(QStringLiteral("SELECT * FROM LOTEMOVS WHERE 1 = 0")));
    EXPECT_EQ(lotes.last().section(u':', 0, 0), QStringLiteral("DTAENTRA"));

    // The catalog of the ODBC connection: a table it does not hold is 3265.
    ADODB::ConnectionPtr conn;
    ASSERT_TRUE(da->GetConnection(conn));
    auto catalog = ADOX::Catalog::create();
    catalog->setActiveConnection(conn);
    EXPECT_GT(catalog->Tables().Count(), 10);
    EXPECT_EQ(catalog->Tables().Item(QStringLiteral("IMPRESSA"))->Columns().Item(QStringLiteral("UTILIZ"))->DefinedSize, 40);
    try {
        catalog->Tables().Item(QStringLiteral("NAOEXISTE"));
        FAIL();
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), 3265);
    }
}

TEST_F(DatabaseOperations, DocumentTypeLookupBindsItsCode)
{
    // IGNORE lets the test run again when the row is already there. The doubled quote stores the
    // code Q'1.
    db->connection()->Execute(QStringLiteral("INSERT IGNORE INTO TPDOC (CODIGO, DESCR, ENTIDADE, AREAG) VALUES ('Q''1', 'com aspa', 3, 4)"));
    DAL_Next& w = f.worker();
    // Both codes answer 1, the one with an apostrophe included; the customer and supplier types
    // below answer 0.
    EXPECT_EQ(w.pTipoMovimento(QStringLiteral("EPR")), 1);
    EXPECT_EQ(w.pTipoMovimento(QStringLiteral("Q'1")), 1);
    EXPECT_EQ(w.pTipoMovimento(QStringLiteral("FA")), 0);    // a customer document
    EXPECT_EQ(w.pTipoMovimento(QStringLiteral("GEF")), 0);   // a supplier document
    // Passed as a value, the whole text is one code that no type has, so the answer is 0. Joined
    // into the SQL text, its condition would hold for every row.
    EXPECT_EQ(w.pTipoMovimento(QStringLiteral("X' OR '1'='1")), 0);
    // A null string is an unknown code like the others and raises nothing.
    EXPECT_EQ(w.pTipoMovimento(QString()), 0);
    BAL_Next other;
    try {
        // The worker is called directly, so the error's source names DAL_Next and not the outer
        // BAL_Next.
        other.worker().pTipoMovimento(QStringLiteral("EPR"));
        FAIL();
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errObjectVariableNotSet);
        EXPECT_EQ(e.Source(), QStringLiteral("DAL_Next: pTipoMovimento"));
    }
}

// --- documents from recordsets

class RecordsetInsert : public DatabaseOperations {
protected:
    // A header recordset shaped like the template, nullable, without the named columns.
    ADODB::RecordsetPtr headers(const QStringList& without = {})
    {
        const ADODB::RecordsetPtr shape = f.TemplateCabecalho();
        // The recordset is rebuilt column by column because the template's own fields cannot be
        // left out or made nullable: addHeader writes Null into ONDEENTR and DATAAPRO, and some
        // tests need a column missing.
        auto rs = ADODB::Recordset::create();
        for (long i = 0; i < shape->Fields()->Count(); ++i) {
            const auto fld = shape->Fields()->Item(int(i));
            if (without.contains(fld->Name())) continue;
            rs->Fields()->Append(fld->Name(), fld->Type(), fld->DefinedSize(), ADODB::adFldIsNullable | ADODB::adFldMayBeNull);
        }
        // Fields can be appended only while the recordset is closed, so it is opened last.
        rs->Open();
        return rs;
    }
    // Adds an FA of series 1 with number and year 0, that is, not yet numbered. The new record
    // stays current, so a second call moves the position to its own row.
    void addHeader(const ADODB::RecordsetPtr& rs, const QString& terceiro)
    {
        rs->AddNew();
        const QList<std::pair<const char*, VBA::Variant>> values{
            {"TPDOC", QStringLiteral("FA")}, {"SERIE", int16_t(1)}, {"NNUMDOC", int32_t(0)}, {"ANO", int16_t(0)},
            {"TPPRECO", int16_t(0)}, {"TERCEIRO", terceiro}, {"DATA", VBA::CDate(QStringLiteral("2024-04-03"))},
            {"SECTOR", QStringLiteral("LOG")}, {"VNUMDOC", QStringLiteral("ENC 7")}, {"DESCCAB", 0}, {"VENDEDOR", QStringLiteral("V01")},
            {"RGIVA", QStringLiteral("1")}, {"MOEDA", QStringLiteral("EUR")}, {"IVAINC", int16_t(0)}, {"DESCPP", 0},
            {"PRAZOPGT", QString()}, {"MODOPGT", QString()}, {"EXPEDIR", QString()}, {"ONDEENV", QString()},
            {"ONDEENTR", VBA::Variant::Null()}, {"NCONTRIB", QStringLiteral("501234560")}, {"ARREDIVA", int16_t(0)},
            {"OBSERV", QStringLiteral("por recordset")}, {"GESCNT", QString()}, {"PESOTOT", 0}, {"VOLTOT", 0},
            {"LOCALCG", QStringLiteral("Fábrica")}, {"MEIOTRP", QString()}, {"APROVADO", int16_t(0)},
            {"DATAAPRO", VBA::Variant::Null()}, {"RESPAPRO", QString()}, {"PROCESSO", QStringLiteral("P-RS")},
            {"EAN", QString()}, {"MATRICUL", QStringLiteral("00-AA-00")}, {"DTCARGA", QStringLiteral("03-04-2024")},
            {"HORA", QStringLiteral("10:30")}, {"DATADES", QString()}, {"HORADES", QString()},
            {"MORADADSG", QStringLiteral("Rua Direita, 12")}, {"LOCALDSG", QStringLiteral("Braga")},
            {"CDPOSTDSG", QStringLiteral("4700-321")}, {"PAISDSG", QStringLiteral("PT")}};
        // Columns dropped by headers() are skipped, so the one list of values serves complete and
        // shortened recordsets alike.
        for (const auto& [name, value] : values)
            if (rs->Fields()->indexOf(QLatin1String(name)) >= 0) rs->setValue(QLatin1String(name), value);
        rs->Update();
    }
    // The key of a row of a document not yet numbered: an FA of series 1.
    static void unnumberedKey(const ADODB::RecordsetPtr& rs)
    {
        rs->setValue(QStringLiteral("ANO"), int16_t(0));
        rs->setValue(QStringLiteral("TPDOCUM"), QStringLiteral("FA"));
        rs->setValue(QStringLiteral("SERIE"), int16_t(1));
        rs->setValue(QStringLiteral("NNUMDOC"), int32_t(0));
    }
    // Builds lines whose values follow from the index: the articles repeat after three, only the
    // second line is in A2, the price is 10 + i and the quantity 1 + i. So lines(3) gives TB001 at
    // 10 x 1, PG001 at 11 x 2 and VR001 at 12 x 3.
    ADODB::RecordsetPtr lines(int count)
    {
        ADODB::RecordsetPtr rs = f.TemplateLinhas();
        const char* arts[] = {"TB001", "PG001", "VR001"};
        for (int i = 0; i < count; ++i) {
            rs->AddNew();
            unnumberedKey(rs);
            rs->setValue(QStringLiteral("NUMLINHA"), int16_t(i + 1));
            rs->setValue(QStringLiteral("TPLINHA"), int16_t(1));
            rs->setValue(QStringLiteral("ARTIGO"), QString::fromLatin1(arts[i % 3]));
            rs->setValue(QStringLiteral("ARMAZEM"), i == 1 ? QStringLiteral("A2") : QStringLiteral("A1"));
            rs->setValue(QStringLiteral("DESCR"), QStringLiteral("Linha %1").arg(i + 1));
            rs->setValue(QStringLiteral("PRUNIT"), 10 + i);
            rs->setValue(QStringLiteral("QUANT"), 1 + i);
            // The first line has no factor and the others have 2, so a document of several lines
            // takes both paths of the insert.
            rs->setValue(QStringLiteral("FACTOR"), i == 0 ? VBA::Variant::Null() : VBA::Variant(2));
            rs->Update();
        }
        return rs;
    }
    ADODB::RecordsetPtr lots(int count)
    {
        ADODB::RecordsetPtr rs = f.TemplateLotes();
        for (int i = 0; i < count; ++i) {
            rs->AddNew();
            unnumberedKey(rs);
            rs->setValue(QStringLiteral("NUMLINHA"), int16_t(2));
            rs->setValue(QStringLiteral("CODLOT"), QStringLiteral("L2401"));
            rs->setValue(QStringLiteral("ARTIGO"), QStringLiteral("PG001"));
            rs->setValue(QStringLiteral("VOSSLOTE"), QStringLiteral("VL%1").arg(i + 1));
            rs->setValue(QStringLiteral("ARMAZEM"), QStringLiteral("A2"));
            rs->setValue(QStringLiteral("QUANT"), 0.5);
            rs->Update();
        }
        return rs;
    }
    // The document actions in journal order, with the lets of the named members.
    QStringList actions(const QStringList& lets = {})
    {
        // Calls count only for DocumentoComercial, but a let counts for whichever class it was
        // made on, since lines and lots have members of their own. A let is written as "Factor=2".
        QStringList out;
        for (const auto& e : Journal::entries()) {
            if (e.className == u"DocumentoComercial" && e.call == u"call") out << e.member;
            else if (e.call == u"let" && lets.contains(e.member)) out << e.member + u'=' + e.args.value(0);
        }
        return out;
    }
    KeyDocumNext key;
    // Begins at -1, a value no refusal in these tests gives, so a test can see whether the call
    // wrote an error.
    NextError error{-1, QString()};
};

TEST_F(RecordsetInsert, TheCurrentRecordBecomesTheDocument)
{
    ADODB::RecordsetPtr docs = headers();
    addHeader(docs, QStringLiteral("C404"));   // not read
    addHeader(docs, QStringLiteral("C001"));
    // Makes the second record current. The ERP refuses C404 with 203, so an insert that began at
    // the first record would fail visibly.
    docs->MoveLast();
    ADODB::RecordsetPtr lin = lines(3), lot = lots(2);
    allLineFlagsOn();
    // Cleared after the preparation, so the journal holds only what Inserir does.
    Journal::clear();
    // The expected journal has Validar twice, on the header and again with all contents just
    // before Inserir. The three lines come before the two lots, and Factor is set twice because
    // the first line's is null. OndeEntregarDoc gets the null of the record first and an empty
    // text later.
    ASSERT_TRUE(f.Inserir(Finalizado, docs, lin, lot, key, error)) << error.sTextoErro.toStdString();
    // A null FACTOR leaves the line's factor, a null DTAENTRA or VALIDADE the lot's dates, to the ERP.
    EXPECT_EQ(actions({QStringLiteral("DataAprovacao"), QStringLiteral("OndeEntregarDoc"), QStringLiteral("Factor"),
                       QStringLiteral("DataEntrada"), QStringLiteral("DataValidade")}),
              (QStringList{"Validar", "OndeEntregarDoc=Null", "DataAprovacao=\"\"", "OndeEntregarDoc=\"\"", "SugereValoresLin", "AdicionaLinha",
                           "SugereValoresLin", "Factor=2", "AdicionaLinha", "SugereValoresLin", "Factor=2", "AdicionaLinha",
                           "AdicionaLote", "AdicionaLote", "Validar", "Inserir"}));
    // The key is filled by the insert: the header had year 0 and number 0, the key has 2024 and
    // the number given, which is also written back to NNUMDOC of the current record.
    EXPECT_EQ(key.sTpDoc, QStringLiteral("FA"));
    EXPECT_EQ(key.iAno, 2024);
    EXPECT_EQ(VBA::CLng(docs->value(QStringLiteral("NNUMDOC"))), key.lNumDoc);
    EXPECT_EQ(VBA::CStr(docs->value(QStringLiteral("TERCEIRO"))), QStringLiteral("C001"));
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT TERCEIRO FROM DOCGCCAB") + where(key))), QStringLiteral("C001"));
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT MORADADSG FROM DOCGCCAB") + where(key))), QStringLiteral("Rua Direita, 12"));
    EXPECT_EQ(linesOf(key), (QStringList{"TB001/A1/Linha 1", "PG001/A2/Linha 2", "VR001/A1/Linha 3"}));
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM LOTEMOVS") + where(key, "TPDOCUM"))), 2);
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT ORIGEM FROM DOCGCCAB") + where(key))), Finalizado);
    // Lines and lots are read through to the end, so a recordset with rows has to be rebuilt or
    // moved back before it serves another insert.
    EXPECT_TRUE(lin->EOF_());
    EXPECT_TRUE(lot->EOF_());
    EXPECT_EQ(VBA::CStr(docs->value(QStringLiteral("TERCEIRO"))), QStringLiteral("C001"));   // still on its record
    // The insert must not leave these two switches off for the documents that follow.
    EXPECT_TRUE(f.worker().UsaDescricao() && f.worker().UsaPrecoUnitario());
    EXPECT_EQ(error.lUltimoErro, -1);
}

TEST_F(RecordsetInsert, TheTolerantColumnsMayBeMissingTheOthersMayNot)
{
    ADODB::RecordsetPtr docs = headers({QStringLiteral("DTCARGA"), QStringLiteral("PAISDSG")});
    addHeader(docs, QStringLiteral("C001"));
    ADODB::RecordsetPtr lin = lines(1), lot = lots(0);
    ASSERT_TRUE(f.Inserir(NaoAplicavel, docs, lin, lot, key, error));
    // In MariaDB CONCAT gives Null when one part is Null, so "|10:30" shows that the missing
    // DTCARGA was stored as an empty text and not as Null.
    EXPECT_EQ(VBA::CStr(scalar(QStringLiteral("SELECT CONCAT(DTCARGA, '|', HORA) FROM DOCGCCAB") + where(key))), QStringLiteral("|10:30"));

    docs = headers({QStringLiteral("EAN")});
    addHeader(docs, QStringLiteral("C001"));
    // New lines are needed because the first insert read the old ones to the end; the lot
    // recordset has no rows and can be used again.
    lin = lines(1);
    Journal::clear();
    // The key still holds the first document, so the last check shows that the raised error did
    // not change it.
    const KeyDocumNext before = key;
    try {
        f.Inserir(NaoAplicavel, docs, lin, lot, key, error);
        FAIL();
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), 3265);
    }
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("Inserir")), 0);
    // The missing column is met while the header is read, before a line reaches the document.
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("AdicionaLinha")), 0);
    EXPECT_EQ(key.lNumDoc, before.lNumDoc);
}

TEST_F(RecordsetInsert, ARefusalLeavesTheNumberUnwritten)
{
    ADODB::RecordsetPtr lin = lines(2), lot = lots(0);
    ADODB::RecordsetPtr docs = headers();
    addHeader(docs, QStringLiteral("C404"));
    EXPECT_FALSE(f.Inserir(NaoAplicavel, docs, lin, lot, key, error));
    EXPECT_EQ(error.lUltimoErro, 203);
    EXPECT_EQ(VBA::CLng(docs->value(QStringLiteral("NNUMDOC"))), 0);
    // Inserted, but the accounting document refused (C999): the key names it, NNUMDOC stays.
    docs = headers();
    addHeader(docs, QStringLiteral("C999"));
    lin = lines(1);
    f.setLigaContabilidade(true);
    // Emptied first, so a number above 0 can only come from this call.
    key = {};
    EXPECT_FALSE(f.Inserir(NaoAplicavel, docs, lin, lot, key, error));
    EXPECT_GT(key.lNumDoc, 0);
    // False does not mean that nothing was stored: the header row exists, and the key is the only
    // way for the caller to find it.
    EXPECT_EQ(VBA::CLng(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCGCCAB") + where(key))), 1);
    EXPECT_EQ(VBA::CLng(docs->value(QStringLiteral("NNUMDOC"))), 0);
    EXPECT_EQ(error.lUltimoErro, 402);
    // Null recordsets raise before the ERP is asked anything.
    ADODB::RecordsetPtr none;
    // Cleared because the two inserts above already made validations that would spoil the count of
    // 0.
    Journal::clear();
    EXPECT_THROW(f.Inserir(NaoAplicavel, none, lin, lot, key, error), VBA::Error);
    EXPECT_EQ(Journal::count(QStringLiteral("DocumentoComercial"), QStringLiteral("Validar")), 0);
}

} // namespace
