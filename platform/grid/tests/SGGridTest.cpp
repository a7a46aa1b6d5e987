// The data grid core over in-memory recordsets.
#include "SGGrid.h"
#include "TestSupport.h"
#include "Twips.h"
#include <QHeaderView>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using DDSharpGridOLEDB2::RecordsetModel;
using DDSharpGridOLEDB2::SGGrid;

namespace {

// Three rows, with Codigo as text, Qtd as Double and Preco as Currency. The prices are parsed from
// text with a decimal point whatever the locale, so 1234567.891 is held exactly.
ADODB::RecordsetPtr tabela() {
    auto rs = ADODB::Recordset::create();
    rs->Fields()->Append(QStringLiteral("Codigo"), ADODB::adVarChar, 20);
    rs->Fields()->Append(QStringLiteral("Qtd"), ADODB::adDouble);
    rs->Fields()->Append(QStringLiteral("Preco"), ADODB::adCurrency);
    rs->Open();
    const struct { const char* codigo; double qtd; const char* preco; } linhas[] = {
        {"A1", 1234.5, "10.5"}, {"B2", 0.125, "0"}, {"C3", 1e6, "1234567.891"}};
    for (const auto& l : linhas) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Codigo"), VBA::Variant(QString::fromLatin1(l.codigo)));
        rs->setValue(QStringLiteral("Qtd"), VBA::Variant(l.qtd));
        rs->setValue(QStringLiteral("Preco"), VBA::Variant(VBA::Currency::fromInvariant(QString::fromLatin1(l.preco))));
        rs->Update();
    }
    // After the last Update the cursor would stand on the row just added. Tests count on position
    // 1, both for writing to the first row and for showing that the grid leaves the cursor alone.
    rs->MoveFirst();
    return rs;
}

