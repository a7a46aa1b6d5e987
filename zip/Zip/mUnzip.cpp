#include "mUnzip.h"
#include "JobCallbacks.h"
#include "cUnzip.h"

namespace vex_zip {

namespace {

const QString kSource = QStringLiteral("Veltrix.Zip.VBUnzip");
constexpr long kMaxNames = 1023;

// One job at a time (see JobCallbacks.h).
cUnzip* g_job = nullptr;   // the driver of the running job; dropped after a failed one
bool g_cancelled = false;

int printCallback(const char* message, unsigned long length) { return JobCallbacks::print(g_job, message, length); }

int replaceCallback(const char* name) {
    int32_t response = InfoUnzip::IDM_REPLACE_NO;
    try { emit g_job->OverwritePrompt(QString::fromUtf8(name), response); } catch (...) {}   // skipped
    return response;
}

int passwordCallback(char* buffer, int size, const char*, const char*) {
    int result = 1;
    if (g_cancelled) return result;
    QString password;
    bool cancel = false;
    try { emit g_job->PasswordRequest(password, cancel); } catch (...) {}   // skipped
    if (size > 1 && JobCallbacks::copyAnswer(password, cancel, buffer, std::min(254, size - 1), 0)) {
        result = 0;
    } else {
        g_cancelled = true;
    }
    return result;
}

void messageCallback(const InfoUnzip::ListedEntry& entry) {
    try { g_job->addListedEntry(entry); } catch (...) {}   // skipped
}

int serviceCallback(const char* name, unsigned long) { return JobCallbacks::cancelled(g_job, name) ? 1 : 0; }

} // namespace

int32_t UnzipJob(cUnzip& job, InfoUnzip::DCL& options, long includeCount, const VBA::BoundedArray<QString>& include,
                 long excludeCount, const VBA::BoundedArray<QString>& exclude) {
    try {
        g_job = &job;
        InfoUnzip::UnzipUserFunctions functions;
        functions.print = printCallback;
        functions.replace = replaceCallback;
        functions.password = passwordCallback;
        functions.message = messageCallback;
        functions.service = serviceCallback;
        const QStringList in = JobCallbacks::names(includeCount, include, kMaxNames);
        const QStringList out = JobCallbacks::names(excludeCount, exclude, kMaxNames);
        g_cancelled = false;
        return InfoUnzip::Wiz_SingleEntryUnzip(int(in.size()), in, int(out.size()), out, options, functions);
    } catch (const VBA::Error& e) {
        g_job = nullptr;
        VBA::ReRaise(e, kSource);
    }
}

} // namespace vex_zip
