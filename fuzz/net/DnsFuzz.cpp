// The DNS reply parser and the MX answer reader on any bytes: never crash, never loop, names stay
// within 255 bytes.
#include "Dns.h"
#include "modMXQuery.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto m = Net::Dns::parse(bytes)) {
        for (const Net::Dns::Record& r : m->answers)
            if (r.owner.size() > 255 || r.target.size() > 255) std::abort();
    }
    for (int pos = 0; pos < qMin<int>(int(size), 64); ++pos) {
        int p = pos;
        QString name;
        if (Net::Dns::readName(bytes, p, name) && (name.size() > 255 || p <= pos || p > bytes.size())) std::abort();
    }
    if (vexCom::modMXQuery::detail::ParseMXAnswers(bytes).size() > 255) std::abort();
    return 0;
}
