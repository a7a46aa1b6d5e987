// The maintenance members of cl_Formula on the server copy of the formula tables: on the
// MariaDB server of the test command (skipped without one) and on an "Access" copy of the same
// schema. Tests named "...NoServidor" need the server.
#include "CDataAccess.h"
#include "CriaBaseDados.h"
#include "FormataLigacao.h"
#include "ScriptedServices.h"
#include "Services.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "cl_Formula.h"
#include "frmNewList.h"
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using cliMorvela::cl_Formula;
using VBA::Currency;
using VBA::Variant;

// gtest finds this printer by argument-dependent lookup, so it stands in QString's own namespace,
// the global one. Inside the unnamed namespace below, a failed comparison would print the string
// as a container of characters or as raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The parameter of the suite: which kind of database SetUp builds for the test.
enum class Base { Access, MariaDB };

// Throws instead of using an ASSERT, because gtest's fatal assertions need a function that returns
// void. An exception thrown in SetUp is reported as a failure of that test.
QString lerFicheiro(const QString& relativo) {
    QFile f(TestSupport::sourceDir() + QLatin1Char('/') + relativo);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing " + relativo.toStdString());
    return QString::fromUtf8(f.readAll());
}

// Statements of a script: "--" lines dropped, split at ";" that ends a line.
QStringList instrucoes(const QString& sql) {
    // A line break is put back after each kept line, so a final ";" at the very end of the script
    // still matches the pattern below.
    QString texto;
    for (const QString& linha : sql.split(QLatin1Char('\n')))
        if (!linha.trimmed().startsWith(QLatin1String("--"))) texto += linha + QLatin1Char('\n');
    QStringList out;
    // A ";" in the middle of a line does not end a statement: "a;\nb ';' c;\n" gives "a" and "b
    // ';' c". A remark after the ";" on the same line would therefore join that statement to the
    // next one.
    static const QRegularExpression fim(QStringLiteral(";[ \\t\\r]*\\n"));
    for (const QString& s : texto.split(fim))
        if (!s.trimmed().isEmpty()) out << s.trimmed();
    return out;
}

// The five values go in with one call of arg, which replaces the markers in a single pass; a
// password that holds "%1" stays as it is. The host alone has a default, the other variables come
// out empty when unset.
QString ligacaoMaria() {
    return QStringLiteral("DRIVER={MariaDB};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;PWD=%5;")
        .arg(qEnvironmentVariable("VELTRIX_MARIADB_HOST", QStringLiteral("127.0.0.1")),
             qEnvironmentVariable("VELTRIX_MARIADB_PORT"), qEnvironmentVariable("VELTRIX_MARIADB_DATABASE"),
             qEnvironmentVariable("VELTRIX_MARIADB_USER"), qEnvironmentVariable("VELTRIX_MARIADB_PASSWORD"));
}

// The message boxes asked so far, one a line.
QString caixas(const Ui::ScriptedMessageBox& msg) {
    // Prompts can hold line breaks themselves, so a "---" line parts one box from the next. No
    // boxes gives an empty text, which the tests compare with QString() to show that nothing was
    // asked.
    QStringList l;
    for (const auto& a : msg.asked) l << a.prompt;
    return l.join(QStringLiteral("\n---\n"));
}

