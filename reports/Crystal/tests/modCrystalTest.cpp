// The runner's runs: destinations and their results, the boxes, the parameter values.
#include "LayoutCheck.h"
#include "CRAXDRT.h"
#include "CrystalActiveXReportViewer.h"
#include "CrystalTestSupport.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "fPreview.h"
#include "modCrystal.h"
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include "Win32.h"

using vex_cristal::modCrystal;
using namespace CrystalTeste;

namespace {

// Boxes are compared with their exact text, which separates lines with CR and LF, not LF alone.
const QString kCrLf = QStringLiteral("\r\n");

// Returns the text of a PDF. The final "-" makes pdftotext write to standard output, and -layout
// keeps the columns in place. The tests that use it need that program installed.
QString textoDoPdf(const QString& caminho) {
    return TestSupport::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), caminho, QStringLiteral("-")});
}

// Copies the current values of the parameter called `nome`. An unknown name records a test failure
// before it returns the empty list, so a test that expects no values can't pass because of a
// misspelt name.
QList<VBA::Variant> valores(const modCrystal& r, const QString& nome) {
    CRAXDRT::ParameterFieldDefinitions* p = r.Mapa()->ParameterFields();
    // The collection counts from 1, so the loop includes Count itself.
    for (int i = 1; i <= p->Count(); ++i)
        if (p->Item(i)->ParameterFieldName() == nome) {
            const auto& v = p->Item(i)->currentValues();
            return QList<VBA::Variant>(v.begin(), v.end());
        }
    ADD_FAILURE() << "sem parâmetro " << nome.toStdString();
    return {};
}

// Adds nothing to Base; it gives these tests a suite name of their own.
class Executa : public Base {};

TEST_F(Executa, PdfEscreveOFicheiroComTodasAsLinhas) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::tv_PDF;
    r->FicheiroPDF = pasta.filePath(QStringLiteral("artigos.pdf"));
    QStringList valores;
    // ExecutaMapa returns 0 when the run is done and 1 when it failed.
    EXPECT_EQ(r->ExecutaMapa(valores), 0);
    const QString texto = textoDoPdf(r->FicheiroPDF);
    // "1,85" also checks that the report writes numbers with a decimal comma.
    for (const char* s : {"Parafuso", "Porca", "Anilha", "1,85"}) EXPECT_TRUE(texto.contains(QLatin1String(s))) << s;
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join('|').toStdString();
}

TEST_F(Executa, PdfSemNomePerguntaOFicheiroEGuardaO) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::tv_PDF;
    // Cancelled: nothing is written, the run is done.
    QStringList nada;
    // No answer is queued for the file dialog, which counts as Cancel. A cancelled run still
    // returns 0.
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    EXPECT_TRUE(r->FicheiroPDF.isEmpty());
    EXPECT_EQ(saidas->exportacoes, 0);
    ASSERT_EQ(servicos->files->asked.size(), 1);
    EXPECT_EQ(servicos->files->asked[0].filter, QStringLiteral("Ficheiro PDF (*.pdf)|*.pdf"));

    // A name without its extension gets ".pdf", and stays for the next runs.
    const QString nome = pasta.filePath(QStringLiteral("pedido"));
    // One queued answer serves one dialog.
    servicos->files->answers.push_back(nome);
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    EXPECT_EQ(r->FicheiroPDF, nome + QStringLiteral(".pdf"));
    EXPECT_TRUE(QFile::exists(r->FicheiroPDF));
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    // Three runs, two dialogs: the cancelled one and the one that got a name. The third run reused
    // the name kept in FicheiroPDF.
    EXPECT_EQ(servicos->files->asked.size(), 2);

    // A name that ends in ".PDF" in any case is kept.
    r->FicheiroPDF.clear();
    servicos->files->answers.push_back(pasta.filePath(QStringLiteral("outro.Pdf")));
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    // The stored name must be cleared first or no dialog would be shown. The answer then comes
    // back unchanged, without a second ".pdf".
    EXPECT_EQ(r->FicheiroPDF, pasta.filePath(QStringLiteral("outro.Pdf")));
}

TEST_F(Executa, PdfSubstituiOFicheiroQueExiste) {
    const QString destino = pasta.filePath(QStringLiteral("antigo.pdf"));
    QFile f(destino);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The old content is not a PDF, so pdftotext can find "Parafuso" later only if the file was
    // really replaced.
    f.write("não é um PDF");
    f.close();
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::tv_PDF;
    r->FicheiroPDF = destino;
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    EXPECT_TRUE(textoDoPdf(destino).contains(QStringLiteral("Parafuso")));
}

