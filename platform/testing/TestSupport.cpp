#include "TestSupport.h"
#include <QProcess>
#include <QProcessEnvironment>

namespace TestSupport {
// Given by each test program (cmake/Veltrix.cmake writes them), so it runs from any folder.
extern const char* const builtDataDir;
extern const char* const builtSourceDir;

QString dataDir() { return qEnvironmentVariable("VELTRIX_TEST_DATA", QString::fromUtf8(builtDataDir)); }
QString sourceDir() { return qEnvironmentVariable("VELTRIX_SOURCE_DIR", QString::fromUtf8(builtSourceDir)); }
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
