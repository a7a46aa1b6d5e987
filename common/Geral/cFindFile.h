#pragma once
// Recursive file search from a folder for a name or wildcard pattern, with events. The
// interface keeps processing its messages between folders and before every file reported, so
// the client's buttons and timers run during a search; a second FindAll stops the running one.
#include "Variant.h"
#include <QObject>
#include <QString>
#include <QStringList>

namespace vex_geral {

class cFindFile : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Path READ Path WRITE setPath)
    Q_PROPERTY(QString FileSpec READ FileSpec WRITE setFileSpec)
    Q_PROPERTY(bool Searching READ Searching)

public:
    explicit cFindFile(QObject* parent = nullptr) : QObject(parent) {}

    // Folder where the search starts; a plain prefix of every pattern and every path reported,
    // so it should end with "/" (or "\").
    QString Path() const { return m_path; }
    void setPath(const QString& v) { m_path = v; }
    // Name or pattern sought in each folder, Windows wildcards ("*", "?", "*.*").
    QString FileSpec() const { return m_fileSpec; }
    void setFileSpec(const QString& v) { m_fileSpec = v; }
    bool Searching() const { return m_searching; }

    // Runs a search. True when it ran: FileListArray then holds an array of strings whose
    // element 0 is empty and whose further elements are the paths found, in order. False (and
    // FileListArray untouched) when Path or FileSpec is empty or a search was already running;
    // in that last case the running search stops at its next check.
    Q_INVOKABLE bool FindAll(VBA::Variant& FileListArray);

signals:
    void BeginFindFiles();
    void EndFindFiles(int& FileCount);
    // A handler that sets Cancel stops the search.
    void FoundFile(QString& FileName, bool& Cancel);

private:
    void searchFolder(const QString& folder);
    void findInFolder(const QString& folder);
    bool keepGoing();

    QString m_path;
    QString m_fileSpec;
    bool m_searching = false;
    bool m_running = false;     // from BeginFindFiles to just before EndFindFiles
    bool m_abandoned = false;   // a handler failed: the walk is given up
    QStringList m_found;
};

// Windows file-name matching as the directory search does it: case-insensitive, "*" any run,
// "?" one character (none at a dot or at the end), "*.*" and "name.*" also matching names
// without a dot, "*.ext" matched against the last dot.
bool MatchesFileSpec(const QString& name, const QString& pattern);

} // namespace vex_geral
