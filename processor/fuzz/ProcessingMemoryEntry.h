// What the whole processing of one message allocates, held to a bound
// scaled to the message: the peak of live heap (HeapPeak) from the moment
// the mail message holds the bytes until ProcessMessage returns, above what
// was live before. The processing library runs in a test installation with
// a footer rule for every message and the MIME limits an installation
// ships with. Shared by the memory fuzz target and the tests that hold the
// hostile forms to the bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ProcessingMemory {

// What the processing may hold beyond the fixed cost of any message: a few
// bytes for each byte of the message (an ordinary body costs up to 6: a
// plain-text one of 1 MB 5.6, a one-word Subject 6.4) and a small
// allowance, so that a message of a few tens of kilobytes whose processing
// holds 16 to 60 bytes for each of its bytes (a body expanded 8 times and
// copied, an object per property or per line) passes it.
constexpr size_t kBytesPerByte = 8;
constexpr size_t kAllowance = 256 * 1024;

struct Measured {
    size_t input = 0;     // bytes of the message
    size_t peak = 0;      // the processing's peak heap above its start
    size_t baseline = 0;  // the peak of the messages that cost the least (see Baseline)
    size_t bound = 0;     // baseline + kAllowance + kBytesPerByte * input
    std::string log;      // what the processing logged of the message

    bool Within() const { return peak <= bound; }
    // "peak 1234567 bytes, input 4096 bytes, bound 600000 bytes (...)".
    std::string Describe() const;
};

// The fixed cost of processing any message: the highest peak of an empty
// message and of short footed ones (plain text, text and HTML, TNEF), each
// after a first run has filled what the library keeps between messages.
// Measured once.
size_t Baseline();

// Processes `message` twice and measures the second run (the first fills
// what is kept for good at the first message of a kind). Without a counting
// build (HeapPeak::Available) every peak is 0.
Measured Process(std::string_view message);

}  // namespace ProcessingMemory
