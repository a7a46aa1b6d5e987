#include "TestSupport.h"
#include <QProcess>
#include <QProcessEnvironment>

namespace TestSupport {
QString dataDir() { return qEnvironmentVariable("VELTRIX_TEST_DATA", "tests/data"); }
QString sourceDir() { return qEnvironmentVariable("VELTRIX_SOURCE_DIR", "."); }
QString python() { return QStringLiteral("/usr/bin/python3"); }
QString runProgram(const QString& program, const QStringList& args, int* exitCode) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        if (exitCode) *exitCode = -1;
        return {};
    }
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace TestSupport