// The fixture builds the tables and the sample anew for each test, so a test may change or drop
// them freely. The helpers read and write through the same connection as the cl_Formula under
// test, which lets them see its rows and its transaction state directly.
class Manutencao : public ::testing::TestWithParam<Base> {
protected:
    void SetUp() override {
        // Comes before the database work, so that a box asked from here on is recorded in "asked"
        // for the tests to read.
        Ui::Services::install(servicos.msg);
        bd = std::make_shared<VeltrixDataAccess::CDataAccess>();
        const QString amostra = lerFicheiro(QStringLiteral("tint_client/servidor/vex_Cor_amostra.sql"));
        if (GetParam() == Base::MariaDB) {
            // The skip returns from SetUp at once: no connection is opened, setBd is not reached
            // and the test body does not run.
            if (qEnvironmentVariableIsEmpty("VELTRIX_MARIADB_PORT")) GTEST_SKIP() << "no MariaDB server: VELTRIX_MARIADB_PORT is not set";
            bd->OpenConnection(ligacaoMaria());
            // The server's database outlives the test, so what the last one left is dropped first;
            // IF EXISTS lets the first run through. Tables with these names in the configured
            // database are lost, so the variables must name one that is kept for tests.
            for (const char* s : {"DROP VIEW IF EXISTS vex_View_NuacesPorCorOrigemSistema", "DROP TABLE IF EXISTS vex_Cor_Formulas",
                                  "DROP TABLE IF EXISTS vex_Cor_Diluicao", "DROP TABLE IF EXISTS vex_Cor_Nuances",
                                  "DROP TABLE IF EXISTS vex_Cor_TipoVerniz"})
                bd->ExecQuery({}, QString::fromLatin1(s));
            // The sample is joined straight onto the schema, so the schema file has to end with
            // ";" and a line break. Otherwise its last statement and the first one of the sample
            // would be sent as one.
            for (const QString& s : instrucoes(lerFicheiro(QStringLiteral("tint_client/servidor/vex_Cor.sql")) + amostra))
                bd->ExecQuery({}, s);
        } else {
            // A new file in the fixture's own temporary folder, so there is nothing to drop on
            // this side. The sample rows are the same as on the server, which is why both kinds
            // share their expected values.
            const QString ficheiro = dir.path() + QStringLiteral("/servidor.mdb");
            cliMorvela::CriaBaseDados(ficheiro, lerFicheiro(QStringLiteral("tint_client/tests/data/vex_Cor_access.sql")) + amostra);
            vex_geral::FormataLigacao ligacao;
            ligacao.setTipoLigacao(vex_geral::FormataLigacao::Access);
            ligacao.setNomeBasedados(ficheiro);
            bd->OpenConnection(ligacao.ConstroiLigacao());
        }
        formula.setBd(bd);
    }
    // gtest runs this after a skipped SetUp too. The box is taken out of the services before the
    // fixture's members, which own it, are destroyed.
    void TearDown() override { Ui::Services::install(std::shared_ptr<Ui::MessageBoxService>()); }

    void executar(const QString& sql) { bd->ExecQuery({}, sql); }
    // Adds one formula line under system 1 and origin RAL. The nuance is a piece of SQL and brings
    // its own quotes, so that a caller can pass NULL as well as '' or 'A1'; the colour and the
    // component are plain text and are quoted here.
    void linha(const QString& cor, const QString& nuance, int tipo, int n, const QString& componente) {
        executar(QStringLiteral("INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, "
                                "Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id) "
                                "VALUES ('%1', 1, 'RAL', %2, %3, '%4', 1000, 100, 1000, %5)")
                     .arg(cor, nuance, QString::number(n), componente, QString::number(tipo)));
    }
    ADODB::RecordsetPtr ler(const QString& sql) {
        ADODB::RecordsetPtr rs;
        bd->GetRecordset({}, sql, rs);
        return rs;
    }
    // "linha:componente:qtd:acumulado:percentagem:diluição" of a formula, in line order.
    QStringList linhas(const QString& cor, int tipo, const QString& nuance = {}) {
        // The system and the origin are fixed at 1 and RAL. Left out, the nuance becomes '' in the
        // query, which selects the base formula; a key without lines gives an empty list.
        QStringList out;
        auto rs = ler(QStringLiteral("SELECT Formula_Linha, Componentes_Id, Formula_Qtd, Formula_Acumulado, Formula_Percentagem, "
                                     "Diluicao_Codigo FROM vex_Cor_Formulas WHERE Ral_Id = '%1' AND Sistema_Codigo = 1 "
                                     "AND tabelaOrigem_Codigo = 'RAL' AND Formula_Nuances = '%2' AND TipoVerniz_Id = %3 "
                                     "ORDER BY Formula_Linha")
                          .arg(cor, nuance, QString::number(tipo)));
        for (; !rs->EOF_(); rs->MoveNext()) {
            QStringList campos;
            for (int i = 0; i < 6; ++i) {
                const Variant v = rs->Fields()->Item(i)->Value();
                // Fields 2 to 4 are the quantity, the running total and the percentage. They pass
                // through a double and are written with up to 15 digits, so 12.5 and 12.5000 both
                // read "12.5", whatever type or scale the database returns.
                campos << (i >= 2 && i <= 4 ? QString::number(VBA::CDbl(v), 'g', 15) : VBA::CStr(v));
            }
            out << campos.join(u':');
        }
        return out;
    }
    // The condition goes into the query as it is; "1 = 1" counts the whole table, 15 rows in the
    // untouched sample.
    long contar(const QString& onde) {
        return VBA::CLng(ler(QStringLiteral("SELECT COUNT(*) FROM vex_Cor_Formulas WHERE ") + onde)->Fields()->Item(0)->Value());
    }
    // Gives an empty text when no box was asked, so a failing test reports a mismatch instead of
    // reading past the end of the list.
    QString ultimaCaixa() const { return servicos.msg->asked.isEmpty() ? QString() : servicos.msg->asked.last().prompt; }
    // The closing line of an error box, with its line break in front: "\nNa função addFormula do
    // cl_Formula". Tests that build the whole text with ErrorText drop that break with mid(1). The
    // member's name is read as UTF-8 because some names carry accents.
    static QString naFuncao(const char* membro, const char* onde = "cl_Formula") {
        return QStringLiteral("\nNa função ") + QString::fromUtf8(membro) + QStringLiteral(" do ") + QString::fromLatin1(onde);
    }
    // Sets the key in the properties that RemoveFormula and addFormula work from. DuplicaFormula
    // and the list members are given their key as arguments instead.
    void chave(const QString& cor, const QString& nuance, int tipo) {
        formula.setCorRAl(cor);
        formula.setSistema_Id(QStringLiteral("1"));
        formula.setOrigem_Codigo(QStringLiteral("RAL"));
        formula.setNuance(nuance);
        formula.setTipoDeVerniz(tipo);
    }

