// How the service's programs use glibc's malloc. A message is a few large
// buffers (the message, its text in UTF-16, the written result) that live
// for one message each, and the two roads want them kept differently:
// - the resident service takes message after message: by default glibc maps
//   every buffer above its mmap threshold afresh and gives the top of the
//   heap back after every message, so each message pays for faulting its
//   memory in again (about 40,000 page faults for a 10 MB message). There
//   buffers below 32 MB stay in one heap, kept between messages, and the
//   heap is handed back once the service has been idle for a while;
// - a delivery process takes one message and ends: there the peak counts,
//   and every buffer of 1 MB or more is mapped on its own and handed back
//   as soon as it is freed, so the peak is what is alive at once, not what
//   a heap grew to around freed buffers (glibc would otherwise raise its
//   threshold after the first large buffer is freed).
#pragma once

#include <chrono>
#include <cstdint>

namespace SmtpSvc {

// Called first thing by the resident service (and whatever stands in for
// it, such as the in-process benchmark).
void UseResidentMallocSettings();
// Called first thing by a delivery process.
void UseDeliveryMallocSettings();

// At most `count` malloc arenas, set before the threads start: each thread
// in an arena of its own keeps a heap of its own between messages.
void LimitMallocArenas(int count);

// Marks one message being delivered, for IdleMemoryTrim.
class MessageActivity {
public:
    MessageActivity();
    ~MessageActivity();
    MessageActivity(const MessageActivity&) = delete;
    MessageActivity& operator=(const MessageActivity&) = delete;
};

// Hands the free heap back to the system once no message has been
// delivered for a whole idle period. Tick is called once per period.
class IdleMemoryTrim {
public:
    static constexpr std::chrono::seconds kIdlePeriod{10};

    // True when it gave memory back on this tick.
    bool Tick();

private:
    uint64_t m_seen = 0;
    bool m_trimmed = true;  // nothing to give back before the first message
};

}  // namespace SmtpSvc
