// Veltrix.Zip against the command-line tools a user compares it with, on the same archives, in
// the same run (bare side: Info-ZIP zip/unzip and p7zip's 7z, started as a user starts them; they
// do not sync what they write, we sync once per job):
//   ExtractSmall   3,000 small files (1-4 KB, text) made by `zip -q -6 -j`: cl_zip's
//                  DescompactarZip into an empty folder against `unzip -q -j -o`  (goal 1.5);
//   ExtractLarge   one 120 MB file (text that deflates about 4:1) made by `zip -q -6 -j`, the same
//                  two sides                                                     (goal 1.1);
//   ExtractAes     40 files of 1.5 MB (text) written by New_Zip with a password (AES-256):
//                  DescompactarZip with that password against `7z x -y -p`      (goal 2.2,
//                  today's ratio kept: see the issue note for what AES would need);
//   CriarZip       cl_zip's Criar_zip of 1,000 of the small files (its name list holds at most
//                  1,022) against `zip -q -6 -j`                                (goal 1.5).
#include "BenchCompare.h"
#include "BoundedArray.h"
#include "New_Zip.h"
#include "cl_zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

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

bool runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

VBA::BoundedArray<QString> listOf(const QStringList& files) {
    VBA::BoundedArray<QString> list(0, long(files.size()) - 1);
    for (int i = 0; i < files.size(); ++i) list[i] = files[i];
    return list;
}

struct Data {
    QTemporaryDir dir;
    QStringList small, aes;
    QString large;
    QString smallZip, largeZip, aesZip;
    bool ok = true;

    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        return f.fileName();
    }

    Data() {
        QRandomGenerator rng(20261217);
        QDir(dir.path()).mkpath(QStringLiteral("src"));
        for (int i = 0; i < 3000; ++i)
            small << write(QStringLiteral("src/pequeno%1.txt").arg(i), text(rng, 1024 + rng.bounded(3072)));
        large = write(QStringLiteral("src/grande.txt"), text(rng, 120 << 20));
        for (int i = 0; i < 40; ++i) aes << write(QStringLiteral("src/cifrado%1.txt").arg(i), text(rng, 1536 << 10));
        smallZip = dir.filePath(QStringLiteral("small.zip"));
        largeZip = dir.filePath(QStringLiteral("large.zip"));
        aesZip = dir.filePath(QStringLiteral("aes.zip"));
        ok = ok && runTool(QStringLiteral("zip"), QStringList{"-q", "-6", "-j", smallZip} + small);
        ok = ok && runTool(QStringLiteral("zip"), {"-q", "-6", "-j", largeZip, large});
        vex_zip::New_Zip z;
        z.setPassword(kPassword);
        QString name = aesZip;
        VBA::BoundedArray<QString> list = listOf(aes);
        ok = ok && z.Criar_zip(name, list);
        if (!ok) std::fprintf(stderr, "cannot make the archives\n");
    }
};

Data& data() {
    static Data d;
    return d;
}

int filesBelow(const QString& folder) {
    int n = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++n;
    return n;
}

// One extraction a timed iteration, into a folder emptied outside the timing; every side must
// leave all `files` of the archive (a side that dropped some would look fast).
template <class F> void extraction(benchmark::State& state, const char* folderName, int files, F&& extract) {
    Data& d = data();
    if (!d.ok) return state.SkipWithError("no archives");
    const QString folder = d.dir.filePath(QString::fromLatin1(folderName));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        state.ResumeTiming();
        if (!extract(folder)) return state.SkipWithError("the extraction failed");
    }
    if (filesBelow(folder) != files) state.SkipWithError("not every file was extracted");
    QDir(folder).removeRecursively();
}

bool ours(const QString& archive, const QString& folder, const QString& password = {}) {
    vex_zip::cl_zip z;
    z.setPassword(password);
    QString zipFile = archive, destino = folder;
    z.DescompactarZip(zipFile, destino);
    return true;
}

void BM_ExtractSmall_Ours(benchmark::State& s) { extraction(s, "o-small", 3000, [](const QString& f) { return ours(data().smallZip, f); }); }
void BM_ExtractSmall_Unzip(benchmark::State& s) {
    extraction(s, "t-small", 3000, [](const QString& f) { return runTool("unzip", {"-q", "-j", "-o", data().smallZip, "-d", f}); });
}
void BM_ExtractLarge_Ours(benchmark::State& s) { extraction(s, "o-large", 1, [](const QString& f) { return ours(data().largeZip, f); }); }
void BM_ExtractLarge_Unzip(benchmark::State& s) {
    extraction(s, "t-large", 1, [](const QString& f) { return runTool("unzip", {"-q", "-j", "-o", data().largeZip, "-d", f}); });
}
void BM_ExtractAes_Ours(benchmark::State& s) {
    extraction(s, "o-aes", 40, [](const QString& f) { return ours(data().aesZip, f, kPassword); });
}
void BM_ExtractAes_7z(benchmark::State& s) {
    extraction(s, "t-aes", 40, [](const QString& f) {
        return runTool("7z", {"x", "-y", "-bso0", "-bsp0", "-p" + kPassword, "-o" + f, data().aesZip});
    });
}

template <class F> void creation(benchmark::State& state, const char* name, F&& create) {
    Data& d = data();
    if (!d.ok) return state.SkipWithError("no archives");
    const QString target = d.dir.filePath(QString::fromLatin1(name));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        if (!create(target)) return state.SkipWithError("the archive was not written");
    }
    QFile::remove(target);
}

void BM_CriarZip_Ours(benchmark::State& s) {
    creation(s, "ours.zip", [](const QString& target) {
        vex_zip::cl_zip z;
        QString name = target;
        VBA::BoundedArray<QString> list = listOf(data().small.mid(0, 1000));
        return z.Criar_zip(name, list);
    });
}
void BM_CriarZip_Zip(benchmark::State& s) {
    creation(s, "tool.zip", [](const QString& target) {
        return runTool("zip", QStringList{"-q", "-6", "-j", target} + data().small.mid(0, 1000));
    });
}

} // namespace

BENCHMARK(BM_ExtractSmall_Ours)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_ExtractSmall_Unzip)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_ExtractLarge_Ours)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_ExtractLarge_Unzip)->Apply([](auto* b) { BenchCompare::compared(b); });
BENCHMARK(BM_ExtractAes_Ours)->Apply([](auto* b) { BenchCompare::compared(b, 3); });
BENCHMARK(BM_ExtractAes_7z)->Apply([](auto* b) { BenchCompare::compared(b, 3); });
BENCHMARK(BM_CriarZip_Ours)->Apply([](auto* b) { BenchCompare::compared(b, 3); });
BENCHMARK(BM_CriarZip_Zip)->Apply([](auto* b) { BenchCompare::compared(b, 3); });

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    data();
    BenchCompare::Reporter reporter(
        {{"BM_ExtractSmall_Ours", "BM_ExtractSmall_Unzip", 1.5, "extract 3,000 small files"},
         {"BM_ExtractLarge_Ours", "BM_ExtractLarge_Unzip", 1.1, "extract one 120 MB file"},
         {"BM_ExtractAes_Ours", "BM_ExtractAes_7z", 2.2, "extract 40 AES files (60 MB)"},
         {"BM_CriarZip_Ours", "BM_CriarZip_Zip", 1.5, "create from 1,000 small files"}},
        "Info-ZIP unzip/zip and p7zip's 7z on the same archives and files (they do not sync)");
    const int rc = BenchCompare::runAll(reporter);
    return rc;
}
