// User-record look-ups per second: answered by the directory cache, and
// looked up in the (LDIF) directory on a cache miss.
#include <benchmark/benchmark.h>

#include "rules/ad/CUserAdData.h"
#include "rules/ad/tests/support/FakeServices.h"
#include "rules/ad/tests/support/LdifDirectory.h"

namespace {

constexpr const char* kAddress = "john.smith@corp.example";

// The Load before the loop fills the fake cache. After that, every timed Load is answered from the
// cache entry.
void BM_LookupCacheHit(benchmark::State& state)
{
    AdTest::LdifDirectory directory;
    CComPtr<AdTest::FakeCache> cache(new AdTest::FakeCache());
    AD::CUserAdData first(kAddress);
    first.Load(CComPtr<IADQueryResultsetCache>(cache), nullptr);
    for (auto _ : state) {
        CRefCountPtr<AD::CUserAdData> user(new AD::CUserAdData(kAddress));
        benchmark::DoNotOptimize(user->Load(CComPtr<IADQueryResultsetCache>(cache), nullptr));
        // Clearing the fake's finds each pass keeps that log from growing over millions of
        // iterations.
        cache->finds.clear();
    }
    // One item per iteration, so the report shows look-ups per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupCacheHit);

// The cache starts empty and is emptied again after each Load, so every timed Load is a miss that
// reads the LDIF directory.
void BM_LookupCacheMiss(benchmark::State& state)
{
    AdTest::LdifDirectory directory;
    CComPtr<AdTest::FakeCache> cache(new AdTest::FakeCache());
    for (auto _ : state) {
        CRefCountPtr<AD::CUserAdData> user(new AD::CUserAdData(kAddress));
        benchmark::DoNotOptimize(user->Load(CComPtr<IADQueryResultsetCache>(cache), nullptr));
        // Timing is paused while the fake is cleared, so only the look-up itself is measured.
        state.PauseTiming();
        cache->entries.clear();
        cache->finds.clear();
        cache->adds.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupCacheMiss);

// A sender the directory does not know, answered by the cache's empty entry.
void BM_LookupCachedMissingUser(benchmark::State& state)
{
    // No LdifDirectory is made here, so every answer has to come from the cache entry set below.
    CComPtr<AdTest::FakeCache> cache(new AdTest::FakeCache());
    cache->entries["outside@example.org"] = {};
    for (auto _ : state) {
        CRefCountPtr<AD::CUserAdData> user(new AD::CUserAdData("outside@example.org"));
        benchmark::DoNotOptimize(user->Load(CComPtr<IADQueryResultsetCache>(cache), nullptr));
        cache->finds.clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupCachedMissingUser);

}  // namespace
