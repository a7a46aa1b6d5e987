// What the structure step reads in a script's statements, without a server: names, columns with
// their shapes, the constraints of ALTER TABLE ... ADD and how definitions compare.
#include "TableDefinition.h"
#include <gtest/gtest.h>

using namespace vex_DBGenerator;

namespace {

TEST(TableDefinition, ObjectNames)
{
    // "at" is where the name starts: "CREATE TABLE " is 13 characters and "CREATE PROCEDURE " is
    // 17. A schema in front is dropped, with or without brackets. Inside brackets "]]" stands for
    // one "]", so [Linhas]]x] is Linhas]x, and a bare name ends at a blank, a line end or "(".
    const struct { const char* statement; qsizetype at; const char* name; } cases[] = {
        {"CREATE TABLE Armazens ([Codigo] [int] NOT NULL ,", 13, "Armazens"},
        {"CREATE TABLE [Cores] (", 13, "Cores"},
        {"CREATE TABLE dbo.Cores(", 13, "Cores"},
        {"CREATE TABLE [dbo].[Linhas]]x] (", 13, "Linhas]x"},
        {"CREATE TABLE Armazens(", 13, "Armazens"},
        {"CREATE PROCEDURE sp_Teste @Data [datetime]\r\nAS", 17, "sp_Teste"},
        {"CREATE PROCEDURE [dbo].sp_Conta\r\nAS", 17, "sp_Conta"},
    };
    for (const auto& c : cases) {
        qsizetype pos = c.at;
        EXPECT_EQ(objectNameAt(QString::fromUtf8(c.statement), pos), QString::fromUtf8(c.name)) << c.statement;
    }
}

TEST(TableDefinition, ColumnsAndTheirShapes)
{
    // The list has twelve entries, and the last is a table constraint, which is not a column, so
    // eleven definitions are expected. Commas inside parentheses, as in (5, 2) and (1, 1), must
    // not split an entry.
    const QString table = QStringLiteral("CREATE TABLE Armazens ([Codigo] [int] NOT NULL ,[Nome] [nvarchar] (60) COLLATE Latin1_General_CI_AS "
                                         "NOT NULL ,\r\n[Preco] [money] NULL ,\r\n[Desconto] [decimal](5, 2) NULL ,\r\n[Chave] [binary] (8) NULL ,"
                                         "\r\n[Foto] varbinary(max),\r\n[Id] [int] IDENTITY (1, 1) NOT NULL,\r\n"
                                         "[Activo] bit NOT NULL CONSTRAINT [DF_A] DEFAULT ((1)),\r\n"
                                         "[Nota] national character varying (40) NULL,\r\n[Quem] [sysname],\r\n[Versao] rowversion,\r\n"
                                         "CONSTRAINT [PK_Armazens] PRIMARY KEY CLUSTERED ([Codigo] ASC)) ON [PRIMARY]");
    const QStringList defs = columnDefinitions(table);
    // Character and binary types use length, with -1 for max; decimal uses precision and scale.
    // Figures that don't apply are 0.
    struct Want { const char* name; bool known; const char* type; int length, precision, scale; bool nullable, hasDefault; const char* sql; };
    // The type is the name the server reports, while sql keeps the script's spelling, always ends
    // with the nullability and leaves out the default. So Foto, which states neither, gains NULL,
    // and Activo loses its DEFAULT but sets hasDefault. [sysname] and rowversion are NOT NULL when
    // nothing is said. An identity column has no known shape.
    const Want want[] = {
        {"Codigo", true, "int", 0, 0, 0, false, false, "[int] NOT NULL"},
        {"Nome", true, "nvarchar", 60, 0, 0, false, false, "[nvarchar] (60) COLLATE Latin1_General_CI_AS NOT NULL"},
        {"Preco", true, "money", 0, 0, 0, true, false, "[money] NULL"},
        {"Desconto", true, "decimal", 0, 5, 2, true, false, "[decimal](5, 2) NULL"},
        {"Chave", true, "binary", 8, 0, 0, true, false, "[binary] (8) NULL"},
        {"Foto", true, "varbinary", -1, 0, 0, true, false, "varbinary(max) NULL"},
        {"Id", false, "", 0, 0, 0, true, false, ""},
        {"Activo", true, "bit", 0, 0, 0, false, true, "bit NOT NULL"},
        {"Nota", true, "nvarchar", 40, 0, 0, true, false, "national character varying (40) NULL"},
        {"Quem", true, "nvarchar", 128, 0, 0, false, false, "[sysname] NOT NULL"},
        {"Versao", true, "timestamp", 0, 0, 0, false, false, "rowversion NOT NULL"},
    };
    // Fatal on a mismatch, because the loop below indexes want by the position in defs.
    ASSERT_EQ(defs.size(), std::size(want)) << defs.join(u'|').toStdString();
    for (qsizetype i = 0; i < defs.size(); ++i) {
        qsizetype pos = 0;
        // identifierAt moves pos past the name, and columnShape reads on from there, so these two
        // calls must stay in this order and pos must start at 0 for each definition.
        EXPECT_EQ(unbracket(identifierAt(defs[i], pos)), QString::fromUtf8(want[i].name));
        const ColumnShape c = columnShape(defs[i], pos);
        const Want& w = want[i];
        EXPECT_EQ(c.known, w.known) << w.name;
        // For an unknown shape the remaining fields carry no meaning and are not compared.
        if (!w.known) continue;
        EXPECT_EQ(c.type, QString::fromUtf8(w.type)) << w.name;
        EXPECT_EQ(c.length, w.length) << w.name;
        EXPECT_EQ(c.precision, w.precision) << w.name;
        EXPECT_EQ(c.scale, w.scale) << w.name;
        EXPECT_EQ(c.nullable, w.nullable) << w.name;
        EXPECT_EQ(c.hasDefault, w.hasDefault) << w.name;
        EXPECT_EQ(c.sql, QString::fromUtf8(w.sql)) << w.name;
    }
}

TEST(TableDefinition, WhenAColumnIsAltered)
{
    // Builds a shape from the part after the column's name. "[c]" takes positions 0 to 2, so 3 is
    // where reading the name would have left off.
    const auto shape = [](const char* def) {
        const QString d = QStringLiteral("[c] ") + QString::fromUtf8(def);
        return columnShape(d, 3);
    };
    // Length, precision, scale and nullability each make a difference on their own, and spelling
    // doesn't. Left-out figures take the server's defaults: a bare decimal equals decimal(18,0),
    // float(24) is real and float(53) is float. [sysname] with no nullability is NOT NULL, so it
    // differs from a nullable nvarchar(128). An identity column never differs, even int against
    // bigint, because its shape is unknown.
    const struct { const char* script; const char* server; bool differs; } cases[] = {
        {"[decimal](5, 2) NULL", "decimal(5,2) NULL", false},
        {"[decimal](7, 2) NULL", "decimal(5,2) NULL", true},
        {"[decimal](5, 3) NULL", "decimal(5,2) NULL", true},
        {"decimal NULL", "decimal(18,0) NULL", false},
        {"numeric(18, 4) NULL", "decimal(18,4) NULL", true},
        {"[binary] (16) NULL", "binary(8) NULL", true},
        {"varbinary(max) NULL", "varbinary(max) NULL", false},
        {"[nvarchar] (80) NULL", "nvarchar(60) NULL", true},
        {"[nvarchar] (60) NOT NULL", "nvarchar(60) NULL", true},
        {"[money] NULL", "money NULL", false},
        {"[int] IDENTITY (1, 1) NOT NULL", "bigint NOT NULL", false},
        // names the server reports under another, against what it reports
        {"[sysname]", "nvarchar(128) NOT NULL", false},
        {"sysname NOT NULL", "nvarchar(128) NOT NULL", false},
        {"sysname NULL", "nvarchar(128) NULL", false},
        {"sysname", "nvarchar(60) NOT NULL", true},
        {"sysname", "nvarchar(128) NULL", true},
        {"rowversion", "timestamp NOT NULL", false},
        {"[timestamp]", "timestamp NOT NULL", false},
        {"double precision NULL", "float NULL", false},
        {"float(24) NULL", "real NULL", false},
        {"float(53) NULL", "float NULL", false},
        {"float(24) NULL", "float NULL", true},
        {"integer NOT NULL", "int NOT NULL", false},
        {"dec(9, 3) NULL", "decimal(9,3) NULL", false},
        {"character(3) NULL", "char(3) NULL", false},
        {"char varying (10) NULL", "varchar(10) NULL", false},
        {"character varying(12) NULL", "varchar(10) NULL", true},
        {"national char(3) NULL", "nchar(3) NULL", false},
        {"national character varying (40) NULL", "nvarchar(40) NULL", false},
        {"nchar varying(40) NULL", "nvarchar(40) NULL", false},
        {"national text NULL", "ntext NULL", false},
        {"binary varying (16) NULL", "varbinary(16) NULL", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(c.script).differsFrom(shape(c.server)), c.differs) << c.script << " / " << c.server;
}

// addedConstraints splits one ALTER TABLE ... ADD into its table, its opening text and one entry
// per constraint. It gives false for a statement that does something else, such as adding a column
// or dropping a constraint, and also for a default with no FOR, which names no column.
TEST(TableDefinition, ConstraintsThatAlterTableAdds)
{
    // The same three variables serve every call, and each successful call starts them afresh: the
    // second leaves 3 items, not 6.
    QString table, head;
    QList<ConstraintDef> items;
    // the older generator's several constraints in one statement
    ASSERT_TRUE(addedConstraints(QStringLiteral("ALTER TABLE [Armazens] ADD\r\nCONSTRAINT [DF_Armazens_Preco] DEFAULT (0) FOR [Preco],\r\n"
                                                "CONSTRAINT [CK_A] CHECK ([Desconto] >= 0),\r\nCONSTRAINT [PK_A] PRIMARY KEY  CLUSTERED\r\n(\r\n[Codigo]\r\n)  ON [PRIMARY]\r\n"),
                                 table, head, items));
    EXPECT_EQ(table, QStringLiteral("Armazens"));
    // The opening text stays as written, brackets included, so together with the text of one item
    // it makes a complete statement that adds just that constraint.
    EXPECT_EQ(head, QStringLiteral("ALTER TABLE [Armazens] ADD"));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].kind, ConstraintDef::Default);
    EXPECT_EQ(items[0].name, QStringLiteral("DF_Armazens_Preco"));
    EXPECT_EQ(items[0].column, QStringLiteral("Preco"));
    EXPECT_EQ(items[0].definition, QStringLiteral("(0)"));
    // The comma that separates the constraints belongs to neither neighbour's text.
    EXPECT_EQ(items[0].text, QStringLiteral("CONSTRAINT [DF_Armazens_Preco] DEFAULT (0) FOR [Preco]"));
    EXPECT_EQ(items[1].kind, ConstraintDef::Check);
    EXPECT_EQ(items[1].definition, QStringLiteral("([Desconto] >= 0)"));
    EXPECT_EQ(items[2].kind, ConstraintDef::Key);
    EXPECT_TRUE(items[2].primary);
    EXPECT_EQ(items[2].columns, QStringList({"Codigo"}));

