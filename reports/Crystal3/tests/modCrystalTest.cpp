// The late-bound runner: the engine by name (version 10, 8.5, none), the trace in order, the
// logon with the suite/second database split, the value list by type, the fields built on a
// caller's request window (prompt order, kinds, defaults file, preset mode), the destinations per
// engine version, the destination choice ending when its window closes, and -1 for a failed run.
#include "ADODB.h"
#include "Adox.h"
#include "CDataAccess.h"
#include "CRAXDRT.h"
#include "CrystalActiveXReportViewer.h"
#include "CupsPeer.h"
#include "Extender.h"
#include "JanelasTeste.h"
#include "LateBound.h"
#include "LayoutCheck.h"
#include "Locale.h"
#include "MotorGravado.h"
#include "Registry.h"
#include "ScriptedServices.h"
#include "SqlServerPeer.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "frmNewList.h"
#include "modCrystal3.h"
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using vex_Cristal3::modCrystal;
using namespace Crystal3Teste;

namespace {

QString dado(const QString& nome) { return TestSupport::dataDir() + QLatin1Char('/') + nome; }

// The cast gives null when no report is open and also when the report comes from another engine,
// such as MapaGravado. Tests that dereference the result first make a run that opens a CRAXDRT
// report.
CRAXDRT::Report* relatorio(const modCrystal& r) { return qobject_cast<CRAXDRT::Report*>(r.mapaObject()); }

QString valorLigacao(CRAXDRT::DatabaseTable* t, const char* nome) {
    return VBA::CStr(t->ConnectionProperties()->Item(QString::fromLatin1(nome))->Value());
}

// The list starts with an empty entry so that a value's index equals its prompt number:
// valores({"1", "x"}) gives an empty string at 0, 1 at index 1 and x at index 2. valores({}) still
// holds that one entry. fromUtf8 keeps accented text intact.
QStringList valores(std::initializer_list<const char*> l) {
    QStringList v{QString()};
    for (const char* s : l) v << QString::fromUtf8(s);
    return v;
}

// Closes a window as soon as it is shown (the user closing it).
class FechaAoMostrar : public QObject {
public:
    // Closing is put off with a zero timer because the Show event can arrive before a modal window
    // has entered its event loop; the close then runs inside that loop and lets it end. w is also
    // the timer's context, so nothing runs if the window has gone by then. Returning false lets
    // the Show event go on to the window.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(o);
            QTimer::singleShot(0, w, [w] { w->close(); });
            ++vezes;
        }
        return false;
    }
    int vezes = 0;
};

// Each test gets a new runner, new scripted services and an empty trace. The services are declared
// before the runner, so they are destroyed after it. The set-up leaves the destination at its
// default; tests that want an output set in_Destino themselves.
class Crystal3 : public ::testing::Test {
protected:
    void SetUp() override {
        servicos = std::make_unique<Ui::ScriptedServices>();
        r = std::make_unique<modCrystal>();
        // Keeps the trace text and drops its time, which would differ from run to run. The
        // connection has no context object, so it lasts as long as the runner, and passos gathers
        // the steps of successive runs until a test clears it.
        QObject::connect(r.get(), &modCrystal::Executar, [this](const VBA::Date&, const QString& t) { passos << t; });
        r->in_Mapa = dado(QStringLiteral("vendas.rpt"));
        r->NomeDoMapa = QStringLiteral("Vendas");
        r->in_Servidor = QStringLiteral("127.0.0.1,1");   // nothing listens: logon boxes, the run goes on
        r->In_NomeBaseDados = QStringLiteral("Empresa");
        r->in_UserId = QStringLiteral("sa");
        r->in_Password = QStringLiteral("segredo-7");
    }
    QStringList caixas() const {
        QStringList l;
        for (const auto& m : servicos->msg->asked) l << m.prompt;
        return l;
    }
    // Looks up the internal name, not the prompt text: Minimo is the field whose prompt is Preço
    // mínimo. The collection counts from 1, hence the loop bounds. It needs an open CRAXDRT
    // report, and an unknown name gives null.
    CRAXDRT::ParameterFieldDefinition* parametro(const QString& nome) {
        CRAXDRT::ParameterFieldDefinitions* p = relatorio(*r)->ParameterFields();
        for (int i = 1; i <= p->Count(); ++i)
            if (p->Item(i)->ParameterFieldName() == nome) return p->Item(i);
        return nullptr;
    }
    std::unique_ptr<Ui::ScriptedServices> servicos;
    std::unique_ptr<modCrystal> r;
    QStringList passos;
};

TEST_F(Crystal3, OpeningAndLogonAreTracedInOrder) {
    QStringList v = valores({});
    EXPECT_EQ(r->ExecutaMapa(v), 0);   // destination 0: opened and logged on, nothing produced
    // The pair of lines about linking tables occurs twice: once for the main report, with the
    // table Artigos, and once inside the subreport step, for vexTotais. The failing logons add no
    // lines of their own here and do not stop the run.
    const QStringList esperado = {
        QStringLiteral("Verificar existência do mapa ->Vendas"),
        QStringLiteral("Mapa Existe"),
        QStringLiteral("Instancia runtime crystal reports versão 10"),
        QStringLiteral("Abrir Mapa"),
        QStringLiteral("Ficheiro de parametros ->") + dado(QStringLiteral("vendas.txt")),
        QStringLiteral("Inicio de atribuição da base de dados ao mapa"),
        QStringLiteral("Inicio de ligação das tabelas da base de dados as tabelas do mapa"),
        QStringLiteral("Fim de ligação das tabelas da base de dados as tabelas do mapa"),
        QStringLiteral("Atribuir a base de dados aos subreports"),
        QStringLiteral("Inicio de ligação das tabelas da base de dados as tabelas do mapa"),
        QStringLiteral("Fim de ligação das tabelas da base de dados as tabelas do mapa"),
        QStringLiteral("Fim de atribuir a base de dados aos subreports"),
    };
    EXPECT_EQ(passos, esperado);
    // One box per table that failed its test, with its server and name; never the password.
    EXPECT_EQ(caixas(), (QStringList{
                            QStringLiteral("Erro na ligação a base de dados\r\nServidor:127.0.0.1,1\r\nTabela:Artigos"),
                            QStringLiteral("Erro na ligação a base de dados\r\nServidor:127.0.0.1,1\r\nTabela:vexTotais")}));
    for (const auto& c : servicos->msg->asked) {
        EXPECT_EQ(c.style, int(Ui::vbCritical));
        EXPECT_EQ(c.title, QString());
    }
    EXPECT_FALSE(passos.join(QLatin1Char('|')).contains(QStringLiteral("segredo-7")));
    EXPECT_FALSE(caixas().join(QLatin1Char('|')).contains(QStringLiteral("segredo-7")));

    // The report stays open after the engine stop; a report without a defaults file has the path "".
    EXPECT_NE(relatorio(*r), nullptr);
    QTemporaryDir pasta;
    // The defaults path comes from the report's path, vendas.rpt giving vendas.txt. Just the
    // report is copied, so no sem.txt lies beside it and the trace line ends at the arrow.
    const QString sem = pasta.filePath(QStringLiteral("sem.rpt"));
    ASSERT_TRUE(QFile::copy(dado(QStringLiteral("vendas.rpt")), sem));
    r->in_Mapa = sem;
    passos.clear();
    EXPECT_EQ(r->ExecutaMapa(v), 0);
    EXPECT_TRUE(passos.contains(QStringLiteral("Ficheiro de parametros ->")));
}