TEST_F(Executa, PdfQueFalhaDeixaOFicheiroAntigo) {
    const QString destino = pasta.filePath(QStringLiteral("antigo.pdf"));
    QFile f(destino);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("antigo");
    f.close();
    auto r = runner(QStringLiteral("artigos.rpt"));
    // A database that doesn't exist makes the run fail, and the file already at the destination
    // must survive that.
    r->in_bd = pasta.filePath(QStringLiteral("nao-existe.mdb"));
    r->in_Destino = modCrystal::tv_PDF;
    r->FicheiroPDF = destino;
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 1);
    // The same QFile object is opened again, which works because it was closed after the write.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("antigo"));
    ASSERT_EQ(servicos->msg->asked.size(), 1);
    const Ui::AskedMessage& m = servicos->msg->asked[0];
    // Only the start and the end of the text are fixed; the error number and its description stand
    // between them.
    EXPECT_TRUE(m.prompt.startsWith(QStringLiteral("Erro ao extrair o mapa ") + r->in_mapa + QStringLiteral(".") + kCrLf +
                                    QStringLiteral("[Erro nº ")))
        << m.prompt.toStdString();
    EXPECT_TRUE(m.prompt.endsWith(kCrLf));
    EXPECT_EQ(m.title, QStringLiteral("Emissão de Mapas"));
    EXPECT_EQ(m.style, Ui::vbExclamation);
}

// A password masks only itself where it stands as a value, whatever its length: the database
// path in the box stays whole when the password is a letter or a word of it.
TEST_F(Executa, PasswordSoSeTapaASiPropria) {
    for (const char* password : {"a", "vendas", "mdb"}) {
        SCOPED_TRACE(password);
        // The recorded boxes add up over the loop, so they are cleared for the count of 1 below to
        // hold for each password.
        servicos->msg->asked.clear();
        auto r = runner(QStringLiteral("artigos.rpt"));
        // The path contains all three passwords: "a" and "vendas" in its names and "mdb" as the
        // extension. Masking by plain text replacement would damage it, for instance turning
        // "vendas.mdb" into "****.mdb".
        r->in_bd = pasta.filePath(QStringLiteral("mapas/vendas.mdb"));
        r->in_Password = QString::fromLatin1(password);
        r->in_Destino = modCrystal::tv_PDF;
        r->FicheiroPDF = pasta.filePath(QStringLiteral("vendas.pdf"));
        QStringList nada;
        EXPECT_EQ(r->ExecutaMapa(nada), 1);
        ASSERT_EQ(servicos->msg->asked.size(), 1);
        const QString caixa = servicos->msg->asked[0].prompt;
        EXPECT_TRUE(caixa.contains(r->in_bd)) << caixa.toStdString();
        EXPECT_TRUE(caixa.contains(r->in_mapa)) << caixa.toStdString();
        // The password doesn't stand as a value in this box, so no mask may appear at all.
        EXPECT_FALSE(caixa.contains(QStringLiteral("****"))) << caixa.toStdString();
    }
}

TEST_F(Executa, MailEnviaOPdfComDestinatariosAssuntoEMensagem) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::tv_porMail;
    r->emailTo = QStringLiteral("loja@exemplo.pt");
    r->emaiulCC = QStringLiteral("copia@exemplo.pt");
    r->emailSubject = QStringLiteral("Artigos");
    r->emailMessage = QStringLiteral("Segue a lista.");
    r->FicheiroPDF = pasta.filePath(QStringLiteral("mail.pdf"));
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    // Mail is the PDF road with one more step: the report is exported first, and the file then
    // travels as the attachment.
    ASSERT_EQ(servicos->mail->sent.size(), 1);
    const Ui::MailMessage& m = servicos->mail->sent[0];
    EXPECT_EQ(m.to, QStringList{QStringLiteral("loja@exemplo.pt")});
    EXPECT_TRUE(m.cc.isEmpty());
    EXPECT_EQ(m.subject, QStringLiteral("Artigos"));
    EXPECT_EQ(m.body, QStringLiteral("Segue a lista."));
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_TRUE(textoDoPdf(m.attachments[0]).contains(QStringLiteral("Anilha")));
    // The PDF dialog is not shown for mail.
    EXPECT_TRUE(servicos->files->asked.isEmpty());
}

TEST_F(Executa, MailSemNomeDeFicheiroUsaUmTemporario) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::tv_porMail;
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    ASSERT_EQ(servicos->mail->sent.size(), 1);
    // value(0) gives an empty name when nothing is attached, and the next check catches it.
    const QString anexo = servicos->mail->sent[0].attachments.value(0);
    EXPECT_FALSE(anexo.isEmpty());
    EXPECT_TRUE(textoDoPdf(anexo).contains(QStringLiteral("Parafuso")));
    // The temporary name isn't stored, so it can't be mistaken later for a file name the caller
    // chose.
    EXPECT_TRUE(r->FicheiroPDF.isEmpty());
    // The temporary file outlives the run and lies where the fixture may not reach, so the test
    // removes it.
    QFile::remove(anexo);
}