    // keys compare by kind and columns, not by name
    ASSERT_TRUE(addedConstraints(QStringLiteral("ALTER TABLE [T] ADD CONSTRAINT [PK_T] PRIMARY KEY NONCLUSTERED ([a] ASC, [b] DESC) "
                                                "WITH (PAD_INDEX = OFF) ON [PRIMARY], UNIQUE ([a], [b]), CONSTRAINT [UQ_T] UNIQUE CLUSTERED ([b])"),
                                 table, head, items));
    ASSERT_EQ(items.size(), 3);
    // Sort directions are not kept, and the options between a key and the next comma are passed
    // over, so the comma after ON [PRIMARY] starts the second constraint.
    EXPECT_EQ(items[0].columns, QStringList({"a", "b"}));
    EXPECT_FALSE(items[1].primary);
    ConstraintDef server;
    server.kind = ConstraintDef::Key;
    server.name = QStringLiteral("PK__T__3BD0198E");
    server.primary = true;
    // Upper case on purpose: column names match whatever their case, and a name given by the
    // server doesn't count.
    server.columns = QStringList({"A", "B"});
    EXPECT_TRUE(items[0].sameAs(server));
    EXPECT_FALSE(items[1].sameAs(server));   // unique, not primary
    // One column against two: the lists must agree in full, not merely overlap.
    server.columns = QStringList({"b"});
    EXPECT_FALSE(items[0].sameAs(server));
    server.primary = false;
    // With primary off and the column [b], the same object now matches the unique key, though the
    // names still differ.
    EXPECT_TRUE(items[2].sameAs(server));

