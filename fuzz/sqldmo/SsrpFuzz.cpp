// SQL Server Browser replies as they come off the network: never crashes; a reply read gives at
// most the limit of instances, each with a server and an instance name within the field limit.
#include "SqlBrowser.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto list = SQLDMO::ParseSsrpReply(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (!list) return 0;
    if (list->size() > SQLDMO::kSsrpMaxInstances) std::abort();
    for (const auto& i : *list)
        if (i.server.isEmpty() || i.instance.isEmpty() || i.server.size() > SQLDMO::kSsrpMaxField ||
            i.instance.size() > SQLDMO::kSsrpMaxField)
            std::abort();
    return 0;
}
