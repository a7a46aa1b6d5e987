#include "cFindFile.h"
#include "cl_Directorias.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <vector>

namespace vex_geral {

// ---------------------------------------------------------------------------------------------
// Wildcards. The directory search turns a pattern into the system's DOS-style wildcards before
// matching, and so do we:
//   "?"                  -> QM:    one character, or none at a "." or at the end of the name
//   "." before "?" / "*" -> DOT:   a "." or nothing at the end of the name
//   "." at the end       -> DOT
//   "*" before "."       -> DSTAR: any run that stops short of the name's last "."
//   other "*"            -> STAR:  any run
// All comparisons ignore case. Thus "*.*" and "a*.*" match names without a dot, "*." matches
// only names without one, and "*.txt" matches "a.b.txt" but not "a.txt.bak".
namespace {

enum Tok : char32_t { Star = 0x110000, DStar, Qm, Dot };

std::vector<char32_t> compileSpec(const QString& pattern) {
    std::vector<char32_t> out;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern.at(i);
        const QChar next = i + 1 < n ? pattern.at(i + 1) : QChar();
        if (c == QLatin1Char('?')) out.push_back(Qm);
        else if (c == QLatin1Char('*')) out.push_back(next == QLatin1Char('.') ? DStar : Star);
        else if (c == QLatin1Char('.') && (i + 1 == n || next == QLatin1Char('?') || next == QLatin1Char('*')))
            out.push_back(Dot);
        else out.push_back(c.toCaseFolded().unicode());
    }
    return out;
}

} // namespace

bool MatchesFileSpec(const QString& name, const QString& pattern) {
    const std::vector<char32_t> p = compileSpec(pattern);
    const qsizetype n = name.size();
    const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
    std::vector<char32_t> s(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) s[size_t(i)] = name.at(i).toCaseFolded().unicode();

    // reach[j] after processing k tokens: the first j characters can be matched by them.
    std::vector<char> reach(size_t(n) + 1, 0), next(size_t(n) + 1, 0);
    reach[0] = 1;
    for (char32_t t : p) {
        std::fill(next.begin(), next.end(), 0);
        for (qsizetype j = 0; j <= n; ++j) {
            if (!reach[size_t(j)]) continue;
            switch (t) {
            case Star:
                for (qsizetype k = j; k <= n; ++k) next[size_t(k)] = 1;
                break;
            case DStar: {
                const qsizetype limit = (lastDot >= j) ? lastDot : n;
                for (qsizetype k = j; k <= limit; ++k) next[size_t(k)] = 1;
                break;
            }
            case Qm:
                if (j == n || s[size_t(j)] == U'.') next[size_t(j)] = 1;
                else next[size_t(j) + 1] = 1;
                break;
            case Dot:
                if (j == n) next[size_t(j)] = 1;
                else if (s[size_t(j)] == U'.') next[size_t(j) + 1] = 1;
                break;
            default:
                if (j < n && s[size_t(j)] == t) next[size_t(j) + 1] = 1;
                break;
            }
        }
        reach.swap(next);
    }
    return reach[size_t(n)] != 0;
}

// ---------------------------------------------------------------------------------------------
// The directory search: the entries of a pattern's folder whose names match its last part, in
// name order without regard to case, "." and ".." included as the system lists them. The
// kernel's pseudo file systems are never listed.
namespace {

struct DirEntry {
    QString name;
    bool realFolder = false;   // a folder, not a link to one
};

bool isPseudoFileSystem(const QString& absDir) {
    for (const char* root : {"/proc", "/sys", "/dev"}) {
        const QString r = QLatin1String(root);
        if (absDir == r || absDir.startsWith(r + QLatin1Char('/'))) return true;
    }
    return false;
}

QList<DirEntry> searchPattern(const QString& pattern) {
    QList<DirEntry> out;
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    const QString dirPart = slash >= 0 ? pattern.left(slash + 1) : QString();
    const QString namePart = pattern.mid(slash + 1);
    if (namePart.isEmpty()) return out;
    QDir dir(dirPart.isEmpty() ? QStringLiteral(".") : dirPart);
    const QString absDir = QDir::cleanPath(dir.absolutePath());
    if (isPseudoFileSystem(absDir) || !dir.exists()) return out;
    const bool root = absDir == QLatin1String("/");
    const QFileInfoList infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : infos) {
        const QString name = fi.fileName();
        if (root && (name == QLatin1String(".") || name == QLatin1String(".."))) continue;
        if (!MatchesFileSpec(name, namePart)) continue;
        out.append({name, fi.isDir() && !fi.isSymLink()});
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool cFindFile::FindAll(VBA::Variant& FileListArray) {
    // A search is under way (this call comes from one of its events or from a message handled
    // during it): stop it and refuse this one. Its list is left alone.
    if (m_running) {
        m_searching = false;
        return false;
    }
    if (m_fileSpec.isEmpty() || m_path.isEmpty()) return false;

    m_running = true;
    m_abandoned = false;
    m_found.clear();
    m_searching = true;
    try { emit BeginFindFiles(); } catch (...) {}

    // Path is read once; "\" is taken as a folder separator.
    searchFolder(ToLocalPath(m_path));

    m_searching = false;
    VBA::VariantArray list;
    list.reserve(m_found.size() + 1);
    list.append(VBA::Variant(QString()));
    for (const QString& f : std::as_const(m_found)) list.append(VBA::Variant(f));
    int count = int(m_found.size());
    m_found.clear();
    m_running = false;
    try { emit EndFindFiles(count); } catch (...) {}
    FileListArray = VBA::Variant(list);
    return true;
}

bool cFindFile::keepGoing() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    return m_searching && !m_abandoned;
}

void cFindFile::searchFolder(const QString& folder) {
    if (!keepGoing()) return;
    // The folder's own listing is finished before its files are matched and before the walk
    // goes down; links to folders are never followed, and dot folders never entered.
    QStringList subFolders;
    for (const DirEntry& e : searchPattern(folder + QStringLiteral("*.*"))) {
        if (e.realFolder && !e.name.startsWith(QLatin1Char('.'))) subFolders << e.name;
    }
    findInFolder(folder);
    for (const QString& s : std::as_const(subFolders)) {
        if (m_abandoned) return;
        searchFolder(folder + s + QLatin1Char('/'));
    }
}

void cFindFile::findInFolder(const QString& folder) {
    // FileSpec is read afresh for every folder.
    const QList<DirEntry> matches = searchPattern(folder + m_fileSpec);
    for (const DirEntry& e : matches) {
        if (!keepGoing()) return;
        const QString path = folder + e.name;
        m_found << path;
        QString fileName = path;
        bool cancel = false;
        try {
            emit FoundFile(fileName, cancel);
        } catch (...) {
            // A failing handler gives up the rest of the walk.
            m_abandoned = true;
            return;
        }
        // Only a cancel stops here; a FindAll called from the handler has stopped it already.
        if (cancel) m_searching = false;
    }
}

} // namespace vex_geral
