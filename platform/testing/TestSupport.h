#pragma once
// Small helpers shared by the test programs.
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "VbError.h"

namespace TestSupport {
// Folder of the current test program's fixtures (tests/data of its deliverable).
QString dataDir();
// Root of the source tree.
QString sourceDir();
// Runs a program with arguments and gives its standard output (empty on failure).
QString runProgram(const QString& program, const QStringList& args, int* exitCode = nullptr);
// /usr/bin/python3 (the Debian one, with the packages the tests use).
QString python();
// Runs this test program again once per entry of `envs`, all at the same time, each with only
// `test` selected and its "NAME=value" settings added; waits for all and gives their exit codes
// (-1 for one that crashed or did not end). For tests of several processes on one file.
QList<int> runSelves(const QString& test, const QList<QStringList>& envs);

// A test that only the children of runSelves run: `VELTRIX_CHILD_TEST(Suite, Name) { ... }`
// declares it; the test mains register it (registerChildTests) only in a child started for it,
// so an ordinary run neither lists nor skips it.
struct ChildTest {
    ChildTest(const char* suite, const char* name, void (*body)());
};
void registerChildTests();
#define VELTRIX_CHILD_TEST(Suite, Name)                                                              \
    static void Suite##_##Name##_child();                                                          \
    static const TestSupport::ChildTest Suite##_##Name##_registration(#Suite, #Name,                \
                                                                      &Suite##_##Name##_child);    \
    static void Suite##_##Name##_child()

// The number, source and description of the error `f` raises (all empty when none).
struct Raised {
    long number = 0;
    QString source, description;
};
template <class F> Raised raised(F&& f) {
    try {
        f();
    } catch (const VBA::Error& e) {
        return {e.Number(), e.Source(), e.Description()};
    }
    return {};
}
} // namespace TestSupport

// Asserts that `stmt` raises a VBA::Error with the given number.
#define EXPECT_VB_ERROR(stmt, number)                                                   \
    do {                                                                                \
        try { stmt; ADD_FAILURE() << "expected error " << (number) << ", none raised";  \
        } catch (const VBA::Error& e__) { EXPECT_EQ(e__.Number(), long(number)) << e__.what(); } \
    } while (0)