    // Members are destroyed from the last to the first: the formula and the connection go before
    // "dir" removes the folder that holds the Access file.
    Ui::ScriptedServices servicos;
    QTemporaryDir dir;
    std::shared_ptr<VeltrixDataAccess::CDataAccess> bd;
    cl_Formula formula;
};

// Currency keeps four decimals, so 97.0001 passes through it unchanged.
Currency c(double d) { return VBA::CCur(Variant(d)); }

// ---- DuplicaFormula ---------------------------------------------------------------------------

TEST_P(Manutencao, DuplicaFormulaOntoAnExistingVarnishChangesNothing) {
    // Colour 1015 has lines of varnish 0, the source, and of varnish 1, the target, so the copy
    // has to be refused.
    const QStringList antes = linhas(QStringLiteral("1015"), 1);
    EXPECT_FALSE(formula.DuplicaFormula(QStringLiteral("1015"), QStringLiteral("1"), QString(), 0, QStringLiteral("RAL"), 1,
                                        QStringLiteral("NOVO")));
    ASSERT_EQ(servicos.msg->asked.size(), 1);
    EXPECT_EQ(servicos.msg->asked[0].prompt, QStringLiteral("A nova formula já existe!"));
    // The low four bits of the style hold the buttons; the mask leaves the icon out of the
    // comparison.
    EXPECT_EQ(servicos.msg->asked[0].style & 0xF, Ui::vbOKOnly);
    EXPECT_EQ(linhas(QStringLiteral("1015"), 1), antes);
    // The total for the whole table would also show lines saved by mistake under another key.
    EXPECT_EQ(contar(QStringLiteral("1 = 1")), 15);
}

TEST_P(Manutencao, DuplicaFormulaGivesTheLastLineTheNewComponent) {
    EXPECT_TRUE(formula.DuplicaFormula(QStringLiteral("1015"), QStringLiteral("1"), QString(), 0, QStringLiteral("RAL"), 3,
                                       QStringLiteral("BS-NOVA")));
    EXPECT_EQ(caixas(*servicos.msg), QString());
    // The last line changes its component and keeps its figures: 12.5 + 40 + 947.5 = 1000, and
    // 947.5 of 1000 is 94.75 %. The line numbers are copied from the source and start at 1.
    EXPECT_EQ(linhas(QStringLiteral("1015"), 3),
              (QStringList{QStringLiteral("1:MV-AM02:12.5:12.5:1.25:0"), QStringLiteral("2:MV-BR01:40:52.5:4:0"),
                           QStringLiteral("3:BS-NOVA:947.5:1000:94.75:0")}));
    // The source is left as it was; a source without lines copies nothing and succeeds.
    EXPECT_EQ(linhas(QStringLiteral("1015"), 0).size(), 3);
    EXPECT_TRUE(formula.DuplicaFormula(QStringLiteral("1015"), QStringLiteral("1"), QString(), 2, QStringLiteral("RAL"), 4,
                                       QStringLiteral("X")));
    EXPECT_EQ(contar(QStringLiteral("TipoVerniz_Id = 4 AND Sistema_Codigo = 1")), 0);
    // The nuance is part of the key: the nuance 25 has its own lines.
    EXPECT_TRUE(formula.DuplicaFormula(QStringLiteral("1015"), QStringLiteral("1"), QStringLiteral("25"), 0,
                                       QStringLiteral("RAL"), 3, QStringLiteral("BS-25")));
    // Here the source has two lines, so the second is the last and takes the new component: 6.25 +
    // 993.75 = 1000.
    EXPECT_EQ(linhas(QStringLiteral("1015"), 3, QStringLiteral("25")),
              (QStringList{QStringLiteral("1:MV-AM02:6.25:6.25:0.625:0"), QStringLiteral("2:BS-25:993.75:1000:99.375:0")}));
}

