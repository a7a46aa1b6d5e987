// The zip tool's run over libzip: names expanded, the archive updated in a temporary file and
// renamed over the old one, or discarded on any failure or cancel.
#include "ArchiveReader.h"
#include "ArchiveSupport.h"
#include "InfoZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace InfoZip {

namespace {

// Runs one zip job with the callbacks and options last stored by ZpInit and ZpSetOptions, which
// the functions here read from two globals. ZpArchive has NameExpander turn the given names into
// Items, opens the archive, then deletes matching entries or adds the items, and sets a comment if
// asked. Nothing reaches the old archive before close(), so the earlier returns simply leave it
// unclosed. An Item carries the file status taken while expanding, which addEntries uses for the
// age test and passes on with the new entry. Callbacks print progress, supply passwords and
// comment, and can cancel.
ZipUserFunctions g_functions;
ZPOPT g_options;

// Exit codes of the zip tool.
enum ZipResult : int {
    ZE_OK = 0, ZE_FORM = 3, ZE_MEM = 4, ZE_ABORT = 9, ZE_TEMP = 10, ZE_READ = 11, ZE_NONE = 12,
    ZE_NAME = 13, ZE_WRITE = 14, ZE_CREAT = 15, ZE_PARMS = 16, ZE_OPEN = 18,
};

// dev and ino tell whether two paths lead to the same file, which add() needs when names clash.
// They stay 0 for a folder.
struct Item {
    QString path;      // on disk
    QString name;      // in the archive ("/" at the end for a folder)
    bool folder = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct stat st = {};   // a file's status, taken once when it was found
};

void print(const QString& text) {
    if (g_options.Quiet || !g_functions.print) return;
    // The bytes live only until this function returns, so the callback must not keep the pointer.
    const QByteArray bytes = text.toUtf8();
    g_functions.print(bytes.constData(), static_cast<unsigned long>(bytes.size()));
}

// The stored form of a path: "/" between parts, no drive, no leading "/", no "." or ".." parts.
QString storedName(const QString& path, bool junk) {
    // C:/docs/../a//b.txt becomes docs/a/b.txt: the drive and empty parts go, and ".." is dropped
    // without taking docs away. With junk only b.txt is left. A path such as "/" or ".." gives an
    // empty name.
    QStringList parts = ZipSupport::slashes(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().size() >= 2 && parts.first().at(1) == QLatin1Char(':')) {
        // The drive may be joined to the first name, as in C:a.txt, which leaves a.txt; a bare C:
        // leaves nothing and is removed.
        parts.first() = parts.first().mid(2);
        if (parts.first().isEmpty()) parts.removeFirst();
    }
    QStringList kept;
    for (const QString& p : parts)
        if (p != QLatin1String(".") && p != QLatin1String("..")) kept.append(p);
    if (junk) return kept.isEmpty() ? QString() : kept.last();
    return kept.join(QLatin1Char('/'));
}

// Collects the items for the given names, in the order found and once per stored name. It keeps a
// reference to the options and a pointer to the archive's status, so both must outlive it. Read
// conflict() and items() after the last expand(), since each call adds to the same list.
class NameExpander {
public:
    NameExpander(const ZPOPT& o, const struct stat* archive) : m_opt(o), m_archive(archive) {}

