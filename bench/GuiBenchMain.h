#pragma once
// The main of a benchmark that drives windows: an offscreen application, the Portuguese locale,
// the scripted services (no window can block), then `setUp` and every benchmark, reported with
// their pairs and goals; the program's exit code says whether every goal was met.
#include "BenchCompare.h"
#include "Locale.h"
#include "ScriptedServices.h"
#include <QApplication>
#include <benchmark/benchmark.h>

namespace GuiBench {

template <class SetUp>
int run(int argc, char** argv, SetUp setUp, std::vector<BenchCompare::Pair> pairs, std::string bareNote) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VBA::Locale::set(VBA::LocaleProfile::portuguese());
    Ui::ScriptedServices services;
    setUp();
    BenchCompare::initialize(&argc, argv);
    BenchCompare::Reporter reporter(std::move(pairs), std::move(bareNote));
    return BenchCompare::runAll(reporter);
}

} // namespace GuiBench
