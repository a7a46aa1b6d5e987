#include "Compiled.h"
#include "VbError.h"
#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        ReportEngine::CompiledReport::compile(ReportEngine::readTemplate(bytes, QStringLiteral("/nonexistent/fuzz.rpt")));
    } catch (const VBA::Error&) {
        // a clear error is the expected outcome for most inputs
    }
    return 0;
}
