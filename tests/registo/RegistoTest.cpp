// The suite's public classes, the report engine and the common dialog component, created by name
// and driven late-bound, as a caller that does not link to them does.
#include "CRAXDRT.h"
#include "LateBound.h"
#include "Registry.h"
#include "ScriptedServices.h"
#include "Services.h"
#include "TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One entry of the table the creation test walks: the name a caller passes to the registry and the
// meta-object class name the result must report.
struct Classe {
    const char* nome;        // registered name
    const char* classeQt;    // the class the object must be
};

// The two names need not match: both CrystalRuntime versions expect CRAXDRT::Application. The
// creation test sees just what is listed here, so a newly registered class needs its own row to be
// covered.
const Classe todasAsClasses[] = {
    {"VeltrixDataAccess.CDataAccess", "VeltrixDataAccess::CDataAccess"},
    {"vex_Acess.Compactar", "vex_Acess::Compactar"},
    {"vex_Acess.CriarBaseDados", "vex_Acess::CriarBaseDados"},
    {"vex_Acess.bdformat", "vex_Acess::bdformat"},
    {"vex_DBGenerator.DbManager", "vex_DBGenerator::DbManager"},
    {"vex_MsSql.cl_MsSql", "vex_MsSql::cl_MsSql"},
    {"Vex_campo.vex_input", "Vex_campo::vex_input"},
    {"vex_img.ShowImg", "vex_img::ShowImg"},
    {"vexNavegator.vex_Navegator", "vexNavegator::vex_Navegator"},
    {"vex_sstab.CSubclass", "vex_sstab::CSubclass"},
    {"vex_geral.CL_Windows", "vex_geral::CL_Windows"},
    {"vex_geral.Cl_Seg", "vex_geral::Cl_Seg"},
    {"vex_geral.Cl_SysInfo", "vex_geral::Cl_SysInfo"},
    {"vex_geral.Cl_ean13", "vex_geral::Cl_ean13"},
    {"vex_geral.Cl_ini", "vex_geral::Cl_ini"},
    {"vex_geral.FormataLigacao", "vex_geral::FormataLigacao"},
    {"vex_geral.ShellFolders", "vex_geral::ShellFolders"},
    {"vex_geral.cFindFile", "vex_geral::cFindFile"},
    {"vex_geral.cl_Directorias", "vex_geral::cl_Directorias"},
    {"vex_geral.cl_Extenso", "vex_geral::cl_Extenso"},
    {"vex_geral.cl_about", "vex_geral::cl_about"},
    {"vex_geral.cl_SQLLig", "vex_geral::cl_SQLLig"},
    {"vex_geral.cl_mySQLLig", "vex_geral::cl_mySQLLig"},
    {"vex_geral.cl_LigacaoNext", "vex_geral::cl_LigacaoNext"},
    {"vex_geral.cl_LigacaoAuto", "vex_geral::cl_LigacaoAuto"},
    {"vex_geral.CL_Backup_and_Restores", "vex_geral::CL_Backup_and_Restores"},
    {"vex_geral.cl_Logotipo", "vex_geral::cl_Logotipo"},
    {"vex_geral.ModelosMapas", "vex_geral::ModelosMapas"},
    {"vex_listas.Listas", "vex_listas::Listas"},
    {"vex_listasX.Listas", "vex_listasX::Listas"},
    {"vex_listagem.Listagem", "vex_listagem::Listagem"},
    {"vex_cristal.CrystalTools", "vex_cristal::CrystalTools"},
    {"RazarizUVI.Dialogo", "RazarizUVI::Dialogo"},
    {"RazarizUVI.Visualizador", "RazarizUVI::Visualizador"},
    {"vex_Cristal3.modCrystal", "vex_Cristal3::modCrystal"},
    {"vex_msg.cl_msg", "vex_msg::cl_msg"},
    {"Ajuda.cl_Ajuda", "Ajuda::cl_Ajuda"},
    {"vex_BrowseFolder.cBrowseForFolder", "vex_BrowseFolder::cBrowseForFolder"},
    {"vex_BrowseFolder.cCaptureBF", "vex_BrowseFolder::cCaptureBF"},
    {"Quarnel_UITools.cPopupMenu", "Quarnel_UITools::cPopupMenu"},
    {"Quarnel_UITools.pcMouse", "Quarnel_UITools::pcMouse"},
    {"vexCom.cl_SMTP", "vexCom::cl_SMTP"},
    {"vexCom.cl_Fax", "vexCom::cl_Fax"},
    {"vex_zip.cl_zip", "vex_zip::cl_zip"},
    {"vex_zip.New_Zip", "vex_zip::New_Zip"},
    {"VeltrixNextApi.BAL_Next", "VeltrixNextApi::BAL_Next"},
    {"VeltrixNextApi.LogErrosApi", "VeltrixNextApi::LogErrosApi"},
    {"VeltrixNextApi.cDocLotes", "VeltrixNextApi::cDocLotes"},
    {"VeltrixNextApi.cLote", "VeltrixNextApi::cLote"},
    {"VeltrixNextApi.colLotes", "VeltrixNextApi::colLotes"},
    {"VeltrixNextApi.cDocPendente", "VeltrixNextApi::cDocPendente"},
    {"VeltrixNextApi.coDoclPendentes", "VeltrixNextApi::coDoclPendentes"},
    {"VeltrixNextApi.NxDocComercial", "VeltrixNextApi::NxDocComercial"},
    {"vexProvCTBSageL50.cProvCTB", "vexProvCTBSageL50::cProvCTB"},
    {"vexProvCTBSageL50.cLinhaProvCTB", "vexProvCTBSageL50::cLinhaProvCTB"},
    {"CrystalRuntime.Application.10", "CRAXDRT::Application"},
    {"CrystalRuntime.Application.8.5", "CRAXDRT::Application"},
    {"MSComDlg.CommonDialog", "MSComDlg::CommonDialog"},
};

