// freetds.conf and odbc.ini as the server list reads them, on any bytes: never a crash; names
// within the limit of servers, each once (case ignored) and never blank.
#include "SqlBrowser.h"
#include "Text1252.h"
#include <QSet>
#include <cstdlib>

namespace {

void check(const QStringList& names) {
    if (names.size() > SQLDMO::kSsrpMaxInstances) std::abort();
    QSet<QString> seen;
    for (const QString& n : names) {
        if (n.isEmpty() || seen.contains(n.toCaseFolded())) std::abort();
        seen.insert(n.toCaseFolded());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& text : {QString::fromUtf8(bytes), VBA::Cp1252::decode(bytes)}) {
        check(SQLDMO::FreeTdsServers(text));
        check(SQLDMO::OdbcTdsSources(text));
    }
    return 0;
}
