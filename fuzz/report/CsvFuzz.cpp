// The renderer's CSV data on any bytes: rows typed by a table of every column type, or a
// VBA::Error; never a crash, never more rows than lines (ended by LF or CR) nor more columns than
// the limit, never a Number that is not finite, and a refusal's message holds no control character.
//
// Input: the bytes of a --data file.
#include "CsvData.h"
#include "VbError.h"
#include <QBuffer>
#include <cmath>
#include <cstdlib>

namespace {

ReportEngine::TableDef table() {
    using ReportEngine::ColumnType;
    ReportEngine::TableDef t;
    t.name = QStringLiteral("T");
    const ColumnType types[] = {ColumnType::String, ColumnType::Memo, ColumnType::Integer, ColumnType::Long,
                                ColumnType::Number, ColumnType::Currency, ColumnType::Boolean, ColumnType::Date,
                                ColumnType::DateTime, ColumnType::Time};
    for (ColumnType c : types) t.fields.append({ReportEngine::columnTypeName(c), c, 20});
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ReportEngine::TableDef t = table();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    try {
        const auto rs = ReportEngine::readCsvData(t, buffer);
        if (rs->RecordCount() > bytes.count('\n') + bytes.count('\r') + 1) std::abort();
        if (rs->Fields()->Count() > ReportEngine::CsvLimits::MaxColumns) std::abort();
        const int number = rs->Fields()->indexOf(QStringLiteral("Number"));
        while (number >= 0 && rs->RecordCount() > 0 && !rs->EOF_()) {
            const VBA::Variant v = rs->Fields()->Item(number)->Value();
            if (!v.isNull() && !std::isfinite(VBA::CDbl(v))) std::abort();
            rs->MoveNext();
        }
    } catch (const VBA::Error& e) {
        for (const QChar c : e.Description())
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) std::abort();
    }
    return 0;
}
