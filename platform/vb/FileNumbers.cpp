// Numbered files over the atomic writer: one byte image per open binary file.
#include "FileNumbers.h"
#include "AtomicFile.h"
#include "VbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <mutex>

namespace VBA {

namespace {

struct OpenedFile {
    QString path;
    FileMode mode;
    QByteArray image;   // the file's bytes (binary mode)
};

std::mutex g_mutex;
std::map<int, OpenedFile> g_files;

constexpr int kFirstNumber = 1;
constexpr int kLastNumber = 511;
constexpr int kLastFreeNumber = 255;

[[noreturn]] void raiseFor(long number, const QString& path, const QString& why = {}) {
    QString text = DefaultDescription(number) + QStringLiteral(": ") + path;
    if (!why.isEmpty()) text += QStringLiteral(" (%1)").arg(why);
    Raise(number, QString(), text);
}

void checkFolder(const QString& path) {
    if (!QFileInfo(path).absoluteDir().exists()) raiseFor(errPathNotFound, path);
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    checkFolder(path);
    QString why;
    if (!writeFileAtomically(path, bytes, &why)) {
        checkFolder(path);   // the folder may have gone while writing
        raiseFor(errPathFileAccess, path, why);
    }
}

QByteArray readImage(const QString& path) {
    if (!isRegularFile(path)) raiseFor(errPathFileAccess, path, QStringLiteral("not a regular file"));
    const QFileInfo info(path);
    if (!info.isWritable()) raiseFor(errPathFileAccess, path, QStringLiteral("read-only"));
    if (info.size() > kMaxBinaryFileSize) raiseFor(errPathFileAccess, path, QStringLiteral("too large"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) raiseFor(errPathFileAccess, path, f.errorString());
    QByteArray bytes = f.read(kMaxBinaryFileSize + 1);
    if (bytes.size() > kMaxBinaryFileSize) raiseFor(errPathFileAccess, path, QStringLiteral("too large"));
    return bytes;
}

} // namespace

int FreeFile() {
    std::lock_guard lock(g_mutex);
    for (int n = kFirstNumber; n <= kLastFreeNumber; ++n)
        if (!g_files.count(n)) return n;
    Raise(errTooManyFiles);
}

void OpenFile(const QString& path, FileMode mode, int number) {
    std::lock_guard lock(g_mutex);
    if (number < kFirstNumber || number > kLastNumber) Raise(errBadFileName);
    if (g_files.count(number)) Raise(errFileAlreadyOpen);
    if (path.isEmpty()) raiseFor(errPathFileAccess, path);
    checkFolder(path);
    OpenedFile file{path, mode, {}};
    if (mode == FileMode::Output || !QFileInfo::exists(path)) writeWhole(path, {});
    else file.image = readImage(path);
    g_files.emplace(number, std::move(file));
}

void PutBytes(int number, qint64 position, const QByteArray& bytes) {
    std::lock_guard lock(g_mutex);
    const auto it = g_files.find(number);
    if (it == g_files.end()) Raise(errBadFileName);
    OpenedFile& file = it->second;
    if (file.mode != FileMode::Binary) Raise(errBadFileMode);
    if (position < 1) Raise(errBadRecordNumber);
    const qint64 start = position - 1;
    if (start + bytes.size() > kMaxBinaryFileSize) raiseFor(errPathFileAccess, file.path, QStringLiteral("too large"));
    QByteArray next = file.image;
    if (next.size() < start + bytes.size()) next.resize(start + bytes.size(), '\0');
    next.replace(start, bytes.size(), bytes);
    writeWhole(file.path, next);
    file.image = std::move(next);
}

void CloseFile(int number) {
    std::lock_guard lock(g_mutex);
    g_files.erase(number);
}

} // namespace VBA