    // unnamed default, WITH NOCHECK, a foreign key with its actions, schema names
    ASSERT_TRUE(addedConstraints(QStringLiteral("ALTER TABLE [dbo].[Cores] WITH NOCHECK ADD DEFAULT (N'x') FOR [Nome], FOREIGN KEY ([Armazem], [Loja]) "
                                                "REFERENCES [dbo].[Armazens] ([Codigo], [Loja]) ON DELETE CASCADE ON UPDATE NO ACTION NOT FOR REPLICATION"),
                                 table, head, items));
    EXPECT_EQ(table, QStringLiteral("Cores"));
    // The schema is gone from the table's name but stays in the opening text, as does WITH
    // NOCHECK.
    EXPECT_EQ(head, QStringLiteral("ALTER TABLE [dbo].[Cores] WITH NOCHECK ADD"));
    ASSERT_EQ(items.size(), 2);
    // An unnamed constraint is accepted and shows by its empty name.
    EXPECT_TRUE(items[0].name.isEmpty());
    EXPECT_EQ(items[0].definition, QStringLiteral("(N'x')"));
    EXPECT_EQ(items[1].kind, ConstraintDef::ForeignKey);
    EXPECT_EQ(items[1].columns, QStringList({"Armazem", "Loja"}));
    EXPECT_EQ(items[1].refTable, QStringLiteral("Armazens"));
    EXPECT_EQ(items[1].refColumns, QStringList({"Codigo", "Loja"}));
    EXPECT_EQ(items[1].onDelete, QStringLiteral("CASCADE"));
    // Actions are stored with an underscore, the form the server's catalog uses, so NO ACTION
    // becomes NO_ACTION. NOT FOR REPLICATION after it does not get into the value.
    EXPECT_EQ(items[1].onUpdate, QStringLiteral("NO_ACTION"));

