// "Imprimir": the formula on show in the report's preview, offscreen, on the sample database.
#include "BaseTeste.h"
#include "CRAXDRT.h"
#include "CrystalActiveXReportViewer.h"
#include "Form1.h"
#include "PageViewer.h"
#include "PrintFormula.h"
#include "SGGrid.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "fPreview.h"
#include "modCrystal.h"
#include "vex_input.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using cliMorvela::Form1;
using vex_cristal::fPreview;

namespace {

QList<fPreview*> previews() {
    QList<fPreview*> l;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* p = qobject_cast<fPreview*>(w)) l << p;
    return l;
}

QString mapaDaFonte() { return TestSupport::sourceDir() + QStringLiteral("/tint_client/Mapas/formulacao.rpt"); }

// The window with a formula of the sample database on show: TD-01, 4 litres, 8 lines.
class Imprimir : public ::testing::Test {
protected:
    void SetUp() override {
        servicos = std::make_unique<Ui::ScriptedServices>();
        base = std::make_unique<BaseTeste>(BaseTeste::sqlDaAmostra(), false);
        QDir(base->pasta()).mkpath(QStringLiteral("Mapas"));
        ASSERT_TRUE(QFile::copy(mapaDaFonte(), mapa()));
        janela = std::make_unique<Form1>(base->pasta());
        ASSERT_TRUE(janela->Form_Load());
        janela->show();
        QTest::mouseClick(ctl<QPushButton>("btCalculo"), Qt::LeftButton);
        escolher("cbOrigem", QStringLiteral("Tendências 2024"));
        escolher("cbCor", QStringLiteral("TD-01 - Terracota Alentejo"));
        ctl<Vex_campo::vex_input>("Campo")->setText(QStringLiteral("4"));
        QTest::mouseClick(ctl<QPushButton>("PushButton"), Qt::LeftButton);
        ASSERT_TRUE(servicos->msg->asked.isEmpty()) << servicos->msg->asked.value(0).prompt.toStdString();
        formula = ctl<DDSharpGridOLEDB2::SGGrid>("Grelha")->DataSource();
        ASSERT_EQ(formula->rowCount(), 8);
    }
    void TearDown() override {
        for (fPreview* p : previews()) delete p;
        janela.reset();
        servicos.reset();
    }
    template <class T = QWidget> T* ctl(const char* nome) {
        T* w = janela->findChild<T*>(QLatin1String(nome));
        EXPECT_NE(w, nullptr) << nome;
        return w;
    }
    void escolher(const char* nome, const QString& texto) {
        auto* c = ctl<QComboBox>(nome);
        c->setCurrentIndex(c->findText(texto));
        ASSERT_EQ(c->currentText(), texto);
    }
    QString mapa() const { return base->pasta() + QStringLiteral("/Mapas/formulacao.rpt"); }
    void imprimir() { QTest::mouseClick(ctl<QPushButton>("btPrint"), Qt::LeftButton); }
    static ADODB::RecordsetPtr dadosDoMapa(fPreview* p) {
        return p->Eu->Mapa()->Database()->Tables()->Item(1)->recordset();
    }

    std::unique_ptr<Ui::ScriptedServices> servicos;
    std::unique_ptr<BaseTeste> base;
    std::unique_ptr<Form1> janela;
    ADODB::RecordsetPtr formula;
};

