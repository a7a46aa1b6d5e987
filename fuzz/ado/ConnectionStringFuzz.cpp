// Connection strings, Access SQL text and LIKE patterns as the providers read them: never crashes, fails only
// with the documented errors, and what the parser accepts reads back the same after writing.
#include "AccessSql.h"
#include "ConnectionImpl.h"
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
    // Writes into a table whose columns have every kind of type.
    static const QList<ADODB::detail::StoredColumn> columns = [] {
        QList<ADODB::detail::StoredColumn> c;
        for (const char* t : {"LONG", "SHORT", "BYTE", "CURRENCY", "DOUBLE", "DATETIME", "YESNO", "TEXT(10)", "MEMO",
                              "LONGBINARY", "DECIMAL(10,2)"})
            c.append({QStringLiteral("c%1").arg(c.size()), ADODB::detail::parseDeclaredType(QString::fromLatin1(t))});
        return c;
    }();
    try {
        ADODB::detail::translateAccessSql(text);
        ADODB::detail::translateAccessSql(text, [](const QString&) { return columns; });
    } catch (const ADODB::detail::ProviderError& e) {
        if (e.records.isEmpty()) std::abort();
    }
    // Access LIKE: the first line is the pattern, the rest the text.
    try {
        const qsizetype nl = text.indexOf(u'\n');
        ADODB::detail::accessLikeMatch(QStringView(text).left(nl < 0 ? text.size() : nl),
                                       nl < 0 ? QStringView() : QStringView(text).mid(nl + 1));
    } catch (const ADODB::detail::ProviderError& e) {
        if (e.records.isEmpty()) std::abort();
    }
    return 0;
}
