/*
 * Runs ModelosMapas against the vex_Modelos_Mapas table, once per database type in Databases, and
 * tests the parser of the text list without a database. The fixture gives the object its
 * data-access object and application number 7, and points CommonProgramFiles at a temporary
 * folder, so the list read by Compatibilizar is the one a test has written. Rows go in through
 * add, a method of the object runs, and rows gives the table back as texts to compare. Message
 * boxes end up in the scripted services, which lets a test tell an error raised to the caller from
 * one shown to the user.
 */
#include "GeralDb.h"
#include "LayoutCheck.h"
#include "ModelosMapas.h"
#include "SGGrid.h"
#include "ScriptedServices.h"
#include "Text1252.h"
#include "WindowScript.h"
#include "frmViewMapas.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace vex_geral;
using namespace GeralTest;

namespace {

// The base class depends on B, so its members are found only through this->, here and in the test
// bodies.
template <class B> class Catalogo : public GeralDb<B> {
protected:
    void SetUp() override {
        GeralDb<B>::SetUp();
        // A skip or a fatal failure in the base only returns from the base's SetUp, so it has to
        // be asked for here before going on.
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        ASSERT_TRUE(common.isValid());
        qputenv("CommonProgramFiles", common.path().toLocal8Bit());
        // QFile creates no folders, so writeList could not open the list without this one.
        ASSERT_TRUE(QDir(common.path()).mkpath(QStringLiteral("Veltrix")));
        mm.setDataAccess(this->da);
        mm.setAplicacao(7);
    }
    // The environment belongs to the whole process: a value left behind would point later tests at
    // a folder already deleted.
    void TearDown() override { qunsetenv("CommonProgramFiles"); }

    // A null modelo is stored as NULL and an empty one as '', two cases the tests keep apart. The
    // texts go into the statement as they are, so they must hold no single quote.
    void add(int aplic, int mapa, const QString& nome, const QString& modelo) {
        this->exec(QStringLiteral("INSERT INTO vex_Modelos_Mapas (Aplic, Mapa, NomeMapa, ModeloMapa) VALUES (%1, %2, '%3', %4)")
                       .arg(aplic).arg(mapa).arg(nome, modelo.isNull() ? QStringLiteral("NULL") : u'\'' + modelo + u'\''));
    }
    // "aplic,mapa,nome,modelo" of every row, in order.
    QStringList rows() {
        // The order by both key columns makes the result comparable as a plain list on each
        // database.
        auto rs = AdoTest::disconnected(this->conn, QStringLiteral("SELECT Aplic, Mapa, NomeMapa, ModeloMapa FROM "
                                                                   "vex_Modelos_Mapas ORDER BY Aplic, Mapa"));
        QStringList out;
        for (; !rs->EOF_(); rs->MoveNext()) {
            // NULL gets a text of its own, so it cannot be mistaken for an empty template.
            const VBA::Variant m = rs->value(QStringLiteral("ModeloMapa"));
            out << QStringLiteral("%1,%2,%3,%4")
                       .arg(VBA::CLng(rs->value(QStringLiteral("Aplic"))))
                       .arg(VBA::CLng(rs->value(QStringLiteral("Mapa"))))
                       .arg(VBA::CStr(rs->value(QStringLiteral("NomeMapa"))),
                            m.isNull() ? QStringLiteral("<null>") : VBA::CStr(m));
        }
        return out;
    }
    QString listFile() const { return common.path() + QStringLiteral("/Veltrix/ModelosMapas.TXT"); }
    // Replaces the whole list. The file is flushed and closed when f goes out of scope, so its
    // content is complete before the caller runs Compatibilizar.
    void writeList(const QByteArray& bytes) {
        QFile f(listFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir common;
    ModelosMapas mm;
    Ui::ScriptedServices ui;
};

TYPED_TEST_SUITE(Catalogo, Databases, DatabaseNames);

// Modelo looks a row up by application and map number together. No row, a NULL template and an
// empty one all answer an empty text; a failure is raised with the method's name as its source.
TYPED_TEST(Catalogo, ModeloAnswersTheTemplateOfTheApplicationsReport) {
    ModelosMapas& mm = this->mm;
    EXPECT_EQ(mm.Modelo(1), QString());   // empty table
    this->add(7, 1, QStringLiteral("Vendas"), QStringLiteral("MOD_V"));
    this->add(7, 2, QStringLiteral("Compras"), QString());
    this->add(7, 3, QStringLiteral("Stock"), QStringLiteral(""));
    this->add(8, 1, QStringLiteral("Outra"), QStringLiteral("MOD_O"));
    this->add(-3, 1, QStringLiteral("Negativa"), QStringLiteral("MOD_N"));
    struct Case { int32_t aplic; VBA::Variant mapa; const char* modelo; };
    // The map number is converted to a whole number first: " 1 " and 1.4 both become 1 and find
    // MOD_V. Application 8 has no map 2, and the row of application 7 must not answer for it.
    const Case cases[] = {
        {7, 1, "MOD_V"}, {7, 2, ""}, {7, 3, ""}, {7, 9, ""}, {7, QStringLiteral(" 1 "), "MOD_V"},
        {7, 1.4, "MOD_V"}, {8, 1, "MOD_O"}, {8, 2, ""}, {-3, 1, "MOD_N"}, {0, 1, ""},
    };
    for (const Case& c : cases) {
        mm.setAplicacao(c.aplic);
        // A null QString equals an empty one here, so "" stands for both kinds of empty answer.
        EXPECT_EQ(mm.Modelo(c.mapa), QString::fromLatin1(c.modelo)) << c.aplic << " " << VBA::CStr(c.mapa).toStdString();
    }
    // A number that is no number, and a missing table.
    mm.setAplicacao(7);
    try {
        mm.Modelo(QStringLiteral("um"));
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errTypeMismatch);
        EXPECT_EQ(e.Source(), QStringLiteral("Modelos de Mapas::Modelo"));
    }
    this->exec(QStringLiteral("DROP TABLE vex_Modelos_Mapas"));
    try {
        mm.Modelo(1);
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        // Only a number other than zero is asked for, as this error starts in the database and not
        // in a conversion.
        EXPECT_NE(e.Number(), 0);
        EXPECT_EQ(e.Source(), QStringLiteral("Modelos de Mapas::Modelo"));
    }
    // Both failures above went to the caller, so no box may have been shown.
    EXPECT_TRUE(this->ui.msg->asked.isEmpty());
}

// Map 2 exists for applications 7 and 8, so an update that forgot the application would show up in
// the row of application 8.
TYPED_TEST(Catalogo, EditarChangesOnlyTheTemplateTypedOver) {
    this->add(7, 1, QStringLiteral("Vendas"), QStringLiteral("MOD_V"));
    this->add(7, 2, QStringLiteral("Compras"), QString());
    this->add(8, 2, QStringLiteral("Outra"), QStringLiteral("MOD_O"));
    bool ran = false;
    // The step is registered before Editar opens the window and runs while Editar is still active.
    // An ASSERT inside it leaves only the lambda, not the test.
    TestSupport::whenShown(QStringLiteral("frmViewMapas"), [&](QWidget* w) {
        ran = true;
        auto* f = qobject_cast<frmViewMapas*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Modelos dos Mapas"));
        DDSharpGridOLEDB2::SGGrid* g = f->grdMapas;
        EXPECT_EQ(g->geometry(), f->rect());
        // Two of the three rows: the one of application 8 is left out.
        ASSERT_EQ(g->RowCount(), 2);
        EXPECT_TRUE(g->Columns(QStringLiteral("Aplic")).Hidden());
        EXPECT_TRUE(g->Columns(QStringLiteral("Mapa")).Hidden());
        EXPECT_EQ(g->Columns(QStringLiteral("NomeMapa")).Caption(), QStringLiteral("Mapa"));
        EXPECT_EQ(g->Columns(QStringLiteral("NomeMapa")).Width(), 4000);
        EXPECT_FALSE(g->Columns(QStringLiteral("NomeMapa")).Editable());
        EXPECT_EQ(g->Columns(QStringLiteral("ModeloMapa")).Caption(), QStringLiteral("Modelo"));
        EXPECT_TRUE(g->Columns(QStringLiteral("ModeloMapa")).Editable());
        EXPECT_EQ(g->font().family(), QStringLiteral("Verdana"));
        EXPECT_EQ(g->HeadingFont().family(), QStringLiteral("Segoe UI"));
        // CellText counts rows from 0 and columns from 1, hidden ones included, so (1, 3) is the
        // name in the second row. The model used below counts both from 0 and has the same cell at
        // (1, 2).
        EXPECT_EQ(g->CellText(1, 3), QStringLiteral("Compras"));
        EXPECT_READABLE(f);
        LayoutCheck::screenshot(f, QStringLiteral("frmViewMapas"));

        // The name column takes no typing; the template column does.
        const QModelIndex nome = g->model()->index(1, 2), modelo = g->model()->index(1, 3);
        EXPECT_FALSE(g->model()->flags(nome) & Qt::ItemIsEditable);
        g->setCurrentIndex(modelo);
        g->edit(modelo);
        // The editor exists only once edit has been called, as a child of the grid.
        auto* editor = g->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("MOD_NOVO"));
        QTest::keyClick(editor, Qt::Key_Return);   // the delegate commits on its next turn
        // Without this turn of the event loop the cell would still hold its old value in the next
        // check.
        QCoreApplication::processEvents();
        EXPECT_EQ(g->CellText(1, 4), QStringLiteral("MOD_NOVO"));

        QTest::keyRelease(g, Qt::Key_Escape);   // the window sees it first and hides
        EXPECT_FALSE(f->isVisible());
    });
    this->mm.Editar();
    // Had the window never appeared, the checks in the step would have been passed over unnoticed.
    EXPECT_TRUE(ran);
    // Read from the table, not the grid: the edit has reached the database, and NULL became
    // MOD_NOVO in that row alone.
    EXPECT_EQ(this->rows(), (QStringList{"7,1,Vendas,MOD_V", "7,2,Compras,MOD_NOVO", "8,2,Outra,MOD_O"}));
    EXPECT_TRUE(this->ui.msg->asked.isEmpty());

    // A failure is shown in the box, not raised.
    this->exec(QStringLiteral("DROP TABLE vex_Modelos_Mapas"));
    this->mm.Editar();
    ASSERT_EQ(this->ui.msg->asked.size(), 1);
    EXPECT_EQ(this->ui.msg->asked[0].title, QStringLiteral("Editar Modelos de Mapas"));
    EXPECT_EQ(this->ui.msg->asked[0].style, Ui::vbOKOnly);
    EXPECT_TRUE(this->ui.msg->asked[0].prompt.startsWith(QStringLiteral("Erro:"))) << this->ui.msg->asked[0].prompt.toStdString();
    EXPECT_TRUE(this->ui.msg->asked[0].prompt.contains(QStringLiteral("\r\n")));
}

// Compatibilizar inserts the listed maps of its own application that the table lacks, with a NULL
// template. A row already there keeps its name and template: map 1 stays "Vendas" although the
// list says "Vendas novas".
TYPED_TEST(Catalogo, CompatibilizarAddsTheApplicationsMissingReportsOnce) {
    struct Case { const char* what; QByteArray file; };
    // Encoded in code page 1252, so the accents show whether the file is decoded with it. The line
    // "7,6,Ação, vendas" yields map 6 named "Ação".
    const QByteArray name = "7,6," + VBA::Cp1252::encode(QStringLiteral("Ação, vendas"));   // the comma ends the name
    // The same five lines under three kinds of line end, the LF one without a closing line end. "
    // 2 " is read as 2, a fourth field is ignored, the line of application 8 is skipped, and
    // blanks around a name are kept.
    const Case cases[] = {
        {"CR LF, closing line end", "7,1,Vendas novas\r\n7, 2 ,Compras a prazo,extra\r\n8,1,Outra app\r\n7,5,  Nome com brancos \r\n" + name + "\r\n"},
        {"LF", "7,1,Vendas novas\n7, 2 ,Compras a prazo,extra\n8,1,Outra app\n7,5,  Nome com brancos \n" + name},
        {"CR", "7,1,Vendas novas\r7, 2 ,Compras a prazo,extra\r8,1,Outra app\r7,5,  Nome com brancos \r" + name + "\r"},
    };
    const QStringList expected = {"7,1,Vendas,MOD_V", "7,2,Compras a prazo,<null>", "7,5,  Nome com brancos ,<null>",
                                  "8,9,De outra,<null>"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        this->exec(QStringLiteral("DELETE FROM vex_Modelos_Mapas"));
        this->add(7, 1, QStringLiteral("Vendas"), QStringLiteral("MOD_V"));
        this->add(8, 9, QStringLiteral("De outra"), QString());
        this->writeList(c.file);
        this->mm.Compatibilizar();
        QStringList want = expected;
        // Index 3 is the place of map 6 in key order, after 7,5 and before 8,9.
        want.insert(3, QStringLiteral("7,6,Ação,<null>"));
        EXPECT_EQ(this->rows(), want);
        this->mm.Compatibilizar();   // a second run adds nothing
        EXPECT_EQ(this->rows(), want);
    }
    EXPECT_TRUE(this->ui.msg->asked.isEmpty());
}

// The list is read whole before anything is inserted: in the first two cases the good line for map
// 1 comes first and still adds no row.
TYPED_TEST(Catalogo, AListThatCannotBeReadAddsNothing) {
    struct Case { const char* what; QByteArray file; long number; };
    // "7,2" has no third field and an empty line lacks fields too, hence the subscript error;
    // 99999999999 is above 2147483647, the largest Long. A line end closing the file does not
    // count as an empty line.
    const Case cases[] = {
        {"short line", "7,1,Vendas\r\n7,2\r\n", VBA::errSubscriptOutOfRange},
        {"empty line inside", "7,1,Vendas\r\n\r\n7,2,Compras\r\n", VBA::errSubscriptOutOfRange},
        {"number too large", "7,99999999999,Vendas\r\n", VBA::errOverflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record of boxes grows from case to case, and each case expects exactly one.
        this->ui.msg->asked.clear();
        this->writeList(c.file);
        this->mm.Compatibilizar();
        EXPECT_TRUE(this->rows().isEmpty());
        ASSERT_EQ(this->ui.msg->asked.size(), 1);
        const Ui::AskedMessage& m = this->ui.msg->asked[0];
        EXPECT_EQ(m.title, QStringLiteral("Compatibilizar Modelos de Mapas"));
        EXPECT_EQ(m.style, Ui::vbOKOnly | Ui::vbExclamation);
        // The prompt carries the error number in front and the file's path at the end; the
        // description between them is left unchecked.
        EXPECT_TRUE(m.prompt.startsWith(QStringLiteral("Erro: %1\r\n").arg(c.number))) << m.prompt.toStdString();
        EXPECT_TRUE(m.prompt.endsWith(QStringLiteral("\r\nAo ler ") + this->listFile() + u'.')) << m.prompt.toStdString();
    }
    // No file at all: nothing, silently.
    QFile::remove(this->listFile());
    this->ui.msg->asked.clear();
    this->mm.Compatibilizar();
    EXPECT_TRUE(this->rows().isEmpty());
    EXPECT_TRUE(this->ui.msg->asked.isEmpty());
    // No table: the error box of Compatibilizar.
    this->writeList("7,1,Vendas\r\n");
    // The list is valid now, so the failure can only come from the table. That box has no
    // exclamation icon, unlike the one for an unreadable list.
    this->exec(QStringLiteral("DROP TABLE vex_Modelos_Mapas"));
    this->mm.Compatibilizar();
    ASSERT_EQ(this->ui.msg->asked.size(), 1);
    EXPECT_EQ(this->ui.msg->asked[0].title, QStringLiteral("Compatibilizar Modelos de Mapas"));
    EXPECT_EQ(this->ui.msg->asked[0].style, Ui::vbOKOnly);
}

TEST(ModelosTxt, PathAndLines) {
    // Relies on this folder not existing on the machine that runs the test.
    qputenv("CommonProgramFiles", "/srv/partilha");
    EXPECT_EQ(ModelosMapas::PastaModelos(), QStringLiteral("/Veltrix"));   // a missing folder is no folder part
    QTemporaryDir d;
    qputenv("CommonProgramFiles", d.path().toLocal8Bit());
    EXPECT_EQ(ModelosMapas::PastaModelos(), d.path() + QStringLiteral("/Veltrix"));
    qunsetenv("CommonProgramFiles");

    // A number is read from the start of its field: " 12abc " gives 12, "x" gives 0 and 4.6 rounds
    // to 5. The third field is the name, blanks included, and what follows it is dropped.
    const QList<ModeloTxt> l = LerLinhasModelos(QStringLiteral(" 12abc ,x,a,b\r\n-3, 4.6 , nome ,\r\n"));
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].Aplic, 12);
    EXPECT_EQ(l[0].Mapa, 0);
    EXPECT_EQ(l[0].NomeMapa, QStringLiteral("a"));
    EXPECT_EQ(l[1].Aplic, -3);
    EXPECT_EQ(l[1].Mapa, 5);
    EXPECT_EQ(l[1].NomeMapa, QStringLiteral(" nome "));
    EXPECT_TRUE(LerLinhasModelos(QString()).isEmpty());
}

} // namespace
