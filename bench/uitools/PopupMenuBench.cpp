// The popup menu's list and stored-menu file against their bare counterparts, same run:
//   Restore32766  reading a stored file of 32,766 items and restoring its snapshot, against the
//             reader alone on the same file (RestoreFromFile without Restore): rebuilding a menu
//             costs a few times what reading it does, whatever its size;
//   Restore*  RestoreFromFile of a file of 10 snapshots x 500 items (from memory), against a
//             bare loop that reads the same bytes into the same records (lengths, integers,
//             Windows-1252 texts) with no checks;
//   Build*    a 1,000-item menu (ten top-level items with 99 children each), and a 32,766-item
//             one (512 with 63 children), through AddItem, against the bare AppendMenu calls that
//             give the same native menus. AddItem looks entries and IDs up by hash, so the ratio
//             stays the same whatever the size of the menu.
#include "BenchCompare.h"
#include "Text1252.h"
#include "cPopupMenu.h"
#include <QApplication>
#include <QBuffer>
#include <QtEndian>
#include <benchmark/benchmark.h>

using namespace Quarnel_UITools;

namespace {

QByteArray storedFile() {
    static const QByteArray bytes = [] {
        cPopupMenu m;
        for (int s = 0; s < 10; ++s) {
            m.Clear();
            for (int i = 0; i < 500; ++i) {
                const int parent = (i % 50 == 0 || i < 1) ? 0 : (i / 50) * 50 + 1;
                m.AddItem(QStringLiteral("Item &%1\tCtrl+F%2").arg(i).arg(i % 12 + 1), QStringLiteral("help"), i,
                          parent > i ? 0 : parent);
            }
            m.Store(QStringLiteral("snapshot %1").arg(s));
        }
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        m.StoreToFile(&out);
        return out.data();
    }();
    return bytes;
}

void BM_RestoreFromFile(benchmark::State& state) {
    const QByteArray bytes = storedFile();
    for (auto _ : state) {
        cPopupMenu m;
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(m.RestoreFromFile(&in));
    }
}

// The same bytes read bare into the same records. Kept apart from the library's reader on
// purpose: the baseline is the unchecked decode (no bounds, limits or short-read checks), so the
// ratio shows what those checks and the stream reads cost.
struct BareReader {
    const char* p;
    qint16 i16() { const qint16 v = qFromLittleEndian<qint16>(p); p += 2; return v; }
    qint32 i32() { const qint32 v = qFromLittleEndian<qint32>(p); p += 4; return v; }
    QString text(int n) { const QString s = VBA::Cp1252::decode(QByteArray::fromRawData(p, n)); p += n; return s; }
    QString text16() { return text(quint16(i16())); }
    void text(QString& s) { s = text16(); }
    void i16(qint16& n) { n = i16(); }
    void i32(qint32& n) { n = i32(); }
    void flag(bool& b) { b = i16() != 0; }
};

void BM_RestoreBareDecode(benchmark::State& state) {
    const QByteArray bytes = storedFile();
    for (auto _ : state) {
        BareReader r{bytes.constData() + 11};
        const qint32 snapshots = r.i32();
        QList<QPair<QString, QList<tMenuItem>>> all;
        for (qint32 s = 0; s < snapshots; ++s) {
            r.p += 10;
            r.p += r.i32();
            const QString key = r.text(r.i32());
            const qint32 n = r.i32();
            QList<tMenuItem> items;
            for (qint32 i = 0; i < n; ++i) {
                tMenuItem it;
                forEachStoredField(it, r);
                items.append(std::move(it));
            }
            all.append({key, std::move(items)});
        }
        benchmark::DoNotOptimize(all);
    }
}

void BM_Build1000Items(benchmark::State& state) {
    for (auto _ : state) {
        cPopupMenu m;
        for (int top = 0; top < 10; ++top) {
            const qint32 parent = m.AddItem(QStringLiteral("Menu %1").arg(top));
            for (int i = 0; i < 99; ++i) m.AddItem(QStringLiteral("Item %1").arg(i), {}, i, parent);
        }
        benchmark::DoNotOptimize(m.Count());
    }
}

// 32,766 items through AddItem: 512 top-level items of 63 children each.
void BM_Build32766Items(benchmark::State& state) {
    for (auto _ : state) {
        cPopupMenu m;
        for (int top = 0; top < 512; ++top) {
            const qint32 parent = m.AddItem(QStringLiteral("Menu %1").arg(top));
            for (int i = 0; i < 63 && m.Count() < 32766; ++i) m.AddItem(QStringLiteral("Item %1").arg(i), {}, i, parent);
        }
        benchmark::DoNotOptimize(m.Count());
    }
}

// The bare AppendMenu calls that give the same native menus.
void BM_Build32766BareAppendMenu(benchmark::State& state) {
    using namespace Win32;
    for (auto _ : state) {
        const HMENU root = CreatePopupMenu();
        qint32 id = 2049, count = 0;
        for (int top = 0; top < 512; ++top) {
            const HMENU sub = CreatePopupMenu();
            AppendMenu(root, MF_OWNERDRAW | MF_POPUP, sub, qint32(0));
            ++count;
            for (int i = 0; i < 63 && count < 32766; ++i, ++count) AppendMenu(sub, MF_OWNERDRAW, ++id, qint32(i));
        }
        benchmark::DoNotOptimize(GetMenuItemCount(root));
        DestroyMenu(root);
    }
}

void BM_BuildBareAppendMenu(benchmark::State& state) {
    using namespace Win32;
    for (auto _ : state) {
        const HMENU root = CreatePopupMenu();
        qint32 id = 2049;
        for (int top = 0; top < 10; ++top) {
            const HMENU sub = CreatePopupMenu();
            AppendMenu(root, MF_OWNERDRAW | MF_POPUP, sub, qint32(0));
            for (int i = 0; i < 99; ++i) AppendMenu(sub, MF_OWNERDRAW, ++id, qint32(i));
        }
        benchmark::DoNotOptimize(GetMenuItemCount(root));
        DestroyMenu(root);
    }
}

// A stored file of one snapshot of 32,766 items (the most a block holds): 512 top-level menus of
// 63 children each, every 8th child a submenu of the next 7; separators, headers, shortcuts and
// every 5th item infrequently used.
QByteArray largeFile() {
    static const QByteArray bytes = [] {
        cPopupMenu m;
        qint32 top = 0, sub = 0;
        for (int i = 0; i < 32766; ++i) {
            const int k = i % 64;
            qint32 parent = k == 0 ? 0 : (k % 8 == 1 || k == 63 ? top : sub);
            QString caption = QStringLiteral("Item &%1\tCtrl+F%2").arg(i).arg(i % 12 + 1);
            if (k % 16 == 7) caption = QStringLiteral("-");
            else if (k == 2) caption = QStringLiteral("-Group %1").arg(i);
            const qint32 index = m.AddItem(caption, QStringLiteral("help"), i, parent);
            if (k == 0) top = index;
            if (k % 8 == 1) sub = index;
            if (i % 5 == 3) m.setItemInfrequentlyUsed(index, true);
        }
        m.Store(QStringLiteral("large"));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        m.StoreToFile(&out);
        return out.data();
    }();
    return bytes;
}

void readLarge(cPopupMenu& m) {
    QBuffer in;
    in.setData(largeFile());
    in.open(QIODevice::ReadOnly);
    m.RestoreFromFile(&in);
}

// The file read and the snapshot restored into a menu that hides infrequently used items.
void BM_Restore32766Items(benchmark::State& state) {
    largeFile();
    for (auto _ : state) {
        cPopupMenu m;
        m.setHideInfrequentlyUsed(true);
        readLarge(m);
        m.Restore(QStringLiteral("large"));
        benchmark::DoNotOptimize(m.Count());
    }
}

// The reader alone: the same file read into its snapshot, nothing restored.
void BM_Read32766Items(benchmark::State& state) {
    largeFile();
    for (auto _ : state) {
        cPopupMenu m;
        m.setHideInfrequentlyUsed(true);
        readLarge(m);
        benchmark::DoNotOptimize(m.Count());
    }
}

} // namespace

