// cliMorvela's start-up and its first formula, same run:
//   FirstPaintMorvela  process start to the first painted frame of cliMorvela's main window on
//                      its sample database, a fresh process each time;
//   FirstPaintBareQt   the bare side: process start to the first painted frame of a bare Qt
//                      program showing one empty QWidget of the same size (BareWindow);
//                      both programs carry the same preloaded probe (FirstPaintProbe), which
//                      reports the first frame and ends the process; goal: ours at most 30 ms
//                      behind the bare window (medians); no session bus (as under Xvfb alone:
//                      Qt's accessibility tries to start one);
//   FirstPaintDesktop  the same pair in a desktop's session: a session bus and the accessibility
//   (Morvela/BareQt)   bus launcher (at-spi, started at login as a Debian desktop does, which
//                      publishes its bus on the display), both started for the run, stopped after;
//   FormulaCold        the first "Obter Formula" click of a fresh process (the window loaded,
//                      shown and idle (its idle set-up done) for a moment, then "Cálculo", origin "RAL", colour "3000",
//                      a quantity of 2 as a clerk picks them, the pointer resting on "Obter
//                      Formula"), timed over the click;
//   FormulaWarm        the same click in a window that has shown that formula before, clicked
//                      again and again (the bare side: the same code with everything warm, the
//                      processor's caches too, which a click after a pause never has); goal:
//                      cold under 1 ms.
// The window runs on the platform QT_QPA_PLATFORM names (offscreen when unset; xcb under Xvfb).
#include "BenchCompare.h"
#include "Form1.h"
#include "ScriptedServices.h"
#include "Twips.h"
#include "vex_input.h"
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The session bus the children are given; empty: none.
std::string g_sessao;

constexpr int kLargura = Ui::twipsToPx(12585), kAltura = Ui::twipsToPx(7740);

// Starts `argv` (with the probe preloaded when `sonda`), and gives the milliseconds from the
// start to the child's first line on the probe's pipe (negative when it wrote none), then waits
// for it to end. `line` receives what it wrote.
double spawnUntilLine(std::vector<std::string> argv, bool sonda, std::string* line = nullptr) {
    int fd[2];
    if (pipe2(fd, O_CLOEXEC) != 0) return -1;
    const int childFd = dup(fd[1]);   // without close-on-exec: the child writes here
    close(fd[1]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "VELTRIX_PROBE_FD=", 17) != 0 &&
            std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0)
            env.emplace_back(*e);
    if (!g_sessao.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + g_sessao);
    env.push_back("VELTRIX_PROBE_FD=" + std::to_string(childFd));
    if (sonda) env.push_back(std::string("LD_PRELOAD=") + VELTRIX_PROBE);
    if (!std::getenv("QT_QPA_PLATFORM")) env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(s.data());
    e.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    close(childFd);
    if (rc != 0) {
        close(fd[0]);
        return -1;
    }
    std::string got;
    char buf[256];
    for (;;) {
        const ssize_t n = read(fd[0], buf, sizeof buf);
        if (n > 0) {
            got.append(buf, size_t(n));
            if (got.find('\n') != std::string::npos) break;
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (line) *line = got;
    return got.find('\n') == std::string::npos ? -1 : ms;
}

void primeiraPintura(benchmark::State& state, std::vector<std::string> argv, const char* erro) {
    for (auto _ : state) {
        const double ms = spawnUntilLine(argv, true);
        if (ms < 0) {
            state.SkipWithError(erro);
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}

const std::vector<std::string> kMorvela{VELTRIX_MORVELA};
const std::vector<std::string> kBare{VELTRIX_BARE_WINDOW, std::to_string(kLargura), std::to_string(kAltura)};

// Without a session bus.
void BM_FirstPaintMorvela(benchmark::State& state) {
    g_sessao.clear();
    primeiraPintura(state, kMorvela, "cliMorvela did not paint its window");
}

void BM_FirstPaintBareQt(benchmark::State& state) {
    g_sessao.clear();
    primeiraPintura(state, kBare, "the bare window did not paint");
}

// A desktop's session: a session bus with the accessibility bus launcher on it, for the run.
struct SessaoDesktop {
    pid_t barramento = -1, acessibilidade = -1;
    std::string endereco, erro;

    SessaoDesktop() {
        // The bus forks itself and writes its address and process on the pipe.
        int fd[2];
        if (pipe2(fd, O_CLOEXEC) != 0) {
            erro = "no pipe for the session bus";
            return;
        }
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_adddup2(&a, fd[1], 1);
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"), const_cast<char*>("--fork"),
                        const_cast<char*>("--print-address=1"), const_cast<char*>("--print-pid=1"), nullptr};
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &a, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&a);
        close(fd[1]);
        std::string out;
        char buf[256];
        for (ssize_t n; rc == 0 && (n = read(fd[0], buf, sizeof buf)) != 0;)
            if (n > 0) out.append(buf, size_t(n));
            else if (errno != EINTR) break;
        close(fd[0]);
        if (rc == 0) waitpid(pid, nullptr, 0);
        const auto nl = out.find('\n');
        if (nl == std::string::npos) {
            erro = "dbus-daemon did not start";
            return;
        }
        endereco = out.substr(0, nl);
        barramento = pid_t(std::atoi(out.c_str() + nl + 1));
        // The accessibility bus launcher, as a desktop session starts it.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0) env.emplace_back(*e);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + endereco);
        std::vector<char*> e;
        for (auto& s : env) e.push_back(s.data());
        e.push_back(nullptr);
        char* largar[] = {const_cast<char*>(VELTRIX_ATSPI_LAUNCHER), const_cast<char*>("--launch-immediately"), nullptr};
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_addopen(&a, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&a, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&acessibilidade, largar[0], &a, nullptr, largar, e.data()) != 0) acessibilidade = -1;
        posix_spawn_file_actions_destroy(&a);
        if (acessibilidade < 0) {
            erro = "the accessibility bus launcher did not start";
            return;
        }
        // Ready once it answers with its bus's address (its bus started and published).
        QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(endereco), QStringLiteral("veltrix-bench"));
        QElapsedTimer espera;
        espera.start();
        for (;;) {
            const QDBusMessage r = c.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
            if (r.type() == QDBusMessage::ReplyMessage) break;
            if (espera.hasExpired(10000)) {
                erro = "the accessibility bus did not answer";
                break;
            }
            usleep(20000);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("veltrix-bench"));
    }
    ~SessaoDesktop() {
        // The launcher takes its bus and its publication on the display with it.
        if (acessibilidade > 0) {
            kill(acessibilidade, SIGTERM);
            waitpid(acessibilidade, nullptr, 0);
        }
        if (barramento > 0) kill(barramento, SIGTERM);
    }
};

