// The viewer control: its saved properties (defaults not kept, the password never), the values
// in the request panel's order by parameter type, the logon of every table and subreport with its
// boxes, and each destination: the control's viewer, a PDF file (read back with pdftotext), an
// Excel workbook (read with xlrd), a job on the CUPS peer.
#include "CrystalActiveXReportViewer.h"
#include "CupsPeer.h"
#include "RazarizTestSupport.h"
#include "TestSupport.h"
#include "Visualizador.h"
#include "LateBound.h"
#include "Registry.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QUuid>

using namespace RazarizTeste;
using RazarizUVI::Visualizador;

namespace {

// Builds value arrays in the layout VerMapa expects and reads back what the opened report
// received.
class VisualizadorTest : public Base {
protected:
    // Values in panel order: Minimo, Dia, Detalhe, Observação.
    VBA::VariantArray valores(VBA::Variant minimo, VBA::Variant dia, VBA::Variant detalhe, VBA::Variant texto) {
        // Element 0 is a filler: VerMapa takes the first parameter's value from index 1.
        return {VBA::Variant(), minimo, dia, detalhe, texto};
    }
    // Looks the parameter up by its exact name in the report that the last VerMapa opened, so a
    // run must have come first. A name that is not found gives an empty Variant.
    VBA::Variant valorAtual(Visualizador& v, const QString& nome) {
        CRAXDRT::ParameterFieldDefinitions* p = v.mapa()->ParameterFields();
        for (int i = 1; i <= p->Count(); ++i)
            if (p->Item(i)->ParameterFieldName() == nome) return p->Item(i)->GetNthCurrentValue(1);
        return {};
    }
};

TEST_F(VisualizadorTest, SavedPropertiesKeepNoDefaultAndNeverThePassword) {
    Visualizador v;
    QSignalSpy mudou(&v, &Visualizador::PropertyChanged);
    Ui::PropertyBag vazio;
    v.WriteProperties(vazio);
    EXPECT_TRUE(vazio.isEmpty());
    // The default report name is a single quotation mark, not an empty string. As a default it is
    // not saved, so reading must bring it back, which the last check of this test confirms.
    EXPECT_EQ(v.NomeMapa(), QStringLiteral("\""));
    EXPECT_EQ(v.Formato_do_papel(), 9);
    EXPECT_EQ(v.NumeroDeCopias(), 1);

    v.setServidor(QStringLiteral("srv"));
    v.setPassword(QStringLiteral("segredo-42"));
    v.setNumeroDeCopias(3);
    v.setDestino(RazarizUVI::d_PDF);
    v.setBaseDeDados(QStringLiteral("Empresa"));
    // Each of the five writes is announced once, the password's included: keeping it out of the
    // saved data does not keep it from being announced.
    EXPECT_EQ(mudou.count(), 5);
    EXPECT_EQ(mudou.at(1).at(0).toString(), QStringLiteral("Password"));

    Ui::PropertyBag bag;
    v.WriteProperties(bag);
    // The password is searched for in the serialized bytes, not only among the entry names, so it
    // would be found under any name.
    const QByteArray bytes = bag.Contents();
    EXPECT_FALSE(bytes.contains("segredo-42"));
    EXPECT_FALSE(QString::fromUtf8(bytes).contains(QStringLiteral("segredo-42")));
    QStringList nomes;
    for (const auto& e : bag.entries()) nomes << e.name;
    // The entries come in the order WriteProperties uses, not the order of the writes above:
    // NumeroDeCopias was set before Destino but is saved after it.
    EXPECT_EQ(nomes, (QStringList{QStringLiteral("Servidor"), QStringLiteral("BaseDeDados"), QStringLiteral("Destino"),
                                  QStringLiteral("NumeroDeCopias")}));

    Ui::PropertyBag lido;
    lido.setContents(bytes);
    lido.WriteProperty(QStringLiteral("Password"), QStringLiteral("antiga"));   // older saved data
    Visualizador w;
    w.ReadProperties(lido);
    EXPECT_EQ(w.Servidor(), QStringLiteral("srv"));
    EXPECT_EQ(w.NumeroDeCopias(), 3);
    EXPECT_EQ(w.Destino(), 2);
    EXPECT_EQ(w.Password(), QStringLiteral("antiga"));
    EXPECT_EQ(w.NomeMapa(), QStringLiteral("\""));
}

TEST_F(VisualizadorTest, AnUntouchedReportNameOpensNothing) {
    Visualizador v;
    VBA::VariantArray nada;
    // The default name is no existing file, so the run ends with one box before anything is
    // opened, and mapa() stays null.
    EXPECT_FALSE(v.VerMapa(nada));
    EXPECT_EQ(caixas(), QStringList{QStringLiteral("raise evente a avisar que o mapa nao existe!")});
    EXPECT_EQ(v.mapa(), nullptr);
}

TEST_F(VisualizadorTest, ValuesGoInPromptOrderByType) {
    Visualizador v;
    v.setNomeMapa(dado(QStringLiteral("vendas.rpt")));
    v.setServidor(QStringLiteral("127.0.0.1,1"));   // nothing listens there: the logon boxes show
    // With -1 VerMapa opens the report, tries the logon and gives the values but sends nothing,
    // and still returns True. The values can then be read from the report without any output.
    v.setDestino(RazarizUVI::d_Sair);
    // The time part is there to be lost: 45351.75 must reach the report as 45351.0.
    const VBA::Date dia = VBA::CDate(VBA::Variant(45351.75));   // 29 Feb 2024 18:00
    // One set of values with what Minimo and Detalhe must hold afterwards.
    struct Caso {
        const char* nome;
        VBA::VariantArray valores;
        double minimo;
        bool detalhe;
    };
    // For a text, only "Verdadeiro" with a capital V counts as true; "verdadeiro" gives False
    // without an error. A Boolean is taken as it is. Number texts use the locale's decimal comma,
    // so "12,5" is 12.5, and blanks give 0.
    const Caso casos[] = {
        {"spaces give 0", valores(QStringLiteral("   "), dia, QStringLiteral("Verdadeiro"), QStringLiteral("x")), 0.0, true},
        {"text in the locale", valores(QStringLiteral("12,5"), dia, QStringLiteral("verdadeiro"), QStringLiteral("x")), 12.5, false},
        {"a Boolean by its value", valores(3, dia, true, QStringLiteral("x")), 3.0, true},
        {"False", valores(3, dia, false, QStringLiteral("x")), 3.0, false},
    };
    for (const Caso& c : casos) {
        // VerMapa takes its array by non-const reference, so it gets a copy of the constant case.
        VBA::VariantArray a = c.valores;
        EXPECT_TRUE(v.VerMapa(a)) << c.nome;
        EXPECT_EQ(VBA::CDbl(valorAtual(v, QStringLiteral("Minimo"))), c.minimo) << c.nome;
        EXPECT_EQ(VBA::CBool(valorAtual(v, QStringLiteral("Detalhe"))), c.detalhe) << c.nome;
        EXPECT_EQ(VBA::CDbl(VBA::CDate(valorAtual(v, QStringLiteral("Dia")))), 45351.0) << c.nome;   // midnight
        EXPECT_EQ(VBA::CStr(valorAtual(v, QStringLiteral("Texto"))), QStringLiteral("x")) << c.nome;
    }
    // Each table, the subreport's too, shows its failed logon; the run goes on.
    const QStringList boxes = caixas();
    EXPECT_TRUE(boxes.contains(QStringLiteral("Erro na ligação a base de dados: Tabela =Artigos")));
    EXPECT_TRUE(boxes.contains(QStringLiteral("Erro na ligação a base de dados: Tabela =vexTotais")));
}

TEST_F(VisualizadorTest, AMissingValueEndsInTheBoxOfVerMapa) {
    Visualizador v;
    v.setNomeMapa(dado(QStringLiteral("vendas.rpt")));
    v.setServidor(QStringLiteral("127.0.0.1,1"));
    v.setDestino(RazarizUVI::d_Sair);
    // Indexes 0 to 2 hold two values for a report with four parameters, so reading the third value
    // at index 3 raises error 9, subscript out of range.
    VBA::VariantArray dois{VBA::Variant(), 1, VBA::Variant(QStringLiteral("2024-01-01"))};
    servicos->msg->asked.clear();
    EXPECT_FALSE(v.VerMapa(dois));
    // The failed logons show their boxes first without ending the run, so the box of VerMapa is
    // the last one and not the only one.
    const QString ultima = caixas().last();
    EXPECT_TRUE(ultima.startsWith(QStringLiteral("Erro 9 ("))) << ultima.toStdString();
    EXPECT_TRUE(ultima.endsWith(QStringLiteral("\r\nNa função VerMapa do Controle de utilizador Visualizador")));
}

TEST_F(VisualizadorTest, AReportWithoutParametersIgnoresTheValues) {
    Visualizador v;
    v.setNomeMapa(dado(QStringLiteral("semparametros.rpt")));
    // 4 is no destination: nothing is sent and the run still gives True. The empty array is enough
    // because no parameter asks for a value.
    v.setDestino(4);
    VBA::VariantArray nada;
    EXPECT_TRUE(v.VerMapa(nada));
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join(QLatin1Char('|')).toStdString();
}

TEST_F(VisualizadorTest, TheViewerFillsTheControl) {
    QWidget janela;
    auto* v = new Visualizador(&janela);
    janela.resize(800, 600);
    v->setGeometry(10, 20, 500, 300);
    // Qt holds back the resize event of a hidden widget until it is shown, so the viewer's size is
    // checked only after this.
    janela.show();
    EXPECT_EQ(v->visualizadorCrystal()->geometry(), v->contentsRect());
    v->resize(640, 420);
    // The viewer's position is relative to the control, so it is 0, 0 although the control stands
    // at 10, 20 in the window.
    EXPECT_EQ(v->visualizadorCrystal()->geometry(), QRect(0, 0, 640, 420));
}

TEST_F(VisualizadorTest, AnExportWithoutAFileNameWritesNothing) {
    Visualizador v;
    v.setNomeMapa(dado(QStringLiteral("semparametros.rpt")));
    for (int destino : {int(RazarizUVI::d_PDF), int(RazarizUVI::d_Excel)}) {
        // Boxes add up over the test, so the list is emptied for each destination to make the
        // count of one meaningful.
        servicos->msg->asked.clear();
        v.setDestino(destino);
        VBA::VariantArray nada;
        EXPECT_FALSE(v.VerMapa(nada)) << destino;
        ASSERT_EQ(caixas().size(), 1);
        // Error 52 is the bad file name error: an empty name ends the run, and no name is made up
        // in its place.
        EXPECT_TRUE(caixas()[0].startsWith(QStringLiteral("Erro 52 ("))) << caixas()[0].toStdString();
        EXPECT_EQ(v.NomeFicheiroPDF(), QString());
    }
    EXPECT_FALSE(QFile::exists(QString()));
}

// ---- on the SQL Server test server

class NaBaseDeDados : public VisualizadorTest {
protected:
    // The base part runs first because the tests need its services and folder. A skip in SetUp
    // keeps the test body from running, so bd names a new, filled database whenever a test does
    // run.
    void SetUp() override {
        VisualizadorTest::SetUp();
        sql = servidorSql();
        if (sql.endereco.isEmpty()) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
        bd = criaBaseDeArtigos(sql);
    }
    // Sets the report and the whole logon but leaves the destination alone, so a test that sets
    // none gets the screen.
    void ligado(Visualizador& v, const QString& mapa) {
        v.setNomeMapa(mapa);
        v.setServidor(sql.endereco);
        v.setBaseDeDados(bd);
        v.setUtilizador(sql.utilizador);
        v.setPassword(sql.password);
    }
    QString textoDoPdf(const QString& f) {
        // The dash makes pdftotext write to its standard output. simplified turns line breaks and
        // runs of spaces into single spaces, so the texts are found however the page is laid out.
        return TestSupport::runProgram(QStringLiteral("pdftotext"), {f, QStringLiteral("-")}).simplified();
    }
    ServidorSql sql;
    QString bd;
};

TEST_F(NaBaseDeDados, PdfWithTheValuesAndTheSubreport) {
    Visualizador v;
    ligado(v, dado(QStringLiteral("vendas.rpt")));
    // A file with other content is put at this path first: the export must replace it, and without
    // showing a box.
    const QString pdf = pasta.filePath(QStringLiteral("vendas.pdf"));
    { QFile velho(pdf); ASSERT_TRUE(velho.open(QIODevice::WriteOnly)); velho.write("antigo"); }
    v.setNomeFicheiroPDF(pdf);
    v.setDestino(RazarizUVI::d_PDF);
    // A minimum of 0,2 lets Parafuso (1.5) and Porca (0.25) through and keeps Anilha (0.1) out.
    VBA::VariantArray a = valores(QStringLiteral("0,2"), VBA::DateSerial(2024, 3, 1), true, QStringLiteral("nota"));
    ASSERT_TRUE(v.VerMapa(a)) << caixas().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join(QLatin1Char('|')).toStdString();
    const QString texto = textoDoPdf(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("Minimo=0,20"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Detalhe=S Obs=nota"))) << texto.toStdString();
    // The count covers all three rows of the table, not just the two above the minimum.
    EXPECT_TRUE(texto.contains(QStringLiteral("Artigos: 3"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Parafuso"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Porca"))) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("Anilha"))) << texto.toStdString();   // below the minimum
}

TEST_F(NaBaseDeDados, ExcelWorkbookReadBack) {
    Visualizador v;
    ligado(v, dado(QStringLiteral("vendas.rpt")));
    const QString xls = pasta.filePath(QStringLiteral("vendas.xls"));
    v.setNomeFicheiroExcel(xls);
    v.setDestino(RazarizUVI::d_Excel);
    // With a minimum of 0 no article is left out, so even Anilha at 0.1 must be in the workbook.
    VBA::VariantArray a = valores(0, VBA::DateSerial(2024, 3, 1), false, QString());
    ASSERT_TRUE(v.VerMapa(a)) << caixas().join(QLatin1Char('|')).toStdString();
    // The script joins every cell of the first sheet with bars, so the checks look for values
    // without depending on their positions.
    const QString celulas = TestSupport::runProgram(
        TestSupport::python(),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xlrd\nb = xlrd.open_workbook(sys.argv[1])\ns = b.sheet_by_index(0)\n"
                        "print('|'.join(str(s.cell_value(r, c)) for r in range(s.nrows) for c in range(s.ncols)))"),
         xls});
    EXPECT_TRUE(celulas.contains(QStringLiteral("Anilha"))) << celulas.toStdString();
    EXPECT_TRUE(celulas.contains(QStringLiteral("A2"))) << celulas.toStdString();
}

