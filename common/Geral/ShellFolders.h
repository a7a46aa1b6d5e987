#pragma once
// Shell special folders by CSIDL number.
//
// The folder number is the low byte of csidl; CSIDL_FLAG_CREATE creates a missing folder,
// CSIDL_FLAG_DONT_VERIFY gives the path even when the folder is missing; otherwise a missing
// folder, a virtual folder or an unknown number gives "". Per-user folders are the current
// user's (there is no "default user" profile on Linux).
//
//   CSIDL                               Linux place
//   DESKTOP 0, DESKTOPDIRECTORY 16      XDG desktop folder
//   PROGRAMS 2, STARTMENU 11            $XDG_DATA_HOME/applications
//   PERSONAL 5, MYDOCUMENTS 12          XDG documents folder
//   STARTUP 7                           $XDG_CONFIG_HOME/autostart
//   MYMUSIC 13                          XDG music folder
//   MYVIDEO 14                          XDG videos folder
//   FONTS 20                            /usr/share/fonts
//   TEMPLATES 21                        XDG templates folder
//   COMMON_STARTMENU 22,
//   COMMON_PROGRAMS 23                  <first of $XDG_DATA_DIRS>/applications
//   COMMON_STARTUP 24                   <first of $XDG_CONFIG_DIRS (/etc/xdg)>/autostart
//   APPDATA 26, LOCAL_APPDATA 28        $XDG_DATA_HOME (~/.local/share)
//   INTERNET_CACHE 32                   $XDG_CACHE_HOME (~/.cache)
//   COMMON_APPDATA 35                   CL_Windows::GetProgramData
//   WINDOWS 36                          CL_Windows::GetWindowsDir (/etc)
//   SYSTEM 37, SYSTEMX86 41             CL_Windows::GetSystemDir (/usr/lib)
//   PROGRAM_FILES 38, PROGRAM_FILESX86 42          CL_Windows::GetProgramFiles (/opt)
//   MYPICTURES 39                       XDG pictures folder
//   PROFILE 40                          $HOME
//   PROGRAM_FILES_COMMON 43, PROGRAM_FILES_COMMONX86 44  CL_Windows::GetCommonProgramFiles
//   COMMON_DOCUMENTS 46                 CL_Windows::GetPastaPublica
//   RESOURCES 56                        /usr/share/themes
//   INTERNET 1, CONTROLS 3, PRINTERS 4, FAVORITES 6, RECENT 8, SENDTO 9, BITBUCKET 10,
//   DRIVES 17, NETWORK 18, NETHOOD 19, COMMON_DESKTOPDIRECTORY 25, PRINTHOOD 27,
//   ALTSTARTUP 29, COMMON_ALTSTARTUP 30, COMMON_FAVORITES 31, COOKIES 33, HISTORY 34,
//   COMMON_TEMPLATES 45, COMMON_ADMINTOOLS 47, ADMINTOOLS 48, CONNECTIONS 49,
//   COMMON_MUSIC 53, COMMON_PICTURES 54, COMMON_VIDEO 55, RESOURCES_LOCALIZED 57,
//   COMMON_OEM_LINKS 58, CDBURN_AREA 59, COMPUTERSNEARME 61      no Linux place: ""
#include <QObject>
#include <QString>

namespace vex_geral {

class ShellFolders : public QObject {
    Q_OBJECT
public:
    enum CSIDL_VALUES : int32_t {
        CSIDL_DESKTOP = 0, CSIDL_INTERNET = 1, CSIDL_PROGRAMS = 2, CSIDL_CONTROLS = 3, CSIDL_PRINTERS = 4,
        CSIDL_PERSONAL = 5, CSIDL_FAVORITES = 6, CSIDL_STARTUP = 7, CSIDL_RECENT = 8, CSIDL_SENDTO = 9,
        CSIDL_BITBUCKET = 10, CSIDL_STARTMENU = 11, CSIDL_MYDOCUMENTS = 12, CSIDL_MYMUSIC = 13,
        CSIDL_MYVIDEO = 14, CSIDL_DESKTOPDIRECTORY = 16, CSIDL_DRIVES = 17, CSIDL_NETWORK = 18,
        CSIDL_NETHOOD = 19, CSIDL_FONTS = 20, CSIDL_TEMPLATES = 21, CSIDL_COMMON_STARTMENU = 22,
        CSIDL_COMMON_PROGRAMS = 23, CSIDL_COMMON_STARTUP = 24, CSIDL_COMMON_DESKTOPDIRECTORY = 25,
        CSIDL_APPDATA = 26, CSIDL_PRINTHOOD = 27, CSIDL_LOCAL_APPDATA = 28, CSIDL_ALTSTARTUP = 29,
        CSIDL_COMMON_ALTSTARTUP = 30, CSIDL_COMMON_FAVORITES = 31, CSIDL_INTERNET_CACHE = 32,
        CSIDL_COOKIES = 33, CSIDL_HISTORY = 34, CSIDL_COMMON_APPDATA = 35, CSIDL_WINDOWS = 36,
        CSIDL_SYSTEM = 37, CSIDL_PROGRAM_FILES = 38, CSIDL_MYPICTURES = 39, CSIDL_PROFILE = 40,
        CSIDL_SYSTEMX86 = 41, CSIDL_PROGRAM_FILESX86 = 42, CSIDL_PROGRAM_FILES_COMMON = 43,
        CSIDL_PROGRAM_FILES_COMMONX86 = 44, CSIDL_COMMON_TEMPLATES = 45, CSIDL_COMMON_DOCUMENTS = 46,
        CSIDL_COMMON_ADMINTOOLS = 47, CSIDL_ADMINTOOLS = 48, CSIDL_CONNECTIONS = 49, CSIDL_COMMON_MUSIC = 53,
        CSIDL_COMMON_PICTURES = 54, CSIDL_COMMON_VIDEO = 55, CSIDL_RESOURCES = 56,
        CSIDL_RESOURCES_LOCALIZED = 57, CSIDL_COMMON_OEM_LINKS = 58, CSIDL_CDBURN_AREA = 59,
        CSIDL_COMPUTERSNEARME = 61, CSIDL_FLAG_PER_USER_INIT = 2048, CSIDL_FLAG_NO_ALIAS = 4096,
        CSIDL_FLAG_DONT_VERIFY = 16384, CSIDL_FLAG_CREATE = -32768, CSIDL_FLAG_MASK = -256,
    };
    Q_ENUM(CSIDL_VALUES)

    explicit ShellFolders(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString GetSpecialFolderPath(int csidl) const;
};

} // namespace vex_geral
