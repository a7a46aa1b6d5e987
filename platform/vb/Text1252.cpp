/*
 * Converts between Windows-1252 bytes and QString, and reads or writes whole text files in that
 * code page. The lookup in codeOf decides both what encode emits and what canEncode accepts, so
 * the two agree. The line functions only split or join text and leave the file work to readText
 * and writeText, whose failures go out through Raise.
 */
#include "Text1252.h"
#include "AtomicFile.h"
#include "VbError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <array>

namespace VBA::Cp1252 {

namespace {
// 0x80..0x9F; the five holes map to the C1 control of the same value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Codes 0x80 to 0x9F are found by position in kHigh: U+20AC is entry 0 and gives 0x80, U+0178 is
// entry 31 and gives 0x9F. A result of -1 means the code page has no byte for the character.
int codeOf(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int i = 0; i < 32; ++i) if (kHigh[i] == u) return 0x80 + i;
    return -1;
}
} // namespace

QString decode(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // miss the table range.
        const auto b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray encode(const QString& text, bool* ok) {
    QByteArray out;
    out.reserve(text.size());
    bool good = true;
    for (QChar c : text) {
        const int code = codeOf(c);
        // The loop runs over UTF-16 units, so a character stored as a surrogate pair becomes two
        // question marks.
        if (code < 0) { good = false; out += '?'; }
        else out += char(code);
    }
    if (ok) *ok = good;
    return out;
}

bool canEncode(const QString& text) {
    for (QChar c : text) if (codeOf(c) < 0) return false;
    return true;
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    QString cur;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines << cur;
            cur.clear();
            // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty()) lines << cur;
    return lines;
}

QString joinLines(const QStringList& lines) {
    QString out;
    for (const QString& l : lines) { out += l; out += QLatin1String("\r\n"); }
    return out;
}

QString readText(const QString& path) {
    QFile f(path);
    // Tested before the file kind, so that a missing path reports 53 and not 75.
    if (!f.exists()) Raise(errFileNotFound, QString(), QStringLiteral("File not found: %1").arg(path));
    // A FIFO or a device would block or never end: only regular files are read.
    if (!isRegularFile(path)) Raise(75, QString(), QStringLiteral("Path/File access error: %1").arg(path));
    if (!f.open(QIODevice::ReadOnly)) Raise(errPermissionDenied, QString(), QStringLiteral("Permission denied: %1").arg(path));
    return decode(f.readAll());
}

QStringList readLines(const QString& path) { return splitLines(readText(path)); }

void writeText(const QString& path, const QString& text, std::optional<unsigned> mode) {
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists()) Raise(errPathNotFound, QString(), QStringLiteral("Path not found: %1").arg(path));
    AtomicFile f(path);
    if (mode) f.setMode(*mode);
    if (f.open()) {
        f.device()->write(encode(text));   // a failed write fails the commit
        if (f.commit()) return;
    }
    // Reached when either open or commit failed; the system error number picks between the two
    // runtime errors.
    if (f.errorNumber() == EACCES || f.errorNumber() == EPERM)
        Raise(errPermissionDenied, QString(), QStringLiteral("Permission denied: %1").arg(path));
    Raise(75, QString(), QStringLiteral("Path/File access error: %1 (%2)").arg(path, f.errorString()));
}

void writeLines(const QString& path, const QStringList& lines, std::optional<unsigned> mode) {
    writeText(path, joinLines(lines), mode);
}

} // namespace VBA::Cp1252
