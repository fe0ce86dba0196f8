// The C runtime's pseudo-random numbers as the Windows runtime makes them:
// 0..32767 from the same generator, one per thread. A thread that was not
// given a seed with Srand starts from one drawn from the system's random
// source (again in a forked child), so threads and processes that start
// together never draw the same numbers; Srand gives a test its sequence.
#pragma once

namespace Platform {

int Rand();
void Srand(unsigned seed);

}  // namespace Platform

constexpr int KV_RAND_MAX = 0x7FFF;