TEST(RecordsetModelTest, ReadsTheRecordsetInPlace) {
    auto rs = tabela();
    RecordsetModel m;
    m.setRecordset(rs);
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.columnCount(), 3);
    // The model numbers its columns from 0, one per field, without the row-header column that the
    // grid counts as its own column 0.
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Qtd"));
    EXPECT_EQ(m.data(m.index(2, 0)).toString(), QStringLiteral("C3"));
    // Reading does not move the cursor.
    EXPECT_EQ(rs->AbsolutePosition(), 1);

    // Changes made through the recordset show without rebinding.
    QSignalSpy mudou(&m, &QAbstractItemModel::dataChanged);
    // The cursor still stands on the first record, so this edit must appear in model row 0.
    rs->setValue(QStringLiteral("Codigo"), VBA::Variant(QStringLiteral("Z9")));
    rs->Update();
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), QStringLiteral("Z9"));
    // How many signals one update sends is left open; at least one is needed for a view to
    // repaint.
    EXPECT_GE(mudou.count(), 1);
    rs->AddNew();
    // Only Codigo is filled in, so Qtd of the new row 3 has no value, which the empty text below
    // relies on.
    rs->setValue(QStringLiteral("Codigo"), VBA::Variant(QStringLiteral("D4")));
    rs->Update();
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.text(3, 1), QString());   // no value shows as empty
    rs->Close();
    // A closed recordset counts as having no rows, although the model still holds it.
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(RecordsetModelTest, FormatsNumbersUnderTheLocale) {
    RecordsetModel m;
    m.setRecordset(tabela());
    m.setFormat(1, QStringLiteral("###,##0.00"));
    m.setFormat(2, QStringLiteral("##0.000"));
    m.setFormat(0, QStringLiteral("##0.00"));   // text is shown as it is
    // The format text is written with a comma for thousands and a point for decimals; the output
    // uses the locale's signs, which here are the other way round.
    EXPECT_EQ(m.text(0, 1), QStringLiteral("1.234,50"));
    // 0.125 is exact in binary, so this is a true tie: it rounds away from zero to 0,13, where
    // rounding to even would give 0,12.
    EXPECT_EQ(m.text(1, 1), QStringLiteral("0,13"));
    EXPECT_EQ(m.text(2, 1), QStringLiteral("1.000.000,00"));
    // This format has no thousands separator, so the digits stay ungrouped, unlike the line above.
    EXPECT_EQ(m.text(2, 2), QStringLiteral("1234567,891"));
    EXPECT_EQ(m.text(0, 0), QStringLiteral("A1"));
    // The role may carry vertical flags too, so the horizontal one is masked out before comparing.
    // Numbers go right and text goes left.
    EXPECT_EQ(m.data(m.index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(m.data(m.index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft, Qt::AlignLeft);
    EXPECT_EQ(m.text(1, 2), QStringLiteral("0,000"));
    // Unformatted numbers take the locale's decimal separator.
    m.setFormat(1, QString());
    EXPECT_EQ(m.text(1, 1), QStringLiteral("0,125"));
}

class GrelhaTest : public ::testing::Test {
protected:
    // The grid is really shown: isVisible is false for a child of a window that is not, so the
    // row-header check would pass without proving anything, and clicks need a laid-out viewport.
    void SetUp() override {
        grelha.resize(600, 300);
        grelha.setDataSource(rs);
        grelha.show();
    }
    // Declared before the grid, so it is destroyed after it. The test keeps its own reference to
    // look at the cursor while the grid is bound.
    ADODB::RecordsetPtr rs = tabela();
    SGGrid grelha;
};

TEST_F(GrelhaTest, ColumnsByIndexAndKey) {
    ASSERT_EQ(grelha.ColumnCount(), 4);   // the row-header column and one per field
    EXPECT_EQ(grelha.Columns(0).Key(), QString());
    // Grid column n is model column n - 1: Qtd is column 2 here and section 1 in the model.
    EXPECT_EQ(grelha.Columns(2).Key(), QStringLiteral("Qtd"));
    EXPECT_EQ(grelha.Columns(QStringLiteral("preco")).Index(), 3);
    EXPECT_EQ(grelha.Columns(2).Caption(), QStringLiteral("Qtd"));
    grelha.Columns(2).setCaption(QStringLiteral("Quantidade"));
    EXPECT_EQ(grelha.Columns(2).Caption(), QStringLiteral("Quantidade"));
    EXPECT_EQ(grelha.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Quantidade"));
    EXPECT_VB_ERROR(grelha.Columns(4), VBA::errSubscriptOutOfRange);
    EXPECT_VB_ERROR(grelha.Columns(QStringLiteral("Nada")), VBA::errSubscriptOutOfRange);

    // Widths in twips, also for hidden columns, shown in pixels.
    grelha.Columns(1).setWidth(1500);
    // Hidden first and sized afterwards: Qt reports width 0 for a hidden section, so the grid has
    // to remember 1150 twips itself and apply them when the column is shown again.
    grelha.Columns(3).setHidden(true);
    grelha.Columns(3).setWidth(1150);
    EXPECT_EQ(grelha.Columns(1).Width(), 1500);
    EXPECT_EQ(grelha.Columns(3).Width(), 1150);
    EXPECT_EQ(grelha.columnWidth(0), Ui::twipsToPx(1500));
    EXPECT_TRUE(grelha.Columns(3).Hidden());
    EXPECT_TRUE(grelha.isColumnHidden(2));
    grelha.Columns(3).setHidden(false);
    EXPECT_EQ(grelha.columnWidth(2), Ui::twipsToPx(1150));
    // Column 0 stands for the vertical header, so hiding it hides that header and not a data
    // column.
    grelha.Columns(0).setHidden(true);
    EXPECT_FALSE(grelha.verticalHeader()->isVisible());

    grelha.Columns(2).setFormat(QStringLiteral("###,##0.00"));
    EXPECT_EQ(grelha.Columns(2).Format(), QStringLiteral("###,##0.00"));
    // CellText gives the formatted text, while CellValue still gives the stored number. The row
    // counts from 0, and the column counts the row header, so 2 is Qtd.
    EXPECT_EQ(grelha.CellText(0, 2), QStringLiteral("1.234,50"));
    EXPECT_EQ(grelha.CellValue(0, 2), VBA::Variant(1234.5));

    // Rebinding builds the columns anew.
    grelha.setDataSource(tabela());
    // The caption goes back to the field name and the hidden flag is gone: settings belong to the
    // columns of one binding.
    EXPECT_EQ(grelha.Columns(2).Caption(), QStringLiteral("Qtd"));
    EXPECT_FALSE(grelha.Columns(3).Hidden());
    // Emptying the grid takes the field columns away as well; the row-header column is what
    // remains.
    grelha.RemoveAllRows();
    EXPECT_EQ(grelha.RowCount(), 0);
    EXPECT_EQ(grelha.ColumnCount(), 1);
}

// The grid starts on a recordset; only a change of what is shown resets the model: an empty
// grid emptied again is left alone.
TEST_F(GrelhaTest, ResetOnlyWhenWhatIsShownChanges) {
    // Both signals are counted, since a view needs each reset to be announced and then finished.
    QSignalSpy antes(grelha.model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reposto(grelha.model(), &QAbstractItemModel::modelReset);
    // The fixture has already bound a recordset, so the first emptying resets once and the second
    // does nothing. Two bindings in a row reset each time, because each brings a new recordset.
    const struct { bool dados; int resets; } passos[] = {{false, 1}, {false, 0}, {true, 1}, {true, 1}, {false, 1}, {false, 0}};
    for (const auto& p : passos) {
        // Cleared at every step, so the counts belong to that step alone.
        antes.clear();
        reposto.clear();
        if (p.dados) grelha.setDataSource(tabela());
        else grelha.RemoveAllRows();
        EXPECT_EQ(antes.size(), p.resets);
        EXPECT_EQ(reposto.size(), p.resets);
        EXPECT_EQ(grelha.RowCount(), p.dados ? 3 : 0);
        EXPECT_EQ(grelha.ColumnCount(), p.dados ? 4 : 1);
    }
}

TEST_F(GrelhaTest, FontsPermissionsAndCurrentCell) {
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(10);
    grelha.setFont(f);
    // The grid took a copy of the font before it was made bold, so only the headings may turn
    // bold.
    f.setBold(true);
    grelha.setHeadingFont(f);
    EXPECT_TRUE(grelha.HeadingFont().bold());
    EXPECT_FALSE(grelha.font().bold());
    EXPECT_TRUE(grelha.AllowEdit());
    grelha.setAllowEdit(false);
    grelha.setAllowAddNew(false);
    grelha.setAllowDelete(false);
    // The permission can also be read by name as a Qt property, with the same value as the method.
    EXPECT_FALSE(grelha.property("AllowEdit").toBool());
    EXPECT_FALSE(grelha.AllowAddNew());
    EXPECT_EQ(grelha.editTriggers(), QAbstractItemView::NoEditTriggers);

    QSignalSpy celula(&grelha, &SGGrid::CurrentCellChanged);
    // Row and column are set one after the other and may each send a signal. Only the last one is
    // checked, as it carries the final cell (2, 3).
    grelha.setRow(2);
    grelha.setCol(3);
    EXPECT_EQ(grelha.Row(), 2);
    EXPECT_EQ(grelha.Col(), 3);
    // Fatal on purpose: last() must not be called on an empty list.
    ASSERT_GE(celula.count(), 1);
    EXPECT_EQ(celula.last().at(0).toInt(), 2);
    EXPECT_EQ(celula.last().at(1).toInt(), 3);
    // The recordset's own cursor is not the grid's.
    EXPECT_EQ(rs->AbsolutePosition(), 1);
}

TEST_F(GrelhaTest, SignalsForKeysClicksAndActivation) {
    QSignalSpy ativada(&grelha, &SGGrid::RowActivated);
    QSignalSpy cabecalho(&grelha, &SGGrid::HeadingClicked);
    QSignalSpy duplo(&grelha, &SGGrid::CellDoubleClicked);
    int teclas = 0;
    bool engolir = false;
    // Receivers see the key before the grid acts on it; accepting the event keeps the grid from
    // handling it. The flag is captured by reference, so the test can switch this on halfway.
    QObject::connect(&grelha, &SGGrid::KeyPressed, &grelha, [&](QKeyEvent* e) {
        ++teclas;
        if (engolir) e->accept();
    });

    grelha.setRow(1);
    QTest::keyClick(&grelha, Qt::Key_Down);
    EXPECT_EQ(grelha.Row(), 2);
    QTest::keyClick(&grelha, Qt::Key_Return);
    ASSERT_EQ(ativada.count(), 1);
    EXPECT_EQ(ativada[0].at(0).toInt(), 2);
    engolir = true;
    // Up would move to row 1 and Return would activate a row; accepted by the receiver, neither
    // has an effect.
    QTest::keyClick(&grelha, Qt::Key_Up);
    QTest::keyClick(&grelha, Qt::Key_Return);
    EXPECT_EQ(grelha.Row(), 2);          // swallowed by the receiver
    EXPECT_EQ(ativada.count(), 1);
    // Down, Return, Up and Return: swallowed keys are reported too.
    EXPECT_EQ(teclas, 4);

    QHeaderView* h = grelha.horizontalHeader();
    // Header clicks must go to the header's viewport. The point is 5 pixels inside model section
    // 1, which the signal reports as grid column 2.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
    ASSERT_EQ(cabecalho.count(), 1);
    EXPECT_EQ(cabecalho[0].at(0).toInt(), 2);

    // Model cell (1, 0) is reported as row 1, column 1: rows agree between model and grid, columns
    // are one apart.
    const QRect r = grelha.visualRect(grelha.model()->index(1, 0));
    QTest::mouseClick(grelha.viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(grelha.viewport(), Qt::LeftButton, {}, r.center());
    // The single click before it must not be taken for a double click, so exactly one signal is
    // due.
    ASSERT_EQ(duplo.count(), 1);
    EXPECT_EQ(duplo[0].at(0).toInt(), 1);
    EXPECT_EQ(duplo[0].at(1).toInt(), 1);
}

} // namespace

namespace {

// Counts the headings it measures.
class StyleQueConta : public QProxyStyle {
public:
    // A named base style keeps the measurements from depending on the desktop's own style.
    StyleQueConta() : QProxyStyle(QStringLiteral("Fusion")) {}
    // Counts the request and passes it on unchanged, so the headings get the sizes Fusion would
    // give them.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_HeaderSection) ++medidas;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    // Mutable because the override that counts is const.
    mutable int medidas = 0;
};

// Size hints of every section in logical order. Comparing two such lists compares the number of
// sections as well.
QList<int> secoes(const QHeaderView* h) {
    QList<int> v;
    for (int s = 0; s < h->count(); ++s) v << h->sectionSizeHint(s);
    return v;
}

} // namespace

// Headings are measured once for every grid showing them, and are as wide and high as a plain
// table's headings: for another caption, another heading font, another style.
TEST(GrelhaCabecalhos, MedidosUmaVezComoNumaTabelaSimples) {
    // Declared before the widgets: setStyle does not take ownership, so the styles must outlive
    // the headers that use them.
    StyleQueConta estilo, outro;
    QTableView simples;
    SGGrid primeira, segunda;
    for (QHeaderView* h : {simples.horizontalHeader(), simples.verticalHeader(), primeira.horizontalHeader(),
                           primeira.verticalHeader(), segunda.horizontalHeader(), segunda.verticalHeader()})
        h->setStyle(&estilo);
    primeira.setDataSource(tabela());
    // The plain table shows the first grid's own model, so it has the same captions and follows
    // later changes to them. What Qt works out for it is the yardstick.
    simples.setModel(primeira.model());
    // Compares each section of both headers and the horizontal header's overall size, which
    // decides its height.
    auto iguais = [&](SGGrid& g) {
        EXPECT_EQ(secoes(g.horizontalHeader()), secoes(simples.horizontalHeader()));
        EXPECT_EQ(secoes(g.verticalHeader()), secoes(simples.verticalHeader()));
        EXPECT_EQ(g.horizontalHeader()->sizeHint(), simples.horizontalHeader()->sizeHint());
    };
    iguais(primeira);

    // Noted after the first grid has been measured. The second has its own recordset and model but
    // the same captions, style and font, so asking for its sizes must not raise the count.
    const int medidas = estilo.medidas;
    segunda.setDataSource(tabela());
    (void)secoes(segunda.horizontalHeader());
    (void)secoes(segunda.verticalHeader());
    (void)segunda.horizontalHeader()->sizeHint();
    EXPECT_EQ(estilo.medidas, medidas);

    // A new caption needs a new size; one remembered under the old caption would differ from the
    // plain table's.
    primeira.Columns(2).setCaption(QStringLiteral("Quantidade pedida"));
    iguais(primeira);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(14);
    f.setBold(true);
    // The grid's heading font covers both headers, so the plain table has to set it on each of its
    // own.
    primeira.setHeadingFont(f);
    simples.horizontalHeader()->setFont(f);
    simples.verticalHeader()->setFont(f);
    iguais(primeira);
    // With the other style the remembered sizes no longer apply. The second grid is not compared
    // any more and keeps the first style.
    for (QHeaderView* h : {simples.horizontalHeader(), simples.verticalHeader(), primeira.horizontalHeader(),
                           primeira.verticalHeader()})
        h->setStyle(&outro);
    iguais(primeira);
}