TEST_F(Crystal3, TheEngineOfTheVersionIsCreatedByName) {
    struct Caso {
        int versao;
        const char* traco;
        const char* caixa;
    };
    const Caso casos[] = {
        {0, "Instancia runtime crystal reports versão 10",
         "Erro na ligação a base de dados\r\nServidor:127.0.0.1,1\r\nTabela:Artigos"},
        // Every value but 0 is 8.5: SetLogOnInfo, and no detail in the box.
        {1, "Instancia runtime crystal reports versão 8.5", "Erro na ligação a base de dados\r\n"},
        {2, "Instancia runtime crystal reports versão 8.5", "Erro na ligação a base de dados\r\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.versao);
        passos.clear();
        servicos->msg->asked.clear();
        r->VersaoCRYSTAL = c.versao;
        QStringList v = valores({});
        EXPECT_EQ(r->ExecutaMapa(v), 0);
        EXPECT_EQ(passos.value(2), QString::fromUtf8(c.traco));
        EXPECT_EQ(caixas().value(0), QString::fromUtf8(c.caixa));
        CRAXDRT::DatabaseTable* t = relatorio(*r)->Database()->Tables()->Item(1);
        EXPECT_EQ(valorLigacao(t, "Data Source"), QStringLiteral("127.0.0.1,1"));
        EXPECT_EQ(valorLigacao(t, "Initial Catalog"), QStringLiteral("Empresa"));
    }
}

TEST_F(Crystal3, AMissingEngineFailsTheStartAndTheRun) {
    const QString nome = QStringLiteral("CrystalRuntime.Application.10");
    ASSERT_TRUE(Registry::Unregister(nome));
    QStringList v = valores({});
    // The two entry points differ on a failed start: ExecutaMapa gives up with -1, while AbrirMapa
    // carries on. The boxes are cleared between them so that caixas()[0] is the first one from
    // AbrirMapa.
    const short resultado = r->ExecutaMapa(v);
    JanelaPedidos janela;
    r->setJanelaParametros(&janela);
    servicos->msg->asked.clear();
    const bool aberto = r->AbrirMapa();
    // Put back before the results are checked: the registry serves the whole process, and a
    // failing ASSERT below would leave the test at once and later tests without an engine.
    Registry::Register(nome, [] { return new CRAXDRT::Application; });

    EXPECT_EQ(resultado, -1);
    EXPECT_FALSE(passos.contains(QStringLiteral("Instancia runtime crystal reports versão 10")));
    // AbrirMapa goes on: each later step shows its own box, and the window is shown.
    ASSERT_GE(caixas().size(), 3);
    EXPECT_TRUE(caixas()[0].startsWith(QStringLiteral("Erro 429\r\n("))) << caixas()[0].toStdString();
    EXPECT_TRUE(caixas()[0].endsWith(QStringLiteral("\r\nNa função pStartCrystal do modCrystal")));
    EXPECT_TRUE(caixas()[1].endsWith(QStringLiteral("\r\nNa função pAbrirFicheiroMapa do modCrystal")));
    EXPECT_TRUE(caixas()[2].endsWith(QStringLiteral("\r\nNa função pLigaMapaBD do modCrystal")));
    EXPECT_TRUE(aberto);
    EXPECT_TRUE(janela.isVisible());
    EXPECT_EQ(janela.Mapa(), r.get());
    janela.close();
    // Registered again, the engine is there for the next run.
    passos.clear();
    EXPECT_EQ(r->ExecutaMapa(v), 0);
}

TEST_F(Crystal3, SuiteTablesStayOnTheMainDatabaseTheOthersReadTheSecond) {
    struct Caso {
        const char* segunda;
        const char* artigos;
        const char* totais;
    };
    // An empty and a blank second database both count as none, so Artigos and vexTotais stay on
    // Empresa. With ERP, Artigos in the main report moves there, while vexTotais in the subreport
    // keeps Empresa.
    for (const Caso& c : {Caso{"", "Empresa", "Empresa"}, Caso{"  ", "Empresa", "Empresa"}, Caso{"ERP", "ERP", "Empresa"}}) {
        SCOPED_TRACE(c.segunda);
        r->in_NomeBaseDados_Next = QString::fromUtf8(c.segunda);
        QStringList v = valores({});
        EXPECT_EQ(r->ExecutaMapa(v), 0);
        CRAXDRT::Report* m = relatorio(*r);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(valorLigacao(m->Database()->Tables()->Item(1), "Initial Catalog"), QString::fromUtf8(c.artigos));
        EXPECT_EQ(valorLigacao(m->Database()->Tables()->Item(1), "Provider"), QStringLiteral("SQLOLEDB"));
        EXPECT_EQ(valorLigacao(m->Database()->Tables()->Item(1), "User ID"), QStringLiteral("sa"));
        CRAXDRT::ReportPtr sub = m->OpenSubreport(QStringLiteral("Totais"));
        EXPECT_EQ(valorLigacao(sub->Database()->Tables()->Item(1), "Initial Catalog"), QString::fromUtf8(c.totais));
    }
}

TEST_F(Crystal3, AMissingReportShowsItsBox) {
    // An empty path and a path to no file end alike. The box names the report by NomeDoMapa, not
    // by its path. The trace stops after two lines, before an engine is created, and AbrirMapa
    // returns false without showing the window.
    for (const QString& caminho : {QString(), dado(QStringLiteral("nao-existe.rpt"))}) {
        servicos->msg->asked.clear();
        passos.clear();
        r->in_Mapa = caminho;
        QStringList v = valores({});
        EXPECT_EQ(r->ExecutaMapa(v), -1);
        EXPECT_EQ(caixas(), QStringList{QStringLiteral("A configuração indicada não existe!\r\nVendas")});
        EXPECT_EQ(servicos->msg->asked[0].style, int(Ui::vbCritical));
        EXPECT_EQ(servicos->msg->asked[0].title, QString());
        EXPECT_EQ(passos, (QStringList{QStringLiteral("Verificar existência do mapa ->Vendas"),
                                       QStringLiteral("Mapa não existe")}));
        JanelaPedidos janela;
        r->setJanelaParametros(&janela);
        EXPECT_FALSE(r->AbrirMapa());
        EXPECT_FALSE(janela.isVisible());
    }
}

// A short password masks only itself where it stands as a value: the path of a report that
// cannot be opened stays whole in the box.
TEST_F(Crystal3, AShortPasswordMasksOnlyItself) {
    QTemporaryDir pasta;
    const QString mapa = pasta.filePath(QStringLiteral("mapas/vendas-avariado.rpt"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mapa).path()));
    QFile f(mapa);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file has to exist, or the run would end at the existence check; its content is no
    // report, so the run fails at opening and the path appears in the box.
    f.write("isto nao e um mapa");
    f.close();
    // Both passwords also occur in the path: the letter a inside vendas and mapas, and mapas as a
    // whole folder name. Masking by plain text replacement would put asterisks in the path.
    for (const char* password : {"a", "mapas"}) {
        SCOPED_TRACE(password);
        servicos->msg->asked.clear();
        r->in_Mapa = mapa;
        r->in_Password = QString::fromLatin1(password);
        QStringList v = valores({});
        EXPECT_EQ(r->ExecutaMapa(v), -1);
        ASSERT_FALSE(caixas().isEmpty());
        EXPECT_TRUE(caixas().join(QLatin1Char('|')).contains(mapa)) << caixas().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(caixas().join(QLatin1Char('|')).contains(QStringLiteral("****")));
    }
}

