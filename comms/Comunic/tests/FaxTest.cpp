// Fax sending through the machine's fax service stand-in: the spool job carries each field from
// its property and a private copy of the document; every failure is one box and False.
#include "FaxServer.h"
#include "LateBound.h"
#include "Registry.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "cl_Fax.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vexCom;

namespace {

// SetUp points the spool variable at a folder inside the test's temporary directory and swaps in a
// recording message box; TearDown puts both back. The spool folder is not created here, so sending
// a fax has to create it.
class Fax : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<Ui::ScriptedMessageBox> msg = std::make_shared<Ui::ScriptedMessageBox>();
    std::shared_ptr<Ui::MessageBoxService> previous;
    // Read while the fixture is constructed, before SetUp overwrites the variable.
    QByteArray oldSpool = qgetenv("VELTRIX_FAX_SPOOL");

    void SetUp() override {
        previous = Ui::Services::install(msg);
        qputenv("VELTRIX_FAX_SPOOL", QFile::encodeName(spool()));
        QFile f(document());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 fatura 2026/117\n");
    }
    void TearDown() override {
        Ui::Services::install(previous);
        qputenv("VELTRIX_FAX_SPOOL", oldSpool);
    }
    QString spool() const { return dir.filePath("spool"); }
    QString document() const { return dir.filePath("fatura.pdf"); }
    // Sorted by name; a spool folder that does not exist yet gives an empty list.
    QStringList jobs() const { return QDir(spool()).entryList({"*.json"}, QDir::Files, QDir::Name); }
    QJsonObject job(const QString& name) const {
        QFile f(spool() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // lstat describes a link itself, not its target. If the call fails, the zeroed struct gives 0,
    // which matches neither 0700 nor 0600.
    static unsigned mode(const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }
};

} // namespace

// The values hold quotes, a line break, braces and accents, so they only come back equal if the
// job is escaped and encoded properly as JSON.
TEST_F(Fax, TheSpoolJobCarriesEachFieldFromItsProperty) {
    cl_Fax fax;
    fax.setFicheiro_Enviar(document());
    fax.setEmpresa_Origem("Tintas \"Morvela\", Lda");
    fax.setDepartamento_Origem("Comercial");
    fax.setNome_Origem("Ana Sá");
    fax.setNumeroFax_Origem("+351 220 000 111");
    fax.setDepartamento_Destinatario("Compras\r\nArmazém");
    fax.setNumeroFax_Destinatario("220 999 888");
    fax.setNome_Destinatario("Rui {Costa}");
    fax.setEmpresa_Destinatario("Obras & Cª");
    EXPECT_TRUE(fax.Enviar_Fax());
    EXPECT_TRUE(msg->asked.isEmpty());

    const QStringList queued = jobs();
    ASSERT_EQ(queued.size(), 1);
    const QJsonObject j = job(queued[0]);
    // Each value set above is different, so two properties swapped on their way into the job would
    // show up as a mismatch.
    struct Field { const char* key; QString value; };
    const Field fields[] = {
        {"SenderCompany", fax.Empresa_Origem()},
        {"SenderDepartment", fax.Departamento_Origem()},
        {"SenderName", fax.Nome_Origem()},
        {"SenderFax", fax.NumeroFax_Origem()},
        {"RecipientDepartment", fax.Departamento_Destinatario()},
        {"FaxNumber", fax.NumeroFax_Destinatario()},
        {"RecipientName", fax.Nome_Destinatario()},
        {"RecipientCompany", fax.Empresa_Destinatario()},
    };
    for (const Field& f : fields) EXPECT_EQ(j.value(f.key).toString(), f.value) << f.key;
    EXPECT_EQ(j.value("OriginalPath").toString(), document());

    // A copy of the document, private like the folder and the job.
    const QString copy = spool() + "/" + j.value("Document").toString();
    EXPECT_TRUE(copy.endsWith(".pdf"));
    QFile c(copy), o(document());
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), o.readAll());
    EXPECT_EQ(mode(spool()), 0700u);
    EXPECT_EQ(mode(copy), 0600u);
    EXPECT_EQ(mode(spool() + "/" + queued[0]), 0600u);
}

