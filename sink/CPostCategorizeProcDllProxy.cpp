/*
 * Borrows the processing library from CDllCache for one message through GetModule and
 * ReleaseModule. A worker-thread timer calls Execute every sweep period to free cached libraries
 * left idle. The calls LoadProcessorModule, GetProcessor and FreeProcessorModule go in that order,
 * and m_module holds the taken library between them.
 */
#include "sink/CPostCategorizeProcDllProxy.h"

#include <atomic>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/win32/Module.h"
#include "sink/ProcessorModulePath.h"

namespace {

// Atomic because tests set it while constructors may read it on other threads.
std::atomic<DWORD> g_sweepPeriodForTests{0};

}  // namespace

void CPostCategorizeProcDllProxy::SetSweepPeriodForTests(DWORD periodMs)
{
    g_sweepPeriodForTests = periodMs;
}

CPostCategorizeProcDllProxy::CPostCategorizeProcDllProxy(HMODULE sinkModule, const char* defaultName,
                                                         DWORD sweepPeriodMs)
    : m_path(ResolveProcessorModulePath(sinkModule, defaultName, m_pathWarning))
{
    // 0 picks the test period when one is set, else kIdleSweepPeriodMs (600000 ms).
    if (sweepPeriodMs == 0)
        sweepPeriodMs = g_sweepPeriodForTests ? g_sweepPeriodForTests.load() : kIdleSweepPeriodMs;
    // Without the sweep the library simply stays loaded while the sink lives.
    if (SUCCEEDED(m_thread.Initialize()))
        m_thread.AddTimer(sweepPeriodMs, this, 0, &m_timer);
}

CPostCategorizeProcDllProxy::~CPostCategorizeProcDllProxy()
{
    // The timer is removed and the thread shut down, waiting up to 10000 ms, before every cached
    // library is freed.
    if (m_timer)
        m_thread.RemoveHandle(m_timer);
    m_thread.Shutdown(10000);
    FreeAllModules();
}

HMODULE CPostCategorizeProcDllProxy::LoadProcessorModule()
{
    // Overwritten each time; null on failure, so a later FreeProcessorModule does nothing.
    m_module = GetModule(m_path);
    if (!m_module)
        KV_THROW(Error::KvExceptionText,
                 StrFormat("Failed to load %s module. The loader says: %s.", m_path, DescribeLoadFailure(m_path).c_str()));
    return m_module;
}

void CPostCategorizeProcDllProxy::GetProcessor(CComPtr<IPostCategorizeProc>& processor)
{
    processor.Release();
    if (!m_module)
        KV_THROW(Error::KvExceptionText, StrFormat("%s is not loaded.", m_path));
    const auto getProcessor =
        reinterpret_cast<GetPostCategorizeProcFunc>(GetProcAddress(m_module, kGetPostCategorizeProcExport));
    if (!getProcessor)
        KV_THROW(Error::KvExceptionText, StrFormat("Failed to get \"GetProcessor\" function from %s module.", m_path));
    // The function's return value is ignored; `processor` may stay null, which the caller checks.
    getProcessor(&processor);
}

void CPostCategorizeProcDllProxy::FreeProcessorModule()
{
    if (!m_module)
        return;
    ReleaseModule(m_module);
    // Cleared so that a second call does not release the module twice.
    m_module = nullptr;
}

HRESULT CPostCategorizeProcDllProxy::Execute(DWORD_PTR)
{
    // The timer's callback; the parameter is unused.
    FreeIdleModules();
    return S_OK;
}