    // what is not an addition of constraints
    for (const char* other : {"ALTER TABLE [T] ADD [Stock] [int] NULL", "ALTER TABLE [T] DROP CONSTRAINT FK_x",
                              "ALTER TABLE [T] ALTER COLUMN [a] int NULL", "ALTER TABLE [T] ADD CONSTRAINT [D] DEFAULT (0)",
                              "ALTER TABLE [T] NOCHECK CONSTRAINT ALL", "CREATE TABLE [T] (a int)"})
        EXPECT_FALSE(addedConstraints(QString::fromUtf8(other), table, head, items)) << other;
}

TEST(TableDefinition, DefinitionsCompareAsTheServerKeepsThem)
{
    // Blanks, redundant parentheses, the N before a string and the case of names make no
    // difference, so 0, (0) and ((0)) are all equal. Inside quotes case does count: 'Lisboa' is
    // not 'lisboa'.
    const struct { const char* script; const char* server; bool same; } cases[] = {
        {"(0)", "((0))", true},
        {"0", "((0))", true},
        {"(getdate())", "(getdate())", true},
        {"(N'Lisboa')", "('Lisboa')", true},
        {"('Lisboa')", "('lisboa')", false},
        {"([Desconto] >= 0)", "([Desconto]>=(0))", true},
        {"([Desconto] >= 0)", "([Desconto]>=(1))", false},
        {"(len([Nome])>(0))", "(len([nome])>(0))", true},
        {"(1)", "((0))", false},
    };
    // Both sides go through the same function, so the test fixes which expressions are equal and
    // leaves the normal form itself free to change.
    for (const auto& c : cases)
        EXPECT_EQ(normalisedExpression(QString::fromUtf8(c.script)) == normalisedExpression(QString::fromUtf8(c.server)), c.same)
            << c.script << " / " << c.server;
    ConstraintDef a, b;
    a.kind = b.kind = ConstraintDef::ForeignKey;
    a.columns = b.columns = QStringList({"Armazem"});
    a.refTable = QStringLiteral("Armazens");
    // The referenced table is also matched without regard to case.
    b.refTable = QStringLiteral("armazens");
    b.refColumns = QStringList({"Codigo"});
    EXPECT_TRUE(a.sameAs(b));   // no referenced columns: the key
    // The actions are part of a foreign key's identity: CASCADE against an action left unset is a
    // different constraint.
    b.onDelete = QStringLiteral("CASCADE");
    EXPECT_FALSE(a.sameAs(b));
}

