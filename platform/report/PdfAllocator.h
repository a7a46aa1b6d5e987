#pragma once
// The allocator set up for writing PDF pages: a choice a program makes at its start, as it
// makes its other start-up choices; the report library never makes it (it would change the
// allocator of the whole process). Qt's PDF engine takes two 16 MB buffers for each page it
// compresses; with the allocator's moving thresholds these are mapped and unmapped, or the heap
// grown and trimmed, on every page, which costs more than the drawing itself. Kept on the heap,
// with up to 64 MB of freed memory left at its top, every page costs the same.
#include <malloc.h>

namespace ReportEngine {

inline void tuneAllocatorForPdf() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

} // namespace ReportEngine