TEST_F(NaBaseDeDados, ScreenShowsTheReportInTheControlsViewer) {
    Visualizador v;
    v.resize(600, 400);
    v.show();
    ligado(v, dado(QStringLiteral("vendas.rpt")));
    VBA::VariantArray a = valores(0, VBA::DateSerial(2024, 3, 1), false, QString());
    // No destination was set: the default d_ecran sends the report to the control's own viewer.
    ASSERT_TRUE(v.VerMapa(a)) << caixas().join(QLatin1Char('|')).toStdString();
    auto* viewer = v.visualizadorCrystal();
    // Pages may still be in the making when VerMapa returns, and they need the event loop. After
    // 20 seconds the wait ends and the checks below decide.
    QElapsedTimer t;
    t.start();
    while (viewer->IsBusy() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The viewer must hold the very report object that VerMapa opened, with its logon and values,
    // not another one opened from the file.
    EXPECT_EQ(viewer->ReportSource(), v.mapa());
    EXPECT_GE(viewer->PageCount(), 1);
    EXPECT_EQ(viewer->geometry(), v.contentsRect());
}

TEST_F(NaBaseDeDados, PrinterNamedInOtherLettersGetsTheJob) {
    if (!CupsPeer::available()) GTEST_SKIP() << "CUPS_SERVER / VELTRIX_CUPSPDF_OUT not set: the cups peer is not running";
    // Twelve digits of a new UUID after "vx" make a title of 14 characters that no other job has,
    // so the job found is the one this test sent.
    const QString titulo = QStringLiteral("vx") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    Visualizador v;
    ligado(v, copiaComTitulo(QStringLiteral("vendas.rpt"), pasta.path(), titulo));
    // The wanted name differs from the list in its letter case only. The match ignores case, and
    // the report gets the spelling of the list, "Escritorio-PDF", not the one that was set.
    servicos->printer->list = {QStringLiteral("Veltrix_PDF"), QStringLiteral("Escritorio-PDF")};
    v.setNome_da_Impressora(QStringLiteral("ESCRITORIO-pdf"));
    v.setDestino(RazarizUVI::d_Impressora);
    VBA::VariantArray a = valores(0, VBA::DateSerial(2024, 3, 1), false, QString());
    ASSERT_TRUE(v.VerMapa(a)) << caixas().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(v.mapa()->PrinterName(), QStringLiteral("Escritorio-PDF"));
    // The paper was never set, so this is the default fp_A4 being applied to the report.
    EXPECT_EQ(v.mapa()->PaperSize(), 9);
    // The job's text is drawn as glyphs: its pages are what is read back.
    EXPECT_FALSE(CupsPeer::waitForJob(QStringLiteral("Escritorio-PDF"), titulo).isEmpty());
}

TEST_F(NaBaseDeDados, CopiesOpenThePrintDialogWithoutCollating) {
    Visualizador v;
    ligado(v, dado(QStringLiteral("vendas.rpt")));
    // Two copies bring up the print dialog, which the test above, with its single copy, does not
    // prepare an answer for. The answer must be queued before VerMapa runs.
    v.setNumeroDeCopias(2);
    v.setDestino(RazarizUVI::d_Impressora);
    servicos->printer->answers.push_back(std::nullopt);   // the dialog is cancelled: nothing printed
    VBA::VariantArray a = valores(0, VBA::DateSerial(2024, 3, 1), false, QString());
    // Cancelling the dialog is not a failure: the run gives True and shows no error box.
    EXPECT_TRUE(v.VerMapa(a)) << caixas().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(servicos->printer->asked.size(), 1);
}

} // namespace

