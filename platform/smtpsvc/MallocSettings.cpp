#include "platform/smtpsvc/MallocSettings.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>

namespace SmtpSvc {
namespace {

// The largest mmap threshold glibc takes on 64-bit systems.
constexpr int kResidentMmapThreshold = 32 * 1024 * 1024;
constexpr int kDeliveryMmapThreshold = 1024 * 1024;
// Above any heap a message leaves free: the top is given back only by the
// idle trim of the resident service, or when the program ends.
constexpr int kTrimThreshold = 1024 * 1024 * 1024;

std::atomic<uint64_t> g_activity{0};  // changes whenever a message starts or ends
std::atomic<int> g_inFlight{0};
std::atomic<size_t> g_largest{0};  // the largest message since the last trim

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
    malloc_trim(0);
    g_largest = 0;
    m_trimmed = true;
    return true;
}

}  // namespace SmtpSvc
