#include "platform/win32/Random.h"

#include <pthread.h>
#include <sys/random.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace Platform {
namespace {

thread_local uint32_t t_state = 0;
thread_local bool t_seeded = false;

// The forking thread is the child's only one: its numbers must not repeat the parent's.
void ForgetSeedInChild()
{
    t_seeded = false;
}

const int g_forkHandler = pthread_atfork(nullptr, nullptr, ForgetSeedInChild);

uint32_t SystemSeed()
{
    uint32_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed))
        return seed;
    // No entropy yet (early boot): the time and the thread still tell threads apart.
    const uint64_t mixed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           (std::hash<std::thread::id>{}(std::this_thread::get_id()) * 0x9E3779B97F4A7C15ull);
    return static_cast<uint32_t>(mixed ^ (mixed >> 32));
}

}  // namespace

int Rand()
{
    if (!t_seeded)
        Srand(SystemSeed());
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

void Srand(unsigned seed)
{
    static_cast<void>(g_forkHandler);
    t_state = seed;
    t_seeded = true;
}

}  // namespace Platform
