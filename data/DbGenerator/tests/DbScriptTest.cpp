// The structure-script reader over the fixture scripts and small cases: the four lists in file
// order, the same lists whatever the line ends or encoding, what is skipped, and the errors.
#include "DbScript.h"
#include "PeakMemory.h"
#include "VbError.h"
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vex_DBGenerator;

namespace {

// With VELTRIX_TEST_DATA unset the path becomes "/company.sql", and readAll then reports the
// failed open along with that path.
QString fixture(const char* name) { return qEnvironmentVariable("VELTRIX_TEST_DATA") + u'/' + QString::fromLatin1(name); }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A non-fatal check, because a fatal one returns no value and so can't stand in a function
    // that gives back bytes. After a failed open the result is empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// One line per record: "Nome|Comando", with CR LF shown as "¶".
QStringList dump(const colProcsPtr& list)
{
    QStringList out;
    // The command is copied first because replace() edits in place. Only whole CR LF pairs turn
    // into "¶", so a lone CR or LF left in a command shows up as a mismatch. The list must come
    // from a loaded script: before a load the getters give null, which can't be walked.
    for (const auto& p : *list) out << p->Nome() + u'|' + QString(p->Comando()).replace(QStringLiteral("\r\n"), QStringLiteral("¶"));
    return out;
}

// The member order is part of the contract: read() and SmallCases fill this by position, and as
// all four are string lists, a swap would still compile and only show up as failed comparisons.
struct Lists {
    QStringList tabelas, procedures, index, alter;
    bool operator==(const Lists&) const = default;
};

// Each call uses a new DbScript, so no case can see lists left by the one before it. An error
// thrown by LoadBytes passes through and fails the calling test.
Lists read(const QByteArray& bytes)
{
    DbScript s;
    s.LoadBytes(bytes);
    return {dump(s.GetTabelas()), dump(s.GetProcedures()), dump(s.GetIndex()), dump(s.GetAlterTables())};
}

TEST(DbScript, OldGeneratorScriptSortsIntoFourListsInFileOrder)
{
    const Lists l = read(readAll(fixture("company.sql")));
    // A table's first line is joined to the next without a line end, which is why "(" is followed
    // directly by "[Id]", while the later lines each keep theirs as "¶". Comparing whole lists
    // also catches an extra or missing statement.
    EXPECT_EQ(l.tabelas, QStringList({
        // lower-case "create table" is skipped; "[dbo]." leaves the name; "(" is followed by the first column
        "[Artigos]|CREATE TABLE [Artigos] ([Id] [int] IDENTITY (1, 1) NOT NULL ,¶[Codigo] [nvarchar] (20) NOT NULL ,¶"
        "[Nome] [nvarchar] (60) NULL ,¶[Preco] [money] NULL¶) ON [PRIMARY]¶",
        "[Cores]|CREATE TABLE [Cores] ([Id] [int] IDENTITY (1, 1) NOT NULL ,¶[Artigo] [int] NOT NULL ,¶"
        "[Descrição] [varchar] (40) NULL¶) ON [PRIMARY]¶"}));
    // Extended properties share this list with the procedures and hold their place between them,
    // so running the list in order follows the file.
    EXPECT_EQ(l.procedures, QStringList({
        // a name without brackets: empty Nome, and the header stays apart from "AS"
        "|CREATE PROCEDURE sp_Limpa¶AS¶DELETE FROM Cores WHERE Artigo = 0¶",
        "|exec sp_addextendedproperty N'MS_Description', N'Artigos da loja', N'user', N'dbo', N'table', N'Artigos'¶",
        "[sp_Conta]|CREATE PROCEDURE [sp_Conta] @n int OUTPUT¶AS¶SELECT @n = COUNT(*) FROM Artigos¶"}));
    // An index comes out as one line ending in a blank instead of "¶", and the "[dbo]." of its
    // table stays, unlike in the other three lists.
    EXPECT_EQ(l.index, QStringList({
        "[IX_Artigos_Nome]|CREATE INDEX [IX_Artigos_Nome] ON [dbo].[Artigos]([Nome]) ON [PRIMARY] ",
        "[IX_Artigos_Codigo]|CREATE UNIQUE NONCLUSTERED INDEX [IX_Artigos_Codigo] ON [dbo].[Artigos]([Codigo]) ON [PRIMARY] "}));
    // Only the schema of the altered table is cut; the one after REFERENCES stays, as the foreign
    // key of [Cores] shows.
    EXPECT_EQ(l.alter, QStringList({
        "[Artigos]|ALTER TABLE [Artigos] WITH NOCHECK ADD¶CONSTRAINT [PK_Artigos] PRIMARY KEY  CLUSTERED¶(¶[Id]¶)  ON [PRIMARY]¶",
        "[Artigos]|ALTER TABLE [Artigos] ADD¶CONSTRAINT [DF_Artigos_Preco] DEFAULT (0) FOR [Preco]¶",
        "[Cores]|ALTER TABLE [Cores] ADD¶CONSTRAINT [FK_Cores_Artigos] FOREIGN KEY¶(¶[Artigo]¶) REFERENCES [dbo].[Artigos] (¶[Id]¶)¶",
        // the last batch has no "GO": kept as it stands
        "[Cores]|ALTER TABLE [Cores] ADD CONSTRAINT [CK_Cores_Artigo] CHECK ([Artigo] > 0)¶"}));
}

TEST(DbScript, OlderGeneratorGuardedDropsAreConditional)
{
    const Lists l = read(readAll(fixture("company2000.sql")));
    // the table and procedure drops are skipped; the foreign key's drop keeps its guard
    ASSERT_EQ(l.alter.size(), 5);
    // Guard and statement form one command, so the drop can't run without its test. Nome is taken
    // from the ALTER TABLE line, and the "[dbo]." inside the object_id text is left alone because
    // it is part of the condition.
    EXPECT_EQ(l.alter[0], QStringLiteral("[Cores]|if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_Cores_Armazens]') "
                                         "and OBJECTPROPERTY(id, N'IsForeignKey') = 1)¶ALTER TABLE [Cores] DROP CONSTRAINT FK_Cores_Armazens¶"));
    EXPECT_EQ(l.tabelas.size(), 2);
    // Nome runs from the end of "CREATE TABLE " to the first "]" on the line. With a bare table
    // name that bracket belongs to the first column, so "Armazens ([Codigo] [int]" gives "Armazens
    // ([Codigo]". Code that needs the real name can't rely on Nome here.
    EXPECT_TRUE(l.tabelas[0].startsWith(QStringLiteral("Armazens ([Codigo]|CREATE TABLE Armazens ([Codigo] [int] NOT NULL ,[Nome] [nvarchar] (60) COLLATE")))
        << l.tabelas[0].toStdString();
    EXPECT_EQ(l.index, QStringList({"[IX_Armazens_Nome]|CREATE INDEX [IX_Armazens_Nome] ON [dbo].[Armazens]([Nome]) ON [PRIMARY] "}));
    ASSERT_EQ(l.procedures.size(), 2);
    // The same rule for a procedure: the first "]" closes the parameter's type, so Nome takes in
    // "@Desde [datetime]" too.
    EXPECT_TRUE(l.procedures[0].startsWith(QStringLiteral("sp_Conta @Desde [datetime]|CREATE PROCEDURE sp_Conta @Desde [datetime] = NULL")));
}

TEST(DbScript, NewGeneratorFormsAreTakenToo)
{
    const Lists l = read(readAll(fixture("company2016.sql")));
    ASSERT_EQ(l.tabelas.size(), 1);
    EXPECT_TRUE(l.tabelas[0].startsWith(QStringLiteral("[Clientes]|CREATE TABLE [Clientes]([Numero] [int] IDENTITY(1,1) NOT NULL,¶")));
    // The second "¶" is an empty line before GO, which is kept as part of the command.
    EXPECT_TRUE(l.tabelas[0].endsWith(QStringLiteral(") ON [PRIMARY]¶¶"))) << l.tabelas[0].toStdString();
    // However long its options are, the index is still a single line with a closing blank.
    EXPECT_EQ(l.index, QStringList({"[IX_Clientes_Nome]|CREATE NONCLUSTERED INDEX [IX_Clientes_Nome] ON [dbo].[Clientes] ( [Nome] ASC "
                                    ")WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, SORT_IN_TEMPDB = OFF, DROP_EXISTING = OFF, "
                                    "ONLINE = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON) ON [PRIMARY] "}));
    EXPECT_EQ(l.procedures, QStringList({"|exec sp_addextendedproperty @name=N'MS_Description', @value=N'Clientes da loja' , "
                                         "@level0type=N'SCHEMA',@level0name=N'dbo', @level1type=N'TABLE',@level1name=N'Clientes'¶"}));
    EXPECT_EQ(l.alter, QStringList({"[Clientes]|ALTER TABLE [Clientes]  WITH CHECK ADD  CONSTRAINT [CK_Clientes_Nome] CHECK  ((len([Nome])>(0)))¶"}));
}

TEST(DbScript, LineEndsAndEncodingsGiveTheSameLists)
{
    // The CR LF file is the reference, and each variant is made from these same bytes, so a
    // difference can only come from how line ends or encoding are read.
    const QByteArray crlf = readAll(fixture("company.sql"));
    const Lists expected = read(crlf);
    QByteArray cr = crlf, lf = crlf, mixed = crlf;
    cr.replace("\r\n", "\r");
    lf.replace("\r\n", "\n");
    // Only the line ends after GO change, so this one text holds both LF and CR LF.
    mixed.replace("GO\r\n", "GO\n");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // The bytes are decoded before being encoded anew, so every variant carries the same
    // characters. The "ç" and "ã" of [Descrição] are what a wrongly chosen encoding would spoil.
    // Both Unicode variants start with a byte order mark.
    const QByteArray u16 = utf16.encode(DbScript::decode(crlf));
    const QByteArray u8 = "\xEF\xBB\xBF" + DbScript::decode(crlf).toUtf8();
    const std::pair<const char*, QByteArray> cases[] = {{"CR", cr}, {"LF", lf}, {"mixed", mixed}, {"UTF-16", u16}, {"UTF-8", u8}};
    for (const auto& [name, bytes] : cases) EXPECT_EQ(read(bytes), expected) << name;
}

TEST(DbScript, SmallCases)
{
    // The last four fields follow the order of Lists, and "why" is the label printed when the case
    // fails.
    struct Case {
        const char* why;
        QByteArray text;
        QStringList tabelas, procedures, index, alter;
    };
    // Two rules explain many of the expected strings. A table's first line has no "¶", so a table
    // written on one line ends without any, and an unrecognised "go" is glued on: "(a int)go¶". A
    // guard stays with an index or an ALTER TABLE but is dropped for a table or procedure, and it
    // counts only when its parentheses balance and the statement, or its BEGIN, is on the very
    // next line; an empty line between them cancels it.
    const Case cases[] = {
        {"empty file", "", {}, {}, {}, {}},
        {"only options, comments and GO", "SET ANSI_NULLS ON\r\nGO\r\n-- x\r\n/* y */\r\nGO\r\n", {}, {}, {}, {}},
        {"GO with blanks and tabs ends a batch", "CREATE TABLE [T] (\r\n[a] int\r\n)\r\n \tGO\t \r\nCREATE TABLE [U] (x int)\r\nGO\r\n",
         {"[T]|CREATE TABLE [T] ([a] int¶)¶", "[U]|CREATE TABLE [U] (x int)"}, {}, {}, {}},
        {"'go' does not end a batch", "CREATE TABLE [T] (a int)\r\ngo\r\nCREATE TABLE [U] (b int)\r\nGO\r\n",
         {"[T]|CREATE TABLE [T] (a int)go¶CREATE TABLE [U] (b int)¶"}, {}, {}, {}},
        {"exec in any case; the procedure name exactly",
         "eXeC sp_addextendedproperty N'a'\r\nGO\r\nEXEC SP_ADDEXTENDEDPROPERTY N'b'\r\nGO\r\n", {},
         {"|exec sp_addextendedproperty N'a'¶"}, {}, {}},
        {"no ']' on the first line", "CREATE TABLE dbo.T (a int)\r\nGO\r\n", {"|CREATE TABLE dbo.T (a int)"}, {}, {}, {}},
        {"one-line index keeps its schema and gains a blank", "CREATE INDEX [IX] ON [dbo].[T]([a])\r\nGO\r\n", {}, {},
         {"[IX]|CREATE INDEX [IX] ON [dbo].[T]([a]) "}, {}},
        {"control characters become blanks", "CREATE TABLE [T]\x01(\r\n[a]\tint\r\n)\r\nGO\r\n", {"[T]|CREATE TABLE [T] ([a] int¶)¶"}, {}, {}, {}},
        {"Windows-1252 text", "CREATE TABLE [Pre\xE7o] (a int)\r\nGO\r\n", {"[Preço]|CREATE TABLE [Preço] (a int)"}, {}, {}, {}},
        {"a guard and its statement are one conditional statement",
         "if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_C_A]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1)\r\n"
         "ALTER TABLE [dbo].[C] DROP CONSTRAINT FK_C_A\r\nGO\r\n",
         {}, {}, {},
         {"[C]|if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_C_A]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1)¶"
          "ALTER TABLE [C] DROP CONSTRAINT FK_C_A¶"}},
        {"a guard with a BEGIN ... END block keeps its drop conditional",
         "IF EXISTS (SELECT * FROM sys.foreign_keys WHERE name = N'FK_C_A')\r\nBEGIN\r\n"
         "ALTER TABLE [dbo].[C] DROP CONSTRAINT [FK_C_A]\r\nEND\r\nGO\r\n",
         {}, {}, {},
         {"[C]|IF EXISTS (SELECT * FROM sys.foreign_keys WHERE name = N'FK_C_A')¶BEGIN¶ALTER TABLE [C] DROP CONSTRAINT [FK_C_A]¶END¶"}},
        {"a block around a table loses its END with its guard",
         "if not exists (select 1)\r\nbegin\r\nCREATE TABLE [T] (\r\n[a] int\r\n)\r\nend\r\nGO\r\n",
         {"[T]|CREATE TABLE [T] ([a] int¶)¶"}, {}, {}, {}},
        {"a BEGIN without a guard is no block", "BEGIN\r\nALTER TABLE [T] ADD x int\r\nGO\r\n", {}, {}, {}, {"[T]|ALTER TABLE [T] ADD x int¶"}},
        {"a newer guard of an index", "IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX')\r\nCREATE INDEX [IX] ON [T]([a])\r\nGO\r\n",
         {}, {}, {"[IX]|IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX')¶CREATE INDEX [IX] ON [T]([a]) "}, {}},
        {"a guard holds for the next line only",
         "if exists (select 1)\r\ndrop table [dbo].[T]\r\nGO\r\nALTER TABLE [T] ADD x int\r\nGO\r\n"
         "if exists (select 1)\r\n\r\nALTER TABLE [T] ADD y int\r\nGO\r\n",
         {}, {}, {}, {"[T]|ALTER TABLE [T] ADD x int¶", "[T]|ALTER TABLE [T] ADD y int¶"}},
        {"a table is brought to the script whatever its guard says",
         "IF NOT EXISTS (SELECT * FROM sys.objects WHERE name = N'T')\r\nCREATE TABLE [T] (a int)\r\nGO\r\n",
         {"[T]|CREATE TABLE [T] (a int)"}, {}, {}, {}},
        {"a procedure is made whatever its guard says: the step drops it first",
         "IF NOT EXISTS (SELECT * FROM sys.objects WHERE name = N'sp_X')\r\nCREATE PROCEDURE [dbo].[sp_X]\r\nAS\r\nSELECT 1\r\nGO\r\n",
         {}, {"[sp_X]|CREATE PROCEDURE [sp_X]¶AS¶SELECT 1¶"}, {}, {}},
        {"an unbalanced guard is no guard", "if exists (select (1)\r\nALTER TABLE [T] ADD x int\r\nGO\r\n",
         {}, {}, {}, {"[T]|ALTER TABLE [T] ADD x int¶"}},
        {"a first line that is itself GO ends an extended property",
         "EXEC sp_addextendedproperty GO\r\nCREATE TABLE [T] (a int)\r\nGO\r\n", {"[T]|CREATE TABLE [T] (a int)"},
         {"|exec sp_addextendedproperty "}, {}, {}},
        {"a first line that is itself GO ends an index",
         "CREATE INDEX GO\r\nCREATE TABLE [T] (a int)\r\nGO\r\n", {"[T]|CREATE TABLE [T] (a int)"}, {}, {"|CREATE INDEX "}, {}},
    };
    for (const auto& c : cases) {
        const Lists l = read(c.text);
        // Lists has no printer of its own, so the test library would show only raw bytes; the
        // label and the table list make a failure readable.
        EXPECT_EQ(l, (Lists{c.tabelas, c.procedures, c.index, c.alter})) << c.why << "\n" << l.tabelas.join(u'\n').toStdString();
    }
}

TEST(DbScript, ErrorsAndLifecycle)
{
    DbScript s;
    // Before the first load the lists are null, not empty, and Unload brings that state back.
    EXPECT_EQ(s.GetTabelas(), nullptr);
    // a line of 32,767 characters is read; one more overflows, keeping what was read before it
    const QByteArray ok = "CREATE TABLE [T] (a int)\r\nGO\r\n-- " + QByteArray(32767 - 3, 'x') + "\r\n";
    s.LoadBytes(ok);
    EXPECT_EQ(s.GetTabelas()->Count(), 1);
    try {
        // "-- " is 3 characters, so 32767 - 2 more make 32,768, one over the limit, whereas the
        // line in "ok" makes exactly 32,767. The long line comes after the complete [T] batch,
        // which is why one table is still there afterwards.
        s.LoadBytes(ok + "-- " + QByteArray(32767 - 2, 'x'));
        ADD_FAILURE() << "no overflow";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errOverflow);
    }
    EXPECT_EQ(s.GetTabelas()->Count(), 1);