    // Expands one name; false when it matches nothing readable.
    bool expand(const QString& given) {
        const QString s = ZipSupport::slashes(given);
        if (s.trimmed().isEmpty()) return false;
        const size_t before = m_items.size();
        // A name that exists as it is, wildcard characters and all, is taken literally.
        struct stat st;
        const bool exists = ::stat(ZipSupport::fileName(s).constData(), &st) == 0;
        if (!ZipSupport::hasWildcards(s) || exists) {
            if (!exists) return false;
            if (S_ISDIR(st.st_mode)) {
                addFolder(s, m_opt.Recurse != 0);
                return true;
            }
            return addFile(s, true, &st);
        }
        // Wildcards: the folders of the pattern are expanded part by part; with recursion the
        // last part is also sought in every sub-folder.
        const int cut = s.lastIndexOf(QLatin1Char('/'));
        const QString dirPattern = cut < 0 ? QString() : s.left(cut + 1);
        const QString namePattern = s.mid(cut + 1);
        for (const QString& dir : expandFolders(dirPattern)) {
            if (m_opt.Recurse) {
                walk(dir, namePattern);
            } else {
                for (const QString& entry : listed(dir)) {
                    if (!matches(namePattern, entry)) continue;
                    const QString path = dir + entry;
                    // Without recursion a matching folder gives its own entry and none of its
                    // contents.
                    if (QFileInfo(path).isDir()) addFolder(path, false);
                    else addFile(path, false);
                }
            }
        }
        return m_items.size() > before || m_matchedFolder;
    }

    std::vector<Item>& items() { return m_items; }
    bool conflict() const { return m_conflict; }

private:
    bool matches(const QString& pattern, const QString& name) const {
        return ZipSupport::wildMatch(pattern, name, true, true, !m_opt.SystemAndHidden);
    }

