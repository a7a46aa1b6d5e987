// Preloaded into cliMorvela by the start-up tests: notes where the font configuration is first
// read (FcInit) and, at the window's first frame, writes to the file VELTRIX_FONT_PROBE_OUT
//   "principal=<0|1> afastada=<0|1> pronta=<0|1>"
// principal: read on the main thread; afastada: the reading thread may not run on every processor
// the main thread may; pronta: the reading was over before the first event reached a widget.
// Then ends the program.
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

namespace {

std::atomic<int> principal{-1}, afastada{-1};
std::atomic<bool> lida{false};
int pronta = -1;

class PrimeiroQuadro : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (pronta < 0 && o->isWidgetType()) pronta = lida ? 1 : 0;
        if (!m_feito && e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
            m_feito = true;
            QMetaObject::invokeMethod(this, [] {
                if (FILE* f = std::fopen(qgetenv("VELTRIX_FONT_PROBE_OUT").constData(), "w")) {
                    std::fprintf(f, "principal=%d afastada=%d pronta=%d\n", principal.load(), afastada.load(), pronta);
                    std::fclose(f);
                }
                _exit(0);
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_feito = false;
};

void instalar() { QCoreApplication::instance()->installEventFilter(new PrimeiroQuadro); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(instalar)

extern "C" int FcInit() {
    static std::atomic<bool> primeira{true};
    if (primeira.exchange(false)) {
        principal = gettid() == getpid() ? 1 : 0;
        cpu_set_t daLinha, doPrograma;
        afastada = sched_getaffinity(0, sizeof daLinha, &daLinha) == 0 &&
                           sched_getaffinity(getpid(), sizeof doPrograma, &doPrograma) == 0 &&
                           CPU_COUNT(&daLinha) < CPU_COUNT(&doPrograma)
                       ? 1
                       : 0;
    }
    static const auto real = reinterpret_cast<int (*)()>(dlsym(RTLD_NEXT, "FcInit"));
    const int r = real();
    lida = true;
    return r;
}
