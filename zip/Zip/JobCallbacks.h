#pragma once
// What the zip and unzip job modules share in their callbacks. Each job's callbacks hold the
// job's own state (its driver, its cancel flag), so jobs on different threads never meet; the
// Zip library keeps its callbacks process-wide, so zip jobs run one at a time.
#include "BoundedArray.h"
#include "Text1252.h"
#include "VbError.h"
#include <QString>
#include <QStringList>
#include <cstring>

namespace vex_zip::JobCallbacks {

// A library message (more than 1 and less than 1024 bytes) raised as Progress(1, text); an error
// of the handler never reaches the library.
template <class Driver> int print(Driver* job, const char* message, unsigned long length) {
    try {
        if (length > 1 && length < 1024 && job) emit job->Progress(1, QString::fromUtf8(message, qsizetype(length)));
    } catch (...) {}
    return 0;
}

// The member just processed raised as Cancel; true when the handler asks to cancel.
template <class Driver> bool cancelled(Driver* job, const char* name) {
    bool cancel = false;
    try { emit job->Cancel(QString::fromUtf8(name), cancel); } catch (...) {}   // the step is skipped
    return cancel;
}

// An answer for a library buffer: trimmed; when it is not empty and not cancelled, its
// Windows-1252 bytes (at most `most`) are copied followed by NULs up to `fill` bytes (at least
// one NUL) and the result is true.
inline bool copyAnswer(QString answer, bool cancel, char* buffer, int most, int fill) {
    answer = answer.trimmed();
    if (answer.isEmpty() || cancel || most < 0) return false;
    const QByteArray bytes = VBA::Cp1252::encode(answer).left(most);
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    std::memset(buffer + bytes.size(), 0, size_t(std::max<qsizetype>(fill - bytes.size(), 1)));
    return true;
}

// The first `count` names of a list from its lower bound; more than `most` raise 9.
inline QStringList names(long count, const VBA::BoundedArray<QString>& list, long most) {
    if (count > most) VBA::Raise(VBA::errSubscriptOutOfRange);
    QStringList out;
    for (long i = 0; i < count; ++i) out.append(list[list.LBound() + i]);
    return out;
}

} // namespace vex_zip::JobCallbacks