TEST_P(Manutencao, DuplicaFormulaThatFailsHalfWayLeavesNothing) {
    // The new component is too long for its column: the third line fails after two were saved.
    const QString longo(30, u'X');
    EXPECT_FALSE(formula.DuplicaFormula(QStringLiteral("1015"), QStringLiteral("1"), QString(), 0, QStringLiteral("RAL"), 3, longo));
    ASSERT_EQ(servicos.msg->asked.size(), 1);
    EXPECT_TRUE(ultimaCaixa().startsWith(QStringLiteral("Erro "))) << ultimaCaixa().toStdString();
    EXPECT_TRUE(ultimaCaixa().endsWith(naFuncao("DuplicaFormula"))) << ultimaCaixa().toStdString();
    // The sample has no varnish 3 at all, so zero here means that the two lines saved before the
    // failure were undone.
    EXPECT_EQ(contar(QStringLiteral("TipoVerniz_Id = 3")), 0);
    // A transaction left open would hold the connection, and the second copy below goes through
    // that same connection.
    EXPECT_FALSE(bd->IsInTransaction());
    // The connection is usable again: the same copy with a proper code goes through.
    EXPECT_TRUE(formula.DuplicaFormula(QStringLiteral("1015"), QStringLiteral("1"), QString(), 0, QStringLiteral("RAL"), 3,
                                       QStringLiteral("OK")));
    EXPECT_EQ(contar(QStringLiteral("TipoVerniz_Id = 3")), 3);
}

// ---- SeSoExistirUmaNuance ---------------------------------------------------------------------

TEST_P(Manutencao, SeSoExistirUmaNuanceCountsTheBaseAndTheNuances) {
    linha(QStringLiteral("BR"), QStringLiteral("'  '"), 0, 1, QStringLiteral("B"));      // blanks: the base
    linha(QStringLiteral("BR"), QStringLiteral("'A1'"), 0, 1, QStringLiteral("B"));
    linha(QStringLiteral("NL"), QStringLiteral("NULL"), 0, 1, QStringLiteral("B"));      // Null: a nuance
    linha(QStringLiteral("NL"), QStringLiteral("''"), 0, 1, QStringLiteral("B"));
    // The nuance's code is returned when the colour has a single nuance and no base, as 3000 does
    // with ESC; the other cases give an empty text. The base of 1015 has lines in varnishes 0 and
    // 1 and still counts once.
    const struct {
        const char* origem; const char* cor; const char* resultado; const char* mensagem;
    } casos[] = {
        {"RAL", "1015", "", "Existe 1 cor base e 2 nuance(s)."},
        {"RAL", "6005", "", "Existe 1 cor base"},
        {"RAL", "3000", "ESC", "Não existe cores base e existe(m) 1 nuance(s)."},
        {"NCS", "S 3005-G50Y", "", "Não existe cores base e existe(m) 2 nuance(s)."},
        {"RAL", "9999", "", "Não existe cor base e nem nuances."},
        {"RAL", "BR", "", "Existe 1 cor base e 1 nuance(s)."},
        {"RAL", "NL", "", "Existe 1 cor base e 1 nuance(s)."},
    };
    for (const auto& k : casos) {
        // The message starts with a known text, so a call that failed to write it would show up.
        QString mensagem = QStringLiteral("antes");
        EXPECT_EQ(formula.SeSoExistirUmaNuance(QStringLiteral("1"), QString::fromUtf8(k.origem), QString::fromUtf8(k.cor), mensagem),
                  QString::fromUtf8(k.resultado)) << k.cor;
        EXPECT_EQ(mensagem, QString::fromUtf8(k.mensagem)) << k.cor;
    }
    EXPECT_EQ(caixas(*servicos.msg), QString());
}