    QTemporaryDir dir;
    // Turns a load into a number to compare: the error's number, or 0 when nothing is thrown. Both
    // returns must have the same type for the lambda to compile, hence 0L.
    const auto number = [&](const QString& path) {
        try {
            s.Load(path);
        } catch (const VBA::Error& e) {
            return e.Number();
        }
        return 0L;
    };
    EXPECT_EQ(number(dir.filePath(QStringLiteral("missing.sql"))), VBA::errFileNotFound);
    // A directory exists but can't be read as a file, so it gives a different error from a missing
    // path.
    EXPECT_EQ(number(dir.path()), 75);
    EXPECT_EQ(number(fixture("company.sql")), 0);
    // The same object loads again after failures, and a load replaces the lists: with [T] from
    // above carried over this would be 3.
    EXPECT_EQ(s.GetTabelas()->Count(), 2);
    s.Unload();
    EXPECT_EQ(s.GetProcedures(), nullptr);
}

// A script takes memory for its own size, not for the largest one allowed: a small one loads in a
// process left 64 MB more address space than it has (a child under that limit).
TEST(DbScript, SmallScriptLoadsUnderATightAddressSpaceLimit)
{
    if (!TestSupport::kPeakIsOurs) GTEST_SKIP() << "a memory checker reserves address space of its own";
    const QString path = fixture("company.sql");
    // The limit is set in a child because a lowered hard limit can't be raised again by an
    // ordinary process, and the tests that follow would have to live with it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Measured in the child, whose own size counts. Both terms are in kB and the product is in
        // bytes: with a VmSize of 200,000 kB, (200,000 + 65,536) * 1024 = 271,908,864.
        const rlim_t room = rlim_t(TestSupport::statusKb("VmSize") + 64 * 1024) * 1024;
        const struct rlimit limit = {room, room};
        // The exit code tells the parent what happened: 100 no limit set, 0 two tables read, 2
        // another count, 3 an exception. _exit leaves at once, without running the exit handlers
        // or flushing the output buffers inherited from the parent.
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(100);
        int code = 1;
        try {
            DbScript s;
            s.Load(path);
            code = s.GetTabelas()->Count() == 2 ? 0 : 2;
        } catch (...) {
            // Nothing may be thrown out of the child's branch: the test library would catch it and
            // the child would carry on as a second test run.
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked before the exit code is read, since a child ended by a signal has none.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DbScript, ListKeepsOrderAndKeys)
{
    colProcs l;
    l.Add(QStringLiteral("[a]"), {}, QStringLiteral("1"));
    l.Add(QStringLiteral("[a]"), {}, QStringLiteral("2"), QStringLiteral("k"));
    EXPECT_EQ(l.Count(), 2);
    // Keys are found whatever their case, while the Nome "[a]" may occur twice because it is not a
    // key.
    EXPECT_EQ(l.Item(QStringLiteral("K"))->Comando(), QStringLiteral("2"));
    EXPECT_THROW(l.Add({}, {}, {}, QStringLiteral("k")), VBA::Error);
    // Positions start at 1 and the refused Add left nothing behind, so with two items 3 is out of
    // range.
    EXPECT_THROW(l.Item(3), VBA::Error);
    // Removing by position closes the gap: the second item becomes number 1.
    l.Remove(1);
    EXPECT_EQ(l.Item(1)->Comando(), QStringLiteral("2"));
}

} // namespace
