// How the service's programs use glibc's malloc. A message is a few large
// buffers (the message, its text in UTF-16, the written result) that live
// for one message each, and the two roads want them kept differently:
// - the resident service takes message after message: by default glibc maps
//   every buffer above its mmap threshold afresh and gives the top of the
//   heap back after every message, so each message pays for faulting its
//   memory in again (about 40,000 page faults for a 10 MB message). There
//   buffers below 32 MB stay in the heaps, kept between messages, and every
//   heap's free memory is handed back once the service has been idle for a
//   while, but for a reserve that keeps the largest recent message's memory
//   warm;
// - a delivery process takes one message and ends: there the peak counts,
//   and every buffer of 1 MB or more is mapped on its own and handed back
//   as soon as it is freed, so the peak is what is alive at once, not what
//   a heap grew to around freed buffers (glibc would otherwise raise its
//   threshold after the first large buffer is freed).
#pragma once

#include <chrono>
#include <cstddef>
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

// Marks one message of `bytes` being delivered, for IdleMemoryTrim: on
// every road into the service (a client's message, a pickup file), on the
// thread whose heap the message's memory comes from.
class MessageActivity {
public:
    explicit MessageActivity(size_t bytes = 0);
    ~MessageActivity();
    // The message turned out `bytes` long (a pickup file, once read).
    void Measured(size_t bytes);
    MessageActivity(const MessageActivity&) = delete;
    MessageActivity& operator=(const MessageActivity&) = delete;
};

// Hands the free memory of every heap (the main one and each thread's)
// back to the system once no message has been delivered for a whole idle
// period. The first large messages after a trim would pay a page fault for
// every page of their memory, so a free heap no larger than the working set
// of the largest message since the last trim
// (kReserveFactor times its size, at most kMostReserve) is kept warm until
// the service has been idle for kReserveIdle; more than that goes back
// after one idle period, as before. Tick is called once per period.
class IdleMemoryTrim {
public:
    static constexpr std::chrono::seconds kIdlePeriod{10};
    static constexpr std::chrono::seconds kReserveIdle{120};
    static constexpr size_t kReserveFactor = 4;
    static constexpr size_t kMostReserve = size_t{256} * 1024 * 1024;

    // True when it gave memory back on this tick.
    bool Tick();
    // The same, with the free heap measured by the caller.
    bool Tick(size_t freeHeapBytes);
    // The free heap kept warm for now: none before the first message and after a trim.
    static size_t Reserve();

private:
    uint64_t m_seen = 0;
    bool m_trimmed = true;  // nothing to give back before the first message
    int m_idleTicks = 0;
};

}  // namespace SmtpSvc