TEST_P(Manutencao, SeSoExistirUmaNuanceOnOneRow) {
    linha(QStringLiteral("SB"), QStringLiteral("'   '"), 0, 1, QStringLiteral("B"));
    linha(QStringLiteral("N1"), QStringLiteral("NULL"), 0, 1, QStringLiteral("B"));
    QString mensagem;
    // The row's nuance is three blanks. The result is trimmed so that the test accepts the blanks
    // as well as an empty text.
    EXPECT_TRUE(formula.SeSoExistirUmaNuance(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("SB"), mensagem).trimmed().isEmpty());
    EXPECT_EQ(mensagem, QStringLiteral("Existe 1 cor base"));
    // A single Null row cannot be given as text: the error box, "" and the message unchanged.
    mensagem = QStringLiteral("antes");
    EXPECT_EQ(formula.SeSoExistirUmaNuance(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("N1"), mensagem), QString());
    EXPECT_EQ(mensagem, QStringLiteral("antes"));
    ASSERT_EQ(servicos.msg->asked.size(), 1);
    // Error 94 is VBA's "Invalid use of Null". With two rows, as for colour NL above, a Null
    // nuance is counted without an error.
    EXPECT_EQ(ultimaCaixa(), Ui::ErrorText(94, VBA::DefaultDescription(94), naFuncao("SeSoExistirUmaNuance").mid(1)));
}

// ---- ListaTiposVerniz_recordset, RemoveFormula ------------------------------------------------

TEST_P(Manutencao, ListaTiposVernizInOrder) {
    ADODB::RecordsetPtr rs = formula.ListaTiposVerniz_recordset();
    // Stops the test here if the member gave no recordset, since the loop below uses it straight
    // away.
    ASSERT_TRUE(rs);
    QStringList tipos;
    for (; !rs->EOF_(); rs->MoveNext())
        tipos << VBA::CStr(rs->value(QStringLiteral("TipoVerniz_Id"))) + u'=' + VBA::CStr(rs->value(QStringLiteral("TipoVerniz_Descricao")));
    EXPECT_EQ(tipos, (QStringList{QStringLiteral("0=Base Universal"), QStringLiteral("1=Acrílico Mate"),
                                  QStringLiteral("2=Acrílico Acetinado"), QStringLiteral("3=Esmalte Brilhante"),
                                  QStringLiteral("4=Poliuretano 2K")}));
    // The loop reads the columns by name; this pins their order too, with the description before
    // the code.
    EXPECT_EQ(rs->Fields()->Item(0)->Name(), QStringLiteral("TipoVerniz_Descricao"));
}

TEST_P(Manutencao, RemoveFormulaRemovesEveryVarnishTypeOfTheKey) {
    // Varnish 2 has no lines for this colour, so the removal shows that RemoveFormula does not
    // filter by the varnish in the key.
    chave(QStringLiteral("1015"), QString(), 2);
    EXPECT_TRUE(formula.RemoveFormula());
    EXPECT_EQ(contar(QStringLiteral("Ral_Id = '1015' AND Sistema_Codigo = 1 AND Formula_Nuances = ''")), 0);
    // Other nuances and systems keep their lines.
    EXPECT_EQ(contar(QStringLiteral("Ral_Id = '1015' AND Sistema_Codigo = 1 AND Formula_Nuances = '25'")), 2);
    EXPECT_EQ(contar(QStringLiteral("Ral_Id = '1015' AND Sistema_Codigo = 2")), 1);
    // Five of the 15 rows are gone: three lines of varnish 0 and two of varnish 1.
    EXPECT_EQ(contar(QStringLiteral("1 = 1")), 10);
    EXPECT_TRUE(formula.RemoveFormula());   // nothing left to remove is no failure
    EXPECT_EQ(caixas(*servicos.msg), QString());
}

// ---- addFormula -------------------------------------------------------------------------------

