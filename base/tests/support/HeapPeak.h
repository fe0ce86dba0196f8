// The highest live heap of the whole process during one piece of work,
// above what was live when it started: every malloc and free of every
// thread and loaded library, counted through AddressSanitizer's allocation
// hooks (the bytes asked for, without the sanitizer's own redzones, so the
// figures are those of an optimised build's heap). Shared by the memory
// fuzz target and the tests that hold a message's processing to its bound.
#pragma once

#include <cstddef>

namespace HeapPeak {

// Whether the build counts allocations (AddressSanitizer); without it the
// figures below stay 0.
bool Available();

// Starts a measurement: the peak is set to what is live now.
void Start();

// The highest live heap since Start, less what was live at Start.
size_t PeakAboveStart();

}  // namespace HeapPeak
