#pragma once
// Reading back what the cups-pdf queues of the CUPS test server (cups.sh) wrote: each job is a
// PDF named after its title in the queue's own folder.
#include "TestSupport.h"
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

namespace CupsPeer {

inline bool available() {
    return !qEnvironmentVariableIsEmpty("CUPS_SERVER") && !qEnvironmentVariableIsEmpty("VELTRIX_CUPSPDF_OUT");
}

inline QDir queueFolder(const QString& queue) {
    return QDir(qEnvironmentVariable("VELTRIX_CUPSPDF_OUT") + QLatin1Char('/') + queue);
}

// The whole PDF written on `queue` for a job whose title starts with `title`, leaving out the
// files named in `before`; "" when none is there within a minute. cups-pdf writes the file in
// place, so it counts once pdfinfo reads its pages.
inline QString waitForJob(const QString& queue, const QString& title, const QStringList& before = {}) {
    const QDir dir = queueFolder(queue);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        for (const QString& f : dir.entryList({title + QStringLiteral("*.pdf")}, QDir::Files)) {
            if (before.contains(f)) continue;
            const QString path = dir.filePath(f);
            if (TestSupport::runProgram(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("Pages:"))) return path;
        }
        QThread::msleep(200);
    }
    return {};
}

} // namespace CupsPeer