TEST_P(Manutencao, AddFormulaReplacesTheKeysLines) {
    chave(QStringLiteral("1015"), QString(), 0);
    // The arrays are the components, the running totals, the quantities and the percentages, in
    // that order. They run in parallel: P2 takes 30, 20 and 2.
    EXPECT_TRUE(formula.addFormula({QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("B1")},
                                   {c(10), c(30), c(1000)}, {c(10), c(20), c(970)},
                                   {c(1), c(2), c(97.0001)}));
    // The lines are numbered from 0 here, while those of the sample start at 1. The old three
    // lines under the same key are gone, and 97.0001 shows that the fourth decimal is stored.
    EXPECT_EQ(linhas(QStringLiteral("1015"), 0),
              (QStringList{QStringLiteral("0:P1:10:10:1:0"), QStringLiteral("1:P2:20:30:2:0"),
                           QStringLiteral("2:B1:970:1000:97.0001:0")}));
    EXPECT_EQ(linhas(QStringLiteral("1015"), 1).size(), 2);   // another varnish type is left alone
    EXPECT_FALSE(bd->IsInTransaction());
    EXPECT_EQ(caixas(*servicos.msg), QString());
}

TEST_P(Manutencao, AddFormulaWithAShortArrayKeepsTheOldFormula) {
    chave(QStringLiteral("1015"), QString(), 0);
    const QStringList antes = linhas(QStringLiteral("1015"), 0);
    // Three components but two quantities: the third line has no quantity to read, which raises
    // error 9, "Subscript out of range".
    EXPECT_FALSE(formula.addFormula({QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("B1")},
                                    {c(10), c(30), c(1000)}, {c(10), c(20)}, {c(1), c(2), c(97)}));
    EXPECT_EQ(ultimaCaixa(), Ui::ErrorText(9, VBA::DefaultDescription(9), naFuncao("addFormula").mid(1)));
    // The old lines have to survive the failed replacement exactly, figures included.
    EXPECT_EQ(linhas(QStringLiteral("1015"), 0), antes);
    EXPECT_FALSE(bd->IsInTransaction());
}

// ---- the pickers ------------------------------------------------------------------------------

// Picks, in the list window shown next, the row whose first column reads `codigo` ("" = leave
// with Esc), after checking the window's grid with `ver`.
void escolherNaLista(const QString& codigo, std::function<void(vex_listas::frmNewList*)> ver = {}) {
    // To be called before the member that opens the list, because that member does not return
    // until the window is left. The code and the check are captured by value, since the action
    // runs after this function has ended.
    TestSupport::whenShown(QStringLiteral("frmNewList"), [codigo, ver](QWidget* w) {
        auto* lista = static_cast<vex_listas::frmNewList*>(w);
        if (ver) ver(lista);
        auto* grelha = lista->Grelha;
        int linha = -1;
        // Grid rows count from 0 and columns from 1. If several rows carry the code, the last one
        // is taken.
        for (int r = 0; r < grelha->RowCount(); ++r)
            if (grelha->CellText(r, 1) == codigo) linha = r;
        // A missing row is reported as a failure, but the window is still left with Esc so that
        // the waiting member can return. An empty code means Esc even when the list has a blank
        // row, so the base cannot be picked this way.
        if (codigo.isEmpty() || linha < 0) {
            if (!codigo.isEmpty()) ADD_FAILURE() << "no row " << codigo.toStdString();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(grelha, &esc);
            return;
        }
        // The row is made current first, because Enter picks the current one.
        grelha->setRow(linha);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(grelha, &enter);
    });
}

// Sorted, so that the checks depend on what is listed and not on the order of the rows; an empty
// text comes first.
QStringList colunaDaGrelha(vex_listas::frmNewList* w, int coluna) {
    QStringList out;
    for (int r = 0; r < w->Grelha->RowCount(); ++r) out << w->Grelha->CellText(r, coluna);
    out.sort();
    return out;
}

TEST_P(Manutencao, MostraListaDiluicoesGivesThePickedCode) {
    bool visto = false;
    escolherNaLista(QStringLiteral("D10"), [&](vex_listas::frmNewList* w) {
        visto = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Lista de Diluições "));
        EXPECT_EQ(w->Grelha->Columns(1).Key(), QStringLiteral("Código"));
        EXPECT_EQ(w->Grelha->Columns(2).Key(), QStringLiteral("Diluicao_descricao"));
        EXPECT_EQ(w->Grelha->Columns(1).Width(), 1000);
        EXPECT_EQ(w->Grelha->Columns(2).Width(), 3000);
        EXPECT_EQ(colunaDaGrelha(w, 2), (QStringList{QStringLiteral("Diluído 10%"), QStringLiteral("Sem diluição")}));
    });
    // The result alone would not show that the checks in the window had run, hence the flag looked
    // at below.
    EXPECT_EQ(formula.MostraListaDiluições(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("1015"), QString()),
              QStringLiteral("D10"));
    EXPECT_TRUE(visto);
    // Leaving with Esc gives an empty text and no message box.
    escolherNaLista(QString());
    EXPECT_EQ(formula.MostraListaDiluições(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("1015"), QStringLiteral("25")),
              QString());
    EXPECT_EQ(caixas(*servicos.msg), QString());
}

