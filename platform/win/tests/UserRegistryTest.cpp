// The current user's registry stand-in: keys and values from the store file, compared without
// regard to case; anything unreadable reads as an empty registry.
#include "UserRegistry.h"
#include "VbSettings.h"
#include "TestSupport.h"
#include <QFileInfo>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Win32::RegistryKey;

namespace {

// Writes the given bytes to a file in a temporary folder and makes it the registry for as long as
// the object lives. The destructor body runs before the members go, so the registry has left the
// path by the time the folder is deleted. `path` is built from `dir`, so `dir` must stay declared
// first.
struct Store {
    QTemporaryDir dir;
    QString path = dir.filePath("hkcu.ini");
    explicit Store(const QByteArray& bytes) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        RegistryKey::setFile(path);
    }
    ~Store() { RegistryKey::setFile({}); }
};

} // namespace

TEST(UserRegistry, KeysAndValuesReadAsWritten) {
    // The lines end in CRLF, LF and one lone CR. That CR has to end the Quoted line, or "no equals
    // sign" would become part of its value.
    Store s("\xEF\xBB\xBF; sounds\r\n"
            "stray=before any key\r\n"
            "[AppEvents\\Schemes\\Apps\\MSNMSGR\\MSNMSGR_ContactOnline\\.Current]\r\n"
            "@=/usr/share/sounds/online.wav\r\n"
            "Other = C:\\Windows\\Media\\x.wav \n"
            "Quoted=\"  kept \\\"blanks\\\" \\\\ \"\r"
            "no equals sign\n"
            "# comment\n"
            "[\\\\Software\\\\Veltrix\\]\n"
            "Nome=Ana\n"
            "nome=Rui\n"
            "[software\\veltrix]\n"
            "Cidade=Porto\n");
    const auto k = RegistryKey::openCurrentUser("appevents\\SCHEMES\\Apps\\MSNMSGR\\MSNMSGR_ContactOnline\\.current");
    ASSERT_TRUE(k);
    // The path comes back in the letter case of the file, not in that of the query.
    EXPECT_EQ(k->path(), "AppEvents\\Schemes\\Apps\\MSNMSGR\\MSNMSGR_ContactOnline\\.Current");
    // "@" names the key's default value, which is also what value() reads without a name;
    // valueNames lists it as an empty string.
    EXPECT_EQ(k->value(), "/usr/share/sounds/online.wav");
    EXPECT_EQ(k->value("@"), "/usr/share/sounds/online.wav");
    EXPECT_EQ(k->value("OTHER"), "C:\\Windows\\Media\\x.wav");
    EXPECT_EQ(k->value("Quoted"), "  kept \"blanks\" \\ ");
    EXPECT_FALSE(k->value("stray"));
    EXPECT_FALSE(k->value("no equals sign"));
    EXPECT_EQ(k->valueNames(), QStringList({"", "Other", "Quoted"}));

    // Doubled and surrounding backslashes are ignored; a second section of the same key merges.
    const auto v = RegistryKey::openCurrentUser("Software\\Veltrix");
    ASSERT_TRUE(v);
    // Nome=Ana comes first and nome=Rui later in the same section: the names match without regard
    // to case and the later line wins.
    EXPECT_EQ(v->value("NOME"), "Rui");
    EXPECT_EQ(v->value("cidade"), "Porto");
    EXPECT_FALSE(v->value());
    // A key exists only where a section names it: the parent of a present key is not found.
    EXPECT_FALSE(RegistryKey::openCurrentUser("Software"));
    EXPECT_FALSE(RegistryKey::openCurrentUser("Software\\Veltrix\\Sub"));
}

TEST(UserRegistry, UnreadableStoresAreEmpty) {
    {
        Store s("[A]\n@=1\n");
        // Shows that the store reads well at first, so the failures below come from the change of
        // file alone.
        ASSERT_TRUE(RegistryKey::openCurrentUser("A"));
        RegistryKey::setFile(s.dir.filePath("missing.ini"));
        EXPECT_FALSE(RegistryKey::openCurrentUser("A"));
        RegistryKey::setFile(s.dir.path());   // a folder
        EXPECT_FALSE(RegistryKey::openCurrentUser("A"));
    }
    {
        QByteArray big = "[A]\n@=1\n";
        // The padding is one long comment line and the key before it is well formed, so size alone
        // decides: the file is 8 bytes over MaxStoreBytes.
        big += QByteArray(RegistryKey::MaxStoreBytes, ';');
        Store s(big);
        EXPECT_FALSE(RegistryKey::openCurrentUser("A"));
    }
    {
        // The length is given because the bytes hold a NUL, where a plain C string would end: 4
        // for the section line and 7 for the value line.
        Store s(QByteArray("[A]\n@=\xff\xfe\0x\n", 11));   // bad UTF-8 and a NUL still read
        ASSERT_TRUE(RegistryKey::openCurrentUser("A"));
    }
    RegistryKey::setFile({});
    EXPECT_TRUE(RegistryKey::file().endsWith("/veltrix/hkcu.ini"));
}

