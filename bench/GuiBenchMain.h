#pragma once
// The main of a benchmark that drives windows: an offscreen application, the Portuguese locale,
// the scripted services (no window can block), then `setUp` and every benchmark.
#include "Locale.h"
#include "ScriptedServices.h"
#include <QApplication>
#include <benchmark/benchmark.h>

namespace GuiBench {

template <class SetUp> int run(int argc, char** argv, SetUp setUp) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VBA::Locale::set(VBA::LocaleProfile::portuguese());
    Ui::ScriptedServices services;
    setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace GuiBench
