#pragma once
// The peak resident size of this process, measured from a point on. Shared by the tests and the
// benchmarks: only the standard library and /proc.
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>

namespace TestSupport {

// Under a memory checker the allocator pads and holds freed blocks: sizes are its, not ours.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakIsOurs = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakIsOurs = false;
#else
inline constexpr bool kPeakIsOurs = true;
#endif
#else
inline constexpr bool kPeakIsOurs = true;
#endif

// A "VmRSS"-like line of /proc/self/status, in KB (0 when missing).
inline long statusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.compare(0, k.size(), k) == 0) return std::strtol(line.c_str() + k.size(), nullptr, 10);
    return 0;
}

// Sets the peak resident size back to the current one; false when the kernel does not allow it.
inline bool resetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    if (!f) return false;
    f << "5";
    f.flush();
    return bool(f);
}

// Hands freed memory back and starts the peak again from the resident size, which it gives (KB).
inline long restartPeak() {
    malloc_trim(0);
    resetPeak();
    return statusKb("VmRSS");
}

// How far the peak rose (KB) above `base`, as restartPeak gave it.
inline long peakGrowth(long base) { return statusKb("VmHWM") - base; }

} // namespace TestSupport
