#include "platform/smtpsvc/MallocSettings.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace SmtpSvc {
namespace {

// The largest mmap threshold glibc takes on 64-bit systems.
constexpr int kResidentMmapThreshold = 32 * 1024 * 1024;
constexpr int kDeliveryMmapThreshold = 1024 * 1024;
// A free top of a heap at least this large goes back to the system as soon
// as a chunk next to it is freed; a smaller one stays for the next message
// until the idle trim. A buffer grown by realloc past the mmap threshold
// (GMime's header buffer for a field of many megabytes) leaves the heap it
// grew in free behind it, up to the 64 MB of a thread's heap: kept, that
// memory is counted again in the rest of the same message's peak. The
// buffers of a message of 10 MB or so free less than this at a time, so
// they stay warm from message to message.
constexpr int kTrimThreshold = 32 * 1024 * 1024;

std::atomic<uint64_t> g_activity{0};  // changes whenever a message starts or ends
std::atomic<int> g_inFlight{0};
std::atomic<size_t> g_largest{0};  // the largest message since the last trim

// malloc_trim gives back the free top of the main heap only: the top of a
// thread's heap shrinks in free(), when the top is at least the trim
// threshold and a chunk of 64 KB or more is freed in that heap. So each
// thread that delivers a message keeps a chunk of its heap, a key, and the
// trim frees every key under a threshold of 0: each heap's top goes back
// with it.
constexpr size_t kHeapKeySize = 64 * 1024;

class HeapKeys {
public:
    // Called on the thread whose heap the message's memory comes from.
    void Keep()
    {
        thread_local uint64_t t_kept = 0;  // the generation this thread's key belongs to
        if (t_kept == m_generation.load(std::memory_order_relaxed))
            return;
        void* key = std::malloc(kHeapKeySize);
        if (!key)
            return;
        const std::lock_guard<std::mutex> guard(m_lock);
        m_keys.push_back(key);
        t_kept = m_generation.load(std::memory_order_relaxed);
    }

    // Every heap's free top and free chunks back to the system.
    void TrimEveryHeap()
    {
        std::vector<void*> keys;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            keys.swap(m_keys);
            m_generation.fetch_add(1, std::memory_order_relaxed);
        }
        mallopt(M_TRIM_THRESHOLD, 0);
        for (void* key : keys)
            std::free(key);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        // The main heap's top, and the free chunks below every heap's top.
        malloc_trim(0);
    }

private:
    std::mutex m_lock;
    std::vector<void*> m_keys;
    std::atomic<uint64_t> m_generation{1};
};

HeapKeys& Keys()
{
    static HeapKeys* keys = new HeapKeys;  // used by threads until the process ends
    return *keys;
}

}  // namespace

void UseResidentMallocSettings()
{
    mallopt(M_MMAP_THRESHOLD, kResidentMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void UseDeliveryMallocSettings()
{
    // Set, the threshold stays where it is.
    mallopt(M_MMAP_THRESHOLD, kDeliveryMmapThreshold);
}

void LimitMallocArenas(int count)
{
    mallopt(M_ARENA_MAX, count);
}

MessageActivity::MessageActivity(size_t bytes)
{
    ++g_inFlight;
    ++g_activity;
    Keys().Keep();
    Measured(bytes);
}

void MessageActivity::Measured(size_t bytes)
{
    size_t largest = g_largest.load();
    while (bytes > largest && !g_largest.compare_exchange_weak(largest, bytes)) {
    }
}

MessageActivity::~MessageActivity()
{
    --g_inFlight;
    ++g_activity;
}

size_t IdleMemoryTrim::Reserve()
{
    const size_t largest = g_largest.load();
    return largest > kMostReserve / kReserveFactor ? kMostReserve : largest * kReserveFactor;
}

bool IdleMemoryTrim::Tick()
{
    // Free bytes of every arena: all that a trim could give back.
    return Tick(mallinfo2().fordblks);
}

bool IdleMemoryTrim::Tick(size_t freeHeapBytes)
{
    const uint64_t activity = g_activity.load();
    if (activity != m_seen) {
        m_seen = activity;
        m_trimmed = false;
        m_idleTicks = 0;
        return false;
    }
    if (m_trimmed || g_inFlight.load() > 0)
        return false;
    ++m_idleTicks;
    if (m_idleTicks * kIdlePeriod < kReserveIdle && freeHeapBytes <= Reserve())
        return false;
    Keys().TrimEveryHeap();
    g_largest = 0;
    m_trimmed = true;
    return true;
}

}  // namespace SmtpSvc
