// The library's classes created by their registered names ("vex_geral.<class>") and reached
// late-bound as a client without the headers reaches them: every member of their interfaces is
// there, and the members that take the caller's data-access object take it by name.
#include "GeralDb.h"
#include "LateBound.h"
#include "Registry.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "frmSelLogo.h"
#include "vexBotao.h"
#include <QFile>
#include <gtest/gtest.h>

using namespace GeralTest;

namespace {

// Holds the list of classes and member names that callers by name depend on. A member renamed or
// left unregistered fails here even when the C++ callers still compile.
TEST(Registo, EveryMemberOfEveryClassIsReachableByName) {
    // Names are given without the "vex_geral." prefix. A newly registered class has to be added
    // here, or the count at the end of the test no longer agrees.
    const std::vector<std::pair<const char*, std::vector<const char*>>> classes = {
        {"CL_Windows", {"GetAllUsersProfile", "GetAppData", "GetCommonProgramFiles", "getComputerName", "GetMyDocuments",
                        "GetPastaPublica", "GetProgramData", "GetProgramFiles", "GetSystemDir", "GetTempDir", "GetTempFile",
                        "GetWindowsDir", "GetUserName"}},
        {"ShellFolders", {"GetSpecialFolderPath"}},
        {"Cl_SysInfo", {"QualResolucaoEcran", "Separador_Milhares", "GetUserLocaleInfo", "Separador_Decimal"}},
        {"cl_Directorias", {"Apagar", "Criar", "EscolherDirectoria", "ExisteDirectoria"}},
        {"cFindFile", {"Path", "FileSpec", "Searching", "FindAll"}},
        {"cl_Extenso", {"Extenso"}},
        {"Cl_ean13", {"Cod_ean13"}},
        {"cl_about", {"Aplicacao", "Versao", "Aviso", "Descricao", "NomeDaAplicacao", "MostraAbout"}},
        {"cl_Logotipo", {"EscolherLogoTipo"}},
        {"ModelosMapas", {"DataAccess", "Aplicacao", "Editar", "Compatibilizar", "Modelo"}},
        {"Cl_ini", {"Escrever", "Ler", "percurso"}},
        {"Cl_Seg", {"Desencripta", "Encripta"}},
        {"FormataLigacao", {"DataShape", "DSN", "password", "UserName", "NomeBasedados", "Servidor", "TipoLigacao", "ConstroiLigacao"}},
        {"cl_SQLLig", {"File_ini", "PercursoCatalogos", "TituloDaJanela", "GrupoINI", "CriarBD", "MostraJanela", "Servidor", "User",
                       "password", "BaseDados"}},
        {"cl_mySQLLig", {"File_ini", "PercursoCatalogos", "Servidor", "BaseDados", "User", "password", "MostraJanela"}},
        {"cl_LigacaoNext", {"File_ini", "Ler_Password", "ler_Username", "Ler_CodigoEmpresa", "Ler_PercursoLog", "Ler_PercursoNext",
                            "MostraJanela"}},
        {"cl_LigacaoAuto", {"ValoresPorDefeito", "Terminou", "BD_Catalogo", "Criar_Conf_Automatica", "Ficheiro_ini"}},
        {"CL_Backup_and_Restores", {"LigacaoDados", "BaseDados", "FichBak", "Restore", "Backups"}},
    };
    for (const auto& [classe, membros] : classes) {
        const QString nome = QStringLiteral("vex_geral.") + QLatin1String(classe);
        SCOPED_TRACE(nome.toStdString());
        std::shared_ptr<QObject> o = Registry::CreateObject(nome);
        // Fatal, because the member checks below need an object to look into.
        ASSERT_TRUE(o);
        // Not fatal, so one run reports each missing member of a class, and of the classes after
        // it, by name.
        for (const char* m : membros) EXPECT_TRUE(LateBound::HasMember(o.get(), QLatin1String(m))) << m;
    }
    // The loop shows that each listed class is registered; equal counts show that no registered
    // class is absent from the list.
    EXPECT_EQ(Registry::RegisteredNames().filter(QStringLiteral("vex_geral."), Qt::CaseInsensitive).size(), int(classes.size()));
}

// Adds nothing to the base; it gives these tests a suite of their own, run once per database type.
template <class B> class RegistoBd : public GeralDb<B> {};
TYPED_TEST_SUITE(RegistoBd, Databases, DatabaseNames);

// The caller's data-access object set and read back by name, used by the calls made by name;
// another kind of object is refused with 13.
TYPED_TEST(RegistoBd, TheDataAccessObjectIsTakenByName) {
    this->exec(QStringLiteral("INSERT INTO vex_Modelos_Mapas (Aplic, Mapa, NomeMapa, ModeloMapa) VALUES (7, 3, 'Vendas', 'M7')"));
    // Wrap is given a pointer to QObject, so the typed pointer is converted first. The converted
    // pointer shares ownership with the fixture's.
    const VBA::Variant bd = LateBound::Wrap(std::static_pointer_cast<QObject>(this->da));

    std::shared_ptr<QObject> modelos = Registry::CreateObject(QStringLiteral("vex_geral.ModelosMapas"));
    LateBound::Set(modelos.get(), QStringLiteral("DataAccess"), bd);
    LateBound::Set(modelos.get(), QStringLiteral("Aplicacao"), VBA::Variant(7));
    // Compares addresses: the object read back must be the very one that was set, not a copy of
    // it.
    EXPECT_EQ(LateBound::ObjectOf(LateBound::Get(modelos.get(), QStringLiteral("DataAccess"))), this->da.get());
    // Needs both properties set above: the object to query through, and application 7, which
    // together with map 3 selects the row holding M7.
    EXPECT_EQ(LateBound::Call(modelos.get(), QStringLiteral("Modelo"), {VBA::Variant(3)}), VBA::Variant(QStringLiteral("M7")));

    std::shared_ptr<QObject> copias = Registry::CreateObject(QStringLiteral("vex_geral.CL_Backup_and_Restores"));
    LateBound::Set(copias.get(), QStringLiteral("LigacaoDados"), bd);
    EXPECT_EQ(LateBound::ObjectOf(LateBound::Get(copias.get(), QStringLiteral("LigacaoDados"))), this->da.get());

    // The logo window opens over the object given by name; leaving it stores nothing.
    Ui::ScriptedServices ui;
    std::shared_ptr<QObject> logo = Registry::CreateObject(QStringLiteral("vex_geral.cl_Logotipo"));
    // EscolherLogoTipo returns once its window is closed, so the step that closes it has to be
    // registered beforehand.
    TestSupport::whenShown(QStringLiteral("frmSelLogo"), [](QWidget* w) {
        // The button is found by its caption, with the & that marks the shortcut letter. If the
        // caption changed, this step would no longer close the window.
        for (auto* b : w->findChildren<vexBotoes::vexBotao*>())
            if (b->Caption() == QStringLiteral("Ca&ncelar")) emit b->Click();
    });
    LateBound::Call(logo.get(), QStringLiteral("EscolherLogoTipo"), {bd});
    // The table holds no row before the call either, so a count of zero means that cancelling
    // inserted nothing.
    EXPECT_EQ(this->scalar(QStringLiteral("SELECT COUNT(*) FROM vex_sistema")), VBA::Variant(0));

    // A plain QObject is a valid object but not a data-access object, which makes the refusal a
    // matter of type and not of a missing value.
    const VBA::Variant outro = LateBound::Wrap(std::make_shared<QObject>());
    // The two properties that take the data-access object refuse the wrong kind when they are set,
    // before any method uses it.
    for (const auto& [objecto, membro] : {std::pair{modelos.get(), "DataAccess"}, std::pair{copias.get(), "LigacaoDados"}})
        EXPECT_VB_ERROR(LateBound::Set(objecto, QLatin1String(membro), outro), VBA::errTypeMismatch);
    // Here the object arrives as an argument of the method, and the same error number is expected
    // from the call.
    EXPECT_VB_ERROR(LateBound::Call(logo.get(), QStringLiteral("EscolherLogoTipo"), {outro}), VBA::errTypeMismatch);
}

} // namespace