TEST_F(Crystal3, ValuesFromTheListByTypeInPromptOrder) {
    r->in_Destino = modCrystal::tv_Pdf;
    QTemporaryDir pasta;
    // The values are assigned before the export needs data. The server cannot be reached, so the
    // run ends with -1, yet the report stays open and its parameters can be read afterwards.
    r->FicheiroPDF = pasta.filePath(QStringLiteral("sem-servidor.pdf"));
    // 1 Preço mínimo, 2 Dia, 3 Com detalhe, 4 Observação, 5 Zonas, 6 Série (prompt order);
    // numbers and dates in the user's locale.
    struct Caso {
        VBA::LocaleProfile perfil;
        const char* numero;
        const char* data;
    };
    // The same values are written in two locales: 12,5 and 12.5 must both give 12.5. The 29th
    // cannot be a month, so reading day and month in the wrong order cannot yield the expected
    // date.
    for (const Caso& c : {Caso{VBA::LocaleProfile::portuguese(), "12,5", "29-02-2024"},
                          Caso{VBA::LocaleProfile::english(), "12.5", "2/29/2024"}}) {
        SCOPED_TRACE(c.numero);
        VBA::ScopedLocale local(c.perfil);
        QStringList v = valores({c.numero, c.data, "verdadeiro", "nota", "Norte|Sul", "B"});
        EXPECT_EQ(r->ExecutaMapa(v), -1);   // no server: the export fails in its box
        EXPECT_TRUE(caixas().last().endsWith(QStringLiteral("Na função VisualizarPDF do modCrystal")));
        EXPECT_EQ(parametro(QStringLiteral("Minimo"))->GetNthCurrentValue(1), VBA::Variant(12.5));
        EXPECT_EQ(VBA::CDate(parametro(QStringLiteral("Dia"))->GetNthCurrentValue(1)), VBA::DateSerial(2024, 2, 29));
        // Lower-case verdadeiro gives false; the exact word Verdadeiro, tried further down, gives
        // true.
        EXPECT_EQ(parametro(QStringLiteral("Detalhe"))->GetNthCurrentValue(1), VBA::Variant(false));
        EXPECT_EQ(parametro(QStringLiteral("Texto"))->GetNthCurrentValue(1), VBA::Variant(QStringLiteral("nota")));
        // A bar splits one entry into several values for a parameter that takes more than one:
        // Norte|Sul gives Norte as value 1 and Sul as value 2.
        ASSERT_EQ(parametro(QStringLiteral("Zonas"))->NumberOfCurrentValues(), 2);
        EXPECT_EQ(parametro(QStringLiteral("Zonas"))->GetNthCurrentValue(2), VBA::Variant(QStringLiteral("Sul")));
        EXPECT_EQ(parametro(QStringLiteral("Serie"))->GetNthCurrentValue(1), VBA::Variant(QStringLiteral("B")));
    }

    QStringList verdade = valores({"", "01-01-2024", "Verdadeiro", "", "", ""});
    r->ExecutaMapa(verdade);
    EXPECT_EQ(parametro(QStringLiteral("Detalhe"))->GetNthCurrentValue(1), VBA::Variant(true));
    EXPECT_EQ(parametro(QStringLiteral("Minimo"))->GetNthCurrentValue(1), VBA::Variant(0.0));

    // Too few values: the box with its own title, no value at all, and the run fails.
    servicos->msg->asked.clear();
    // Two values for six prompts. Minimo ends with no current value although its own entry was
    // present, so a short list is refused as a whole and not used as far as it goes.
    QStringList poucos = valores({"1", "01-01-2024"});
    EXPECT_EQ(r->ExecutaMapa(poucos), -1);
    const QString poucosTexto = QStringLiteral("O número de parametros passados é inferior ao número de parametros do mapa");
    ASSERT_TRUE(caixas().contains(poucosTexto)) << caixas().join(QLatin1Char('|')).toStdString();
    const auto& caixa = servicos->msg->asked[caixas().indexOf(poucosTexto)];
    EXPECT_EQ(caixa.title, QStringLiteral("Erro!!"));
    EXPECT_EQ(caixa.style, int(Ui::vbCritical));
    EXPECT_EQ(parametro(QStringLiteral("Minimo"))->NumberOfCurrentValues(), 0);
}

TEST_F(Crystal3, RecordsetValuesAccumulateAndTheResultIsFalse) {
    // False here does not mean failure: the trace shows that the value was added. Values are
    // collected in the runner for ExecutaMapa_Recordset, which takes no list of its own.
    EXPECT_FALSE(r->Add_ParametrosRecordset(QStringLiteral("7")));
    EXPECT_FALSE(r->Add_ParametrosRecordset(QStringLiteral("01-03-2024")));
    EXPECT_EQ(passos, (QStringList{QStringLiteral("Adicionar Parametro ->7"), QStringLiteral("Adicionar Parametro ->01-03-2024")}));
    passos.clear();
    auto rs = ADODB::Recordset::create();
    rs->Fields()->Append(QStringLiteral("Codigo"), ADODB::adVarChar, 10);
    rs->Fields()->Append(QStringLiteral("Nome"), ADODB::adVarChar, 40);
    rs->Open();
    EXPECT_FALSE(r->ExecutaMapa_Recordset(rs));
    EXPECT_TRUE(passos.contains(QStringLiteral("Ligar o mapa a base de dados")));
    EXPECT_TRUE(passos.contains(QStringLiteral("Copiar Paramentros para variaveis internas")));
    EXPECT_FALSE(passos.contains(QStringLiteral("Inicio de atribuição da base de dados ao mapa")));   // no logon
    // The return value says nothing about the outcome, so the proof is here: table 1 of the report
    // holds this very recordset, not a logon to a database.
    EXPECT_EQ(relatorio(*r)->Database()->Tables()->Item(1)->recordset(), rs);
}