TEST_F(Executa, ExcelPerguntaOFicheiroEEscreveALista) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::tv_Excel;
    // The answer has no extension, and the file is expected under "artigos.xls".
    servicos->files->answers.push_back(pasta.filePath(QStringLiteral("artigos")));
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    ASSERT_EQ(servicos->files->asked.size(), 1);
    EXPECT_EQ(servicos->files->asked[0].filter, QStringLiteral("Ficheiro Excel (*.xls)|*.xls"));
    const QString xls = pasta.filePath(QStringLiteral("artigos.xls"));
    ASSERT_TRUE(QFile::exists(xls));
    // The script prints the second column of the first sheet, its rows joined with "|". xlrd
    // counts sheets and columns from 0, so column 1 is the second. It needs Python with xlrd
    // installed.
    const QString ler = QStringLiteral("import xlrd,sys\nb=xlrd.open_workbook(sys.argv[1]);s=b.sheet_by_index(0)\n"
                                       "print('|'.join(str(s.cell_value(r,1)) for r in range(s.nrows)))");
    const QString linhas = TestSupport::runProgram(TestSupport::python(), {QStringLiteral("-c"), ler, xls});
    for (const char* s : {"Parafuso", "Porca", "Anilha"}) EXPECT_TRUE(linhas.contains(QLatin1String(s))) << linhas.toStdString();

    // Cancelled: nothing is written.
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    // The count is still the one from the first run. Unlike the PDF name, the Excel name isn't
    // reused: if it were, the second run would have exported again.
    EXPECT_EQ(saidas->exportacoes, 1);
}

// With this destination the report is loaded and prepared but goes nowhere. The parameter tests
// below rely on that to inspect Mapa() without any output.
TEST_F(Executa, PerguntarNaoEnviaNada) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::Tv_Perguntar;
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    EXPECT_NE(r->Mapa(), nullptr);
    EXPECT_TRUE(previews().isEmpty());
    EXPECT_TRUE(saidas->impressoes.isEmpty());
    EXPECT_EQ(saidas->exportacoes, 0);
    EXPECT_TRUE(caixas().isEmpty());
}

TEST_F(Executa, EcraMostraOPreviewSemEsperar) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::Tv_Ecra;
    QStringList nada;
    // The call comes back while the window is still open, so the checks below look at a live
    // preview.
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    ASSERT_EQ(previews().size(), 1);
    vex_cristal::fPreview* p = previews()[0];
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(p->isWindow());
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Lista de artigos"));
    // Eu holds the same runner, and this shared reference is what lets a caller drop its own.
    EXPECT_EQ(p->Eu, r);
    EXPECT_EQ(p->CrMapa->PageCount(), 1);
    EXPECT_TRUE(p->CrMapa->EnablePrintButton());
    EXPECT_TRUE(p->CrMapa->EnableExportButton());
    EXPECT_READABLE(p);
    LayoutCheck::screenshot(p, QStringLiteral("fPreview"));
}

TEST_F(Executa, NaoPermiteImprimirMandaParaOEcraSemImprimirNemExportar) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::tv_PDF;
    r->FicheiroPDF = pasta.filePath(QStringLiteral("nao.pdf"));
    // This setting overrides the destination: the PDF that was asked for isn't written, and the
    // report goes to a preview with print and export switched off.
    r->setNaoPermiteImprimir(true);
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    EXPECT_FALSE(QFile::exists(r->FicheiroPDF));
    ASSERT_EQ(previews().size(), 1);
    EXPECT_FALSE(previews()[0]->CrMapa->EnablePrintButton());
    EXPECT_FALSE(previews()[0]->CrMapa->EnableExportButton());
}

TEST_F(Executa, JanelaModalSoVoltaDepoisDeFecharOPreview) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::Tv_Ecra;
    r->setJanelaModal(true);
    // The callback sets this while the run below is blocked. It has to be registered before
    // ExecutaMapa, because a modal run doesn't return until the preview is closed.
    bool estavaAberto = false;
    // Closed once it shows, however long the report takes to load.
    TestSupport::whenShown(QStringLiteral("fPreview"), [&](QWidget*) {
        estavaAberto = previews().size() == 1 && previews()[0]->isVisible();
        if (estavaAberto) previews()[0]->close();
    });
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    // Shows that the window was really open during the call. Without this, a run that never opened
    // a preview would pass the next check too.
    EXPECT_TRUE(estavaAberto);
    EXPECT_TRUE(previews().isEmpty());
}

