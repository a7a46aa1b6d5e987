// The settings keys of sections "FTP", "SFTP" and "SMTP": every reader against every stored
// form, the writers' stored forms, scrambled passwords, names in other cases, missing files and
// folders, and the file-name routine.
#include "Cl_Seg.h"
#include "Cl_ini.h"
#include "ParametrosComunic.h"
#include "TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vexCom::Parametros;

namespace {

using Reader = QString (*)(const QString&);
using Flag = int16_t (*)(const QString&);
using Writer = void (*)(const QString&, const QString&);

// Each row ties a section and key to its reader, its writer and the text the reader gives when
// nothing is stored, so one loop can cover all rows. A new text setting is tested by adding a row
// here.
struct TextKey { const char* section; const char* key; Reader ler; Writer gravar; const char* def; };
const TextKey kTextKeys[] = {
    {"FTP", "Servidor", LerServidorFTP, GravarServidorFTP, ""},
    {"FTP", "UserName", LerUserNameFTP, GravarUserNameFTP, ""},
    {"FTP", "Directoria", LerDirectoriaFTP, GravarDirectoriaFTP, ""},
    {"SFTP", "Servidor", LerServidorSFTP, GravarServidorSFTP, ""},
    {"SFTP", "UserName", LerUserNameSFTP, GravarUserNameSFTP, ""},
    {"SFTP", "Directoria", LerDirectoriaSFTP, GravarDirectoriaSFTP, ""},
    {"SFTP", "Porta", LerPortaSFTP, GravarPortaSFTP, "22"},
    {"SFTP", "ConnectTimeOut", LerConnectTimeOutSFTP, GravarConnectTimeOutSFTP, "5000"},
    {"SFTP", "IdleTimeOut", LerIdleTimeOutSFTP, GravarIdleTimeOutSFTP, "10000"},
    {"SMTP", "Servidor", LerServidorSMTP, GravarServidorSMTP, ""},
    {"SMTP", "UserName", LerUserNameSMTP, GravarUserNameSMTP, ""},
};
// There is no default column, because a missing flag reads as 0 for each row and the test writes
// that number itself.
struct FlagKey { const char* section; const char* key; Flag ler; Writer gravar; };
const FlagKey kFlagKeys[] = {
    {"FTP", "Tipo Ligacao", LerTipoLigacaoFTP, GravarTipoLigacaoFTP},
    {"FTP", "Modo Transferencia", LerModoTransferenciaFTP, GravarModoTransferenciaFTP},
    {"SMTP", "Autenticacao", LerAutenticacaoSMTP, GravarAutenticacaoSMTP},
};
// The key name is left out, since the three sections keep their password under the same key,
// "Password".
struct PasswordKey { const char* section; Reader ler; Writer gravar; };
const PasswordKey kPasswordKeys[] = {
    {"FTP", LerPasswordFTP, GravarPasswordFTP},
    {"SFTP", LerPasswordSFTP, GravarPasswordSFTP},
    {"SMTP", LerPasswordSMTP, GravarPasswordSMTP},
};

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// folder. stored() and store() reach the ini file through TrataIni instead of the functions under
// test; a reader and a writer that were wrong in the same way would otherwise cancel out.
class Store : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Gives just the path. Nothing here creates the file, and the tests of missing keys and
    // missing files depend on that.
    QString file() const { return dir.filePath("comunic.ini"); }
    QString stored(const char* section, const char* key) const {
        return vex_geral::TrataIni::Ler(file(), QString::fromLatin1(section), QString::fromLatin1(key));
    }
    void store(const char* section, const char* key, const QString& value) const {
        vex_geral::TrataIni::Escrever(file(), QString::fromLatin1(section), QString::fromLatin1(key), value);
    }
    // An empty result means either an empty file or one that could not be opened, so a test that
    // must tell them apart also asks QFile::exists.
    QByteArray bytes() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(Store, TextKeysKeepTheirValueAndDefaultOnlyForTheEmptyText) {
    for (const TextKey& k : kTextKeys) {
        // Without the file, the first read below meets a missing file as well as a missing key.
        QFile::remove(file());
        SCOPED_TRACE(std::string(k.section) + "/" + k.key);
        EXPECT_EQ(k.ler(file()), QString::fromLatin1(k.def)) << "missing key";
        // The empty text goes in through store() and not through k.gravar, so the reader's
        // treatment of it is checked apart from the writer.
        store(k.section, k.key, QString());
        EXPECT_EQ(k.ler(file()), QString::fromLatin1(k.def)) << "empty value";
        // Two blanks are the edge of the default rule: a reader that trimmed before testing for
        // empty would give "22" for SFTP/Porta where "  " is expected. The last value adds accents
        // and a backslash, which must not be taken as an escape.
        for (const QString& v : {QStringLiteral("  "), QStringLiteral(" ftp.exemplo.pt "), QStringLiteral("0"),
                                 QStringLiteral("Ação\\pasta")}) {
            k.gravar(file(), v);
            EXPECT_EQ(stored(k.section, k.key), v) << "stored as given";
            EXPECT_EQ(k.ler(file()), v) << "blanks and values returned unchanged";
        }
    }
}

// The reader has to compare text, not numbers: " 1" and "01" would both convert to 1, yet they
// must read as 0.
TEST_F(Store, FlagsAreOneOnlyForExactlyOne) {
    struct Case { const char* stored; int16_t read; };
    const Case cases[] = {{"1", 1}, {"0", 0}, {"", 0}, {"-1", 0}, {"True", 0}, {" 1", 0}, {"1 ", 0}, {"01", 0}};
    for (const FlagKey& k : kFlagKeys) {
        QFile::remove(file());
        EXPECT_EQ(k.ler(file()), 0) << k.key << ": missing key";
        for (const Case& c : cases) {
            k.gravar(file(), QString::fromLatin1(c.stored));
            EXPECT_EQ(stored(k.section, k.key), QString::fromLatin1(c.stored)) << k.key;
            EXPECT_EQ(k.ler(file()), c.read) << k.key << " stored as \"" << c.stored << "\"";
        }
    }
}

// Stored text is compared with a second run of Encripta, so this holds only while Encripta gives
// the same result for the same input. A random part in it would break the comparison.
TEST_F(Store, PasswordsAreStoredScrambledAndReadBackPlain) {
    vex_geral::Cl_Seg seg;
    for (const PasswordKey& k : kPasswordKeys) {
        QFile::remove(file());
        for (const QString& plain : {QStringLiteral("s3gr€do!"), QStringLiteral(" com blancos "), QString()}) {
            k.gravar(file(), plain);
            EXPECT_EQ(stored(k.section, "Password"), seg.Encripta(plain)) << k.section;
            // An empty search text is found in any byte array, so the check below would fail for
            // the empty password.
            if (!plain.isEmpty()) {
                EXPECT_FALSE(bytes().contains(plain.left(4).toLatin1())) << "plain text in the file";
            }
            EXPECT_EQ(k.ler(file()), plain) << k.section;
        }
        // Masks the four group and other bits and expects none of them: mode 0600 passes, 0644
        // fails on ReadGroup and ReadOther.
        EXPECT_EQ(QFile::permissions(file()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions()) << "a file holding a password is its owner's alone";
    }
}

TEST_F(Store, NamesMatchInAnyCase) {
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[smtp]\r\nSERVIDOR=mail.exemplo.pt\r\nautenticacao=1\r\n[Sftp]\r\nporta=2222\r\n"
            "[ftp]\r\nmodo transferencia=1\r\n");
    // Closing flushes the buffered bytes; the readers below open the file again by its path.
    f.close();
    EXPECT_EQ(LerServidorSMTP(file()), "mail.exemplo.pt");
    EXPECT_EQ(LerAutenticacaoSMTP(file()), 1);
    EXPECT_EQ(LerPortaSFTP(file()), "2222");
    EXPECT_EQ(LerModoTransferenciaFTP(file()), 1);
    // A writer finds the stored line too: one key, replaced in place.
    GravarServidorSMTP(file(), "outro");
    // The count is case-sensitive, so "SERVIDOR=" would not be counted: the line must now carry
    // the writer's spelling. The read that follows shows that no older line still wins.
    EXPECT_EQ(bytes().count("ervidor="), 1);
    EXPECT_EQ(LerServidorSMTP(file()), "outro");
}

TEST_F(Store, AMissingFileIsCreatedEmptyAndAMissingFolderRaises) {
    EXPECT_EQ(LerPortaSFTP(file()), "22");
    EXPECT_TRUE(QFile::exists(file()));
    // bytes() would also be empty for a file that is not there, so this relies on the exists check
    // just before it.
    EXPECT_EQ(bytes(), QByteArray());

    // Two folder levels are missing. Readers create a missing file but not its folders, so reader
    // and writers alike must raise and leave nothing behind.
    const QString lost = dir.filePath("nao/existe/comunic.ini");
    EXPECT_VB_ERROR(LerServidorFTP(lost), 76);
    EXPECT_VB_ERROR(GravarServidorSMTP(lost, "x"), 76);
    EXPECT_VB_ERROR(GravarPasswordSFTP(lost, "x"), 76);
    EXPECT_FALSE(QFile::exists(lost));
}

// Both "\" and "/" separate, and whichever comes last decides: in "/home/ana\misto/envio.txt" that
// is the "/" after "misto". Outer blanks go and inner ones stay, so "a b\c d.txt" gives "c d.txt".
// A path that ends in a separator has an empty name.
TEST(ExtraiNomeFicheiro, TakesWhatFollowsTheLastSeparator) {
    struct Case { const char* path; const char* name; };
    const Case cases[] = {
        {"C:\\Dados\\envio.txt", "envio.txt"},
        {"C:\\Dados\\envio.txt   ", "envio.txt"},
        {"  /home/ana/envio.txt", "envio.txt"},
        {"/home/ana\\misto/envio.txt", "envio.txt"},
        {"envio.txt", "envio.txt"},
        {"  envio.txt  ", "envio.txt"},
        {"C:\\Dados\\", ""},
        {"/home/ana/", ""},
        {"", ""},
        {"a b\\c d.txt", "c d.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtraiNomeFicheiro(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}
