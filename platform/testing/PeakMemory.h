#pragma once
// The peak resident size of this process, measured from a point on.
#include <QByteArray>
#include <QFile>
#include <fstream>
#include <malloc.h>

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
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray k = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(k)) return line.mid(k.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Hands freed memory back and starts the peak again from the resident size, which it gives (KB).
inline long restartPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKb("VmRSS");
}

// How far the peak rose (KB) above `base`, as restartPeak gave it.
inline long peakGrowth(long base) { return statusKb("VmHWM") - base; }

} // namespace TestSupport
