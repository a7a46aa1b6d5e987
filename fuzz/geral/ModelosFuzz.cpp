// The report-template list reader on any file content: never crashes; it gives one entry per
// line or raises error 6 or 9, and a name never holds a comma or a line end.
#include "ModelosMapas.h"
#include "Text1252.h"
#include "VbError.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(vex_geral::MaxModelosTxt)) return 0;
    const QString text = VBA::Cp1252::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        const QList<vex_geral::ModeloTxt> lines = vex_geral::LerLinhasModelos(text);
        if (lines.size() != VBA::Cp1252::splitLines(text).size()) std::abort();
        for (const vex_geral::ModeloTxt& m : lines)
            if (m.NomeMapa.contains(u',') || m.NomeMapa.contains(u'\r') || m.NomeMapa.contains(u'\n')) std::abort();
    } catch (const VBA::Error& e) {
        if (e.Number() != VBA::errOverflow && e.Number() != VBA::errSubscriptOutOfRange) std::abort();
    }
    return 0;
}
