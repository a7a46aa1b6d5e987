#pragma once
// Where an archive entry may land below the extraction folder, and the folders on the way made
// without following any link.
#include <QString>
#include <QStringList>

namespace ZipSupport {

// The parts of the path an entry name gives below the extraction folder. With folder names "\"
// counts as "/", a drive and leading separators are dropped, "." and ".." parts removed (`amended`
// set when a drive, a leading separator or ".." was dropped); without them only the last part is
// kept, and "", "." and ".." give nothing. Blanks become "_" with `underscores`.
QStringList safeParts(const QString& entryName, bool folderNames, bool underscores, bool* amended);

enum class FolderCheck { Ok, ThroughLink, NotAFolder, Failed };
// Makes root/parts[0]/parts[1]/... as needed, refusing any part that is a link.
FolderCheck makeFolders(const QString& root, const QStringList& parts);

} // namespace ZipSupport