TEST_F(Crystal3, FieldsAreBuiltOnTheCallersWindowInPromptOrder) {
    JanelaPedidos janela;
    r->setJanelaParametros(&janela);
    LateBound::Set(r.get(), QStringLiteral("JanelaParametros"), LateBound::Wrap(&janela));
    EXPECT_TRUE(r->AbrirMapa());
    EXPECT_EQ(janela.Mapa(), r.get());
    EXPECT_TRUE(janela.isVisible());
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Vendas por artigo"));
    // indexOf gives -1 for a missing line, and -1 is greater than no other index, so these
    // comparisons check that the later lines exist as well as their order.
    const int fim = passos.indexOf(QStringLiteral("Fim criação da Janela de Pedidos"));
    EXPECT_GT(fim, passos.indexOf(QStringLiteral("Inicio criação da Janela de Pedidos")));
    EXPECT_GT(passos.indexOf(QStringLiteral("Inicio criação da Janela de Pedidos")), passos.indexOf(QStringLiteral("Inicio Abre Mapa")));

    // 1 Preço mínimo (text), 2 Dia (date), 3 Com detalhe (check), 4 Observação (text),
    // 5 Zonas (list), 6 Série (combo): one row each, 400 twips apart (to the pixel), a list
    // taking three rows' height.
    auto abaixo = [](QWidget* antes, QWidget* depois, int twips) {
        // Ui positions are in twips, 1440 to the inch, so at 96 dots per inch one pixel is 15
        // twips. Widgets sit on whole pixels, and the tolerance takes up that rounding.
        return std::abs(Ui::Top(depois) - Ui::Top(antes) - twips) <= 15;
    };
    // An element's index is its prompt number, whichever array it is in: prompt 1 is txtCampo(1)
    // and prompt 2 is dtCampo(2). Row n therefore starts near 400 times n, down to the list in row
    // 5.
    EXPECT_NEAR(Ui::Top((*janela.txtCampo)(1)), 400, 15);
    EXPECT_EQ((*janela.txtCampo)(1)->text(), QStringLiteral("0"));
    EXPECT_EQ((*janela.lblCampo)(1)->text(), QStringLiteral("Preço mínimo"));
    EXPECT_EQ(Ui::Top((*janela.lblCampo)(1)), Ui::Top((*janela.txtCampo)(1)));
    EXPECT_TRUE(abaixo((*janela.txtCampo)(1), (*janela.dtCampo)(2), 400));
    EXPECT_EQ((*janela.dtCampo)(2)->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    EXPECT_TRUE((*janela.dtCampo)(2)->isEnabled());
    EXPECT_TRUE(abaixo((*janela.dtCampo)(2), (*janela.chkCampo)(3), 400));
    EXPECT_TRUE((*janela.chkCampo)(3)->isChecked());
    EXPECT_EQ((*janela.chkCampo)(3)->text(), QStringLiteral("Com detalhe"));
    EXPECT_TRUE(abaixo((*janela.chkCampo)(3), (*janela.txtCampo)(4), 400));
    EXPECT_EQ((*janela.txtCampo)(4)->text(), QStringLiteral("obs"));
    EXPECT_EQ(Ui::Tag((*janela.Lista)(4)), QStringLiteral("SELECT Codigo FROM Artigos"));
    EXPECT_FALSE((*janela.Lista)(4)->isHidden());
    EXPECT_TRUE((*janela.Lista)(1)->isHidden());   // plain text: no list button
    EXPECT_TRUE(abaixo((*janela.txtCampo)(4), (*janela.EscolhaMultipla)(5), 400));
    EXPECT_EQ((*janela.EscolhaMultipla)(5)->count(), 2);
    // The list is 3 * 315 = 945 twips high. The next row lies 2 * 315 + 400 = 1030 below the
    // list's top: the usual 400 plus the two extra line heights.
    EXPECT_NEAR(Ui::Height((*janela.EscolhaMultipla)(5)), 3 * 315, 45);
    EXPECT_TRUE(abaixo((*janela.EscolhaMultipla)(5), (*janela.Combo)(6), 2 * 315 + 400));
    EXPECT_EQ((*janela.Combo)(6)->currentText(), QStringLiteral("A"));
    EXPECT_EQ(Ui::TabIndex((*janela.Combo)(6)), 5);
    EXPECT_NEAR(Ui::Height(janela.Frame), Ui::Top((*janela.Combo)(6)) + 400, 15);
    EXPECT_NEAR(Ui::Top(janela.FrameBotoes), Ui::Top(janela.Frame) + Ui::Height(janela.Frame) + 240, 15);
    // The buttons in the order the runner gives them, Sair last.
    EXPECT_LT(Ui::TabIndex(janela.botao_ecran), Ui::TabIndex(janela.Botao_Impressora));
    EXPECT_LT(Ui::TabIndex(janela.botao_conf), Ui::TabIndex(janela.Botao_pdf));
    EXPECT_LT(Ui::TabIndex(janela.Botao_pdf), Ui::TabIndex(janela.Botao_Sair));
    // A mark is @, the two-digit prompt number and X0000. @04X0000 gives the text obs, @01X0000
    // gives 0 and @06X0000 the combo's A; the hyphens between them stay. The marks thus read
    // controls of different kinds.
    EXPECT_EQ(r->Substitui(QStringLiteral("@04X0000-@01X0000-@06X0000")), QStringLiteral("obs-0-A"));
    const QDate hoje = QDate::currentDate();
    EXPECT_EQ(r->Substitui(QStringLiteral("@02X0000")), VBA::CStr(VBA::DateSerial(hoje.year(), hoje.month(), 1)));
    EXPECT_READABLE(&janela);
    LayoutCheck::screenshot(&janela, QStringLiteral("Crystal3_JanelaPedidos"));

    // The window's PDF button calls the runner back by name; the values come from the window.
    (*janela.txtCampo)(1)->setText(QStringLiteral("2,5"));
    (*janela.EscolhaMultipla)(5)->item(1)->setSelected(true);
    (*janela.chkCampo)(3)->setChecked(false);
    passos.clear();
    // No answer was queued for the save dialog, which counts as a cancel. The parameters are
    // assigned even so, and the values taken from the window can be checked below.
    janela.Botao_pdf->click();   // no file chosen: nothing exported, no box
    EXPECT_EQ(servicos->files->asked.size(), 1);
    EXPECT_EQ(servicos->files->asked.value(0).filter, QStringLiteral("Ficheiro PDF  (*.pdf)|*.pdf"));
    EXPECT_EQ(passos.value(1), QStringLiteral("Inicio da atribuição de parametros ao mapa"));
    EXPECT_EQ(passos.last(), QStringLiteral("FIm da Visualização PDF"));
    EXPECT_EQ(parametro(QStringLiteral("Minimo"))->GetNthCurrentValue(1), VBA::Variant(2.5));
    ASSERT_EQ(parametro(QStringLiteral("Zonas"))->NumberOfCurrentValues(), 1);
    EXPECT_EQ(parametro(QStringLiteral("Zonas"))->GetNthCurrentValue(1), VBA::Variant(QStringLiteral("Sul")));
    EXPECT_EQ(parametro(QStringLiteral("Detalhe"))->GetNthCurrentValue(1), VBA::Variant(false));
    EXPECT_EQ(parametro(QStringLiteral("Serie"))->GetNthCurrentValue(1), VBA::Variant(QStringLiteral("A")));
    EXPECT_EQ(parametro(QStringLiteral("Texto"))->GetNthCurrentValue(1), VBA::Variant(QStringLiteral("obs")));
    {
        // The locale is read when the button is clicked, not when the fields were built: the same
        // window now takes 3.5 with a point. The previous locale returns at the end of the block.
        VBA::ScopedLocale ingles(VBA::LocaleProfile::english());
        (*janela.txtCampo)(1)->setText(QStringLiteral("3.5"));
        janela.Botao_pdf->click();
        EXPECT_EQ(parametro(QStringLiteral("Minimo"))->GetNthCurrentValue(1), VBA::Variant(3.5));
    }

    // A second build on the same window fails at its first field, in its box.
    servicos->msg->asked.clear();
    // The elements created by the first build still exist, and loading an index twice is error
    // 360. The runner puts it in its box, so AbrirMapa itself does not throw here.
    r->AbrirMapa();
    ASSERT_FALSE(caixas().isEmpty());
    EXPECT_TRUE(caixas().last().startsWith(QStringLiteral("Erro 360\r\n")));
    EXPECT_TRUE(caixas().last().endsWith(QStringLiteral("\r\nNa função pCriaCamposEcran do fPedidos")));
    janela.close();
}

TEST_F(Crystal3, PresetValuesHideTheTextFields) {
    JanelaPedidos janela;
    r->setJanelaParametros(&janela);
    // The bars separate values by prompt number: 7 for prompt 1, x for 2, y for 3 and dado for 4.
    // The text field is hidden with its label yet still holds 7; the date and the check box are
    // disabled.
    r->setIn_Pedidos(QStringLiteral("7|x|y|dado"));
    r->AbrirMapa();
    EXPECT_EQ((*janela.txtCampo)(1)->text(), QStringLiteral("7"));
    EXPECT_TRUE((*janela.txtCampo)(1)->isHidden());
    EXPECT_TRUE((*janela.lblCampo)(1)->isHidden());
    EXPECT_FALSE((*janela.txtCampo)(1)->isEnabled());
    EXPECT_EQ((*janela.txtCampo)(4)->text(), QStringLiteral("dado"));
    EXPECT_FALSE((*janela.dtCampo)(2)->isEnabled());
    EXPECT_FALSE((*janela.chkCampo)(3)->isEnabled());
    // In a normal build row 1 has a list button that is hidden; with preset values the element is
    // not created at all.
    EXPECT_FALSE(janela.Lista->exists(1));
    janela.close();
}

TEST_F(Crystal3, WindowsAndDataAccessAreCheckedWhenSet) {
    // A plain QObject is neither a window nor a data access object. The setter and the late-bound
    // property both refuse it with error 13, type mismatch, at the moment it is set and not at
    // first use.
    QObject coisa;
    EXPECT_VB_ERROR(r->setJanelaParametros(&coisa), 13);
    EXPECT_VB_ERROR(LateBound::Set(r.get(), QStringLiteral("JanelaParametros"), LateBound::Wrap(&coisa)), 13);
    EXPECT_VB_ERROR(LateBound::Set(r.get(), QStringLiteral("in_bd"), LateBound::Wrap(&coisa)), 13);
    // AbrirMapa without a request window: its own error reaches the caller.
    r->setJanelaParametros(nullptr);
    // Error 91 means an object variable that is not set. It is raised to the caller, unlike the
    // errors of later steps, which end in boxes.
    EXPECT_VB_ERROR(r->AbrirMapa(), 91);
}

TEST_F(Crystal3, EscolheDestinoEndsWhenTheWindowCloses) {
    JanelaPedidos janela;
    r->setJanelaParametros(&janela);
    // The user closes the window while the runner waits.
    auto fecho = QObject::connect(r.get(), &modCrystal::Executar, &janela, [&](const VBA::Date&, const QString& t) {
        // The signal arrives while EscolheDestino is running, so the handler can act as the user.
        // It closes the window, and with no choice made the runner ends the wait.
        if (t == QStringLiteral("A espera de decisão")) janela.close();
    });
    short destino = 0, vias = 0;
    r->EscolheDestino(2, destino, vias);
    // janela lives until the end of the test and its connection with it, so the handler has to go
    // before the next wait.
    QObject::disconnect(fecho);
    // Closing without a choice gives -1 as the destination. The copies still come back, as the 2
    // that was passed in.
    EXPECT_EQ(destino, -1);
    EXPECT_EQ(vias, 2);
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Escolha destino do Mapa"));
    EXPECT_EQ(Ui::Left(janela.FrameDestino), 120);
    EXPECT_EQ(Ui::Top(janela.FrameDestino), 120);
    EXPECT_EQ(passos, (QStringList{QStringLiteral("Inicio EscolheDestino"), QStringLiteral("Criar Janela"),
                                   QStringLiteral("Mostrar Janela"), QStringLiteral("A espera de decisão"),
                                   QStringLiteral("Retirar Janela"), QStringLiteral("Terminar")}));

    // The user changes the copies and picks a destination.
    JanelaPedidos outra;
    r->setJanelaParametros(&outra);
    QString viasMostradas;
    QObject::connect(r.get(), &modCrystal::Executar, &outra, [&](const VBA::Date&, const QString& t) {
        // destino is -100 in a new window, and the click sets it to 2 at once, so this condition
        // lets the handler act a single time. The window's lambda writes the variable, and the
        // runner picks the choice up from there.
        if (t != QStringLiteral("A espera de decisão") || outra.destino != -100) return;
        viasMostradas = outra.NumeroVias->text();
        outra.NumeroVias->setText(QStringLiteral("5"));
        outra.destinoImpressora->click();
    });
    r->EscolheDestino(2, destino, vias, QStringLiteral("Vendas"));
    EXPECT_EQ(viasMostradas, QStringLiteral("2"));
    EXPECT_EQ(destino, 2);
    EXPECT_EQ(vias, 5);
    EXPECT_EQ(outra.windowTitle(), QStringLiteral("Vendas"));
    EXPECT_FALSE(outra.isVisible());

    // Copies that are no whole number reach the caller.
    JanelaPedidos terceira;
    r->setJanelaParametros(&terceira);
    QObject::connect(r.get(), &modCrystal::Executar, &terceira, [&](const VBA::Date&, const QString& t) {
        if (t != QStringLiteral("A espera de decisão") || terceira.destino != -100) return;
        terceira.NumeroVias->setText(QStringLiteral("muitas"));
        terceira.destinoEcran->click();
    });
    EXPECT_VB_ERROR(r->EscolheDestino(1, destino, vias), 13);
    terceira.close();
}

TEST_F(Crystal3, AnErrorOfATraceHandlerWhileEscolheDestinoWaitsReachesTheCaller) {
    // The handler of the trace raises while the runner waits for a choice: the wait ends and
    // the error comes out of EscolheDestino, not out of the event loop.
    JanelaPedidos janela;
    r->setJanelaParametros(&janela);
    int esperas = 0;
    auto falha = QObject::connect(r.get(), &modCrystal::Executar, &janela, [&](const VBA::Date&, const QString& t) {
        if (t != QStringLiteral("A espera de decisão")) return;
        ++esperas;
        VBA::Raise(VBA::errInvalidProcedureCall, QStringLiteral("anfitriao"), QStringLiteral("o anfitrião falhou"));
    });
    short destino = 7, vias = 7;
    // Qt warns when an exception crosses its event loop: no such warning may appear.
    static QStringList avisosDoQt;
    // The list is static because a Qt message handler is a plain function pointer, and a lambda
    // with captures does not convert to one. A static outlives the test, so it is emptied first in
    // case the test is repeated in one process.
    avisosDoQt.clear();
    const QtMessageHandler anterior = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        avisosDoQt << m;
    });
    try {
        r->EscolheDestino(2, destino, vias);
        ADD_FAILURE() << "EscolheDestino gave no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errInvalidProcedureCall);
        EXPECT_EQ(e.Description(), QStringLiteral("o anfitrião falhou"));
    }
    qInstallMessageHandler(anterior);
    EXPECT_TRUE(avisosDoQt.filter(QStringLiteral("exception"), Qt::CaseInsensitive).isEmpty())
        << avisosDoQt.join(QLatin1Char('\n')).toStdString();
    QObject::disconnect(falha);
    EXPECT_EQ(esperas, 1);
    EXPECT_EQ(destino, 7);   // nothing was chosen, nothing written
    EXPECT_EQ(vias, 7);
    // The runner waits again afterwards: the next choice is taken as usual.
    QObject::connect(r.get(), &modCrystal::Executar, &janela, [&](const VBA::Date&, const QString& t) {
        // The same window serves again: the failed wait left destino at -100, so the condition
        // holds and the click sets it to 2.
        if (t == QStringLiteral("A espera de decisão") && janela.destino == -100) janela.destinoImpressora->click();
    });
    r->EscolheDestino(3, destino, vias);
    EXPECT_EQ(destino, 2);
    EXPECT_EQ(vias, 3);
}

