// The structure-script reader on any bytes: never crashes; the result is four lists whose records
// all have a statement text, or error 6 for a line of more than 32,767 characters.
#include "DbScript.h"
#include "VbError.h"
#include <QByteArray>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    vex_DBGenerator::DbScript s;
    try {
        s.LoadBytes(input);
    } catch (const VBA::Error& e) {
        if (e.Number() != VBA::errOverflow) std::abort();
        return 0;
    }
    for (const auto& list : {s.GetTabelas(), s.GetProcedures(), s.GetIndex(), s.GetAlterTables()}) {
        if (!list) std::abort();
        for (const auto& p : *list)
            if (p->Comando().isEmpty()) std::abort();
    }
    return 0;
}
