/*
 * Maps Windows folder notions to Linux paths, by named function or by CSIDL number. Most named
 * functions try an environment variable first and fall back to a fixed or XDG place, while
 * SpecialFolderPath splits its number into folder and flags and looks the folder up in one switch.
 * The lookup only builds a path; whether the folder must exist, may be missing or is created is
 * decided afterwards from the flags. Nothing is cached, so a changed variable shows in the next
 * call.
 */
#include "SystemFolders.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Win32 {

namespace {

QString orPlace(const char* variable, const QString& place) {
    const QString v = EnvironmentValue(variable);
    return v.isEmpty() ? place : v;
}

QString firstDataDir() { return FirstFolderOf("XDG_DATA_DIRS", QStringLiteral("/usr/local/share")); }

QString writable(QStandardPaths::StandardLocation l) { return QStandardPaths::writableLocation(l); }

QString dataHome() { return writable(QStandardPaths::GenericDataLocation); }

// Gives the path without checking the disk; an empty result means the number has no Linux place.
// Cases 26 and 40 go straight to the XDG and home folders, so APPDATA and USERPROFILE do not move
// them, whereas case 35 follows ProgramData through its function.
QString place(int folder) {
    switch (folder) {
    case 0: case 16: return writable(QStandardPaths::DesktopLocation);
    case 2: case 11: return writable(QStandardPaths::ApplicationsLocation);
    case 5: case 12: return writable(QStandardPaths::DocumentsLocation);
    case 7: return writable(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    case 13: return writable(QStandardPaths::MusicLocation);
    case 14: return writable(QStandardPaths::MoviesLocation);
    case 20: return QStringLiteral("/usr/share/fonts");
    case 21: return writable(QStandardPaths::TemplatesLocation);
    case 22: case 23: return firstDataDir() + QStringLiteral("/applications");
    case 24: return FirstFolderOf("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")) + QStringLiteral("/autostart");
    case 26: case 28: return dataHome();
    case 32: return writable(QStandardPaths::GenericCacheLocation);
    case 35: return ProgramDataFolder();
    case 36: return WindowsFolder();
    case 37: case 41: return SystemFolder();
    case 38: case 42: return ProgramFilesFolder();
    case 39: return writable(QStandardPaths::PicturesLocation);
    case 40: return QDir::homePath();
    case 43: case 44: return CommonProgramFilesFolder();
    case 46: return PublicFolder();
    case 56: return QStringLiteral("/usr/share/themes");
    default: return QString();
    }
}

} // namespace

// Strips only the space character, not tabs. For "  /srv " a stops at 2 and b at 6, leaving
// "/srv"; a value of spaces alone ends with a equal to b, so it comes out empty and callers use
// their fallback.
QString EnvironmentValue(const char* name) {
    QString v = qEnvironmentVariable(name);
    qsizetype a = 0, b = v.size();
    while (a < b && v.at(a) == QLatin1Char(' ')) ++a;
    while (b > a && v.at(b - 1) == QLatin1Char(' ')) --b;
    return v.mid(a, b - a);
}

QString FirstFolderOf(const char* variable, const QString& fallback) {
    const QStringList dirs = qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // cleanPath drops a trailing slash, so callers can append "/applications" without doubling it:
    // ":/a/:/b" gives "/a".
    return dirs.isEmpty() ? fallback : QDir::cleanPath(dirs.first());
}

QString AllUsersProfileFolder() { return orPlace("ALLUSERSPROFILE", firstDataDir()); }
QString AppDataFolder() { return orPlace("APPDATA", dataHome()); }
QString CommonProgramFilesFolder() { return orPlace("CommonProgramFiles", QStringLiteral("/usr/local/share")); }
QString ProfileFolder() { return orPlace("USERPROFILE", QDir::homePath()); }

QString PublicFolder() {
    QString v = EnvironmentValue("PUBLIC");
    if (v.isEmpty()) v = EnvironmentValue("ALLUSERSPROFILE");
    if (!v.isEmpty()) return v;
    const QString share = writable(QStandardPaths::PublicShareLocation);
    // Only this candidate must exist; a folder named by a variable above is returned unchecked.
    if (!share.isEmpty() && QFileInfo(share).isDir()) return share;
    return dataHome();
}

QString ProgramDataFolder() { return orPlace("ProgramData", firstDataDir()); }
QString ProgramFilesFolder() { return orPlace("ProgramFiles", QStringLiteral("/opt")); }
QString SystemFolder() { return QStringLiteral("/usr/lib"); }
QString WindowsFolder() { return QStringLiteral("/etc"); }

QString SpecialFolderPath(int csidl) {
    const int flags = csidl & 0xFF00;
    const QString path = place(csidl & 0xFF);
    if (path.isEmpty()) return QString();
    if (QFileInfo(path).isDir()) return path;
    // Create is tested before don't-verify, so with both flags set a missing folder is made. For
    // 0x801A the folder is 26 and the flag 0x8000: the data folder is returned if present, else
    // created with its parents, and "" results if that fails.
    if (flags & 0x8000) return QDir().mkpath(path) ? path : QString();
    if (flags & 0x4000) return path;
    return QString();
}

} // namespace Win32
