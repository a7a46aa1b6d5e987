// Preloaded (LD_PRELOAD) into a program that shows a window: when the first top-level window has
// painted its first frame (the paint event has been handled and the frame flushed), writes
// "first-paint" to the file descriptor named by VELTRIX_PROBE_FD and ends the process at once.
// The same probe goes into both programs a benchmark compares, so both are measured alike.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <unistd.h>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Paint) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->isWindow()) {
                m_done = true;
                // Queued: runs once the paint pass that holds this event (children and flush
                // included) is over.
                QMetaObject::invokeMethod(this, &FirstPaint::report, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void report() {
        const int fd = std::atoi(qgetenv("VELTRIX_PROBE_FD").constData());
        static const char line[] = "first-paint\n";
        if (fd > 0) (void)!write(fd, line, sizeof line - 1);
        _exit(0);
    }
    bool m_done = false;
};

void install() {
    if (qEnvironmentVariableIsEmpty("VELTRIX_PROBE_FD")) return;
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
