#include "Cl_ini.h"
#include "AtomicFile.h"
#include "Text1252.h"
#include "VbError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace vex_geral::TrataIni {

namespace {

const QString kSource = QStringLiteral("vex_geral");
const QString kCrLf = QStringLiteral("\r\n");
constexpr unsigned kPrivateMode = 0600;

// The checks of both operations before anything is opened: no path or anything but a regular
// file (a FIFO, a device, a folder) is 75, a missing folder 76.
void checkPath(const QString& path) {
    if (path.isEmpty() || !VBA::isRegularOrAbsent(path)) VBA::Raise(75, kSource);
    if (!QFileInfo(path).absoluteDir().exists()) VBA::Raise(VBA::errPathNotFound, kSource);
}

// Holds the file's lock: read, change and replace by writers in other processes follow each
// other, so none loses another's keys.
void requireLock(const VBA::FileLock& lock) {
    if (lock.locked()) return;
    if (lock.errorNumber() == EACCES || lock.errorNumber() == EPERM) VBA::Raise(VBA::errPermissionDenied, kSource);
    VBA::Raise(75, kSource, QStringLiteral("Path/File access error (%1)").arg(lock.errorString()));
}

// Makes sure the file exists and can be read: a missing file is created empty and private to its
// owner (settings files hold passwords); an existing one is left as it is. Called under the lock
// when the file may be missing.
void openFile(const QString& path) {
    checkPath(path);
    if (!QFileInfo::exists(path)) {
        try {
            VBA::Cp1252::writeText(path, QString(), kPrivateMode);
        } catch (const VBA::Error& e) {
            VBA::ReRaise(e, kSource);
        }
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) VBA::Raise(VBA::errPermissionDenied, kSource);
}

// The file's bytes, never more than MaxBytes: a larger file is refused with 75 before more of it
// is read.
QByteArray readBytes(const QString& path) {
    if (!VBA::isRegularFile(path)) VBA::Raise(75, kSource);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) VBA::Raise(VBA::errPermissionDenied, kSource);
    QByteArray bytes = f.read(MaxBytes + 1);
    if (bytes.size() > MaxBytes)
        VBA::Raise(75, kSource, QStringLiteral("Path/File access error (%1 is larger than %2 bytes)")
                                    .arg(path, QString::number(MaxBytes)));
    return bytes;
}

bool holdsLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// Positions of the writer are 16-bit numbers (1-based).
void checkPosition(qsizetype zeroBased) {
    if (zeroBased + 1 > 32767) VBA::Raise(VBA::errOverflow, kSource);
}

} // namespace

QString Ler(const QString& percurso, const QString& Grupo, const QString& Variavel) {
    checkPath(percurso);
    if (QFileInfo::exists(percurso)) {
        openFile(percurso);
    } else {
        const VBA::FileLock lock(percurso);   // a writer may be creating it now
        requireLock(lock);
        openFile(percurso);
    }
    const QString header = QLatin1Char('[') + Grupo.toLower() + QLatin1Char(']');
    const QString key = Variavel.toLower() + QLatin1Char('=');
    bool inSection = false;
    // Line by line (ended by CR LF, LF or a lone CR), each decoded only when it is reached: the
    // scan stops at the key.
    const QByteArray bytes = readBytes(percurso);
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        qsizetype end = at;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        const QString line = VBA::Cp1252::decode(QByteArray::fromRawData(bytes.constData() + at, end - at));
        at = end + (end + 1 < size && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
        const QString lower = line.toLower();
        const bool opensSection = lower.startsWith(QLatin1Char('['));
        if (opensSection) inSection = false;
        if (lower == header) inSection = true;
        if (inSection && !opensSection && lower.startsWith(key)) return line.mid(key.size());
    }
    return QString();
}

