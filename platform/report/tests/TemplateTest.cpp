// Reading templates: a good one gives its structure, each broken one its clear error.
#include "AtomicFile.h"
#include "Compiled.h"
#include "FieldDefFile.h"
#include "FullDisk.h"
#include "ReportErrors.h"
#include "TestSupport.h"
#include <QDir>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace ReportEngine;

namespace {

QString broken(const QString& name) { return QDir(TestSupport::dataDir()).filePath("broken/" + name); }

// One template expected to fail: `number` must match the error exactly, while the fragments are
// looked for anywhere in the description, so the wording around them may change.
struct BrokenCase {
    const char* file;
    long number;
    std::vector<const char*> fragments;   // all must be in the description
};

} // namespace

TEST(Template, ReadsStructureAndNamesAreasInPrintOrder) {
    auto cr = loadReport(QDir(TestSupport::dataDir()).filePath("vendas.rpt"));
    const ReportDef& def = *cr->def;
    EXPECT_EQ(def.summary.title, QStringLiteral("Vendas por região"));
    EXPECT_EQ(def.summary.author, QStringLiteral("Departamento Comercial"));
    // Fatal on a wrong count, because the next lines index tables[0].
    ASSERT_EQ(def.tables.size(), 1);
    EXPECT_EQ(def.tables[0].fields.size(), 6);
    EXPECT_TRUE(def.tables[0].connection.file.endsWith("/vendas.mdb"));
    // Comparing the whole list catches a missing, extra or misplaced area at once. The report
    // footer is expected before the page footer.
    QStringList kinds;
    for (const auto& a : def.areas) kinds << a.name;
    EXPECT_EQ(kinds, QStringList({"ReportHeaderArea1", "PageHeaderArea1", "GroupHeaderArea1", "DetailArea1",
                                  "GroupFooterArea1", "ReportFooterArea1", "PageFooterArea1"}));
    // Index 3 counts from zero and is DetailArea1 in the list above.
    EXPECT_EQ(def.areas[3].sections[0].name, QStringLiteral("DetailSection1"));
    EXPECT_EQ(def.page.paperSize, 9);
    EXPECT_EQ(def.page.leftMargin, 850);
    EXPECT_EQ(def.exportDefaults.formatType, 31);
    EXPECT_EQ(cr->groupCount, 1);
}

// Each case goes through loadReport(), so errors found while opening, parsing or checking a
// template all have to arrive as the same exception type. A case passes only if the number, the
// source and every fragment agree.
TEST(Template, BrokenTemplatesGiveClearErrors) {
    // The fragments pin the place as well as the problem: a path such as sections.details[0] with
    // a zero-based index, or a line and column inside a formula. Where a fragment stops at
    // "coluna", the column itself is left open. The cycle case expects the chain to be closed,
    // ending on the {@A} it began with.
    const std::vector<BrokenCase> cases = {
        {"nao-existe.rpt", errTemplateNotFound, {"não encontrado", "nao-existe.rpt"}},
        {"binary.rpt", errTemplateSyntax, {"binary.rpt", "linha 1", "mal formado"}},
        {"malformed.rpt", errTemplateSyntax, {"malformed.rpt", "linha 4, coluna"}},
        {"not-object.rpt", errTemplateSyntax, {"not-object.rpt", "não é um objeto"}},
        {"no-version.rpt", errTemplateInvalid, {"no-version.rpt", "falta a versão"}},
        {"future-version.rpt", errTemplateInvalid, {"version", "versão 7"}},
        {"unknown-key.rpt", errTemplateInvalid, {"sections.details[0]", "chave desconhecida 'heigth'"}},
        {"unknown-field.rpt", errTemplateInvalid, {"formulas.Dobro", "linha 1, coluna 1", "campo desconhecido {Vendas.Valorr}"}},
        {"unknown-table.rpt", errTemplateInvalid, {"selection", "tabela desconhecida em {Compras.Valor}"}},
        {"unknown-formula.rpt", errTemplateInvalid, {"sections.details[0].objects[0].value", "fórmula desconhecida {@Triplo}"}},
        {"formula-cycle.rpt", errTemplateInvalid, {"ciclo de fórmulas: {@A} → {@B} → {@C} → {@A}"}},
        {"bad-value-type.rpt", errTemplateInvalid, {"parameters[0].type", "tipo de valor desconhecido 'texto'"}},
        {"bad-default.rpt", errTemplateInvalid, {"parameters[0].defaults[1]", "valor \"abc\" não é do tipo number"}},
        {"bad-field-type.rpt", errTemplateInvalid, {"tables[0].fields[1].type", "tipo de campo desconhecido 'Money'"}},
        {"stored-password.rpt", errTemplateInvalid, {"connection.password", "palavras-passe não se guardam"}},
        {"unlinked-table.rpt", errTemplateInvalid, {"tables[1]", "'Clientes' não está ligada"}},
        {"summary-without-group.rpt", errTemplateInvalid, {"formulas.Dobro", "nenhum grupo desse campo"}},
        {"formula-syntax.rpt", errTemplateInvalid, {"formulas.Dobro", "linha 2, coluna 8", "esperava-se um valor em vez de ')'"}},
        {"unknown-object.rpt", errTemplateInvalid, {"objects[1].type", "tipo de objeto desconhecido 'chart'"}},
        {"missing-fielddef.rpt", errTemplateInvalid, {"tables[0].source.fieldDefFile", "nao-existe.ttx"}},
        {"bad-subreport-link.rpt", errTemplateInvalid, {"objects[1].links[0].sub", "campo desconhecido no sub-mapa {Linhas.Regiao}"}},
        {"unknown-parameter.rpt", errTemplateInvalid, {"selection", "parâmetro desconhecido {?Minimo}"}},
        {"command-unknown-parameter.rpt", errTemplateInvalid, {"tables[0].source.command", "parâmetro desconhecido {?Minimo}"}},
        {"bad-paper.rpt", errTemplateInvalid, {"page.paperSize", "tamanho de papel desconhecido 'A7'"}},
        {"negative-position.rpt", errTemplateInvalid, {"objects[0].left", "não pode ser negativo"}},
    };
    for (const auto& c : cases) {
        // Adds the template's name to any failure below, since all cases share the same checks.
        SCOPED_TRACE(c.file);
        try {
            loadReport(broken(c.file));
            // Reached only when loading did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no error";
        } catch (const VBA::Error& e) {
            EXPECT_EQ(e.Number(), c.number) << e.what();
            EXPECT_EQ(e.Source(), QStringLiteral("CRAXDRT"));
            for (const char* f : c.fragments)
                EXPECT_TRUE(e.Description().contains(QString::fromUtf8(f))) << e.what() << "\n  wanted: " << f;
        }
    }
    // The counterpart to the cases above: a template from the same folder must load, so a loader
    // that rejected everything would not pass.
    EXPECT_NO_THROW(loadReport(broken("valid.rpt")));
}