TEST_F(Fax, OnlyTheFileAndTheNumberGiveEmptyDetails) {
    QDir().mkpath(spool());
    ::chmod(QFile::encodeName(spool()).constData(), 0755);   // an existing folder is made private
    cl_Fax fax;
    fax.setFicheiro_Enviar(document());
    fax.setNumeroFax_Destinatario("219876543");
    EXPECT_TRUE(fax.Enviar_Fax());
    // The same object sends twice; the second job must get a name of its own or it would replace
    // the first.
    EXPECT_TRUE(fax.Enviar_Fax());
    const QStringList queued = jobs();
    ASSERT_EQ(queued.size(), 2) << "each send is a job of its own";
    const QJsonObject j = job(queued[0]);
    EXPECT_EQ(j.value("FaxNumber").toString(), "219876543");
    // An absent key also reads as "" here, so the loop accepts a field that is empty or left out.
    for (const char* key : {"SenderCompany", "SenderDepartment", "SenderName", "SenderFax", "RecipientDepartment",
                            "RecipientName", "RecipientCompany"})
        EXPECT_EQ(j.value(key).toString(), "") << key;
    EXPECT_EQ(mode(spool()), 0700u);
}

TEST_F(Fax, EveryFailureIsOneBoxAndFalse) {
    QFile::link(document(), dir.filePath("atalho.pdf"));
    // The numbers are Visual Basic errors: 429 cannot create the object, 53 file not found, 75
    // path or file access, 5 invalid call. A number of two blanks counts as none.
    struct Case { const char* name; QString file; QString number; bool unregister; long error; };
    const Case cases[] = {
        {"service not installed", document(), "219876543", true, 429},
        {"missing document", dir.filePath("nao-existe.pdf"), "219876543", false, 53},
        {"document behind a link", dir.filePath("atalho.pdf"), "219876543", false, 75},
        {"a folder as document", dir.path(), "219876543", false, 75},
        {"no number to dial", document(), "  ", false, 5},
    };
    for (const Case& c : cases) {
        msg->asked.clear();
        if (c.unregister) {
            ASSERT_TRUE(Registry::Unregister("FaxServer.FaxServer"));
        }
        cl_Fax fax;
        fax.setFicheiro_Enviar(c.file);
        fax.setNumeroFax_Destinatario(c.number);
        EXPECT_FALSE(fax.Enviar_Fax()) << c.name;
        // Registered again before the ASSERT below, because its early return would otherwise leave
        // the class missing for later tests.
        if (c.unregister) Registry::Register("FaxServer.FaxServer", [] { return new FAXCOMLib::FaxServer; });
        ASSERT_EQ(msg->asked.size(), 1) << c.name;
        const Ui::AskedMessage& m = msg->asked[0];
        EXPECT_EQ(m.title, "Envio de Fax");
        // The mask 0x70 picks out the icon bits, so the button choice does not matter.
        EXPECT_EQ(m.style & 0x70, Ui::vbCritical);
        EXPECT_TRUE(m.prompt.startsWith("Erro ao enviar Fax \r\n" + QString::number(c.error) + "\r\n"))
            << c.name << ": " << m.prompt.toStdString();
        // A failed send must leave no job that the service could still pick up.
        EXPECT_TRUE(jobs().isEmpty()) << c.name;
    }
}

// A refused Connect leaves the server unconnected, so CreateDocument raises 91, object not set.
// The machine's own name is accepted in capitals, so case is ignored.
TEST_F(Fax, AnotherMachineIsRefused) {
    FAXCOMLib::FaxServer server;
    EXPECT_VB_ERROR(server.Connect("outro-posto-na-rede"), 462);
    EXPECT_VB_ERROR(server.CreateDocument(document()), 91);
    server.Connect(QSysInfo::machineHostName().toUpper());
    EXPECT_NE(server.CreateDocument(document()), nullptr);
}

TEST_F(Fax, ACallerCreatesTheClassByNameAndSendsLateBound) {
    std::shared_ptr<QObject> fax = Registry::CreateObject("vexCom.cl_Fax");
    LateBound::Set(fax.get(), "Ficheiro_Enviar", VBA::Variant(document()));
    // Set in lower case and read back in mixed case: late-bound names ignore case, as Visual Basic
    // callers expect.
    LateBound::Set(fax.get(), "numerofax_destinatario", VBA::Variant(QStringLiteral("219876543")));
    EXPECT_EQ(VBA::CStr(LateBound::Get(fax.get(), "NumeroFax_Destinatario")), "219876543");
    EXPECT_TRUE(VBA::CBool(LateBound::Call(fax.get(), "Enviar_Fax")));
    EXPECT_EQ(jobs().size(), 1);
}