TEST_F(Crystal3, FieldDefinitionFileOfARecordset) {
    QTemporaryDir pasta;
    auto rs = ADODB::Recordset::create();
    rs->Fields()->Append(QStringLiteral("Codigo"), ADODB::adVarChar, 10);
    rs->Fields()->Append(QStringLiteral("Preco"), ADODB::adDouble);
    rs->Open();
    const QString ficheiro = pasta.filePath(QStringLiteral("artigos.ttx"));
    EXPECT_TRUE(r->CriarFicheioTTX(rs.get(), ficheiro));
    QFile f(ficheiro);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString texto = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(texto.contains(QStringLiteral("Codigo"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Preco"))) << texto.toStdString();
    // No recordset: the tools' own box, and False.
    EXPECT_FALSE(r->CriarFicheioTTX(nullptr, ficheiro));
    ASSERT_FALSE(caixas().isEmpty());
    EXPECT_TRUE(caixas().last().endsWith(QStringLiteral("Na função CriarFicheioTTX do CrystalTools")));
}

TEST_F(Crystal3, DefaultQueriesAndTheListRunOnTheCallersDatabase) {
    QTemporaryDir pasta;
    const QString ligacao = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + pasta.filePath(QStringLiteral("a.mdb"));
    {
        // The block closes the creating connection and drops its pointer before bd opens the same
        // file, so the two connections do not hold it at the same time.
        ADODB::ConnectionPtr c = ADOX::Catalog::create()->Create(ligacao);
        c->Execute(QStringLiteral("CREATE TABLE Artigos (Codigo TEXT(10), Nome TEXT(40))"));
        c->Execute(QStringLiteral("INSERT INTO Artigos VALUES ('A1', 'Parafuso')"));
        c->Execute(QStringLiteral("INSERT INTO Artigos VALUES ('A2', 'Porca')"));
        c->Close();
    }
    VeltrixDataAccess::CDataAccess bd;
    ASSERT_TRUE(bd.OpenConnection(ligacao));
    LateBound::Set(r.get(), QStringLiteral("in_bd"), LateBound::Wrap(&bd));
    EXPECT_EQ(r->in_bdObject(), &bd);

    // A report beside its own defaults: a count, and a name found by the first field's value.
    r->in_Mapa = pasta.filePath(QStringLiteral("vendas.rpt"));
    ASSERT_TRUE(QFile::copy(dado(QStringLiteral("vendas.rpt")), r->in_Mapa));
    {
        QFile txt(pasta.filePath(QStringLiteral("vendas.txt")));
        ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
        // Line n of the file is the default of prompt n, and the two empty lines hold the places
        // of prompts 2 and 3. The count gives 2 for field 1; the mark in the last query then turns
        // A@01X0000 into A2, which finds Porca. Field 1 must have its value before field 4 is
        // worked out.
        txt.write("fn{SELECT COUNT(*) FROM Artigos}\r\n\r\n\r\nfn{SELECT Nome FROM Artigos WHERE Codigo = 'A@01X0000'}\r\n");
    }
    JanelaPedidos janela;
    r->setJanelaParametros(&janela);
    r->AbrirMapa();
    EXPECT_EQ((*janela.txtCampo)(1)->text(), QStringLiteral("2"));
    EXPECT_EQ((*janela.txtCampo)(4)->text(), QStringLiteral("Porca"));

    // The list window on the same database: the picked row's key.
    servicos->msg->asked.clear();
    // The answer is arranged before the call because MostraLista does not return until the row has
    // been picked. The rows are sorted A1, A2 and counted from 0, so row 1 is A2, and Return picks
    // it. The result is the first column, not the name.
    TestSupport::whenShown(QStringLiteral("frmNewList"), [](QWidget* w) {
        auto* lista = static_cast<vex_listas::frmNewList*>(w);
        lista->Grelha->setRow(1);
        QTest::keyClick(lista->Grelha, Qt::Key_Return);
    });
    EXPECT_EQ(r->MostraLista(QStringLiteral("SELECT Codigo, Nome FROM Artigos ORDER BY Codigo")), QStringLiteral("A2"));
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join(QLatin1Char('|')).toStdString();
    janela.close();
}

TEST_F(Crystal3, MostraListaAfterAnErrorIsEmpty) {
    // No in_bd is set in this test, so the query cannot run. The empty result matters to the
    // request window, whose list button leaves the text field alone when the choice is blank.
    EXPECT_EQ(r->MostraLista(QStringLiteral("SELECT 1")), QString());
    ASSERT_EQ(caixas().size(), 1);
    EXPECT_TRUE(caixas()[0].endsWith(QStringLiteral("Na função MostraLista do modCrystal")));
}

TEST_F(Crystal3, TheRunnerIsCreatedAndDrivenByName) {
    auto o = Registry::CreateObject(QStringLiteral("vex_Cristal3.modCrystal"));
    auto* runner = qobject_cast<modCrystal*>(o.get());
    ASSERT_NE(runner, nullptr);
    LateBound::Set(o.get(), QStringLiteral("VersaoCRYSTAL"), 1);
    LateBound::Set(o.get(), QStringLiteral("in_Mapa"), dado(QStringLiteral("nao-existe.rpt")));
    LateBound::Set(o.get(), QStringLiteral("in_Pedidos"), QStringLiteral("a|b"));
    EXPECT_EQ(runner->VersaoCRYSTAL, 1);
    EXPECT_EQ(VBA::CStr(LateBound::Get(o.get(), QStringLiteral("in_Pedidos"))), QStringLiteral("a|b"));
    // The arguments are an array with one element, and that element is itself the list of values
    // with its empty entry 0. Without the outer array the two entries would count as two separate
    // arguments.
    VBA::VariantArray args{VBA::Variant(VBA::VariantArray{QString(), QStringLiteral("1")})};
    EXPECT_EQ(VBA::CLng(LateBound::Call(o.get(), QStringLiteral("ExecutaMapa"), args)), -1);
    EXPECT_TRUE(LateBound::Get(o.get(), QStringLiteral("m_Mapa")).isObject());
}

// ---- the printer output's calls, on an engine that records them

class NaImpressora : public Crystal3 {
protected:
    // The base set-up has to run first because it creates r. Placing mapa in the engine's slot
    // makes OpenReport hand out the object that the test reads. The printer list holds the
    // installed names the runner can choose from.
    void SetUp() override {
        Crystal3::SetUp();
        MotorGravado::proximo() = mapa;
        r->in_Destino = modCrystal::tv_Impressora;
        servicos->printer->list = {QStringLiteral("Veltrix_PDF"), QStringLiteral("Escritorio-PDF")};
    }
    // The slot is static and would otherwise keep this test's report, with its log, for the next
    // user of the engine.
    void TearDown() override { MotorGravado::proximo().reset(); }
    // Clears the log so that the result covers one run. The paper, orientation and margins of mapa
    // are kept, so changes carry over from run to run. The recorded report has no parameters, and
    // the empty value list is enough.
    QStringList corre(bool mostraMenu = false) {
        mapa->chamadas.clear();
        QStringList v = valores({});
        EXPECT_EQ(r->ExecutaMapa(v, mostraMenu), 0) << caixas().join(QLatin1Char('|')).toStdString();
        return mapa->chamadas;
    }
    // The engine is swapped while the fixture object exists, which is from before SetUp until
    // after TearDown; the destructor then registers the real one again.
    ComMotorGravado motor{QStringLiteral("CrystalRuntime.Application.10")};
    std::shared_ptr<MapaGravado> mapa = std::make_shared<MapaGravado>();
};

TEST_F(NaImpressora, CopiesAndThePrintDialog) {
    struct Caso {
        bool mostraMenu;
        int vias;
        const char* chamada;
    };
    // 0 and 1 copies both use PrintOut with one argument; 3 copies use the longer form, with
    // collation off. When the menu is asked for, the copies are not passed at all. The flags are
    // logged as 0 and 1.
    const Caso casos[] = {
        {false, 0, "PrintOut(0)"}, {false, 1, "PrintOut(0)"}, {false, 3, "PrintOut(0,3,0)"},
        {true, 3, "PrintOut(1)"},   // the engine's print dialog, whatever the copies
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.vias);
        r->NumeroDeVias = int16_t(c.vias);
        EXPECT_EQ(corre(c.mostraMenu), QStringList{QString::fromLatin1(c.chamada)});
    }
    EXPECT_TRUE(passos.contains(QStringLiteral("Inicio da visualização na impressora")));
    EXPECT_EQ(passos.value(passos.size() - 1), QStringLiteral("Fim da visualização na impressora"));
}

TEST_F(NaImpressora, PaperAndOrientationOnlyWhenTheyDiffer) {
    r->in_FormatoDoPapel = modCrystal::fp_A4;
    r->in_OrientacaoPagina = modCrystal::of_Retrato;
    // A new MapaGravado starts with paper 9 and orientation 1, equal to what is asked, so nothing
    // is written. With 8 and 2 set directly, which adds no log entry, both properties are written
    // before PrintOut, paper first.
    EXPECT_EQ(corre(), QStringList{QStringLiteral("PrintOut(0)")});   // the report is A4 portrait already
    mapa->papel = 8;
    mapa->orientacao = 2;
    EXPECT_EQ(corre(), (QStringList{QStringLiteral("PaperSize=9"), QStringLiteral("PaperOrientation=1"),
                                    QStringLiteral("PrintOut(0)")}));
}

TEST_F(NaImpressora, ThePrinterChangesOnlyWhenAllowed) {
    r->in_NomeDaImpressora = QStringLiteral("escritorio-pdf");
    EXPECT_EQ(corre(), QStringList{QStringLiteral("PrintOut(0)")});   // not allowed: the name is not used

    r->PodeMudarImpressora = true;
    r->in_NomeDaImpressora.clear();
    // Allowed to change but without a name, the runner opens the printer set-up; with a name that
    // is not installed it neither opens it nor selects a printer, and still prints.
    EXPECT_EQ(corre(), (QStringList{QStringLiteral("PrinterSetup"), QStringLiteral("PrintOut(0)")}));

    r->in_NomeDaImpressora = QStringLiteral("Nao-Instalada");
    EXPECT_EQ(corre(), QStringList{QStringLiteral("PrintOut(0)")});

    // The installed printer in other letters: the report's page set-up is written back, then the
    // caller's paper and orientation are applied on that printer.
    r->in_NomeDaImpressora = QStringLiteral("escritorio-pdf");
    r->in_FormatoDoPapel = modCrystal::fp_A3;
    r->in_OrientacaoPagina = modCrystal::of_Paisagem;
    mapa->papel = 9;
    mapa->orientacao = 1;
    // The values from before are paper 9 and orientation 1. The caller's 8 and 2 are written
    // first, SelectPrinter follows, then the old 1 and 9 go back with source 7 and the margins 100
    // to 400. Last the caller's 8 and 2 are written again. The old values must therefore be read
    // before the first write.
    EXPECT_EQ(corre(), (QStringList{QStringLiteral("PaperSize=8"), QStringLiteral("PaperOrientation=2"),
                                    QStringLiteral("SelectPrinter(CUPS,Escritorio-PDF,)"),
                                    QStringLiteral("PaperOrientation=1"), QStringLiteral("PaperSize=9"),
                                    QStringLiteral("PaperSource=7"), QStringLiteral("BottomMargin=100"),
                                    QStringLiteral("LeftMargin=200"), QStringLiteral("RightMargin=300"),
                                    QStringLiteral("TopMargin=400"), QStringLiteral("PaperSize=8"),
                                    QStringLiteral("PaperOrientation=2"), QStringLiteral("PrintOut(0)")}));
}

// ---- outputs on the SQL Server test server, under each engine version

QString copiaComTitulo(const QString& origem, const QString& pasta, const QString& titulo) {
    QFile f(origem);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray texto = f.readAll();
    // The report file is text, and the replacement works on this exact piece of it, so other
    // spacing in the file would leave the title unchanged. A file that cannot be opened gives an
    // empty path.
    texto.replace("\"title\": \"Vendas por artigo\"", "\"title\": \"" + titulo.toUtf8() + '"');
    const QString destino = pasta + QStringLiteral("/vendas.rpt");
    QFile out(destino);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(texto);
    return destino;
}

// The fixture gives each test a database and a folder of its own, so the output of one run cannot
// be mistaken for another's. The parameter goes to VersaoCRYSTAL: 0 for version 10, 1 for 8.5.
class Saidas : public Crystal3, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        Crystal3::SetUp();
        const SqlServerPeer::Server sql = SqlServerPeer::server();
        if (!sql.available()) GTEST_SKIP() << "no TDS test server: VELTRIX_TDS_PORT is not set";
        r->in_Servidor = sql.address;
        r->in_UserId = sql.user;
        r->in_Password = sql.password;
        // criaBase logs on with the runner's own server, user and password, so these are set above
        // it.
        r->In_NomeBaseDados = criaBase();
        r->VersaoCRYSTAL = GetParam();
        ASSERT_TRUE(pasta.isValid());
    }
    QString criaBase() {
        return SqlServerPeer::newDatabase({r->in_Servidor, r->in_UserId, r->in_Password}, QStringLiteral("vx3_"),
                                          {QStringLiteral("CREATE TABLE Artigos (Codigo VARCHAR(10), Nome VARCHAR(40), Preco FLOAT)"),
                                           QStringLiteral("INSERT INTO Artigos VALUES ('A1', 'Parafuso', 1.5)"),
                                           QStringLiteral("INSERT INTO Artigos VALUES ('A2', 'Porca', 0.25)")});
    }
    bool v10() const { return GetParam() == 0; }
    // In prompt order: minimum price 0, the day, detail on, a note, one zone and the series. The
    // PDF test finds the third one again in the output as Detalhe=S.
    QStringList v = valores({"0", "01-01-2024", "Verdadeiro", "x", "Norte", "A"});
    QTemporaryDir pasta;
};

