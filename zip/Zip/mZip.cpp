#include "mZip.h"
#include "Text1252.h"
#include "VbError.h"
#include "cZip.h"

#include <QDir>
#include <cstring>

namespace vex_zip {

namespace {

constexpr long kMaxNames = 1022;

cZip* g_job = nullptr;        // the driver of the running job, kept until the next one
bool g_cancelled = false;
bool g_passwordGiven = false;

int printCallback(const char* message, unsigned long length) {
    try {
        if (length > 1 && length < 1024 && g_job)
            emit g_job->Progress(1, QString::fromUtf8(message, qsizetype(length)));
    } catch (...) {}   // an error in a handler never reaches the library
    return 0;
}

int commentCallback(char* buffer) {
    int result = 1;
    if (g_cancelled) return result;
    QString comment;
    bool cancel = false;
    try { emit g_job->CommentRequest(comment, cancel); } catch (...) {}   // the step is skipped
    comment = comment.trimmed();
    if (!comment.isEmpty() && !cancel) {
        const QByteArray bytes = VBA::Cp1252::encode(comment).left(255);
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        buffer[bytes.size()] = '\0';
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
    password = password.trimmed();
    if (!password.isEmpty() && !cancel && size > 0) {
        const int room = std::min(size, 256);
        const QByteArray bytes = VBA::Cp1252::encode(password).left(room - 1);
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        std::memset(buffer + bytes.size(), 0, size_t(room - bytes.size()));
        g_passwordGiven = true;
        result = 0;
    } else {
        g_cancelled = true;
    }
    return result;
}

int serviceCallback(const char* name, unsigned long) {
    bool cancel = false;
    try { emit g_job->Cancel(QString::fromUtf8(name), cancel); } catch (...) {}   // skipped
    if (cancel) {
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

    if (count > kMaxNames) VBA::Raise(VBA::errSubscriptOutOfRange);
    QStringList list;
    for (long i = 0; i < count; ++i) list.append(names[names.LBound() + i]);
    return InfoZip::ZpArchive(int(count), job.ZipFile(), list);
}

} // namespace vex_zip
