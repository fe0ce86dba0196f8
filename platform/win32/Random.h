// The C runtime's pseudo-random numbers as the Windows runtime makes them:
// 0..32767, one generator per thread, seeded with Srand (default seed 1).
#pragma once

namespace Platform {

int Rand();
void Srand(unsigned seed);

}  // namespace Platform

constexpr int KV_RAND_MAX = 0x7FFF;
