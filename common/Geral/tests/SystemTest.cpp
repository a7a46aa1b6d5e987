/*
 * Checks where the system helpers get their answers on Linux: folders and names from Windows-style
 * environment variables first, then from the XDG directories and fixed system paths. The tests set
 * or unset those variables before each question, and the changed answers show that they are read
 * again on every call. Folder numbers go through ShellFolders, which gives a path only when the
 * folder exists unless a flag says otherwise. The last test compares screen size and locale items
 * with Qt and with known values.
 */
#include "CL_Windows.h"
#include "Cl_SysInfo.h"
#include "Locale.h"
#include "ShellFolders.h"
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "ScopedEnv.h"

using namespace vex_geral;

namespace {

using TestSupport::ScopedEnv;

// Each variable has its own value, so a method reading the wrong one fails; blanks at either end
// must be cut.
TEST(CLWindows, EnvironmentFirstAndTrimmed) {
    ScopedEnv env;
    CL_Windows w;
    env.set("ALLUSERSPROFILE", "  /srv/all  ");
    env.set("APPDATA", "/srv/appdata ");
    env.set("CommonProgramFiles", " /srv/common");
    env.set("COMPUTERNAME", " PC01 ");
    env.set("USERPROFILE", "/home/perfil");
    env.set("ProgramData", "/srv/data");
    env.set("ProgramFiles", "/srv/programs");
    env.set("PUBLIC", " /srv/public ");
    EXPECT_EQ(w.GetAllUsersProfile(), QStringLiteral("/srv/all"));
    EXPECT_EQ(w.GetAppData(), QStringLiteral("/srv/appdata"));
    EXPECT_EQ(w.GetCommonProgramFiles(), QStringLiteral("/srv/common"));
    EXPECT_EQ(w.getComputerName(), QStringLiteral("PC01"));
    EXPECT_EQ(w.GetMyDocuments(), QStringLiteral("/home/perfil"));
    EXPECT_EQ(w.GetProgramData(), QStringLiteral("/srv/data"));
    EXPECT_EQ(w.GetProgramFiles(), QStringLiteral("/srv/programs"));
    EXPECT_EQ(w.GetPastaPublica(), QStringLiteral("/srv/public"));
    // A value of blanks counts as no value: the public folder falls back to the one for all users,
    // as it does when the variable is unset.
    env.set("PUBLIC", "   ");
    EXPECT_EQ(w.GetPastaPublica(), QStringLiteral("/srv/all"));
    env.unset("PUBLIC");
    EXPECT_EQ(w.GetPastaPublica(), QStringLiteral("/srv/all"));

    // Shell folders follow the same places.
    ShellFolders s;
    EXPECT_EQ(s.GetSpecialFolderPath(ShellFolders::CSIDL_PROGRAM_FILES_COMMON), QString());  // missing folder
    QTemporaryDir tmp;
    // The same question now succeeds because this directory exists; 43 is the plain number behind
    // the constant.
    env.set("CommonProgramFiles", tmp.path().toLocal8Bit());
    EXPECT_EQ(s.GetSpecialFolderPath(ShellFolders::CSIDL_PROGRAM_FILES_COMMON), tmp.path());
    EXPECT_EQ(s.GetSpecialFolderPath(43), tmp.path());
}

TEST(CLWindows, LinuxPlaces) {
    ScopedEnv env;
    // Variables from the machine running the tests would hide the fallbacks, so they are cleared
    // first.
    for (const char* v : {"ALLUSERSPROFILE", "APPDATA", "CommonProgramFiles", "COMPUTERNAME", "USERPROFILE",
                          "ProgramData", "ProgramFiles", "PUBLIC", "XDG_DATA_DIRS"})
        env.unset(v);
    QTemporaryDir home;
    env.set("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    env.set("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    CL_Windows w;
    EXPECT_EQ(w.GetAllUsersProfile(), QStringLiteral("/usr/local/share"));
    EXPECT_EQ(w.GetProgramData(), QStringLiteral("/usr/local/share"));
    EXPECT_EQ(w.GetAppData(), home.path() + "/data");
    EXPECT_EQ(w.GetCommonProgramFiles(), QStringLiteral("/usr/local/share"));
    EXPECT_EQ(w.GetProgramFiles(), QStringLiteral("/opt"));
    EXPECT_EQ(w.GetMyDocuments(), QDir::homePath());
    EXPECT_FALSE(w.getComputerName().isEmpty());
    EXPECT_FALSE(w.GetUserName().isEmpty());
    EXPECT_EQ(w.GetSystemDir(), QStringLiteral("/usr/lib"));
    EXPECT_EQ(w.GetWindowsDir(), QStringLiteral("/etc"));
    EXPECT_FALSE(w.GetSystemDir().endsWith('/'));
    EXPECT_FALSE(w.GetWindowsDir().endsWith('/'));
    // With neither PUBLIC nor ALLUSERSPROFILE set, the answer is the user's own data folder, not
    // the shared /usr/local/share.
    EXPECT_EQ(w.GetPastaPublica(), home.path() + "/data");
    // The first entry of the list wins, and its trailing slash is dropped.
    env.set("XDG_DATA_DIRS", "/srv/share/:/usr/share");
    EXPECT_EQ(w.GetAllUsersProfile(), QStringLiteral("/srv/share"));
}

TEST(CLWindows, TempFiles) {
    ScopedEnv env;
    QTemporaryDir tmp;
    env.set("TMPDIR", tmp.path().toLocal8Bit());
    CL_Windows w;
    EXPECT_EQ(w.GetTempDir(), tmp.path() + "/");
    // Each call creates its file, so the second name has to differ from the first.
    const QString a = w.GetTempFile(), b = w.GetTempFile();
    EXPECT_NE(a, b);
    for (const QString& f : {a, b}) {
        const QFileInfo fi(f);
        EXPECT_TRUE(fi.isFile()) << f.toStdString();
        EXPECT_EQ(fi.size(), 0);
        EXPECT_EQ(fi.absolutePath(), tmp.path());
        EXPECT_TRUE(fi.fileName().startsWith("TMP"));
        // 0x0077 holds the group and other bits; none may be set, so only the owner can open the
        // file.
        EXPECT_EQ(fi.permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
    }
    // A missing directory gives an empty name, not a file somewhere else.
    env.set("TMPDIR", (tmp.path() + "/none").toLocal8Bit());
    EXPECT_EQ(w.GetTempFile(), QString());
}

TEST(ShellFolders, NumbersAndFlags) {
    ScopedEnv env;
    QTemporaryDir home;
    env.set("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    ShellFolders s;
    EXPECT_EQ(s.GetSpecialFolderPath(ShellFolders::CSIDL_SYSTEM), QStringLiteral("/usr/lib"));
    EXPECT_EQ(s.GetSpecialFolderPath(ShellFolders::CSIDL_PROFILE), QDir::homePath());
    // Numbers without a folder, and virtual folders such as the recycle bin and the drives, have
    // no path and give an empty string.
    for (int unknown : {15, 50, 60, 62, 200, int(ShellFolders::CSIDL_BITBUCKET), int(ShellFolders::CSIDL_DRIVES)})
        EXPECT_EQ(s.GetSpecialFolderPath(unknown), QString()) << unknown;
    // Missing until created, or asked for without checking.
    EXPECT_EQ(s.GetSpecialFolderPath(ShellFolders::CSIDL_APPDATA), QString());
    EXPECT_EQ(s.GetSpecialFolderPath(ShellFolders::CSIDL_APPDATA | ShellFolders::CSIDL_FLAG_DONT_VERIFY),
              home.path() + "/data");
    // Asking without the check only works out the path. This must stay ahead of the creating call
    // below, which makes the folder for the rest of the test.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/data"));
    EXPECT_EQ(s.GetSpecialFolderPath(ShellFolders::CSIDL_APPDATA | ShellFolders::CSIDL_FLAG_CREATE), home.path() + "/data");
    EXPECT_TRUE(QFileInfo(home.path() + "/data").isDir());
    // Shares its folder with CSIDL_APPDATA, so it is found without a flag now that the folder was
    // created.
    EXPECT_EQ(s.GetSpecialFolderPath(ShellFolders::CSIDL_LOCAL_APPDATA), home.path() + "/data");
    EXPECT_EQ(int(ShellFolders::CSIDL_MYDOCUMENTS), 12);
    // The flags are negative because they are 16-bit values: 0x8000 reads as -32768 and 0xFF00 as
    // -256. The low byte still holds the folder number: 26 | -32768 is -32742, whose low byte is
    // 26.
    EXPECT_EQ(int(ShellFolders::CSIDL_FLAG_CREATE), -32768);
    EXPECT_EQ(int(ShellFolders::CSIDL_FLAG_MASK), -256);
    EXPECT_EQ(int(ShellFolders::CSIDL_COMPUTERSNEARME), 61);
}

TEST(SysInfo, ScreenAndSeparators) {
    Cl_SysInfo i;
    // Starting at -1 shows that both output arguments were really written.
    int32_t w = -1, h = -1;
    i.QualResolucaoEcran(w, h);
    const QSize expected = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(w, expected.width());
    EXPECT_EQ(h, expected.height());

    EXPECT_EQ(i.Separador_Decimal(), QStringLiteral(","));
    EXPECT_EQ(i.Separador_Milhares(), QStringLiteral("."));
    {
        // The English profile holds only inside these braces; the Portuguese separators above are
        // the ones in force by default.
        VBA::ScopedLocale en(VBA::LocaleProfile::english());
        EXPECT_EQ(i.Separador_Decimal(), QStringLiteral("."));
        EXPECT_EQ(i.Separador_Milhares(), QStringLiteral(","));
    }
    EXPECT_EQ(i.GetUserLocaleInfo(0x0800, 0x1D), QStringLiteral("-"));
    // The first argument is a Windows locale number and the second the item wanted: 0x0E, the
    // decimal separator, is "." for 0x0409 and "," for 0x0816.
    EXPECT_EQ(i.GetUserLocaleInfo(0x0409, 0x0E), QStringLiteral("."));
    EXPECT_EQ(i.GetUserLocaleInfo(0x0816, 0x0E), QStringLiteral(","));
    EXPECT_EQ(i.GetUserLocaleInfo(0x0816, 0x59), QStringLiteral("pt"));
    EXPECT_EQ(i.GetUserLocaleInfo(0x0816, 0x5A), QStringLiteral("PT"));
    EXPECT_EQ(i.GetUserLocaleInfo(0x0816, 0x1001), QStringLiteral("Portuguese"));
    // An unknown locale or an unknown item gives an empty string.
    EXPECT_EQ(i.GetUserLocaleInfo(0x7FFF, 0x0E), QString());
    EXPECT_EQ(i.GetUserLocaleInfo(0x0816, 0x7777), QString());
}

} // namespace