TEST_P(Manutencao, MostraListaNuancesOfAColourOrEveryNuance) {
    escolherNaLista(QStringLiteral("25"), [](vex_listas::frmNewList* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Lista de Nuances "));
        EXPECT_EQ(w->Grelha->Columns(1).Key(), QStringLiteral("Nuances"));
        EXPECT_EQ(w->Grelha->Columns(2).Key(), QStringLiteral("Nuances_Descricao"));
        EXPECT_EQ(w->Grelha->Columns(1).Width(), 1500);
        EXPECT_EQ(w->Grelha->Columns(2).Width(), 1500);
        // The base formula of the colour is listed too, as a row with an empty code.
        EXPECT_EQ(colunaDaGrelha(w, 1), (QStringList{QString(), QStringLiteral("25"), QStringLiteral("50")}));
    });
    EXPECT_EQ(formula.MostraListaNuances(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("1015")), QStringLiteral("25"));
    // A blank colour lists every nuance.
    escolherNaLista(QStringLiteral("ESC"), [](vex_listas::frmNewList* w) {
        // This list has other column names than the one for a colour. It also holds ESC and T10,
        // which 1015 does not use, and has no blank row for the base.
        EXPECT_EQ(w->Grelha->Columns(1).Key(), QStringLiteral("Código"));
        EXPECT_EQ(w->Grelha->Columns(2).Key(), QStringLiteral("Descrição"));
        EXPECT_EQ(colunaDaGrelha(w, 1), (QStringList{QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("ESC"),
                                                      QStringLiteral("T10")}));
    });
    // A colour made of blanks counts as no colour; the call with null texts further down opens a
    // list as well.
    EXPECT_EQ(formula.MostraListaNuances(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("  ")), QStringLiteral("ESC"));
    escolherNaLista(QString());
    EXPECT_EQ(formula.MostraListaNuances(QString(), QString(), QString()), QString());
}

TEST_P(Manutencao, ListValuesWithQuotesAndBackslashesStayValues) {
    const QString cor = QStringLiteral("O'B\\' OR 1=1 -- \\");
    // MariaDB reads a backslash in a literal as an escape, so it is doubled there; the Access form
    // doubles the quote alone. Both store the same colour.
    executar(QStringLiteral("INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, "
                            "Formula_Linha, Componentes_Id, TipoVerniz_Id) VALUES (%1, 1, 'RAL', 'Q1', 1, 'B', 0)")
                 .arg(GetParam() == Base::MariaDB ? QStringLiteral("'O''B\\\\'' OR 1=1 -- \\\\'")
                                                  : QStringLiteral("'O''B\\'' OR 1=1 -- \\'")));
    escolherNaLista(QStringLiteral("Q1"), [](vex_listas::frmNewList* w) {
        EXPECT_EQ(colunaDaGrelha(w, 1), QStringList{QStringLiteral("Q1")});
    });
    EXPECT_EQ(formula.MostraListaNuances(QStringLiteral("1"), QStringLiteral("RAL"), cor), QStringLiteral("Q1"));
    // The row was inserted without a dilution code, and the column then reads "0".
    escolherNaLista(QStringLiteral("0"));
    EXPECT_EQ(formula.MostraListaDiluições(QStringLiteral("1"), QStringLiteral("RAL"), cor, QStringLiteral("Q1")), QStringLiteral("0"));
    // A value made to widen the filter lists nothing (no window, "Lista Vazia !").
    EXPECT_EQ(formula.MostraListaNuances(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("x' OR 'a'='a")), QString());
    EXPECT_EQ(formula.MostraListaNuances(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("x\\' OR 1=1 -- ")), QString());
    EXPECT_EQ(caixas(*servicos.msg), QStringLiteral("Lista Vazia !\n---\nLista Vazia !"));
    // The 15 rows of the sample and the one added above: the calls removed and added nothing.
    EXPECT_EQ(contar(QStringLiteral("1 = 1")), 16);
}

// ---- errors -----------------------------------------------------------------------------------

