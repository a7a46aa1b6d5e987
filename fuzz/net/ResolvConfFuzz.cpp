// resolv.conf as the resolver reads it, on any bytes: never a crash, at most 16 name servers,
// none of them empty.
#include "Resolver.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto c = Net::Resolver::parseResolvConf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (c.servers.size() > 16) std::abort();
    for (const QString& s : c.servers)
        if (s.isEmpty()) std::abort();
    return 0;
}
