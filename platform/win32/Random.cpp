#include "platform/win32/Random.h"

#include <cstdint>

namespace Platform {
namespace {
// One generator per thread, like the Windows runtime's; seed 1 until Srand.
thread_local uint32_t t_state = 1;
}  // namespace

int Rand()
{
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

void Srand(unsigned seed)
{
    t_state = seed;
}

}  // namespace Platform
