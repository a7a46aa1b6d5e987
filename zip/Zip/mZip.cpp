#include "mZip.h"
#include "JobCallbacks.h"
#include "cZip.h"

#include <QDir>

namespace vex_zip {

namespace {

constexpr long kMaxNames = 1022;

// One job at a time (see JobCallbacks.h).
cZip* g_job = nullptr;        // the driver of the running job, kept until the next one
bool g_cancelled = false;
bool g_passwordGiven = false;

int printCallback(const char* message, unsigned long length) { return JobCallbacks::print(g_job, message, length); }

int commentCallback(char* buffer) {
    int result = 1;
    if (g_cancelled) return result;
    QString comment;
    bool cancel = false;
    try { emit g_job->CommentRequest(comment, cancel); } catch (...) {}   // the step is skipped
    if (JobCallbacks::copyAnswer(comment, cancel, buffer, 255, 0)) {
        result = 0;
    } else {
        g_cancelled = true;
    }
    return result;
}

int passwordCallback(char* buffer, int size, const char*, const char*) {
    int result = 1;
    if (g_cancelled) return result;
    QString password;
    bool cancel = false;
    try { emit g_job->PasswordRequest(password, size, g_passwordGiven, cancel); } catch (...) {}   // skipped
    const int room = std::min(size, 256);
    if (JobCallbacks::copyAnswer(password, cancel, buffer, room - 1, room)) {
        g_passwordGiven = true;
        result = 0;
    } else {
        g_cancelled = true;
    }
    return result;
}

int serviceCallback(const char* name, unsigned long) {
    if (JobCallbacks::cancelled(g_job, name)) {
        g_cancelled = true;
        return 1;
    }
    return 0;
}

} // namespace

int32_t ZipJob(cZip& job, InfoZip::ZPOPT& options, const VBA::BoundedArray<QString>& names, long count) {
    g_job = &job;
    g_cancelled = false;
    g_passwordGiven = false;

    if (!options.RootDir.trimmed().isEmpty() &&
        !QDir::setCurrent(QString(options.RootDir).replace(QLatin1Char('\\'), QLatin1Char('/'))))
        VBA::Raise(VBA::errPathNotFound);

    InfoZip::ZipUserFunctions functions;
    functions.print = printCallback;
    functions.comment = commentCallback;
    functions.password = passwordCallback;
    functions.service = serviceCallback;
    InfoZip::ZpInit(functions);
    InfoZip::ZpSetOptions(options);

    return InfoZip::ZpArchive(int(count), job.ZipFile(), JobCallbacks::names(count, names, kMaxNames));
}

} // namespace vex_zip
