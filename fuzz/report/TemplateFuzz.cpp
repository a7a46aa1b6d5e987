// Template reader and report run: any bytes give a report or a VBA::Error, never a crash. A
// template that compiles is run on a few rows of every column type, so the formulas, the
// selection, sorting, grouping and the page layout are fuzzed as well.
#include "Compiled.h"
#include "Run.h"
#include "VbError.h"
#include "../FuzzGui.h"
#include <QByteArray>
#include <cstddef>
#include <cstdint>

using namespace ReportEngine;

namespace {

VBA::Variant sample(ColumnType type, int row) {
    if (row == 2) return VBA::Variant::Null();
    switch (type) {
    case ColumnType::String: case ColumnType::Memo: return row ? QStringLiteral("Bé") : QStringLiteral("a");
    case ColumnType::Integer: case ColumnType::Long: return row ? -7 : 3;
    case ColumnType::Number: return row ? 0.5 : 1e300;
    case ColumnType::Currency: return VBA::Currency::fromRaw(row ? -12345 : 99990000);
    case ColumnType::Boolean: return row == 0;
    case ColumnType::Date: case ColumnType::DateTime: case ColumnType::Time: return VBA::DateSerial(2024, 2, 29 + row);
    case ColumnType::Binary: return QByteArray("\x89PNG", 4);
    }
    return {};
}

VBA::Variant sample(ValueType type) {
    switch (type) {
    case ValueType::Number: case ValueType::Currency: return 2;
    case ValueType::Boolean: return true;
    case ValueType::Date: case ValueType::Time: case ValueType::DateTime: return VBA::DateSerial(2025, 1, 31);
    case ValueType::String: return QStringLiteral("x");
    }
    return {};
}

std::shared_ptr<RunInput> inputFor(const CompiledReport& report, int depth) {
    auto in = std::make_shared<RunInput>();
    for (const ParameterDef& p : report.def->parameters) {
        if (p.defaults.isEmpty()) in->parameterValues.push_back({sample(p.type)});
        else in->parameterValues.emplace_back();
    }
    for (const TableDef& t : report.def->tables) {
        RowSet rows;
        for (const FieldDef& f : t.fields) rows.columns << f.name;
        for (int r = 0; r < 3; ++r) {
            std::vector<VBA::Variant> row;
            for (const FieldDef& f : t.fields) row.push_back(sample(f.type, r));
            rows.rows.push_back(std::move(row));
        }
        in->tables.push_back(std::make_shared<StaticTableSource>(std::move(rows)));
    }
    in->page = report.def->page;
    in->printDate = VBA::DateSerial(2026, 12, 17);
    if (depth < 3)
        for (const CompiledObject* o : report.subreportObjects())
            if (o->subreport) in->subreports.insert(o->def->name.toLower(), inputFor(*o->subreport, depth + 1));
    return in;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const auto report = CompiledReport::compile(readTemplate(bytes, QStringLiteral("/nonexistent/fuzz.rpt")));
        const auto pages = runReport(*report, *inputFor(*report, 0));
        (void)pages->pageCount();
    } catch (const VBA::Error&) {
        // a clear error is the expected outcome for most inputs
    }
    return 0;
}