TEST_F(Imprimir, PreviewComUmaLinhaPorLinhaDaFormula) {
    bool desactivada = false;
    QTimer::singleShot(0, [&] { desactivada = !janela->isEnabled(); });
    imprimir();
    EXPECT_TRUE(desactivada);
    EXPECT_TRUE(janela->isEnabled());
    EXPECT_TRUE(servicos->msg->asked.isEmpty()) << servicos->msg->asked.value(0).prompt.toStdString();
    ASSERT_EQ(previews().size(), 1);
    fPreview* p = previews()[0];
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Formulação de cor"));
    EXPECT_EQ(p->Eu->Mapa()->fileName(), mapa());

    ADODB::RecordsetPtr rs = dadosDoMapa(p);
    ASSERT_TRUE(rs);
    const QStringList campos{"Contador", "Sistema", "Origem",   "Cor",       "Nuances",    "Propor  o", "Binder", "Quantidade",
                             "Unidade",  "Codigo",  "Descricao", "QtdAcu(g)", "Qtd(g)",     "Vol(ml)",  "VolAcu(ml)", "Venda"};
    ASSERT_EQ(rs->Fields()->Count(), campos.size());
    for (int c = 0; c < campos.size(); ++c) EXPECT_EQ(rs->Fields()->Item(c)->Name(), campos[c]);
    ASSERT_EQ(rs->rowCount(), 8);
    for (int i = 0; i < 8; ++i) {
        auto v = [&](const char* nome) { return rs->value(i, rs->Fields()->indexOf(QLatin1String(nome))); };
        EXPECT_EQ(v("Contador"), VBA::Variant(i));
        EXPECT_EQ(v("Sistema"), VBA::Variant(QStringLiteral("Decorativo Base Água")));
        EXPECT_EQ(v("Origem"), VBA::Variant(QStringLiteral("Tendências 2024")));
        EXPECT_EQ(v("Cor"), VBA::Variant(QStringLiteral("TD-01 - Terracota Alentejo")));
        EXPECT_EQ(v("Nuances"), VBA::Variant(ctl<QComboBox>("cbNuances")->currentText()));
        EXPECT_EQ(v("Propor  o"), VBA::Variant(QStringLiteral("Propor  o 1-1")));
        EXPECT_EQ(v("Binder"), VBA::Variant(ctl<QComboBox>("cbBinder")->currentText()));
        EXPECT_EQ(v("Quantidade"), VBA::Variant(VBA::Currency::fromLong(4)));
        EXPECT_EQ(v("Unidade"), VBA::Variant(QStringLiteral("Litros ")));
        EXPECT_EQ(v("Codigo"), formula->value(i, 1));
        EXPECT_EQ(v("Descricao"), formula->value(i, 2));
        EXPECT_EQ(VBA::CDbl(v("Qtd(g)")), VBA::CDbl(formula->value(i, 3)));
        EXPECT_EQ(VBA::CDbl(v("QtdAcu(g)")), VBA::CDbl(formula->value(i, 4)));
        EXPECT_EQ(VBA::CDbl(v("Vol(ml)")), VBA::CDbl(formula->value(i, 5)));
        EXPECT_EQ(VBA::CDbl(v("VolAcu(ml)")), VBA::CDbl(formula->value(i, 6)));
        EXPECT_EQ(VBA::CDbl(v("Venda")), VBA::CDbl(formula->value(i, 11)));
    }
    // The first row's running grams are its own grams, to four decimals.
    EXPECT_NEAR(VBA::CDbl(rs->value(0, 11)), VBA::CDbl(rs->value(0, 12)), 0.00005);
    EXPECT_EQ(VBA::CStr(rs->value(7, 9)), QStringLiteral("BS-AQ01"));

    // The page shows every line, the last one included.
    const QString pagina = p->CrMapa->pageViewer()->source()->pageText(0);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(pagina.contains(VBA::CStr(formula->value(i, 1)))) << i;
}

TEST_F(Imprimir, DuasImpressoesDoisPreviewsIndependentes) {
    imprimir();
    ctl<Vex_campo::vex_input>("Campo")->setText(QStringLiteral("10"));
    QTest::mouseClick(ctl<QPushButton>("PushButton"), Qt::LeftButton);
    imprimir();
    ASSERT_EQ(previews().size(), 2);
    fPreview* quatro = VBA::CCur(dadosDoMapa(previews()[0])->value(0, 7)) == VBA::Currency::fromLong(4) ? previews()[0]
                                                                                                        : previews()[1];
    fPreview* dez = quatro == previews()[0] ? previews()[1] : previews()[0];
    std::weak_ptr<vex_cristal::modCrystal> runnerDoQuatro = quatro->Eu;
    quatro->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(runnerDoQuatro.expired());
    ASSERT_EQ(previews(), QList<fPreview*>{dez});
    dez->CrMapa->Refresh();
    while (dez->CrMapa->IsBusy()) QTest::qWait(10);
    const QString pagina = dez->CrMapa->pageViewer()->source()->pageText(0);
    EXPECT_TRUE(pagina.contains(QStringLiteral("10,00 Litros"))) << pagina.toStdString();
    EXPECT_TRUE(pagina.contains(QStringLiteral("BS-AQ01")));
    EXPECT_TRUE(janela->isEnabled());
    EXPECT_TRUE(servicos->msg->asked.isEmpty());
}