TEST_P(Saidas, PdfFileReplacesAnOldOne) {
    r->in_Destino = modCrystal::tv_Pdf;
    r->FicheiroPDF = pasta.filePath(QStringLiteral("v.pdf"));
    {
        QFile velho(r->FicheiroPDF);
        ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
        velho.write("velho");
    }
    ASSERT_EQ(r->ExecutaMapa(v), 0) << caixas().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(caixas().isEmpty()) << caixas().join(QLatin1Char('|')).toStdString();
    const QString texto = TestSupport::runProgram(QStringLiteral("pdftotext"), {r->FicheiroPDF, QStringLiteral("-")});
    EXPECT_TRUE(texto.contains(QStringLiteral("Parafuso"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Artigos: 2"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Detalhe=S"))) << texto.toStdString();
    EXPECT_EQ(passos.last(), QStringLiteral("FIm da Visualização PDF"));

    // No name: the save dialog asks, and the name chosen stays for the next PDF.
    r->FicheiroPDF.clear();
    const QString escolhido = pasta.filePath(QStringLiteral("escolhido.pdf"));
    servicos->files->answers.push_back(escolhido);
    ASSERT_EQ(r->ExecutaMapa(v), 0) << caixas().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(servicos->files->asked.size(), 1);
    EXPECT_EQ(servicos->files->asked[0].filter, QStringLiteral("Ficheiro PDF  (*.pdf)|*.pdf"));
    EXPECT_EQ(r->FicheiroPDF, escolhido);
    EXPECT_TRUE(TestSupport::runProgram(QStringLiteral("pdftotext"), {escolhido, QStringLiteral("-")})
                    .contains(QStringLiteral("Porca")));
}

