/*
 * Locates test data and runs other programs, among them further copies of the test program itself.
 * Static ChildTest objects fill a list before main starts. runSelves starts each copy with an
 * environment variable naming one child test, and registerChildTests in that copy finds the name
 * in the list and registers the test with googletest. The exit codes then travel back to the test
 * that called runSelves.
 */
#include "TestSupport.h"
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <memory>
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
    // False after 120 seconds and also when the program could not start; both give -1 and no
    // output. A program that ends with a nonzero code still has its output returned, so callers
    // need exitCode to tell.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        if (exitCode) *exitCode = -1;
        return {};
    }
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

namespace {
// The variable that tells a child which child test it was started for.
const char* const childTestVariable = "VELTRIX_CHILD_TEST";

struct ChildEntry {
    const char* suite;
    const char* name;
    void (*body)();
};
// A static inside the function exists from its first use, so ChildTest objects in other source
// files can register whatever the order of static initialization.
std::vector<ChildEntry>& childEntries() {
    static std::vector<ChildEntry> entries;
    return entries;
}

class ChildTestCase : public ::testing::Test {
public:
    explicit ChildTestCase(void (*body)()) : body_(body) {}
    void TestBody() override { body_(); }

private:
    void (*body_)();
};
} // namespace

ChildTest::ChildTest(const char* suite, const char* name, void (*body)()) {
    childEntries().push_back({suite, name, body});
}

void registerChildTests() {
    const QString wanted = qEnvironmentVariable(childTestVariable);
    if (wanted.isEmpty()) return;
    for (const ChildEntry& e : childEntries()) {
        // The variable holds the same "Suite.Name" text that runSelves passes as the googletest
        // filter.
        if (wanted != QLatin1String(e.suite) + QLatin1Char('.') + QLatin1String(e.name)) continue;
        void (*body)() = e.body;
        ::testing::RegisterTest(e.suite, e.name, nullptr, nullptr, __FILE__, __LINE__,
                                [body]() -> ::testing::Test* { return new ChildTestCase(body); });
    }
}

QList<int> runSelves(const QString& test, const QList<QStringList>& envs) {
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QStringList& settings : envs) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A child does its share once, however the parent was asked to repeat.
        env.remove(QStringLiteral("GTEST_REPEAT"));
        env.insert(QString::fromLatin1(childTestVariable), test);
        // Only the first "=" separates: "A=b=c" sets A to "b=c". Settings go in last, so they
        // override inherited values.
        for (const QString& s : settings) env.insert(s.section(QLatin1Char('='), 0, 0), s.section(QLatin1Char('='), 1));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Not the parent's current folder, which a test may have left removed.
        p->setWorkingDirectory(QCoreApplication::applicationDirPath());
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_color=no")});
        children.push_back(std::move(p));
    }
    QList<int> codes;
    // All children are already running here, so waiting in turn keeps them parallel and the codes
    // in the order of envs.
    for (auto& p : children) {
        if (!p->waitForFinished(120000)) {
            p->kill();
            p->waitForFinished();
            codes << -1;
            continue;
        }
        const QByteArray out = p->readAllStandardOutput();
        const int code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        // A child's standard output is shown only when it failed; its error output was forwarded
        // all along.
        if (code != 0) fprintf(stderr, "%s\n", out.constData());
        codes << code;
    }
    return codes;
}
} // namespace TestSupport
