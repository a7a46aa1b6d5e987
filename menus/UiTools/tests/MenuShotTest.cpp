// A window with a menu and its submenu painted entry by entry through painter DCs, as the menu
// windows paint them, in the classic and the Office XP style: every pixel painted, nothing
// clipped, and a screenshot under $VELTRIX_SCREENSHOTS. Then real menus shown by the menu engine
// (TrackPopupMenuEx): what their windows painted, submenu arrows, headers and scroll bands.
#include "LayoutCheck.h"
#include "MenuCaption.h"
#include "MenuLook.h"
#include "MenuTracking.h"
#include "OleColor.h"
#include "cPopupMenu.h"
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCoreApplication>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Win32;
using ScriptedMenus::MenuAction;

namespace {

struct ShotItem {
    QString caption;
    int icon = -1;
    bool checked = false, radio = false, enabled = true, chevron = false, selected = false, infrequent = false;
};

// One native menu with its items, measured, painted by a widget of the entries' size.
class MenuPanel : public QWidget {
public:
    MenuPanel(QWidget* parent, MenuLook& look, const QList<ShotItem>& entries) : QWidget(parent), m_look(look) {
        m_menu = CreatePopupMenu();
        for (const ShotItem& e : entries) {
            tMenuItem it;
            MenuCaption::ParseCaption(it, e.caption);
            it.lCommandID = it.lNativeID = ++s_nextID;
            it.bEnabled = e.enabled;
            it.bVisible = true;
            it.bChecked = e.checked;
            it.bRadioCheck = e.radio;
            it.bChevron = e.chevron;
            it.bInfrequentlyUsed = e.infrequent;
            it.lIconIndex = e.icon;
            it.hMenu = m_menu;
            AppendMenu(m_menu, MF_OWNERDRAW | (e.checked ? MF_CHECKED : MF_UNCHECKED) | (e.selected ? MF_HILITE : MF_UNHILITE),
                       it.lCommandID, qint32(0));
            m_items.push_back(it);
        }
        int width = 0, top = 0;
        for (const tMenuItem& it : m_items) {
            qint32 w, h;
            m_look.MeasureMenuItem(list(), it.lNativeID, w, h);
            m_rows << QRect(0, top, 0, h);
            top += h;
            width = std::max(width, w);
        }
        // The menu window adds a check mark's width to owner-drawn entries and a 3-pixel frame.
        width += 14;
        for (QRect& r : m_rows) r.setWidth(width);
        resize(width + 6, top + 6);
    }
    ~MenuPanel() override { DestroyMenu(m_menu); }
    MenuItemList list() {
        return MenuItemList{[this] { return std::span<tMenuItem>(m_items); }, [] { return true; }};
    }
    QRect rowRect(int i) const { return m_rows[i].translated(3, 3); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.translate(3, 3);
        ScopedDC dc(p);
        for (size_t i = 0; i < m_items.size(); ++i) {
            MenuDrawRequest r;
            r.itemID = m_items[i].lNativeID;
            r.hdc = dc;
            const QRect row = m_rows[int(i)];
            r.rc = RECT{0, row.top(), row.width(), row.top() + row.height()};
            painted += m_look.DrawMenuItem(list(), r) ? 1 : 0;
        }
    }

public:
    int painted = 0;

private:
    static inline qint32 s_nextID = 5000;
    MenuLook& m_look;
    HMENU m_menu = 0;
    std::vector<tMenuItem> m_items;
    QList<QRect> m_rows;
};

void shoot(bool officeXp, const QString& name) {
    MenuLook look;
    look.OfficeXpStyle = officeXp;
    const HIMAGELIST iml = ImageList_Create(16, 16, ILC_COLOR32, 2, 1);
    for (QColor c : {QColor(30, 140, 60), QColor(200, 120, 20)}) {
        QImage pic(16, 16, QImage::Format_ARGB32);
        pic.fill(Qt::transparent);
        QPainter ip(&pic);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setBrush(c);
        ip.setPen(c.darker());
        ip.drawRoundedRect(1, 1, 14, 14, 3, 3);
        ip.end();
        ImageList_AddImage(iml, pic);
    }
    look.setImageList(iml);
    look.setFont(std::nullopt);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Fórmulas"));
    window.resize(560, 330);
    MenuPanel root(&window, look,
                   {{QStringLiteral("-Ficheiro")}, {QStringLiteral("&Abrir fórmula...\tCtrl+O"), 0},
                    {QStringLiteral("&Guardar\tCtrl+S"), 1}, {QStringLiteral("-")},
                    {QStringLiteral("&Exportar"), -1, false, false, true, false, true},
                    {QStringLiteral("Mostrar &grelha"), -1, true},
                    {QStringLiteral("Vista &compacta"), -1, false, true},
                    {QStringLiteral("Desactivado"), -1, false, false, false},
                    {QStringLiteral("Sair\tAlt+F4")}, {QStringLiteral("v-chevron-v"), -1, false, false, true, true}});
    root.move(20, 20);
    MenuPanel sub(&window, look,
                  {{QStringLiteral("Para &Excel\tCtrl+E"), 0}, {QStringLiteral("Para &HTML")},
                   {QStringLiteral("Raro"), -1, false, false, true, false, false, true},
                   {QStringLiteral("Também raro"), -1, false, false, true, false, false, true},
                   {QStringLiteral("Para &PDF\tCtrl+Shift+P")}});
    sub.move(root.geometry().right() + 2, root.y() + root.rowRect(4).top() - 3);
    window.show();
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(root.painted % 10, 0) << "every entry painted";
    EXPECT_GE(root.painted, 10);
    EXPECT_GE(sub.painted, 5);
    EXPECT_READABLE(&window);
    // The shortcut texts end inside their rows.
    for (int i : {1, 2, 8}) {
        const QRect row = root.rowRect(i).translated(root.pos());
        const QRgb back = shot.pixel(row.right() - 1, row.center().y()) & 0xFFFFFF;
        for (int y = row.top() + 2; y < row.bottom() - 1; ++y)
            EXPECT_EQ(shot.pixel(row.right() - 1, y) & 0xFFFFFF, back) << name.toStdString() << " row " << i << " y " << y;
    }
    LayoutCheck::screenshot(&window, QStringLiteral("popupmenu-") + name);
    ImageList_Destroy(iml);
}

} // namespace

