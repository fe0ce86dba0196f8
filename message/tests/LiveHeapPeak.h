// The peak of the live heap while a piece of code runs, above what was live
// when it started: counted by the address sanitizer's allocation hooks, so
// only in a sanitizer build (Available() says whether it counts).
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own interface (GCC ships no header for it).
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
}
#endif

namespace MessageTest {

class LiveHeapPeak {
public:
    static bool Available()
    {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#else
        return false;
#endif
    }

    LiveHeapPeak()
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
        (void)installed;
#endif
        Live() = 0;
        Peak() = 0;
        Counting() = true;
    }
    ~LiveHeapPeak() { Counting() = false; }

    // The most bytes live at once since the start.
    size_t Bytes() const { return static_cast<size_t>(Peak().load()); }

private:
    static std::atomic<long long>& Live()
    {
        static std::atomic<long long> live{0};
        return live;
    }
    static std::atomic<long long>& Peak()
    {
        static std::atomic<long long> peak{0};
        return peak;
    }
    static std::atomic<bool>& Counting()
    {
        static std::atomic<bool> counting{false};
        return counting;
    }

#if defined(__SANITIZE_ADDRESS__)
    static void OnMalloc(const volatile void*, size_t size)
    {
        if (!Counting())
            return;
        const long long live = Live() += static_cast<long long>(size);
        long long peak = Peak();
        while (live > peak && !Peak().compare_exchange_weak(peak, live)) {
        }
    }
    // Called before the block is freed, so its size can still be asked.
    static void OnFree(const volatile void* block)
    {
        if (Counting() && block)
            Live() -= static_cast<long long>(__sanitizer_get_allocated_size(block));
    }
#endif
};

}  // namespace MessageTest