TEST(Template, FieldDefinitionFileRoundTripsAndFeedsATable) {
    QTemporaryDir dir;
    const QString ttx = dir.filePath("campos.ttx");
    // The names carry a double space, parentheses and a trailing space, all of which must come
    // back unchanged; trimming or collapsing blanks would break the comparison below.
    const QList<FieldDef> fields = {
        {"Contador", ColumnType::Long, 4}, {"Propor  o", ColumnType::String, 50}, {"Qtd(g)", ColumnType::Number, 8},
        {"Descrição ", ColumnType::String, 50}, {"Quantidade", ColumnType::Currency, 8},
    };
    writeFieldDefFile(ttx, fields, false);
    const QList<FieldDef> back = readFieldDefFile(ttx);
    ASSERT_EQ(back.size(), fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(back[i].name, fields[i].name);
        EXPECT_EQ(back[i].type, fields[i].type);
        EXPECT_EQ(back[i].size, fields[i].size);
    }
    // The last argument decides whether an existing file may be replaced. With false, the file
    // written above causes an error; with true, the next call replaces five fields with the first
    // two.
    EXPECT_VB_ERROR(writeFieldDefFile(ttx, fields, false), VBA::errFileAlreadyExists);
    EXPECT_NO_THROW(writeFieldDefFile(ttx, fields.mid(0, 2), true));
    EXPECT_EQ(readFieldDefFile(ttx).size(), 2);
    // A tab separates the columns of this format, so a name containing one cannot be stored.
    // Replacing is allowed here, which leaves the name as the reason for the error.
    EXPECT_VB_ERROR(writeFieldDefFile(dir.filePath("x.ttx"), {{"a\tb", ColumnType::String, 1}}, true), errFieldDefFile);

    const QByteArray json = R"({"version": 1, "tables": [{"name": "Formula", "source": {"recordset": true, "fieldDefFile": "campos.ttx"}}],
        "sections": {"details": [{"height": 200, "objects": [{"type": "field", "value": "{Formula.Propor  o} & {Formula.Qtd(g)}",
        "left": 0, "top": 0, "width": 100, "height": 200}]}]}})";
    // The JSON comes from memory; the path supplies the folder against which the relative
    // "campos.ttx" is found. The table lists no fields of its own, so the two checked below come
    // from that file.
    auto def = readTemplate(json, dir.filePath("formula.rpt"));
    ASSERT_EQ(def->tables[0].fields.size(), 2);
    EXPECT_EQ(def->tables[0].fields[1].name, QStringLiteral("Propor  o"));
    // Reading succeeds although the formula names a missing field; the reference is resolved only
    // on compiling.
    EXPECT_VB_ERROR(CompiledReport::compile(def), errTemplateInvalid);   // Qtd(g) is gone from the list now
}

