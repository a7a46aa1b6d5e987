#include "CL_Windows.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryFile>
#include <pwd.h>
#include <unistd.h>

namespace vex_geral {

QString EnvironmentValue(const char* name) {
    QString v = qEnvironmentVariable(name);
    qsizetype a = 0, b = v.size();
    while (a < b && v.at(a) == QLatin1Char(' ')) ++a;
    while (b > a && v.at(b - 1) == QLatin1Char(' ')) --b;
    return v.mid(a, b - a);
}

QString FirstFolderOf(const char* variable, const QString& fallback) {
    const QStringList dirs = qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs.isEmpty() ? fallback : QDir::cleanPath(dirs.first());
}

namespace {

QString orPlace(const char* variable, const QString& place) {
    const QString v = EnvironmentValue(variable);
    return v.isEmpty() ? place : v;
}

QString firstDataDir() { return FirstFolderOf("XDG_DATA_DIRS", QStringLiteral("/usr/local/share")); }

QString dataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

} // namespace

QString CL_Windows::GetAllUsersProfile() const { return orPlace("ALLUSERSPROFILE", firstDataDir()); }
QString CL_Windows::GetAppData() const { return orPlace("APPDATA", dataHome()); }
QString CL_Windows::GetCommonProgramFiles() const { return orPlace("CommonProgramFiles", QStringLiteral("/usr/local/share")); }
QString CL_Windows::getComputerName() const { return orPlace("COMPUTERNAME", QSysInfo::machineHostName()); }
QString CL_Windows::GetMyDocuments() const { return orPlace("USERPROFILE", QDir::homePath()); }

QString CL_Windows::GetPastaPublica() const {
    QString v = EnvironmentValue("PUBLIC");
    if (v.isEmpty()) v = EnvironmentValue("ALLUSERSPROFILE");
    if (!v.isEmpty()) return v;
    const QString share = QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation);
    if (!share.isEmpty() && QFileInfo(share).isDir()) return share;
    return dataHome();
}

QString CL_Windows::GetProgramData() const { return orPlace("ProgramData", firstDataDir()); }
QString CL_Windows::GetProgramFiles() const { return orPlace("ProgramFiles", QStringLiteral("/opt")); }
QString CL_Windows::GetSystemDir() const { return QStringLiteral("/usr/lib"); }

QString CL_Windows::GetTempDir() const {
    QString t = EnvironmentValue("TMPDIR");
    t = t.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(t);
    if (!t.endsWith(QLatin1Char('/'))) t += QLatin1Char('/');
    return t;
}

QString CL_Windows::GetTempFile() const {
    QTemporaryFile f(GetTempDir() + QStringLiteral("TMPXXXXXX.tmp"));
    f.setAutoRemove(false);
    if (!f.open()) return QString();   // created exclusively, empty, mode 0600
    return f.fileName();
}

QString CL_Windows::GetWindowsDir() const { return QStringLiteral("/etc"); }

QString CL_Windows::GetUserName() const {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = EnvironmentValue("USER");
    return user.isEmpty() ? EnvironmentValue("username") : user;
}

} // namespace vex_geral
