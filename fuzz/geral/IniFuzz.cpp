// The settings-file reader and writer on any file content and any section, key and value:
// never crashes; a refused write leaves the file as it was; a write leaves a tidy CR LF file from
// which the value reads back, and writing it again changes nothing.
//
// Input: section NUL key NUL value NUL file content (missing parts are empty).
#include "Cl_ini.h"
#include "Text1252.h"
#include "VbError.h"
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/fuzz.ini");

    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> parts = input.split('\0');
    while (parts.size() < 4) parts.append(QByteArray());
    const QString grupo = VBA::Cp1252::decode(parts[0]);
    const QString chave = VBA::Cp1252::decode(parts[1]);
    const QString valor = VBA::Cp1252::decode(parts[2]);
    const QByteArray content = input.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3);
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    vex_geral::Cl_ini ini;
    ini.setPercurso(path);
    ini.Ler(grupo, chave);
    check(bytesOf(path) == content);   // reading never changes the file

    try {
        ini.Escrever(grupo, chave, valor);
    } catch (const VBA::Error& e) {
        check(e.Number() == VBA::errInvalidProcedureCall || e.Number() == VBA::errOverflow);
        check(bytesOf(path) == content);
        return 0;
    }

    const QByteArray written = bytesOf(path);
    check(written.endsWith("\r\n"));
    check(!written.startsWith('\r') && !written.startsWith('\n'));
    check(!written.contains("\r\n\r\n\r\n"));
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (written[i] == '\r') check(i + 1 < written.size() && written[i + 1] == '\n');
        if (written[i] == '\n') check(i > 0 && written[i - 1] == '\r');
    }
    check(ini.Ler(grupo, chave) == valor);

    try {
        ini.Escrever(grupo, chave, valor);
        check(bytesOf(path) == written);
    } catch (const VBA::Error& e) {
        check(e.Number() == VBA::errOverflow);
    }
    return 0;
}