// Formulas nested or long beyond the limits: the template error names the formula.
TEST(Template, DeepAndLongFormulasAreTemplateErrorsNamingThePlace) {
    // Two different limits: `deep` nests 5000 parentheses around a single 1, while `wide` has no
    // parentheses but adds up 30000 ones in 59999 characters.
    const QByteArray deep = QByteArray(5000, '(') + "1" + QByteArray(5000, ')');
    QByteArray wide = "1";
    for (int i = 0; i < 29999; ++i) wide += "+1";
    for (const auto& [formula, fragment] : {std::pair{deep, "demasiados níveis"}, std::pair{wide, "demasiado longa"}}) {
        // The formula is spliced into the JSON string without escaping, which works because it
        // holds only digits, parentheses and plus signs.
        const QByteArray json = R"({"version": 1, "tables": [{"name": "T", "source": {"recordset": true},
            "fields": [{"name": "A", "type": "Long"}]}], "formulas": {"Funda": ")" + formula + R"("},
            "sections": {"details": [{"height": 200, "objects": [{"type": "field", "value": "{@Funda}",
            "left": 0, "top": 0, "width": 100, "height": 200}]}]}})";
        try {
            // Reading and compiling are both inside the try, so the test accepts the error from
            // either step.
            CompiledReport::compile(readTemplate(json, "/mapas/fundo.rpt"));
            ADD_FAILURE() << "no error";
        } catch (const VBA::Error& e) {
            EXPECT_EQ(e.Number(), errTemplateInvalid);
            EXPECT_TRUE(e.Description().contains("formulas.Funda: linha 1, coluna")) << e.what();
            EXPECT_TRUE(e.Description().contains(QString::fromUtf8(fragment))) << e.what();
        }
    }
}

// A failed replacement must leave the old file as it was, and a path that is not a regular file
// must be refused for both reading and writing.
TEST(Template, FieldDefinitionFilesAreWrittenWholeAndReadOnlyWhenRegular) {
    TestSupport::FullDisk disk(4096);
    const QString ttx = disk.filePath("c.ttx");
    disk.seed("c.ttx", "Nome\tString\t30\r\n");
    QList<FieldDef> many;
    // At 18 or more bytes a line in the tab-separated form, 2000 fields need over 36000 bytes, far
    // above the 4096 given to the disk.
    for (int i = 0; i < 2000; ++i) many.append({QStringLiteral("Campo%1").arg(i), ColumnType::String, 50});
    EXPECT_VB_ERROR(writeFieldDefFile(ttx, many, true), errFieldDefFile);
    // The single seeded field is still there, so the failed write did not truncate or partly
    // overwrite the file.
    ASSERT_EQ(readFieldDefFile(ttx).size(), 1);
    EXPECT_EQ(readFieldDefFile(ttx)[0].name, QStringLiteral("Nome"));
    // Anything besides c.ttx would be a leftover of the failed write.
    EXPECT_EQ(disk.strayFiles({"c.ttx"}), QStringList());
    const QString fifo = disk.filePath("fifo.ttx");
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
    // refuse it could hang the test instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_VB_ERROR(readFieldDefFile(fifo), errFieldDefFile);
    // One field and permission to replace rule out lack of space and an existing file as the
    // expected cause.
    EXPECT_VB_ERROR(writeFieldDefFile(fifo, many.mid(0, 1), true), errFieldDefFile);
    EXPECT_VB_ERROR(loadReport(fifo), errTemplateRead);   // a template is not read from a FIFO either
}

// Names differing in letter case only are one name, however long the list.
TEST(Template, RepeatedFieldNamesAreFoundInLongFiles) {
    QTemporaryDir dir;
    QByteArray text;
    // Comparing each name with all earlier ones would take about 800 million comparisons for this
    // list, so the lookup has to scale better to stay quick.
    for (int i = 0; i < 40000; ++i) text += "Campo" + QByteArray::number(i) + "\tLong\t4\r\n";
    const QString ok = dir.filePath("ok.ttx"), dup = dir.filePath("dup.ttx");
    ASSERT_TRUE(VBA::writeFileAtomically(ok, text));
    ASSERT_TRUE(VBA::writeFileAtomically(dup, text + "CAMPO123\tLong\t4\r\n"));
    EXPECT_EQ(readFieldDefFile(ok).size(), 40000);
    try {
        readFieldDefFile(dup);
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), errFieldDefFile);
        EXPECT_TRUE(e.Description().contains("linha 40001")) << e.what();
        EXPECT_TRUE(e.Description().contains("CAMPO123")) << e.what();
    }
}

TEST(Template, MalformedFieldDefinitionFileNamesTheLine) {
    QTemporaryDir dir;
    const QString ttx = dir.filePath("mau.ttx");
    QFile f(ttx);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; campos\r\nNome\tString\t30\r\nPreco\tDinheiro\t8\r\n");
    // QFile buffers what is written; closing flushes it before the file is read back by path.
    f.close();
    try {
        readFieldDefFile(ttx);
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), errFieldDefFile);
        EXPECT_TRUE(e.Description().contains("mau.ttx: linha 3: tipo desconhecido 'Dinheiro'")) << e.what();
    }
}