TEST_F(Imprimir, PdfDoMapaMostraTodosOsComponentes) {
    imprimir();
    ASSERT_EQ(previews().size(), 1);
    const QString pdf = base->pasta() + QStringLiteral("/formula.pdf");
    servicos->files->answers.push_back(pdf);
    bool usaDefeito = true;
    emit previews()[0]->CrMapa->pageViewer()->exportButtonClicked(usaDefeito);
    ASSERT_TRUE(QFile::exists(pdf));
    const QString texto = TestSupport::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (int i = 0; i < formula->rowCount(); ++i) {
        EXPECT_TRUE(texto.contains(VBA::CStr(formula->value(i, 1)))) << i;
        EXPECT_TRUE(texto.contains(VBA::CStr(formula->value(i, 2)))) << i;
    }
    for (const char* s : {"Formulação de cor", "Terracota Alentejo", "4,00 Litros", "Valor total de venda", "Página 1 de 1"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(s))) << s << "\n" << texto.toStdString();
    const QString total = ctl<Vex_campo::vex_input>("CpTotal")->Text();
    EXPECT_TRUE(texto.contains(total)) << total.toStdString();
}

TEST_F(Imprimir, MapaEmFaltaAvisaEAJanelaContinua) {
    QFile::remove(mapa());
    imprimir();
    ASSERT_EQ(servicos->msg->asked.size(), 1);
    EXPECT_EQ(servicos->msg->asked[0].prompt, QStringLiteral("O mapa indicado não existe !\r\n") + mapa());
    EXPECT_TRUE(previews().isEmpty());
    EXPECT_TRUE(janela->isEnabled());
}

