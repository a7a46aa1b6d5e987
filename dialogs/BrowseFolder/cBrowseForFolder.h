#pragma once
// The folder-browse dialog class: owner, title, root, starting folder and options, then
// BrowseForFolder gives the chosen folder's path ("" when cancelled). While the dialog is up it
// raises Initialized, SelectionChanged and ValidationFailed (direct connections: handlers may
// change the by-reference arguments) and takes SetFolder and SetStatus.
//
// RootDir and InitialDir are turned into full paths when the dialog opens (relative names against
// the current folder; "\" taken as "/"); a folder that does not exist gives no root (the whole
// file system) or no starting selection. Paths have no length limit.
//
// Errors (source "vex_BrowseFolder.cBrowseForFolder"):
//   26002        "Operation invalid unless dialog is displayed." (SetFolder, SetStatus, the dialog
//                window) outside BrowseForFolder
//   -2147192504 + errno, with the system's text: a path that cannot be made full (a NUL in it,
//                a current folder that no longer exists)
// SpecialFolderLocation never raises: virtual folders (printers, control panel ...) give "".
#include "Win32.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace vex_BrowseFolder {

class BrowseDialog;

class cBrowseForFolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool EditBox MEMBER EditBox)
    Q_PROPERTY(bool StatusText MEMBER StatusText)
    Q_PROPERTY(bool FileSystemOnly MEMBER FileSystemOnly)
    Q_PROPERTY(bool ValidateEditBox MEMBER ValidateEditBox)
    Q_PROPERTY(bool UseNewUI MEMBER UseNewUI)
    Q_PROPERTY(QString Title MEMBER Title)
    Q_PROPERTY(int hwndOwner MEMBER hwndOwner)
    Q_PROPERTY(QString InitialDir MEMBER InitialDir)
    Q_PROPERTY(QString RootDir MEMBER RootDir)
public:
    enum efbrCSIDLConstants : int {
        CSIDL_DESKTOP = 0, CSIDL_INTERNET = 1, CSIDL_PROGRAMS = 2, CSIDL_CONTROLS = 3, CSIDL_PRINTERS = 4,
        CSIDL_PERSONAL = 5, CSIDL_FAVORITES = 6, CSIDL_STARTUP = 7, CSIDL_RECENT = 8, CSIDL_SENDTO = 9,
        CSIDL_BITBUCKET = 10, CSIDL_STARTMENU = 11, CSIDL_DESKTOPDIRECTORY = 16, CSIDL_DRIVES = 17,
        CSIDL_NETWORK = 18, CSIDL_NETHOOD = 19, CSIDL_FONTS = 20, CSIDL_TEMPLATES = 21,
        CSIDL_COMMON_STARTMENU = 22, CSIDL_COMMON_PROGRAMS = 23, CSIDL_COMMON_STARTUP = 24,
        CSIDL_COMMON_DESKTOPDIRECTORY = 25, CSIDL_APPDATA = 26, CSIDL_PRINTHOOD = 27, CSIDL_LOCAL_APPDATA = 28,
        CSIDL_ALTSTARTUP = 29, CSIDL_COMMON_ALTSTARTUP = 30, CSIDL_COMMON_FAVORITES = 31,
        CSIDL_INTERNET_CACHE = 32, CSIDL_COOKIES = 33, CSIDL_HISTORY = 34, CSIDL_COMMON_APPDATA = 35,
        CSIDL_WINDOWS = 36, CSIDL_SYSTEM = 37, CSIDL_PROGRAM_FILES = 38, CSIDL_MYPICTURES = 39,
        CSIDL_PROFILE = 40, CSIDL_PROGRAM_FILES_COMMON = 43, CSIDL_COMMON_TEMPLATES = 45,
        CSIDL_COMMON_DOCUMENTS = 46, CSIDL_COMMON_ADMINTOOLS = 47, CSIDL_ADMINTOOLS = 48,
        CSIDL_FLAG_CREATE = 32768, CSIDL_FLAG_DONT_VERIFY = 16384, CSIDL_FLAG_MASK = 65280,
    };
    Q_ENUM(efbrCSIDLConstants)

    static constexpr long errNotDisplayed = 26002;
    static constexpr long errSystemBase = -2147192504;   // plus the system's error code

    explicit cBrowseForFolder(QObject* parent = nullptr) : QObject(parent) {}
    ~cBrowseForFolder() override;

    Q_INVOKABLE QString SpecialFolderLocation(int eFolder) const;

    bool EditBox = false;
    bool StatusText = false;
    bool FileSystemOnly = false;
    bool ValidateEditBox = false;
    bool UseNewUI = false;
    QString Title = QStringLiteral("Choose Folder");
    int hwndOwner = 0;
    QString InitialDir;
    QString RootDir;

    Q_INVOKABLE QString BrowseForFolder();
    Q_INVOKABLE QVariant DisplayName() const { return m_displayName; }
    Q_INVOKABLE void SetFolder(const QString& sPath);
    Q_INVOKABLE void SetStatus(const QString& sText);

    // The dialog's window while it is shown (26002 otherwise), for the embedded browser.
    Win32::HWND dialogWindow() const;
    BrowseDialog* dialog() const;
    bool isShown() const { return m_shown; }

signals:
    void Initialized();
    void SelectionChanged(const QString& sPath, bool& bAllowOk);
    void ValidationFailed(const QString& sPath, bool& bKeepOpen);

private:
    int callback(BrowseDialog* d, int msg, const QString& value);
    [[noreturn]] void notDisplayed() const;

    QString m_displayName;
    bool m_shown = false;
    QPointer<BrowseDialog> m_dialog;
    QString m_start;
};

// The full form of a path as the system gives it (no check that it exists); raises
// -2147192504 + errno when it cannot be made.
QString FullPath(const QString& path, const QString& source);

} // namespace vex_BrowseFolder
