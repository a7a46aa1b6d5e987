// Field-definition files on any bytes: a field list or error errFieldDefFile, never a crash; a
// list read is written back and reads again the same.
//
// Input: the bytes of a field-definition file.
#include "FieldDefFile.h"
#include "VbError.h"
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString in = dir.filePath(QStringLiteral("in.ttx"));
    static const QString out = dir.filePath(QStringLiteral("out.ttx"));
    {
        QFile f(in);   // the fuzz input itself, not output of the suite
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QList<ReportEngine::FieldDef> fields;
    try {
        fields = ReportEngine::readFieldDefFile(in);
    } catch (const VBA::Error&) {
        return 0;
    }
    try {
        ReportEngine::writeFieldDefFile(out, fields, true);
    } catch (const VBA::Error&) {
        return 0;   // a name the file cannot hold
    }
    const auto back = ReportEngine::readFieldDefFile(out);
    if (back.size() != fields.size()) std::abort();
    for (qsizetype i = 0; i < back.size(); ++i)
        if (back[i].name != fields[i].name || back[i].type != fields[i].type || back[i].size != fields[i].size) std::abort();
    return 0;
}
