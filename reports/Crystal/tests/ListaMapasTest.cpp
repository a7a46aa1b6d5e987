// The list of a folder's reports: names without ".rpt", the status panels, the runner set from
// the settings file's section for the chosen report, the missing settings file, and the
// password that no box shows.
#include "CrystalTestSupport.h"
#include "LayoutCheck.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "Text1252.h"
#include "cl_ListaMapas.h"
#include "Cl_Seg.h"
#include "fPedidos.h"
#include "modCrystal.h"
#include "vexBotao.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTest>

using vex_cristal::cl_ListaMapas;
using vex_cristal::frmLista;
using vex_cristal::modCrystal;
using namespace CrystalTeste;

namespace {

// What a runner held at the moment it would have been opened, copied by value so that a test can
// compare it after the runner is gone.
struct Ligacao { QString mapa, servidor, bd, user, password; int tipo; int32_t pai; };

class ListaMapas : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        mapas = pasta.filePath(QStringLiteral("mapas"));
        QDir().mkpath(mapas);
        // Three reports and one text file: a count of 3 shows that notas.txt is left out. The
        // capital in Compras tells the sort orders apart, as by character code it would come
        // before artigos.
        for (const char* nome : {"vendas.rpt", "Compras.rpt", "notas.txt", "artigos.rpt"}) {
            QFile f(QDir(mapas).filePath(QLatin1String(nome)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ini = pasta.filePath(QStringLiteral("cliente.ini"));
        // The file holds the password only in the scrambled form; the tests expect the plain text
        // in in_Password, so the list has to unscramble it on the way to the runner.
        const QString scrambled = vex_geral::Cl_Seg().Encripta(QStringLiteral("S3gr3do!x"));
        // Written in Windows-1252, where the accented letters of [Ligação] take one byte each, so
        // the reader must decode them the same way to find the section. The blanks around the
        // first server are deliberate: the runner must get it trimmed.
        VBA::Cp1252::writeLines(ini, {QStringLiteral("[Ligação]"), QStringLiteral("Servidor= 127.0.0.1:1 "),
                                      QStringLiteral("Username=sa"), QStringLiteral("Password=") + scrambled,
                                      QStringLiteral("Empresa=EMP01"), QString(), QStringLiteral("[Outra]"),
                                      QStringLiteral("Servidor=armazem"), QStringLiteral("Username=leitor"),
                                      QStringLiteral("Password=") + scrambled, QStringLiteral("Empresa=ARM")});
    }
    frmLista* mostra(const QString& seccao = {}) {
        // This object ends when mostra returns, while the tests go on using the window, so the
        // window can't depend on it for the folder, the settings file or the section.
        cl_ListaMapas c;
        c.LocalizacaoMapas = mapas;
        c.Percurso_FicheiroIni = ini;
        // With an empty seccao the values come from [Ligação]; the double-click test relies on
        // this when it expects EMP01.
        c.ondeSeLiga = seccao;
        frmLista* l = c.MostraMapas();
        // Replaces the step that would open the report, so choosing an item only records the
        // runner and needs no server.
        l->abreRunner = [this](const std::shared_ptr<modCrystal>& r) {
            // The values are matched by position, and the first five are all strings: swapping two
            // would still compile, so keep the order of Ligacao's fields.
            abertos << Ligacao{r->in_mapa, r->in_Servidor, r->in_bd, r->in_UserId, r->in_Password, r->in_TipoAcesso, r->Form_Pai};
        };
        return l;
    }
    QStringList itens(frmLista* l) {
        QStringList t;
        for (int i = 0; i < l->ListaMapas->count(); ++i) t << l->ListaMapas->item(i)->text();
        return t;
    }
    QString mapas, ini;
    QList<Ligacao> abertos;
};

TEST_F(ListaMapas, MostraOsMapasSemExtensao) {
    frmLista* l = mostra();
    EXPECT_EQ(l->windowTitle(), QStringLiteral("Mapas Disponiveis"));
    EXPECT_EQ(itens(l), QStringList({"artigos", "Compras", "vendas"}));
    EXPECT_EQ(l->SBPainel1->text(), mapas);
    EXPECT_EQ(l->SBPainel2->text(), QStringLiteral("Existem 3 mapas."));
    EXPECT_READABLE(l);
    LayoutCheck::screenshot(l, QStringLiteral("frmLista"));
    // Never smaller than 6000 x 4000 twips.
    l->resize(100, 100);
    // At 15 twips to the pixel, 6000 twips are 400 pixels and 4000 are 266.67, hence 266 as the
    // lower bound.
    EXPECT_GE(l->width(), 400);
    EXPECT_GE(l->height(), 266);
}

TEST_F(ListaMapas, PastaSemMapas) {
    // The folder is emptied by removing it and making it again: an existing folder without reports
    // is a list of 0, whereas a missing one is an error.
    QDir(mapas).removeRecursively();
    QDir().mkpath(mapas);
    frmLista* l = mostra();
    EXPECT_EQ(l->ListaMapas->count(), 0);
    EXPECT_EQ(l->SBPainel2->text(), QStringLiteral("Existem 0 mapas."));
}

TEST_F(ListaMapas, PastaQueNaoExisteChegaAoChamador) {
    cl_ListaMapas c;
    c.LocalizacaoMapas = pasta.filePath(QStringLiteral("nada"));
    // 76 is VB's "Path not found". It leaves MostraMapas itself, so the caller gets no window.
    EXPECT_VB_ERROR(c.MostraMapas(), 76);
}

TEST_F(ListaMapas, DuploCliqueEnterEConfirmarAbremOMapa) {
    frmLista* l = mostra();
    // value(0) gives null when nothing matches, and the ASSERT stops the test before a null item
    // is sent with the signal.
    QListWidgetItem* vendas = l->ListaMapas->findItems(QStringLiteral("vendas"), Qt::MatchExactly).value(0);
    ASSERT_TRUE(vendas);
    emit l->ListaMapas->itemDoubleClicked(vendas);
    ASSERT_EQ(abertos.size(), 1);
    const Ligacao& a = abertos[0];
    // The list shows "vendas"; the folder and the extension are put back to make the runner's
    // path.
    EXPECT_EQ(a.mapa, mapas + QStringLiteral("/vendas.rpt"));
    EXPECT_EQ(a.tipo, int(modCrystal::Ta_SQL));
    EXPECT_EQ(a.servidor, QStringLiteral("127.0.0.1:1"));
    EXPECT_EQ(a.bd, QStringLiteral("EMP01"));
    EXPECT_EQ(a.user, QStringLiteral("sa"));
    EXPECT_EQ(a.password, QStringLiteral("S3gr3do!x"));
    EXPECT_EQ(a.pai, 0);

    // Return and the button both act on the current item. Row 0 is "artigos", so after the double
    // click on "vendas" the three openings are vendas, artigos, artigos.
    l->ListaMapas->setCurrentItem(l->ListaMapas->item(0));
    QTest::keyClick(l->ListaMapas, Qt::Key_Return);
    TestSupport::click(l->btConf);
    ASSERT_EQ(abertos.size(), 3);
    EXPECT_EQ(abertos[1].mapa, mapas + QStringLiteral("/artigos.rpt"));
    EXPECT_EQ(abertos[2].mapa, abertos[1].mapa);
    // Opening a report leaves the list open for the next choice.
    EXPECT_TRUE(l->isVisible());
}

TEST_F(ListaMapas, OutraSeccao) {
    frmLista* l = mostra(QStringLiteral("Outra"));
    emit l->ListaMapas->itemDoubleClicked(l->ListaMapas->item(0));
    ASSERT_EQ(abertos.size(), 1);
    EXPECT_EQ(abertos[0].servidor, QStringLiteral("armazem"));
    EXPECT_EQ(abertos[0].user, QStringLiteral("leitor"));
    EXPECT_EQ(abertos[0].bd, QStringLiteral("ARM"));
}

TEST_F(ListaMapas, SemFicheiroDeConfiguracao) {
    // Cleared before mostra() passes it on. The list still appears without a settings file; only
    // opening a report is refused, with one box and no runner.
    ini.clear();
    frmLista* l = mostra();
    emit l->ListaMapas->itemDoubleClicked(l->ListaMapas->item(0));
    EXPECT_TRUE(abertos.isEmpty());
    EXPECT_EQ(caixas(), QStringList({QStringLiteral("Falta passar o ficheiro de configuração")}));
}

// The real road: the runner cannot reach the server; its box never shows the password.
TEST_F(ListaMapas, APasswordNaoApareceNasCaixas) {
    // Copied before MostraMapas, which fills the list from the folder.
    QFile::copy(dado(QStringLiteral("sqlserver.rpt")), QDir(mapas).filePath(QStringLiteral("servidor.rpt")));
    // Built here and not by mostra(), which would replace abreRunner and stop the run before it
    // tried to connect.
    cl_ListaMapas c;
    c.LocalizacaoMapas = mapas;
    c.Percurso_FicheiroIni = ini;
    frmLista* l = c.MostraMapas();
    l->abreItem(l->ListaMapas->findItems(QStringLiteral("servidor"), Qt::MatchExactly).value(0));
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(caixas().isEmpty());
    for (const QString& t : caixas()) EXPECT_FALSE(t.contains(QStringLiteral("S3gr3do!x"))) << t.toStdString();
    // The request window opened on the way is closed here, as a user would.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<vex_cristal::fPedidos*>(w)) w->close();
    // Carries out the pending deletions now, so that the last loop sees whether the closed request
    // window is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<vex_cristal::fPedidos*>(w));
}

} // namespace