SessaoDesktop* g_desktop = nullptr;

// The pair in the desktop session; skipped, with the reason, where the session could not start.
void primeiraPinturaDesktop(benchmark::State& state, const std::vector<std::string>& argv, const char* erro) {
    if (!g_desktop->erro.empty()) {
        state.SkipWithError(g_desktop->erro.c_str());
        return;
    }
    g_sessao = g_desktop->endereco;
    primeiraPintura(state, argv, erro);
    g_sessao.clear();
}

void BM_FirstPaintDesktopMorvela(benchmark::State& state) {
    primeiraPinturaDesktop(state, kMorvela, "cliMorvela did not paint its window");
}

void BM_FirstPaintDesktopBareQt(benchmark::State& state) {
    primeiraPinturaDesktop(state, kBare, "the bare window did not paint");
}

// ---- the formula

// Runs the event loop for `ms` milliseconds.
void esperar(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window on the sample database, loaded, shown and given a moment, the formula panel open
// and the choices made as a clerk makes them; `obter` is "Obter Formula".
struct Balcao {
    std::unique_ptr<cliMorvela::Form1> janela;
    QPushButton* obter = nullptr;

    bool abrir() {
        janela = std::make_unique<cliMorvela::Form1>(QCoreApplication::applicationDirPath());
        if (!janela->Form_Load()) return false;
        janela->show();
        // A clerk's first click comes once the window is up and idle: its idle set-up done.
        QElapsedTimer espera;
        espera.start();
        while (!janela->FormulaPreparada()) {
            if (espera.hasExpired(20000)) return false;
            esperar(10);
        }
        esperar(300);
        janela->findChild<QPushButton*>(QStringLiteral("btCalculo"))->click();
        auto escolher = [this](const char* nome, const QString& inicio) {
            auto* c = janela->findChild<QComboBox*>(QLatin1String(nome));
            for (int i = 0; i < c->count(); ++i)
                if (c->itemText(i).startsWith(inicio)) {
                    c->setCurrentIndex(i);
                    return true;
                }
            return false;
        };
        if (!escolher("cbOrigem", QStringLiteral("RAL")) || !escolher("cbCor", QStringLiteral("3000"))) return false;
        janela->findChild<Vex_campo::vex_input*>(QStringLiteral("Campo"))->setText(QStringLiteral("2"));
        obter = janela->findChild<QPushButton*>(QStringLiteral("PushButton"));
        if (!obter) return false;
        // The clerk's pointer rests on "Obter Formula" when it is clicked: the window has had its
        // pointer events, as after a real click.
        QCursor::setPos(obter->mapToGlobal(obter->rect().center()));
        while (!obter->underMouse()) {
            if (espera.hasExpired(20000)) return false;
            esperar(10);
        }
        esperar(50);
        return true;
    }
    // The click, timed.
    double clicar() {
        QElapsedTimer t;
        t.start();
        obter->click();
        return double(t.nsecsElapsed()) / 1e6;
    }
};

// In a child: the first click of a fresh process, written to the probe's pipe.
int formulaFria() {
    Ui::ScriptedServices services;
    Balcao b;
    const int fd = std::atoi(qgetenv("VELTRIX_PROBE_FD").constData());
    if (!b.abrir()) return 1;
    const std::string linha = std::to_string(b.clicar()) + "\n";
    if (services.msg->asked.size() != 0) return 1;   // no formula on show
    return write(fd, linha.data(), linha.size()) == ssize_t(linha.size()) ? 0 : 1;
}

void BM_FormulaCold(benchmark::State& state) {
    for (auto _ : state) {
        std::string linha;
        if (spawnUntilLine({"/proc/self/exe", "--formula-fria"}, false, &linha) < 0) {
            state.SkipWithError("the first formula was not shown");
            break;
        }
        state.SetIterationTime(std::stod(linha) / 1000);
    }
}

Balcao* balcaoQuente = nullptr;

void BM_FormulaWarm(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(balcaoQuente->clicar() / 1000);
}

void repeticoes(benchmark::internal::Benchmark* b, int iteracoes) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(iteracoes)->Repetitions(5)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return BenchCompare::minimum(v); });
}

} // namespace