TEST_F(Imprimir, ErroAImprimirMostraACaixaEAJanelaContinua) {
    QFile f(mapa());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{ isto não é um mapa");
    f.close();
    imprimir();
    ASSERT_EQ(servicos->msg->asked.size(), 1);
    EXPECT_TRUE(servicos->msg->asked[0].prompt.startsWith(QStringLiteral("Erro "))) << servicos->msg->asked[0].prompt.toStdString();
    EXPECT_TRUE(previews().isEmpty());
    EXPECT_TRUE(janela->isEnabled());
    // And the program goes on: another print works once the report is back.
    QFile::remove(mapa());
    ASSERT_TRUE(QFile::copy(mapaDaFonte(), mapa()));
    imprimir();
    EXPECT_EQ(previews().size(), 1);
}

// What the built program links (ldd), with libveltrix_tint among it.
QString bibliotecasDoPrograma() {
    const QString programa = QCoreApplication::applicationDirPath() + QStringLiteral("/cliMorvela");
    EXPECT_TRUE(QFileInfo::exists(programa)) << programa.toStdString();
    int saida = -1;
    const QString ligadas = TestSupport::runProgram(QStringLiteral("ldd"), {programa}, &saida);
    EXPECT_EQ(saida, 0) << ligadas.toStdString();
    EXPECT_TRUE(ligadas.contains(QStringLiteral("libveltrix_tint.so"))) << ligadas.toStdString();
    return ligadas;
}

// The program starts without the report runner, its engine and preview: the window loads them on
// its first print (the tests above print through that load).
TEST(ArranqueSemMapas, ProgramaNaoLigaAsBibliotecasDeImpressao) {
    const QString ligadas = bibliotecasDoPrograma();
    for (const char* b : {"libveltrix_crystal.so", "libveltrix_reportrunner.so", "libveltrix_platform_report.so",
                          "libveltrix_platform_reportviewer.so", "libveltrix_tint_imprimir.so"})
        EXPECT_FALSE(ligadas.contains(QLatin1String(b))) << b;
}

// Nor the common routines and what they bring: the window loads them with its first connection,
// after the first frame. Nor the ODBC route (unixODBC, the network look-ups, QtNetwork): the
// sample database is a file, and database access loads that route on an ODBC connection only.
// Nor the list windows and the page viewer: loaded when a formula list is first shown; nor Qt's
// printing module, which comes with the first print; nor SQLite, which comes when the database
// is opened, after the first frame.
TEST(ArranqueSemMapas, ProgramaNaoLigaAsRotinasComuns) {
    const QString ligadas = bibliotecasDoPrograma();
    for (const char* b : {"libveltrix_geral.so", "libveltrix_img.so", "libveltrix_dbgenerator.so", "libveltrix_mssql.so",
                          "libveltrix_platform_sqldmo.so", "libssh.so", "libveltrix_platform_ado_odbc.so", "libodbc.so",
                          "libQt6Network.so", "libveltrix_platform_net.so", "libveltrix_listas.so",
                          "libveltrix_platform_viewer.so", "libQt6PrintSupport.so", "libveltrix_platform_ado_access.so",
                          "libsqlite3.so"})
        EXPECT_FALSE(ligadas.contains(QLatin1String(b))) << b;
}

// The suite's libraries call their own functions directly: none of them asks the loader to look
// up a function it defines itself (a look-up paid at the program's start or at the first call,
// through every library loaded before it).
TEST(ArranqueSemMapas, BibliotecasChamamAsSuasFuncoesSemProcura) {
    const QDir pasta(QCoreApplication::applicationDirPath());
    const QStringList bibliotecas = pasta.entryList({QStringLiteral("libveltrix_*.so")}, QDir::Files);
    ASSERT_TRUE(bibliotecas.contains(QStringLiteral("libveltrix_tint.so"))) << bibliotecas.join(' ').toStdString();
    auto colunas = [](const QString& linha) { return linha.simplified().split(QLatin1Char(' ')); };
    auto nome = [](const QString& simbolo) { return simbolo.section(QLatin1Char('@'), 0, 0); };
    for (const QString& b : bibliotecas) {
        const QString caminho = pasta.filePath(b);
        int saida = -1;
        const QString simbolos = TestSupport::runProgram(QStringLiteral("readelf"), {QStringLiteral("-W"), QStringLiteral("-d"), QStringLiteral("--dyn-syms"), caminho}, &saida);
        ASSERT_EQ(saida, 0) << simbolos.toStdString();
        // A module preloaded by a benchmark (no SONAME) is not one of the suite's libraries.
        if (!simbolos.contains(QLatin1String("(SONAME)"))) continue;
        // Num: Value Size Type Bind Vis Ndx Name
        QSet<QString> funcoes;
        for (const QString& l : simbolos.split(QLatin1Char('\n'))) {
            const QStringList c = colunas(l);
            if (c.size() >= 8 && c[3] == QLatin1String("FUNC") && c[6] != QLatin1String("UND")) funcoes.insert(nome(c[7]));
        }
        ASSERT_FALSE(funcoes.isEmpty()) << b.toStdString();
        const QString relocacoes = TestSupport::runProgram(QStringLiteral("readelf"), {QStringLiteral("-W"), QStringLiteral("-r"), caminho}, &saida);
        ASSERT_EQ(saida, 0) << relocacoes.toStdString();
        // Offset Info Type Sym.Value Sym.Name + Addend
        QStringList proprias;
        for (const QString& l : relocacoes.split(QLatin1Char('\n'))) {
            const QStringList c = colunas(l);
            if (c.size() >= 5 && c[2].startsWith(QLatin1String("R_")) && funcoes.contains(nome(c[4]))) proprias << c[4];
        }
        EXPECT_TRUE(proprias.isEmpty()) << b.toStdString() << ": " << proprias.size() << ", "
                                        << proprias.mid(0, 3).join(' ').toStdString();
    }
}

// The program reads the font configuration on a thread of its own, off the main thread's
// processor, and the reading is over before the window is built: the window's first text does
// not wait for it, and nothing reads it a second time meanwhile.
TEST(ArranqueSemMapas, ConfiguracaoDasFontesLidaAoLadoAntesDaJanela) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString saida = pasta.filePath(QStringLiteral("sonda.txt"));
    QProcess programa;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELTRIX_FONT_PROBE));
    ambiente.insert(QStringLiteral("VELTRIX_FONT_PROBE_OUT"), saida);
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    programa.setProcessEnvironment(ambiente);
    programa.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    programa.start(QCoreApplication::applicationDirPath() + QStringLiteral("/cliMorvela"), {});
    ASSERT_TRUE(programa.waitForFinished(60000));
    EXPECT_EQ(programa.exitCode(), 0);
    QFile f(saida);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the window painted no frame";
    const QString linha = QString::fromUtf8(f.readAll()).trimmed();
    QString esperada = QStringLiteral("principal=0 afastada=1 pronta=1");
    if (QThread::idealThreadCount() < 2) esperada.replace(QStringLiteral("afastada=1"), QStringLiteral("afastada=0"));
    EXPECT_EQ(linha, esperada);
}