TEST_F(Executa, PreviewDentroDaJanelaMdiDoChamador) {
    QMainWindow principal;
    auto* area = new QMdiArea;
    principal.setCentralWidget(area);
    principal.show();
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::Tv_Ecra;
    // The parent is given as a window handle, not as a pointer; the run finds the MDI area inside
    // that window.
    r->Form_Pai = Win32::HandleOf(&principal);
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    ASSERT_EQ(area->subWindowList().size(), 1);
    // QMdiArea wraps what it holds in a sub-window, so the preview is that sub-window's inner
    // widget.
    EXPECT_EQ(area->subWindowList()[0]->widget(), previews().value(0));

    // A window without an MDI client area: the preview is a window of its own.
    QWidget simples;
    r->Form_Pai = Win32::HandleOf(&simples);
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    EXPECT_EQ(previews().size(), 2);
    // Counts the previews that are top-level windows. The one inside the MDI area is a child
    // widget and adds 0, the new one adds 1, so two previews give a total of 1.
    int proprias = 0;
    for (auto* p : previews()) proprias += p->isWindow();
    EXPECT_EQ(proprias, 1);
}

// ---- the printer -------------------------------------------------------------------------------

struct CasoCopias {
    // The value for NumeroVias, the number of copies asked for.
    int vias;
    // Whether the user may change the printer, which brings up the set-up dialog before printing.
    bool podeMudar;
    // The copy count the print call should receive; empty means that it is called without one.
    std::optional<int> copias;
};
class Copias : public Base, public ::testing::WithParamInterface<CasoCopias> {};

// A copy count is passed only from two copies up and when no set-up dialog is shown. Three copies
// give 3 without the dialog; with it they give no count, and one set-up call is recorded.
TEST_P(Copias, SoComDuasOuMaisViasESemConfiguracao) {
    const CasoCopias& c = GetParam();
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::Tv_Impressora;
    r->NumeroVias = int16_t(c.vias);
    r->setPodeMudarImpressora(c.podeMudar);
    QStringList nada;
    // The second argument switches the print prompt off; it is on when left out.
    EXPECT_EQ(r->ExecutaMapa(nada, false), 0);
    ASSERT_EQ(saidas->impressoes.size(), 1);
    EXPECT_FALSE(saidas->impressoes[0].prompt);
    EXPECT_EQ(saidas->impressoes[0].copias, c.copias);
    // Collation goes with a copy count, so it is checked only when there is one.
    if (c.copias) {
        EXPECT_FALSE(saidas->impressoes[0].agrupadas);
    }
    EXPECT_EQ(saidas->configuracoes.size(), c.podeMudar ? 1 : 0);
}

// The cases sit around the limit: 0 and 1 pass no count, 2 is the first that does, and the last
// repeats 3 with the set-up allowed.
INSTANTIATE_TEST_SUITE_P(Casos, Copias,
                         ::testing::Values(CasoCopias{0, false, std::nullopt}, CasoCopias{1, false, std::nullopt},
                                           CasoCopias{2, false, 2}, CasoCopias{3, false, 3},
                                           CasoCopias{3, true, std::nullopt}));

TEST_F(Executa, ImpressoraPreparadaEOPapelReposto) {
    servicos->printer->list = {QStringLiteral("Escritorio"), QStringLiteral("PDF")};
    servicos->printer->defaultName = QStringLiteral("Escritorio");
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::Tv_Impressora;
    r->setIn_FormatoPapel(modCrystal::fp_A5);
    r->setIn_OrientacaoPagina(modCrystal::of_Paisagem);
    // Given in lower case while the installed printer is "PDF". The match ignores case, and the
    // print call gets the installed spelling.
    r->setIn_NomeDaImpressora(QStringLiteral("pdf"));
    r->setPodeMudarImpressora(true);
    QMainWindow dono;
    r->Form_Pai = Win32::HandleOf(&dono);
    // The set-up dialog changes the paper; the write-back puts the one read before it.
    saidas->naConfiguracao = [](CRAXDRT::Report& m) {
        m.setPaperOrientation(1);
        m.setPaperSize(9);
        m.setTopMargin(5000);
    };
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);   // the prompt flag is True when left out
    ASSERT_EQ(saidas->impressoes.size(), 1);
    const ChamadaPrintOut& i = saidas->impressoes[0];
    EXPECT_TRUE(i.prompt);
    EXPECT_EQ(i.impressora, QStringLiteral("PDF"));
    // The values are those for landscape and A5 set on the runner, 2 and 11, and not the 1 and 9
    // written during the set-up.
    EXPECT_EQ(i.orientacao, 2);
    EXPECT_EQ(i.papel, 11);
    // The margin changed during the set-up is put back as well, not just the paper.
    EXPECT_NE(r->Mapa()->TopMargin(), 5000);
    ASSERT_EQ(saidas->configuracoes.size(), 1);
    // The set-up dialog gets the window behind Form_Pai as its owner.
    EXPECT_EQ(saidas->configuracoes[0], &dono);
}

