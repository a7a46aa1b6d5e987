/*
 * Gives the runner tests a closed setting: a small article database, recorded printer calls,
 * scripted services and a settings folder of their own. SetUp installs these before the test and
 * TearDown removes them, deleting first the windows the test left open. A test gets a runner from
 * runner(), runs it, then looks at what SaidasGravadas recorded, at caixas() and at previews().
 */
#include "CrystalTestSupport.h"
#include "Adox.h"
#include "CRAXDRT.h"
#include "TestSupport.h"
#include "fPreview.h"
#include "modCrystal.h"
#include <QApplication>
#include <QDir>
#include <QFile>

namespace CrystalTeste {

QString dado(const QString& nome) { return QDir(TestSupport::dataDir()).filePath(nome); }

void criaArtigos(const QString& caminho) {
    // An earlier file is removed so that the table is created in an empty database.
    QFile::remove(caminho);
    ADODB::ConnectionPtr c = ADOX::Catalog::create()->Create(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + caminho);
    c->Execute(QStringLiteral("CREATE TABLE Artigos (Codigo TEXT(10), Nome TEXT(40), Preco DOUBLE)"));
    c->Execute(QStringLiteral("INSERT INTO Artigos VALUES ('A1', 'Parafuso', 1.5)"));
    c->Execute(QStringLiteral("INSERT INTO Artigos VALUES ('A2', 'Porca', 0.25)"));
    c->Execute(QStringLiteral("INSERT INTO Artigos VALUES ('A3', 'Anilha', 0.1)"));
    c->Close();
}

void SaidasGravadas::PrintOut(CRAXDRT::Report& mapa, bool prompt, std::optional<int> copias, bool agrupadas) {
    // Nothing is printed. Printer, orientation and paper are copied at the moment of the call, so
    // a test sees what the report held when printing began, even if it changes later.
    impressoes << ChamadaPrintOut{prompt, copias, agrupadas, mapa.PrinterName(), mapa.PaperOrientation(), mapa.PaperSize()};
}

void SaidasGravadas::PrinterSetup(CRAXDRT::Report& mapa, QWidget* dono) {
    configuracoes << dono;
    // Stands in for the user's choices in the dialog; with no function set, the report stays
    // unchanged.
    if (naConfiguracao) naConfiguracao(mapa);
}

void SaidasGravadas::Export(CRAXDRT::Report& mapa) {
    ++exportacoes;
    // The base class still does the real export, so tests can check the resulting file.
    SaidasMotor::Export(mapa);
}

QList<vex_cristal::fPreview*> previews() {
    QList<vex_cristal::fPreview*> lista;
    // Looks through all widgets, not just top-level ones, because a preview placed in an MDI area
    // is a child.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* p = qobject_cast<vex_cristal::fPreview*>(w)) lista << p;
    return lista;
}

void Base::SetUp() {
    // Remembers the windows already open, so that TearDown deletes only those that came later.
    for (QWidget* w : QApplication::topLevelWidgets()) antes_ << w;
    servicos = std::make_unique<Ui::ScriptedServices>();
    saidas = std::make_shared<SaidasGravadas>();
    ReportRunner::SaidasMotor::instala(saidas);
    ASSERT_TRUE(pasta.isValid());
    // The runner's settings file goes to the test's own folder.
    xdgAntes = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", pasta.filePath(QStringLiteral("config")).toUtf8());
    artigos = pasta.filePath(QStringLiteral("artigos.mdb"));
    criaArtigos(artigos);
}

void Base::TearDown() {
    // Whatever window the test left (a request window opened on the way, a preview) goes with
    // it, so the next test starts with none.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<QWidget>> deixadas;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!antes_.contains(w)) deixadas << w;
    // Deleting one window can destroy another in the list, whose QPointer is then null and is
    // skipped.
    for (const QPointer<QWidget>& w : deixadas)
        if (w && !w->parentWidget()) delete w.data();
    // Deletions asked for with deleteLater wait in the event queue; sending them now finishes them
    // while the recorder and the services are still installed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ReportRunner::SaidasMotor::instala(nullptr);
    servicos.reset();
    // A null value means the variable was not set before, so it is removed again and not left
    // behind as an empty one.
    if (xdgAntes.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", xdgAntes);
}

// The destination stays at Tv_Perguntar, which sends nothing, so a test sets the one it needs.
std::shared_ptr<vex_cristal::modCrystal> Base::runner(const QString& mapa) {
    auto r = std::make_shared<vex_cristal::modCrystal>();
    r->in_mapa = dado(mapa);
    r->in_TipoAcesso = vex_cristal::modCrystal::ta_Access;
    r->in_bd = artigos;
    return r;
}

QStringList Base::caixas() const {
    QStringList l;
    for (const Ui::AskedMessage& m : servicos->msg->asked) l << m.prompt;
    return l;
}

} // namespace CrystalTeste