BENCHMARK(BM_Restore32766Items)->Apply([](auto* b) { BenchCompare::compared(b, 3); });
BENCHMARK(BM_Read32766Items)->Apply([](auto* b) { BenchCompare::compared(b, 3); });
BENCHMARK(BM_Build32766Items)->Apply([](auto* b) { BenchCompare::compared(b, 3); });
BENCHMARK(BM_Build32766BareAppendMenu)->Apply([](auto* b) { BenchCompare::compared(b, 3); });
BENCHMARK(BM_RestoreFromFile)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_RestoreBareDecode)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_Build1000Items)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_BuildBareAppendMenu)->Apply([](auto* b) { BenchCompare::compared(b); });

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchCompare::initialize(&argc, argv);
    BenchCompare::Reporter reporter(
        {{"BM_RestoreFromFile", "BM_RestoreBareDecode", 3.0, "RestoreFromFile 10 x 500 items"},
         {"BM_Build1000Items", "BM_BuildBareAppendMenu", 60.0, "AddItem x 1000 (10 submenus)"},
         {"BM_Restore32766Items", "BM_Read32766Items", 8.0, "Restore of 32,766 items"},
         {"BM_Build32766Items", "BM_Build32766BareAppendMenu", 40.0, "AddItem x 32,766 (512 submenus)"}},
        "file: the same bytes read into the same records without checks; menu: the bare AppendMenu calls; "
        "Restore: the same file read by RestoreFromFile alone");
    const int rc = BenchCompare::runAll(reporter);
    return rc;
}
