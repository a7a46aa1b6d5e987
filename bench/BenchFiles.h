#pragma once
// Input files of the benchmarks made by other programs (coreutils, Python), so that the measuring
// process allocates nothing to make them: a big buffer built and freed there would move the
// allocator's thresholds before either side runs.
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace BenchFiles {

// Runs `program` with `args`, its standard output going to `out` (when not empty); true when it
// ended well.
inline bool run(const QString& program, const QStringList& args, const QString& out = {})
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    if (!out.isEmpty()) p.setStandardOutputFile(out);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// `bytes` random bytes at `path` (head -c from /dev/urandom).
inline bool randomFile(const QString& path, qint64 bytes)
{
    return run(QStringLiteral("head"), {QStringLiteral("-c"), QString::number(bytes), QStringLiteral("/dev/urandom")}, path) &&
           QFileInfo(path).size() == bytes;
}

// `bytes` bytes of `line` repeated, one a line (yes | head -c).
inline bool textFile(const QString& path, qint64 bytes, const QString& line)
{
    return run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("yes \"$1\" | head -c %1").arg(bytes), QStringLiteral("sh"), line},
               path) &&
           QFileInfo(path).size() == bytes;
}

} // namespace BenchFiles