namespace {

// The engine created by name and its report reached by name, subreports included, as the late-bound
// runner reaches them.
TEST_F(VisualizadorTest, EngineAndControlsByName) {
    // Both names must create an engine that opens the same report and answers to the same member
    // names.
    for (const char* nome : {"CrystalRuntime.Application.10", "CrystalRuntime.Application.8.5"}) {
        std::shared_ptr<QObject> app = Registry::CreateObject(QString::fromLatin1(nome));
        VBA::Variant mapa = LateBound::Call(app.get(), QStringLiteral("OpenReport"), {dado(QStringLiteral("vendas.rpt"))});
        // m is a bare pointer taken out of mapa, which therefore stays in scope for as long as m
        // is used.
        QObject* m = LateBound::ObjectOf(mapa);
        ASSERT_NE(m, nullptr) << nome;
        EXPECT_EQ(VBA::CStr(LateBound::Get(m, QStringLiteral("ReportTitle"))), QStringLiteral("Vendas por artigo"));
        QObject* tabelas = LateBound::ObjectOf(
            LateBound::Get(LateBound::ObjectOf(LateBound::Get(m, QStringLiteral("Database"))), QStringLiteral("Tables")));
        QObject* tabela = LateBound::ObjectOf(LateBound::Call(tabelas, QStringLiteral("Item"), {1}));
        QObject* props = LateBound::ObjectOf(LateBound::Get(tabela, QStringLiteral("ConnectionProperties")));
        QObject* fonte = LateBound::ObjectOf(LateBound::Call(props, QStringLiteral("Item"), {QStringLiteral("Data Source")}));
        // The value is written and read back through the same property object, which shows that a
        // late-bound write reaches it.
        LateBound::Set(fonte, QStringLiteral("Value"), QStringLiteral("srv"));
        EXPECT_EQ(LateBound::Get(fonte, QStringLiteral("Value")), VBA::Variant(QStringLiteral("srv")));
        // A subreport object hands its report out by name.
        QObject* areas = LateBound::ObjectOf(LateBound::Get(m, QStringLiteral("Areas")));
        // The subreport is reached as area 1, section 1, object 2. Indexes start at 1, and the
        // path depends on the layout of this fixture.
        QObject* seccoes = LateBound::ObjectOf(LateBound::Get(LateBound::ObjectOf(LateBound::Call(areas, QStringLiteral("Item"), {1})),
                                                              QStringLiteral("Sections")));
        QObject* objectos = LateBound::ObjectOf(LateBound::Get(LateBound::ObjectOf(LateBound::Call(seccoes, QStringLiteral("Item"), {1})),
                                                               QStringLiteral("ReportObjects")));
        QObject* sub = LateBound::ObjectOf(LateBound::Call(LateBound::ObjectOf(LateBound::Call(objectos, QStringLiteral("Item"), {2})),
                                                           QStringLiteral("OpenSubreport")));
        ASSERT_NE(sub, nullptr);
        // The table name proves that the subreport's own report was handed out: vexTotais is the
        // second table named in the logon boxes of the test of values by type.
        EXPECT_EQ(LateBound::Get(LateBound::ObjectOf(LateBound::Call(LateBound::ObjectOf(LateBound::Get(
                                                                          LateBound::ObjectOf(LateBound::Get(sub, QStringLiteral("Database"))),
                                                                          QStringLiteral("Tables"))),
                                                                      QStringLiteral("Item"), {1})),
                                 QStringLiteral("Name")),
                  VBA::Variant(QStringLiteral("vexTotais")));
    }
    // The created control lives only until the end of this expression, so only its class is
    // checked here.
    EXPECT_NE(qobject_cast<Visualizador*>(Registry::CreateObject(QStringLiteral("RazarizUVI.Visualizador")).get()), nullptr);
}

} // namespace
