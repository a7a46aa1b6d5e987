#pragma once
// System folders, a new temporary file, the user and computer names.
//
// Where each answer comes from on Linux (the folders are those of platform/win/SystemFolders.h):
// the Windows environment variable first (so an installation or a test can set it), then the
// Linux place.
//
//   member                 variable(s)                  Linux place
//   GetAllUsersProfile     ALLUSERSPROFILE              first folder of $XDG_DATA_DIRS (/usr/local/share)
//   GetAppData             APPDATA                      $XDG_DATA_HOME (~/.local/share)
//   GetCommonProgramFiles  CommonProgramFiles           /usr/local/share
//   getComputerName        COMPUTERNAME                 the host name
//   GetMyDocuments         USERPROFILE                  $HOME (the profile folder itself)
//   GetPastaPublica        PUBLIC, then ALLUSERSPROFILE the XDG public-share folder when it
//                                                       exists (~/Public), else $XDG_DATA_HOME
//   GetProgramData         ProgramData                  first folder of $XDG_DATA_DIRS (/usr/local/share)
//   GetProgramFiles        ProgramFiles                 /opt
//   GetSystemDir           -                            /usr/lib
//   GetTempDir             TMPDIR                       /tmp, always with its closing "/"
//   GetTempFile            -                            a new empty file "TMP....tmp" in GetTempDir,
//                                                       created at once, private to its owner
//   GetWindowsDir          -                            /etc
//   GetUserName            -                            the account name of the process owner,
//                                                       else $USER, else $username
// Values of variables lose their leading and trailing blanks; an unset variable is empty.
#include <QObject>
#include <QString>
#include "SystemFolders.h"

namespace vex_geral {

class CL_Windows : public QObject {
    Q_OBJECT
public:
    explicit CL_Windows(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString GetAllUsersProfile() const;
    Q_INVOKABLE QString GetAppData() const;
    Q_INVOKABLE QString GetCommonProgramFiles() const;
    Q_INVOKABLE QString getComputerName() const;
    Q_INVOKABLE QString GetMyDocuments() const;
    Q_INVOKABLE QString GetPastaPublica() const;
    Q_INVOKABLE QString GetProgramData() const;
    Q_INVOKABLE QString GetProgramFiles() const;
    Q_INVOKABLE QString GetSystemDir() const;
    Q_INVOKABLE QString GetTempDir() const;
    // "" when no file can be created there.
    Q_INVOKABLE QString GetTempFile() const;
    Q_INVOKABLE QString GetWindowsDir() const;
    Q_INVOKABLE QString GetUserName() const;
};

using Win32::EnvironmentValue;
using Win32::FirstFolderOf;

} // namespace vex_geral
