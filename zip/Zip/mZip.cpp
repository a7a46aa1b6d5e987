/*
 * Runs the Zip library for one driver under a process-wide lock. ZipJob sets the current folder,
 * installs the callbacks, sets the options and then starts the archive call, during which the
 * callbacks raise the driver's signals. The JobState they share links the requests: once one is
 * refused or cancelled, later comment and password requests are answered 1 without asking the
 * handler.
 */
#include "mZip.h"
#include "JobCallbacks.h"
#include "cZip.h"

#include <QDir>
#include <memory>
#include <mutex>

namespace vex_zip {

namespace {

constexpr long kMaxNames = 1022;

// What the callbacks of one job share (see JobCallbacks.h).
struct JobState {
    cZip* job = nullptr;
    bool cancelled = false;
    bool passwordGiven = false;
};

InfoZip::ZipUserFunctions callbacks(const std::shared_ptr<JobState>& s) {
    InfoZip::ZipUserFunctions f;
    f.print = [s](const char* message, unsigned long length) { return JobCallbacks::print(s->job, message, length); };
    f.comment = [s](char* buffer) {
        int result = 1;
        if (s->cancelled) return result;
        QString comment;
        bool cancel = false;
        try { emit s->job->CommentRequest(comment, cancel); } catch (...) {}   // the step is skipped
        // Up to 255 bytes and one NUL are written, so this relies on the library's buffer holding
        // at least 256 bytes.
        if (JobCallbacks::copyAnswer(comment, cancel, buffer, 255, 0)) {
            result = 0;
        } else {
            s->cancelled = true;
        }
        return result;
    };
    f.password = [s](char* buffer, int size, const char*, const char*) {
        int result = 1;
        if (s->cancelled) return result;
        QString password;
        bool cancel = false;
        // The third argument is false until an answer has been accepted and true afterwards, so
        // the handler can tell a repeated request from the first.
        try { emit s->job->PasswordRequest(password, size, s->passwordGiven, cancel); } catch (...) {}   // skipped
        // A size of 80 allows 79 password bytes, with the rest of the 80 filled with NULs; larger
        // buffers are used up to 256. A size of 0 makes the limit -1, which copyAnswer refuses.
        const int room = std::min(size, 256);
        if (JobCallbacks::copyAnswer(password, cancel, buffer, room - 1, room)) {
            s->passwordGiven = true;
            result = 0;
        } else {
            s->cancelled = true;
        }
        return result;
    };
    f.service = [s](const char* name, unsigned long) {
        if (JobCallbacks::cancelled(s->job, name)) {
            s->cancelled = true;
            return 1;
        }
        return 0;
    };
    return f;
}

// The Zip library keeps its callbacks and options (and the current folder) process-wide: one
// job at a time. Recursive: a job started from a handler of another runs inside it.
std::recursive_mutex g_running;

} // namespace

int32_t ZipJob(cZip& job, InfoZip::ZPOPT& options, const VBA::BoundedArray<QString>& names, long count) {
    // Taken before the folder change, because the current folder belongs to the whole process and
    // another job could otherwise move it before this one's archive call.
    const std::lock_guard<std::recursive_mutex> lock(g_running);
    auto state = std::make_shared<JobState>();
    state->job = &job;

    // A blank RootDir leaves the current folder alone; otherwise the change must come before the
    // archive call, as relative paths resolve against it.
    if (!options.RootDir.trimmed().isEmpty() &&
        !QDir::setCurrent(QString(options.RootDir).replace(QLatin1Char('\\'), QLatin1Char('/'))))
        VBA::Raise(VBA::errPathNotFound);

    InfoZip::ZpInit(callbacks(state));
    InfoZip::ZpSetOptions(options);

    // The names are collected before the call is entered, so a list that is too long raises its
    // error without the archive call starting.
    return InfoZip::ZpArchive(int(count), job.ZipFile(), JobCallbacks::names(count, names, kMaxNames));
}

} // namespace vex_zip
