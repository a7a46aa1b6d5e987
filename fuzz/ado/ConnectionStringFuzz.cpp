// Connection strings and Access SQL text as the providers read them: never crashes, fails only
// with the documented errors, and what the parser accepts reads back the same after writing.
#include "AccessSql.h"
#include "AdoInternal.h"
#include "ConnectionString.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    try {
        const auto parts = ADODB::ConnectionStringParts::parse(text);
        for (bool odbc : {false, true}) {
            const auto back = ADODB::ConnectionStringParts::parse(parts.toString(odbc));
            for (const auto& it : parts.items())
                if (back.value(it.key) != parts.value(it.key)) std::abort();
        }
        ADODB::detail::sqlServerOdbcString(parts);
    } catch (const VBA::Error& e) {
        if (e.Number() != ADODB::adErrInvalidArgument) std::abort();
    }
    try {
        ADODB::detail::translateAccessSql(text);
    } catch (const ADODB::detail::ProviderError& e) {
        if (e.records.isEmpty()) std::abort();
    }
    return 0;
}
