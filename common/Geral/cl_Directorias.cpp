/*
 * Creates, deletes, tests and picks folders, reporting failure through the return value. Paths
 * given by callers first go through ToLocalPath, so the later steps see only "/" as separator.
 * Deletion is depth first and creation goes from the top down; neither undoes the steps already
 * done when a later one fails.
 */
#include "cl_Directorias.h"
#include "Services.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vex_geral {

QString ToLocalPath(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

namespace {

bool isDir(const QString& path) {
    if (path.isEmpty()) return false;
    QFileInfo fi(path);
    return fi.isDir();
}

// Deletes the contents of `dir` and then `dir` itself; false at the first failure.
bool removeTree(const QString& dir, bool readOnlyToo) {
    QDir d(dir);
    const QFileInfoList entries =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const QString path = e.absoluteFilePath();
        // Links are tested before folders because isDir follows a link: otherwise a link to a
        // folder would be entered and its target emptied.
        if (e.isSymLink()) {
            if (!QFile::remove(path)) return false;
        } else if (e.isDir()) {
            if (!removeTree(path, readOnlyToo)) return false;
        } else {
            const bool readOnly = !(e.permissions() & QFile::WriteOwner);
            if (readOnly && !readOnlyToo) return false;
            if (!QFile::remove(path)) return false;
        }
    }
    // rmdir removes only an empty folder, so it must come after the loop.
    return QDir().rmdir(dir);
}

} // namespace

bool cl_Directorias::Apagar(const QString& Directoria, bool ApagaReadOnly) const {
    const QString path = ToLocalPath(Directoria);
    QFileInfo fi(path);
    // A link given as the folder itself is refused too.
    if (path.isEmpty() || fi.isSymLink() || !fi.isDir()) return false;
    return removeTree(fi.absoluteFilePath(), ApagaReadOnly);
}

bool cl_Directorias::Criar(const QString& Directoria) const {
    if (Directoria.isEmpty()) return false;
    const QString path = ToLocalPath(Directoria);
    // A network path: the server level cannot be created.
    if (path.startsWith(QLatin1String("//"))) return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    // "/a/b" splits into "", "a", "b": start is "/", then "/a" and "/a/b" are tried. For "a/b"
    // only "a/b" is tried.
    QString start = parts.first() + QLatin1Char('/');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString candidate = start + parts.at(i);
        if (!isDir(candidate)) {
            if (!QDir().mkdir(candidate)) return false;
        }
        start = candidate + QLatin1Char('/');
    }
    return true;
}

QString cl_Directorias::EscolherDirectoria(long) const {
    try {
        const auto chosen =
            Ui::Services::folderDialog().chooseFolder(QStringLiteral("Selecção de directoria"), QString());
        return chosen ? *chosen : QString();
    } catch (...) {
        // A failing dialog looks like a cancelled one to the caller.
        return QString();
    }
}

bool cl_Directorias::ExisteDirectoria(const QString& Directoria) const {
    return isDir(ToLocalPath(Directoria));
}

} // namespace vex_geral
