#include "TestSupport.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

bool inChildProcesses(int count, const std::function<bool(int)>& work)
{
    std::vector<pid_t> children;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            ok = false;
            break;
        }
        if (pid == 0) {
            bool done = false;
            try {
                done = work(i);
            } catch (...) {
            }
            ::_exit(done ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}
} // namespace TestSupport
