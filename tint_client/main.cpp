// cliMorvela: the tint formula client.
#include "Form1.h"
#include "Translations.h"
#include <QApplication>
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

// Runs `trabalho` on a thread kept off the processor the caller is on: the kernel often puts a
// new thread on its creator's processor, where the two then take turns instead of running at
// the same time.
template <typename F>
std::jthread aoLado(F trabalho) {
    cpu_set_t outros;
    CPU_ZERO(&outros);
    const int aqui = sched_getcpu();
    const bool afastar = sched_getaffinity(0, sizeof outros, &outros) == 0 && aqui >= 0 && CPU_ISSET(aqui, &outros) &&
                         CPU_COUNT(&outros) > 1;
    if (afastar) CPU_CLR(aqui, &outros);
    return std::jthread([=] {
        if (afastar) pthread_setaffinity_np(pthread_self(), sizeof outros, &outros);
        trabalho();
    });
}

} // namespace

int main(int argc, char** argv) {
    cliMorvela::EscolhasDeArranque();
    // The window's first text waits for the system's font configuration (its files read and
    // parsed): it is read beside the application's set-up (plugins, the display's connection),
    // and waited for before the window is built, as a second reader meanwhile would parse it all again.
    std::jthread configuracaoDasFontes = aoLado([] { FcInit(); });
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cliMorvela"));
    Ui::installQtTranslations();
    configuracaoDasFontes.join();
    cliMorvela::Form1 janela;
    QObject::connect(&janela, &cliMorvela::Form1::Terminar, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&janela, &cliMorvela::Form1::ArranqueFalhou, &app, [] { QCoreApplication::exit(1); },
                     Qt::QueuedConnection);
    janela.Arrancar();
    return app.exec();
}
