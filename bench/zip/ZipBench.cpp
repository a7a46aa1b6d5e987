// Veltrix.Zip against the command-line tools a user compares it with, as a user runs them: every
// run of either side is a new process (ours is this program started again with --side), the two
// sides alternate, and the archives are the tools' own (bare side: Info-ZIP zip/unzip and p7zip's
// 7z; they do not sync what they write, we make our files durable):
//   ExtractSmall    3,000 small files (1-4 KB, text) in a folder, archived by `zip -q -6 -r`:
//                   cl_zip's DescompactarZip into an empty folder against `unzip -q -o`   (1.5);
//   ExtractMany     20,000 such files, the same two sides                                 (1.5);
//   ExtractLarge    one 120 MB file (text that deflates about 4:1) made by `zip -q -6 -j`  (1.1);
//   ExtractAes      40 files of 1.5 MB (text) archived by `7z a -tzip -mem=AES256 -p`
//                   (WinZip AES, deflated): DescompactarZip with the password against
//                   `7z x -y -p`                                                          (1.5);
//   CriarZip        cl_zip's Criar_zip of 1,000 of the small files against `zip -q -6 -j` (1.5).
#include "BenchCompare.h"
#include "BoundedArray.h"
#include "cl_zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

namespace {

const QString kPassword = QStringLiteral("s3nha-Forte");

QByteArray text(QRandomGenerator& rng, qsizetype size) {
    static const QList<QByteArray> words = {"tinta", "base", "verniz", "cor", "nuance", "componente", "gramas", "litros",
                                            "densidade", "fórmula", "sistema", "origem", "preço", "quantidade", "total"};
    QByteArray out;
    out.reserve(size + 32);
    while (out.size() < size) {
        out += words[rng.bounded(words.size())];
        out += rng.bounded(8) == 0 ? "\r\n" : " ";
        if (rng.bounded(5) == 0) out += QByteArray::number(rng.bounded(100000));
    }
    out.truncate(size);
    return out;
}

bool runTool(const QString& program, const QStringList& args, const QString& cwd = {}) {
    QProcess p;
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int filesBelow(const QString& folder) {
    int n = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++n;
    return n;
}

std::string s(const QString& q) { return q.toStdString(); }

// Our side, in a process of its own: --side extract ARCHIVE FOLDER [PASSWORD] | create ARCHIVE FILE...
int side(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(2);
    if (args.size() >= 3 && args[0] == QLatin1String("extract")) {
        vex_zip::cl_zip z;
        if (args.size() > 3) z.setPassword(args[3]);
        QString zipFile = args[1], destino = args[2];
        z.DescompactarZip(zipFile, destino);
        return 0;
    }
    if (args.size() >= 3 && args[0] == QLatin1String("create")) {
        vex_zip::cl_zip z;
        QString name = args[1];
        VBA::BoundedArray<QString> list(0, long(args.size()) - 3);
        for (qsizetype i = 2; i < args.size(); ++i) list[long(i - 2)] = args[i];
        return z.Criar_zip(name, list) ? 0 : 1;
    }
    return 2;
}

struct Data {
    QTemporaryDir dir;
    QStringList small;   // the first 3,000 of `many`
    QString smallZip, manyZip, largeZip, aesZip;
    bool ok = true;

    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        return f.fileName();
    }

    // Only what the pairs to run need (`wanted` names them; all when empty).
    explicit Data(const QStringList& wanted) {
        const auto want = [&](const char* pair) { return wanted.isEmpty() || wanted.contains(QLatin1String(pair)); };
        QRandomGenerator rng(20261217);
        QDir root(dir.path());
        for (const char* folder : {"pequenos", "muitos", "grande", "cifrados"}) root.mkpath(QString::fromLatin1(folder));
        const int smallFiles = want("many") ? 20000 : 3000;
        for (int i = 0; i < smallFiles; ++i) {
            const QByteArray bytes = text(rng, 1024 + rng.bounded(3072));
            if (i < 3000) small << write(QStringLiteral("pequenos/pequeno%1.txt").arg(i), bytes);
            if (want("many")) write(QStringLiteral("muitos/pequeno%1.txt").arg(i), bytes);
        }
        smallZip = dir.filePath(QStringLiteral("small.zip"));
        manyZip = dir.filePath(QStringLiteral("many.zip"));
        largeZip = dir.filePath(QStringLiteral("large.zip"));
        aesZip = dir.filePath(QStringLiteral("aes.zip"));
        if (want("small")) ok = ok && runTool(QStringLiteral("zip"), {"-q", "-6", "-r", smallZip, "pequenos"}, dir.path());
        if (want("many")) ok = ok && runTool(QStringLiteral("zip"), {"-q", "-6", "-r", manyZip, "muitos"}, dir.path());
        if (want("large")) {
            const QString large = write(QStringLiteral("grande/grande.txt"), text(rng, 120 << 20));
            ok = ok && runTool(QStringLiteral("zip"), {"-q", "-6", "-j", largeZip, large});
        }
        if (want("aes")) {
            for (int i = 0; i < 40; ++i) write(QStringLiteral("cifrados/cifrado%1.txt").arg(i), text(rng, 1536 << 10));
            ok = ok && runTool(QStringLiteral("7z"), {"a", "-tzip", "-bso0", "-bsp0", "-mem=AES256", "-mx=5", "-p" + kPassword, aesZip, "cifrados"},
                               dir.path());
        }
        if (!ok) std::fprintf(stderr, "cannot make the archives\n");
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--side") == 0) return side(argc, argv);
    QCoreApplication app(argc, argv);
    // The pairs to run: any of small, many, large, aes, create (all when none is named).
    const QStringList wanted = app.arguments().mid(1);
    const auto want = [&](const char* pair) { return wanted.isEmpty() || wanted.contains(QLatin1String(pair)); };
    Data d(wanted);
    if (!d.ok) return 1;
    const std::string self = s(QCoreApplication::applicationFilePath());
    const BenchCompare::Pair smallPair{"ExtractSmall_Ours", "ExtractSmall_Unzip", 1.5, "extract 3,000 small files"};
    const BenchCompare::Pair manyPair{"ExtractMany_Ours", "ExtractMany_Unzip", 1.5, "extract 20,000 small files"};
    const BenchCompare::Pair largePair{"ExtractLarge_Ours", "ExtractLarge_Unzip", 1.1, "extract one 120 MB file"};
    const BenchCompare::Pair aesPair{"ExtractAes_Ours", "ExtractAes_7z", 1.5, "extract 40 AES files of 7z (60 MB)"};
    const BenchCompare::Pair createPair{"CriarZip_Ours", "CriarZip_Zip", 1.5, "create from 1,000 small files"};
    BenchCompare::Reporter reporter({smallPair, manyPair, largePair, aesPair, createPair},
                                    "Info-ZIP unzip/zip and p7zip's 7z, each run a new process like ours, on their own archives "
                                    "(they do not sync)");
    bool ran = true;
    // Every side extracts into a folder emptied before the run and must leave every file.
    const auto extraction = [&](const BenchCompare::Pair& pair, const QString& archive, int files, int rounds,
                                const std::vector<std::string>& tool, const QString& password = {}) {
        const QString folder = d.dir.filePath(QStringLiteral("saida"));
        std::vector<std::string> ours{self, "--side", "extract", s(archive), s(folder)};
        if (!password.isEmpty()) ours.push_back(s(password));
        std::vector<std::string> bare = tool;
        for (std::string& a : bare)
            if (const size_t at = a.find("@DEST"); at != std::string::npos) a.replace(at, 5, s(folder));
        ran = BenchCompare::alternate(
                  reporter, pair, ours, bare, rounds,
                  [&](bool) {
                      QDir(folder).removeRecursively();
                      QDir().mkpath(folder);
                  },
                  [&](bool) { return filesBelow(folder) == files; }) &&
              ran;
        QDir(folder).removeRecursively();
    };
    if (want("small")) extraction(smallPair, d.smallZip, 3000, 9, {"unzip", "-q", "-o", s(d.smallZip), "-d", "@DEST"});
    if (want("many")) extraction(manyPair, d.manyZip, 20000, 5, {"unzip", "-q", "-o", s(d.manyZip), "-d", "@DEST"});
    if (want("large")) extraction(largePair, d.largeZip, 1, 3, {"unzip", "-q", "-o", s(d.largeZip), "-d", "@DEST"});
    if (want("aes"))
        extraction(aesPair, d.aesZip, 40, 5, {"7z", "x", "-y", "-bso0", "-bsp0", s("-p" + kPassword), "-o@DEST", s(d.aesZip)}, kPassword);
    if (!want("create")) {
        reporter.Finalize();
        return ran ? reporter.exitCode() : 1;
    }

    const QString target = d.dir.filePath(QStringLiteral("novo.zip"));
    std::vector<std::string> ours{self, "--side", "create", s(target)};
    std::vector<std::string> bare{"zip", "-q", "-6", "-j", s(target)};
    for (const QString& f : d.small.mid(0, 1000)) {
        ours.push_back(s(f));
        bare.push_back(s(f));
    }
    ran = BenchCompare::alternate(
              reporter, createPair, ours, bare, 9, [&](bool) { QFile::remove(target); },
              [&](bool) { return QFile::exists(target); }) &&
          ran;
    QFile::remove(target);
    reporter.Finalize();
    return ran ? reporter.exitCode() : 1;
}
