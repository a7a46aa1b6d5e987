#pragma once
// For targets whose code measures texts or builds fonts: one offscreen GUI application, never
// destroyed, so its font caches stay reachable and are no leak at exit.
#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

// fontconfig keeps a few blocks of its configuration unreachable for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
