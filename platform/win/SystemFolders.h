#pragma once
// System and shell folders: where the Windows places are on Linux. One table for every library.
//
// System folders: the Windows environment variable first (so an installation or a test can set
// it), then the Linux place. Values of variables lose their leading and trailing blanks.
//
//   function               variable(s)                  Linux place
//   AllUsersProfileFolder  ALLUSERSPROFILE              first folder of $XDG_DATA_DIRS (/usr/local/share)
//   AppDataFolder          APPDATA                      $XDG_DATA_HOME (~/.local/share)
//   CommonProgramFilesFolder CommonProgramFiles         /usr/local/share
//   ProfileFolder          USERPROFILE                  $HOME
//   PublicFolder           PUBLIC, then ALLUSERSPROFILE the XDG public-share folder when it
//                                                       exists (~/Public), else $XDG_DATA_HOME
//   ProgramDataFolder      ProgramData                  first folder of $XDG_DATA_DIRS (/usr/local/share)
//   ProgramFilesFolder     ProgramFiles                 /opt
//   SystemFolder           -                            /usr/lib
//   WindowsFolder          -                            /etc
//
// Shell special folders by CSIDL number (SpecialFolderPath). The folder number is the low byte
// of csidl; CSIDL_FLAG_CREATE (0x8000) creates a missing folder, CSIDL_FLAG_DONT_VERIFY (0x4000)
// gives the path even when the folder is missing; otherwise a missing folder, a virtual folder
// or an unknown number gives "". Per-user folders are the current user's (there is no "default
// user" profile on Linux).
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
//   COMMON_APPDATA 35                   ProgramDataFolder
//   WINDOWS 36                          WindowsFolder (/etc)
//   SYSTEM 37, SYSTEMX86 41             SystemFolder (/usr/lib)
//   PROGRAM_FILES 38, PROGRAM_FILESX86 42          ProgramFilesFolder (/opt)
//   MYPICTURES 39                       XDG pictures folder
//   PROFILE 40                          $HOME
//   PROGRAM_FILES_COMMON 43, PROGRAM_FILES_COMMONX86 44  CommonProgramFilesFolder
//   COMMON_DOCUMENTS 46                 PublicFolder
//   RESOURCES 56                        /usr/share/themes
//   INTERNET 1, CONTROLS 3, PRINTERS 4, FAVORITES 6, RECENT 8, SENDTO 9, BITBUCKET 10,
//   DRIVES 17, NETWORK 18, NETHOOD 19, COMMON_DESKTOPDIRECTORY 25, PRINTHOOD 27,
//   ALTSTARTUP 29, COMMON_ALTSTARTUP 30, COMMON_FAVORITES 31, COOKIES 33, HISTORY 34,
//   COMMON_TEMPLATES 45, COMMON_ADMINTOOLS 47, ADMINTOOLS 48, CONNECTIONS 49,
//   COMMON_MUSIC 53, COMMON_PICTURES 54, COMMON_VIDEO 55, RESOURCES_LOCALIZED 57,
//   COMMON_OEM_LINKS 58, CDBURN_AREA 59, COMPUTERSNEARME 61      no Linux place: ""
#include <QString>

namespace Win32 {

// A variable of the process environment without its surrounding blanks ("" when unset).
QString EnvironmentValue(const char* name);
// The first folder of a ":"-separated list variable ($XDG_DATA_DIRS ...), else `fallback`.
QString FirstFolderOf(const char* variable, const QString& fallback);

QString AllUsersProfileFolder();
QString AppDataFolder();
QString CommonProgramFilesFolder();
QString ProfileFolder();
QString PublicFolder();
QString ProgramDataFolder();
QString ProgramFilesFolder();
QString SystemFolder();
QString WindowsFolder();

// The folder of a CSIDL number with its flags (table above); "" when there is none.
QString SpecialFolderPath(int csidl);

} // namespace Win32