// The report is read from the source tree, not the build folder. The engine test relies on its
// contents: its title is "Artigos seleccionados" and it has one table.
QString relatorioDeTeste() {
    return TestSupport::sourceDir() + QStringLiteral("/platform/report/tests/data/parametros.rpt");
}

} // namespace

TEST(Registo, EveryPublicClassIsCreatedByItsRegisteredName) {
    for (const Classe& c : todasAsClasses) {
        const QString nome = QString::fromLatin1(c.nome);
        // Adds the name to any failure message, since the checks in the loop read the same for
        // each row.
        SCOPED_TRACE(c.nome);
        // An ASSERT leaves the whole test, so the first unregistered name also stops the rows
        // after it from being checked; a wrong class below lets the loop go on.
        ASSERT_TRUE(Registry::IsRegistered(nome));
        auto objecto = Registry::CreateObject(nome);
        ASSERT_TRUE(objecto);
        // The name comes from the object's own meta-object, so a QObject class declared without
        // Q_OBJECT would report its base class here and fail. STREQ compares the text, not the two
        // pointers.
        EXPECT_STREQ(objecto->metaObject()->className(), c.classeQt);
        // Callers write the names in any case.
        EXPECT_STREQ(Registry::CreateObject(nome.toUpper())->metaObject()->className(), c.classeQt);
    }
}

TEST(Registo, TheEngineOfEitherVersionOpensAReportByName) {
    // Both names must behave the same, so the same steps run for each.
    for (const char* versao : {"CrystalRuntime.Application.10", "CrystalRuntime.Application.8.5"}) {
        SCOPED_TRACE(versao);
        auto aplicacao = Registry::CreateObject(QString::fromLatin1(versao));
        const VBA::Variant relatorio = LateBound::Call(aplicacao.get(), QStringLiteral("OpenReport"), {relatorioDeTeste(), 1});
        QObject* mapa = LateBound::ObjectOf(relatorio);
        ASSERT_NE(mapa, nullptr);
        EXPECT_EQ(LateBound::Get(mapa, QStringLiteral("ReportTitle")), VBA::Variant(QStringLiteral("Artigos seleccionados")));
        // Goes from the report to its Database and on to Tables, each fetched by property name as
        // a late-bound caller would.
        QObject* tabelas = LateBound::ObjectOf(
            LateBound::Get(LateBound::ObjectOf(LateBound::Get(mapa, QStringLiteral("Database"))), QStringLiteral("Tables")));
        ASSERT_NE(tabelas, nullptr);
        EXPECT_EQ(LateBound::Get(tabelas, QStringLiteral("Count")), VBA::Variant(1));
        // A missing report file is the engine's error, as the caller's error handling sees it.
        EXPECT_NE(TestSupport::raised([&] {
                      // The error only has to carry a number other than 0; which number the engine
                      // uses is left open.
                      LateBound::Call(aplicacao.get(), QStringLiteral("OpenReport"), {QStringLiteral("/nao/existe.rpt")});
                  }).number, 0);
    }
}

