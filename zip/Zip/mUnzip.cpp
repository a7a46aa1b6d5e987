#include "mUnzip.h"
#include "Text1252.h"
#include "VbError.h"
#include "cUnzip.h"

#include <cstring>

namespace vex_zip {

namespace {

const QString kSource = QStringLiteral("Veltrix.Zip.VBUnzip");
constexpr long kMaxNames = 1023;

cUnzip* g_job = nullptr;   // the driver of the running job; dropped after a failed one
bool g_cancelled = false;

int printCallback(const char* message, unsigned long length) {
    try {
        if (length > 1 && length < 1024 && g_job)
            emit g_job->Progress(1, QString::fromUtf8(message, qsizetype(length)));
    } catch (...) {}   // an error in a handler never reaches the library
    return 0;
}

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
    password = password.trimmed();
    if (!password.isEmpty() && !cancel && size > 1) {
        const QByteArray bytes = VBA::Cp1252::encode(password).left(std::min(254, size - 1));
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        buffer[bytes.size()] = '\0';
        result = 0;
    } else {
        g_cancelled = true;
    }
    return result;
}

void messageCallback(const InfoUnzip::ListedEntry& entry) {
    try { g_job->addListedEntry(entry); } catch (...) {}   // skipped
}

int serviceCallback(const char* name, unsigned long) {
    bool cancel = false;
    try { emit g_job->Cancel(QString::fromUtf8(name), cancel); } catch (...) {}   // skipped
    return cancel ? 1 : 0;
}

QStringList nameList(long count, const VBA::BoundedArray<QString>& names) {
    if (count > kMaxNames) VBA::Raise(VBA::errSubscriptOutOfRange);
    QStringList list;
    for (long i = 0; i < count; ++i) list.append(names[names.LBound() + i]);
    return list;
}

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
        const QStringList in = nameList(includeCount, include);
        const QStringList out = nameList(excludeCount, exclude);
        g_cancelled = false;
        return InfoUnzip::Wiz_SingleEntryUnzip(int(in.size()), in, int(out.size()), out, options, functions);
    } catch (const VBA::Error& e) {
        g_job = nullptr;
        VBA::ReRaise(e, kSource);
    }
}

} // namespace vex_zip
