#pragma once
// The process's file size limit (as `ulimit -f` or a quota sets it) lowered for a test: writes
// past `bytes` fail with EFBIG, SIGXFSZ ignored meanwhile. Both are put back on destruction.
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old = {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// Runs `work` in a forked child whose file size limit is `bytes`, SIGXFSZ left as it is, so a
// write that the limit would kill the program with shows. Gives the child's exit code, or minus
// the signal that ended it.
inline int childUnderFileSizeLimit(rlim_t bytes, const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child < 0) return -1000;
    if (child == 0) {
        const struct rlimit limit = {bytes, bytes};
        ::_exit(::setrlimit(RLIMIT_FSIZE, &limit) != 0 ? 100 : work());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1001;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace TestSupport
