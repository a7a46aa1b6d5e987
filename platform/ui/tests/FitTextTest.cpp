#include "FitText.h"
#include "LayoutCheck.h"
#include "Twips.h"
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegion>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

QRect twips(int left, int top, int width, int height) {
    return QRect(Ui::twipsToPx(left), Ui::twipsToPx(top), Ui::twipsToPx(width), Ui::twipsToPx(height));
}

// A form drawn for narrower fonts: a caption too small for its text with a field right after
// it, a check box and a button too narrow, and a field far away that nothing reaches.
struct NarrowForm {
    QDialog form;
    QLabel* caption = new QLabel(QStringLiteral("Mostrar as linhas em que a coluna:"), &form);
    QLineEdit* next = new QLineEdit(&form);
    QLineEdit* far = new QLineEdit(&form);
    QCheckBox* check = new QCheckBox(QStringLiteral("Diferenciar maiusculas de minusculas"), &form);
    QPushButton* ok = new QPushButton(QStringLiteral("&Confirmar e fechar a janela"), &form);
    QPushButton* cancel = new QPushButton(QStringLiteral("C&ancelar"), &form);
    NarrowForm() {
        form.setObjectName(QStringLiteral("NarrowForm"));
        form.setFixedSize(Ui::twipsToPx(9000), Ui::twipsToPx(2400));
        caption->setGeometry(twips(225, 180, 1500, 195));
        next->setGeometry(twips(1800, 150, 2000, 315));
        far->setGeometry(twips(7000, 150, 1500, 315));
        check->setGeometry(twips(225, 900, 1500, 255));
        ok->setGeometry(twips(225, 1740, 1095, 360));
        cancel->setGeometry(twips(1365, 1740, 1095, 360));
    }
};

TEST(FitTexts, TextsGrowAndOnlyWhatTheyReachMoves) {
    NarrowForm f;
    const QRect farBefore = f.far->geometry();
    const QPoint captionAt = f.caption->pos();
    f.form.show();
    // As drawn, the check sees every clipped text and the overlaps.
    const QStringList before = LayoutCheck::problems(&f.form);
    EXPECT_GE(before.size(), 3) << before.join('\n').toStdString();
    EXPECT_FALSE(LayoutCheck::readable(&f.form));

    Ui::FitTexts(&f.form);
    EXPECT_READABLE(&f.form);
    // Grown to the right, starting where it was drawn.
    EXPECT_EQ(f.caption->x(), captionAt.x());
    EXPECT_GE(f.caption->width(), f.caption->sizeHint().width());
    // The field after it moved just past it; the far field was not reached and stayed.
    EXPECT_GT(f.next->x(), f.caption->geometry().right());
    EXPECT_LE(f.next->x(), f.caption->geometry().right() + 6);
    EXPECT_EQ(f.far->geometry(), farBefore);
    EXPECT_GT(f.cancel->x(), f.ok->geometry().right());
    // Fitting again changes nothing.
    const QRect nextAt = f.next->geometry();
    Ui::FitTexts(&f.form);
    EXPECT_EQ(f.next->geometry(), nextAt);
}

TEST(FitTexts, ContainerAndFixedWindowGrowToHoldWhatMoved) {
    QDialog form;
    form.setObjectName(QStringLiteral("Small"));
    form.setFixedSize(200, 80);
    auto* box = new QGroupBox(&form);
    box->setGeometry(10, 10, 180, 60);
    auto* a = new QLabel(QStringLiteral("Uma etiqueta bastante comprida"), box);
    a->setGeometry(10, 20, 60, 20);
    auto* b = new QPushButton(QStringLiteral("Seguinte"), box);
    b->setGeometry(100, 20, 70, 24);
    form.show();
    Ui::FitTexts(&form);
    EXPECT_READABLE(&form);
    EXPECT_GT(box->width(), 180);
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_GE(form.width(), box->geometry().right() + 1);
}

