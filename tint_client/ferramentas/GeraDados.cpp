// Builds the sample formula database: GeraDados <file.sql> <database file>. An existing
// database file is replaced.
#include "CriaBaseDados.h"
#include "VbError.h"
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name is args[0], so two operands make three.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: GeraDados <file.sql> <database file>\n");
        return 2;
    }
    QFile origem(args[1]);
    if (!origem.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "GeraDados: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    // Built under a side name, so a failed build leaves the existing database as it was.
    const QString novo = args[2] + QStringLiteral(".novo");
    // A leftover from an interrupted run would make the creation fail.
    QFile::remove(novo);
    try {
        cliMorvela::CriaBaseDados(novo, QString::fromUtf8(origem.readAll()));
    } catch (const VBA::Error& e) {
        std::fprintf(stderr, "GeraDados: %s\n", e.what());
        return 1;
    }
    // QFile::rename does not overwrite, so the old file goes first; its absence is no error.
    QFile::remove(args[2]);
    if (!QFile::rename(novo, args[2])) {
        std::fprintf(stderr, "GeraDados: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