TEST_P(Manutencao, EachMemberReportsItsErrorAndGivesItsResult) {
    // Without the tables every statement fails.
    for (const char* s : {"DROP VIEW vex_View_NuacesPorCorOrigemSistema", "DROP TABLE vex_Cor_Formulas",
                          "DROP TABLE vex_Cor_TipoVerniz", "DROP TABLE vex_Cor_Nuances"})
        executar(QString::fromLatin1(s));
    chave(QStringLiteral("1015"), QString(), 0);
    QString mensagem = QStringLiteral("antes");
    // Each entry calls one member and is true when the result is the one for failure: false, an
    // empty text or no recordset. SeSoExistirUmaNuance must leave the message alone too. The place
    // named in the box is FrmFormulacoes for ListaTiposVerniz_recordset and cl_Formula for the
    // rest.
    const struct { const char* membro; const char* onde; std::function<bool()> resultado; } casos[] = {
        {"DuplicaFormula", "cl_Formula", [&] { return !formula.DuplicaFormula(QStringLiteral("1015"), QStringLiteral("1"), QString(), 0, QStringLiteral("RAL"), 3, QStringLiteral("X")); }},
        {"SeSoExistirUmaNuance", "cl_Formula", [&] { return formula.SeSoExistirUmaNuance(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("1015"), mensagem).isEmpty() && mensagem == QStringLiteral("antes"); }},
        {"ListaTiposVerniz_recordset", "FrmFormulacoes", [&] { return !formula.ListaTiposVerniz_recordset(); }},
        {"MostraListaDiluições", "cl_Formula", [&] { return formula.MostraListaDiluições(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("1015"), QString()).isEmpty(); }},
        {"MostraListaNuances", "cl_Formula", [&] { return formula.MostraListaNuances(QStringLiteral("1"), QStringLiteral("RAL"), QStringLiteral("1015")).isEmpty(); }},
        {"RemoveFormula", "cl_Formula", [&] { return !formula.RemoveFormula(); }},
        {"addFormula", "cl_Formula", [&] { return !formula.addFormula({QStringLiteral("P1")}, {c(1)}, {c(1)}, {c(1)}); }},
    };
    for (const auto& k : casos) {
        // Emptied before each member, so the count of one below belongs to that member alone.
        servicos.msg->asked.clear();
        EXPECT_TRUE(k.resultado()) << k.membro;
        ASSERT_EQ(servicos.msg->asked.size(), 1) << k.membro << caixas(*servicos.msg).toStdString();
        EXPECT_TRUE(ultimaCaixa().startsWith(QStringLiteral("Erro "))) << k.membro;
        EXPECT_TRUE(ultimaCaixa().endsWith(naFuncao(k.membro, k.onde))) << ultimaCaixa().toStdString();
        // Matters most for the members that write: one left in a transaction would carry it into
        // the next case on the same connection.
        EXPECT_FALSE(bd->IsInTransaction()) << k.membro;
    }
}

// Pins the results callers get from these members, an empty text or false, with no message box and
// no key set beforehand.
TEST_P(Manutencao, MembersWithoutABodyGiveTheirFixedResults) {
    EXPECT_EQ(formula.MostraListaOrigens(QStringLiteral("1"), QStringLiteral("1015")), QString());
    EXPECT_FALSE(formula.ValidarNuance());
    EXPECT_FALSE(formula.ValidarOrigem());
    EXPECT_FALSE(formula.ValidarSistema());
    EXPECT_FALSE(formula.ValidarCor(QStringLiteral("1"), QStringLiteral("RAL")));
    EXPECT_EQ(formula.MostraListaBases(), QString());
    EXPECT_EQ(formula.MostraListaCores(QStringLiteral("1"), QStringLiteral("RAL")), QString());
    EXPECT_EQ(formula.MostraListaDePigmentos(), QString());
    EXPECT_FALSE(formula.ExistePigmento(QStringLiteral("P"), QStringLiteral("D"), c(1), c(2), c(3)));
    EXPECT_EQ(caixas(*servicos.msg), QString());
}

// Runs each test once per database, with names such as
// "Bases/Manutencao.ListaTiposVernizInOrder/Access". The name function calls whatever is not
// Access "MariaDB", so a third value would need its own name: gtest refuses duplicates.
INSTANTIATE_TEST_SUITE_P(Bases, Manutencao, ::testing::Values(Base::Access, Base::MariaDB),
                         [](const auto& info) { return info.param == Base::Access ? "Access" : "MariaDB"; });

} // namespace
