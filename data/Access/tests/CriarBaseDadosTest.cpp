/*
 * Checks the schema-driven database builder, from the decoding of single lines up to finished
 * database files. The build tests give the builder a schema and a default-values file, taken from
 * the test data folder or written on the spot, queue the answers for the boxes they expect and
 * then run it. Results are read back by separate routes: the catalog, ordinary statements and
 * recordsets, and the sqlite3 command-line tool working on the file itself. Answers have to be
 * queued before the call that asks for them, and they are used up in order.
 */
#include "CriarBaseDados.h"
#include "ADODB.h"
#include "Adox.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "Text1252.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vex_Acess::CriarBaseDados;
using vex_Acess::tpRegisto;

namespace {

// Reads the first field of the first row without testing for the end, so the statement has to
// return at least one row. COUNT and MAX without grouping do so even on an empty table.
VBA::Variant AdoTestScalar(const ADODB::ConnectionPtr& c, const QString& sql)
{
    return c->Execute(sql)->Fields(0)->Value();
}

// adExecuteNoRecords asks for no recordset, which suits statements that return no rows. Errors
// still come out as exceptions, and the refusal checks depend on that.
void AdoTestExec(const ADODB::ConnectionPtr& c, const QString& sql)
{
    c->Execute(sql, nullptr, ADODB::adCmdText | ADODB::adExecuteNoRecords);
}

// Each test starts with its own empty folder and a builder already set to the shared schema and
// default values, so a test changes only the properties it is about. Nothing exists yet at the
// database path, so no question about replacing it comes up unless a test puts a file there.
class Builder : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes = std::make_shared<Ui::ScriptedMessageBox>();
        previous = Ui::Services::install(boxes);
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("loja.mdb"));
        b.Nome_BD = db;
        b.Configuracao_BD = TestSupport::dataDir() + QStringLiteral("/esquema.txt");
        b.setPorDefeito_bd(TestSupport::dataDir() + QStringLiteral("/valores.sql"));
    }
    void TearDown() override { Ui::Services::install(previous); }

    // Stores the text in code page 1252 in the test's own folder and returns the full path, ready
    // to be set as the schema or default-values file.
    QString write(const QString& name, const QString& text)
    {
        const QString path = dir.filePath(name);
        VBA::Cp1252::writeText(path, text);
        return path;
    }
    // The password stands between double quotes because it may contain a semicolon, as "s3gr;edo"
    // does; unquoted, the semicolon would end the value. A wrong or missing password makes Open
    // throw.
    ADODB::ConnectionPtr open(const QString& password = {})
    {
        auto c = ADODB::Connection::create();
        c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=\"%2\"").arg(db, password));
        return c;
    }
    // Used in failure messages, to tell which boxes stopped a build that should have passed.
    QStringList titles() const
    {
        QStringList t;
        for (const auto& a : boxes->asked) t << a.title;
        return t;
    }
    // Runs one command of the external sqlite3 program on the database file, so that program has
    // to be installed where the tests run. A nonzero exit code is recorded as a failure, but the
    // output is still returned. The output ends with a line break, which is why callers that
    // compare it trim it first.
    QString sqlite(const QString& command)
    {
        int code = -1;
        const QString out = TestSupport::runProgram(QStringLiteral("sqlite3"), {db, command}, &code);
        EXPECT_EQ(code, 0) << command.toStdString();
        return out;
    }

    QTemporaryDir dir;
    QString db;
    // Keeps the database path recorded by its last passed check, so one object can build and later
    // run further default values.
    CriarBaseDados b;
    std::shared_ptr<Ui::ScriptedMessageBox> boxes;
    std::shared_ptr<Ui::MessageBoxService> previous;
};

// --- the line decoder

struct DecodeCase {
    const char* line;
    int kind;          // -1: an error is raised
    // Read only when kind is -1; the fields after it are then not compared.
    long error;
    const char* nome;
    const char* tipo;
    int tamanho;
    bool obrigatorio;
    const char* porDefeito;
    const char* descricao;
    // Left empty for tables and columns, in which case the eight index fields are not looked at.
    QStringList indice;   // CamposIndice1..8 joined
};

