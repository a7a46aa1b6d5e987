/*
 * Reads a recordset's field list, then hands it to the definition-file writer under a normalised
 * path.
 */
#include "P2smon.h"
#include "AdoSources.h"
#include "FieldDefFile.h"
#include "ReportErrors.h"

namespace p2smon {

int CreateFieldDefFile(const ADODB::RecordsetPtr& recordset, const QString& fileName, bool overwrite) {
    if (!recordset)
        VBA::Raise(VBA::errObjectVariableNotSet, ReportEngine::ErrorSource, QStringLiteral("Falta o recordset"));
    const QList<ReportEngine::FieldDef> fields = ReportEngine::recordsetFields(*recordset);
    QString path = fileName;
    // Qt uses forward slashes on every platform: C:\a\b.txt becomes C:/a/b.txt, and the caller's
    // string stays unchanged.
    path.replace('\\', '/');
    ReportEngine::writeFieldDefFile(path, fields, overwrite);
    return 1;
}

} // namespace p2smon