    // Entries of a folder, without "." and "..", sorted.
    QStringList listed(const QString& dir) const {
        // An empty dir means the current folder. Callers put dir in front of each entry, so paths
        // found there carry no "./".
        QDir d(dir.isEmpty() ? QStringLiteral(".") : dir);
        return d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QStringList expandFolders(const QString& pattern) const {
        QStringList current{pattern.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString()};
        for (const QString& part : pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            QStringList next;
            for (const QString& base : current) {
                if (!ZipSupport::hasWildcards(part)) {
                    if (QFileInfo(base + part).isDir()) next.append(base + part + QLatin1Char('/'));
                    continue;
                }
                for (const QString& e : listed(base))
                    if (matches(part, e) && QFileInfo(base + e).isDir()) next.append(base + e + QLatin1Char('/'));
            }
            current = next;
        }
        return current;
    }

    // dir must be empty or end in "/", because entry names are appended to it directly.
    void walk(const QString& dir, const QString& namePattern) {
        for (const QString& e : listed(dir)) {
            const QString path = dir + e;
            const QFileInfo info(path);
            // Linked folders are not entered, which keeps a link to a parent folder from recursing
            // without end. They fall to the last branch, where addFile() skips them as not
            // regular.
            if (info.isDir() && !info.isSymLink()) {
                // A folder whose own name matches is taken whole, whatever its contents are
                // called. One that does not match is only searched, and a dot folder only with
                // SystemAndHidden.
                if (matches(namePattern, e)) addFolder(path, true);
                else if (m_opt.SystemAndHidden || !e.startsWith(QLatin1Char('.'))) walk(path + QLatin1Char('/'), namePattern);
            } else if (matches(namePattern, e)) {
                addFile(path, false);
            }
        }
    }

    void addFolder(const QString& path, bool recurse) {
        m_matchedFolder = true;
        // Leaving out the folder's own entry does not stop the walk below, so its files are still
        // added.
        if (!m_opt.NoDirEntries && !m_opt.JunkDirNames) {
            const QString name = storedName(path, false);
            // The name is empty for a path such as "." or "/", which gets no entry of its own.
            if (!name.isEmpty()) add(Item{path, name + QLatin1Char('/'), true});
        }
        if (!recurse) return;
        QString dir = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        for (const QString& e : listed(dir)) {
            if (!m_opt.SystemAndHidden && e.startsWith(QLatin1Char('.'))) continue;
            const QFileInfo info(dir + e);
            if (info.isDir()) {
                if (!info.isSymLink()) addFolder(dir + e, true);
            } else {
                addFile(dir + e, false);
            }
        }
    }

    // A regular file (links followed); anything else is refused when named, skipped when met.
    // `known`: its status, when taken already.
    bool addFile(const QString& path, bool named, const struct stat* known = nullptr) {
        struct stat st;
        if (known) st = *known;
        else if (::stat(ZipSupport::fileName(path).constData(), &st) != 0) return !named;
        if (!S_ISREG(st.st_mode)) return !named;
        // Keeps the archive from being packed into itself. Device and inode are compared, so
        // another path or a hard link to it is recognised as well.
        if (m_archive && st.st_dev == m_archive->st_dev && st.st_ino == m_archive->st_ino) return true;
        const QString name = storedName(path, m_opt.JunkDirNames != 0);
        if (name.isEmpty()) return !named;
        add(Item{path, name, false, st.st_dev, st.st_ino, st});
        return true;
    }

    // The first item under a stored name stays. The same file reached twice, as a.txt and ./a.txt,
    // is dropped quietly. With folder names junked, a/x.txt and b/x.txt both become x.txt; being
    // different files, they set m_conflict.
    void add(Item item) {
        auto it = m_byName.find(item.name);
        if (it != m_byName.end()) {
            const Item& seen = m_items[it->second];
            if (!item.folder && (seen.dev != item.dev || seen.ino != item.ino)) m_conflict = true;
            return;
        }
        // The map holds an index because push_back may move the items. It is taken before the
        // push, so it is the new item's position.
        m_byName.emplace(item.name, m_items.size());
        m_items.push_back(std::move(item));
    }

    const ZPOPT& m_opt;
    const struct stat* m_archive;
    std::vector<Item> m_items;
    std::map<QString, size_t> m_byName;
    bool m_conflict = false;
    bool m_matchedFolder = false;
};

// libzip reads the sources and writes the archive while closing, so read errors and cancellation
// of the added files show up here. Other codes count as a failed write, whereas openResult() falls
// back to ZE_CREAT.
int closeResult(int zipError) {
    switch (zipError) {
    case ZIP_ER_CANCELLED: return ZE_ABORT;
    case ZIP_ER_OPEN: return ZE_OPEN;
    case ZIP_ER_READ: return ZE_READ;
    case ZIP_ER_MEMORY: return ZE_MEM;
    case ZIP_ER_TMPOPEN: return ZE_TEMP;
    default: return ZE_WRITE;
    }
}

int openResult(int zipError) {
    switch (zipError) {
    case ZIP_ER_NOZIP: case ZIP_ER_INCONS: case ZIP_ER_MULTIDISK: return ZE_FORM;
    case ZIP_ER_MEMORY: return ZE_MEM;
    case ZIP_ER_READ: case ZIP_ER_SEEK: return ZE_READ;
    default: return ZE_CREAT;
    }
}

// Asks for a buffer-filling answer; null when the caller cancels.
bool askPassword(QByteArray* out, const char* prompt) {
    // A missing callback counts as a cancel. *out is set only when true is returned.
    if (!g_functions.password) return false;
    // One zeroed byte more than the callback is told of, so an answer that fills the buffer still
    // ends in a zero.
    char buffer[kPasswordBufferSize + 1] = {};
    if (g_functions.password(buffer, kPasswordBufferSize, prompt, "") != 0) return false;
    *out = QByteArray(buffer, qsizetype(::strnlen(buffer, kPasswordBufferSize)));
    return true;
}

int serviceCancelled(const QString& name) {
    // Without a callback nothing is cancelled; otherwise a result other than zero asks to stop.
    if (!g_functions.service) return 0;
    const QByteArray bytes = name.toUtf8();
    return g_functions.service(bytes.constData(), static_cast<unsigned long>(bytes.size()));
}

int deleteEntries(ZipSupport::WritableArchive& archive, const QStringList& names) {
    zip_t* za = archive.get();
    // The count holds for the whole loop, since zip_delete only marks an entry and the indexes do
    // not shift before the archive is closed.
    const zip_int64_t n = zip_get_num_entries(za, 0);
    bool any = false;
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString entry = ZipSupport::entryName(QByteArray(zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW)));
        for (const QString& given : names) {
            // storedName() drops a trailing slash, so it is put back. Given docs without one, the
            // second test below still finds the folder entry docs/.
            const QString pattern = storedName(given, false) + (given.endsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString());
            if (ZipSupport::wildMatch(pattern, entry, true, false, false) || pattern + QLatin1Char('/') == entry) {
                zip_delete(za, zip_uint64_t(i));
                print(QStringLiteral("deleting: ") + entry);
                if (serviceCancelled(entry)) return ZE_ABORT;
                any = true;
                // One match is enough; a second matching name must not delete and report the entry
                // again.
                break;
            }
        }
    }
    return any ? ZE_OK : ZE_NONE;
}

