// The updater's readers on any bytes: never a crash; a version line either raises the runtime's
// error or gives texts taken from the line; a header value is a piece of the header; a length
// is never negative.
#include "UpdateSupport.h"
#include "VbError.h"
#include "frmUpdate.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QString line = vex_Update::firstLine(bytes);
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) std::abort();
        const vex_Update::VersionLine v = vex_Update::readVersionLine(line);
        if (!line.contains(v.version) || !line.contains(v.installer)) std::abort();
        vex_Update::targetOf(v.installer);
    } catch (const VBA::Error&) {
    }
    const QString header = QString::fromLatin1(bytes);
    const QString value = vex_Update::frmUpdate::GETDATAHEAD(header, QStringLiteral("Content-Length:"));
    if (!header.contains(value)) std::abort();
    if (vex_Update::leadingNumber(value) < 0) std::abort();
    vex_Update::readInstallerRule(header);
    vex_Update::targetOf(header);
    return 0;
}