// Feeds lines straight to the decoder, which expects them in upper case already. That is why
// "true" gives Obrigatorio false here, while "  TRUE  " gives true, as each field is trimmed
// before it is compared.
TEST_F(Builder, DescodificaTakesTheFieldsOfEachKind)
{
    // The number of commas counts, not what stands between them. A column line needs seven fields:
    // "CAMPO, N, TEXTO, 10, FALSE, " has six and raises 9, while "CAMPO, N, LONG, ,  TRUE  , , "
    // has seven and its blank size becomes 0. An index line needs its kind, a name and five
    // columns, blank or not; columns six to eight are optional, and surplus fields are dropped.
    // The size is a 16-bit number, so -32768 passes, 40000 raises 6 and ABC raises 13.
    const DecodeCase cases[] = {
        {"TABELA, CLIENTES", 0, 0, "CLIENTES", "", 0, false, "", "", {}},
        {"TABELA,CLIENTES,A MAIS", 0, 0, "CLIENTES", "", 0, false, "", "", {}},
        {"TABELA", -1, 9, "", "", 0, false, "", "", {}},
        {"", -1, 9, "", "", 0, false, "", "", {}},
        {"CAMPO, NOME, TEXTO, 60, TRUE, 'X', O NOME", 1, 0, "NOME", "TEXTO", 60, true, "'X'", "O NOME", {}},
        {"CAMPO, N, LONG, ,  TRUE  , , ", 1, 0, "N", "LONG", 0, true, "", "", {}},
        {"CAMPO, N, LONG, , true, , ", 1, 0, "N", "LONG", 0, false, "", "", {}},
        {"CAMPO, N, TEXTO, 10, FALSE, ", -1, 9, "", "", 0, false, "", "", {}},
        {"CAMPO, N, TEXTO, 10, FALSE, 0, D, E7, E8", 1, 0, "N", "TEXTO", 10, false, "0", "D", {}},
        {"CAMPO, N, TEXTO, ABC, FALSE, , D", -1, 13, "", "", 0, false, "", "", {}},
        {"CAMPO, N, TEXTO, 40000, FALSE, , D", -1, 6, "", "", 0, false, "", "", {}},
        {"CAMPO, N, TEXTO, -32768, FALSE, , D", 1, 0, "N", "TEXTO", -32768, false, "", "D", {}},
        {"CAMPO, N, TEXTO, 10, FALSE, A, B, C", 1, 0, "N", "TEXTO", 10, false, "A", "B", {}},
        {"INDICEPRINCIPAL, PK, A, , , ,", 2, 0, "PK", "", 0, false, "", "", {"A", "", "", "", "", "", "", ""}},
        {"INDICEPRINCIPAL, PK, A, , , ", -1, 9, "", "", 0, false, "", "", {}},
        {"INDICESECUNDARIO, IX, A, B, C, D, E, F, G, H", 3, 0, "IX", "", 0, false, "", "", {"A", "B", "C", "D", "E", "F", "G", "H"}},
        {"INDICESECUNDARIO, IX, A, B, C, D, E, F, G, H, I", 3, 0, "IX", "", 0, false, "", "", {"A", "B", "C", "D", "E", "F", "G", "H"}},
        {"INDICESECUNDARIO, IX, A, B, C, D, E, F", 3, 0, "IX", "", 0, false, "", "", {"A", "B", "C", "D", "E", "F", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const QString line = QString::fromUtf8(c.line);
        if (c.kind < 0) {
            EXPECT_VB_ERROR(b.Descodifica(line), c.error);
            continue;
        }
        const tpRegisto r = b.Descodifica(line);
        EXPECT_EQ(int(r.tipoL), c.kind);
        EXPECT_EQ(r.Nome, QString::fromUtf8(c.nome));
        EXPECT_EQ(r.TipoCampo, QString::fromUtf8(c.tipo));
        EXPECT_EQ(r.Tamanho, c.tamanho);
        EXPECT_EQ(r.Obrigatorio, c.obrigatorio);
        EXPECT_EQ(r.PorDefeito, QString::fromUtf8(c.porDefeito));
        EXPECT_EQ(r.Descrição, QString::fromUtf8(c.descricao));
        if (!c.indice.isEmpty()) {
            EXPECT_EQ((QStringList{r.CamposIndice1, r.CamposIndice2, r.CamposIndice3, r.CamposIndice4, r.CamposIndice5,
                                   r.CamposIndice6, r.CamposIndice7, r.CamposIndice8}),
                      c.indice);
        }
    }
    // Decoding errors are raised to the caller, not shown; a box from the decoder belongs to
    // unknown kind words only.
    EXPECT_TRUE(boxes->asked.isEmpty());
}

// The empty record carries the kind Tabela, as that is the default of tipoL, together with an
// empty name. No error is raised, so a caller goes on with that record.
TEST_F(Builder, DescodificaOfAnUnknownKindShowsItsBoxAndGivesTheEmptyRecord)
{
    // "tabela" is unknown because kind words are compared in upper case. The two tabs are not
    // blank to the decoder, since only spaces are trimmed, so they count as an unknown word.
    for (const char* line : {"tabela, x", "\t\t", "COLUNA, X, TEXTO"}) {
        const tpRegisto r = b.Descodifica(QString::fromUtf8(line));
        EXPECT_EQ(r.tipoL, vex_Acess::Tabela);
        EXPECT_TRUE(r.Nome.isEmpty());
    }
    ASSERT_EQ(boxes->asked.size(), 3);
    EXPECT_EQ(boxes->asked[0].prompt, QStringLiteral("erro na construção do ficheiro"));
    EXPECT_EQ(boxes->asked[0].style, Ui::vbOKOnly);
    EXPECT_EQ(boxes->asked[0].title, QStringLiteral("criaAcess"));
}

// --- building the fixture schema

TEST_F(Builder, BuildsEveryTableColumnAndIndexOfTheSchema)
{
    // The semicolon tests the quoting of the password in the builder's own connection string.
    b.PassWord_BD = QStringLiteral("s3gr;edo");
    ASSERT_TRUE(b.Criar_Base_Dados()) << titles().join(u',').toStdString();
    EXPECT_TRUE(boxes->asked.isEmpty()) << boxes->asked.value(0).prompt.toStdString();

    // The file as the sqlite3 tool sees it.
    const QString schema = sqlite(QStringLiteral(".schema"));
    // A required text column gets a check against '' as well as NOT NULL, so that neither Null nor
    // the empty text is accepted.
    EXPECT_TRUE(schema.contains(QStringLiteral("\"NOME\" TEXT(60) NOT NULL CHECK (\"NOME\" <> '')"))) << schema.toStdString();
    EXPECT_TRUE(schema.contains(QStringLiteral("\"PAIS\" TEXT(2) NOT NULL DEFAULT 'PT'"))) << schema.toStdString();
    EXPECT_TRUE(schema.contains(QStringLiteral("\"SALDO\" CURRENCY NOT NULL DEFAULT 0"))) << schema.toStdString();
    EXPECT_TRUE(schema.contains(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"))) << schema.toStdString();
    // One row holds the record of the password. The query after it searches the hash column for a
    // piece of the password in plain text and must find nothing.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM MSysDbSecurity")).trimmed(), QStringLiteral("1"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM MSysDbSecurity WHERE CAST(hash AS TEXT) LIKE '%s3gr%'")).trimmed(),
              QStringLiteral("0"));

    // Back through the catalog.
    auto cat = ADOX::Catalog::create();
    // The catalog works on a connection opened with the password, so this also shows that the
    // right password is accepted.
    cat->setActiveConnection(open(QStringLiteral("s3gr;edo")));
    ASSERT_EQ(cat->Tables().Count(), 3);
    struct Col { const char* table; const char* name; ADODB::DataTypeEnum type; long size; bool nullable; const char* def; bool autoInc; const char* desc; };
    // Only the adVarWChar columns report a size; all other types, long texts included, give 0. A
    // text default keeps its apostrophes, as in 'PT', and an empty def means that the column has
    // none. The two AutoNumber columns are not nullable and have no default text.
    const Col cols[] = {
        {"CLIENTES", "NUMERO", ADODB::adInteger, 0, false, "", true, "NÚMERO DO CLIENTE"},
        {"CLIENTES", "NOME", ADODB::adVarWChar, 60, false, "", false, "NOME DO CLIENTE"},
        {"CLIENTES", "MORADA", ADODB::adVarWChar, 120, true, "", false, "MORADA"},
        {"CLIENTES", "PAIS", ADODB::adVarWChar, 2, false, "'PT'", false, "PAÍS (CÓDIGO ISO)"},
        {"CLIENTES", "DATAREGISTO", ADODB::adDate, 0, true, "", false, "DATA DE REGISTO"},
        {"CLIENTES", "SALDO", ADODB::adCurrency, 0, false, "0", false, "SALDO EM CONTA"},
        {"CLIENTES", "ACTIVO", ADODB::adBoolean, 0, false, "0", false, "CLIENTE ACTIVO"},
        {"CLIENTES", "NOTAS", ADODB::adLongVarWChar, 0, true, "", false, "OBSERVAÇÕES"},
        {"PRODUTOS", "FAMILIA", ADODB::adInteger, 0, true, "1", false, "FAMÍLIA"},
        {"PRODUTOS", "STOCK", ADODB::adInteger, 0, true, "0", false, "UNIDADES EM STOCK"},
        {"PRODUTOS", "PESO", ADODB::adSingle, 0, true, "0", false, "PESO (KG)"},
        {"PRODUTOS", "IMAGEM", ADODB::adLongVarBinary, 0, true, "", false, "FOTOGRAFIA"},
        {"VENDAS", "LINHA", ADODB::adInteger, 0, false, "", true, "LINHA (NUMERADA)"},
        {"VENDAS", "QUANTIDADE", ADODB::adSingle, 0, false, "1", false, "QUANTIDADE"},
    };
    for (const auto& c : cols) {
        SCOPED_TRACE(std::string(c.table) + "." + c.name);
        const ADOX::ColumnPtr col = cat->Tables().Item(QString::fromUtf8(c.table))->Columns().Item(QString::fromUtf8(c.name));
        EXPECT_EQ(col->Type, c.type);
        EXPECT_EQ(col->DefinedSize, c.size);
        EXPECT_EQ(col->nullable(), c.nullable);
        EXPECT_EQ(col->defaultText(), QString::fromUtf8(c.def));
        EXPECT_EQ(col->autoIncrement(), c.autoInc);
        EXPECT_EQ(col->description(), QString::fromUtf8(c.desc));
    }
    const ADOX::TablePtr vendas = cat->Tables().Item(QStringLiteral("VENDAS"));
    ASSERT_EQ(vendas->Indexes().Count(), 2);
    const ADOX::IndexPtr pk = vendas->Indexes().Item(QStringLiteral("PK_VENDAS"));
    EXPECT_TRUE(pk->PrimaryKey);
    EXPECT_TRUE(pk->Unique);
    // An index line has at least five column fields, so a count of 3 shows that blank ones add no
    // column to the index.
    ASSERT_EQ(pk->Columns().Count(), 3);
    // Items are counted from 0, so this is the third and last column of the key.
    EXPECT_EQ(pk->Columns().Item(2)->Name, QStringLiteral("DATA"));
    const ADOX::IndexPtr ix = cat->Tables().Item(QStringLiteral("PRODUTOS"))->Indexes().Item(QStringLiteral("IX_FAMILIA"));
    EXPECT_FALSE(ix->PrimaryKey);
    EXPECT_FALSE(ix->Unique);
    // A secondary index restricts nothing: it accepts duplicates and rows with Null in its
    // columns.
    EXPECT_EQ(ix->IndexNulls, ADOX::adIndexNullsAllow);
    EXPECT_EQ(ix->Columns().Count(), 2);
    // The same index name in two tables stays apart.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")).trimmed(),
              QStringLiteral("3"));

    // The default values, read through a recordset.
    auto c = open(QStringLiteral("s3gr;edo"));
    auto rs = c->Execute(QStringLiteral("SELECT * FROM CLIENTES ORDER BY NUMERO"));
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(VBA::CLng(rs->Fields(QStringLiteral("NUMERO"))->Value()), 1);
    EXPECT_EQ(VBA::CStr(rs->Fields(QStringLiteral("PAIS"))->Value()), QStringLiteral("PT"));
    EXPECT_EQ(rs->Fields(QStringLiteral("SALDO"))->Type(), ADODB::adCurrency);
    // CStr writes the decimal separator of the locale in force, here a comma.
    EXPECT_EQ(VBA::CStr(rs->Fields(QStringLiteral("SALDO"))->Value()), QStringLiteral("125,5"));
    EXPECT_EQ(rs->Fields(QStringLiteral("NOME"))->DefinedSize(), 60);
    rs->MoveNext();
    EXPECT_EQ(VBA::CLng(rs->Fields(QStringLiteral("NUMERO"))->Value()), 2);
    EXPECT_EQ(VBA::CStr(rs->Fields(QStringLiteral("PAIS"))->Value()), QStringLiteral("ES"));
    EXPECT_EQ(VBA::CStr(rs->Fields(QStringLiteral("SALDO"))->Value()), QStringLiteral("0"));
    // The AutoNumber that is not the key numbers itself.
    EXPECT_EQ(VBA::CLng(AdoTestScalar(c, QStringLiteral("SELECT LINHA FROM VENDAS"))), 1);
    // LINHA is left out, so it has to take the number after the highest one present: 1 becomes 2.
    // The date between the # signs is written month first.
    AdoTestExec(c, QStringLiteral("INSERT INTO VENDAS (CLIENTE, PRODUTO, QUANTIDADE, DATA) VALUES (2, '5601234567890', 1, #01/16/2012#)"));
    EXPECT_EQ(VBA::CLng(AdoTestScalar(c, QStringLiteral("SELECT MAX(LINHA) FROM VENDAS"))), 2);
    // ... and refuses Null afterwards, as a required field does; the rows keep their numbers.
    try {
        AdoTestExec(c, QStringLiteral("UPDATE VENDAS SET LINHA = NULL WHERE LINHA = 2"));
        // Reached only when the update went through; without this line the test would pass
        // silently when no error is raised.
        ADD_FAILURE() << "a Null AutoNumber was taken";
    } catch (const VBA::Error& e) {
        // The number sets a broken rule of the table apart from other failures, such as a
        // statement that cannot be read.
        EXPECT_EQ(e.Number(), ADODB::Provider::Integrity);
        EXPECT_EQ(e.Description(), QStringLiteral("The field 'VENDAS.LINHA' cannot contain a Null value because the Required property for "
                                                  "this field is set to True. Enter a value in this field."));
    }
    EXPECT_EQ(VBA::CLng(AdoTestScalar(c, QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE LINHA IS NULL"))), 0);
    // Only Null is refused: an explicit number may replace the automatic one, and the maximum goes
    // from 2 to 7.
    AdoTestExec(c, QStringLiteral("UPDATE VENDAS SET LINHA = 7 WHERE LINHA = 2"));
    EXPECT_EQ(VBA::CLng(AdoTestScalar(c, QStringLiteral("SELECT MAX(LINHA) FROM VENDAS"))), 7);
    // Required texts refuse Null and the empty text; the key refuses a duplicate.
    EXPECT_ANY_THROW(AdoTestExec(c, QStringLiteral("INSERT INTO PRODUTOS (CODIGO, DESCRICAO) VALUES ('1', '')")));
    // DESCRICAO is left out here, so it would be Null, whereas the statement before gave it the
    // empty text.
    EXPECT_ANY_THROW(AdoTestExec(c, QStringLiteral("INSERT INTO PRODUTOS (CODIGO) VALUES ('1')")));
    EXPECT_ANY_THROW(AdoTestExec(c, QStringLiteral("INSERT INTO PRODUTOS (CODIGO, DESCRICAO) VALUES ('5601234567890', 'X')")));
    // Fourteen characters are more than the column takes; a text that is too long raises an error
    // instead of being cut.
    EXPECT_ANY_THROW(AdoTestExec(c, QStringLiteral("INSERT INTO PRODUTOS (CODIGO, DESCRICAO) VALUES ('12345678901234', 'X')")));
    c->Close();

    // The password is checked.
    EXPECT_ANY_THROW(open(QStringLiteral("errada")));
    // Leaving the password out is refused just like giving a wrong one.
    EXPECT_ANY_THROW(open());
}

// --- the checks and their boxes

TEST_F(Builder, MissingSchemaFileShowsItsBox)
{
    // The schema is looked for before anything is created, so a failed check leaves no database
    // file behind, as the last line verifies.
    b.Configuracao_BD = dir.filePath(QStringLiteral("nao-existe.txt"));
    EXPECT_FALSE(b.Criar_Base_Dados());
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked[0].prompt,
              QStringLiteral("o ficheiro de configuração dados não existe!\r\n Não é possivel criar a base de dados !"));
    EXPECT_EQ(boxes->asked[0].style, Ui::vbOKOnly | Ui::vbCritical);
    EXPECT_EQ(boxes->asked[0].title, QStringLiteral("Criação da Base de dados"));
    EXPECT_FALSE(QFile::exists(db));
}

// Runs the same builder three times over an existing file. The list of boxes is not cleared in
// between, so the counts add up: 1 after No, 3 after Yes with a missing schema (the question and
// the error), and 4 after the run that succeeds.
TEST_F(Builder, ExistingDatabaseAnsweredNoOrYes)
{
    // Plain text is enough here, because the question depends on a file being at that path, not on
    // its being a database.
    VBA::Cp1252::writeText(db, QStringLiteral("antiga"));
    const QString question = QStringLiteral("A base de dados indicada já existe!\r\n Deseja substitui-la ?");

    // No: nothing is touched, the schema is not even looked for.
    b.Configuracao_BD = dir.filePath(QStringLiteral("nao-existe.txt"));
    boxes->answer(Ui::vbNo);
    EXPECT_FALSE(b.Criar_Base_Dados());
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked[0].prompt, question);
    EXPECT_EQ(boxes->asked[0].style, Ui::vbYesNo | Ui::vbQuestion);
    EXPECT_EQ(VBA::Cp1252::readText(db), QStringLiteral("antiga"));

    // Yes with the schema missing: the old database stays.
    boxes->answer(Ui::vbYes);
    EXPECT_FALSE(b.Criar_Base_Dados());
    ASSERT_EQ(boxes->asked.size(), 3);
    EXPECT_TRUE(boxes->asked[2].prompt.startsWith(QStringLiteral("o ficheiro de configuração")));
    EXPECT_EQ(VBA::Cp1252::readText(db), QStringLiteral("antiga"));

    // Yes with the schema there: the database is made anew.
    b.Configuracao_BD = TestSupport::dataDir() + QStringLiteral("/esquema.txt");
    boxes->answer(Ui::vbYes);
    EXPECT_TRUE(b.Criar_Base_Dados());
    EXPECT_EQ(boxes->asked.size(), 4);
    // The two rows come from the default-values file, so the build ran through to its last step.
    EXPECT_EQ(VBA::CLng(AdoTestScalar(open(), QStringLiteral("SELECT COUNT(*) FROM CLIENTES"))), 2);
}

// --- a failing step: Abort, Retry, Ignore

TEST_F(Builder, BadSchemaLineAsksAbortRetryIgnore)
{
    // The size "dez" in the third line cannot be turned into a number and raises 13. The lines are
    // in lower case on purpose: the build trims them and turns them to upper case before decoding,
    // which is why the prompt below shows DEZ and ends at the last comma. Trimming takes away only
    // the blank after that comma, so the line keeps its seven fields.
    b.Configuracao_BD = write(QStringLiteral("mau.txt"), QStringLiteral("tabela, t\r\ncampo, a, texto, 10, true, , \r\n"
                                                                        "campo, b, texto, dez, false, , \r\ncampo, c, long, , false, , \r\n"
                                                                        "indiceprincipal, pk, a, , , ,\r\n"));
    // The statement names just A and C, the columns that are left once the bad line is ignored.
    b.setPorDefeito_bd(write(QStringLiteral("v.sql"), QStringLiteral("INSERT INTO T (A, C) VALUES ('X', 7)\r\n")));
    const QString prompt = QStringLiteral("CAMPO, B, TEXTO, DEZ, FALSE, ,\r\n    Error No. 13 \r\nType mismatch");

    // Abort: the build fails, no default values, the partial file stays.
    boxes->answer(Ui::vbAbort);
    EXPECT_FALSE(b.Criar_Base_Dados());
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_EQ(boxes->asked[0].prompt, prompt);
    EXPECT_EQ(boxes->asked[0].style, Ui::vbAbortRetryIgnore | Ui::vbCritical);
    EXPECT_EQ(boxes->asked[0].title, QStringLiteral("Code Gen Error"));
    EXPECT_TRUE(QFile::exists(db));
    // T is missing from the partial file although its line had been read: a table is appended only
    // once its columns are collected, at the next table line or at the end of the schema.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'T'")).trimmed(), QStringLiteral("0"));

    // Retry runs the step again (and fails again); then Ignore goes on with the next line.
    QFile::remove(db);
    boxes->asked.clear();
    boxes->answer(Ui::vbRetry);
    boxes->answer(Ui::vbIgnore);
    // An ignored step does not count as a failure, so the result is true even though column B was
    // never made.
    EXPECT_TRUE(b.Criar_Base_Dados());
    ASSERT_EQ(boxes->asked.size(), 2);
    EXPECT_EQ(boxes->asked[1].prompt, prompt);
    auto c = open();
    // The & joins 'X' and 7 into "X7", so one read confirms both columns and the row inserted by
    // the default-values file.
    EXPECT_EQ(VBA::CStr(AdoTestScalar(c, QStringLiteral("SELECT A & C FROM T"))), QStringLiteral("X7"));
    auto cat = ADOX::Catalog::create();
    cat->setActiveConnection(c);
    EXPECT_EQ(cat->Tables().Item(QStringLiteral("T"))->Columns().Count(), 2);
}

TEST_F(Builder, UnknownTypeWordMakesNoColumnAndItsIndexFails)
{
    // FOO matches no column type, so T goes on without column B, and the index IX then refers to a
    // column that the table does not have.
    b.Configuracao_BD = write(QStringLiteral("tipo.txt"), QStringLiteral("TABELA, T\r\nCAMPO, A, INTEIRO, , TRUE, , \r\n"
                                                                         "CAMPO, B, FOO, , FALSE, , \r\nINDICESECUNDARIO, IX, B, , , ,\r\n"
                                                                         "TABELA, U\r\nCAMPO, X, TEXTO, 5, FALSE, , \r\n"));
    // An empty path means that there are no default values to run; the build still succeeds.
    b.setPorDefeito_bd(QString());
    // The first answer closes the box about the type, the second the one about the failed step; in
    // the other order each box would get the wrong reply.
    boxes->answer(Ui::vbOK);
    boxes->answer(Ui::vbIgnore);
    EXPECT_TRUE(b.Criar_Base_Dados());
    ASSERT_EQ(boxes->asked.size(), 2);
    EXPECT_EQ(boxes->asked[0].prompt, QStringLiteral("Não existe o tipoFOO"));
    EXPECT_EQ(boxes->asked[0].style, Ui::vbOKOnly);
    EXPECT_EQ(boxes->asked[0].title, QStringLiteral("criaAcess"));
    // The table fails on its append, at the next table line; the rest is built.
    EXPECT_TRUE(boxes->asked[1].prompt.startsWith(QStringLiteral("TABELA, U\r\n    Error No. "))) << boxes->asked[1].prompt.toStdString();
    auto cat = ADOX::Catalog::create();
    cat->setActiveConnection(open());
    // T is lost as a whole, not just its index. The box names the line of U because that is where
    // T was appended, yet ignoring it does not skip U.
    ASSERT_EQ(cat->Tables().Count(), 1);
    EXPECT_EQ(cat->Tables().Item(0)->Name, QStringLiteral("U"));
}

TEST_F(Builder, SchemaOfCommentsOnlyOrAnOversizedTextFailsInTheBuildBox)
{
    b.setPorDefeito_bd(QString());
    // Blank lines and lines that begin with an apostrophe define nothing, so no table is there to
    // append when the schema ends. The failure is reported with the last line read, in upper case,
    // even though it is a comment.
    b.Configuracao_BD = write(QStringLiteral("vazio.txt"), QStringLiteral("' nada\r\n\r\n   \r\n' fim\r\n"));
    boxes->answer(Ui::vbIgnore);
    EXPECT_TRUE(b.Criar_Base_Dados());
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_TRUE(boxes->asked[0].prompt.startsWith(QStringLiteral("' FIM\r\n    Error No. "))) << boxes->asked[0].prompt.toStdString();

    // With the old file still there the next run would first ask whether to replace it, and that
    // extra box would upset the count below.
    QFile::remove(db);
    boxes->asked.clear();
    // 300 is above the 255 characters that an Access text column can hold.
    b.Configuracao_BD = write(QStringLiteral("grande.txt"), QStringLiteral("TABELA, T\r\nCAMPO, A, TEXTO, 300, FALSE, , \r\n"));
    EXPECT_FALSE(b.Criar_Base_Dados());   // Abort, the default answer
    ASSERT_EQ(boxes->asked.size(), 1);
    EXPECT_TRUE(boxes->asked[0].prompt.contains(QStringLiteral("Size of field 'A' is too long."))) << boxes->asked[0].prompt.toStdString();
}

// The statements run one by one with nothing undone on failure: the row with code '1' stays, the
// blank line is skipped, the unknown table NADA raises, and the row with code '2' is never
// reached. That leaves a count of 1.
TEST_F(Builder, FailingDefaultValueLineRaisesAndKeepsWhatRan)
{
    b.setPorDefeito_bd(write(QStringLiteral("v.sql"), QStringLiteral("INSERT INTO PRODUTOS (CODIGO, DESCRICAO) VALUES ('1', 'A')\r\n\r\n"
                                                                     "INSERT INTO NADA VALUES (1)\r\n"
                                                                     "INSERT INTO PRODUTOS (CODIGO, DESCRICAO) VALUES ('2', 'B')\r\n")));
    try {
        b.Criar_Base_Dados();
        ADD_FAILURE() << "no error raised";
    } catch (const VBA::Error& e) {
        EXPECT_TRUE(e.Description().contains(QStringLiteral("NADA"))) << e.what();
    }
    EXPECT_EQ(VBA::CLng(AdoTestScalar(open(), QStringLiteral("SELECT COUNT(*) FROM PRODUTOS"))), 1);
    // Abort, Retry and Ignore are offered for schema steps only; a failing default value goes to
    // the caller as an error.
    EXPECT_TRUE(boxes->asked.isEmpty());
}

TEST_F(Builder, ValorPorDefeitoResults)
{
    // No file: nothing to run.
    b.setPorDefeito_bd(QString());
    // A path that is not set and, below, one that leads to no file both give false without
    // raising.
    EXPECT_FALSE(b.ValorPorDefeito());
    b.setPorDefeito_bd(dir.filePath(QStringLiteral("nada.sql")));
    EXPECT_FALSE(b.ValorPorDefeito());
    // A file, but no database checked yet: opening fails and raises.
    b.setPorDefeito_bd(write(QStringLiteral("v.sql"), QStringLiteral("\r\n")));
    // The file holds just a blank line, so the error can only come from opening the database and
    // not from a statement.
    EXPECT_ANY_THROW(b.ValorPorDefeito());
    // After a build the same object runs it again.
    b.setPorDefeito_bd(TestSupport::dataDir() + QStringLiteral("/valores.sql"));
    // The check made by this build records the database path, which the later direct call to
    // ValorPorDefeito depends on.
    ASSERT_TRUE(b.Criar_Base_Dados());
    // A lone "\n" ends a line as well as "\r\n" does, and the blank line at the end is skipped.
    b.setPorDefeito_bd(write(QStringLiteral("v2.sql"), QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('C')\n\n")));
    EXPECT_TRUE(b.ValorPorDefeito());
    // Two rows from the build plus the one just added. The second run adds to the existing
    // database and does not rebuild it.
    EXPECT_EQ(VBA::CLng(AdoTestScalar(open(), QStringLiteral("SELECT COUNT(*) FROM CLIENTES"))), 3);
}

// Table and column names that contain brackets or statement text fail as invalid names. Ignoring
// those errors leaves T and V out, while U between them is still built.
TEST_F(Builder, UnsafeNamesAreRefusedNotRun)
{
    b.Configuracao_BD = write(QStringLiteral("nomes.txt"), QStringLiteral("TABELA, T]; DROP TABLE X; --\r\nCAMPO, A, TEXTO, 5, FALSE, , \r\n"
                                                                          "TABELA, U\r\nCAMPO, B, TEXTO, 5, FALSE, , \r\n"
                                                                          "TABELA, V\r\nCAMPO, A[0], TEXTO, 5, FALSE, , \r\n"));
    b.setPorDefeito_bd(QString());
    // One answer for each name refused: the table name in the first line and the column A[0] of V.
    boxes->answer(Ui::vbIgnore);
    boxes->answer(Ui::vbIgnore);
    EXPECT_TRUE(b.Criar_Base_Dados());
    ASSERT_EQ(boxes->asked.size(), 2);
    EXPECT_TRUE(boxes->asked[0].prompt.contains(QStringLiteral("is not a valid name")));
    // The filter hides the MSys tables that the database keeps for itself, such as MSysDbSecurity,
    // so only tables from the schema are listed.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'MSys%'")).trimmed(),
              QStringLiteral("U"));
}

} // namespace