TEST(CriaRecordsetMapa, DezasseisCamposVazio) {
    ADODB::RecordsetPtr rs = cliMorvela::CriaRecordsetMapa();
    EXPECT_EQ(rs->State(), ADODB::adStateOpen);
    EXPECT_EQ(rs->RecordCount(), 0);
    ASSERT_EQ(rs->Fields()->Count(), 16);
    EXPECT_EQ(rs->Fields()->Item(0)->Type(), ADODB::adInteger);
    EXPECT_EQ(rs->Fields()->Item(5)->Name(), QStringLiteral("Propor  o"));
    EXPECT_EQ(rs->Fields()->Item(5)->DefinedSize(), 50);
    EXPECT_EQ(rs->Fields()->Item(7)->Type(), ADODB::adCurrency);
    EXPECT_EQ(rs->Fields()->Item(9)->DefinedSize(), 20);
    EXPECT_EQ(rs->Fields()->Item(15)->Type(), ADODB::adDouble);
}

// Not a check: with VELTRIX_SCREENSHOT_PREVIEW set (a .png path), saves the preview of a printed
// formula of the sample database (run it under xvfb-run to see real pixels).
TEST(ImprimirImagem, PreviewDaFormula) {
    const QString destino = qEnvironmentVariable("VELTRIX_SCREENSHOT_PREVIEW");
    if (destino.isEmpty()) GTEST_SKIP() << "VELTRIX_SCREENSHOT_PREVIEW not set";
    BaseTeste base(BaseTeste::sqlDaAmostra(), false);
    QDir(base.pasta()).mkpath(QStringLiteral("Mapas"));
    ASSERT_TRUE(QFile::copy(mapaDaFonte(), base.pasta() + QStringLiteral("/Mapas/formulacao.rpt")));
    Form1 janela(base.pasta());
    ASSERT_TRUE(janela.Form_Load());
    janela.show();
    QTest::mouseClick(janela.findChild<QPushButton*>(QStringLiteral("btCalculo")), Qt::LeftButton);
    auto escolher = [&](const char* nome, const QString& texto) {
        auto* c = janela.findChild<QComboBox*>(QLatin1String(nome));
        c->setCurrentIndex(c->findText(texto));
    };
    escolher("cbOrigem", QStringLiteral("Tendências 2024"));
    escolher("cbCor", QStringLiteral("TD-01 - Terracota Alentejo"));
    escolher("cbBinder", QStringLiteral("Acrílico Mate"));
    janela.findChild<Vex_campo::vex_input*>(QStringLiteral("Campo"))->setText(QStringLiteral("4"));
    QTest::mouseClick(janela.findChild<QPushButton*>(QStringLiteral("PushButton")), Qt::LeftButton);
    QTest::mouseClick(janela.findChild<QPushButton*>(QStringLiteral("btPrint")), Qt::LeftButton);
    ASSERT_EQ(previews().size(), 1);
    fPreview* p = previews()[0];
    p->raise();
    p->activateWindow();
    QTest::qWait(500);
    EXPECT_TRUE(p->grab().save(destino));
    delete p;
}

} // namespace