int addEntries(ZipSupport::WritableArchive& archive, std::vector<Item>& items, bool* added) {
    zip_t* za = archive.get();
    const ZipSupport::LineEnds lineEnds = g_options.CRLFtoLF ? ZipSupport::LineEnds::CrLfToLf
                                          : g_options.LFtoCRLF ? ZipSupport::LineEnds::LfToCrLf
                                                               : ZipSupport::LineEnds::Keep;
    QByteArray password;
    bool asked = false;
    // Found by the names as this engine reads them, not by libzip's reading of names not UTF-8.
    QHash<QString, zip_uint64_t> entries = ZipSupport::entriesByName(za);
    for (const Item& item : items) {
        const QByteArray name = item.name.toUtf8();
        const auto found = entries.constFind(item.name);
        // -1 stands for no entry under this name, and is handed to addFileEntry() in that sense.
        const zip_int64_t existing = found == entries.cend() ? -1 : zip_int64_t(*found);
        const struct stat& st = item.st;
        // Zip times in DOS form step by two seconds, so the file's time goes through dosRounded()
        // first. Compared raw, a file saved at an odd second could look newer than its own entry.
        // When the entry's status cannot be read, the file is added.
        if ((g_options.Freshen || g_options.Update) && existing >= 0) {
            zip_stat_t zs;
            if (zip_stat_index(za, zip_uint64_t(existing), 0, &zs) == 0 && !item.folder &&
                zs.mtime >= ZipSupport::dosRounded(st.st_mtime))
                continue;   // the entry is not older than the file
            if (item.folder) continue;
        }
        // Freshen only renews entries that are there already; Update goes on and adds the new
        // names.
        if (g_options.Freshen && existing < 0) continue;
        if (item.folder) {
            if (existing < 0) {
                const zip_int64_t index = zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8);
                if (index < 0) return ZE_MEM;
                entries.insert(item.name, zip_uint64_t(index));
            }
            *added = true;
            continue;
        }
        // Asked once, at the first file that is really to be written, so a run that skips all its
        // files does not prompt.
        if (g_options.Encrypt && !asked) {
            QByteArray again;
            if (!askPassword(&password, "Enter password: ") || !askPassword(&again, "Verify password: ")) return ZE_ABORT;
            if (password != again) return ZE_PARMS;   // password verification failed
            asked = true;
        }
        const QString shown = item.name;
        const bool replacing = existing >= 0;
        // Name and flag are captured by copy because the callback can run after this loop step is
        // over. archive is captured by reference and has to outlive the source. Returning false
        // passes a cancel on.
        auto onEnd = [shown, replacing, &archive]() {
            print((replacing ? QStringLiteral("updating: ") : QStringLiteral("  adding: ")) + shown);
            if (serviceCancelled(shown) != 0) archive.requestCancel();
            return !archive.cancelRequested();
        };
        QString why;
        zip_source_t* src = ZipSupport::fileSource(za, item.path, lineEnds, onEnd, &why, archive.deflater());
        if (!src) return ZE_OPEN;
        const zip_int64_t index = ZipSupport::addFileEntry(za, name, src, existing, st,
                                                           g_options.Encrypt ? ZIP_EM_TRAD_PKWARE : ZIP_EM_NONE,
                                                           password.constData());
        // Two kinds of failure are told apart: -1 becomes ZE_MEM and lower values become ZE_PARMS.
        if (index == -1) return ZE_MEM;
        if (index < 0) return ZE_PARMS;
        entries.insert(item.name, zip_uint64_t(index));
        *added = true;
    }
    return ZE_OK;
}

} // namespace

