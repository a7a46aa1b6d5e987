#pragma once
// A file size limit (as `ulimit -f` or a quota sets it) for a test, taken by a child so that the
// signal the kernel sends past it stays at its default: a writer that does not hold it back dies.
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

// Runs `work` in a forked child whose file size limit is `bytes`, SIGXFSZ at its default, so a
// write that the limit would kill the program with shows. Gives the child's exit code, or minus
// the signal that ended it.
inline int childUnderFileSizeLimit(rlim_t bytes, const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child < 0) return -1000;
    if (child == 0) {
        const struct rlimit limit = {bytes, bytes};
        std::signal(SIGXFSZ, SIG_DFL);
        ::_exit(::setrlimit(RLIMIT_FSIZE, &limit) != 0 ? 100 : work());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1001;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace TestSupport