bool Escrever(const QString& percurso, const QString& Grupo, const QString& Variavel, const QString& Valor, bool privado) {
    // Nothing may change the file's structure: no line breaks, and no key line that would read
    // as a section header.
    for (const QString* s : {&Grupo, &Variavel, &Valor}) {
        if (holdsLineBreak(*s) || !VBA::Cp1252::canEncode(*s)) VBA::Raise(VBA::errInvalidProcedureCall, kSource);
    }
    if (Variavel.startsWith(QLatin1Char('['))) VBA::Raise(VBA::errInvalidProcedureCall, kSource);
    checkPath(percurso);
    const VBA::FileLock lock(percurso);
    requireLock(lock);
    openFile(percurso);

    // Line ends of older or hand-edited files (LF or CR alone) are read as CR LF, and the last
    // line is given its line end.
    QString content = VBA::Cp1252::decode(readBytes(percurso));
    content.replace(kCrLf, QStringLiteral("\n"));
    content.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    content.replace(QLatin1Char('\n'), kCrLf);
    if (!content.isEmpty() && !content.endsWith(kCrLf)) content += kCrLf;

    // The leading line break lets the first line match a header; "[]" closes the last section.
    QString t = kCrLf + content + QStringLiteral("[]");
    const QString lower = t.toLower();
    const QString line = Variavel + QLatin1Char('=') + Valor;

    const QString headerPattern = QStringLiteral("\r\n[") + Grupo.toLower() + QStringLiteral("]\r");
    const qsizetype p = lower.indexOf(headerPattern);
    if (p < 0) {
        t.chop(2);
        t += kCrLf + kCrLf + QLatin1Char('[') + Grupo + QLatin1Char(']') + kCrLf + line;
    } else {
        const qsizetype sectionStart = p + headerPattern.size() + 1;   // after the header's CR LF
        checkPosition(p);
        checkPosition(sectionStart - 1);
        qsizetype sectionEnd = lower.indexOf(QStringLiteral("\n["), sectionStart - 1);
        sectionEnd = sectionEnd < 0 ? t.size() - 2 : sectionEnd + 1;
        const qsizetype k = lower.indexOf(QLatin1Char('\n') + Variavel.toLower() + QLatin1Char('='), sectionStart - 1);
        if (k >= 0) checkPosition(k);
        t.chop(2);
        if (k < 0 || k + 1 >= sectionEnd) {
            t.insert(sectionStart, line + kCrLf);
        } else {
            const qsizetype from = k + 1;
            qsizetype to = t.indexOf(QLatin1Char('\r'), from);
            if (to < 0) to = t.size();
            t.replace(from, to - from, line);
        }
    }

    // Tidy: no empty line at either end, never two in a row. Only line breaks are taken off the
    // ends: a tab or other control character there belongs to a value or a line.
    t.remove(0, 1);
    const QString three = kCrLf + kCrLf + kCrLf;
    while (t.contains(three)) t.replace(three, kCrLf + kCrLf);
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    while (!t.isEmpty() && isBreak(t.back())) t.chop(1);
    while (!t.isEmpty() && isBreak(t.front())) t.remove(0, 1);
    t += kCrLf;
    if (t.size() > MaxBytes)   // one byte a character: the file would be refused when read
        VBA::Raise(75, kSource, QStringLiteral("Path/File access error (%1 would be larger than %2 bytes)")
                                    .arg(percurso, QString::number(MaxBytes)));

    // A read-only file becomes writable by its owner again; other modes are kept.
    std::optional<unsigned> mode;
    if (privado) {
        mode = kPrivateMode;
    } else {
        struct stat st;
        if (::stat(QFile::encodeName(percurso).constData(), &st) == 0 && !(st.st_mode & S_IWUSR))
            mode = (st.st_mode & 07777) | S_IWUSR;
    }
    try {
        VBA::Cp1252::writeText(percurso, t, mode);
    } catch (const VBA::Error& e) {
        VBA::ReRaise(e, kSource);
    }
    return false;
}

} // namespace vex_geral::TrataIni