int ZpInit(const ZipUserFunctions& functions) {
    g_functions = functions;
    return 1;
}

int ZpSetOptions(const ZPOPT& options) {
    g_options = options;
    return 1;
}

int ZpArchive(int count, const QString& zipFile, const QStringList& names) {
    const QString path = ZipSupport::slashes(zipFile);
    if (path.trimmed().isEmpty()) return ZE_PARMS;
    // count limits the list: 2 with three names takes the first two, a negative count takes none,
    // and one beyond the end takes them all.
    const QStringList givenNames = names.mid(0, qMax(0, count));

    struct stat archiveStat;
    const bool exists = ::stat(ZipSupport::fileName(path).constData(), &archiveStat) == 0;
    if (exists && !S_ISREG(archiveStat.st_mode)) return ZE_CREAT;

    std::vector<Item> items;
    if (!g_options.DeleteEntries) {
        // The archive's status goes along so that addFile() can leave the archive out; a new
        // archive has none to compare.
        NameExpander expander(g_options, exists ? &archiveStat : nullptr);
        for (const QString& given : givenNames) {
            if (!expander.expand(given)) {
                print(QStringLiteral("zip warning: name not matched: ") + given);
                return ZE_OPEN;
            }
        }
        // Names and conflicts are settled before the archive is opened, so these errors cost no
        // work on it.
        if (expander.conflict()) return ZE_PARMS;   // two files under one name
        items = std::move(expander.items());
        // An empty list is acceptable when a comment is to be set, as that alone changes an
        // existing archive.
        if (items.empty() && !g_options.Comment) return ZE_NONE;
    } else if (!exists) {
        return ZE_NAME;
    }

    ZipSupport::WritableArchive archive;
    int zipError = 0;
    // ZIP_CREATE lets a missing file open as an empty archive. ZIP_CHECKCONS adds stricter checks,
    // and an archive that fails them ends as ZE_FORM.
    if (!archive.open(path, ZIP_CREATE | ZIP_CHECKCONS, &zipError)) return openResult(zipError);
    if (zip_get_num_entries(archive.get(), 0) > 1000000) return ZE_FORM;

    int result = ZE_OK;
    bool changed = false;
    if (g_options.DeleteEntries) {
        result = deleteEntries(archive, givenNames);
        changed = result == ZE_OK;
    } else {
        result = addEntries(archive, items, &changed);
    }
    if (result != ZE_OK) return result;   // the archive is discarded

    if (g_options.Comment) {
        char buffer[kCommentBufferSize + 1] = {};
        // A missing callback is treated like a cancelled one, and the entry changes made so far
        // are given up with it.
        if (!g_functions.comment || g_functions.comment(buffer) != 0) return ZE_ABORT;
        if (!archive.setRawComment(QByteArray(buffer, qsizetype(::strnlen(buffer, kCommentBufferSize))))) return ZE_PARMS;
        changed = true;
    }
    // A new archive can end up without entries, as when only a comment was asked for or Freshen
    // found nothing to renew. It returns before close(), so no file is written.
    if (!exists && zip_get_num_entries(archive.get(), 0) == 0) return ZE_NONE;
    // With nothing changed, close() is skipped and the old file is not rewritten.
    if (!changed) return ZE_OK;
    if (!archive.close(&zipError)) return closeResult(zipError);
    return ZE_OK;
}

} // namespace InfoZip