TEST(TableDefinition, ConstraintsOnAColumnAndTheirText)
{
    ConstraintDef d, k, f, key;
    d.kind = ConstraintDef::Default;
    d.name = QStringLiteral("DF_A_Preco");
    d.column = QStringLiteral("Preco");
    d.definition = QStringLiteral("((0))");
    k.kind = ConstraintDef::Check;
    k.name = QStringLiteral("CK_A");
    // One name in brackets and one bare, as both can occur in an expression. Preco2 also begins
    // with Preco, which must not count as a use of Preco.
    k.definition = QStringLiteral("([Desconto]>=(0) AND Preco2 > 1)");
    f.kind = ConstraintDef::ForeignKey;
    f.name = QStringLiteral("FK_C_A");
    f.columns = QStringList({"Armazem"});
    f.refTable = QStringLiteral("Armazens");
    f.refColumns = QStringList({"Codigo"});
    f.onDelete = QStringLiteral("SET_NULL");
    key.kind = ConstraintDef::Key;
    key.name = QStringLiteral("PK_A");
    key.primary = true;
    key.columns = QStringList({"Codigo", "Loja"});
    // Tells which constraints hang on a column: the one a default is for, the names used in a
    // check, or the columns of a key. A foreign key holds its own columns but not the ones it
    // refers to, so Codigo is false for FK_C_A.
    const struct { const ConstraintDef* c; const char* column; bool holds; } cases[] = {
        {&d, "preco", true}, {&d, "Preco2", false}, {&k, "Desconto", true}, {&k, "Preco2", true}, {&k, "Preco", false},
        {&f, "ARMAZEM", true}, {&f, "Codigo", false}, {&key, "codigo", true}, {&key, "Armazem", false}};
    for (const auto& c : cases) EXPECT_EQ(c.c->holds(QString::fromLatin1(c.column)), c.holds) << c.column;
    EXPECT_EQ(d.addSql(), QStringLiteral("CONSTRAINT [DF_A_Preco] DEFAULT ((0)) FOR [Preco]"));
    EXPECT_EQ(k.addSql(), QStringLiteral("CONSTRAINT [CK_A] CHECK ([Desconto]>=(0) AND Preco2 > 1)"));
    // The underscore of SET_NULL turns back into a blank, and an update action that was never set
    // is written out as NO ACTION.
    EXPECT_EQ(f.addSql(), QStringLiteral("CONSTRAINT [FK_C_A] FOREIGN KEY ([Armazem]) REFERENCES [Armazens] ([Codigo]) "
                                         "ON DELETE SET NULL ON UPDATE NO ACTION"));
    EXPECT_EQ(key.addSql(), QStringLiteral("CONSTRAINT [PK_A] PRIMARY KEY ([Codigo], [Loja])"));
}

} // namespace
