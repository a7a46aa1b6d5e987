/*
 * Reads a tab-separated text file into a list of fields and writes such a list back. The reader
 * checks each line as it comes and raises on the first bad one, so a caller gets the complete list
 * or an error. The writer checks names while it builds the lines in memory, so a refused name
 * leaves the file untouched. On both sides errors of the text layer are raised again as
 * errFieldDefFile with the path in front.
 */
#include "FieldDefFile.h"
#include "ReportErrors.h"
#include "Text1252.h"
#include <QFileInfo>
#include <QSet>

namespace ReportEngine {

QList<FieldDef> readFieldDefFile(const QString& path) {
    if (!QFileInfo(path).isFile())
        raise(errFieldDefFile, QStringLiteral("Ficheiro de definição de campos não encontrado: %1").arg(path));
    QStringList lines;
    try {
        lines = VBA::Cp1252::readLines(path);
    } catch (const VBA::Error& e) {
        raise(errFieldDefFile, QStringLiteral("%1: não foi possível ler o ficheiro (%2)").arg(path, e.Description()));
    }
    QList<FieldDef> fields;
    QSet<QString> seen;   // names folded to one case
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Only a ";" in the first position marks a comment; with a blank before it the line is
        // read as a field.
        if (line.trimmed().isEmpty() || line.startsWith(';')) continue;
        const QStringList parts = line.split('\t');
        auto bad = [&](const QString& why) {
            raise(errFieldDefFile, QStringLiteral("%1: linha %2: %3").arg(path, QString::number(i + 1), why));
        };
        // A trailing tab gives a third, empty part; that is accepted and leaves f.size as FieldDef
        // sets it.
        if (parts.size() < 2 || parts.size() > 3) bad(QStringLiteral("esperava-se nome, tipo e tamanho separados por tabulações"));
        FieldDef f;
        f.name = parts[0];
        if (f.name.isEmpty()) bad(QStringLiteral("campo sem nome"));
        if (!columnTypeFromName(parts[1].trimmed(), &f.type)) bad(QStringLiteral("tipo desconhecido '%1'").arg(parts[1]));
        if (parts.size() == 3 && !parts[2].trimmed().isEmpty()) {
            bool ok = false;
            f.size = parts[2].trimmed().toInt(&ok);
            if (!ok || f.size < 0) bad(QStringLiteral("tamanho inválido '%1'").arg(parts[2]));
        }
        // Folding makes "Total" and "TOTAL" the same field.
        const QString folded = f.name.toCaseFolded();
        if (seen.contains(folded)) bad(QStringLiteral("campo repetido '%1'").arg(f.name));
        seen.insert(folded);
        fields.append(f);
    }
    return fields;
}

void writeFieldDefFile(const QString& path, const QList<FieldDef>& fields, bool overwrite) {
    if (path.trimmed().isEmpty()) raise(errFieldDefFile, QStringLiteral("Falta o nome do ficheiro de definição de campos"));
    if (!overwrite && QFileInfo::exists(path))
        VBA::Raise(VBA::errFileAlreadyExists, ErrorSource, QStringLiteral("O ficheiro já existe: %1").arg(path));
    QStringList lines{QStringLiteral("; Veltrix field definitions"), QStringLiteral("; name\ttype\tsize")};
    for (const auto& f : fields) {
        // A tab would shift the columns on reading, and a leading ";" would make the reader skip
        // the field.
        if (f.name.isEmpty() || f.name.contains('\t') || f.name.contains('\r') || f.name.contains('\n') ||
            f.name.startsWith(';') || !VBA::Cp1252::canEncode(f.name))
            raise(errFieldDefFile, QStringLiteral("%1: o nome de campo '%2' não pode ser escrito no ficheiro").arg(path, f.name));
        lines << QStringLiteral("%1\t%2\t%3").arg(f.name, columnTypeName(f.type), QString::number(f.size));
    }
    try {
        VBA::Cp1252::writeLines(path, lines);
    } catch (const VBA::Error& e) {
        raise(errFieldDefFile, QStringLiteral("%1: não foi possível escrever o ficheiro (%2)").arg(path, e.Description()));
    }
}

} // namespace ReportEngine