TEST_P(Saidas, AFailedOutputGivesMinusOne) {
    r->in_Destino = modCrystal::tv_Pdf;
    r->FicheiroPDF = pasta.filePath(QStringLiteral("nao-existe/mapa.pdf"));
    EXPECT_EQ(r->ExecutaMapa(v), -1);
    ASSERT_FALSE(caixas().isEmpty());
    EXPECT_TRUE(caixas().last().endsWith(QStringLiteral("\r\nNa função VisualizarPDF do modCrystal")))
        << caixas().last().toStdString();
    EXPECT_FALSE(caixas().last().contains(r->in_Password));
    EXPECT_FALSE(passos.contains(QStringLiteral("FIm da Visualização PDF")));
}

TEST_P(Saidas, ExcelFileFromTheSaveDialog) {
    r->in_Destino = modCrystal::tv_Excel;
    const QString xls = pasta.filePath(QStringLiteral("v.xls"));
    // One answer is queued for two runs. The first run uses it, and the second finds none, which
    // counts as a cancel and still gives 0.
    servicos->files->answers.push_back(xls);
    ASSERT_EQ(r->ExecutaMapa(v), 0) << caixas().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(servicos->files->asked.size(), 1);
    EXPECT_EQ(servicos->files->asked[0].filter, QStringLiteral("Ficheiro Excel  (*.xls)|*.xls"));
    const CRAXDRT::ExportOptions* o = relatorio(*r)->ExportOptions();
    EXPECT_EQ(o->FormatType, v10() ? 36 : 29);
    EXPECT_EQ(o->ExcelAreaType, 4);
    EXPECT_TRUE(o->ExcelUseWorksheetFunctions);
    // The version-10 options only under 10.
    EXPECT_EQ(o->ExcelMaintainRelativeObjectPosition, v10());
    const QString celulas = TestSupport::runProgram(
        TestSupport::python(),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                        "print('|'.join(str(s.cell_value(r, c)) for r in range(s.nrows) for c in range(s.ncols)))"),
         xls});
    EXPECT_TRUE(celulas.contains(QStringLiteral("Porca"))) << celulas.toStdString();
    EXPECT_TRUE(celulas.contains(QStringLiteral("A1"))) << celulas.toStdString();

    // Cancelled: nothing exported, no box, the end still traced.
    servicos->msg->asked.clear();
    // The file of the first run is removed, or its presence would hide whether the cancelled run
    // wrote one.
    QFile::remove(xls);
    passos.clear();
    EXPECT_EQ(r->ExecutaMapa(v), 0);
    EXPECT_FALSE(QFile::exists(xls));
    EXPECT_TRUE(caixas().isEmpty());
    EXPECT_EQ(passos.last(), QStringLiteral("Fim da visualização por Excel"));
}

