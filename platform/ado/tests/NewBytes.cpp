#include "NewBytes.h"
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<size_t> bytes{0};

void* counted(std::size_t n) noexcept
{
    if (counting.load(std::memory_order_relaxed)) bytes.fetch_add(n, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* countedOrThrow(std::size_t n)
{
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
} // namespace

namespace AdoTest {

NewBytes::NewBytes(size_t* out) : m_out(out)
{
    bytes = 0;
    counting = true;
}

NewBytes::~NewBytes()
{
    counting = false;
    *m_out = bytes.load();
}

} // namespace AdoTest

// Every plain form is replaced (the library's temporary buffers use the nothrow one), so each
// block is freed by the allocator that gave it.
void* operator new(std::size_t n) { return countedOrThrow(n); }
void* operator new[](std::size_t n) { return countedOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
