// A 300-entry popup menu from nothing measured to its first paint, against a QMenu of the same
// 300 actions, same run:
//   MenuOpen300   every entry measured (each measure walks the whole menu, as the menu window asks
//                 once per entry) and painted through a painter DC onto an image of the menu's size;
//   QMenuOpen300  a QMenu given the same 300 captions and shortcuts, laid out and rendered (grab).
#include "BenchCompare.h"
#include "MenuCaption.h"
#include "MenuLook.h"
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace Win32;
using namespace Quarnel_UITools;

namespace {

// Both benchmarks loop to this count and take their captions from captionOf, so changing it keeps
// the two menus alike.
constexpr int kEntries = 300;

// Every 25th entry, starting with 0, is a lone dash, which makes 12 separators in 300. The rest
// carry a shortcut after a tab: entry 27 gives "&Entrada 27 do menu", then Ctrl+B, since 27 % 26
// is 1.
QString captionOf(int i) {
    return i % 25 == 0 ? QStringLiteral("-")
                       : QStringLiteral("&Entrada %1 do menu\tCtrl+%2").arg(i).arg(QChar(u'A' + i % 26));
}

struct BigMenu {
    HMENU menu = CreatePopupMenu();
    std::vector<tMenuItem> items;
    BigMenu() {
        for (int i = 0; i < kEntries; ++i) {
            tMenuItem it;
            MenuCaption::ParseCaption(it, captionOf(i));
            // The record and the native menu entry appended below share one ID, 2049 for the first
            // and 2348 for the last; measuring and drawing name an entry by it.
            it.lCommandID = it.lNativeID = 2049 + i;
            it.bEnabled = it.bVisible = true;
            it.hMenu = menu;
            AppendMenu(menu, MF_OWNERDRAW, it.lCommandID, qint32(0));
            items.push_back(it);
        }
    }
    ~BigMenu() { DestroyMenu(menu); }
    // The first callback captures this and hands out a span over items, so the list must not
    // outlive the BigMenu or be used across a change to the vector.
    MenuItemList list() { return MenuItemList{[this] { return std::span<tMenuItem>(items); }, [] { return true; }}; }
};

void BM_MenuOpen300(benchmark::State& state) {
    MenuLook look;
    BigMenu m;
    for (auto _ : state) {
        int width = 0, height = 0;
        QList<int> heights;
        for (const tMenuItem& it : m.items) {
            qint32 w, h;
            look.MeasureMenuItem(m.list(), it.lNativeID, w, h);
            width = std::max(width, w);
            heights << h;
            height += h;
        }
        // The image can be sized only once every entry is measured: the widest entry sets the
        // width and the sum of the heights sets the height, each plus one pixel.
        QImage img(width + 1, height + 1, QImage::Format_RGB32);
        QPainter p(&img);
        ScopedDC dc(p);
        int top = 0;
        for (size_t i = 0; i < m.items.size(); ++i) {
            MenuDrawRequest r;
            r.itemID = m.items[i].lNativeID;
            r.hdc = dc;
            // Rows stack without gaps. Heights of 20 and 8 would give rows from 0 to 20 and from
            // 20 to 28, and top ends equal to height.
            r.rc = RECT{0, top, width, top + heights[int(i)]};
            look.DrawMenuItem(m.list(), r);
            top += heights[int(i)];
        }
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_QMenuOpen300(benchmark::State& state) {
    QList<QAction*> actions;
    // Owns the actions, because QMenu::addActions takes no ownership; they therefore outlast each
    // menu built in the loop.
    QObject owner;
    for (int i = 0; i < kEntries; ++i) {
        const QString c = captionOf(i);
        auto* a = new QAction(&owner);
        if (c == QLatin1String("-")) a->setSeparator(true);
        else {
            a->setText(c.section(QLatin1Char('\t'), 0, 0));
            a->setShortcut(QKeySequence(c.section(QLatin1Char('\t'), 1)));
        }
        actions << a;
    }
    for (auto _ : state) {
        // A new menu each iteration, so that no layout is carried over from the previous one.
        QMenu menu;
        menu.addActions(actions);
        const QPixmap shot = menu.grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
}

} // namespace

BENCHMARK(BM_MenuOpen300)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_QMenuOpen300)->Apply([](auto* b) { BenchCompare::compared(b); });

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the default must be set
    // before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchCompare::initialize(&argc, argv);
    // The names must match the registered functions.
    BenchCompare::Reporter reporter({{"BM_MenuOpen300", "BM_QMenuOpen300", 5.0, "300-entry menu to first paint"}},
                                    "a QMenu of the same 300 captions and shortcuts, laid out and grabbed");
    const int rc = BenchCompare::runAll(reporter);
    return rc;
}
