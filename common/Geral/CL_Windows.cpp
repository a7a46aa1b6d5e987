/*
 * Answers questions about system folders, names and temporary files. The folder getters hand over
 * to the Win32 functions, while the computer name, user name and temporary paths are worked out
 * here; GetTempFile builds on GetTempDir.
 */
#include "CL_Windows.h"
#include "SystemFolders.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryFile>
#include <pwd.h>
#include <unistd.h>

namespace vex_geral {

QString CL_Windows::GetAllUsersProfile() const { return Win32::AllUsersProfileFolder(); }
QString CL_Windows::GetAppData() const { return Win32::AppDataFolder(); }
QString CL_Windows::GetCommonProgramFiles() const { return Win32::CommonProgramFilesFolder(); }
QString CL_Windows::getComputerName() const {
    const QString v = EnvironmentValue("COMPUTERNAME");
    return v.isEmpty() ? QSysInfo::machineHostName() : v;
}
QString CL_Windows::GetMyDocuments() const { return Win32::ProfileFolder(); }

QString CL_Windows::GetPastaPublica() const { return Win32::PublicFolder(); }

QString CL_Windows::GetProgramData() const { return Win32::ProgramDataFolder(); }
QString CL_Windows::GetProgramFiles() const { return Win32::ProgramFilesFolder(); }
QString CL_Windows::GetSystemDir() const { return Win32::SystemFolder(); }

QString CL_Windows::GetTempDir() const {
    QString t = EnvironmentValue("TMPDIR");
    // cleanPath drops a closing slash except for the root, so "/var/tmp//" ends as "/var/tmp/" and
    // "/" stays "/".
    t = t.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(t);
    if (!t.endsWith(QLatin1Char('/'))) t += QLatin1Char('/');
    return t;
}

QString CL_Windows::GetTempFile() const {
    QTemporaryFile f(GetTempDir() + QStringLiteral("TMPXXXXXX.tmp"));
    // Without this the file would be deleted when f goes out of scope, before the caller could use
    // the name. Removing it is the caller's task.
    f.setAutoRemove(false);
    if (!f.open()) return QString();   // created exclusively, empty, mode 0600
    return f.fileName();
}

QString CL_Windows::GetWindowsDir() const { return Win32::WindowsFolder(); }

QString CL_Windows::GetUserName() const {
    // getpwuid returns a pointer to static storage that a later call may overwrite, so the name is
    // copied at once.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = EnvironmentValue("USER");
    return user.isEmpty() ? EnvironmentValue("username") : user;
}

} // namespace vex_geral
