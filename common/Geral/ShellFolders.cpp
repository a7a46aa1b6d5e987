#include "ShellFolders.h"
#include "CL_Windows.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vex_geral {

namespace {

QString writable(QStandardPaths::StandardLocation l) { return QStandardPaths::writableLocation(l); }

QString place(int folder) {
    const CL_Windows w;
    using S = ShellFolders;
    switch (folder) {
    case S::CSIDL_DESKTOP: case S::CSIDL_DESKTOPDIRECTORY: return writable(QStandardPaths::DesktopLocation);
    case S::CSIDL_PROGRAMS: case S::CSIDL_STARTMENU: return writable(QStandardPaths::ApplicationsLocation);
    case S::CSIDL_PERSONAL: case S::CSIDL_MYDOCUMENTS: return writable(QStandardPaths::DocumentsLocation);
    case S::CSIDL_STARTUP: return writable(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    case S::CSIDL_MYMUSIC: return writable(QStandardPaths::MusicLocation);
    case S::CSIDL_MYVIDEO: return writable(QStandardPaths::MoviesLocation);
    case S::CSIDL_FONTS: return QStringLiteral("/usr/share/fonts");
    case S::CSIDL_TEMPLATES: return writable(QStandardPaths::TemplatesLocation);
    case S::CSIDL_COMMON_STARTMENU: case S::CSIDL_COMMON_PROGRAMS:
        return FirstFolderOf("XDG_DATA_DIRS", QStringLiteral("/usr/local/share")) + QStringLiteral("/applications");
    case S::CSIDL_COMMON_STARTUP: return FirstFolderOf("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")) + QStringLiteral("/autostart");
    case S::CSIDL_APPDATA: case S::CSIDL_LOCAL_APPDATA: return writable(QStandardPaths::GenericDataLocation);
    case S::CSIDL_INTERNET_CACHE: return writable(QStandardPaths::GenericCacheLocation);
    case S::CSIDL_COMMON_APPDATA: return w.GetProgramData();
    case S::CSIDL_WINDOWS: return w.GetWindowsDir();
    case S::CSIDL_SYSTEM: case S::CSIDL_SYSTEMX86: return w.GetSystemDir();
    case S::CSIDL_PROGRAM_FILES: case S::CSIDL_PROGRAM_FILESX86: return w.GetProgramFiles();
    case S::CSIDL_MYPICTURES: return writable(QStandardPaths::PicturesLocation);
    case S::CSIDL_PROFILE: return QDir::homePath();
    case S::CSIDL_PROGRAM_FILES_COMMON: case S::CSIDL_PROGRAM_FILES_COMMONX86: return w.GetCommonProgramFiles();
    case S::CSIDL_COMMON_DOCUMENTS: return w.GetPastaPublica();
    case S::CSIDL_RESOURCES: return QStringLiteral("/usr/share/themes");
    default: return QString();
    }
}

} // namespace

QString ShellFolders::GetSpecialFolderPath(int csidl) const {
    const int folder = csidl & 0xFF;
    const int flags = csidl & 0xFF00;
    const QString path = place(folder);
    if (path.isEmpty()) return QString();
    if (QFileInfo(path).isDir()) return path;
    if (flags & 0x8000) return QDir().mkpath(path) ? path : QString();   // CSIDL_FLAG_CREATE
    if (flags & CSIDL_FLAG_DONT_VERIFY) return path;
    return QString();
}

} // namespace vex_geral