TEST(MenuShot, ClassicMenuAndSubmenu) { shoot(false, QStringLiteral("classic")); }
TEST(MenuShot, OfficeXpMenuAndSubmenu) { shoot(true, QStringLiteral("officexp")); }

// ---- a real menu, shown by the menu engine ----


namespace {

struct EngineShot {
    QImage image;
    QList<QRect> entries;
};

// Shows the menu through ShowPopupMenu (TrackPopupMenuEx) with the mouse resting on `hover` of the
// first level (0: nowhere), and takes what each open level painted, with a screenshot of each.
QList<EngineShot> showAndShoot(cPopupMenu& menu, int hover, const QString& name) {
    ScriptedMenus::ScriptedMenuUser user;
    user.hoverDelayMs = 20;
    QList<EngineShot> shots;
    QList<MenuAction> steps;
    if (hover > 0) steps << MenuAction::hover(1, hover) << MenuAction::wait(120);
    steps << MenuAction::run([&] {
        int level = 0;
        for (const auto& l : ScriptedMenus::openLevels()) {
            QWidget* w = WidgetOf(l.window);
            shots << EngineShot{w->grab().toImage(), l.entries};
            EXPECT_READABLE(w);
            LayoutCheck::screenshot(w, QStringLiteral("popupmenu-engine-%1-%2").arg(name).arg(++level));
        }
    });
    user.scripts.push_back(steps);
    ScriptedMenus::setMenuUser(&user);
    menu.ShowPopupMenu(0, 0);
    ScriptedMenus::setMenuUser(nullptr);
    return shots;
}

// Pixels of the row that differ from the colour at its left edge.
int inkIn(const QImage& img, const QRect& r) {
    const QRgb back = img.pixel(r.left() + 1, r.center().y()) & 0xFFFFFF;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != back) ++n;
    return n;
}

} // namespace

