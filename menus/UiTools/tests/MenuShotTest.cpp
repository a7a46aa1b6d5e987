// A window with a menu and its submenu painted entry by entry through painter DCs, as the menu
// windows paint them, in the classic and the Office XP style: every pixel painted, nothing
// clipped, and a screenshot under $VELTRIX_SCREENSHOTS.
#include "LayoutCheck.h"
#include "MenuCaption.h"
#include "MenuLook.h"
#include <QCoreApplication>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Win32;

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
