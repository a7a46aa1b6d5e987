// The structure-script reader against a bare line reader, on the same 5 MB script in the same run:
//   BM_Load   DbScript::Load: the file read, decoded, cleaned line by line and sorted into the
//             four statement lists;
//   BM_Bare   the file read, decoded from Windows-1252 and split into lines (QString::split),
//             nothing else.
// The script is generated: tables with identity and defaults, procedures, indexes, constraints
// and extended properties, in the shape of the script generator, repeated under new names.
#include "BenchCompare.h"
#include "DbScript.h"
#include "Text1252.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString scriptPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("big.sql"));
        QByteArray text;
        for (int n = 0; text.size() < 5 * 1024 * 1024; ++n) {
            const QByteArray t = "Artigos" + QByteArray::number(n);
            text += "/****** Object:  Table [dbo].[" + t + "] ******/\r\nSET ANSI_NULLS ON\r\nGO\r\n"
                    "CREATE TABLE [dbo].[" + t + "](\r\n\t[Id] [int] IDENTITY(1,1) NOT NULL,\r\n"
                    "\t[Codigo] [nvarchar](20) NOT NULL,\r\n\t[Descri\xE7\xE3o] [nvarchar](60) NULL,\r\n"
                    "\t[Preco] [money] NOT NULL CONSTRAINT [DF_" + t + "_Preco] DEFAULT ((0)),\r\n"
                    " CONSTRAINT [PK_" + t + "] PRIMARY KEY CLUSTERED \r\n(\r\n\t[Id] ASC\r\n)WITH (PAD_INDEX = OFF, "
                    "IGNORE_DUP_KEY = OFF) ON [PRIMARY]\r\n) ON [PRIMARY]\r\nGO\r\n"
                    "CREATE NONCLUSTERED INDEX [IX_" + t + "] ON [dbo].[" + t + "]\r\n(\r\n\t[Codigo] ASC\r\n) ON [PRIMARY]\r\nGO\r\n"
                    "CREATE PROCEDURE [dbo].[sp_" + t + "] @n int\r\nAS\r\nBEGIN\r\n\tSELECT * FROM " + t + " WHERE Id = @n\r\nEND\r\nGO\r\n"
                    "EXEC sys.sp_addextendedproperty @name=N'MS_Description', @value=N'Artigos' , @level0type=N'SCHEMA',"
                    "@level0name=N'dbo', @level1type=N'TABLE',@level1name=N'" + t + "'\r\nGO\r\n"
                    "ALTER TABLE [dbo].[" + t + "]  WITH CHECK ADD  CONSTRAINT [CK_" + t + "] CHECK  (([Preco]>=(0)))\r\nGO\r\n";
        }
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) std::abort();
        return p;
    }();
    return path;
}

void BM_Load(benchmark::State& state)
{
    const QString path = scriptPath();
    for (auto _ : state) {
        vex_DBGenerator::DbScript s;
        s.Load(path);
        benchmark::DoNotOptimize(s.GetTabelas()->Count());
    }
}

void BM_Bare(benchmark::State& state)
{
    const QString path = scriptPath();
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) std::abort();
        const QStringList lines = VBA::Cp1252::decode(f.readAll()).split(QStringLiteral("\r\n"));
        benchmark::DoNotOptimize(lines.size());
    }
}

} // namespace

BENCHMARK(BM_Load)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_Bare)->Apply([](auto* b) { BenchCompare::compared(b); });

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchCompare::initialize(&argc, argv);
    BenchCompare::Reporter reporter({{"BM_Load", "BM_Bare", 2.0, "structure script, 5 MB"}},
                                    "QFile::readAll, Windows-1252 decode, QString::split at CR LF");
    const int rc = BenchCompare::runAll(reporter);
    return rc;
}
