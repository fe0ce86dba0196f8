// What any pickup file and any retry note must give their readers; shared
// by the fuzzers and the tests that replay their kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PickupFuzz {

// The bytes as a pickup file, read as the drainer reads one. When it is one
// with a usable envelope, the files the drainer writes after a partial
// delivery (one for the recipients refused for now, one for those refused
// for good) are read the same way: true when each gives back its sender,
// its recipients and the message.
bool RewrittenFileReadsBackTheSame(const uint8_t* data, size_t size);

// The bytes as the retry note (".deferred"): its entries written again and
// read back are the same, with no line passed over.
bool RewrittenNoteReadsBackTheSame(const uint8_t* data, size_t size);

}  // namespace PickupFuzz
