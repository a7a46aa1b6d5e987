#pragma once
// Side-by-side measures shared by the benchmarks.
//
// Every side is repeated, with no warm-up runs (a side starts from the state a user's process
// has), and the repetitions of all sides run interleaved in random order (initialize); the
// reporter keeps each repetition and prints,
// per pair, min and median of both sides, the ratio of the medians (wall and CPU) and the goal.
// Every pair has a goal; a program returns exitCode(), which is 1 when a goal was missed, so a
// missed goal fails loudly.
// Scaling runs go to a child process per side and size (the program runs itself again), so that
// each one's peak memory is its own: the child resets the peak after its set-up and reports the
// growth while it works.
#include "PeakMemory.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace BenchCompare {

// A measured path against its bare counterpart; `goal` is the highest ratio of medians allowed.
// Names are the benchmarks' names with their arguments ("BM_Read/40000").
// Where a goal is a time rather than a ratio, `goal` is 0 and one of the last two is set: ours may
// take at most `slackMs` more than the bare side (medians), or at most `limitMs` in all.
struct Pair {
    std::string ours, bare;
    double goal;
    std::string label;
    bool cpu = false;   // the goal is on CPU time
    double slackMs = 0;
    double limitMs = 0;
};

inline double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Google Benchmark's flags, with the repetitions of every benchmark interleaved in random order
// unless the command line says otherwise.
inline void initialize(int* argc, char** argv)
{
    static std::vector<char*> args;
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.assign(argv, argv + *argc);
    bool given = false;
    for (char* a : args) given = given || std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!given) args.insert(args.begin() + (args.empty() ? 0 : 1), interleave.data());
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
}

// Repetitions and the min statistic next to Google Benchmark's mean/median; no warm-up unless
// asked for.
inline benchmark::internal::Benchmark* compared(benchmark::internal::Benchmark* b, int repetitions = 5,
                                                double warmUpSeconds = 0)
{
    // CPU time of the whole process: work a library hands to threads of its own counts too.
    return b->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->MinWarmUpTime(warmUpSeconds)
        ->Repetitions(repetitions)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return minimum(v); });
}

class Reporter : public benchmark::ConsoleReporter {
public:
    Reporter(std::vector<Pair> pairs, std::string bareNote) : m_pairs(std::move(pairs)), m_note(std::move(bareNote)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration) {
                if (r.error_occurred) continue;
                std::string name = r.run_name.function_name;
                if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
                auto& s = m_samples[name];
                s.real.push_back(r.GetAdjustedRealTime());
                s.cpu.push_back(r.GetAdjustedCPUTime());
                if (r.repetitions <= 1) shown.push_back(r);
            } else {
                shown.push_back(r);
            }
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nbare: %s\n", m_note.c_str());
        std::printf("%-34s %21s %21s %13s %13s  %s\n", "pair (times in ms)", "ours min/median", "bare min/median",
                    "wall med/min", "CPU median", "goal");
        for (const Pair& p : m_pairs) {
            if (!m_samples.count(p.ours) || !m_samples.count(p.bare)) {
                std::printf("%-34s not run\n", p.label.c_str());
                continue;
            }
            const auto& o = m_samples[p.ours];
            const auto& b = m_samples[p.bare];
            const double wall = median(o.real) / median(b.real);
            const double wallMin = minimum(o.real) / minimum(b.real);
            const double cpu = median(o.cpu) / median(b.cpu);
            const double judged = p.cpu ? cpu : wall;
            std::printf("%-34s %10.2f/%-10.2f %10.2f/%-10.2f %6.2f/%-6.2f %13.2f  ", p.label.c_str(), minimum(o.real),
                        median(o.real), minimum(b.real), median(b.real), wall, wallMin, cpu);
            if (p.goal <= 0 && p.slackMs > 0) {
                const double over = median(o.real) - median(b.real);
                const bool met = over <= p.slackMs;
                if (!met) m_failed = true;
                std::printf("<= bare + %.1f ms (now %+.1f ms): %s\n", p.slackMs, over, met ? "met" : "MISSED");
            } else if (p.goal <= 0 && p.limitMs > 0) {
                const bool met = median(o.real) <= p.limitMs;
                if (!met) m_failed = true;
                std::printf("<= %.2f ms: %s\n", p.limitMs, met ? "met" : "MISSED");
            } else if (p.goal > 0) {
                const bool met = judged <= p.goal;
                if (!met) m_failed = true;
                std::printf("<= %.2f%s: %s\n", p.goal, p.cpu ? " CPU" : "", met ? "met" : "MISSED");
            } else {
                m_failed = true;
                std::printf("NO GOAL (every pair needs one)\n");
            }
        }
        double load[3] = {0, 0, 0};
        if (getloadavg(load, 3) > 0) std::printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
        std::fflush(stdout);
    }

    // A repetition measured outside Google Benchmark (in a child process) under a benchmark's name.
    void add(const std::string& name, double realMs, double cpuMs)
    {
        auto& s = m_samples[name];
        s.real.push_back(realMs);
        s.cpu.push_back(cpuMs);
    }

    // What the program returns: 1 when a pair missed its goal (or has none).
    int exitCode() const { return m_failed ? 1 : 0; }

    // A repetition measured outside Google Benchmark (a side run as a process of its own).
    void addSample(const std::string& name, double realMs, double cpuMs)
    {
        m_samples[name].real.push_back(realMs);
        m_samples[name].cpu.push_back(cpuMs);
    }

