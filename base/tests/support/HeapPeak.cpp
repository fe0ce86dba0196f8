#include "base/tests/support/HeapPeak.h"

#include <atomic>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define KV_HEAP_PEAK_COUNTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_HEAP_PEAK_COUNTS 1
#endif
#endif

#ifdef KV_HEAP_PEAK_COUNTS
// The sanitizer runtime's interface (GCC ships no header for it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace HeapPeak {
namespace {

// Signed: memory allocated before the hooks were installed is subtracted
// when it is freed, so only differences between two readings mean anything.
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_start{0};

void RaisePeak(int64_t live)
{
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

#ifdef KV_HEAP_PEAK_COUNTS
void OnMalloc(const volatile void*, size_t size)
{
    RaisePeak(g_live.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size));
}

// Called before the block is freed, while its size can still be asked.
void OnFree(const volatile void* pointer)
{
    if (pointer)
        g_live.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(pointer)), std::memory_order_relaxed);
}

bool Installed()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
    return installed;
}
#else
bool Installed() { return false; }
#endif

}  // namespace

bool Available() { return Installed(); }

void Start()
{
    if (!Installed())
        return;
    const int64_t live = g_live.load(std::memory_order_relaxed);
    g_start.store(live, std::memory_order_relaxed);
    g_peak.store(live, std::memory_order_relaxed);
}

size_t PeakAboveStart()
{
    const int64_t above = g_peak.load(std::memory_order_relaxed) - g_start.load(std::memory_order_relaxed);
    return above > 0 ? static_cast<size_t>(above) : 0;
}

}  // namespace HeapPeak