TEST_F(Executa, ImpressoraPredefinidaQuandoOMapaNaoTemNenhuma) {
    servicos->printer->list = {QStringLiteral("Escritorio"), QStringLiteral("Armazem")};
    servicos->printer->defaultName = QStringLiteral("Armazem");
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::Tv_Impressora;
    // A name that isn't installed is passed over, and the default printer is used. The default is
    // second in the list, so picking the first installed printer would fail this test.
    r->setIn_NomeDaImpressora(QStringLiteral("nao instalada"));
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 0);
    ASSERT_EQ(saidas->impressoes.size(), 1);
    EXPECT_EQ(saidas->impressoes[0].impressora, QStringLiteral("Armazem"));
    EXPECT_EQ(r->Mapa()->DriverName(), QStringLiteral("CUPS"));
}

// ---- the boxes ---------------------------------------------------------------------------------

TEST_F(Executa, MapaQueNaoExiste) {
    auto r = runner(QStringLiteral("nao-existe.rpt"));
    r->in_Destino = modCrystal::Tv_Ecra;
    QStringList nada;
    EXPECT_EQ(r->ExecutaMapa(nada), 1);
    ASSERT_EQ(servicos->msg->asked.size(), 1);
    EXPECT_EQ(servicos->msg->asked[0].prompt, QStringLiteral("O mapa indicado não existe !") + kCrLf + r->in_mapa);
    EXPECT_EQ(servicos->msg->asked[0].style, Ui::vbOKOnly);
    EXPECT_EQ(servicos->msg->asked[0].title, Ui::AppTitle());
    // A failed check of the path leaves no report loaded, so callers must be ready for a null
    // Mapa().
    EXPECT_EQ(r->Mapa(), nullptr);

    // A blank path is no report either.
    r->in_mapa = QStringLiteral("   ");
    EXPECT_EQ(r->ExecutaMapa(nada), 1);
    // A second box shows that the blank path is turned away with a message, not silently.
    EXPECT_EQ(servicos->msg->asked.size(), 2);

    // The request window's road gives a number that is not "done".
    r->in_mapa = dado(QStringLiteral("nao-existe.rpt"));
    // This call reports a missing file with the VB error number, where ExecutaMapa returns 1.
    EXPECT_EQ(r->AbrirMapa(), VBA::errFileNotFound);
    EXPECT_EQ(servicos->msg->asked.last().prompt, QStringLiteral("O mapa inidicado não existe !") + kCrLf + r->in_mapa);

    // The recordset has no fields and isn't opened. That doesn't matter, since the run stops at
    // the missing report.
    ADODB::RecordsetPtr rs = ADODB::Recordset::create();
    EXPECT_FALSE(r->ExecutaMapa_Recordset(rs));
    EXPECT_EQ(servicos->msg->asked.last().prompt, QStringLiteral("O mapa indicado não existe !") + kCrLf + r->in_mapa);
    EXPECT_TRUE(previews().isEmpty());
}

TEST_F(Executa, SemTipoDeAcesso) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    // A number that matches no kind of access; TraduzInputs answers it with a box and goes on.
    r->in_TipoAcesso = 7;
    r->TraduzInputs();
    ASSERT_EQ(servicos->msg->asked.size(), 1);
    EXPECT_EQ(servicos->msg->asked[0].prompt, QStringLiteral("Não foi definido o tipo de acesso a dados !!"));
    EXPECT_EQ(servicos->msg->asked[0].style, Ui::vbCritical);
    EXPECT_EQ(servicos->msg->asked[0].title, Ui::AppTitle());
    // The kind stays as it was: unset on a new runner, so the Access form.
    r->in_bd = QStringLiteral("x");
    // Called again after in_bd changed, so that the connection string below carries "Data
    // Source=x".
    r->TraduzInputs();
    EXPECT_EQ(r->ConstroiStringLigacao(),
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x;Jet OLEDB:Engine Type=5;;Jet OLEDB:Database Password=;"));
}

