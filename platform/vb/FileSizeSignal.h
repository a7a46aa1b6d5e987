#pragma once
// Shared by the file writers of this library (not installed for callers).
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace VBA::detail {

// While one write runs, SIGXFSZ is held back in this thread: past the file-size limit the write
// then fails with EFBIG, as on a full disk, and the signal it raised is taken off instead of
// ending the program.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld() {
        sigemptyset(&m_signal);
        sigaddset(&m_signal, SIGXFSZ);
        ::pthread_sigmask(SIG_BLOCK, &m_signal, &m_before);
    }
    ~FileSizeSignalHeld() {
        if (m_raised) {
            const timespec none{0, 0};
            while (::sigtimedwait(&m_signal, nullptr, &none) == SIGXFSZ) {}
        }
        ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;
    void raised() { m_raised = true; }

private:
    sigset_t m_signal;
    sigset_t m_before;
    bool m_raised = false;
};

} // namespace VBA::detail
