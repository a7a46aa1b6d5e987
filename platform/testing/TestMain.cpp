/*
 * Runs the googletest tests under a QCoreApplication and the Portuguese locale profile; child
 * tests must be registered before RUN_ALL_TESTS.
 */
#include "TestSupport.h"
#include "Locale.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("VeltrixTests");
    VBA::Locale::set(VBA::LocaleProfile::portuguese());
    ::testing::InitGoogleTest(&argc, argv);
    TestSupport::registerChildTests();
    return RUN_ALL_TESTS();
}
