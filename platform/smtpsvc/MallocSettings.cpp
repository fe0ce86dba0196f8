#include "platform/smtpsvc/MallocSettings.h"

#include <malloc.h>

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

MessageActivity::MessageActivity()
{
    ++g_inFlight;
    ++g_activity;
}

MessageActivity::~MessageActivity()
{
    --g_inFlight;
    ++g_activity;
}

bool IdleMemoryTrim::Tick()
{
    const uint64_t activity = g_activity.load();
    if (activity != m_seen) {
        m_seen = activity;
        m_trimmed = false;
        return false;
    }
    if (m_trimmed || g_inFlight.load() > 0)
        return false;
    malloc_trim(0);
    m_trimmed = true;
    return true;
}

}  // namespace SmtpSvc