TEST(Registo, AMissingEngineCannotBeCreated) {
    const QString nome = QStringLiteral("CrystalRuntime.Application.8.5");
    // The registry is shared by the tests of the process, so this removal lasts until the name is
    // registered again. If the name was not there, the test stops with nothing to put back.
    ASSERT_TRUE(Registry::Unregister(nome));
    EXPECT_VB_ERROR(Registry::CreateObject(nome), 429);
    // Removing one version must leave the other usable. This is an EXPECT so that a failure still
    // reaches the registration below; an ASSERT would leave the old name missing for later tests.
    EXPECT_TRUE(Registry::CreateObject(QStringLiteral("CrystalRuntime.Application.10")));
    // Back as it was for the other tests: the same engine under the old name.
    Registry::Register(nome, [] { return new CRAXDRT::Application; });
}

TEST(Registo, TheCommonDialogAsksTheFileDialogService) {
    // Must be in place before the first Show call: it supplies the dialog's replies from answers
    // and keeps each request in asked.
    Ui::ScriptedServices servicos;
    auto dialogo = Registry::CreateObject(QStringLiteral("MSComDlg.CommonDialog"));
    QObject* d = dialogo.get();
    LateBound::Set(d, QStringLiteral("Filter"), QStringLiteral("PDF (*.pdf)|*.pdf|Todos|*.*"));
    LateBound::Set(d, QStringLiteral("FilterIndex"), 2);
    LateBound::Set(d, QStringLiteral("DialogTitle"), QStringLiteral("Exportar"));
    LateBound::Set(d, QStringLiteral("FileName"), QStringLiteral("mapa.pdf"));
    // Bit 2 asks for a prompt before overwriting, which must arrive as overwritePrompt in the
    // request.
    LateBound::Set(d, QStringLiteral("Flags"), 2);
    LateBound::Set(d, QStringLiteral("CancelError"), true);

    // The reply is queued before the call because ShowSave takes it while it runs.
    servicos.files->answers.push_back(QStringLiteral("/tmp/escolhido.pdf"));
    LateBound::Call(d, QStringLiteral("ShowSave"));
    // FileName works both ways: it proposes a name before the call and holds the chosen path after
    // it.
    EXPECT_EQ(VBA::CStr(LateBound::Get(d, QStringLiteral("FileName"))), QStringLiteral("/tmp/escolhido.pdf"));
    // Fatal on a wrong count, because first() below needs a non-empty list.
    ASSERT_EQ(servicos.files->asked.size(), 1);
    // A reference into the list of requests: a later request may move its elements, so it is read
    // only before the next ShowSave.
    const Ui::FileDialogRequest& pedido = servicos.files->asked.first();
    EXPECT_EQ(pedido.title, QStringLiteral("Exportar"));
    EXPECT_EQ(pedido.filter, QStringLiteral("PDF (*.pdf)|*.pdf|Todos|*.*"));
    EXPECT_EQ(pedido.filterIndex, 2);
    // The property already holds the chosen path by now; the request must still show the name
    // proposed at the time of the call.
    EXPECT_EQ(pedido.fileName, QStringLiteral("mapa.pdf"));
    EXPECT_TRUE(pedido.overwritePrompt);

    // Cancelled with CancelError: 32755, and the name stays as it was.
    servicos.files->answers.push_back(std::nullopt);
    const auto erro = TestSupport::raised([&] { LateBound::Call(d, QStringLiteral("ShowSave")); });
    EXPECT_EQ(erro.number, 32755);
    EXPECT_EQ(erro.description, QStringLiteral("Cancel was selected."));
    EXPECT_EQ(VBA::CStr(LateBound::Get(d, QStringLiteral("FileName"))), QStringLiteral("/tmp/escolhido.pdf"));

    // Without CancelError a cancelled open changes nothing and raises nothing.
    LateBound::Set(d, QStringLiteral("CancelError"), false);
    // Replaces the earlier flags rather than adding to them: 4096 does not contain bit 2, so the
    // request must have mustExist set and overwritePrompt clear.
    LateBound::Set(d, QStringLiteral("Flags"), 4096);
    servicos.files->answers.push_back(std::nullopt);
    LateBound::Call(d, QStringLiteral("ShowOpen"));
    EXPECT_EQ(VBA::CStr(LateBound::Get(d, QStringLiteral("FileName"))), QStringLiteral("/tmp/escolhido.pdf"));
    // Cancelled dialogs count too: one accepted save, one cancelled save and one cancelled open.
    ASSERT_EQ(servicos.files->asked.size(), 3);
    EXPECT_TRUE(servicos.files->asked.last().mustExist);
    EXPECT_FALSE(servicos.files->asked.last().overwritePrompt);
}