TEST_P(Saidas, ScreenInTheViewerControlOfTheVersion) {
    JanelaVisualizador janela;
    QWidget dono;
    r->setJanelaVisualizador(&janela);
    r->setFormPai(&dono);
    r->in_Destino = modCrystal::Tv_Ecra;
    ASSERT_EQ(r->ExecutaMapa(v), 0) << caixas().join(QLatin1Char('|')).toStdString();
    auto* usado = v10() ? janela.Visu_10 : janela.Visu_85;
    auto* outro = v10() ? janela.Visu_85 : janela.Visu_10;
    EXPECT_TRUE(janela.isVisible());   // modeless: it stays open after the run
    EXPECT_FALSE(usado->isHidden());
    EXPECT_TRUE(outro->isHidden());
    EXPECT_FALSE(usado->IsBusy());
    EXPECT_GE(usado->PageCount(), 1);
    EXPECT_EQ(outro->ReportSource(), nullptr);
    EXPECT_EQ(static_cast<QObject*>(usado->ReportSource().get()), r->mapaObject());
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Vendas por artigo"));
    EXPECT_EQ(janela.parentWidget(), nullptr);
    EXPECT_EQ(passos.last(), QStringLiteral("fim de preparação do ecran"));
    EXPECT_READABLE(&janela);
    LayoutCheck::screenshot(&janela, QStringLiteral("Crystal3_Visualizador_") + QString::number(GetParam()));
    janela.close();

    // Modal: the call returns once the user has closed the window, which is then unloaded.
    FechaAoMostrar utilizador;
    // The filter goes in after the modeless part, so vezes counts just the modal showing. Without
    // it VisualizarEcran would wait for a user and the test would hang.
    janela.installEventFilter(&utilizador);
    r->JanelaModal = true;
    passos.clear();
    EXPECT_TRUE(r->VisualizarEcran(false));
    EXPECT_EQ(utilizador.vezes, 1);
    EXPECT_FALSE(janela.isVisible());
    EXPECT_EQ(passos.last(), QStringLiteral("fim de preparação do ecran"));

    // A window without the version's control ends in the box.
    QWidget semControlo;
    r->setJanelaVisualizador(&semControlo);
    EXPECT_FALSE(r->VisualizarEcran(false));
    EXPECT_TRUE(caixas().last().endsWith(QStringLiteral("\r\nNa função VisualizarEcran do modCrystal")));
}

TEST_P(Saidas, PrinterDialogCopiesAndNamedPrinter) {
    r->in_Destino = modCrystal::tv_Impressora;
    // An empty optional in the queue stands for a cancelled dialog. The run still gives 0 and
    // traces its end, so a cancel is not a failure.
    servicos->printer->answers.push_back(std::nullopt);   // the user cancels the print dialog
    ASSERT_EQ(r->ExecutaMapa(v, true), 0) << caixas().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(servicos->printer->asked.size(), 1);
    EXPECT_EQ(passos.last(), QStringLiteral("Fim da visualização na impressora"));

    if (!CupsPeer::available()) GTEST_SKIP() << "CUPS_SERVER / VELTRIX_CUPSPDF_OUT not set: the cups peer is not running";
    // A named printer, in other letters, with the caller's paper: the job reaches that queue.
    const QString titulo = QStringLiteral("vx3") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // The title carries twelve random hexadecimal digits, so waitForJob cannot take a job of an
    // earlier run for this one.
    r->in_Mapa = copiaComTitulo(dado(QStringLiteral("vendas.rpt")), pasta.path(), titulo);
    servicos->printer->list = {QStringLiteral("Veltrix_PDF"), QStringLiteral("Escritorio-PDF")};
    r->PodeMudarImpressora = true;
    r->in_NomeDaImpressora = QStringLiteral("ESCRITORIO-pdf");
    r->in_FormatoDoPapel = modCrystal::fp_A5;
    r->in_OrientacaoPagina = modCrystal::of_Paisagem;
    r->NumeroDeVias = 1;
    ASSERT_EQ(r->ExecutaMapa(v), 0) << caixas().join(QLatin1Char('|')).toStdString();
    // The caller's ESCRITORIO-pdf is matched without regard to case and replaced by the installed
    // spelling. Paper 11 is A5 and orientation 2 is landscape.
    EXPECT_EQ(relatorio(*r)->PrinterName(), QStringLiteral("Escritorio-PDF"));
    EXPECT_EQ(relatorio(*r)->PaperSize(), 11);
    EXPECT_EQ(relatorio(*r)->PaperOrientation(), 2);
    EXPECT_FALSE(CupsPeer::waitForJob(QStringLiteral("Escritorio-PDF"), titulo).isEmpty());
}

TEST_P(Saidas, EmailThroughTheMailClientUnderVersion10) {
    r->in_Destino = modCrystal::tv_porEmail;
    r->FicheiroPDF = pasta.filePath(QStringLiteral("mail.pdf"));
    r->emailTo = QStringLiteral("ana@exemplo.pt");
    r->emailSubject = QStringLiteral("Vendas");
    r->emailMessage = QStringLiteral("Segue o mapa.");
    // The result is kept because it is checked for version 10 alone; under 8.5 the test looks at
    // the sent mail and the export options instead.
    const short resultado = r->ExecutaMapa(v);
    if (v10()) {
        EXPECT_EQ(resultado, 0) << caixas().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(servicos->mail->sent.size(), 1);
        const Ui::MailMessage& m = servicos->mail->sent[0];
        EXPECT_EQ(m.to, QStringList{QStringLiteral("ana@exemplo.pt")});
        EXPECT_EQ(m.subject, QStringLiteral("Vendas"));
        EXPECT_EQ(m.body, QStringLiteral("Segue o mapa."));
        ASSERT_EQ(m.attachments.size(), 1);
        EXPECT_TRUE(TestSupport::runProgram(QStringLiteral("pdftotext"), {m.attachments[0], QStringLiteral("-")})
                        .contains(QStringLiteral("Parafuso")));
    } else {
        // 8.5: the report's own export options decide; the mail fields are not used.
        EXPECT_TRUE(servicos->mail->sent.isEmpty());
        EXPECT_EQ(relatorio(*r)->ExportOptions()->MailToList, QString());
    }
}

// GoogleTest takes letters, digits and underscores in a parameter's name, so 8.5 is written v85.
INSTANTIATE_TEST_SUITE_P(Versoes, Saidas, ::testing::Values(0, 1),
                         [](const auto& i) { return i.param == 0 ? std::string("v10") : std::string("v85"); });

} // namespace
