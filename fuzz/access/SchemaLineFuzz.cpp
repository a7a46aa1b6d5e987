// Schema file lines as the database builder reads them (Windows-1252, any line ends, normalised):
// the decoder never crashes and fails only with its documented errors (9, 13, 6).
#include "CriarBaseDados.h"
#include "ScriptedServices.h"
#include "Text1252.h"
#include "VbError.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto boxes = [] {
        auto b = std::make_shared<Ui::ScriptedMessageBox>();
        Ui::Services::install(b);
        return b;
    }();
    boxes->asked.clear();
    if (size > 1 << 16) return 0;
    vex_Acess::CriarBaseDados b;
    const QString text = VBA::Cp1252::decode(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    for (const QString& raw : VBA::Cp1252::splitLines(text)) {
        const QString line = vex_Acess::trimSpaces(raw.toUpper());
        if (line.isEmpty() || line.startsWith(u'\'')) continue;
        try {
            b.Descodifica(line);
        } catch (const VBA::Error& e) {
            if (e.Number() != 9 && e.Number() != 13 && e.Number() != 6) std::abort();
        }
    }
    return 0;
}