private:
    struct Samples { std::vector<double> real, cpu; };
    bool m_failed = false;
    std::vector<Pair> m_pairs;
    std::string m_note;
    std::map<std::string, Samples> m_samples;
};

// CPU time of the whole process so far, its threads' included, in ms.
inline double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// --- peak memory

// Runs the registered benchmarks through `reporter`; the program's exit code.
inline int runAll(Reporter& reporter)
{
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.exitCode();
}

using TestSupport::resetPeak;
using TestSupport::statusKb;

// What a child reports: times of its repetitions and the memory it grew by.
struct ScaleResult {
    double minMs = 0, medianMs = 0;
    long peakKb = 0;        // peak resident size above the size after set-up
    double extra = 0;       // a figure of the measure's own (raw bytes, pages, ...)
    bool ok = false;
};

// In the child: the memory the first run of `work` grows by (before anything the allocator
// could reuse), then the times of `repetitions` more runs; `extra` is asked for last. Prints
// the result line.
template <class F, class G> int childMeasure(int repetitions, F&& work, G&& extra)
{
    const long base = statusKb("VmRSS");
    const bool reset = resetPeak();
    work();
    const long peak = statusKb("VmHWM") - (reset ? base : 0);
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const double x = extra();
    std::printf("scale-result %f %f %ld %f\n", minimum(ms), median(ms), peak, x);
    std::fflush(stdout);
    return 0;
}

// In the parent: runs this program again with `args` and reads the child's result line.
inline ScaleResult runChild(const std::vector<std::string>& args)
{
    ScaleResult r;
    int fd[2];
    if (pipe(fd) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 1);
        close(fd[0]);
        close(fd[1]);
        std::vector<char*> argv;
        static std::string self = "/proc/self/exe";
        argv.push_back(self.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = out.find("scale-result ");
    if (at != std::string::npos) {
        std::istringstream in(out.substr(at + 13));
        in >> r.minMs >> r.medianMs >> r.peakKb >> r.extra;
        r.ok = bool(in);
    }
    return r;
}

// --- sides run as new processes

// A command started as a user starts it (a new process) and waited for: wall time from the start
// to its end, and its CPU time (user and system).
struct ProcessRun {
    double wallMs = 0, cpuMs = 0;
    bool ok = false;   // it ran and returned 0
};

inline ProcessRun runProcess(const std::vector<std::string>& argv, const std::string& cwd = {})
{
    ProcessRun r;
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage use = {};
    if (wait4(pid, &status, 0, &use) != pid) return r;
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Our side and the bare side of `pair`, each a new process, alternating (which one starts a
// round alternates too), `rounds` times each; `prepare` runs untimed before every run and
// `check` after it (false: the run did not do its work, and the pair is reported as failed).
// The samples go to `reporter` under the pair's names; false when a run failed.
template <class P, class C>
bool alternate(Reporter& reporter, const Pair& pair, const std::vector<std::string>& ours,
               const std::vector<std::string>& bare, int rounds, P&& prepare, C&& check)
{
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool oursNow = (round + k) % 2 == 0;
            prepare(oursNow);
            const ProcessRun r = runProcess(oursNow ? ours : bare);
            if (!r.ok || !check(oursNow)) {
                std::fprintf(stderr, "%s: the %s side failed (%s)\n", pair.label.c_str(), oursNow ? "measured" : "bare",
                             r.ok ? "its work is not all there" : "it did not return 0");
                return false;
            }
            reporter.addSample(oursNow ? pair.ours : pair.bare, r.wallMs, r.cpuMs);
        }
    }
    return true;
}

} // namespace BenchCompare