TEST(MenuShot, ARealMenuThroughTheMenuEngine) {
    for (const bool xp : {false, true}) {
        QWidget owner;
        owner.resize(300, 200);
        owner.show();
        cPopupMenu menu;
        menu.setHWndOwner(HandleOf(&owner));
        menu.setOfficeXpStyle(xp);
        menu.AddItem(QStringLiteral("-Ficheiro"));
        menu.AddItem(QStringLiteral("&Abrir fórmula...\tCtrl+O"));
        const qint32 exportar = menu.AddItem(QStringLiteral("&Exportar"));
        menu.AddItem(QStringLiteral("Para &Excel\tCtrl+E"), {}, 0, exportar);
        menu.AddItem(QStringLiteral("Para &HTML"), {}, 0, exportar);
        menu.AddItem(QStringLiteral("-"));
        menu.AddItem(QStringLiteral("Desactivado"), {}, 0, 0, -1, false, false);
        menu.AddItem(QStringLiteral("Sair\tAlt+F4"));
        const QString name = xp ? QStringLiteral("officexp") : QStringLiteral("classic");

        const QList<EngineShot> closed = showAndShoot(menu, 0, name + QStringLiteral("-closed"));
        ASSERT_EQ(closed.size(), 1) << name.toStdString();
        const EngineShot& root = closed[0];
        ASSERT_EQ(root.entries.size(), 6);
        for (int i : {0, 1, 2, 4, 5}) EXPECT_GT(inkIn(root.image, root.entries[i]), 20) << name.toStdString() << " entry " << i;
        // The header: a bar in the inactive caption colour with readable text on it.
        const QRgb bar = Ui::toQColor(Ui::vbInactiveTitleBar).rgb() & 0xFFFFFF;
        EXPECT_EQ(root.image.pixel(root.entries[0].left() + 3, root.entries[0].center().y()) & 0xFFFFFF, bar);
        // The arrow of "Exportar" in the item's text colour, at its right edge, and on no other row.
        const QRgb text = Ui::toQColor(Ui::vbMenuText).rgb() & 0xFFFFFF;
        const auto arrowPixels = [&](const EngineShot& s, int i, QRgb colour) {
            const QRect r = s.entries[i];
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.right() - 11; x <= r.right() - 5; ++x)   // the glyph's columns
                    if ((s.image.pixel(x, y) & 0xFFFFFF) == colour) ++n;
            return n;
        };
        EXPECT_GE(arrowPixels(root, 2, text), 6) << name.toStdString();
        EXPECT_EQ(arrowPixels(root, 1, text), 0) << name.toStdString() << ": no arrow without a submenu";

        // Resting on "Exportar": highlighted, its submenu open beside it.
        const QList<EngineShot> open = showAndShoot(menu, 3, name + QStringLiteral("-open"));
        ASSERT_EQ(open.size(), 2) << name.toStdString();
        const QRgb litText = (xp ? Ui::toQColor(Ui::vbMenuText) : Ui::toQColor(Ui::vbHighlightText)).rgb() & 0xFFFFFF;
        EXPECT_GE(arrowPixels(open[0], 2, litText), 6) << name.toStdString() << ": the arrow on the highlight";
        ASSERT_EQ(open[1].entries.size(), 2);
        for (int i : {0, 1}) EXPECT_GT(inkIn(open[1].image, open[1].entries[i]), 20);
    }
}

TEST(MenuShot, ATallMenuThroughTheMenuEngine) {
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    cPopupMenu menu;
    menu.setHWndOwner(HandleOf(&owner));
    for (int i = 1; i <= 60; ++i) menu.AddItem(QStringLiteral("Entrada %1").arg(i));
    const QList<EngineShot> shots = showAndShoot(menu, 0, QStringLiteral("tall"));
    ASSERT_EQ(shots.size(), 1);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(shots[0].image.height(), area.height());
    // Both arrow bands: ink across the middle of the top and the bottom band.
    const QImage& img = shots[0].image;
    EXPECT_GT(inkIn(img, QRect(img.width() / 2 - 6, 4, 12, 10)), 3) << "the upper band's arrow";
    EXPECT_GT(inkIn(img, QRect(img.width() / 2 - 6, img.height() - 14, 12, 10)), 3) << "the lower band's arrow";
}