TEST_F(Executa, PoucosValoresAvisaEFalhaNoPrimeiroQueFalta) {
    auto r = runner(QStringLiteral("tipos.rpt"));
    r->in_Destino = modCrystal::tv_PDF;
    r->FicheiroPDF = pasta.filePath(QStringLiteral("t.pdf"));
    // A zero-based array of Count values: the last parameter has none.
    QStringList valores{QStringLiteral("nunca lido"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("01/01/2024"),
                        QStringLiteral("Verdadeiro"), QStringLiteral("a")};
    // Element 0 is never read, so parameter k takes element k. The list has elements 0 to 5 and
    // the report has six parameters, so the sixth looks for element 6 and fails.
    EXPECT_EQ(r->ExecutaMapa(valores), 1);
    // The warning doesn't stop the run: it comes first, and the failure brings a second box.
    ASSERT_EQ(servicos->msg->asked.size(), 2);
    EXPECT_EQ(servicos->msg->asked[0].prompt,
              QStringLiteral("O número de parametros passados é inferior ao número de parametros do mapa"));
    EXPECT_EQ(servicos->msg->asked[0].title, QStringLiteral("Erro!!"));
    EXPECT_EQ(servicos->msg->asked[0].style, Ui::vbCritical);
    // VB error 9 is "subscript out of range", raised by reading past the end of the list.
    EXPECT_TRUE(servicos->msg->asked[1].prompt.contains(QStringLiteral("[Erro nº 9]")));
    EXPECT_EQ(servicos->msg->asked[1].title, QStringLiteral("Emissão de Mapas"));
    // The values are set before the export, so a failure there leaves no file.
    EXPECT_FALSE(QFile::exists(r->FicheiroPDF));
}

TEST_F(Executa, MapaSemParametrosCorreComQualquerLista) {
    auto r = runner(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::Tv_Perguntar;
    // A report without parameters takes nothing from the list, so an empty, a short and a longer
    // list give the same result, without the warning about their number.
    for (QStringList valores : {QStringList{}, QStringList{QStringLiteral("x")}, QStringList{QString(), QStringLiteral("y")}})
        EXPECT_EQ(r->ExecutaMapa(valores), 0);
    EXPECT_TRUE(caixas().isEmpty());
}

// ---- parameter values --------------------------------------------------------------------------

TEST_F(Executa, ValoresPorOrdemDosPrompts) {
    auto r = runner(QStringLiteral("ordem.rpt"));
    r->in_Destino = modCrystal::Tv_Perguntar;
    QStringList v{QStringLiteral("nunca lido"), QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3"),
                  QStringLiteral("v4"), QStringLiteral("v5"), QStringLiteral("v6"), QStringLiteral("v7")};
    // Prompts are sorted as text, not as numbers, so "10Dez" comes before "2Dois"; a leading zero,
    // as in "02Dois", keeps the numeric order. Equal prompts are taken in reverse: the second "3B"
    // gets v6 and the first gets v7.
    EXPECT_EQ(r->ExecutaMapa(v), 0);
    // "01Um" < "02Dois" < "10Dez" < "2Dois" < "3A" < "3B" (second) < "3B" (first).
    const std::pair<const char*, const char*> esperado[] = {
        {"Um", "v1"}, {"Dois", "v2"}, {"Dez", "v3"}, {"DoisSemZero", "v4"}, {"A", "v5"}, {"SegundoB", "v6"}, {"PrimeiroB", "v7"}};
    // Values are looked up by parameter name, so the check doesn't depend on the order in which
    // the report lists them.
    for (const auto& [nome, valor] : esperado)
        EXPECT_EQ(valores(*r, QLatin1String(nome)), QList<VBA::Variant>{VBA::Variant(QLatin1String(valor))}) << nome;
}

TEST_F(Executa, ValoresPorTipo) {
    auto r = runner(QStringLiteral("tipos.rpt"));
    r->in_Destino = modCrystal::Tv_Perguntar;
    // Element 0 is skipped, and the other six go to Numero, Moeda, Data, Sim, Textos and DataHora,
    // in that order.
    QStringList v{QString(), QStringLiteral("1.234,5"), QStringLiteral("12,50"), QStringLiteral("25/12/2023 10:30"),
                  QStringLiteral("Verdadeiro"), QStringLiteral("a|b|c"), QStringLiteral("02/01/2024 08:00")};
    EXPECT_EQ(r->ExecutaMapa(v), 0);
    // Text is read with a dot for thousands and a comma for decimals, so "1.234,5" is 1234.5.
    EXPECT_EQ(valores(*r, "Numero"), QList<VBA::Variant>{VBA::Variant(1234.5)});
    // A Currency holds ten-thousandths as a whole number: 12.50 × 10000 = 125000.
    EXPECT_EQ(valores(*r, "Moeda"), QList<VBA::Variant>{VBA::Variant(VBA::Currency::fromRaw(125000))});
    // The time is dropped: "25/12/2023 10:30" becomes midnight of that day. The same happens to
    // DataHora below.
    EXPECT_EQ(valores(*r, "Data"), QList<VBA::Variant>{VBA::Variant(VBA::DateSerial(2023, 12, 25))});
    EXPECT_EQ(valores(*r, "Sim"), QList<VBA::Variant>{VBA::Variant(true)});
    // A parameter that takes several values gets its text split at "|", one value for each part.
    EXPECT_EQ(valores(*r, "Textos"),
              (QList<VBA::Variant>{VBA::Variant(QStringLiteral("a")), VBA::Variant(QStringLiteral("b")),
                                   VBA::Variant(QStringLiteral("c"))}));
    EXPECT_EQ(valores(*r, "DataHora"), QList<VBA::Variant>{VBA::Variant(VBA::DateSerial(2024, 1, 2))});

    // Lower-case "verdadeiro" is False, blank numbers are 0, an empty text gives no value.
    v = QStringList{QString(), QStringLiteral(" "), QString(), QStringLiteral("01/01/2024"), QStringLiteral("verdadeiro"),
                    QString(), QStringLiteral("01/01/2024")};
    // The same runner runs again with new values, which must replace the first run's.
    EXPECT_EQ(r->ExecutaMapa(v), 0);
    EXPECT_EQ(valores(*r, "Numero"), QList<VBA::Variant>{VBA::Variant(0.0)});
    EXPECT_EQ(valores(*r, "Moeda"), QList<VBA::Variant>{VBA::Variant(VBA::Currency())});
    EXPECT_EQ(valores(*r, "Sim"), QList<VBA::Variant>{VBA::Variant(false)});
    // The three values of the first run are gone too, so an empty text clears the parameter
    // instead of leaving it alone.
    EXPECT_TRUE(valores(*r, "Textos").isEmpty());
}

TEST_F(Executa, NumeroQueNaoSeLeFalhaComACaixa) {
    auto r = runner(QStringLiteral("tipos.rpt"));
    r->in_Destino = modCrystal::Tv_Perguntar;
    QStringList v{QString(), QStringLiteral("doze"), QString(), QStringLiteral("01/01/2024"), QString(), QString(),
                  QStringLiteral("01/01/2024")};
    // "doze" goes to the first parameter, a number. The list is long enough, so the one box comes
    // from the conversion and not from the count.
    EXPECT_EQ(r->ExecutaMapa(v), 1);
    ASSERT_EQ(servicos->msg->asked.size(), 1);
    // VB error 13 is "type mismatch".
    EXPECT_TRUE(servicos->msg->asked[0].prompt.contains(QStringLiteral("[Erro nº 13]")));
}

// ---- a caller's recordset ----------------------------------------------------------------------

ADODB::RecordsetPtr registos(const QList<std::pair<QString, double>>& linhas) {
    // The recordset is built in memory with the two fields registos.rpt reads; the rows go in as
    // given, in the same order.
    ADODB::RecordsetPtr rs = ADODB::Recordset::create();
    rs->Fields()->Append(QStringLiteral("Codigo"), ADODB::adVarChar, 10);
    rs->Fields()->Append(QStringLiteral("Valor"), ADODB::adDouble);
    rs->Open();
    for (const auto& [codigo, valor] : linhas) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Codigo"), codigo);
        rs->setValue(QStringLiteral("Valor"), valor);
    }
    rs->Update();
    return rs;
}

TEST_F(Executa, RecordsetComValoresAcumuladosParaPdf) {
    auto r = std::make_shared<modCrystal>();
    r->in_mapa = dado(QStringLiteral("registos.rpt"));
    r->in_Destino = modCrystal::tv_PDF;
    r->FicheiroPDF = pasta.filePath(QStringLiteral("registos.pdf"));
    r->Add_ParametrosRecordset(QStringLiteral("Primeira lista"));
    // The second value works as a limit on Valor: with 2, the row X1 (1.0) is left out and X3
    // (3.0) is printed.
    r->Add_ParametrosRecordset(QStringLiteral("2"));
    ADODB::RecordsetPtr rs = registos({{QStringLiteral("X1"), 1.0}, {QStringLiteral("X2"), 2.0}, {QStringLiteral("X3"), 3.0}});
    // False is the result of a successful run as well, so success is judged from the PDF's text.
    EXPECT_FALSE(r->ExecutaMapa_Recordset(rs));
    QString texto = textoDoPdf(r->FicheiroPDF);
    EXPECT_TRUE(texto.contains(QStringLiteral("Primeira lista")));
    EXPECT_FALSE(texto.contains(QStringLiteral("X1")));
    EXPECT_TRUE(texto.contains(QStringLiteral("X3")));

    // The list grows: the first run's values still come first.
    r->Add_ParametrosRecordset(QStringLiteral("Segunda lista"));
    r->Add_ParametrosRecordset(QStringLiteral("0"));
    // The list now holds four values and the report takes the first two, so the title is still
    // "Primeira lista". To pass other values, use a new runner or empty the list first.
    EXPECT_FALSE(r->ExecutaMapa_Recordset(rs));
    texto = textoDoPdf(r->FicheiroPDF);
    EXPECT_TRUE(texto.contains(QStringLiteral("Primeira lista")));
    EXPECT_FALSE(texto.contains(QStringLiteral("Segunda lista")));
}

TEST_F(Executa, RecordsetPreviewSempreNaoModal) {
    auto r = std::make_shared<modCrystal>();
    r->in_mapa = dado(QStringLiteral("registos.rpt"));
    r->in_Destino = modCrystal::Tv_Ecra;
    // Set here to show that it has no effect on this road. Nothing in the test closes the window,
    // so a modal preview would block the call.
    r->setJanelaModal(true);
    r->setNaoPermiteImprimir(true);
    r->Add_ParametrosRecordset(QStringLiteral("Ecrã"));
    r->Add_ParametrosRecordset(QStringLiteral("0"));
    ADODB::RecordsetPtr rs = registos({{QStringLiteral("X1"), 1.0}});
    EXPECT_FALSE(r->ExecutaMapa_Recordset(rs));
    ASSERT_EQ(previews().size(), 1);
    EXPECT_TRUE(previews()[0]->isVisible());
    // The ban on printing does apply here and disables the button.
    EXPECT_FALSE(previews()[0]->CrMapa->EnablePrintButton());
    EXPECT_EQ(previews()[0]->windowTitle(), QStringLiteral("Registos do chamador"));
}

TEST_F(Executa, RecordsetNaImpressoraMesmoSemPermissao) {
    servicos->printer->defaultName = QStringLiteral("Escritorio");
    auto r = std::make_shared<modCrystal>();
    r->in_mapa = dado(QStringLiteral("registos.rpt"));
    r->in_Destino = modCrystal::Tv_Impressora;
    // Unlike in ExecutaMapa, the ban doesn't send the report to the screen: it is printed, and no
    // preview opens.
    r->setNaoPermiteImprimir(true);
    r->setIn_FormatoPapel(modCrystal::fp_A3);
    r->NumeroVias = 2;
    r->Add_ParametrosRecordset(QStringLiteral("t"));
    r->Add_ParametrosRecordset(QStringLiteral("0"));
    ADODB::RecordsetPtr rs = registos({{QStringLiteral("X1"), 1.0}});
    EXPECT_FALSE(r->ExecutaMapa_Recordset(rs));
    ASSERT_EQ(saidas->impressoes.size(), 1);
    // ExecutaMapa_Recordset is given no prompt argument, and the print call has the prompt on.
    EXPECT_TRUE(saidas->impressoes[0].prompt);
    EXPECT_EQ(saidas->impressoes[0].copias, std::optional<int>(2));
    // 8 is the paper value that fp_A3 ends up as on the report.
    EXPECT_EQ(saidas->impressoes[0].papel, 8);
    EXPECT_EQ(saidas->impressoes[0].impressora, QStringLiteral("Escritorio"));
    EXPECT_TRUE(previews().isEmpty());
}

TEST_F(Executa, RecordsetErrosForaDoEcraChegamAoChamador) {
    auto r = std::make_shared<modCrystal>();
    r->in_mapa = dado(QStringLiteral("registos.rpt"));
    r->in_Destino = modCrystal::tv_PDF;
    r->FicheiroPDF = pasta.filePath(QStringLiteral("r.pdf"));
    ADODB::RecordsetPtr rs = registos({{QStringLiteral("X1"), 1.0}});
    r->Add_ParametrosRecordset(QStringLiteral("t"));
    // The second parameter is a number, and this text can't be read as one.
    r->Add_ParametrosRecordset(QStringLiteral("muitos"));
    // With a destination other than the screen, the error is raised to the caller and no box is
    // shown, so callers have to handle it themselves.
    EXPECT_VB_ERROR(r->ExecutaMapa_Recordset(rs), VBA::errTypeMismatch);
    EXPECT_TRUE(caixas().isEmpty());
}

TEST_F(Executa, RecordsetSemParametrosNemValores) {
    auto r = std::make_shared<modCrystal>();
    r->in_mapa = dado(QStringLiteral("artigos.rpt"));
    r->in_Destino = modCrystal::Tv_Perguntar;
    // An empty list gives a recordset with its fields but no rows. The report has no parameters
    // either, so nothing needs to have been added to the runner.
    ADODB::RecordsetPtr rs = registos({});
    EXPECT_FALSE(r->ExecutaMapa_Recordset(rs));
    EXPECT_TRUE(caixas().isEmpty());
}

} // namespace
