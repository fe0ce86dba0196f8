/*
 * Keeps one atomic HRESULT per AdsCall, where zero means no fault; tests set and clear these
 * values, and directory calls read them with relaxed loads.
 */
#include "platform/adsi/AdsFaults.h"

#include <atomic>

namespace Adsi {
namespace {

std::atomic<HRESULT> g_faults[static_cast<size_t>(AdsCall::Count)];

}  // namespace

void SetFaultForTests(AdsCall call, HRESULT hr)
{
    g_faults[static_cast<size_t>(call)] = hr;
}

void ClearFaultsForTests()
{
    for (std::atomic<HRESULT>& fault : g_faults)
        fault = 0;
}

HRESULT InjectedFault(AdsCall call)
{
    return g_faults[static_cast<size_t>(call)].load(std::memory_order_relaxed);
}

}  // namespace Adsi
