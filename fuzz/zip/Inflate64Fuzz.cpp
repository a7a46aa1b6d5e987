// The Deflate64 decoder over any bytes (seeded with members 7-Zip wrote, in deflate64/): never a
// crash or a read outside its window, and the output bounded by what the caller pulls.
#include "Inflate64.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    ZipSupport::Inflate64 inflater([&](char* buffer, uint64_t n) -> int64_t {
        // Fed in uneven pieces, as an archive's reads come.
        const size_t part = std::min<size_t>({size_t(n), size - at, 1 + (at % 977)});
        std::memcpy(buffer, data + at, part);
        at += part;
        return int64_t(part);
    });
    std::vector<char> out(70000);
    uint64_t total = 0;
    for (;;) {
        const int64_t n = inflater.read(out.data(), 1 + (total % out.size()));
        if (n <= 0) break;
        total += uint64_t(n);
        if (total > (uint64_t(64) << 20)) break;   // the caller's bound
    }
    return 0;
}