TEST(UserRegistry, SettingsWrittenReadBackOwnerOnly) {
    QTemporaryDir dir;
    // The folder "sub" does not exist yet; the first SaveSetting has to create it.
    const QString path = dir.filePath("sub/hkcu.ini");
    RegistryKey::setFile(path);
    VBA::SaveSetting("Estafeta", "Settings", "RemoteHost", "smtp.example.pt");
    // Outer blanks, quotes and a backslash come back unchanged only if writing escapes exactly
    // what reading undoes.
    VBA::SaveSetting("Estafeta", "Settings", "From", "  \"quoted\" \\ blanks  ");
    VBA::SaveSetting("Estafeta", "Settings", "remotehost", "other.example.pt");   // same key, other case
    EXPECT_EQ(VBA::GetSetting("Estafeta", "Settings", "RemoteHost"), "other.example.pt");
    EXPECT_EQ(VBA::GetSetting("estafeta", "settings", "From"), "  \"quoted\" \\ blanks  ");
    EXPECT_EQ(VBA::GetSetting("Estafeta", "Settings", "Missing", "dflt"), "dflt");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("sub")).constData(), &st), 0);
    // No permission bit for group or others on the created folder; the owner's bits are left open.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_VB_ERROR(VBA::SaveSetting("", "Settings", "k", "v"), 5);
    RegistryKey::setFile({});
}

// Two processes set 300 values each in one store at the same time: every value is kept.
TEST(UserRegistry, TwoProcessesWritingAtOnceKeepEveryValue) {
    QTemporaryDir dir;
    const QString path = dir.filePath("hkcu.ini");
    const QList<int> codes = TestSupport::runSelves(
        "UserRegistry.OneOfTwoWriters", {{"VELTRIX_REGISTRY_WRITER=" + path, "VELTRIX_REGISTRY_WRITER_NAME=a"},
                                         {"VELTRIX_REGISTRY_WRITER=" + path, "VELTRIX_REGISTRY_WRITER_NAME=b"}});
    EXPECT_EQ(codes, (QList<int>{0, 0}));
    RegistryKey::setFile(path);
    int lost = 0;
    for (const char* who : {"a", "b"}) {
        const auto shared = RegistryKey::openCurrentUser("Software\\Veltrix\\Shared");
        const auto own = RegistryKey::openCurrentUser(QStringLiteral("Software\\Veltrix\\%1").arg(who));
        for (int i = 0; i < 300; ++i) {
            // Odd numbers are looked up in the key both writers share, even ones in the writer's
            // own: for writer a, a3=v3 is under Shared and a4=v4 under a. A key that is absent
            // counts each of its values as lost.
            const auto& key = i % 2 ? shared : own;
            if (!key || key->value(QStringLiteral("%1%2").arg(who).arg(i)) != QStringLiteral("v%1").arg(i)) ++lost;
        }
    }
    RegistryKey::setFile({});
    EXPECT_EQ(lost, 0);
    // Hidden files are listed too, so a lock or temporary file left beside the store fails the
    // test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"hkcu.ini"});
}

// The writer that TwoProcessesWritingAtOnceKeepEveryValue starts twice.
VELTRIX_CHILD_TEST(UserRegistry, OneOfTwoWriters) {
    const QString path = qEnvironmentVariable("VELTRIX_REGISTRY_WRITER");
    const QString who = qEnvironmentVariable("VELTRIX_REGISTRY_WRITER_NAME");
    RegistryKey::setFile(path);
    // The writer's name is part of each value name, so the two processes never set the same value,
    // even in the shared key. The split between keys must match the one the parent test reads
    // back.
    for (int i = 0; i < 300; ++i)
        RegistryKey::setValue(i % 2 ? QStringLiteral("Software\\Veltrix\\Shared") : QStringLiteral("Software\\Veltrix\\%1").arg(who),
                              QStringLiteral("%1%2").arg(who).arg(i), QStringLiteral("v%1").arg(i));
    RegistryKey::setFile({});
}