TEST(FitTexts, ATextChangedLaterIsFittedAgain) {
    NarrowForm f;
    Ui::KeepTextsFitted(&f.form);
    f.form.show();
    EXPECT_READABLE(&f.form);
    f.caption->setText(QStringLiteral("Mostrar as linhas em que a coluna escolhida acima:"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_READABLE(&f.form);
}

// Hidden controls take no room: a button row drawn over a hidden progress panel stays on its
// line, and a hidden template under a row neither pushes it nor is pushed. A check box that
// grows taller keeps its top, on the line of the row beside it.
TEST(FitTexts, HiddenControlsTakeNoRoomAndTallerTextsKeepTheirTop) {
    struct Case {
        const char* name;
        bool panelHidden;
    };
    for (const Case& c : {Case{"panel hidden", true}, Case{"panel shown", false}}) {
        SCOPED_TRACE(c.name);
        QDialog form;
        form.setObjectName(QStringLiteral("Rows"));
        form.setFixedSize(Ui::twipsToPx(8000), Ui::twipsToPx(3600));
        auto* label = new QLabel(QStringLiteral("Data"), &form);
        label->setGeometry(twips(120, 400, 2565, 255));
        auto* check = new QCheckBox(QStringLiteral("Incluir anulados"), &form);
        check->setGeometry(twips(2760, 800, 3015, 200));
        auto* templateRow = new QLineEdit(&form);
        templateRow->setGeometry(twips(2760, 850, 2595, 285));
        templateRow->setVisible(false);
        auto* panel = new QGroupBox(QStringLiteral("Carregar Valores por defeito"), &form);
        panel->setGeometry(twips(120, 2880, 7695, 615));
        panel->setVisible(!c.panelHidden);
        auto* button = new QPushButton(QStringLiteral("&Ecrã"), &form);
        button->setGeometry(twips(120, 2430, 1200, 585));
        const QRect buttonAt = button->geometry(), templateAt = templateRow->geometry();
        form.show();
        Ui::FitTexts(&form);
        EXPECT_EQ(check->y(), Ui::twipsToPx(800));
        EXPECT_GE(check->height(), check->sizeHint().height());
        EXPECT_EQ(templateRow->geometry(), templateAt);
        if (c.panelHidden) {
            EXPECT_EQ(button->geometry(), buttonAt);
            EXPECT_EQ(form.height(), Ui::twipsToPx(3600));
        } else {
            EXPECT_FALSE(button->geometry().intersects(panel->geometry()));
        }
        EXPECT_READABLE(&form);
    }
}

// A control hidden when the window was fitted takes its room once shown: it grows, and what
// it reaches moves.
TEST(FitTexts, AControlShownLaterIsFittedThen) {
    NarrowForm f;
    f.caption->hide();
    const QRect nextAt = f.next->geometry();
    Ui::KeepTextsFitted(&f.form);
    f.form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.next->geometry(), nextAt) << "a hidden caption pushes nothing";
    f.caption->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GE(f.caption->width(), f.caption->sizeHint().width());
    EXPECT_GT(f.next->x(), f.caption->geometry().right());
    EXPECT_READABLE(&f.form);
}

TEST(LayoutCheck, SeesToolsInTheOverflowMenuAndCoveredPanels) {
    QWidget window;
    window.setObjectName(QStringLiteral("Window"));
    window.resize(120, 200);
    auto* bar = new QToolBar(&window);
    bar->setGeometry(0, 0, 120, 30);
    for (const char* t : {"&Voltar a Lista", "Imprimir", "Exportar"}) bar->addAction(QString::fromLatin1(t));
    // A panel with its own background lies over another one: not an overlap.
    auto* under = new QWidget(&window);
    under->setGeometry(0, 40, 120, 100);
    new QLabel(QStringLiteral("escondida debaixo do painel"), under);
    auto* cover = new QWidget(&window);
    cover->setAutoFillBackground(true);
    cover->setGeometry(0, 40, 120, 100);
    window.show();
    const QStringList found = LayoutCheck::problems(&window);
    ASSERT_EQ(found.size(), 1) << found.join('\n').toStdString();
    EXPECT_TRUE(found[0].contains(QStringLiteral("overflow"))) << found[0].toStdString();
    bar->resize(bar->sizeHint().width(), 30);
    window.resize(bar->width(), 200);
    EXPECT_READABLE(&window);
}

// A widget with a mask lies only where its mask is: a see-through group over a panel, masked to
// its button, does not overlap the label beside the button under its rectangle, nor does it cover
// (hide from the check) what lies outside its mask; a mask that reaches the label, or that cuts
// the button it holds, is reported.
TEST(LayoutCheck, AMaskedWidgetLiesOnlyWhereItsMaskIs) {
    enum Mask { ButtonOnly, ButtonAndLabel, HalfTheButton };
    struct Case {
        const char* name;
        Mask mask;
        bool filled;              // the group paints its background
        const char* labelText;
        const char* found;        // the one problem expected, or none
    };
    const Case cases[] = {
        {"masked to its button", ButtonOnly, false, "Total", nullptr},
        {"filled, masked to its button: the label is still checked", ButtonOnly, true, "Total das linhas da formula",
         "\"Total das linhas da formula\": text needs"},
        {"mask over the label", ButtonAndLabel, false, "Total", "\"Total\" at 200,80 60x20 overlaps Grupo"},
        {"mask cutting its button", HalfTheButton, false, "Total", "reaches past the edge of Grupo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setObjectName(QStringLiteral("Window"));
        window.resize(300, 120);
        auto* label = new QLabel(QString::fromUtf8(c.labelText), &window);
        label->setGeometry(200, 80, 60, 20);
        auto* group = new QWidget(&window);
        group->setObjectName(QStringLiteral("Grupo"));
        group->setGeometry(window.rect());
        group->setAutoFillBackground(c.filled);
        auto* button = new QPushButton(QStringLiteral("Limpar"), group);
        button->setGeometry(10, 80, 100, 30);
        QRegion mask(button->geometry());
        if (c.mask == ButtonAndLabel) mask += label->geometry();
        if (c.mask == HalfTheButton) mask = QRegion(10, 80, 50, 30);
        group->setMask(mask);
        window.show();
        const QStringList found = LayoutCheck::problems(&window);
        if (!c.found) {
            EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(found.size(), 1) << found.join('\n').toStdString();
        EXPECT_TRUE(found[0].contains(QString::fromUtf8(c.found))) << found[0].toStdString();
    }
}

} // namespace
