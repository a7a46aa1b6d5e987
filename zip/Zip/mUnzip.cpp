/*
 * Bridges the UnZip library and the driver: UnzipJob wraps the driver in a JobState, builds
 * callbacks that capture it, and passes them with the name lists and options in a single library
 * call. Requests reach the driver as signals or through addListedEntry, and its answers go back as
 * the callbacks' return values.
 */
#include "mUnzip.h"
#include "JobCallbacks.h"
#include "cUnzip.h"

#include <memory>

namespace vex_zip {

namespace {

const QString kSource = QStringLiteral("Veltrix.Zip.VBUnzip");
constexpr long kMaxNames = 1023;

// What the callbacks of one job share (see JobCallbacks.h).
struct JobState {
    cUnzip* job = nullptr;
    bool cancelled = false;
};

InfoUnzip::UnzipUserFunctions callbacks(const std::shared_ptr<JobState>& s) {
    InfoUnzip::UnzipUserFunctions f;
    f.print = [s](const char* message, unsigned long length) { return JobCallbacks::print(s->job, message, length); };
    f.replace = [s](const char* name) {
        // This answer stands when no handler is connected or the handler fails, so replacing a
        // file takes an explicit response.
        int32_t response = InfoUnzip::IDM_REPLACE_NO;
        try { emit s->job->OverwritePrompt(QString::fromUtf8(name), response); } catch (...) {}   // skipped
        return int(response);
    };
    f.password = [s](char* buffer, int size, const char*, const char*) {
        int result = 1;
        if (s->cancelled) return result;
        QString password;
        bool cancel = false;
        try { emit s->job->PasswordRequest(password, cancel); } catch (...) {}   // skipped
        // One byte is held back for the NUL: a size of 80 allows 79 password bytes, and sizes from
        // 255 up allow 254. A size below 2 counts as no answer.
        if (size > 1 && JobCallbacks::copyAnswer(password, cancel, buffer, std::min(254, size - 1), 0)) {
            result = 0;
        } else {
            s->cancelled = true;
        }
        return result;
    };
    f.message = [s](const InfoUnzip::ListedEntry& entry) {
        try { s->job->addListedEntry(entry); } catch (...) {}   // skipped
    };
    f.service = [s](const char* name, unsigned long) { return JobCallbacks::cancelled(s->job, name) ? 1 : 0; };
    return f;
}

} // namespace

int32_t UnzipJob(cUnzip& job, InfoUnzip::DCL& options, long includeCount, const VBA::BoundedArray<QString>& include,
                 long excludeCount, const VBA::BoundedArray<QString>& exclude) {
    try {
        auto state = std::make_shared<JobState>();
        state->job = &job;
        const InfoUnzip::UnzipUserFunctions functions = callbacks(state);
        // With a count of 0 the list is never indexed, which lets callers pass an empty array for
        // a list they do not use.
        const QStringList in = JobCallbacks::names(includeCount, include, kMaxNames);
        const QStringList out = JobCallbacks::names(excludeCount, exclude, kMaxNames);
        return InfoUnzip::Wiz_SingleEntryUnzip(int(in.size()), in, int(out.size()), out, options, functions);
    } catch (const VBA::Error& e) {
        // Only the source is replaced here; exceptions of other types pass through unchanged.
        VBA::ReRaise(e, kSource);
    }
}

} // namespace vex_zip
