// Entry names made safe, and folders made below the extraction folder without following links.
#include "SafePaths.h"
#include "ArchiveSupport.h"

#include <cerrno>
#include <sys/stat.h>

namespace ZipSupport {

// Splits the name at "/" and filters the parts; an empty list tells the caller that nothing usable
// is left, as for "docs/" without folder names.
QStringList safeParts(const QString& entryName, bool folderNames, bool underscores, bool* amended) {
    *amended = false;
    const QString name = slashes(entryName);
    QStringList parts = name.split(QLatin1Char('/'));
    if (!folderNames) {
        const QString last = parts.last();
        if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) return {};
        parts = QStringList{last};
    } else {
        if (!parts.isEmpty() && parts.first().size() >= 2 && parts.first().at(1) == QLatin1Char(':') &&
            parts.first().at(0).isLetter()) {
            // Cut before the loop below, so that what follows the drive is still filtered:
            // "C:../a" becomes "../a", then "a".
            parts.first() = parts.first().mid(2);
            *amended = true;
        }
        // Only the flag is set here; the empty first part that a leading "/" leaves is dropped in
        // the loop.
        if (name.startsWith(QLatin1Char('/'))) *amended = true;
        QStringList kept;
        for (const QString& p : parts) {
            if (p.isEmpty() || p == QLatin1String(".")) continue;
            if (p == QLatin1String("..")) {
                *amended = true;
                // Dropped, not resolved against the part before it: "a/../b" gives "a/b", not "b".
                continue;
            }
            kept.append(p);
        }
        parts = kept;
    }
    if (underscores)
        for (QString& p : parts) p.replace(QLatin1Char(' '), QLatin1Char('_'));
    return parts;
}

// Walks down from `root`, which is not itself checked; empty `parts` give Ok, and folders already
// made stay when a later part fails.
FolderCheck makeFolders(const QString& root, const QStringList& parts) {
    QString path = root;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray name = fileName(path);
        struct stat st;
        if (::lstat(name.constData(), &st) != 0) {
            if (errno != ENOENT) return FolderCheck::Failed;
            // EEXIST means something took the name since the lstat above; the next lstat finds out
            // what it is.
            if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST) return FolderCheck::Failed;
            if (::lstat(name.constData(), &st) != 0) return FolderCheck::Failed;
        }
        if (S_ISLNK(st.st_mode)) return FolderCheck::ThroughLink;
        if (!S_ISDIR(st.st_mode)) return FolderCheck::NotAFolder;
    }
    return FolderCheck::Ok;
}

} // namespace ZipSupport