BENCHMARK(BM_FirstPaintMorvela)->Apply([](auto* b) { repeticoes(b, 6); });
BENCHMARK(BM_FirstPaintBareQt)->Apply([](auto* b) { repeticoes(b, 6); });
BENCHMARK(BM_FirstPaintDesktopMorvela)->Apply([](auto* b) { repeticoes(b, 6); });
BENCHMARK(BM_FirstPaintDesktopBareQt)->Apply([](auto* b) { repeticoes(b, 6); });
BENCHMARK(BM_FormulaCold)->Apply([](auto* b) { repeticoes(b, 3); });
BENCHMARK(BM_FormulaWarm)->Apply([](auto* b) { repeticoes(b, 50); });

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool fria = argc > 1 && std::strcmp(argv[1], "--formula-fria") == 0;
    // The first formula's process starts as cliMorvela's does.
    if (fria) cliMorvela::EscolhasDeArranque();
    QApplication app(argc, argv);
    if (fria) return formulaFria();

    Ui::ScriptedServices services;
    Balcao quente;
    if (!quente.abrir()) {
        std::fprintf(stderr, "the sample database gave no formula\n");
        return 1;
    }
    quente.clicar();
    balcaoQuente = &quente;
    BenchCompare::initialize(&argc, argv);
    SessaoDesktop desktop;   // without it the desktop pair is skipped, the others run
    g_desktop = &desktop;
    BenchCompare::Reporter reporter(
        {{"BM_FirstPaintMorvela", "BM_FirstPaintBareQt", 0, "first paint of the main window", false, 30.0},
         {"BM_FirstPaintDesktopMorvela", "BM_FirstPaintDesktopBareQt", 0, "first paint, desktop session", false, 30.0},
         {"BM_FormulaCold", "BM_FormulaWarm", 0, "first formula, cold", false, 0, 1.0}},
        "first paint: a Qt program showing one empty QWidget of the same size, probed alike; "
        "formula: the same click once warm");
    return BenchCompare::runAll(reporter);
}
