#include "TestSupport.h"
#include "Locale.h"
#include "ScriptedServices.h"
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("VeltrixTests");
    VBA::Locale::set(VBA::LocaleProfile::portuguese());
    // Every test program runs with the scripted doubles: no modal window can ever block.
    Ui::ScriptedServices services;
    ::testing::InitGoogleTest(&argc, argv);
    TestSupport::registerChildTests();
    return RUN_ALL_TESTS();
}
