// The subclassing service and the drawing stand-in against their bare counterparts, same run:
//   Message*  SendMessage of one message to a window with three attached ISubclass objects (the
//             earliest preprocessing), against a window with one bare chain entry whose callback
//             calls the previous procedure and answers;
//   Fill*     100 FillRect calls of 40 x 20 with a solid brush in a memory DC, against
//             QPainter::fillRect on an open painter on the same kind of image;
//   Blit*     100 BitBlt SRCCOPY of 40 x 20 from one memory DC to another, against
//             QPainter::drawImage of the same source rectangle with the Source composition mode.
#include "BenchCompare.h"
#include "GSubclass.h"
#include "Gdi.h"
#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

using namespace Win32;
using namespace Quarnel_UITools;

namespace {

class Counter : public ISubclass {
public:
    explicit Counter(EMsgResponse r) : m_r(r) {}
    EMsgResponse MsgResponse() override { return m_r; }
    qint32 WindowProc(qint32, qint32, qint32 wParam, qint32) override { return ++calls + wParam; }
    qint32 calls = 0;

private:
    EMsgResponse m_r;
};

void BM_MessageThroughThreeObjects(benchmark::State& state) {
    QWidget w;
    const HWND h = HandleOf(&w);
    Counter a(emrPreprocess), b(emrConsume), c(emrConsume);
    for (Counter* o : {&a, &b, &c}) GSubclass::AttachMessage(*o, h, 0x0400);
    for (auto _ : state) benchmark::DoNotOptimize(SendMessage(h, 0x0400, 1, 0));
}

void BM_MessageBareChainEntry(benchmark::State& state) {
    QWidget w;
    const HWND h = HandleOf(&w);
    SubclassId id = 0;
    qint32 calls = 0;
    id = SetWindowSubclass(h, [&](bool, bool& handled, LRESULT& r, HWND& hw, UINT& m, WPARAM& wp, LPARAM& lp) {
        handled = true;
        r = CallPreviousProc(id, hw, m, wp, lp) + ++calls + wp;
    });
    AddSubclassMessage(id, 0x0400, MSG_BEFORE);
    for (auto _ : state) benchmark::DoNotOptimize(SendMessage(h, 0x0400, 1, 0));
}

constexpr int kW = 400, kH = 300;

void BM_FillThroughDC(benchmark::State& state) {
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP bmp = CreateCompatibleBitmap(dc, kW, kH);
    const HGDIOBJ old = SelectObject(dc, bmp);
    const HBRUSH brush = CreateSolidBrush(0x336699);
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) FillRect(dc, {i * 3, i * 2, i * 3 + 40, i * 2 + 20}, brush);
    SelectObject(dc, old);
    DeleteObject(brush);
    DeleteObject(bmp);
    DeleteDC(dc);
}

void BM_FillBarePainter(benchmark::State& state) {
    QImage img(kW, kH, QImage::Format_RGB32);
    QPainter p(&img);
    const QColor c(0x99, 0x66, 0x33);
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) p.fillRect(QRect(i * 3, i * 2, 40, 20), c);
}

void BM_BlitThroughDC(benchmark::State& state) {
    const HDC src = CreateCompatibleDC(0), dst = CreateCompatibleDC(0);
    const HBITMAP sb = CreateCompatibleBitmap(src, kW, kH), db = CreateCompatibleBitmap(dst, kW, kH);
    const HGDIOBJ os = SelectObject(src, sb), od = SelectObject(dst, db);
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) BitBlt(dst, i * 3, i * 2, 40, 20, src, i, i, SRCCOPY);
    SelectObject(src, os);
    SelectObject(dst, od);
    DeleteObject(sb);
    DeleteObject(db);
    DeleteDC(src);
    DeleteDC(dst);
}

void BM_BlitBarePainter(benchmark::State& state) {
    QImage src(kW, kH, QImage::Format_RGB32), dst(kW, kH, QImage::Format_RGB32);
    src.fill(Qt::red);
    QPainter p(&dst);
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(i * 3, i * 2), src, QRect(i, i, 40, 20));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
}

} // namespace

BENCHMARK(BM_MessageThroughThreeObjects)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_MessageBareChainEntry)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_FillThroughDC)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_FillBarePainter)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_BlitThroughDC)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_BlitBarePainter)->Apply([](auto* b) { BenchCompare::compared(b); });

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchCompare::initialize(&argc, argv);
    BenchCompare::Reporter reporter(
        {{"BM_MessageThroughThreeObjects", "BM_MessageBareChainEntry", 12.0, "message through 3 attached objects"},
         {"BM_FillThroughDC", "BM_FillBarePainter", 2.0, "FillRect 100 x (40 x 20)"},
         {"BM_BlitThroughDC", "BM_BlitBarePainter", 2.0, "BitBlt SRCCOPY 100 x (40 x 20)"}},
        "messages: one chain entry calling the previous procedure; drawing: QPainter on an open painter, "
        "the same image size and rectangles");
    const int rc = BenchCompare::runAll(reporter);
    return rc;
}
